// A host allocation pair that refuses one block: once failSize is set, the
// (skip + 1)-th request of exactly failSize bytes gets null, and the pair
// serves every request again. live counts the blocks it has out.
#pragma once

#include <cstddef>
#include <cstdlib>

namespace orvel_test {

struct FailingPair {
    static inline std::size_t failSize = 0;
    static inline int skip = 0;
    static inline int live = 0;
    static void* Alloc(unsigned size)
    {
        if (failSize != 0 && size == failSize && skip-- == 0) {
            failSize = 0;
            skip = 0;
            return nullptr;
        }
        void* block = std::malloc(size);
        if (block != nullptr)
            ++live;
        return block;
    }
    static void Free(void* block)
    {
        if (block != nullptr)
            --live;
        std::free(block);
    }
};

}  // namespace orvel_test
