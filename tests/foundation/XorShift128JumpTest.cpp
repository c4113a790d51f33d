#include "foundation/XorShift128Jump.h"
#include "foundation/XorShift128Random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

// The jump against the plain step taken n times, compared by the values
// both generators give afterwards (which fix all four words).
void expectSameSequence(XorShift128Random stepped, XorShift128Random jumped, std::uint64_t steps)
{
    for (std::uint64_t i = 0; i < steps; ++i)
        stepped.Next();
    jumped.Advance(steps);
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(jumped.Next(), stepped.Next()) << steps << " steps, value " << i;
}

TEST(XorShift128Jump, AdvancingMatchesSteppingNTimes)
{
    std::mt19937_64 pick(20261214u);
    for (std::uint32_t seed : {0u, 1u, 88675123u, 0xFFFFFFFFu, static_cast<std::uint32_t>(pick())}) {
        for (std::uint64_t steps : {0u, 1u, 2u, 3u, 4u, 5u, 31u, 32u, 63u, 64u, 65u, 127u, 128u, 129u, 4095u, 12288u})
            expectSameSequence(XorShift128Random(seed), XorShift128Random(seed), steps);
        for (int k = 0; k < 20; ++k)
            expectSameSequence(XorShift128Random(seed), XorShift128Random(seed), pick() % 300000u);
    }
}

// Steps beyond any loop: a jump by a + b is a jump by a, then by b, and the
// sequence is Marsaglia's where it can be checked.
TEST(XorShift128Jump, LongJumpsCompose)
{
    std::mt19937_64 pick(7u);
    for (int k = 0; k < 20; ++k) {
        const std::uint64_t a = pick() >> 1;
        const std::uint64_t b = pick() >> 1;
        const XorShift128Words start{XORSHIFT128_SEED_X, XORSHIFT128_SEED_Y, XORSHIFT128_SEED_Z,
                                     static_cast<std::uint32_t>(pick())};
        EXPECT_EQ(xorShift128Advance(xorShift128Advance(start, a), b), xorShift128Advance(start, a + b));
        EXPECT_EQ(xorShift128Advance(xorShift128Advance(start, b), a), xorShift128Advance(start, a + b));
    }
    // Marsaglia's 88675123 seed, one step: the words move down and w is the
    // first published value.
    const XorShift128Words seeded{XORSHIFT128_SEED_X, XORSHIFT128_SEED_Y, XORSHIFT128_SEED_Z, 88675123u};
    const XorShift128Words one{XORSHIFT128_SEED_Y, XORSHIFT128_SEED_Z, 88675123u, 3701687786u};
    EXPECT_EQ(xorShift128Advance(seeded, 1), one);
    EXPECT_EQ(xorShift128Advance(seeded, 0), seeded);
}

} // namespace
