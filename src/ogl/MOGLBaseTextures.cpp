// MOGLBase's texture factory and release.
#include <cstdlib>

#include "ogl/MOGLBase.h"
#include "ogl/MOGLShader.h"
#include "ogl/MOGLTexture.h"
#include "ogl/OGLCounters.h"
#include "ogl/TextureFormats.h"

// Both sides must lie in 1..mMaxTextureSize and the byte count in 1..MAX_IMAGE_BYTES. The count
// arrives as 64 bits, so an oversized product is refused rather than wrapped; for example 4 bytes
// × 4096 × 4096 = 67,108,864.
bool MOGLBase::CheckTextureSize(int width, int height, std::int64_t bytes) const
{
    if (width < 1 || height < 1 || width > mMaxTextureSize || height > mMaxTextureSize) {
        OGL_ERROR_PRINTF("texture refused: size (%d,%d) outside 1..%d\n", width, height, mMaxTextureSize);
        return false;
    }
    if (bytes < 1 || bytes > MAX_IMAGE_BYTES) {
        OGL_ERROR_PRINTF("texture refused: size (%d,%d) with an image of none or over %d bytes\n", width, height,
                         static_cast<int>(MAX_IMAGE_BYTES));
        return false;
    }
    return true;
}

// Takes ownership of tex. On allocation failure it deletes tex and returns null, so callers must
// drop their pointer. On success the texture is listed, counted in mTextureBytes, and left dirty
// with no GL name.
MOGLTexture* MOGLBase::AddTexture(MOGLTexture* tex)
{
    // CPU images start cleared: an image nobody fills uploads as transparent
    // black, never as heap garbage.
    tex->mPixels = static_cast<std::uint8_t*>(std::calloc(static_cast<size_t>(tex->mImageBytes), 1));
    if (tex->mPixels == nullptr) {
        OGL_ERROR_PRINTF("texture refused: no memory for %d bytes\n", tex->mImageBytes);
        delete tex;
        return nullptr;
    }
    tex->mTextureName = 0;
    tex->mDirty = true;
    mTextures.push_back(tex);
    mTextureBytes += tex->mImageBytes;
    return tex;
}

MOGLTexture* MOGLBase::CreateTexture(int width, int height, int channels, bool opaque, bool renderTarget,
                                     bool luminance, bool packed16, bool alpha4444, bool bgra)
{
    const TextureFormat format = textureFormatFor(channels, renderTarget, luminance, packed16, alpha4444, bgra);
    // Row and image sizes are computed in 64 bits so width × bytes per pixel × height cannot
    // overflow before CheckTextureSize sees it.
    const std::int64_t rowBytes = static_cast<std::int64_t>(format.bytesPerPixel) * width;
    const std::int64_t imageBytes = rowBytes * height;
    if (!CheckTextureSize(width, height, imageBytes))
        return nullptr;
    MOGLTexture* tex = new MOGLTexture(this);
    if (tex == nullptr)
        return nullptr;
    tex->mWidth = width;
    tex->mHeight = height;
    tex->mOpaque = opaque;
    tex->mRenderTarget = renderTarget;
    tex->mInternalFormat = format.internalFormat;
    tex->mUploadFormat = format.uploadFormat;
    tex->mTargetFormat = format.targetFormat;
    tex->mPixelType = format.pixelType;
    // Render targets replace the default filters and wraps with 1 on both axes.
    if (renderTarget) {
        tex->mMinFilter = 1;
        tex->mMagFilter = 1;
        tex->mWrapS = 1;
        tex->mWrapT = 1;
    }
    // These narrowings come after the bound check on the same values.
    tex->mRowBytes = static_cast<int>(rowBytes);
    tex->mImageBytes = static_cast<int>(imageBytes);
    return AddTexture(tex);
}

MOGLTexture* MOGLBase::CreateCompressedTexture(int width, int height, GLenum internalFormat, int imageBytes,
                                               bool sideBySideAlpha)
{
    // The check also guarantees height ≥ 1 before the division below.
    if (!CheckTextureSize(width, height, imageBytes))
        return nullptr;
    MOGLTexture* tex = new MOGLTexture(this);
    if (tex == nullptr)
        return nullptr;
    tex->mWidth = width;
    tex->mHeight = height;
    tex->mInternalFormat = internalFormat;
    tex->mUploadFormat = 0;
    tex->mTargetFormat = GL_RGBA;
    tex->mPixelType = GL_UNSIGNED_BYTE;
    tex->mCompressed = true;
    tex->mSideBySideAlpha = sideBySideAlpha;
    // Rounds down: 1000 bytes over 3 rows gives 333 bytes per row.
    tex->mRowBytes = imageBytes / height;
    tex->mImageBytes = imageBytes;
    return AddTexture(tex);
}

// Does not remove tex from mTextures; ReleaseTexture erases it from the list first. The GL texture
// is detached only if it has a name.
void MOGLBase::DestroyTexture(MOGLTexture* tex)
{
    if (tex->mTextureName != 0)
        tex->DetachTexture();
    mTextureBytes -= tex->mImageBytes;
    tex->FreePixels();
    delete tex;
}

bool MOGLBase::ReleaseTexture(MOGLTexture* tex)
{
    // Linear search; a texture not in the list is left alive and false is returned.
    for (TextureList::iterator it = mTextures.begin(); it != mTextures.end(); ++it) {
        if (*it == tex) {
            mTextures.erase(it);
            DestroyTexture(tex);
            return true;
        }
    }
    return false;
}

void MOGLBase::InvalidateTextures()
{
    for (MOGLTexture* tex : mTextures) {
        if (tex->mTextureName != 0)
            tex->Invalidate();
    }
    // After invalidation the shader's cached program, blend and stride are cleared too.
    MOGLShader::ResetDrawState();
}
