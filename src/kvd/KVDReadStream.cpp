#include "kvd/KVDReadStream.h"

#include <cstring>

namespace {

// Positions are unsigned and never clamped: a position moved before the
// start wraps and reads nothing.
unsigned seekPosition(unsigned position, unsigned size, int offset, int origin) {
    switch (origin) {
    case 0: return static_cast<unsigned>(offset);
    case 1: return position + static_cast<unsigned>(offset);
    case 2: return size + static_cast<unsigned>(offset);
    default: return position;
    }
}

} // namespace

unsigned KVDMemoryReadStream::Read(void* destination, unsigned size) {
    if (mPosition >= mSize)
        return 0;
    const unsigned count = size < mSize - mPosition ? size : mSize - mPosition;
    std::memcpy(destination, mData + mPosition, count);
    mPosition += count;
    return count;
}

int KVDMemoryReadStream::Seek(int offset, int origin) {
    mPosition = seekPosition(mPosition, mSize, offset, origin);
    return static_cast<int>(mPosition);
}

unsigned KVDReadStreamWindow::Read(void* destination, unsigned size) {
    if (mPosition >= mSize)
        return 0;
    const unsigned count = size < mSize - mPosition ? size : mSize - mPosition;
    mBase->Seek(static_cast<int>(mOffset + mPosition), 0);
    // The base may deliver less than asked; the window moves by what came.
    const unsigned got = mBase->Read(destination, count);
    mPosition += got;
    return got;
}

int KVDReadStreamWindow::Seek(int offset, int origin) {
    mPosition = seekPosition(mPosition, mSize, offset, origin);
    return static_cast<int>(mPosition);
}
