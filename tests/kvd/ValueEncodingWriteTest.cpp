// The encoders pick the smallest code of each value and write it little-endian.
#include "kvd/KVDWrite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

// Runs one formatter on a zeroed buffer of FORMAT_BUFFER_SIZE bytes and keeps only the count of
// bytes it returns, so tests compare exact encodings. A formatter must return its byte count and
// stay inside that buffer.
template <class Format>
Bytes encode(Format format)
{
    unsigned char buf[FORMAT_BUFFER_SIZE] = {};
    unsigned size = format(buf);
    return Bytes(buf, buf + size);
}

// One value and the exact bytes it must encode to.
struct LongCase {
    long long value;
    Bytes bytes;
};

} // namespace

// The code rises with the payload bytes needed: 4 for zero with no payload, then 5 to 8 for one to
// four signed bytes. Both sides of each limit are listed. 127 fits one byte, but 128 needs {6,
// 0x80, 0} because a signed byte stops at 127. -128 fits one byte, but -129 needs two.
TEST(ValueEncodingWrite, IntegersTakeTheSmallestCode)
{
    const LongCase cases[] = {
        {0, {4}},
        {1, {5, 1}},
        {-128, {5, 0x80}},
        {127, {5, 0x7F}},
        {128, {6, 0x80, 0}},
        {-129, {6, 0x7F, 0xFF}},
        {-32768, {6, 0x00, 0x80}},
        {32768, {7, 0x00, 0x80, 0}},
        {8388607, {7, 0xFF, 0xFF, 0x7F}},
        {-8388608, {7, 0x00, 0x00, 0x80}},
        {-8388609, {8, 0xFF, 0xFF, 0x7F, 0xFF}},
        {0x7FFFFFFF, {8, 0xFF, 0xFF, 0xFF, 0x7F}},
        {-0x7FFFFFFF - 1, {8, 0, 0, 0, 0x80}},
    };
    for (const LongCase& c : cases) {
        // The cast to kvd_s32 keeps every value here, since the whole table lies within 32-bit
        // range.
        EXPECT_EQ(encode([&](unsigned char* b) { return format_integer(b, (kvd_s32)c.value); }), c.bytes)
            << c.value;
        // A 64-bit value that fits 32 bits takes the 32-bit rule.
        EXPECT_EQ(encode([&](unsigned char* b) { return format_long_integer(b, c.value); }), c.bytes) << c.value;
    }
}

// Values beyond 32 bits use codes 9 to 12, for five to eight bytes, whichever is the fewest that
// hold the value sign-extended. 0x7FFFFFFFFF fits five bytes because its top bit is 0.
// 0x8000000000 needs a sixth byte, 0, under code 10. 0xFF80000000000000 fits seven bytes, since
// its top byte is the sign of 0x80.
TEST(ValueEncodingWrite, LongIntegersTakeTheirHighWordsWidth)
{
    const LongCase cases[] = {
        {0x80000000LL, {9, 0, 0, 0, 0x80, 0}},
        {-0x80000001LL, {9, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF}},
        {0x7FFFFFFFFFLL, {9, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
        {0x8000000000LL, {10, 0, 0, 0, 0, 0x80, 0}},
        {0x123456789ABCDELL, {11, 0xDE, 0xBC, 0x9A, 0x78, 0x56, 0x34, 0x12}},
        {(long long)0xFF80000000000000ULL, {11, 0, 0, 0, 0, 0, 0, 0x80}},
        {(long long)0xFF7FFFFFFFFFFFFFULL, {12, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF}},
        {0x123456789ABCDEF0LL, {12, 0xF0, 0xDE, 0xBC, 0x9A, 0x78, 0x56, 0x34, 0x12}},
        {std::numeric_limits<long long>::min(), {12, 0, 0, 0, 0, 0, 0, 0, 0x80}},
    };
    for (const LongCase& c : cases) {
        EXPECT_EQ(encode([&](unsigned char* b) { return format_long_integer(b, c.value); }), c.bytes) << c.value;
    }
}

// With ID_UNSIGNED_8 the codes are 13 to 16 for one to four bytes, switching at 256, 0x10000 and
// 0x1000000. The helpers after the loop follow the same width rule under their own codes. A string
// index of 300 takes two bytes under code 22, a stream index of 7 one byte under 25, a bstream of
// 0x10000 three bytes under 36, and key 5 one byte under 17.
TEST(ValueEncodingWrite, UnsignedGroupsSwitchWidthAtTheByteLimits)
{
    struct Case {
        kvd_u32 value;
        Bytes bytes;
    };
    const Case cases[] = {
        {0, {13, 0}},
        {255, {13, 0xFF}},
        {256, {14, 0, 1}},
        {0xFFFF, {14, 0xFF, 0xFF}},
        {0x10000, {15, 0, 0, 1}},
        {0xFFFFFF, {15, 0xFF, 0xFF, 0xFF}},
        {0x1000000, {16, 0, 0, 0, 1}},
        {0xFFFFFFFF, {16, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encode([&](unsigned char* b) { return format_unsigned(b, c.value, ID_UNSIGNED_8); }), c.bytes);
    }
    EXPECT_EQ(encode([](unsigned char* b) { return format_string(b, 300); }), (Bytes{22, 0x2C, 1}));
    EXPECT_EQ(encode([](unsigned char* b) { return format_stream(b, 7); }), (Bytes{25, 7}));
    EXPECT_EQ(encode([](unsigned char* b) { return format_bstream(b, 0x10000); }), (Bytes{36, 0, 0, 1}));
    EXPECT_EQ(encode([](unsigned char* b) { return format_unsigned(b, 5, ID_KEY_8); }), (Bytes{17, 5}));
}

// Zero of either sign and either precision is written as the single byte 29, so -0.0 loses its
// sign. Other floats take code 30 with four bytes. A nonzero double keeps code 31 with eight bytes
// even when a float holds it exactly, as -2.0 shows. NaN is checked only by length, since nanf("")
// does not fix its payload bits.
TEST(ValueEncodingWrite, RealsKeepTheirBitsAndZeroIsOneByte)
{
    EXPECT_EQ(encode([](unsigned char* b) { return format_single(b, 0.0f); }), (Bytes{29}));
    EXPECT_EQ(encode([](unsigned char* b) { return format_single(b, -0.0f); }), (Bytes{29}));
    EXPECT_EQ(encode([](unsigned char* b) { return format_single(b, 1.0f); }), (Bytes{30, 0, 0, 0x80, 0x3F}));
    EXPECT_EQ(encode([](unsigned char* b) { return format_single(b, std::nanf("")); }).size(), 5u);
    // A zero double is stored as the single zero.
    EXPECT_EQ(encode([](unsigned char* b) { return format_double(b, 0.0); }), (Bytes{29}));
    EXPECT_EQ(encode([](unsigned char* b) { return format_double(b, -0.0); }), (Bytes{29}));
    EXPECT_EQ(encode([](unsigned char* b) { return format_double(b, -2.0); }),
              (Bytes{31, 0, 0, 0, 0, 0, 0, 0, 0xC0}));
    EXPECT_EQ(encode([](unsigned char* b) { return format_null(b); }), (Bytes{1}));
    EXPECT_EQ(encode([](unsigned char* b) { return format_bool(b, true); }), (Bytes{2}));
    EXPECT_EQ(encode([](unsigned char* b) { return format_bool(b, false); }), (Bytes{3}));
}

// The width code is the smallest one that holds the largest element, and the count takes its own
// smallest code. 256 elements need a two-byte count, {14, 0, 1}, while each element 1 still fits
// one byte. {0x10000, 2} makes both elements three bytes wide, so 2 is written as 2, 0, 0.
// array_structure_size must match the length that create_array_structure builds.
TEST(ValueEncodingWrite, ArrayStructuresTakeTheWidthOfTheirLargestElement)
{
    struct Case {
        std::vector<kvd_u32> list;
        Bytes bytes;
    };
    std::vector<kvd_u32> many(256, 1);
    Bytes manyBytes = {14, 0, 1, 13};
    manyBytes.insert(manyBytes.end(), 256, 1);
    const Case cases[] = {
        {{}, {13, 0, 13}},
        {{0}, {13, 1, 13, 0}},
        {{1, 255}, {13, 2, 13, 1, 0xFF}},
        {{300}, {13, 1, 14, 0x2C, 1}},
        {{0x10000, 2}, {13, 2, 15, 0, 0, 1, 2, 0, 0}},
        {{0x1000000}, {13, 1, 16, 0, 0, 0, 1}},
        {many, manyBytes},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(create_array_structure(c.list), c.bytes);
        EXPECT_EQ(array_structure_size(c.list), c.bytes.size());
    }
}
