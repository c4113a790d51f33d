// Texture nodes of motion archives without OpenGL: the pixel formats a
// node's "type" names, the texture a node becomes on a GPU of given
// capabilities, and the filling of that texture's CPU image from the node's
// bytes. MKVDTex adds the GL texture around them; the fuzz target runs them
// as they are, without a context.
#pragma once

#include <GL/glew.h>

#include <cstddef>
#include <cstdint>

#include "kvd/KVDValue.h"
#include "ogl/MOGLBase.h"

enum class TexelFormat : std::uint8_t {
    L8,
    A8,
    A8L8,
    RGBA8,
    RGBX8,
    RGBA5650,
    RGBA5551,
    RGBA4444,
    CI4,
    CI8,
    DXT1,
    DXT3,
    DXT5,
    BC7,
    ASTC_8BPP,
    ASTC_4BPP,
    ASTC_2BPP,
    PVRTC_4BPP,
    PVRTC_2BPP,
    ETC1,
    Unknown,
};

// One row of the format table.
struct TextureNodeFormat {
    const char* type;  // the node's "type"; "" for Unknown
    TexelFormat format;
    // The uncompressed texture (MOGLBase::CreateTexture's flags); for a
    // compressed format the RGBA texture it falls back to.
    int channels;
    bool opaque;
    bool luminance;
    bool packed16;
    bool alpha4444;
    // Compressed formats: the GL format and the capability that accepts it.
    GLenum compressedFormat;
    bool MOGLCapabilities::*support;

    bool compressed() const { return support != nullptr; }
};

// The row of a "type"; the Unknown row (a 3-byte RGB texture) for any other.
const TextureNodeFormat& textureNodeFormatFor(const char* type);

// A node as read through the checked access: a value of the wrong kind reads
// as absent, missing required keys are reported by the container.
struct TextureNodeData {
    const char* spec = "";  // the archive root's "spec"
    const char* type = "";
    const TextureNodeFormat* format = nullptr;
    int width = 0;
    int height = 0;
    const std::uint8_t* pixels = nullptr;
    std::size_t pixelBytes = 0;
    // CI4 and CI8 of the palette specs only.
    const std::uint8_t* palette = nullptr;
    std::size_t paletteBytes = 0;
    bool sideBySideAlpha = false;
    bool hasMipMapLevel = false;
    int mipMapLevel = 1;
    bool hasMipMap = false;
};

TextureNodeData readTextureNode(const KVDValue& node);

// The specs whose archives store CI4 and CI8 (and the plain byte order).
bool isPaletteSpec(const char* spec);

// The exact byte size of a compressed image of that size (below 2^62 for
// any int sizes); 0 for an uncompressed format or an empty size.
std::uint64_t compressedImageBytes(TexelFormat format, int width, int height);

// The texture a node becomes: a compressed one when its archive's "spec" is
// one the library reads, the GPU accepts the format and the stream holds
// exactly the compressed image, otherwise an uncompressed one
// (MOGLBase::CreateTexture with these flags, bgra false). An image that is
// cleared instead of filled is so always uncompressed, and transparent.
struct TextureLayout {
    bool compressed = false;
    GLenum internalFormat = 0;
    std::uint64_t imageBytes = 0;  // at most MOGLBase::MAX_IMAGE_BYTES
    bool sideBySideAlpha = false;  // compressed textures only
    int channels = 0;
    bool opaque = false;
    bool luminance = false;
    bool packed16 = false;
    bool alpha4444 = false;
};

TextureLayout textureLayoutFor(const TextureNodeData& node, const MOGLCapabilities& caps);
// The uncompressed texture of the format (RGBA for every compressed one).
TextureLayout uncompressedLayoutFor(const TextureNodeFormat& format);

// Bytes of the CPU image of an uncompressed layout.
std::uint64_t uncompressedImageBytes(const TextureLayout& layout, int width, int height);

enum class TextureFill {
    Filled,
    UnsupportedSpec,     // spec none of the seven: not filled
    UnrecognizedFormat,  // a type the archive's "spec" does not store: not filled
    NotAccepted,         // a compressed type the GPU lacks, without a software decoder: not filled
    StreamMismatch,      // a compressed stream of another size than the image: not filled
    ImageMismatch,       // the image is not the one the node's format needs: not filled
    OddWidth,            // CI4 of an odd width: not filled
};

// Fills dst, the texture's CPU image of width x height (dstBytes), from the
// node: copied, re-packed, expanded through the palette or decoded from
// S3TC blocks. Every byte of dst is defined afterwards: what the node's
// bytes do not give (a short stream, an image this returns not Filled for)
// is zero, and nothing past dstBytes is written.
TextureFill fillTextureImage(const TextureNodeData& node, int width, int height, const MOGLCapabilities& caps,
                             std::uint8_t* dst, std::size_t dstBytes);
