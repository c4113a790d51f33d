// One texture of a motion archive: the texture node of a source (its size,
// pixel format and pixels) made into an OpenGL texture through MOGLBase,
// compressed when the GPU takes the format, otherwise prepared on the CPU.
// Filled and uploaded again from the node of an archive handed in again
// after the context was lost.
#pragma once

#include <cstdint>

#include "core/MotionRenderer/MMotionTexture.h"
#include "kvd/KVDValue.h"

class MOGLTexture;
struct TextureLayout;
struct TextureNodeData;
struct TextureNodeFormat;

class MKVDTex : public MMotionTexture {
public:
    // Reads the node, creates the texture through gOGLBase, fills and
    // uploads it. A size that MOGLBase refuses leaves no texture
    // (GetTexture () is null) and nothing to draw.
    explicit MKVDTex(KVDValue node);
    // Detaches and releases the texture.
    ~MKVDTex() override;

    // Fills dst, the texture's CPU image, from the node (null: the node it
    // was made from). Every byte of the image is set: what the node does
    // not give is zero.
    void DecodeRawTextureImage(std::uint8_t* dst, KVDValue node);
    // Fills and uploads the texture again from the node of the same source
    // in an archive handed in again; refused (and traced) when the node's
    // width, height or type differ from those the texture was made with. A
    // compressed texture whose image the node cannot fill becomes an
    // uncompressed one of the same size, transparent, until a node fills it.
    void ReloadImage(KVDValue node);

    void SetFilter(int minSelector, int magSelector);
    void SetWrap(int s, int t);
    // The stored selectors to the texture again (when it is bound).
    void ApplySamplerState();

    MOGLTexture* GetTexture() const { return mTexture; }
    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    int GetMipMapLevel() const { return mMipMapLevel; }

private:
    // The same from a node already read.
    void DecodeRawTextureImage(std::uint8_t* dst, const TextureNodeData& node);
    // A new texture of that layout, with a cleared image, in place of the
    // one held, with the stored sampler state; the old one stays when no new
    // one can be made.
    void ReplaceTexture(const TextureLayout& layout);
    // Uploads the filled image. It is made and filled again outside any
    // frame, when the host's texture may be bound on the active unit: that
    // binding is given back.
    void Upload();

    std::int32_t mWidth = 0;
    std::int32_t mHeight = 0;
    MOGLTexture* mTexture = nullptr;
    KVDValue mNode;
    std::int32_t mWrapS = 0;
    std::int32_t mWrapT = 0;
    std::int32_t mMinFilter = 0;
    std::int32_t mMagFilter = 0;
    std::int32_t mMipMapLevel = 1;
    // The format the texture was made for: a reload must bring the same.
    const TextureNodeFormat* mFormat = nullptr;
};
