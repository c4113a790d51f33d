/*
 * Turns a parsed texture node into the texture it should become and the bytes of that texture's
 * CPU image. readTextureNode gathers the node's keys and its row of the static format table.
 * textureLayoutFor picks compressed storage or the uncompressed fallback for the GPU's
 * capabilities. fillTextureImage then fills the image by copying, re-packing, palette expansion or
 * software S3TC decoding, and clears it when it cannot. Both apply the same spec, capability and
 * exact-size checks, so an image whose compressed stream does not match is laid out uncompressed
 * and, when the GPU accepts the format, filled with zeros.
 */
#include "ogl/TextureNode.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "Zantrel/ArchiveAccess.h"
#include "ogl/TextureDecoders.h"
#include "ogl/TextureFormats.h"

namespace {

using Caps = MOGLCapabilities;

// type, format, channels, opaque, luminance, packed16, alpha4444, compressed format, capability
const TextureNodeFormat kFormats[] = {
    {"L8", TexelFormat::L8, 0, false, true, false, false, 0, nullptr},
    {"A8", TexelFormat::A8, 2, false, true, false, false, 0, nullptr},
    {"A8L8", TexelFormat::A8L8, 1, false, true, false, false, 0, nullptr},
    {"RGBA8", TexelFormat::RGBA8, 1, false, false, false, false, 0, nullptr},
    {"RGBX8", TexelFormat::RGBX8, 1, true, false, false, false, 0, nullptr},
    {"RGBA5650", TexelFormat::RGBA5650, 0, true, false, true, false, 0, nullptr},
    {"RGBA5551", TexelFormat::RGBA5551, 1, false, false, true, false, 0, nullptr},
    {"RGBA4444", TexelFormat::RGBA4444, 1, false, false, true, true, 0, nullptr},
    {"CI4", TexelFormat::CI4, 1, false, false, false, false, 0, nullptr},
    {"CI8", TexelFormat::CI8, 1, false, false, false, false, 0, nullptr},
    {"DXT1", TexelFormat::DXT1, 1, false, false, false, false, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, &Caps::dxt1},
    {"DXT3", TexelFormat::DXT3, 1, false, false, false, false, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, &Caps::dxt3},
    {"DXT5", TexelFormat::DXT5, 1, false, false, false, false, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, &Caps::dxt5},
    {"BC7", TexelFormat::BC7, 1, false, false, false, false, GL_COMPRESSED_RGBA_BPTC_UNORM, &Caps::bptc},
    {"ASTC_8BPP", TexelFormat::ASTC_8BPP, 1, false, false, false, false, GL_COMPRESSED_RGBA_ASTC_4x4_KHR, &Caps::astc},
    {"ASTC_4BPP", TexelFormat::ASTC_4BPP, 1, false, false, false, false, GL_COMPRESSED_RGBA_ASTC_6x6_KHR, &Caps::astc},
    {"ASTC_2BPP", TexelFormat::ASTC_2BPP, 1, false, false, false, false, GL_COMPRESSED_RGBA_ASTC_8x8_KHR, &Caps::astc},
    {"PVRTC_4BPP", TexelFormat::PVRTC_4BPP, 1, false, false, false, false, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG,
     &Caps::pvrtc},
    {"PVRTC_2BPP", TexelFormat::PVRTC_2BPP, 1, false, false, false, false, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG,
     &Caps::pvrtc},
    {"ETC1", TexelFormat::ETC1, 1, false, false, false, false, GL_COMPRESSED_RGB8_ETC2, &Caps::etc},
};

// Returned for a null type and for any type not in kFormats. With channels 0 and no luminance or
// packing, it lays out as a 3-byte RGB texture, which fillTextureImage never fills.
const TextureNodeFormat kUnknownFormat = {"", TexelFormat::Unknown, 0, false, false, false, false, 0, nullptr};

// Exact, case-sensitive match by strcmp, so text must not be null.
bool isOneOf(const char* text, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (std::strcmp(text, name) == 0)
            return true;
    }
    return false;
}

bool isKnownSpec(const char* spec)
{
    // The seven specs: the two platform ones, whose 8-bit and 16-bit pixels are re-packed, and the
    // five palette ones.
    return isOneOf(spec, {"win", "nx"}) || isPaletteSpec(spec);
}

// The bytes of a stream value; none for a value of another kind.
void readStream(const KVDValue& value, const std::uint8_t*& data, std::size_t& size)
{
    // The unsigned count from checked::stream is widened to size_t.
    unsigned bytes = 0;
    data = checked::stream(value, &bytes);
    size = bytes;
}

std::uint64_t blocks(int pixels, int blockPixels)
{
    // Ceiling division in 64 bits, so pixels + blockPixels - 1 cannot overflow int; pixels must
    // not be negative. For 10 pixels in 4-pixel blocks: (10 + 3) / 4 = 3.
    return (static_cast<std::uint64_t>(pixels) + blockPixels - 1) / blockPixels;
}

std::uint64_t blockImageBytes(int width, int height, int blockWidth, int blockHeight, std::uint64_t blockBytes)
{
    // Partial edge blocks count as whole ones: a 10 x 6 DXT1 image is 3 x 2 blocks of 8 bytes,
    // which is 48 bytes.
    return blocks(width, blockWidth) * blocks(height, blockHeight) * blockBytes;
}

// The PVRTC image: at least 8 x 8 pixels (16 x 8 at 2 bits), rounded up to bytes.
std::uint64_t pvrtcImageBytes(int width, int height, int minWidth, std::uint64_t bitsPerPixel)
{
    const std::uint64_t w = static_cast<std::uint64_t>(std::max(width, minWidth));
    const std::uint64_t h = static_cast<std::uint64_t>(std::max(height, 8));
    // A 4 x 4 image at 4 bits is sized as 8 x 8, which is 256 bits or 32 bytes. At 2 bits it is
    // sized as 16 x 8, also 32 bytes.
    return (w * h * bitsPerPixel + 7) / 8;
}

using S3TCDecoder = void (*)(const std::uint8_t*, std::size_t, std::int32_t, std::int32_t, std::uint8_t*);

S3TCDecoder s3tcDecoderFor(TexelFormat format)
{
    // Only the three S3TC formats have software decoders; null sends fillTextureImage to
    // NotAccepted.
    switch (format) {
    case TexelFormat::DXT1:
        return decodeDXT1Image;
    case TexelFormat::DXT3:
        return decodeDXT3Image;
    case TexelFormat::DXT5:
        return decodeDXT5Image;
    default:
        return nullptr;
    }
}

std::uint64_t pixelCount(int width, int height)
{
    // Non-positive sizes give 0, which fails every size check against a non-empty image. The
    // 64-bit product of two ints cannot overflow.
    if (width < 1 || height < 1)
        return 0;
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
}

int bytesPerPixel(const TextureNodeFormat& f)
{
    // The size a pixel has in an ordinary non-BGRA texture of the row's flags: 1 for L8 and A8, 2
    // for A8L8 and the 16-bit formats, 4 for RGBA8, RGBX8, CI4, CI8 and the compressed fallbacks,
    // and 3 for Unknown.
    return textureFormatFor(f.channels, false, f.luminance, f.packed16, f.alpha4444, false).bytesPerPixel;
}

// Copies what the stream holds, at most the image, and zeroes the rest.
void copyImage(const std::uint8_t* src, std::size_t size, std::uint8_t* dst, std::size_t dstBytes)
{
    // A null stream copies nothing, so the whole image is zeroed.
    const std::size_t n = src != nullptr ? std::min(size, dstBytes) : 0;
    if (n > 0)
        std::memcpy(dst, src, n);
    if (dstBytes > n)
        std::memset(dst + n, 0, dstBytes - n);
}

// dst holds exactly the image of the format (bytes).
TextureFill fillUncompressed(const TextureNodeData& node, const TextureNodeFormat& f, int width, int height,
                             std::uint8_t* dst, std::size_t bytes)
{
    // The caller has already accepted the spec, so a spec that is not a palette one is win or nx.
    if (!isPaletteSpec(node.spec)) {  // "win" and "nx"
        switch (f.format) {
        case TexelFormat::RGBA8:
        // RGBX8 is stored like RGBA8 and re-packed the same way; its stored alpha bytes are
        // carried over, and only the layout marks it opaque.
        case TexelFormat::RGBX8:
            repackPlatformImage(PlatformRepack::RGBA8, node.pixels, node.pixelBytes, width, height, dst);
            return TextureFill::Filled;
        case TexelFormat::RGBA4444:
            repackPlatformImage(PlatformRepack::RGBA4444, node.pixels, node.pixelBytes, width, height, dst);
            return TextureFill::Filled;
        case TexelFormat::RGBA5551:
            repackPlatformImage(PlatformRepack::RGBA5551, node.pixels, node.pixelBytes, width, height, dst);
            return TextureFill::Filled;
        // The formats that still reach this point here are L8, A8, A8L8 and RGBA5650; they need no
        // re-packing and are copied as stored.
        default:
            copyImage(node.pixels, node.pixelBytes, dst, bytes);
            return TextureFill::Filled;
        }
    }
    switch (f.format) {
    case TexelFormat::CI8:
        expandCI8Image(node.palette, node.paletteBytes, node.pixels, node.pixelBytes, width, height, dst);
        return TextureFill::Filled;
    // On an odd width the decoder has already left the image transparent black, so OddWidth is not
    // cleared again.
    case TexelFormat::CI4:
        return expandCI4Image(node.palette, node.paletteBytes, node.pixels, node.pixelBytes, width, height, dst)
                   ? TextureFill::Filled
                   : TextureFill::OddWidth;
    // In palette specs every other format, the 16-bit and RGBA8 ones included, is taken in its
    // stored order.
    default:
        copyImage(node.pixels, node.pixelBytes, dst, bytes);
        return TextureFill::Filled;
    }
}

} // namespace

const TextureNodeFormat& textureNodeFormatFor(const char* type)
{
    // A null type matches no row. The search is linear and returns a reference into the
    // namespace-scope table, which outlives every caller.
    if (type != nullptr) {
        for (const TextureNodeFormat& f : kFormats) {
            if (std::strcmp(type, f.type) == 0)
                return f;
        }
    }
    return kUnknownFormat;
}

bool isPaletteSpec(const char* spec)
{
    return isOneOf(spec, {"ios", "and", "osx", "ems", "common"});
}

TextureNodeData readTextureNode(const KVDValue& node)
{
    TextureNodeData out;
    // spec is read from the archive root, not from the node; the other keys come from the node
    // itself.
    out.spec = checked::textOrEmpty(checked::member(node.root(), "spec"));
    out.width = checked::member(node, "width").asInt();
    out.height = checked::member(node, "height").asInt();
    out.type = checked::textOrEmpty(checked::member(node, "type"));
    out.format = &textureNodeFormatFor(out.type);
    readStream(checked::member(node, "pixel"), out.pixels, out.pixelBytes);
    const TexelFormat format = out.format->format;
    // Only palette images of a palette spec read "pal"; elsewhere palette stays null with 0 bytes.
    if ((format == TexelFormat::CI4 || format == TexelFormat::CI8) && isPaletteSpec(out.spec))
        readStream(checked::member(node, "pal"), out.palette, out.paletteBytes);
    KVDValue value;
    if (checked::findMember(node, "ast", value))
        out.sideBySideAlpha = value.asBool();
    // mipMap is looked for only when mipMapLevel is present, and only its presence is recorded.
    // Without mipMapLevel, mipMapLevel keeps its default of 1.
    if (checked::findMember(node, "mipMapLevel", value)) {
        out.hasMipMapLevel = true;
        out.mipMapLevel = value.asInt();
        out.hasMipMap = checked::findMember(node, "mipMap", value);
    }
    return out;
}

std::uint64_t compressedImageBytes(TexelFormat format, int width, int height)
{
    // Empty sizes give 0 for every format, which textureLayoutFor and fillTextureImage treat as
    // having no compressed image.
    if (width < 1 || height < 1)
        return 0;
    std::uint64_t bytes = 0;
    switch (format) {
    case TexelFormat::DXT1:
    // ETC1 is sized as 8-byte 4 x 4 blocks, like DXT1.
    case TexelFormat::ETC1:
        bytes = blockImageBytes(width, height, 4, 4, 8);
        break;
    case TexelFormat::DXT3:
    case TexelFormat::DXT5:
    case TexelFormat::BC7:
    case TexelFormat::ASTC_8BPP:
        bytes = blockImageBytes(width, height, 4, 4, 16);
        break;
    // A 100 x 100 ASTC_4BPP image is 17 x 17 blocks of 16 bytes, which is 4624 bytes.
    case TexelFormat::ASTC_4BPP:
        bytes = blockImageBytes(width, height, 6, 6, 16);
        break;
    case TexelFormat::ASTC_2BPP:
        bytes = blockImageBytes(width, height, 8, 8, 16);
        break;
    case TexelFormat::PVRTC_4BPP:
        bytes = pvrtcImageBytes(width, height, 8, 4);
        break;
    case TexelFormat::PVRTC_2BPP:
        bytes = pvrtcImageBytes(width, height, 16, 2);
        break;
    // Uncompressed and Unknown formats leave bytes at 0.
    default:
        break;
    }
    return bytes;
}

TextureLayout textureLayoutFor(const TextureNodeData& node, const MOGLCapabilities& caps)
{
    // A node filled without readTextureNode may leave format null; the row is then looked up by
    // type.
    const TextureNodeFormat& f = node.format != nullptr ? *node.format : textureNodeFormatFor(node.type);
    TextureLayout layout;
    // Zeroed blocks decode to opaque colours (black, magenta, grey): an image
    // that will not be filled is kept uncompressed, where zero is transparent.
    if (f.compressed() && caps.*f.support && isKnownSpec(node.spec)) {
        // The size must be non-zero, fit MOGLBase::MAX_IMAGE_BYTES and equal the stream exactly. A
        // stream of any other size falls back to uncompressed storage, and fillTextureImage then
        // clears that image.
        const std::uint64_t bytes = compressedImageBytes(f.format, node.width, node.height);
        if (bytes > 0 && bytes <= std::uint64_t(MOGLBase::MAX_IMAGE_BYTES) && bytes == node.pixelBytes) {
            layout.compressed = true;
            layout.internalFormat = f.compressedFormat;
            layout.imageBytes = bytes;
            layout.sideBySideAlpha = node.sideBySideAlpha;
            return layout;
        }
    }
    // For a compressed format the fallback is a 4-byte RGBA texture, the image that the software
    // S3TC decoders write.
    return uncompressedLayoutFor(f);
}

TextureLayout uncompressedLayoutFor(const TextureNodeFormat& format)
{
    // compressed, internalFormat and imageBytes keep their defaults; the image size comes from
    // uncompressedImageBytes.
    TextureLayout layout;
    layout.channels = format.channels;
    layout.opaque = format.opaque;
    layout.luminance = format.luminance;
    layout.packed16 = format.packed16;
    layout.alpha4444 = format.alpha4444;
    return layout;
}

std::uint64_t uncompressedImageBytes(const TextureLayout& layout, int width, int height)
{
    // This is the per-pixel size that fillTextureImage checks, so a dst of this many bytes passes
    // that check. For a 64 x 32 RGBA5551 image: 2 bytes a pixel, 4096 bytes.
    const int bpp =
        textureFormatFor(layout.channels, false, layout.luminance, layout.packed16, layout.alpha4444, false)
            .bytesPerPixel;
    return pixelCount(width, height) * static_cast<std::uint64_t>(bpp);
}

TextureFill fillTextureImage(const TextureNodeData& node, int width, int height, const MOGLCapabilities& caps,
                             std::uint8_t* dst, std::size_t dstBytes)
{
    const TextureNodeFormat& f = node.format != nullptr ? *node.format : textureNodeFormatFor(node.type);
    TextureFill result = TextureFill::Filled;
    // Checks run in order: spec, then the compressed path, then format, then image size. The first
    // failure decides the result.
    if (!isKnownSpec(node.spec)) {
        result = TextureFill::UnsupportedSpec;
    } else if (f.compressed()) {
        if (caps.*f.support) {
            // Sized from the width and height passed in, not the node's. The stream must hold
            // exactly that many bytes and dst must be the same size, so the stream is copied as it
            // is.
            const std::uint64_t bytes = compressedImageBytes(f.format, width, height);
            if (bytes == 0 || bytes != node.pixelBytes || node.pixels == nullptr)
                result = TextureFill::StreamMismatch;
            else if (bytes != dstBytes)
                result = TextureFill::ImageMismatch;
            else
                std::memcpy(dst, node.pixels, dstBytes);
        } else if (S3TCDecoder decode = s3tcDecoderFor(f.format)) {
            // Software decoding needs an image of 4 bytes a pixel. A short stream is left to the
            // decoder, which makes the pixels it lacks transparent black.
            if (pixelCount(width, height) * 4 != dstBytes)
                result = TextureFill::ImageMismatch;
            else
                decode(node.pixels, node.pixelBytes, width, height, dst);
        } else {
            // BC7, ASTC, PVRTC and ETC1 have no CPU path when the GPU lacks them.
            result = TextureFill::NotAccepted;
        }
    } else if (f.format == TexelFormat::Unknown ||
               (!isPaletteSpec(node.spec) && (f.format == TexelFormat::CI4 || f.format == TexelFormat::CI8))) {
        result = TextureFill::UnrecognizedFormat;
    } else if (pixelCount(width, height) * static_cast<std::uint64_t>(bytesPerPixel(f)) != dstBytes) {
        // dst must be exactly width x height pixels of the format's size; Unknown formats never
        // get this far.
        result = TextureFill::ImageMismatch;
    } else {
        result = fillUncompressed(node, f, width, height, dst, dstBytes);
    }
    // Every result other than Filled and OddWidth zeroes the whole image, so dst is defined
    // whatever the outcome. OddWidth was already cleared by expandCI4Image.
    if (result != TextureFill::Filled && result != TextureFill::OddWidth && dst != nullptr && dstBytes > 0)
        std::memset(dst, 0, dstBytes);
    return result;
}
