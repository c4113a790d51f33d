// One GL texture of the library with its CPU image. Made and released by
// MOGLBase; uploaded lazily (AttachTexture) when first filled, drawn or used
// as a target, and again after the context was lost.
#pragma once

#include <GL/glew.h>

#include <cstdint>

#include "foundation/MemoryHooks.h"

class MOGLBase;

class MOGLTexture : public HookAllocated {
public:
    // Creates the GL objects (texture; framebuffer and renderbuffer of a
    // render target) and binds the texture.
    bool AssignTexture();
    // Creates when needed, binds and uploads; frees the CPU image unless the
    // owner keeps pixels.
    bool AttachTexture();
    // Binds, and uploads when dirty.
    bool UpdateTexture();
    // Deletes the GL objects (always true).
    bool DetachTexture();
    // Marks for upload and deletes the GL objects.
    void Invalidate();
    // A new zeroed CPU image when it has been freed.
    void AllocPixels();

    void SetFilter(int minSelector, int magSelector);
    void SetWrap(int s, int t);

    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    int GetRowBytes() const { return mRowBytes; }
    int GetImageBytes() const { return mImageBytes; }
    GLuint GetTextureName() const { return mTextureName; }
    GLuint GetFramebufferName() const { return mFramebufferName; }
    GLuint GetRenderbufferName() const { return mRenderbufferName; }
    GLenum GetInternalFormat() const { return mInternalFormat; }
    GLenum GetUploadFormat() const { return mUploadFormat; }
    GLenum GetTargetFormat() const { return mTargetFormat; }
    GLenum GetPixelType() const { return mPixelType; }
    std::uint8_t* GetPixels() const { return mPixels; }
    bool IsDirty() const { return mDirty; }
    bool IsRenderTarget() const { return mRenderTarget; }
    bool IsOpaque() const { return mOpaque; }
    bool IsCompressed() const { return mCompressed; }
    bool HasSideBySideAlpha() const { return mSideBySideAlpha; }
    int GetMinFilter() const { return mMinFilter; }
    int GetMagFilter() const { return mMagFilter; }
    int GetWrapS() const { return mWrapS; }
    int GetWrapT() const { return mWrapT; }

private:
    friend class MOGLBase;

    explicit MOGLTexture(MOGLBase* owner) : mOwner(owner) {}
    ~MOGLTexture() = default;
    MOGLTexture(const MOGLTexture&) = delete;
    MOGLTexture& operator=(const MOGLTexture&) = delete;

    // Level 0 from the CPU image (or none); true when GL reported an error.
    bool Upload(const void* pixels);
    void FreePixels();

    MOGLBase* mOwner;
    int mWidth = 0;
    int mHeight = 0;
    int mRowBytes = 0;
    int mImageBytes = 0;
    GLenum mInternalFormat = 0;
    GLenum mUploadFormat = 0;
    GLenum mTargetFormat = 0;
    GLenum mPixelType = 0;
    GLuint mTextureName = 0;
    std::uint8_t* mPixels = nullptr;
    bool mRenderTarget = false;
    bool mOpaque = false;
    GLuint mFramebufferName = 0;
    GLuint mRenderbufferName = 0;
    int mMinFilter = 0;
    int mMagFilter = 0;
    int mWrapS = 0;
    int mWrapT = 0;
    bool mDirty = false;
    bool mCompressed = false;
    bool mSideBySideAlpha = false;
};
