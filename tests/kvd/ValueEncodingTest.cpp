// The value codes and array structures, read from the byte examples of the
// format and from damaged structures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "kvd/KVDRead.h"

namespace {

using Bytes = std::vector<unsigned char>;

// One encoded value with its expected results: the bytes start with the code byte, and size counts
// that code byte too. For reals the expected number is cast to float or double before comparing.
// For null, array and object the value field is not read, and the array and object cases expect
// get_value_size to give 0.
struct CodeCase {
    Bytes bytes;
    int type;
    unsigned size;
    long long value; // integer payload, as its reader returns it
};

// Each case is checked three ways: type, size, then payload through the parser chosen by the
// expected type. Payloads are little-endian and sign-extended by width: {6, 0x7F, 0xFF} reads
// 0xFF7F, which is -129. Code 8 with top byte 0x80 is INT32_MIN, while code 9 needs a fifth byte,
// 0x00, to keep 0x80000000 positive.
TEST(ValueEncoding, CodesGiveTypeSizeAndPayload) {
    const CodeCase cases[] = {
        {{1}, TYPE_NULL, 1, 0},
        {{2}, TYPE_BOOL, 1, 1},
        {{3}, TYPE_BOOL, 1, 0},
        {{4}, TYPE_INTEGER, 1, 0},
        {{5, 0x80}, TYPE_INTEGER, 2, -128},
        {{6, 0x7F, 0xFF}, TYPE_INTEGER, 3, -129},
        {{7, 0xFF, 0xFF, 0x7F}, TYPE_INTEGER, 4, 8388607},
        {{8, 0xFF, 0xFF, 0x7F, 0xFF}, TYPE_INTEGER, 5, -8388609},
        {{8, 0x00, 0x00, 0x00, 0x80}, TYPE_INTEGER, 5, INT32_MIN},
        {{9, 0x00, 0x00, 0x00, 0x80, 0x00}, TYPE_LONG_INTEGER, 6, 0x80000000LL},
        {{9, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF}, TYPE_LONG_INTEGER, 6, -0x80000001LL},
        {{10, 0, 0, 0, 0, 0x00, 0x80}, TYPE_LONG_INTEGER, 7, -0x800000000000LL},
        {{11, 0, 0, 0, 0, 0x00, 0x00, 0x80}, TYPE_LONG_INTEGER, 8, static_cast<long long>(0xFF80000000000000ULL)},
        {{12, 0xF0, 0xDE, 0xBC, 0x9A, 0x78, 0x56, 0x34, 0x12}, TYPE_LONG_INTEGER, 9, 0x123456789ABCDEF0LL},
        {{12, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF}, TYPE_LONG_INTEGER, 9,
         static_cast<long long>(0xFF7FFFFFFFFFFFFFULL)},
        {{13, 0xFF}, TYPE_UNSIGNED, 2, 255},
        {{14, 0x00, 0x01}, TYPE_UNSIGNED, 3, 256},
        {{15, 0xFF, 0xFF, 0xFF}, TYPE_UNSIGNED, 4, 0xFFFFFF},
        {{16, 0x00, 0x00, 0x00, 0x01}, TYPE_UNSIGNED, 5, 0x1000000},
        {{18, 0x2C, 0x01}, TYPE_KEY, 3, 300},
        {{24, 0xFF, 0xFF, 0xFF, 0xFF}, TYPE_STRING, 5, 0xFFFFFFFFLL},
        {{25, 7}, TYPE_STREAM, 2, 7},
        {{37, 1, 2, 3, 4}, TYPE_BSTREAM, 5, 0x04030201},
        {{29}, TYPE_SINGLE, 1, 0},
        {{30, 0, 0, 0x80, 0x3F}, TYPE_SINGLE, 5, 1},
        {{31, 0, 0, 0, 0, 0, 0, 0xF0, 0xBF}, TYPE_DOUBLE, 9, -1},
        {{32, 13, 0, 13}, TYPE_ARRAY, 0, 0},
        {{33, 13, 0, 13, 13, 0, 13}, TYPE_OBJECT, 0, 0},
    };
    // Cases that share a code byte (8, 9, 12) also share this trace, so a failure among them is
    // told apart by its expected values.
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << int(c.bytes[0]));
        const unsigned char* p = c.bytes.data();
        EXPECT_EQ(identify_value(p), c.type);
        EXPECT_EQ(get_value_size(p), c.size);
        // Null, array and object cases fall to default, so only their type and size are checked.
        switch (c.type) {
        case TYPE_BOOL: EXPECT_EQ(parse_bool(p), c.value != 0); break;
        case TYPE_INTEGER: EXPECT_EQ(parse_integer(p), c.value); break;
        case TYPE_LONG_INTEGER: EXPECT_EQ(parse_long_integer(p), c.value); break;
        case TYPE_UNSIGNED: EXPECT_EQ(parse_unsigned(p), c.value); break;
        case TYPE_KEY: EXPECT_EQ(parse_key(p), c.value); break;
        case TYPE_STRING: EXPECT_EQ(parse_string(p), c.value); break;
        case TYPE_STREAM: EXPECT_EQ(parse_stream(p), c.value); break;
        case TYPE_BSTREAM: EXPECT_EQ(parse_bstream(p), c.value); break;
        // Code 29 has no payload and parses as 0, code 30 with bytes 00 00 80 3F parses as 1.0f,
        // and code 31 with top bytes F0 BF parses as -1.0.
        case TYPE_SINGLE: EXPECT_EQ(parse_single(p), static_cast<float>(c.value)); break;
        case TYPE_DOUBLE: EXPECT_EQ(parse_double(p), static_cast<double>(c.value)); break;
        default: break;
        }
    }
}

// Each code outside the defined set gives type 0 and size 0. The four trailing zero bytes leave
// room inside the array for a reader that looks past the code byte.
TEST(ValueEncoding, InvalidCodesHaveNoType) {
    for (unsigned code : {0u, 38u, 200u, 255u}) {
        const unsigned char p[] = {static_cast<unsigned char>(code), 0, 0, 0, 0};
        EXPECT_EQ(identify_value(p), 0) << code;
        EXPECT_EQ(get_value_size(p), 0u) << code;
    }
}

// The real parsers keep bit patterns as stored: a NaN with a payload bit stays NaN, negative zero
// keeps its sign bit, and the eight bytes of pi give back exactly 3.141592653589793.
TEST(ValueEncoding, RealsMoveTheirBitsUnchanged) {
    const unsigned char nan[] = {30, 0x01, 0x00, 0xC0, 0x7F};
    EXPECT_TRUE(std::isnan(parse_single(nan)));
    const unsigned char negZero[] = {31, 0, 0, 0, 0, 0, 0, 0, 0x80};
    EXPECT_TRUE(std::signbit(parse_double(negZero)));
    const unsigned char pi[] = {31, 0x18, 0x2D, 0x44, 0x54, 0xFB, 0x21, 0x09, 0x40};
    EXPECT_EQ(parse_double(pi), 3.141592653589793);
}

// Every byte after the first is 0xFF, so each signed reader sees ...FE and returns -2, while the
// unsigned readers return the raw pattern. In the positive case only byte 3 is 0x7F. The 24-bit
// read stops before it and gets 0x030201. The 40-bit and 64-bit reads pass over it, so their sign
// comes from their own top byte.
TEST(ValueEncoding, FixedWidthReadersSignExtend) {
    const unsigned char b[] = {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(read_8bit_unsigned(b), 0xFEu);
    EXPECT_EQ(read_8bit_signed(b), -2);
    EXPECT_EQ(read_16bit_unsigned(b), 0xFFFEu);
    EXPECT_EQ(read_16bit_signed(b), -2);
    EXPECT_EQ(read_24bit_unsigned(b), 0xFFFFFEu);
    EXPECT_EQ(read_24bit_signed(b), -2);
    EXPECT_EQ(read_32bit_unsigned(b), 0xFFFFFFFEu);
    EXPECT_EQ(read_32bit_signed(b), -2);
    EXPECT_EQ(read_40bit_signed(b), -2);
    EXPECT_EQ(read_48bit_signed(b), -2);
    EXPECT_EQ(read_56bit_signed(b), -2);
    EXPECT_EQ(read_64bit_signed(b), -2);
    const unsigned char positive[] = {0x01, 0x02, 0x03, 0x7F, 0x05, 0x06, 0x07, 0x08};
    EXPECT_EQ(read_24bit_signed(positive), 0x030201);
    EXPECT_EQ(read_40bit_signed(positive), 0x057F030201LL);
    EXPECT_EQ(read_64bit_signed(positive), 0x080706057F030201LL);
}

// One input for setup_array_structure: whether it must be accepted, and the count, element width
// in bytes, total size and elements it must then record.
struct StructureCase {
    const char* name;
    Bytes bytes;
    bool ok;
    unsigned count, width, size;
    std::vector<unsigned> elements;
};

// A count under an unsigned code (13 to 16 for one to four bytes) comes first, then a code byte
// for element width, then the elements. Traced: {13, 1, 14, 0x2C, 0x01} gives count 1, width 2,
// element 0x012C = 300 and size 5. Count or width codes outside 13..16, elements that overrun the
// length, and empty input are rejected. A rejected structure reads as count, width and size 0.
TEST(ValueEncoding, ArrayStructuresParseOnlyWhatTheFormatDefines) {
    const StructureCase cases[] = {
        {"empty", {13, 0, 13}, true, 0, 1, 3, {}},
        {"bytes", {13, 2, 13, 7, 255}, true, 2, 1, 5, {7, 255}},
        {"key index 300", {13, 1, 14, 0x2C, 0x01}, true, 1, 2, 5, {300}},
        {"24-bit", {13, 1, 15, 1, 2, 3}, true, 1, 3, 6, {0x030201}},
        {"32-bit count", {16, 1, 0, 0, 0, 16, 4, 3, 2, 1}, true, 1, 4, 10, {0x01020304}},
        {"count code 12", {12, 0, 13}, false, 0, 0, 0, {}},
        {"count code 17", {17, 0, 13}, false, 0, 0, 0, {}},
        {"width byte 12", {13, 1, 12, 0}, false, 0, 0, 0, {}},
        {"width byte 17", {13, 1, 17, 0, 0, 0, 0, 0}, false, 0, 0, 0, {}},
        {"count 0xFFFFFFFF", {16, 0xFF, 0xFF, 0xFF, 0xFF, 16, 0, 0, 0, 0}, false, 0, 0, 0, {}},
        {"elements cut short", {13, 3, 14, 1, 0, 2, 0}, false, 0, 0, 0, {}},
        {"width byte missing", {14, 0, 0}, false, 0, 0, 0, {}},
        {"nothing", {}, false, 0, 0, 0, {}},
    };
    for (const StructureCase& c : cases) {
        SCOPED_TRACE(c.name);
        KVDArrayStructure a;
        // The length passed is the vector's own size, so each cut-short case must be rejected from
        // that length alone. For "nothing", data() may be null with length 0.
        ASSERT_EQ(setup_array_structure(&a, c.bytes.data(), static_cast<kvd_u32>(c.bytes.size())), c.ok);
        EXPECT_EQ(a.valueNum, c.count);
        EXPECT_EQ(a.width, c.width);
        EXPECT_EQ(a.size, c.size);
        // Elements are read through the width recorded at setup. A rejected structure has no
        // listed elements, so only the read at index 0, past its count of 0, is checked.
        for (unsigned i = 0; i < c.elements.size(); ++i)
            EXPECT_EQ(get_array_value(&a, i), c.elements[i]);
        // Past the count the element reads as 0.
        EXPECT_EQ(get_array_value(&a, c.count), 0u);
    }
}

// A structure never passed to setup gives 0 for any index and prints exactly this one line to
// stdout.
TEST(ValueEncoding, UninitialisedStructureReportsAndYieldsZero) {
    KVDArrayStructure a;
    testing::internal::CaptureStdout();
    EXPECT_EQ(get_array_value(&a, 0), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kvd: internal error: access to uninitialized array structure.\n");
}

// Without a length, setup takes count and width from the bytes alone. One 16-bit element is
// 0x1234, from 0x34 then 0x12, and the size is 3 + 3 = 6, so the trailing 0xEE is never part of
// the structure. The return value is not checked here.
TEST(ValueEncoding, TrustedStructureReachesAsFarAsItsCount) {
    const unsigned char bytes[] = {14, 0x01, 0x00, 14, 0x34, 0x12, 0xEE};
    KVDArrayStructure a;
    setup_array_structure(&a, bytes);
    EXPECT_EQ(a.valueNum, 1u);
    EXPECT_EQ(a.size, 6u);
    EXPECT_EQ(get_array_value(&a, 0), 0x1234u);
}

} // namespace
