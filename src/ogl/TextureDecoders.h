// CPU preparation of texture pixels that OpenGL cannot take as they are: the
// S3TC block formats (DXT1, DXT3, DXT5) for GPUs without S3TC, the channel
// order of the 8-bit and 16-bit pixels of "win" and "nx" archives, and
// palette images. Pure functions without OpenGL; nothing is allocated.
//
// The image routines write into the caller's image of width x height pixels,
// tightly packed, top row first: 4 bytes a pixel in memory order R, G, B, A
// (GL_RGBA, GL_UNSIGNED_BYTE), or 2 bytes (a little-endian word) for the
// 16-bit formats. They define every pixel of that image and write nothing
// past it, whatever the sizes: pixels that the source bytes do not cover
// (a short stream, a missing block, an index beyond the palette) are
// transparent black, and a width or height of 0 or less writes nothing.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes of one S3TC block of 4 x 4 pixels.
constexpr std::size_t DXT1_BLOCK_BYTES = 8;
constexpr std::size_t DXT3_BLOCK_BYTES = 16;
constexpr std::size_t DXT5_BLOCK_BYTES = 16;

// Colour words: A << 24 | R << 16 | G << 8 | B.

// A 5-6-5 colour widened to 8 bits a channel by bit replication, alpha 255.
std::uint32_t rgb565ToARGB(std::uint32_t c);
// Per channel R, G, B: (wa x a + (d - wa) x b) / d, truncated; alpha 255.
// d > 0 and wa <= d.
std::uint32_t lerpColor(std::uint32_t a, std::uint32_t b, std::uint32_t wa, std::uint32_t d);
// Exchanges bits 0-7 and 16-23.
std::uint32_t swapRB(std::uint32_t c);
// A channel value of `from` bits as `to` bits (both 1 to 16): narrowed by a
// shift, widened by bit replication up to twice the width, beyond that
// scaled by (2^to - 1) / (2^from - 1), truncated.
std::uint32_t convertBits(std::uint32_t v, std::uint32_t from, std::uint32_t to);

// One 8-byte block into a 4 x 4 block of colour words, row-major (16 words).
// Colour block: with c0 > c1 the four colours c0, c1, (2 c0 + c1) / 3 and
// (c0 + 2 c1) / 3; otherwise c0, c1, their midpoint, and the midpoint with
// alpha 0. The same rule holds inside DXT3 and DXT5 blocks.
void decodeColorBlock(const std::uint8_t* block, std::uint32_t* dst);
// DXT3 alpha: sixteen 4-bit values, x 17; replaces the alpha of dst.
void decodeExplicitAlpha(const std::uint8_t* block, std::uint32_t* dst);
// DXT5 alpha: two endpoints and 3-bit indices; replaces the alpha of dst.
void decodeInterpolatedAlpha(const std::uint8_t* block, std::uint32_t* dst);

// S3TC images: `size` bytes of blocks in row-major block order, one block a
// 4 x 4 tile; tiles at the right and bottom edges are clipped to the image.
// dst: width x height R, G, B, A pixels.
void decodeDXT1Image(const std::uint8_t* blocks, std::size_t size, std::int32_t width, std::int32_t height,
                     std::uint8_t* dst);
void decodeDXT3Image(const std::uint8_t* blocks, std::size_t size, std::int32_t width, std::int32_t height,
                     std::uint8_t* dst);
void decodeDXT5Image(const std::uint8_t* blocks, std::size_t size, std::int32_t width, std::int32_t height,
                     std::uint8_t* dst);

// swapRB on width x height little-endian words; src may equal dst.
void swapRBImage(const std::uint8_t* src, std::int32_t width, std::int32_t height, std::uint8_t* dst);

// The pixel formats that "win" and "nx" archives store in another channel
// order, named by the node's type ("RGBX8" is stored as "RGBA8"):
//   RGBA8     bytes B, G, R, A              -> bytes R, G, B, A
//   RGBA4444  A 12-15, R 8-11, G 4-7, B 0-3 -> GL_UNSIGNED_SHORT_4_4_4_4
//   RGBA5551  A 15, R 10-14, G 5-9, B 0-4   -> GL_UNSIGNED_SHORT_5_5_5_1
enum class PlatformRepack { RGBA8, RGBA4444, RGBA5551 };

// Re-packs the whole rows of `src` (`size` bytes, rows of width pixels of 4
// or 2 bytes), at most height of them, into dst (width x height pixels of
// the same size); rows that src lacks are zero.
void repackPlatformImage(PlatformRepack format, const std::uint8_t* src, std::size_t size, std::int32_t width,
                         std::int32_t height, std::uint8_t* dst);

// Palette images. `palette` holds paletteSize / 4 entries stored B, G, R, A;
// an index beyond them (every index, for a null or empty palette) gives
// transparent black. dst: width x height R, G, B, A pixels.
// CI8: one index byte a pixel, rows of width bytes.
void expandCI8Image(const std::uint8_t* palette, std::size_t paletteSize, const std::uint8_t* src, std::size_t size,
                    std::int32_t width, std::int32_t height, std::uint8_t* dst);
// CI4: two pixels a byte, the low nibble the left one; rows of width / 2
// bytes. An odd width (1 included) is refused: false, and the image is left
// transparent black.
bool expandCI4Image(const std::uint8_t* palette, std::size_t paletteSize, const std::uint8_t* src, std::size_t size,
                    std::int32_t width, std::int32_t height, std::uint8_t* dst);
