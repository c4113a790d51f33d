// Byte sinks of the writer: an abstract stream, one that appends to a byte
// vector and one that only counts, with which the writer lays out its stream
// tables without touching their bytes.
#pragma once

#include "kvd/KVDFormat.h"

#include <vector>

class KVDReadStream;

class KVDWriteStream {
public:
    virtual ~KVDWriteStream() {}
    // Bytes written so far. The writer compares it with the image size to
    // find out that a stream failed, so it counts only bytes really written.
    virtual unsigned Position() = 0;
    virtual void Write(const void* data, unsigned size) = 0;

    // Nothing for an empty vector.
    void Write(const std::vector<unsigned char>& bytes);
    // Copies a source from its start in chunks until a read returns 0;
    // nothing for a null source.
    void Write(KVDReadStream* source);
};

class KVDBinaryWriteStream : public KVDWriteStream {
public:
    explicit KVDBinaryWriteStream(std::vector<unsigned char>* out) : mOut(out) {}
    using KVDWriteStream::Write;
    unsigned Position() override { return (unsigned)mOut->size(); }
    void Write(const void* data, unsigned size) override;

private:
    std::vector<unsigned char>* mOut;
};

class KVDDummyWriteStream : public KVDWriteStream {
public:
    explicit KVDDummyWriteStream(unsigned start) : mPosition(start) {}
    using KVDWriteStream::Write;
    unsigned Position() override { return (unsigned)mPosition; }
    void Write(const void*, unsigned size) override { mPosition += size; }
    // The count without wrapping, so that a layout past 32 bits shows.
    kvd_u64 total() const { return mPosition; }

private:
    kvd_u64 mPosition;
};

// Writes zero bytes until the stream's position is a multiple of alignment;
// alignment 0 writes nothing.
void insert_padding(KVDWriteStream* stream, unsigned alignment);

// Writes count zero bytes.
void write_zeros(KVDWriteStream* stream, kvd_u64 count);
