/*
 * Checks StructCryptFilter, which transforms a buffer in place with a key stream drawn from
 * xorshift128 words seeded by the key. Filtering all-zero bytes returns the stream itself, and
 * keyStreamBytes relies on that. The tests cover four behaviours: a second pass with a fresh
 * filter restores the input, the stream continues across Apply calls however the bytes are split,
 * a zero-size call consumes nothing, and a drawn word stops serving bytes once its remaining bits
 * are zero.
 */
#include "ogl/porvel/StructCryptFilter.h"

#include "foundation/XorShift128Random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The step of 37 is nonzero modulo 256, so neighbouring bytes always differ. For example, index 0
// gives 11 and index 7 gives 270 - 256 = 14.
Bytes sampleBytes(unsigned size)
{
    Bytes bytes(size);
    for (unsigned i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>(i * 37u + 11u);
    }
    return bytes;
}

// With zero input, each output byte is exactly the key byte the filter used for that position.
Bytes keyStreamBytes(std::uint32_t key, unsigned size)
{
    Bytes bytes(size, 0);
    StructCryptFilter filter(key);
    filter.Apply(bytes.data(), size);
    return bytes;
}

TEST(StructCryptFilter, SameKeyTwiceGivesTheBytesBack)
{
    const Bytes plain = sampleBytes(1001);
    Bytes bytes = plain;
    // Each pass uses a new filter, so both start the stream from its beginning. Reusing one filter
    // would continue the stream instead of undoing the first pass.
    StructCryptFilter(1853029471u).Apply(bytes.data(), static_cast<unsigned>(bytes.size()));
    EXPECT_NE(bytes, plain);
    StructCryptFilter(1853029471u).Apply(bytes.data(), static_cast<unsigned>(bytes.size()));
    EXPECT_EQ(bytes, plain);
}

// Marsaglia's xorshift128 from his paper's state (x, y, z as the library's
// fixed words, w = 88675123) first yields 3701687786 and 458299110.
TEST(StructCryptFilter, KeyStreamIsThePublishedSequenceLowByteFirst)
{
    const Bytes expected = {0xEA, 0x45, 0xA3, 0xDC, 0xE6, 0x16, 0x51, 0x1B};
    EXPECT_EQ(keyStreamBytes(88675123u, 8), expected);
}

TEST(StructCryptFilter, StreamCarriesAcrossCallsWhateverTheSplit)
{
    const Bytes plain = sampleBytes(8);
    Bytes whole = plain;
    StructCryptFilter(1853029471u).Apply(whole.data(), 8);

    // Every split sums to 8 and includes one-byte and empty pieces. The stream position must
    // therefore survive calls that end mid-word or take nothing.
    const std::vector<std::vector<unsigned>> splits = {{3, 5}, {1, 1, 6}, {0, 8, 0}, {4, 4}, {7, 1}};
    for (const std::vector<unsigned>& split : splits) {
        SCOPED_TRACE(testing::PrintToString(split));
        Bytes pieces = plain;
        StructCryptFilter filter(1853029471u);
        unsigned at = 0;
        for (unsigned n : split) {
            filter.Apply(pieces.data() + at, n);
            at += n;
        }
        EXPECT_EQ(pieces, whole);
    }
}

// Neither zero-size call, even with a null pointer, may write or advance the stream. The next
// 4-byte call must still match a fresh filter's first 4 bytes.
TEST(StructCryptFilter, SizeZeroChangesNothingAndDrawsNoWord)
{
    Bytes bytes = sampleBytes(4);
    StructCryptFilter filter(1853029471u);
    filter.Apply(bytes.data(), 0);
    filter.Apply(nullptr, 0);
    EXPECT_EQ(bytes, sampleBytes(4));

    filter.Apply(bytes.data(), 4);
    Bytes fresh = sampleBytes(4);
    StructCryptFilter(1853029471u).Apply(fresh.data(), 4);
    EXPECT_EQ(bytes, fresh);
}

// A drawn word serves bytes only until it has shifted down to zero: its zero
// top bytes are never used, and the next byte draws the next word.
TEST(StructCryptFilter, WordWithZeroTopBytesServesFewerBytes)
{
    struct Case {
        std::uint32_t key;        // chosen so that the first drawn word is firstWord
        std::uint32_t firstWord;
        Bytes served;             // the key bytes taken from that word
    };
    const Case cases[] = {
        {1915205414u, 0xABCDEF12u, {0x12, 0xEF, 0xCD, 0xAB}},
        {3644935573u, 0x00AB00CDu, {0xCD, 0x00, 0xAB}},
        {3656050304u, 0x0000ABCDu, {0xCD, 0xAB}},
        {3656011136u, 0x000000CDu, {0xCD}},
        {3656011085u, 0x00000000u, {0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstWord);
        XorShift128KeyStream generator(c.key);
        ASSERT_EQ(generator.Next(), c.firstWord);
        const std::uint32_t secondWord = generator.Next();
        // A nonzero top byte makes the second word serve all four of its bytes, so the expected
        // tail is exactly those four.
        ASSERT_NE(secondWord >> 24, 0u);

        // For example, 0x0000ABCD serves CD and AB, and the third byte draws the second word, so
        // expected holds 2 + 4 = 6 bytes. An all-zero word still serves one byte.
        Bytes expected = c.served;
        for (int shift = 0; shift < 32; shift += 8) {
            expected.push_back(static_cast<unsigned char>(secondWord >> shift));
        }
        EXPECT_EQ(keyStreamBytes(c.key, static_cast<unsigned>(expected.size())), expected);
    }
}

}
