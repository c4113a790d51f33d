/*
 * Maps a block pointer from an opened archive back into the host's buffer, trying the buffer first
 * and then the private copy, whose offsets are the buffer's own.
 */
#include "ogl/porvel/CallerBlock.h"

#include <cstdint>

namespace {

// The block's offset within [base, base + baseSize) when all of it lies there.
// Compared as integers: the block may point anywhere.
bool offsetWithin(const unsigned char* base, unsigned baseSize,
                  const unsigned char* block, unsigned blockSize, unsigned& offset)
{
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(base);
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(block);
    if (base == nullptr || at < start || at - start > baseSize) {
        return false;
    }
    offset = static_cast<unsigned>(at - start);
    // offset is at most baseSize here, so the subtraction cannot wrap; with baseSize 100, offset
    // 96 and blockSize 8 it fails, as 8 > 4.
    return blockSize <= baseSize - offset;
}

}

unsigned char* locateCallerBlock(unsigned char* buffer, unsigned bufferSize,
                                 const unsigned char* copy, unsigned copySize,
                                 const unsigned char* block, unsigned blockSize)
{
    if (buffer == nullptr) {
        return nullptr;
    }
    unsigned offset = 0;
    if (offsetWithin(buffer, bufferSize, block, blockSize, offset)) {
        return buffer + offset;
    }
    // A copy longer than the buffer could give offsets past the buffer's end, so the copy is tried
    // only when it fits.
    if (copySize <= bufferSize && offsetWithin(copy, copySize, block, blockSize, offset)) {
        return buffer + offset;
    }
    return nullptr;
}
