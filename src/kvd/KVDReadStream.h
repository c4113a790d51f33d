// Byte sources: the abstract read stream, a stream over memory, and a window
// onto a byte range of another stream.
#pragma once

#include "kvd/KVDFormat.h"

class KVDReadStream {
public:
    virtual ~KVDReadStream() {}
    virtual unsigned Size() = 0;
    // Copies up to `size` bytes; returns how many it copied.
    virtual unsigned Read(void* destination, unsigned size) = 0;
    // origin 0: from the start, 1: from the current position, 2: from the
    // end; returns the new position.
    virtual int Seek(int offset, int origin) = 0;
};

class KVDMemoryReadStream : public KVDReadStream {
public:
    KVDMemoryReadStream(const unsigned char* data, unsigned size) : mData(data), mSize(size) {}
    unsigned Size() override { return mSize; }
    unsigned Read(void* destination, unsigned size) override;
    int Seek(int offset, int origin) override;

private:
    const unsigned char* mData;
    unsigned mSize;
    unsigned mPosition = 0;
};

// Bytes [offset, offset + size) of a base stream, which it does not own.
class KVDReadStreamWindow : public KVDReadStream {
public:
    KVDReadStreamWindow(KVDReadStream* base, unsigned offset, unsigned size)
        : mBase(base), mOffset(offset), mSize(size) {}
    unsigned Size() override { return mSize; }
    unsigned Read(void* destination, unsigned size) override;
    int Seek(int offset, int origin) override;

private:
    KVDReadStream* mBase;
    unsigned mOffset;
    unsigned mSize;
    unsigned mPosition = 0;
};
