#include "kvd/Adler32.h"

namespace {
constexpr kvd_u32 kModulus = 65521;
// The most bytes that can be summed before b may overflow 32 bits.
constexpr unsigned kRun = 5552;
} // namespace

Adler32::Adler32(const unsigned char* data, unsigned size) { update(data, size); }

unsigned Adler32::update(const unsigned char* data, unsigned size) {
    unsigned left = size;
    while (left > 0) {
        unsigned run = left < kRun ? left : kRun;
        left -= run;
        while (run-- > 0) {
            mA += *data++;
            mB += mA;
        }
        mA %= kModulus;
        mB %= kModulus;
    }
    return size;
}
