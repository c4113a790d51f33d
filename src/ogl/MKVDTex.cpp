/*
 * Builds a GL texture from a texture node and keeps it filled. The constructor reads the node into
 * TextureNodeData, picks a layout from the device capabilities, creates the texture through
 * gOGLBase, decodes the pixels into its CPU image and uploads them. ReloadImage repeats the fill
 * for a node of the same size and format. When the node's stream no longer suits the compressed or
 * uncompressed kind held, it swaps in a new texture through ReplaceTexture. Filter and wrap
 * selectors are stored on this object as well as passed on, so a replacement texture gets them
 * again.
 */
#include "ogl/MKVDTex.h"

#include "foundation/DebugOutput.h"
#include "ogl/KeptUnitBinding.h"
#include "ogl/MOGLBase.h"
#include "ogl/MOGLTexture.h"
#include "ogl/TextureNode.h"

namespace {

// Compressed layouts go through CreateCompressedTexture with the stream's byte count; the others
// pass the layout's channel and packing flags. The result may be null, and both callers check for
// that.
MOGLTexture* createTexture(const TextureLayout& layout, int width, int height)
{
    if (layout.compressed) {
        return gOGLBase->CreateCompressedTexture(width, height, layout.internalFormat,
                                                 static_cast<int>(layout.imageBytes), layout.sideBySideAlpha);
    }
    return gOGLBase->CreateTexture(width, height, layout.channels, layout.opaque, false, layout.luminance,
                                   layout.packed16, layout.alpha4444, false);
}

} // namespace

MKVDTex::MKVDTex(KVDValue node) : mNode(node)
{
    const TextureNodeData data = readTextureNode(node);
    mWidth = data.width;
    mHeight = data.height;
    mFormat = data.format;
    // The mip map level is taken only when the node names one; otherwise the default of 1 stays.
    if (data.hasMipMapLevel) {
        mMipMapLevel = data.mipMapLevel;
        DEBUG_PRINTF("*** mip map level: %d\n", mMipMapLevel);
        if (!data.hasMipMap)
            DEBUG_PRINTF("assert(false)");
    }
    // Without a base the object keeps its size and format but holds no texture, so the later calls
    // that test mTexture do nothing.
    if (gOGLBase == nullptr)
        return;
    mTexture = createTexture(textureLayoutFor(data, gOGLBase->GetCapabilities()), mWidth, mHeight);
    if (mTexture == nullptr)
        return;
    // The CPU image is filled before Upload sends it to GL.
    DecodeRawTextureImage(mTexture->GetPixels(), data);
    Upload();
}

MKVDTex::~MKVDTex()
{
    // Releasing detaches the GL texture first. A texture the state object no
    // longer lists went with it and is not touched.
    if (mTexture != nullptr && gOGLBase != nullptr)
        gOGLBase->ReleaseTexture(mTexture);
}

void MKVDTex::DecodeRawTextureImage(std::uint8_t* dst, KVDValue node)
{
    // A node with no object falls back to the node the texture was made from.
    DecodeRawTextureImage(dst, readTextureNode(node.object() != nullptr ? node : mNode));
}

void MKVDTex::DecodeRawTextureImage(std::uint8_t* dst, const TextureNodeData& node)
{
    // fillTextureImage gets the texture's image size in bytes as the bound on dst. Its result only
    // selects a trace: callers upload whatever it returns.
    if (mTexture == nullptr || dst == nullptr || gOGLBase == nullptr)
        return;
    const TextureFill result = fillTextureImage(node, mWidth, mHeight, gOGLBase->GetCapabilities(), dst,
                                                static_cast<std::size_t>(mTexture->GetImageBytes()));
    switch (result) {
    // Filled and NotAccepted need no trace.
    case TextureFill::Filled:
    case TextureFill::NotAccepted:
        break;
    case TextureFill::UnsupportedSpec:
        DEBUG_PRINTF("Warning!: unsupported q5lib spec: %s\n", node.spec);
        break;
    case TextureFill::UnrecognizedFormat:
        DEBUG_PRINTF("unrecognized texture format: %s\n", node.type);
        break;
    case TextureFill::StreamMismatch:
        DEBUG_PRINTF("texture stream of %u bytes does not fit a %s image of (%d,%d): cleared\n",
                     static_cast<unsigned>(node.pixelBytes), node.type, mWidth, mHeight);
        break;
    case TextureFill::ImageMismatch:
        DEBUG_PRINTF("texture image does not hold a %s image of (%d,%d): cleared\n", node.type, mWidth, mHeight);
        break;
    case TextureFill::OddWidth:
        DEBUG_PRINTF("CI4 texture of odd width %d refused: cleared\n", mWidth);
        break;
    }
}

void MKVDTex::ReloadImage(KVDValue node)
{
    if (mTexture == nullptr)
        return;
    const TextureNodeData data = readTextureNode(node);
    if (data.width != mWidth || data.height != mHeight || data.format != mFormat) {
        DEBUG_PRINTF("texture reload refused: a %s node of (%d,%d) for a %s texture of (%d,%d)\n", data.type,
                     data.width, data.height, mFormat->type, mWidth, mHeight);
        // A texture that lost both its GL image and its CPU image is given a
        // cleared one, never undefined memory, for its next upload; cleared
        // blocks would not be transparent.
        if (mTexture->GetTextureName() == 0) {
            if (mTexture->IsCompressed() && gOGLBase != nullptr)
                ReplaceTexture(uncompressedLayoutFor(*mFormat));
            mTexture->AllocPixels();
        }
        return;
    }
    if (gOGLBase == nullptr)
        return;
    // The stream decides between the compressed texture and a cleared
    // uncompressed one, as at construction.
    const TextureLayout layout = textureLayoutFor(data, gOGLBase->GetCapabilities());
    // A replacement is needed when the kind changes, or when both are compressed but differ in
    // internal format. For example, a node whose stream now needs an uncompressed layout for a
    // texture made compressed.
    if (layout.compressed != mTexture->IsCompressed() ||
        (layout.compressed && layout.internalFormat != mTexture->GetInternalFormat()))
        ReplaceTexture(layout);
    // Decoding needs a CPU image; when AllocPixels leaves none, the reload stops before decoding
    // or uploading.
    mTexture->AllocPixels();
    if (mTexture->GetPixels() == nullptr)
        return;
    DecodeRawTextureImage(mTexture->GetPixels(), data);
    Upload();
}

void MKVDTex::Upload()
{
    // kept restores the active unit's 2D binding when Upload returns, whatever AttachTexture bound
    // there.
    KeptUnitBinding kept;
    mTexture->AttachTexture();
}

void MKVDTex::ReplaceTexture(const TextureLayout& layout)
{
    // The new texture is made first, so a failed creation leaves the old one in place.
    MOGLTexture* made = createTexture(layout, mWidth, mHeight);
    if (made == nullptr)
        return;
    // The old texture goes only once the new one exists; the stored selectors are then applied to
    // the new one.
    gOGLBase->ReleaseTexture(mTexture);
    mTexture = made;
    ApplySamplerState();
}

void MKVDTex::SetFilter(int minSelector, int magSelector)
{
    // The selectors are stored even with no texture, so ApplySamplerState can give them to a
    // replacement later.
    mMinFilter = minSelector;
    mMagFilter = magSelector;
    if (mTexture != nullptr)
        mTexture->SetFilter(minSelector, magSelector);
}

void MKVDTex::SetWrap(int s, int t)
{
    mWrapS = s;
    mWrapT = t;
    if (mTexture != nullptr)
        mTexture->SetWrap(s, t);
}

void MKVDTex::ApplySamplerState()
{
    if (mTexture == nullptr)
        return;
    mTexture->SetFilter(mMinFilter, mMagFilter);
    mTexture->SetWrap(mWrapS, mWrapT);
}
