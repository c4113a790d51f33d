// The Adler-32 checksum of the zlib format, as the header checksum uses it.
#pragma once

#include "kvd/KVDFormat.h"

class Adler32 {
public:
    Adler32(const unsigned char* data, unsigned size);
    // Adds bytes to the sums; returns their count.
    unsigned update(const unsigned char* data, unsigned size);
    operator kvd_u32() const { return (mB << 16) + mA; }

private:
    kvd_u32 mA = 1;
    kvd_u32 mB = 0;
};
