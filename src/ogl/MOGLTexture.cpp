/*
 * Keeps a texture's GL objects in step with its pixel data. AssignTexture creates the names,
 * Upload sends the pixels by one of four paths, and AttachTexture and UpdateTexture combine the
 * two; DetachTexture deletes every name, and Invalidate marks the texture for a fresh upload.
 * mDirty links this code to the sprite renderer, which calls AttachTexture before drawing a dirty
 * texture. Filter and wrap selectors are only stored here and are applied at each draw.
 */
#include "ogl/MOGLTexture.h"

#include <cstdlib>

#include "ogl/MOGLBase.h"
#include "ogl/MOGLShader.h"
#include "ogl/OGLCounters.h"
#include "ogl/TextureFormats.h"
#include "ogl/TightUnpack.h"

// Does nothing once a name exists. A new texture is left bound to the active unit, as Upload
// needs. Render targets also get a renderbuffer and a framebuffer name; if one fails, everything
// made so far is deleted and the names are zeroed.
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

// Returns true on failure, the reverse of the other methods, and writes to the texture bound on
// the active unit. The swizzled path needs the owner to report no legacy formats and swizzle
// support, and mInternalFormat must have a swizzled form. An error from the swizzle parameter call
// is reported but does not change the result.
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
    // Render targets get storage without data: glTexImage2D with a null pointer only allocates.
    if (Upload(mRenderTarget ? nullptr : mPixels)) {
        OGL_ERROR_PRINTF("AttachTexture(): failed to glTexImage2D().\n");
        OGL_ERROR_PRINTF("fmt=%d, fmt2=%d, type=%d, size.x=%d, size.y=%d, pixels=%p\n",
                         static_cast<int>(mInternalFormat), static_cast<int>(mUploadFormat),
                         static_cast<int>(mPixelType), mWidth, mHeight, static_cast<void*>(mPixels));
        DetachTexture();
        return false;
    }
    // After a good upload the CPU copy is dropped, unless the owner keeps pixels.
    if (!mOwner->GetKeepPixels())
        FreePixels();
    mDirty = false;
    return true;
}

bool MOGLTexture::UpdateTexture()
{
    // Without a name this is a full attach; otherwise the texture is bound and uploaded again only
    // when dirty.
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

// Deletes the framebuffer, renderbuffer and texture and zeroes each name, so a second call does
// nothing; it always returns true.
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

// The next Draw finds the texture dirty and rebuilds it through AttachTexture.
void MOGLTexture::Invalidate()
{
    mDirty = true;
    DetachTexture();
}

void MOGLTexture::AllocPixels()
{
    // The buffer is zero-filled and mImageBytes long, and is made only when none exists; if the
    // allocation fails, mPixels stays null.
    if (mPixels == nullptr)
        mPixels = static_cast<std::uint8_t*>(std::calloc(static_cast<size_t>(mImageBytes), 1));
}

void MOGLTexture::FreePixels()
{
    std::free(mPixels);
    mPixels = nullptr;
}

// The selectors are only stored here; Draw converts and applies them on every draw.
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
