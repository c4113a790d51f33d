/*
 * Advances xorshift128 state by any step count, using the fact that one step is linear over GF(2)
 * on the 128 state bits. The words pack into two 64-bit halves, a matrix is kept as the images of
 * the 128 unit vectors, and a table of the step matrix squared 63 times is built on first use.
 * Advancing then applies the squarings that the count's set bits select.
 */
#include "foundation/XorShift128Jump.h"

namespace {

// 128 bits: x in bits 0-31, y 32-63, z 64-95, w 96-127.
struct Bits {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
};

Bits toBits(const XorShift128Words& words)
{
    return Bits{words[0] | static_cast<std::uint64_t>(words[1]) << 32,
                words[2] | static_cast<std::uint64_t>(words[3]) << 32};
}

XorShift128Words toWords(const Bits& bits)
{
    return {static_cast<std::uint32_t>(bits.low), static_cast<std::uint32_t>(bits.low >> 32),
            static_cast<std::uint32_t>(bits.high), static_cast<std::uint32_t>(bits.high >> 32)};
}

// The generator's step on the words (as XorShift128State::Next takes it).
XorShift128Words step(const XorShift128Words& s)
{
    const std::uint32_t t = s[0] ^ (s[0] << 11);
    return {s[1], s[2], s[3], s[3] ^ (s[3] >> 19) ^ t ^ (t >> 8)};
}

// A linear map of the 128 bits, as the images of the 128 unit vectors.
struct Matrix {
    Bits column[128];

    Bits Apply(const Bits& v) const
    {
        Bits out;
        // A matrix-vector product over GF(2): the XOR of the columns whose input bit is set, so
        // input bits 0 and 5 give column[0] ^ column[5].
        for (int j = 0; j < 128; ++j) {
            const std::uint64_t bit = j < 64 ? v.low >> j : v.high >> (j - 64);
            if ((bit & 1u) != 0) {
                out.low ^= column[j].low;
                out.high ^= column[j].high;
            }
        }
        return out;
    }
};

// The step's matrix raised to 2^k, for k = 0 .. 63.
struct PowerTable {
    Matrix power[64];

    PowerTable()
    {
        for (int j = 0; j < 128; ++j) {
            Bits unit;
            (j < 64 ? unit.low : unit.high) = std::uint64_t{1} << (j & 63);
            power[0].column[j] = toBits(step(toWords(unit)));
        }
        // Squaring: column j of the square is the previous power applied to its own column j.
        for (int k = 1; k < 64; ++k)
            for (int j = 0; j < 128; ++j)
                power[k].column[j] = power[k - 1].Apply(power[k - 1].column[j]);
    }
};

const PowerTable& powerTable()
{
    static const PowerTable table;
    return table;
}

} // namespace

XorShift128Words xorShift128Advance(const XorShift128Words& words, std::uint64_t steps)
{
    if (steps == 0)
        return words;
    const PowerTable& table = powerTable();
    Bits state = toBits(words);
    // steps = 5 (binary 101) applies power[0] then power[2], one step and four; all powers of one
    // matrix commute, so the order does not matter.
    for (int k = 0; steps != 0; ++k, steps >>= 1)
        if ((steps & 1u) != 0)
            state = table.power[k].Apply(state);
    return toWords(state);
}
