// Marsaglia's xorshift128 generator: the animation's random numbers
// (XorShift128Random, the controls' shared instance) and the archive
// filter's key stream (XorShift128KeyStream).
#pragma once

#include <cstdint>

#include "foundation/MemoryHooks.h"
#include "foundation/XorShift128Jump.h"

// The three fixed initial state words. The archive key stream depends on
// them: archives open only with the words they were enciphered with.
enum : std::uint32_t {
    XORSHIFT128_SEED_X = 123456789u,
    XORSHIFT128_SEED_Y = 362436069u,
    XORSHIFT128_SEED_Z = 521288629u,
};

// Four state words and the step; the fourth word is the seed.
class XorShift128State {
public:
    explicit XorShift128State(std::uint32_t seed)
        : mX(XORSHIFT128_SEED_X), mY(XORSHIFT128_SEED_Y), mZ(XORSHIFT128_SEED_Z), mW(seed) {}

    std::uint32_t Next() {
        std::uint32_t t = mX ^ (mX << 11);
        mX = mY;
        mY = mZ;
        mZ = mW;
        mW = mW ^ (mW >> 19) ^ t ^ (t >> 8);
        return mW;
    }

    XorShift128Words Words() const { return {mX, mY, mZ, mW}; }

    // Where steps calls of Next would leave the generator, reached without
    // taking them.
    void Advance(std::uint64_t steps) {
        const XorShift128Words words = xorShift128Advance(Words(), steps);
        mX = words[0];
        mY = words[1];
        mZ = words[2];
        mW = words[3];
    }

private:
    std::uint32_t mX;
    std::uint32_t mY;
    std::uint32_t mZ;
    std::uint32_t mW;
};

class XorShift128Random : public XorShift128State, public HookAllocated {
public:
    // Seeded with the calendar time in seconds (low 32 bits).
    XorShift128Random();
    explicit XorShift128Random(std::uint32_t seed) : XorShift128State(seed) {}

    // A multiple of 2^-23 in [0, 1): the low 23 bits of the step as the
    // mantissa of a float in [1, 2), minus 1.
    float NextFloat();
};

class XorShift128KeyStream : public XorShift128State {
public:
    explicit XorShift128KeyStream(std::uint32_t key) : XorShift128State(key) {}
};

// The controls' shared generator, made on first use (time-seeded, through the
// allocation table); null when the table gives no memory.
XorShift128Random* sharedRandom();
// Gives the shared generator back; the next use makes a new one.
void releaseSharedRandom();
// Test seam: the shared generator restarted from a fixed seed (made if absent).
XorShift128Random* seedSharedRandom(std::uint32_t seed);

// sharedRandom()->NextFloat(), or 0 when there is no shared generator.
float randomFloat();
// (hi - lo) * randomFloat() + lo; lo may exceed hi.
float randomRange(float lo, float hi);
