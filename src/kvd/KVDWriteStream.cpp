#include "kvd/KVDWriteStream.h"

#include "kvd/KVDReadStream.h"

namespace {
// Source streams are copied through a buffer of this size.
const unsigned COPY_CHUNK = 8192;
// Padding is written from a block of zeros rather than byte by byte; the
// bytes are the same.
const unsigned char ZEROS[4096] = {};
}

void KVDWriteStream::Write(const std::vector<unsigned char>& bytes)
{
    if (!bytes.empty()) {
        Write(bytes.data(), (unsigned)bytes.size());
    }
}

void KVDWriteStream::Write(KVDReadStream* source)
{
    if (!source) {
        return;
    }
    unsigned char buffer[COPY_CHUNK];
    source->Seek(0, 0);
    for (;;) {
        unsigned count = source->Read(buffer, COPY_CHUNK);
        // A source that claims more than the buffer holds has failed; the
        // writer sees the short image through its size check.
        if (count == 0 || count > COPY_CHUNK) {
            break;
        }
        Write(buffer, count);
    }
}

void KVDBinaryWriteStream::Write(const void* data, unsigned size)
{
    if (size == 0) {
        return;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    mOut->insert(mOut->end(), bytes, bytes + size);
}

void write_zeros(KVDWriteStream* stream, kvd_u64 count)
{
    while (count > 0) {
        unsigned chunk = count < sizeof ZEROS ? (unsigned)count : (unsigned)sizeof ZEROS;
        stream->Write(ZEROS, chunk);
        count -= chunk;
    }
}

void insert_padding(KVDWriteStream* stream, unsigned alignment)
{
    if (alignment == 0) {
        return;
    }
    unsigned rest = stream->Position() % alignment;
    if (rest != 0) {
        write_zeros(stream, alignment - rest);
    }
}
