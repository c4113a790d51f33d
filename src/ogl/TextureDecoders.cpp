/*
 * Decodes S3TC blocks (DXT1, DXT3, DXT5), re-packs 16- and 32-bit platform pixel formats, and
 * expands 8- and 4-bit palette images into 4-byte pixels. Every pixel word is read and written
 * little-endian. The S3TC, re-pack and palette decoders treat a zero or negative size as an empty
 * image, and they fill any part the input stream is too short for with zero bytes instead of
 * reading past it. The block decoders fill a 16-word tile that the image loop copies out, colour
 * first and alpha laid over it.
 */
#include "ogl/TextureDecoders.h"

#include <algorithm>
#include <cstring>

namespace {

// Pixels are little-endian words whatever the host's byte order.
std::uint32_t loadLE(const std::uint8_t* p, std::size_t bytes)
{
    // Byte i fills the bits from 8i up, so bytes 0x34, 0x12 give 0x1234.
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        v |= std::uint32_t(p[i]) << (8 * i);
    return v;
}

void storeLE(std::uint8_t* p, std::size_t bytes, std::uint32_t v)
{
    for (std::size_t i = 0; i < bytes; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

// Sizes of an image given as int32 width and height; empty when either is 0
// or less. The caller's image holds width x height pixels, so the products
// below fit in size_t whenever the image exists.
struct ImageSize {
    std::size_t width = 0;
    std::size_t height = 0;

    ImageSize(std::int32_t w, std::int32_t h)
    {
        // A zero or negative dimension leaves both at 0, so empty() need test only width and
        // pixels() is 0.
        if (w > 0 && h > 0) {
            width = std::size_t(w);
            height = std::size_t(h);
        }
    }
    bool empty() const { return width == 0; }
    std::size_t pixels() const { return width * height; }
};

// The whole source rows available, at most the image's height.
std::size_t wholeRows(const std::uint8_t* src, std::size_t size, std::size_t rowBytes, std::size_t height)
{
    // A null stream or a zero row size counts as no rows, so the callers zero the whole image.
    if (src == nullptr || rowBytes == 0)
        return 0;
    // E.g. size 100 with 32-byte rows and height 8 gives 3 whole rows; a trailing partial row is
    // ignored.
    return std::min(size / rowBytes, height);
}

// --- S3TC ---

using AlphaBlockDecoder = void (*)(const std::uint8_t*, std::uint32_t*);

// Decodes each block into a 4 x 4 tile and copies the part of the tile that
// lies inside the image, so that edge tiles never write past it. A block
// that the stream lacks leaves its tile transparent black.
void decodeS3TCImage(const std::uint8_t* blocks, std::size_t size, std::int32_t width, std::int32_t height,
                     std::uint8_t* dst, std::size_t blockBytes, AlphaBlockDecoder decodeAlpha)
{
    const ImageSize image(width, height);
    if (image.empty())
        return;
    // A null stream counts as empty, so every tile comes out zero.
    if (blocks == nullptr)
        size = 0;
    std::size_t offset = 0;
    std::uint32_t tile[16];
    for (std::size_t by = 0; by < image.height; by += 4) {
        for (std::size_t bx = 0; bx < image.width; bx += 4) {
            // offset only grows while at least blockBytes remain, so it never passes size and this
            // difference cannot wrap.
            if (size - offset >= blockBytes) {
                const std::uint8_t* block = blocks + offset;
                offset += blockBytes;
                // DXT3 and DXT5 blocks hold 8 bytes of alpha before the colour block. Colour is
                // decoded first because the alpha decoders replace only the top byte of each word.
                if (decodeAlpha != nullptr) {
                    decodeColorBlock(block + 8, tile);
                    decodeAlpha(block, tile);
                } else {
                    decodeColorBlock(block, tile);
                }
            } else {
                std::fill(tile, tile + 16, 0u);
            }
            // Edge tiles are clipped: with width 6 the second tile column copies 2 columns.
            const std::size_t rows = std::min<std::size_t>(4, image.height - by);
            const std::size_t columns = std::min<std::size_t>(4, image.width - bx);
            for (std::size_t y = 0; y < rows; ++y) {
                std::uint8_t* row = dst + ((by + y) * image.width + bx) * 4;
                for (std::size_t x = 0; x < columns; ++x)
                    storeLE(row + x * 4, 4, tile[y * 4 + x]);
            }
        }
    }
    // Tile words are A, R, G, B from the high byte down and land as B, G, R, A bytes. Swapping R
    // and B in place leaves R, G, B, A bytes, each pixel read before it is written.
    swapRBImage(dst, width, height, dst);
}

// --- Platform re-packs ---

// Where each channel of a pixel word lies: R, G, B, A.
struct PixelLayout {
    std::size_t bytes;
    std::uint8_t shift[4];
    std::uint8_t bits[4];
};

// Shifts and bit widths go R, G, B, A within a little-endian word; e.g. BGRA8 puts R at bit 16,
// the third byte.
constexpr PixelLayout LAYOUT_BGRA8 = {4, {16, 8, 0, 24}, {8, 8, 8, 8}};
constexpr PixelLayout LAYOUT_RGBA8 = {4, {0, 8, 16, 24}, {8, 8, 8, 8}};
constexpr PixelLayout LAYOUT_ARGB4444 = {2, {8, 4, 0, 12}, {4, 4, 4, 4}};
constexpr PixelLayout LAYOUT_RGBA4444 = {2, {12, 8, 4, 0}, {4, 4, 4, 4}};
constexpr PixelLayout LAYOUT_ARGB1555 = {2, {10, 5, 0, 15}, {5, 5, 5, 1}};
constexpr PixelLayout LAYOUT_RGBA5551 = {2, {11, 6, 1, 0}, {5, 5, 5, 1}};

struct RepackLayouts {
    const PixelLayout& from;
    const PixelLayout& to;
};

// RGBA8 and any other value fall through to the BGRA8 to RGBA8 swap.
RepackLayouts repackLayouts(PlatformRepack format)
{
    switch (format) {
    case PlatformRepack::RGBA4444:
        return {LAYOUT_ARGB4444, LAYOUT_RGBA4444};
    case PlatformRepack::RGBA5551:
        return {LAYOUT_ARGB1555, LAYOUT_RGBA5551};
    case PlatformRepack::RGBA8:
        break;
    }
    return {LAYOUT_BGRA8, LAYOUT_RGBA8};
}

// Each channel widened to 8 bits and narrowed to its destination width.
std::uint32_t repackPixel(std::uint32_t v, const PixelLayout& from, const PixelLayout& to)
{
    std::uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        // E.g. ARGB4444 0xA123 has A 0xA, R 1, G 2, B 3 and becomes RGBA4444 0x123A; a 1-bit alpha
        // widens to 255 and narrows back to 1.
        const std::uint32_t value = (v >> from.shift[c]) & ((1u << from.bits[c]) - 1);
        out |= convertBits(convertBits(value, from.bits[c], 8), 8, to.bits[c]) << to.shift[c];
    }
    return out;
}

// --- Palettes ---

// Palette entry `index` (stored B, G, R, A) written as R, G, B, A;
// transparent black beyond the palette.
void storePaletteEntry(const std::uint8_t* palette, std::size_t entries, std::uint32_t index, std::uint8_t* out)
{
    // A null or short palette has fewer entries, so any index past them gives transparent black.
    if (index >= entries) {
        std::memset(out, 0, 4);
        return;
    }
    const std::uint8_t* entry = palette + std::size_t(index) * 4;
    out[0] = entry[2];
    out[1] = entry[1];
    out[2] = entry[0];
    out[3] = entry[3];
}

std::size_t paletteEntries(const std::uint8_t* palette, std::size_t paletteSize)
{
    // A trailing partial entry is not counted: 10 bytes give 2 entries.
    return palette != nullptr ? paletteSize / 4 : 0;
}

}  // namespace

std::uint32_t rgb565ToARGB(std::uint32_t c)
{
    const std::uint32_t r = (c >> 11) & 0x1F;
    const std::uint32_t g = (c >> 5) & 0x3F;
    const std::uint32_t b = c & 0x1F;
    // Each channel's high bits are repeated into its low bits, so 31 and 63 become 255 and red 16
    // becomes 132.
    return 0xFF000000u | (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

std::uint32_t lerpColor(std::uint32_t a, std::uint32_t b, std::uint32_t wa, std::uint32_t d)
{
    // Channels at bits 0, 8 and 16 take weight wa / d from a and (d - wa) / d from b, truncated,
    // and alpha is forced to 0xFF; d must be nonzero. E.g. 255 and 0 with wa 2, d 3 give 170.
    std::uint32_t out = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t ca = (a >> shift) & 0xFF;
        const std::uint32_t cb = (b >> shift) & 0xFF;
        out |= ((wa * ca + (d - wa) * cb) / d) << shift;
    }
    return out;
}

std::uint32_t swapRB(std::uint32_t c)
{
    // E.g. 0x11223344 becomes 0x11443322: bytes 0 and 2 trade places.
    return (c & 0xFF00FF00u) | (c & 0xFF) << 16 | (c >> 16 & 0xFF);
}

std::uint32_t convertBits(std::uint32_t v, std::uint32_t from, std::uint32_t to)
{
    // v must fit in from bits. Equal widths pass through and narrowing drops low bits. Widening by
    // more than double scales by (2^to - 1) / (2^from - 1), so 1 bit to 8 gives 255. Any other
    // widening repeats the high bits, so 5-bit 31 becomes 248 | 7 = 255.
    if (from == to)
        return v;
    if (to < from)
        return v >> (from - to);
    if (2 * from < to)
        return v * ((1u << to) - 1) / ((1u << from) - 1);
    return v << (to - from) | v >> (2 * from - to);
}

void decodeColorBlock(const std::uint8_t* block, std::uint32_t* dst)
{
    const std::uint32_t c0 = loadLE(block, 2);
    const std::uint32_t c1 = loadLE(block + 2, 2);
    std::uint32_t colors[4];
    colors[0] = rgb565ToARGB(c0);
    colors[1] = rgb565ToARGB(c1);
    // The raw 565 words decide the mode. c0 > c1 gives four opaque colours, with two at 2/3 and
    // 1/3. Otherwise, equal words included, index 2 is the midpoint and index 3 keeps that colour
    // with alpha 0.
    if (c0 > c1) {
        colors[2] = lerpColor(colors[0], colors[1], 2, 3);
        colors[3] = lerpColor(colors[0], colors[1], 1, 3);
    } else {
        colors[2] = lerpColor(colors[0], colors[1], 1, 2);
        colors[3] = colors[2] & 0x00FFFFFFu;
    }
    for (int y = 0; y < 4; ++y) {
        // Byte 4 + y holds row y, two bits per pixel, with the leftmost pixel in the lowest bits.
        const std::uint32_t row = block[4 + y];
        for (int x = 0; x < 4; ++x)
            dst[y * 4 + x] = colors[(row >> (2 * x)) & 3];
    }
}

void decodeExplicitAlpha(const std::uint8_t* block, std::uint32_t* dst)
{
    for (int k = 0; k < 16; ++k) {
        // Pixel k uses the low nibble of byte k / 2 for even k and the high one for odd k; times
        // 17 widens 15 to 255.
        const std::uint32_t nibble = (block[k / 2] >> (4 * (k & 1))) & 0xF;
        dst[k] = (dst[k] & 0x00FFFFFFu) | (nibble * 17) << 24;
    }
}

void decodeInterpolatedAlpha(const std::uint8_t* block, std::uint32_t* dst)
{
    const std::uint32_t a0 = block[0];
    const std::uint32_t a1 = block[1];
    std::uint32_t alphas[8] = {a0, a1};
    // With a0 > a1, six interpolated steps follow, e.g. a0 255 and a1 0 give index 2 as 1530 / 7 =
    // 218. Otherwise four steps follow, plus fixed 0 and 255.
    if (a0 > a1) {
        for (std::uint32_t i = 1; i <= 6; ++i)
            alphas[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (std::uint32_t i = 1; i <= 4; ++i)
            alphas[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        alphas[6] = 0;
        alphas[7] = 255;
    }
    // Bytes 2 to 7 form 48 bits of 3-bit indices, pixel k at bit 3k.
    const std::uint64_t indices = std::uint64_t(loadLE(block + 2, 4)) | std::uint64_t(loadLE(block + 6, 2)) << 32;
    for (int k = 0; k < 16; ++k)
        dst[k] = (dst[k] & 0x00FFFFFFu) | alphas[(indices >> (3 * k)) & 7] << 24;
}

void decodeDXT1Image(const std::uint8_t* blocks, std::size_t size, std::int32_t width, std::int32_t height,
                     std::uint8_t* dst)
{
    decodeS3TCImage(blocks, size, width, height, dst, DXT1_BLOCK_BYTES, nullptr);
}

void decodeDXT3Image(const std::uint8_t* blocks, std::size_t size, std::int32_t width, std::int32_t height,
                     std::uint8_t* dst)
{
    decodeS3TCImage(blocks, size, width, height, dst, DXT3_BLOCK_BYTES, decodeExplicitAlpha);
}

void decodeDXT5Image(const std::uint8_t* blocks, std::size_t size, std::int32_t width, std::int32_t height,
                     std::uint8_t* dst)
{
    decodeS3TCImage(blocks, size, width, height, dst, DXT5_BLOCK_BYTES, decodeInterpolatedAlpha);
}

void swapRBImage(const std::uint8_t* src, std::int32_t width, std::int32_t height, std::uint8_t* dst)
{
    const ImageSize image(width, height);
    // Both buffers need width × height words; src and dst may be the same buffer.
    for (std::size_t i = 0; i < image.pixels(); ++i)
        storeLE(dst + i * 4, 4, swapRB(loadLE(src + i * 4, 4)));
}

void repackPlatformImage(PlatformRepack format, const std::uint8_t* src, std::size_t size, std::int32_t width,
                         std::int32_t height, std::uint8_t* dst)
{
    const ImageSize image(width, height);
    if (image.empty())
        return;
    const RepackLayouts layouts = repackLayouts(format);
    // All three layout pairs keep the pixel size, so rowBytes measures destination rows too, as
    // the memset below relies on.
    const std::size_t rowBytes = image.width * layouts.from.bytes;
    const std::size_t rows = wholeRows(src, size, rowBytes, image.height);
    for (std::size_t i = 0; i < rows * image.width; ++i) {
        const std::uint32_t v = loadLE(src + i * layouts.from.bytes, layouts.from.bytes);
        storeLE(dst + i * layouts.to.bytes, layouts.to.bytes, repackPixel(v, layouts.from, layouts.to));
    }
    std::memset(dst + rows * rowBytes, 0, (image.height - rows) * rowBytes);
}

void expandCI8Image(const std::uint8_t* palette, std::size_t paletteSize, const std::uint8_t* src, std::size_t size,
                    std::int32_t width, std::int32_t height, std::uint8_t* dst)
{
    const ImageSize image(width, height);
    if (image.empty())
        return;
    const std::size_t entries = paletteEntries(palette, paletteSize);
    // One byte per pixel, so a source row is width bytes.
    const std::size_t rows = wholeRows(src, size, image.width, image.height);
    for (std::size_t i = 0; i < rows * image.width; ++i)
        storePaletteEntry(palette, entries, src[i], dst + i * 4);
    std::memset(dst + rows * image.width * 4, 0, (image.height - rows) * image.width * 4);
}

bool expandCI4Image(const std::uint8_t* palette, std::size_t paletteSize, const std::uint8_t* src, std::size_t size,
                    std::int32_t width, std::int32_t height, std::uint8_t* dst)
{
    const ImageSize image(width, height);
    // An odd width zeroes the whole image and fails before the empty check, so width -3 returns
    // false without writing.
    if (width % 2 != 0) {
        if (!image.empty())
            std::memset(dst, 0, image.pixels() * 4);
        return false;
    }
    if (image.empty())
        return true;
    const std::size_t entries = paletteEntries(palette, paletteSize);
    // Two pixels per byte, so a source row is width / 2 bytes.
    const std::size_t rows = wholeRows(src, size, image.width / 2, image.height);
    for (std::size_t i = 0; i < rows * image.width / 2; ++i) {
        // The low nibble is the left pixel: byte 0x21 writes entry 1 then entry 2.
        storePaletteEntry(palette, entries, src[i] & 0xF, dst + i * 8);
        storePaletteEntry(palette, entries, src[i] >> 4, dst + i * 8 + 4);
    }
    std::memset(dst + rows * image.width * 4, 0, (image.height - rows) * image.width * 4);
    return true;
}
