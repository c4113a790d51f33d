// Jumping xorshift128 ahead: the state that n steps would leave, without
// taking them.
#pragma once

#include <array>
#include <cstdint>

// The four state words, in the order x, y, z, w.
using XorShift128Words = std::array<std::uint32_t, 4>;

// The words after steps calls of the generator's step, in time logarithmic
// in steps: the step is linear over GF(2), so n steps are the product of the
// squarings of its 128 x 128 bit matrix that n's bits name (computed once,
// on first use).
XorShift128Words xorShift128Advance(const XorShift128Words& words, std::uint64_t steps);
