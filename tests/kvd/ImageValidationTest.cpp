// The header checksum against zlib, and predecode_image on plain,
// enciphered and damaged images.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

#include "HandImage.h"
#include "kvd/Adler32.h"
#include "kvd/KVDImage.h"

namespace {

using namespace handimage;

TEST(Adler32, MatchesZlib) {
    std::mt19937 random(7);
    Bytes data(20000);
    for (auto& b : data)
        b = static_cast<std::uint8_t>(random());
    // Long runs of 0xFF push the sums hardest towards overflow.
    Bytes ones(12000, 0xFF);
    for (const Bytes* bytes : {&data, &ones}) {
        for (unsigned size : {0u, 1u, 32u, 44u, 5552u, 5553u, 12000u}) {
            const uLong expected = adler32(1L, bytes->data(), size);
            EXPECT_EQ(kvd_u32(Adler32(bytes->data(), size)), expected) << size;
            Adler32 pieces(bytes->data(), size / 3);
            EXPECT_EQ(pieces.update(bytes->data() + size / 3, size - size / 3), size - size / 3);
            EXPECT_EQ(kvd_u32(pieces), expected) << size;
        }
    }
}

// A version-3 or version-4 image with a body that is worth deciphering.
Bytes plainImage(unsigned version) {
    Image image;
    image.version = version;
    image.keys = trieAAb();
    image.root = vObject({{0, vInt(1)}, {1, vString(0)}});
    image.strings = strings({"hello"});
    image.streams = streams({"0123456789"});
    return image.build();
}

unsigned bodyEnd(const Bytes& image) { return get32(image, image[4] >= 4 ? 44 : 24); }

TEST(PredecodeImage, DeciphersAndMarksPlain) {
    for (unsigned version : {3u, 4u}) {
        for (unsigned flags : {0u, 1u, 2u, 3u, 4u, 7u}) {
            SCOPED_TRACE(testing::Message() << "version " << version << " flags " << flags);
            const Bytes plain = plainImage(version);
            Bytes image = plain;
            encipher(image, flags);
            CounterFilter filter;
            ASSERT_TRUE(predecode_image(image, &filter));
            Bytes expected = plain;
            expected[6] = static_cast<std::uint8_t>(flags & 4);
            EXPECT_EQ(image, expected);
            // A second run finds nothing left to decipher.
            CounterFilter again;
            EXPECT_TRUE(predecode_image(image, &again));
            EXPECT_EQ(image, expected);
        }
    }
}

struct RefusalCase {
    const char* name;
    void (*patch)(Bytes& image);
    bool expected;
    unsigned flags = KVD_FLAG_FILTER_BODY;
};

TEST(PredecodeImage, RefusesWhatItMust) {
    const RefusalCase cases[] = {
        {"55 bytes", [](Bytes& i) { i.resize(55); }, false, 0},
        {"56 bytes", [](Bytes& i) { i.resize(56); }, true, 0},
        {"bad magic", [](Bytes& i) { i[2] = 'E'; }, false},
        {"magic without its zero", [](Bytes& i) { i[3] = 'X'; }, false},
        {"version 0", [](Bytes& i) { i[4] = 0; }, false},
        {"version 1", [](Bytes& i) { i[4] = 1; }, false},
        {"version 2", [](Bytes& i) { i[4] = 2; }, false},
        {"version 5", [](Bytes& i) { i[4] = 5; }, false},
        {"checksum mismatch", [](Bytes& i) { i[36] ^= 1; }, false},
        {"body ends at the size", [](Bytes& i) { i.resize(bodyEnd(i)); }, true},
        {"body ends past the size", [](Bytes& i) { i.resize(bodyEnd(i) - 1); }, false},
        {"body starts after its end", [](Bytes& i) { put32(i, 8, bodyEnd(i) + 1); seal(i); }, false},
        {"body starts inside the header", [](Bytes& i) { put32(i, 8, 40); seal(i); }, false},
        {"body end wraps", [](Bytes& i) { put32(i, 24, 0xFFFFFFFFu); seal(i); }, false},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes image = plainImage(3);
        image[6] = static_cast<std::uint8_t>(c.flags);
        c.patch(image);
        const Bytes before = image;
        CounterFilter filter;
        EXPECT_EQ(predecode_image(image, &filter), c.expected);
        // A refusal never reaches the body: every byte but the flags word
        // stays as it was.
        if (!c.expected) {
            Bytes unchanged = before;
            unchanged[6] = image[6];
            EXPECT_EQ(image, unchanged);
        }
    }
}

TEST(PredecodeImage, NullFilterOnlyClearsFlagsAndChecks) {
    Bytes image = plainImage(4);
    encipher(image, 3);
    const Bytes enciphered = image;
    // The checksum is taken over the enciphered header: no match.
    EXPECT_FALSE(predecode_image(image, nullptr));
    Bytes expected = enciphered;
    expected[6] = 0;
    EXPECT_EQ(image, expected);

    // A plain header with the flags set passes on its checksum alone, and
    // the body is left as it is.
    Bytes bodyOnly = plainImage(4);
    encipher(bodyOnly, 2);
    const Bytes before = bodyOnly;
    EXPECT_TRUE(predecode_image(bodyOnly, nullptr));
    expected = before;
    expected[6] = 0;
    EXPECT_EQ(bodyOnly, expected);
}

TEST(PredecodeImage, ChecksumMismatchLeavesHeaderDeciphered) {
    const Bytes plain = plainImage(3);
    Bytes image = plain;
    encipher(image, 1);
    image[8] ^= 0x40; // the enciphered key offset, and so its plain value, changes
    CounterFilter filter;
    EXPECT_FALSE(predecode_image(image, &filter));
    EXPECT_EQ(image[6], 0);
    EXPECT_EQ(image[8], plain[8] ^ 0x40);
    EXPECT_TRUE(std::equal(plain.begin() + 9, plain.begin() + 44, image.begin() + 9));
}

} // namespace
