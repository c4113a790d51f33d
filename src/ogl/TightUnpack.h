// The unpack state of an upload from a CPU image: tight rows from its start.
// The host's alignment, row length, skips, byte swapping and pixel-unpack
// buffer are set aside while it lives and put back when it goes.
#pragma once

#include <GL/glew.h>

class TightUnpack {
public:
    TightUnpack();
    ~TightUnpack();
    TightUnpack(const TightUnpack&) = delete;
    TightUnpack& operator=(const TightUnpack&) = delete;

private:
    static constexpr int kCount = 5;
    GLint mSaved[kCount] = {};
    GLint mSavedBuffer = 0;
};
