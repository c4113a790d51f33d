// A host's allocation pair that counts what passes through it (blocks, and
// the bytes asked for). Distinct N give distinct pairs, so that a test can
// tell which one took a block.
#pragma once

#include "orvel.h"

#include <cstdlib>

namespace orvel_test {

template <int N>
struct CountingPair {
    static inline int allocs = 0;
    static inline int frees = 0;
    static inline unsigned long long bytes = 0;
    static void* Alloc(unsigned size)
    {
        ++allocs;
        bytes += size;
        return std::malloc(size);
    }
    static void Free(void* block)
    {
        if (block != nullptr)
            ++frees;
        std::free(block);
    }
    static IOrvelDevice::InitParam Param() { return {&Alloc, &Free}; }
};

}  // namespace orvel_test
