#include "ogl/MOGLTexture.h"

#include <cstdlib>

#include "ogl/MOGLBase.h"
#include "ogl/MOGLShader.h"
#include "ogl/OGLCounters.h"
#include "ogl/TextureFormats.h"

namespace {

// The unpack state of an upload: tight rows from the start of the CPU image.
// The host's alignment, row length, skips, byte swapping and pixel-unpack
// buffer are set aside and put back afterwards.
class TightUnpack {
public:
    TightUnpack()
    {
        for (int i = 0; i < kCount; ++i) {
            glGetIntegerv(kParams[i].name, &mSaved[i]);
            OGL_CHECK("glGetIntegerv");
        }
        glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &mSavedBuffer);
        OGL_CHECK("glGetIntegerv");
        for (int i = 0; i < kCount; ++i) {
            if (mSaved[i] != kParams[i].tight) {
                glPixelStorei(kParams[i].name, kParams[i].tight);
                OGL_CHECK("glPixelStorei");
            }
        }
        if (mSavedBuffer != 0) {
            glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
            OGL_CHECK("glBindBuffer");
        }
    }

    ~TightUnpack()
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

    TightUnpack(const TightUnpack&) = delete;
    TightUnpack& operator=(const TightUnpack&) = delete;

private:
    struct Param {
        GLenum name;
        GLint tight;
    };
    static constexpr int kCount = 5;
    static constexpr Param kParams[kCount] = {
        {GL_UNPACK_ALIGNMENT, 1}, {GL_UNPACK_ROW_LENGTH, 0}, {GL_UNPACK_SKIP_PIXELS, 0},
        {GL_UNPACK_SKIP_ROWS, 0}, {GL_UNPACK_SWAP_BYTES, GL_FALSE},
    };
    GLint mSaved[kCount] = {};
    GLint mSavedBuffer = 0;
};

} // namespace

bool MOGLTexture::AssignTexture()
{
    if (mTextureName != 0)
        return true;
    glGenTextures(1, &mTextureName);
    OGL_CHECK("glGenTextures");
    if (mTextureName == 0) {
        DEBUG_PRINTF("AssignTexture(): failed to glGenTextures().\n");
        return false;
    }
    glBindTexture(GL_TEXTURE_2D, mTextureName);
    OGL_CHECK("glBindTexture");
    if (!mRenderTarget)
        return true;
    glGenRenderbuffers(1, &mRenderbufferName);
    OGL_CHECK("glGenRenderbuffers");
    if (mRenderbufferName == 0) {
        DEBUG_PRINTF("AssignTexture(): failed to glGenRenderbuffers().\n");
        DetachTexture();
        return false;
    }
    glGenFramebuffers(1, &mFramebufferName);
    OGL_CHECK("glGenFramebuffers");
    if (mFramebufferName == 0) {
        DEBUG_PRINTF("AssignTexture(): failed to glGenFramebuffers().\n");
        glDeleteRenderbuffers(1, &mRenderbufferName);
        OGL_CHECK("glDeleteRenderbuffers");
        mRenderbufferName = 0;
        DetachTexture();
        return false;
    }
    return true;
}

bool MOGLTexture::Upload(const void* pixels)
{
    TightUnpack unpack;
    bool failed = false;
    if (mCompressed) {
        glCompressedTexImage2D(GL_TEXTURE_2D, 0, mInternalFormat, mWidth, mHeight, 0, mImageBytes, pixels);
        OGL_CHECK_INTO(failed, "glCompressedTexImage2D");
        return failed;
    }
    if (mRenderTarget) {
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(mInternalFormat), mWidth, mHeight, 0, mTargetFormat,
                     mPixelType, pixels);
        OGL_CHECK_INTO(failed, "glTexImage2D");
        return failed;
    }
    SwizzledFormat swizzled;
    if (!mOwner->GetCapabilities().legacyFormats && mOwner->GetCapabilities().textureSwizzle &&
        swizzledFormatFor(mInternalFormat, swizzled)) {
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(swizzled.internalFormat), mWidth, mHeight, 0,
                     swizzled.uploadFormat, mPixelType, pixels);
        OGL_CHECK_INTO(failed, "glTexImage2D");
        if (!failed) {
            glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzled.swizzle);
            OGL_CHECK("glTexParameteriv");
        }
        return failed;
    }
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(mInternalFormat), mWidth, mHeight, 0, mUploadFormat,
                 mPixelType, pixels);
    OGL_CHECK_INTO(failed, "glTexImage2D");
    return failed;
}

bool MOGLTexture::AttachTexture()
{
    if (mTextureName != 0) {
        glBindTexture(GL_TEXTURE_2D, mTextureName);
        OGL_CHECK("glBindTexture");
    } else if (!AssignTexture() || mTextureName == 0) {
        DEBUG_PRINTF("AttachTexture(): failed to glGenTextures().\n");
        return false;
    }
    if (Upload(mRenderTarget ? nullptr : mPixels)) {
        OGL_ERROR_PRINTF("AttachTexture(): failed to glTexImage2D().\n");
        OGL_ERROR_PRINTF("fmt=%d, fmt2=%d, type=%d, size.x=%d, size.y=%d, pixels=%p\n",
                         static_cast<int>(mInternalFormat), static_cast<int>(mUploadFormat),
                         static_cast<int>(mPixelType), mWidth, mHeight, static_cast<void*>(mPixels));
        DetachTexture();
        return false;
    }
    if (!mOwner->GetKeepPixels())
        FreePixels();
    mDirty = false;
    return true;
}

bool MOGLTexture::UpdateTexture()
{
    if (mTextureName == 0)
        return AttachTexture();
    glBindTexture(GL_TEXTURE_2D, mTextureName);
    OGL_CHECK("glBindTexture");
    if (!mDirty)
        return true;
    if (Upload(mPixels)) {
        OGL_ERROR_PRINTF("UpdateTexture(): failed to glTexImage2D().\n");
        DetachTexture();
        return false;
    }
    mDirty = false;
    return true;
}

bool MOGLTexture::DetachTexture()
{
    if (mRenderTarget) {
        if (mFramebufferName != 0) {
            glDeleteFramebuffers(1, &mFramebufferName);
            OGL_CHECK("glDeleteFramebuffers");
            mFramebufferName = 0;
        }
        if (mRenderbufferName != 0) {
            glDeleteRenderbuffers(1, &mRenderbufferName);
            OGL_CHECK("glDeleteRenderbuffers");
            mRenderbufferName = 0;
        }
    }
    if (mTextureName != 0) {
        glDeleteTextures(1, &mTextureName);
        OGL_CHECK("glDeleteTextures");
        mTextureName = 0;
    }
    return true;
}

void MOGLTexture::Invalidate()
{
    mDirty = true;
    DetachTexture();
}

void MOGLTexture::AllocPixels()
{
    if (mPixels == nullptr)
        mPixels = static_cast<std::uint8_t*>(std::calloc(static_cast<size_t>(mImageBytes), 1));
}

void MOGLTexture::FreePixels()
{
    std::free(mPixels);
    mPixels = nullptr;
}

void MOGLTexture::SetFilter(int minSelector, int magSelector)
{
    mMinFilter = minSelector;
    mMagFilter = magSelector;
}

void MOGLTexture::SetWrap(int s, int t)
{
    mWrapS = s;
    mWrapT = t;
}
