/*
 * Puts GL pixel unpacking into the tight state for as long as the object lives. The constructor
 * reads the five kParams unpack parameters and the pixel-unpack buffer binding, sets each
 * differing value to its tight one and unbinds the buffer. The destructor restores only what it
 * changed.
 */
#include "ogl/TightUnpack.h"

#include "ogl/MOGLShader.h"

namespace {

struct Param {
    GLenum name;
    GLint tight;
};

constexpr Param kParams[] = {
    {GL_UNPACK_ALIGNMENT, 1}, {GL_UNPACK_ROW_LENGTH, 0}, {GL_UNPACK_SKIP_PIXELS, 0},
    {GL_UNPACK_SKIP_ROWS, 0}, {GL_UNPACK_SWAP_BYTES, GL_FALSE},
};

} // namespace

TightUnpack::TightUnpack()
{
    // kParams and mSaved share one index, so adding a parameter to the table also needs kCount
    // raised.
    static_assert(sizeof kParams / sizeof kParams[0] == kCount, "one saved value per parameter");
    for (int i = 0; i < kCount; ++i) {
        glGetIntegerv(kParams[i].name, &mSaved[i]);
        OGL_CHECK("glGetIntegerv");
    }
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &mSavedBuffer);
    OGL_CHECK("glGetIntegerv");
    for (int i = 0; i < kCount; ++i) {
        // Only values that differ are set, so a host already tight costs no glPixelStorei call;
        // the destructor repeats this test to restore the same set.
        if (mSaved[i] != kParams[i].tight) {
            glPixelStorei(kParams[i].name, kParams[i].tight);
            OGL_CHECK("glPixelStorei");
        }
    }
    // The binding is read before unbinding, so a nonzero buffer can be rebound by the destructor.
    if (mSavedBuffer != 0) {
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        OGL_CHECK("glBindBuffer");
    }
}

TightUnpack::~TightUnpack()
{
    for (int i = 0; i < kCount; ++i) {
        if (mSaved[i] != kParams[i].tight) {
            glPixelStorei(kParams[i].name, mSaved[i]);
            OGL_CHECK("glPixelStorei");
        }
    }
    if (mSavedBuffer != 0) {
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(mSavedBuffer));
        OGL_CHECK("glBindBuffer");
    }
}
