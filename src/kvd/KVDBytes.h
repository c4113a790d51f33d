// The checked reading layer: every read of image bytes goes through a
// bounded view, which checks an offset and a count once (in 64 bits, so no
// sum wraps) and answers a clear failure instead of a pointer outside.
#pragma once

#include <cstdint>

#include "kvd/KVDFormat.h"
#include "kvd/KVDRead.h"

class KVDBytes {
public:
    KVDBytes() = default;
    KVDBytes(const unsigned char* data, kvd_u32 size) : mData(data), mSize(data != nullptr ? size : 0) {}

    const unsigned char* data() const { return mData; }
    kvd_u32 size() const { return mSize; }

    bool contains(kvd_u64 offset, kvd_u64 count) const { return offset <= mSize && count <= mSize - offset; }

    // The `count` bytes at `offset`, or null when they do not all lie inside.
    const unsigned char* at(kvd_u64 offset, kvd_u64 count) const {
        return contains(offset, count) ? mData + offset : nullptr;
    }

    // The bytes from `offset` to `end`; empty when that range is not inside.
    KVDBytes range(kvd_u64 offset, kvd_u64 end) const {
        if (offset > end || !contains(offset, end - offset))
            return KVDBytes();
        return KVDBytes(mData + offset, static_cast<kvd_u32>(end - offset));
    }

    // The offset of a pointer into this view; UINT64_MAX for any other.
    kvd_u64 offsetOf(const unsigned char* p) const {
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p);
        const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(mData);
        if (mData == nullptr || at < begin || at - begin > mSize)
            return UINT64_MAX;
        return at - begin;
    }

    // The array structure at `offset`, wholly inside the view.
    bool arrayStructure(kvd_u64 offset, KVDArrayStructure* out) const {
        if (!contains(offset, 0)) {
            *out = KVDArrayStructure();
            return false;
        }
        return setup_array_structure(out, mData + offset, mSize - static_cast<kvd_u32>(offset));
    }

    // The code byte of the value at `offset` when the value fits: the code
    // byte must lie inside and, for a code of fixed size, its payload too.
    // Arrays and objects check their structures when they are read, and an
    // invalid code stays readable as a value of no known type.
    const unsigned char* value(kvd_u64 offset) const {
        const unsigned char* p = at(offset, 1);
        if (p == nullptr)
            return nullptr;
        const unsigned size = *p < ID_MAX ? get_value_size(p) : 0;
        return contains(offset, size) ? p : nullptr;
    }

private:
    const unsigned char* mData = nullptr;
    kvd_u32 mSize = 0;
};

// A block of zero-terminated texts (the string data, the version-1 key
// names). A text whose terminator is not inside the block reads as "".
class KVDTextBlock {
public:
    KVDTextBlock() = default;
    explicit KVDTextBlock(KVDBytes bytes) : mBytes(bytes) {
        // Every text starting before the last zero byte ends inside the
        // block; a valid block ends with a zero, so this scan stops at once.
        mTerminated = bytes.size();
        while (mTerminated > 0 && bytes.data()[mTerminated - 1] != 0)
            --mTerminated;
    }

    // The text at `offset`; null when it is not terminated inside.
    const char* text(kvd_u64 offset) const {
        return offset < mTerminated ? reinterpret_cast<const char*>(mBytes.data() + offset) : nullptr;
    }

private:
    KVDBytes mBytes;
    kvd_u32 mTerminated = 0; // bytes up to and including the last zero
};
