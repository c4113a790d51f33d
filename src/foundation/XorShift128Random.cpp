/*
 * Implements the time-seeded constructor, the float draw, and a process-wide generator made on
 * first use, with helpers that draw from it or reseed it.
 */
#include "foundation/XorShift128Random.h"

#include <cstring>
#include <ctime>

static_assert(sizeof(XorShift128Random) == 16, "the generator is its four state words");

XorShift128Random::XorShift128Random() : XorShift128State(static_cast<std::uint32_t>(std::time(nullptr))) {}

float XorShift128Random::NextFloat() {
    // Low 23 bits all zero give 1.0f and so 0.0; all ones give the float just below 2 and so 1 -
    // 2^-23.
    std::uint32_t bits = (Next() & 0x7FFFFFu) | 0x3F800000u;
    float oneToTwo;
    std::memcpy(&oneToTwo, &bits, sizeof oneToTwo);
    return oneToTwo - 1.0f;
}

namespace {

XorShift128Random* gSharedRandom = nullptr;

} // namespace

XorShift128Random* sharedRandom() {
    if (!gSharedRandom)
        gSharedRandom = new XorShift128Random();
    return gSharedRandom;
}

void releaseSharedRandom() {
    // The generator has nothing to destroy; only its block goes back.
    XorShift128Random::operator delete(gSharedRandom);
    gSharedRandom = nullptr;
}

XorShift128Random* seedSharedRandom(std::uint32_t seed) {
    XorShift128Random* random = sharedRandom();
    // Assignment replaces all four words, restarting from the fixed x, y and z words with the seed
    // as w.
    if (random)
        *random = XorShift128Random(seed);
    return random;
}

float randomFloat() {
    XorShift128Random* random = sharedRandom();
    return random ? random->NextFloat() : 0.0f;
}

float randomRange(float lo, float hi) {
    return (hi - lo) * randomFloat() + lo;
}
