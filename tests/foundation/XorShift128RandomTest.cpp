/*
 * Checks the 32-bit xorshift generator against a published sequence, then for repeatability,
 * copying, time seeding, avoiding the all-zero state and its mapping to floats. It then checks the
 * shared generator and its free functions through a fixture that releases the generator, clears
 * the memory hooks and expects no hooked block to stay live after each test.
 */
#include "foundation/XorShift128Random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace {

// Marsaglia's xor128 from (123456789, 362436069, 521288629, 88675123).
const std::uint32_t kMarsagliaSequence[] = {3701687786u, 458299110u, 2500872618u, 3633119408u, 516391518u};

// The generator and the key stream, both seeded with 88675123, must give the listed values in
// order.
TEST(XorShift128, MatchesMarsagliasPublishedSequence) {
    XorShift128Random random(88675123u);
    XorShift128KeyStream keys(88675123u);
    for (std::uint32_t expected : kMarsagliaSequence) {
        EXPECT_EQ(random.Next(), expected);
        EXPECT_EQ(keys.Next(), expected);
    }
}

TEST(XorShift128, SameSeedSameSequenceAndCopiesContinueIt) {
    XorShift128Random a(42u);
    XorShift128Random b(42u);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(a.Next(), b.Next());
    // The copy is taken after 100 outputs, so it must go on from a's current state rather than
    // start again from the seed.
    XorShift128Random copy = a;
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(copy.Next(), a.Next());

    // Time-seeded generators made within one second agree.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // A default-made generator must match one seeded with the calendar time. If the clock
        // ticks between the two reads, the attempt is retried up to three times, and the test
        // passes with no check if every attempt crosses a second.
        std::time_t before = std::time(nullptr);
        XorShift128Random t1;
        XorShift128Random t2;
        if (std::time(nullptr) != before)
            continue;
        XorShift128Random seeded(static_cast<std::uint32_t>(before));
        std::uint32_t expected = seeded.Next();
        EXPECT_EQ(t1.Next(), expected);
        EXPECT_EQ(t2.Next(), expected);
        return;
    }
}

// The window starts at ones so that the check cannot fail before four outputs have filled it.
// Since the last four outputs are the state, an all-zero window would mean the generator is stuck
// at zero.
TEST(XorShift128, SeedZeroNeverReachesTheZeroState) {
    XorShift128Random random(0u);
    // The four most recent outputs are the state: never all zero.
    std::uint32_t window[4] = {1u, 1u, 1u, 1u};
    for (int i = 0; i < 100000; ++i) {
        window[i % 4] = random.Next();
        ASSERT_NE(window[0] | window[1] | window[2] | window[3], 0u);
    }
}

// 0x7FFFFF keeps 23 bits, and dividing by 8388608 (two to the 23rd) maps 0..8388607 onto [0, 1 -
// 2^-23], so 1.0 is never reached. For example, a low value of 4194304 gives 0.5.
TEST(XorShift128, NextFloatIsTheLow23BitsOverTwoTo23) {
    XorShift128Random floats(7u);
    XorShift128Random words(7u);
    for (int i = 0; i < 100000; ++i) {
        float f = floats.NextFloat();
        std::uint32_t low = words.Next() & 0x7FFFFFu;
        ASSERT_EQ(f, static_cast<float>(low) / 8388608.0f);
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
    }
}

// Host hooks whose allocation always returns null, to drive the shared generator's no-memory path.
struct FailingHost {
    static void* alloc(unsigned) { return nullptr; }
    static void release(void* block) { std::free(block); }
};

class SharedRandomTest : public ::testing::Test {
protected:
    void TearDown() override {
        releaseSharedRandom();
        SetMemoryHooks(MemoryHooks{nullptr, nullptr});
        EXPECT_EQ(liveHookBlocks(), 0u);
    }
};

// The shared generator is made once, reused, and held in one hooked block, and reseeding returns
// that same object.
TEST_F(SharedRandomTest, IsMadeOnFirstUseAndAgainAfterRelease) {
    XorShift128Random* first = sharedRandom();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(sharedRandom(), first);
    EXPECT_EQ(liveHookBlocks(), 1u);

    ASSERT_EQ(seedSharedRandom(88675123u), first);
    XorShift128Random twin(88675123u);
    EXPECT_EQ(randomFloat(), twin.NextFloat());
    // The range is (b - a) * f + a with the next float, so f = 0.5 would give 15. The twin has
    // given one float already, matching randomFloat's use.
    EXPECT_EQ(randomRange(10.0f, 20.0f), (20.0f - 10.0f) * twin.NextFloat() + 10.0f);

    // Release frees the block, and the next use makes a new generator.
    releaseSharedRandom();
    EXPECT_EQ(liveHookBlocks(), 0u);
    float again = randomFloat();
    EXPECT_GE(again, 0.0f);
    EXPECT_LT(again, 1.0f);
    EXPECT_NE(sharedRandom(), nullptr);
}

// With the ends reversed, (1 - 2) * f + 2 = 2 - f, and for f in [0, 1) that lies in (1, 2], which
// the bounds check.
TEST_F(SharedRandomTest, ReversedRangeStaysBetweenItsEnds) {
    seedSharedRandom(1u);
    for (int i = 0; i < 10000; ++i) {
        float value = randomRange(2.0f, 1.0f);
        ASSERT_GT(value, 1.0f);
        ASSERT_LE(value, 2.0f);
    }
}

// Releasing first ensures that a new generator must be allocated. With allocation failing, both
// getters return null, randomFloat gives 0, and randomRange gives its first end, as with f = 0.
TEST_F(SharedRandomTest, NoMemoryMeansNoGeneratorAndZero) {
    releaseSharedRandom();
    ASSERT_TRUE(SetMemoryHooks(MemoryHooks{FailingHost::alloc, FailingHost::release}));
    EXPECT_EQ(sharedRandom(), nullptr);
    EXPECT_EQ(seedSharedRandom(5u), nullptr);
    EXPECT_EQ(randomFloat(), 0.0f);
    EXPECT_EQ(randomRange(3.0f, 4.0f), 3.0f);
}

} // namespace
