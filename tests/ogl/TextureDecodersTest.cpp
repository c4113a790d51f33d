// The software texture decoders: hand-computed cases, hostile inputs (short
// streams, edge tiles, indices beyond the palette) written into an image
// with guard bytes behind it, and the GPU's own S3TC decoder as reference.
#include "ogl/TextureDecoders.h"

#include "support/gl/GlTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace orvel_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// 4-byte pixels from 0xRRGGBBAA words, in memory order R, G, B, A.
Bytes Rgba(std::initializer_list<std::uint32_t> pixels)
{
    // Each word is split high byte first, so 0xFF0000FF becomes the bytes FF 00 00 FF, opaque red.
    Bytes out;
    for (std::uint32_t p : pixels) {
        out.insert(out.end(), {std::uint8_t(p >> 24), std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)});
    }
    return out;
}

// 16-bit pixels as little-endian words.
Bytes Words(std::initializer_list<std::uint16_t> words)
{
    // Low byte first: 0xF800 becomes 00 F8.
    Bytes out;
    for (std::uint16_t w : words) {
        out.insert(out.end(), {std::uint8_t(w), std::uint8_t(w >> 8)});
    }
    return out;
}

Bytes Repeat(const Bytes& part, int times)
{
    Bytes out;
    for (int i = 0; i < times; ++i) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// An S3TC colour block: endpoints c0, c1 and one index byte a row.
Bytes ColorBlock(std::uint16_t c0, std::uint16_t c1, std::uint8_t rows)
{
    // Eight bytes: both endpoints as little-endian 565 words, then one index byte repeated for all
    // four rows, so every row has the same index pattern.
    return Join({Words({c0, c1}), Bytes(4, rows)});
}

// A DXT5 alpha block whose pixel k takes index k mod 8.
Bytes AlphaTableBlock(std::uint8_t a0, std::uint8_t a1)
{
    // Sixteen 3-bit indices are packed from bit 0 up, pixel k at bits 3k to 3k + 2; pixels 0 to 7
    // get indices 0 to 7, and pixels 8 to 15 repeat them.
    std::uint64_t indices = 0;
    for (int k = 0; k < 16; ++k) {
        indices |= std::uint64_t(k % 8) << (3 * k);
    }
    Bytes out = {a0, a1};
    for (int i = 0; i < 6; ++i) {
        out.push_back(std::uint8_t(indices >> (8 * i)));
    }
    return out;
}

// Index byte 0xE4: the pixels of a row take colours 0, 1, 2, 3.
constexpr std::uint8_t kIndices0123 = 0xE4;

enum class Routine { DXT1, DXT3, DXT5, WinRGBA8, WinRGBA4444, WinRGBA5551, CI8, CI4 };

// One decoder call over a whole image. accepted is compared for every case, but only CI4 ever
// reports false.
struct Case {
    const char* what;
    Routine routine;
    Bytes source;
    Bytes palette;
    int width;
    int height;
    Bytes expected;  // the whole image
    bool accepted = true;
};

constexpr std::size_t kGuardBytes = 64;
constexpr std::uint8_t kFill = 0xA5;

// Runs a case with its inputs in exact-size buffers (a read past them is an
// AddressSanitizer error) and its image, prefilled, followed by guard bytes.
void Check(const Case& c)
{
    SCOPED_TRACE(c.what);
    // The copies sit in buffers of exactly the case's size, so a read past the input runs off
    // their end.
    const Bytes source = c.source;
    const Bytes palette = c.palette;
    // Prefilling with kFill makes any byte the decoder skips differ from expected, which covers
    // every byte of the image.
    Bytes image(c.expected.size() + kGuardBytes, kFill);
    bool accepted = true;
    switch (c.routine) {
    case Routine::DXT1:
        decodeDXT1Image(source.data(), source.size(), c.width, c.height, image.data());
        break;
    case Routine::DXT3:
        decodeDXT3Image(source.data(), source.size(), c.width, c.height, image.data());
        break;
    case Routine::DXT5:
        decodeDXT5Image(source.data(), source.size(), c.width, c.height, image.data());
        break;
    case Routine::WinRGBA8:
        repackPlatformImage(PlatformRepack::RGBA8, source.data(), source.size(), c.width, c.height, image.data());
        break;
    case Routine::WinRGBA4444:
        repackPlatformImage(PlatformRepack::RGBA4444, source.data(), source.size(), c.width, c.height, image.data());
        break;
    case Routine::WinRGBA5551:
        repackPlatformImage(PlatformRepack::RGBA5551, source.data(), source.size(), c.width, c.height, image.data());
        break;
    case Routine::CI8:
        expandCI8Image(palette.data(), palette.size(), source.data(), source.size(), c.width, c.height, image.data());
        break;
    case Routine::CI4:
        // Only CI4 returns whether it took the input; the other routines are judged by their
        // output alone.
        accepted = expandCI4Image(palette.data(), palette.size(), source.data(), source.size(), c.width, c.height,
                                  image.data());
        break;
    }
    EXPECT_EQ(accepted, c.accepted);
    const Bytes written(image.begin(), image.begin() + c.expected.size());
    EXPECT_EQ(written, c.expected);
    const Bytes guard(image.begin() + c.expected.size(), image.end());
    EXPECT_EQ(guard, Bytes(kGuardBytes, kFill)) << "written past the image";
}

// Palette entries are stored B, G, R, A.
const Bytes kPalette = {1, 2, 3, 4, 10, 20, 30, 40, 50, 60, 70, 80};

// Worked colours: 0xF800 expands to red 255 and 0x001F to blue 255. The index byte 0xE4 is 11 10
// 01 00 and is read from the low bits, so a row takes 0, 1, 2, 3. With c0 > c1, index 2 is (2 x
// 255 + 0) / 3 = 170 red and 85 blue, 0xAA0055; with c0 <= c1, index 2 is 255 / 2 = 127, 0x7F.
TEST(TextureDecoders, HandComputedCases)
{
    // Worked alpha: the DXT3 bytes F1 10 give nibbles 1, F, 0, 1, low nibble first, each times 17:
    // 0x11, 0xFF, 0, 0x11, so pixel 3 keeps alpha 0x11 despite colour index 3. DXT5 with a0 255
    // and a1 0 gives index 2 = 6 x 255 / 7 = 218, 0xDA; with a0 0 and a1 255, index 2 = 255 / 5 =
    // 51, 0x33, and indices 6 and 7 are 0 and 255.
    const Case cases[] = {
        {"DXT1 c0 > c1: red, blue, then (2 c0 + c1) / 3 and (c0 + 2 c1) / 3", Routine::DXT1,
         ColorBlock(0xF800, 0x001F, kIndices0123), {}, 4, 4,
         Repeat(Rgba({0xFF0000FF, 0x0000FFFF, 0xAA0055FF, 0x5500AAFF}), 4)},
        // The three-colour rule of every format: the midpoint, then the
        // midpoint with alpha 0 (not transparent black).
        {"DXT1 c0 <= c1: blue, red, midpoint, transparent midpoint", Routine::DXT1,
         ColorBlock(0x001F, 0xF800, kIndices0123), {}, 4, 4,
         Repeat(Rgba({0x0000FFFF, 0xFF0000FF, 0x7F007FFF, 0x7F007F00}), 4)},
        {"DXT3 c0 <= c1: the midpoint rule inside DXT3, alpha nibbles x 17", Routine::DXT3,
         Join({Bytes{0xF1, 0x10}, Bytes(6, 0xFF), ColorBlock(0x001F, 0xF800, kIndices0123)}), {}, 4, 4,
         Join({Rgba({0x0000FF11, 0xFF0000FF, 0x7F007F00, 0x7F007F11}),
               Repeat(Rgba({0x0000FFFF, 0xFF0000FF, 0x7F007FFF, 0x7F007FFF}), 3)})},
        {"DXT5 c0 <= c1: the midpoint rule inside DXT5", Routine::DXT5,
         Join({Bytes{0xFF, 0xFF}, Bytes(6, 0), ColorBlock(0x001F, 0xF800, kIndices0123)}), {}, 4, 4,
         Repeat(Rgba({0x0000FFFF, 0xFF0000FF, 0x7F007FFF, 0x7F007FFF}), 4)},
        {"DXT5 a0 > a1: eight values", Routine::DXT5,
         Join({AlphaTableBlock(255, 0), ColorBlock(0xFFFF, 0xFFFF, 0)}), {}, 4, 4,
         Repeat(Rgba({0xFFFFFFFF, 0xFFFFFF00, 0xFFFFFFDA, 0xFFFFFFB6, 0xFFFFFF91, 0xFFFFFF6D, 0xFFFFFF48,
                      0xFFFFFF24}),
                2)},
        {"DXT5 a0 <= a1: six values, 0 and 255", Routine::DXT5,
         Join({AlphaTableBlock(0, 255), ColorBlock(0xFFFF, 0xFFFF, 0)}), {}, 4, 4,
         Repeat(Rgba({0xFFFFFF00, 0xFFFFFFFF, 0xFFFFFF33, 0xFFFFFF66, 0xFFFFFF99, 0xFFFFFFCC, 0xFFFFFF00,
                      0xFFFFFFFF}),
                2)},
        {"win RGBA8: B, G, R, A to R, G, B, A", Routine::WinRGBA8, {10, 20, 30, 40, 1, 2, 3, 4}, {}, 2, 1,
         Bytes{30, 20, 10, 40, 3, 2, 1, 4}},
        {"win RGBA4444: alpha from the top nibble to the bottom", Routine::WinRGBA4444, Words({0xF800, 0x1234}), {},
         2, 1, Words({0x800F, 0x2341})},
        {"win RGBA5551: alpha from bit 15 to bit 0", Routine::WinRGBA5551, Words({0xFC00, 0x0001, 0x03E0, 0x8000}),
         {}, 2, 2, Words({0xF801, 0x0002, 0x07C0, 0x0001})},
        {"CI8: palette entries with red and blue exchanged", Routine::CI8, {2, 0, 1}, kPalette, 3, 1,
         Bytes{70, 60, 50, 80, 3, 2, 1, 4, 30, 20, 10, 40}},
        {"CI4 byte 0x21: entry 1, then entry 2", Routine::CI4, {0x21}, kPalette, 2, 1,
         Bytes{30, 20, 10, 40, 70, 60, 50, 80}},
    };
    // The repacks rotate each word: RGBA4444 left by four bits (0x1234 to 0x2341), RGBA5551 left
    // by one (0xFC00 to 0xF801). CI8 index 2 picks the bytes 50, 60, 70, 80 and writes 70, 60, 50,
    // 80; CI4 reads the low nibble first.
    for (const Case& c : cases) {
        Check(c);
    }
}

TEST(TextureDecoders, ConvertBitsRows)
{
    struct Row {
        std::uint32_t v, from, to, expected;
    };
    // Worked rows: 0x8 in 4 bits is 8 x 17 = 136; 16 in 5 bits is 128 | 4 = 132; 0x21 in 6 bits is
    // 132 | 2 = 134; 3 in 3 bits is 3 x 255 / 7 = 109; 0x9C cut to 5 bits is 156 >> 3 = 19.
    const Row rows[] = {
        {0xF, 4, 8, 255},  {0x8, 4, 8, 136},  {0x1, 4, 8, 17},     // 4 bits x 17
        {31, 5, 8, 255},   {16, 5, 8, 132},   {1, 5, 8, 8},        // 5 bits: v << 3 | v >> 2
        {63, 6, 8, 255},   {0x21, 6, 8, 134},                      // 6 bits: v << 2 | v >> 4
        {1, 1, 8, 255},    {0, 1, 8, 0},                           // 1 bit: 0 or 255
        {1, 2, 8, 85},     {3, 3, 8, 109},                         // scaled, truncated
        {255, 8, 4, 15},   {0x9C, 8, 5, 19},  {0x80, 8, 1, 1},     // narrowed by a shift
        {200, 8, 8, 200},  {9, 4, 4, 9},                           // same width
    };
    for (const Row& r : rows) {
        EXPECT_EQ(convertBits(r.v, r.from, r.to), r.expected) << r.v << " from " << r.from << " to " << r.to;
    }
}

// Four one-colour blocks in a 2 x 2 grid: red, green / blue, white.
const Bytes kFourTiles = Join({ColorBlock(0xF800, 0, 0), ColorBlock(0x07E0, 0, 0), ColorBlock(0x001F, 0, 0),
                               ColorBlock(0xFFFF, 0, 0)});

// The four tiles cut to width x height, as the image should hold them.
Bytes FourTilesCut(int width, int height)
{
    // Pixel (x, y) takes tile (y / 4) x 2 + x / 4. In a 6 x 5 cut, (5, 2) is green and (1, 4) is
    // blue, so columns 4 and 5 and row 4 exercise the clipped edge tiles.
    Bytes out;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t tiles[] = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFFFF};
            const Bytes pixel = Rgba({tiles[(y / 4) * 2 + x / 4]});
            out.insert(out.end(), pixel.begin(), pixel.end());
        }
    }
    return out;
}

TEST(TextureDecoders, HostileInputStaysInsideTheImage)
{
    // Both alpha endpoints are 255 and every index is 0, so the block is opaque red.
    const Bytes dxt5Block = Join({Bytes{0xFF, 0xFF}, Bytes(6, 0), ColorBlock(0xF800, 0, 0)});
    // Worked cases: the 8 x 1 DXT5 stream has 16 + 15 bytes, so the second block is short and its
    // four pixels, 16 bytes, must be zero. The palette holds three 4-byte entries, so CI8 indices
    // 3 and 255 and the CI4 high nibble 15 fall outside it, and seven palette bytes make one whole
    // entry. Three CI8 bytes for a 2 x 2 image make one whole row, and the third byte goes unused.
    const Case cases[] = {
        {"DXT1 6 x 5: edge tiles clipped", Routine::DXT1, kFourTiles, {}, 6, 5, FourTilesCut(6, 5)},
        {"DXT1 5 x 7: edge tiles clipped", Routine::DXT1, kFourTiles, {}, 5, 7, FourTilesCut(5, 7)},
        {"DXT1 1 x 1: one pixel of the first tile", Routine::DXT1, kFourTiles, {}, 1, 1, Rgba({0xFF0000FF})},
        {"DXT5 with one block and part of another: the rest transparent black", Routine::DXT5,
         Join({dxt5Block, Bytes(15, 0xFF)}), {}, 8, 1,
         Join({Rgba({0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF}), Bytes(16, 0)})},
        {"DXT3 without a stream: transparent black", Routine::DXT3, {}, {}, 3, 2, Bytes(24, 0)},
        {"DXT1 with a width of 0 or less: nothing written", Routine::DXT1, kFourTiles, {}, -4, 4, {}},
        {"CI8 index beyond the palette: transparent black", Routine::CI8, {0, 3, 255, 2}, kPalette, 4, 1,
         Join({Bytes{3, 2, 1, 4}, Bytes(8, 0), Bytes{70, 60, 50, 80}})},
        {"CI8 without a palette: transparent black", Routine::CI8, {0, 1}, {}, 2, 1, Bytes(8, 0)},
        {"CI8 palette cut inside an entry: only whole entries", Routine::CI8, {0, 1}, Bytes(kPalette.begin(),
         kPalette.begin() + 7), 2, 1, Join({Bytes{3, 2, 1, 4}, Bytes(4, 0)})},
        {"CI8 short stream: missing rows transparent black", Routine::CI8, {1, 1, 1}, kPalette, 2, 2,
         Join({Bytes{30, 20, 10, 40, 30, 20, 10, 40}, Bytes(8, 0)})},
        {"CI4 odd width: refused, transparent black", Routine::CI4, {0x11, 0x11}, kPalette, 3, 1, Bytes(12, 0),
         false},
        {"CI4 width 1: refused, transparent black", Routine::CI4, {0x11}, kPalette, 1, 2, Bytes(8, 0), false},
        {"CI4 index beyond the palette: transparent black", Routine::CI4, {0xF0}, kPalette, 2, 1,
         Join({Bytes{3, 2, 1, 4}, Bytes(4, 0)})},
        {"win RGBA8 stream longer than the image: rows capped at the height", Routine::WinRGBA8,
         Bytes{1, 2, 3, 4, 5, 6, 7, 8}, {}, 1, 1, Bytes{3, 2, 1, 4}},
        {"win RGBA4444 stream with a partial row: whole rows only, the rest zero", Routine::WinRGBA4444,
         Words({0xF800, 0xF800, 0xF800}), {}, 2, 2, Words({0x800F, 0x800F, 0, 0})},
    };
    // With width -4 the expected image is empty, so Check sees only guard bytes and any write
    // shows up as one past the image.
    for (const Case& c : cases) {
        Check(c);
    }
}

// --- The GPU's S3TC decoder as reference ---

struct S3tcFormat {
    const char* name;
    GLenum glFormat;
    std::size_t blockBytes;
    void (*decode)(const std::uint8_t*, std::size_t, std::int32_t, std::int32_t, std::uint8_t*);
};

const S3tcFormat kS3tcFormats[] = {
    {"DXT1", GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 8, decodeDXT1Image},
    {"DXT3", GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 16, decodeDXT3Image},
    {"DXT5", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 16, decodeDXT5Image},
};

// 64 blocks form an 8 x 8 grid, 32 x 32 pixels.
constexpr int kRandomBlocks = 64;

// Random blocks, every colour block with c0 > c1 (where the library's rule
// and the published formats agree); DXT5 alpha blocks alternate between
// a0 > a1 and a0 <= a1.
Bytes RandomBlocks(const S3tcFormat& format, std::mt19937& rng)
{
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes out;
    for (int i = 0; i < kRandomBlocks; ++i) {
        if (format.blockBytes == 16) {
            std::uint8_t alpha[8];
            for (std::uint8_t& b : alpha) {
                b = std::uint8_t(byte(rng));
            }
            if (format.glFormat == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT) {
                // Even blocks need a0 > a1, so equal endpoints are drawn again; odd blocks allow
                // equality, which falls in six-value mode.
                while (i % 2 == 0 && alpha[0] == alpha[1]) {
                    alpha[1] = std::uint8_t(byte(rng));
                }
                const bool greater = alpha[0] > alpha[1];
                // A swap turns a0 > a1 into a0 < a1 and the reverse, so even blocks end in
                // eight-value mode and odd blocks in six-value mode.
                if (greater != (i % 2 == 0)) {
                    std::swap(alpha[0], alpha[1]);
                }
            }
            out.insert(out.end(), alpha, alpha + 8);
        }
        std::uint16_t c0 = std::uint16_t(byte(rng) | byte(rng) << 8);
        std::uint16_t c1 = std::uint16_t(byte(rng) | byte(rng) << 8);
        // The endpoints must differ and are then ordered so that c0 > c1, the four-colour mode.
        while (c0 == c1) {
            c1 = std::uint16_t(byte(rng) | byte(rng) << 8);
        }
        if (c0 < c1) {
            std::swap(c0, c1);
        }
        out.insert(out.end(), {std::uint8_t(c0), std::uint8_t(c0 >> 8), std::uint8_t(c1), std::uint8_t(c1 >> 8)});
        for (int row = 0; row < 4; ++row) {
            out.push_back(std::uint8_t(byte(rng)));
        }
    }
    return out;
}

// Whether the pixel's colour and alpha are block endpoints (exact) or
// interpolated (the GPU may round where the library truncates).
struct PixelKind {
    bool colorExact;
    bool alphaExact;
};

PixelKind KindOf(const S3tcFormat& format, const Bytes& blocks, int blocksWide, int x, int y)
{
    // Blocks run row-major with blocksWide per row; for x 5, y 6 and 8 blocks per row, this is
    // block 9 and pixel k = 2 x 4 + 1 = 9.
    const std::uint8_t* block = blocks.data() + ((y / 4) * blocksWide + x / 4) * format.blockBytes;
    const int k = (y % 4) * 4 + x % 4;
    // The colour block is the last eight bytes of the block; the index byte of row k / 4 holds
    // pixel k % 4 at bit 2 (k % 4), so pixel 9 reads bits 2 and 3 of color[6].
    const std::uint8_t* color = block + format.blockBytes - 8;
    const int colorIndex = (color[4 + k / 4] >> (2 * (k % 4))) & 3;
    bool alphaExact = true;
    if (format.glFormat == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT) {
        std::uint64_t bits = 0;
        for (int i = 0; i < 6; ++i) {
            bits |= std::uint64_t(block[2 + i]) << (8 * i);
        }
        const int alphaIndex = int(bits >> (3 * k)) & 7;
        const bool sixValues = block[0] <= block[1];
        // Alpha indices 0 and 1 are the endpoints, and in six-value mode 6 and 7 are the constants
        // 0 and 255, all exact. DXT1 and DXT3 alpha always count as exact, and of the colour
        // indices only 0 and 1 do.
        alphaExact = alphaIndex < 2 || (sixValues && alphaIndex >= 6);
    }
    return {colorIndex < 2, alphaExact};
}

class S3tcAgainstGpu : public GlTest {};

TEST_F(S3tcAgainstGpu, DecodersMatchTheGpu)
{
    // Without the S3TC extension the test fails rather than being skipped.
    ASSERT_TRUE(GLEW_EXT_texture_compression_s3tc) << "the context lacks S3TC";
    // A fixed seed gives the same blocks on each run, so a failure repeats.
    std::mt19937 rng(20261213);
    // 64 blocks as 8 x 8 tiles: a whole image and one with clipped edge tiles.
    const int sizes[][2] = {{32, 32}, {29, 30}};
    for (const S3tcFormat& format : kS3tcFormats) {
        const Bytes blocks = RandomBlocks(format, rng);
        for (const auto& size : sizes) {
            const int width = size[0];
            const int height = size[1];
            SCOPED_TRACE(testing::Message() << format.name << " " << width << " x " << height);
            GLuint texture = 0;
            glGenTextures(1, &texture);
            glBindTexture(GL_TEXTURE_2D, texture);
            glCompressedTexImage2D(GL_TEXTURE_2D, 0, format.glFormat, width, height, 0, GLsizei(blocks.size()),
                                   blocks.data());
            Bytes gpu(std::size_t(width) * height * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            // The GPU decodes the upload back to RGBA bytes, with rows tightly packed as alignment
            // 1 asks.
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, gpu.data());
            glDeleteTextures(1, &texture);
            ASSERT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));

            Bytes software(gpu.size());
            format.decode(blocks.data(), blocks.size(), width, height, software.data());

            int failures = 0;
            // The failure count is checked only per row, so the scan stops after the row that
            // reaches eight mismatches, and that row may report more.
            for (int y = 0; y < height && failures < 8; ++y) {
                for (int x = 0; x < width; ++x) {
                    const PixelKind kind = KindOf(format, blocks, 8, x, y);
                    const std::size_t at = (std::size_t(y) * width + x) * 4;
                    for (int c = 0; c < 4; ++c) {
                        // Channels 0 to 2 follow colorExact and channel 3 follows alphaExact:
                        // tolerance 0 for endpoint values, 1 for interpolated ones.
                        const int tolerance = (c < 3 ? kind.colorExact : kind.alphaExact) ? 0 : 1;
                        if (std::abs(int(software[at + c]) - int(gpu[at + c])) > tolerance) {
                            ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": software "
                                          << int(software[at + c]) << ", GPU " << int(gpu[at + c]);
                            ++failures;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace orvel_test
