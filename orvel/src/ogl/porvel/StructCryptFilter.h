// The archive filter: XORs bytes in place with a key stream drawn from an
// XorShift128KeyStream seeded with the archive key. XOR is its own inverse,
// so one filter both enciphers and deciphers. The stream position carries
// from one Apply to the next, so one object serves exactly one image.
#pragma once

#include "foundation/XorShift128Random.h"
#include "kvd/KVDFilter.h"

#include <cstdint>

class StructCryptFilter : public KVDFilter {
public:
    explicit StructCryptFilter(std::uint32_t key);
    ~StructCryptFilter() override;

    void Apply(unsigned char* data, unsigned size) override;

private:
    XorShift128KeyStream mGenerator;
    // What is left of the last drawn word; its low byte is the next key byte.
    std::uint32_t mKeyWord;
};
