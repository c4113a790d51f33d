// Archive textures: nodes from the archive builder made into textures on the
// test's context and read back from the GPU; values computed by hand from
// the pixel formats, and the GPU's own S3TC decoder as the reference of the
// software path.
#include "ogl/MKVDTex.h"

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "OglFixture.h"
#include "kvd/KVDObject.h"
#include "ogl/MOGLShader.h"
#include "ogl/TextureNode.h"
#include "support/ArchiveBuilder.h"

namespace orvel_test {
namespace {

using Bytes = std::vector<unsigned char>;

// 16-bit pixels as little-endian words.
Bytes Words(std::initializer_list<std::uint16_t> words)
{
    Bytes out;
    for (std::uint16_t w : words)
        out.insert(out.end(), {std::uint8_t(w), std::uint8_t(w >> 8)});
    return out;
}

class KVDTexTest : public OglTest {
protected:
    void TearDown() override
    {
        mTextures.clear();
        OglTest::TearDown();
    }

    // The texture node of the one source of an archive of that spec.
    KVDValue Node(const std::string& spec, const KVDWriterValue& node)
    {
        ArchiveBuilder builder;
        builder.root()["spec"] = spec;
        builder.source("tex", node);
        mArchives.push_back(std::make_unique<KVDObject>(builder.image(), nullptr));
        EXPECT_TRUE(mArchives.back()->isOpen());
        return mArchives.back()->root()["source"]["tex"]["texture"];
    }

    MKVDTex* Load(const std::string& spec, const KVDWriterValue& node)
    {
        mTextures.push_back(std::make_unique<MKVDTex>(Node(spec, node)));
        return mTextures.back().get();
    }

    void SetCompressedFormats(bool s3tc, bool others)
    {
        MOGLCapabilities caps = base().GetCapabilities();
        caps.dxt1 = caps.dxt3 = caps.dxt5 = s3tc;
        caps.bptc = caps.astc = caps.etc = caps.pvrtc = others;
        base().SetCapabilities(caps);
    }

    // Level 0 of the texture as GL gives it in that format and type.
    static Bytes ReadBack(const MKVDTex& tex, GLenum format, GLenum type, int bytesPerPixel)
    {
        const MOGLTexture* t = tex.GetTexture();
        Bytes out(std::size_t(t->GetWidth()) * t->GetHeight() * bytesPerPixel, 0xEE);
        glBindTexture(GL_TEXTURE_2D, t->GetTextureName());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, format, type, out.data());
        EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
        return out;
    }

    static Bytes ReadCompressed(const MKVDTex& tex)
    {
        glBindTexture(GL_TEXTURE_2D, tex.GetTexture()->GetTextureName());
        GLint size = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
        Bytes out(std::size_t(size > 0 ? size : 0));
        glGetCompressedTexImage(GL_TEXTURE_2D, 0, out.data());
        EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
        return out;
    }

private:
    std::vector<std::unique_ptr<KVDObject>> mArchives;
    std::vector<std::unique_ptr<MKVDTex>> mTextures;
};

TEST_F(KVDTexTest, UncompressedReadback)
{
    // Palette entries are stored B, G, R, A.
    const Bytes palette = {1, 2, 3, 4, 10, 20, 30, 40, 50, 60, 70, 80};
    struct Case {
        const char* what;
        const char* spec;
        KVDWriterValue node;
        GLenum format;
        GLenum type;
        int bytesPerPixel;
        Bytes expected;
        bool opaque;
    };
    const Case cases[] = {
        {"win RGBA8 exchanges red and blue", "win", textureNode(2, 1, "RGBA8", {10, 20, 30, 40, 1, 2, 3, 4}),
         GL_RGBA, GL_UNSIGNED_BYTE, 4, {30, 20, 10, 40, 3, 2, 1, 4}, false},
        {"nx RGBX8 likewise, opaque", "nx", textureNode(1, 1, "RGBX8", {10, 20, 30, 40}), GL_RGBA,
         GL_UNSIGNED_BYTE, 4, {30, 20, 10, 40}, true},
        {"common RGBA8 byte for byte", "common", textureNode(2, 1, "RGBA8", {10, 20, 30, 40, 1, 2, 3, 4}), GL_RGBA,
         GL_UNSIGNED_BYTE, 4, {10, 20, 30, 40, 1, 2, 3, 4}, false},
        // A 15, R 8, G 0, B 0 -> R 8, G 0, B 0, A 15; A 1, R 2, G 3, B 4 -> 0x2341.
        {"win RGBA4444 re-packed", "win", textureNode(2, 1, "RGBA4444", Words({0xF800, 0x1234})), GL_RGBA,
         GL_UNSIGNED_SHORT_4_4_4_4, 2, Words({0x800F, 0x2341}), false},
        // A 1, R 31, G 1, B 2 -> R 31 << 11 | G 1 << 6 | B 2 << 1 | A 1; A 0, R 1, G 2, B 3.
        {"win RGBA5551 re-packed", "win", textureNode(2, 1, "RGBA5551", Words({0xFC22, 0x0443})), GL_RGBA,
         GL_UNSIGNED_SHORT_5_5_5_1, 2, Words({0xF845, 0x0886}), false},
        {"win RGBA5650 copied, opaque", "win", textureNode(2, 1, "RGBA5650", Words({0x1234, 0xFEDC})), GL_RGB,
         GL_UNSIGNED_SHORT_5_6_5, 2, Words({0x1234, 0xFEDC}), true},
        {"common RGBA4444 copied", "common", textureNode(1, 1, "RGBA4444", Words({0xF800})), GL_RGBA,
         GL_UNSIGNED_SHORT_4_4_4_4, 2, Words({0xF800}), false},
        {"common L8, odd rows", "common", textureNode(3, 2, "L8", {7, 8, 9, 10, 11, 12}), GL_LUMINANCE,
         GL_UNSIGNED_BYTE, 1, {7, 8, 9, 10, 11, 12}, false},
        {"ios A8", "ios", textureNode(3, 1, "A8", {0, 128, 255}), GL_ALPHA, GL_UNSIGNED_BYTE, 1, {0, 128, 255}, false},
        {"win A8L8 copied", "win", textureNode(1, 1, "A8L8", {200, 100}), GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 2,
         {200, 100}, false},
        {"common CI8, an index past the palette", "common", paletteTextureNode(3, 1, "CI8", {1, 0, 3}, palette),
         GL_RGBA, GL_UNSIGNED_BYTE, 4, {30, 20, 10, 40, 3, 2, 1, 4, 0, 0, 0, 0}, false},
        {"and CI4, low nibble left", "and", paletteTextureNode(2, 2, "CI4", {0x21, 0xF0}, palette), GL_RGBA,
         GL_UNSIGNED_BYTE, 4, {30, 20, 10, 40, 70, 60, 50, 80, 3, 2, 1, 4, 0, 0, 0, 0}, false},
        {"CI8 without a palette", "osx", textureNode(2, 1, "CI8", {0, 1}), GL_RGBA, GL_UNSIGNED_BYTE, 4,
         Bytes(8, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OglLines lines;
        MKVDTex* tex = Load(c.spec, c.node);
        ASSERT_NE(tex->GetTexture(), nullptr);
        EXPECT_FALSE(tex->GetTexture()->IsCompressed());
        EXPECT_EQ(tex->GetTexture()->IsOpaque(), c.opaque);
        EXPECT_EQ(ReadBack(*tex, c.format, c.type, c.bytesPerPixel), c.expected);
        EXPECT_TRUE(lines.lines().empty()) << lines.lines().front();
    }
}

// Images the node does not fill are transparent black, whatever the CPU
// image held before; streams are copied up to the image and no further.
TEST_F(KVDTexTest, UnfilledAndShortImagesAreZero)
{
    SetCompressedFormats(true, false);
    struct Case {
        const char* what;
        const char* spec;
        KVDWriterValue node;
        GLenum format;
        int bytesPerPixel;
        Bytes expected;
        const char* line;  // the end of the one line expected, or null
    };
    const Case cases[] = {
        {"unknown type: 3-byte RGB rows", "common", textureNode(3, 3, "RGB9", Bytes(27, 0x55)), GL_RGB, 3,
         Bytes(27, 0), "MKVDTex::DecodeRawTextureImage(): unrecognized texture format: RGB9\n"},
        {"palette type in a win archive", "win", paletteTextureNode(2, 1, "CI8", {0, 0}, {1, 2, 3, 4}), GL_RGBA, 4,
         Bytes(8, 0), "MKVDTex::DecodeRawTextureImage(): unrecognized texture format: CI8\n"},
        {"unsupported spec", "psp", textureNode(1, 1, "RGBA8", {1, 2, 3, 4}), GL_RGBA, 4, Bytes(4, 0),
         "MKVDTex::DecodeRawTextureImage(): Warning!: unsupported q5lib spec: psp\n"},
        {"BC7 on a GPU without BPTC", "win", textureNode(4, 4, "BC7", Bytes(16, 0x77)), GL_RGBA, 4, Bytes(64, 0),
         nullptr},
        {"CI4 of odd width", "common", paletteTextureNode(3, 1, "CI4", {0x00, 0x00}, {1, 2, 3, 4}), GL_RGBA, 4,
         Bytes(12, 0), "CI4 texture of odd width 3 refused: cleared\n"},
        {"short stream: the rest is zero", "common", textureNode(2, 1, "RGBA8", {1, 2, 3, 4, 5, 6}), GL_RGBA, 4,
         {1, 2, 3, 4, 5, 6, 0, 0}, nullptr},
        {"long stream: cut at the image", "common", textureNode(1, 1, "RGBA8", {1, 2, 3, 4, 5, 6, 7, 8}), GL_RGBA,
         4, {1, 2, 3, 4}, nullptr},
        {"win re-pack: whole rows only", "win", textureNode(1, 3, "RGBA8", {1, 2, 3, 4, 5, 6, 7}), GL_RGBA, 4,
         {3, 2, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr},
        {"DXT5 stream of another size than the image: refused", "win", textureNode(4, 4, "DXT5", Bytes(15, 0xFF)),
         GL_RGBA, 4, Bytes(64, 0), "texture stream of 15 bytes does not fit a DXT5 image of (4,4): cleared\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OglLines lines;
        MKVDTex* tex = Load(c.spec, c.node);
        ASSERT_NE(tex->GetTexture(), nullptr);
        EXPECT_FALSE(tex->GetTexture()->IsCompressed());
        EXPECT_EQ(ReadBack(*tex, c.format, GL_UNSIGNED_BYTE, c.bytesPerPixel), c.expected);
        if (c.line == nullptr) {
            EXPECT_TRUE(lines.lines().empty()) << lines.lines().front();
        } else {
            EXPECT_EQ(lines.lines().size(), 1u);
            EXPECT_TRUE(lines.has(c.line)) << (lines.lines().empty() ? "no line" : lines.lines().front());
        }
    }

    // A kept CPU image refilled from a node the archive's "spec" does not cover is
    // cleared, not left with the pixels it held.
    base().SetKeepPixels(true);
    MKVDTex* kept = Load("common", textureNode(2, 1, "RGBA8", {9, 9, 9, 9, 9, 9, 9, 9}));
    kept->ReloadImage(Node("psp", textureNode(2, 1, "RGBA8", {9, 9, 9, 9, 9, 9, 9, 9})));
    EXPECT_EQ(Bytes(kept->GetTexture()->GetPixels(), kept->GetTexture()->GetPixels() + 8), Bytes(8, 0));
    EXPECT_EQ(ReadBack(*kept, GL_RGBA, GL_UNSIGNED_BYTE, 4), Bytes(8, 0));
}

// Random S3TC blocks of one format, every colour block with c0 > c1.
Bytes RandomBlocks(std::size_t blockBytes, int count, std::mt19937& rng)
{
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes out;
    for (int i = 0; i < count; ++i) {
        for (std::size_t b = 0; b + 8 < blockBytes; ++b)
            out.push_back(std::uint8_t(byte(rng)));
        std::uint16_t c0 = std::uint16_t(byte(rng) << 8 | byte(rng));
        std::uint16_t c1 = std::uint16_t(byte(rng) << 8 | byte(rng));
        if (c0 == c1)
            c0 ^= 0x8000;
        if (c0 < c1)
            std::swap(c0, c1);
        out.insert(out.end(), {std::uint8_t(c0), std::uint8_t(c0 >> 8), std::uint8_t(c1), std::uint8_t(c1 >> 8)});
        for (int row = 0; row < 4; ++row)
            out.push_back(std::uint8_t(byte(rng)));
    }
    return out;
}

TEST_F(KVDTexTest, CompressedNodesPassThrough)
{
    ASSERT_TRUE(base().SupportDXT5()) << "the context lacks S3TC";
    std::mt19937 rng(4115);
    // The probe takes ETC from OpenGL ES names only; desktop GL has ETC2
    // with the ES3 compatibility.
    MOGLCapabilities caps = base().GetCapabilities();
    caps.etc = GLEW_ARB_ES3_compatibility;
    base().SetCapabilities(caps);
    struct Case {
        const char* type;
        GLenum format;
        int width;
        int height;
        std::size_t bytes;  // computed by hand from the block sizes
        bool supported;
    };
    const Case cases[] = {
        {"DXT1", GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 8, 4, 16, base().SupportDXT1()},
        {"DXT3", GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 4, 8, 32, base().SupportDXT3()},
        {"DXT5", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 6, 5, 64, base().SupportDXT5()},
        {"BC7", GL_COMPRESSED_RGBA_BPTC_UNORM, 4, 4, 16, base().SupportBPTC()},
        {"ETC1", GL_COMPRESSED_RGB8_ETC2, 8, 8, 32, base().SupportETC()},
        {"ASTC_4BPP", GL_COMPRESSED_RGBA_ASTC_6x6_KHR, 7, 6, 32, base().SupportASTC()},
    };
    for (const Case& c : cases) {
        if (!c.supported)
            continue;
        SCOPED_TRACE(c.type);
        Bytes blocks(c.bytes);
        for (unsigned char& b : blocks)
            b = std::uint8_t(rng());
        KVDWriterValue node = textureNode(c.width, c.height, c.type, blocks);
        node["ast"] = true;
        MKVDTex* tex = Load("win", node);
        ASSERT_NE(tex->GetTexture(), nullptr);
        EXPECT_TRUE(tex->GetTexture()->IsCompressed());
        EXPECT_TRUE(tex->GetTexture()->HasSideBySideAlpha());
        EXPECT_EQ(tex->GetTexture()->GetInternalFormat(), c.format);
        EXPECT_EQ(ReadCompressed(*tex), blocks);
    }

    // The side-by-side flag belongs to compressed textures only.
    KVDWriterValue rgba = textureNode(1, 1, "RGBA8", {1, 2, 3, 4});
    rgba["ast"] = true;
    EXPECT_FALSE(Load("win", rgba)->GetTexture()->HasSideBySideAlpha());
}

// Without S3TC a DXT node becomes an RGBA texture of the decoded pixels,
// which equal the GPU's own decode of the same blocks: exactly at the
// endpoints, within 1 where the GPU may round an interpolation.
TEST_F(KVDTexTest, SoftwareDecodeMatchesTheGpu)
{
    ASSERT_TRUE(base().SupportDXT5()) << "the context lacks S3TC";
    std::mt19937 rng(4116);
    const struct {
        const char* type;
        std::size_t blockBytes;
    } formats[] = {{"DXT1", 8}, {"DXT3", 16}, {"DXT5", 16}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.type);
        // 3 x 2 blocks over a 10 x 7 image: edge blocks are clipped.
        const Bytes blocks = RandomBlocks(f.blockBytes, 6, rng);
        KVDWriterValue node = textureNode(10, 7, f.type, blocks);
        node["ast"] = true;
        SetCompressedFormats(true, false);
        MKVDTex* gpu = Load("win", node);
        ASSERT_TRUE(gpu->GetTexture()->IsCompressed());
        SetCompressedFormats(false, false);
        MKVDTex* software = Load("win", node);
        ASSERT_FALSE(software->GetTexture()->IsCompressed());
        EXPECT_EQ(software->GetTexture()->GetInternalFormat(), GLenum(GL_RGBA));
        EXPECT_FALSE(software->GetTexture()->HasSideBySideAlpha());
        const Bytes expected = ReadBack(*gpu, GL_RGBA, GL_UNSIGNED_BYTE, 4);
        const Bytes actual = ReadBack(*software, GL_RGBA, GL_UNSIGNED_BYTE, 4);
        ASSERT_EQ(actual.size(), expected.size());
        int worst = 0;
        for (std::size_t i = 0; i < actual.size(); ++i)
            worst = std::max(worst, std::abs(int(actual[i]) - int(expected[i])));
        EXPECT_LE(worst, 1);
    }
}

// Hand-computed exact sizes: blocks of 8 or 16 bytes over their footprint,
// rounded up; PVRTC at least 8 x 8 (16 x 8 at 2 bits) pixels.
TEST(TextureNodeSizes, CompressedImageBytes)
{
    const struct {
        TexelFormat format;
        int width;
        int height;
        std::uint64_t bytes;
    } cases[] = {
        {TexelFormat::DXT1, 6, 6, 32},        {TexelFormat::DXT3, 4, 4, 16},
        {TexelFormat::DXT5, 5, 3, 32},        {TexelFormat::BC7, 8, 4, 32},
        {TexelFormat::ETC1, 4, 5, 16},        {TexelFormat::ASTC_8BPP, 5, 4, 32},
        {TexelFormat::ASTC_4BPP, 7, 7, 64},   {TexelFormat::ASTC_2BPP, 8, 9, 32},
        {TexelFormat::PVRTC_4BPP, 4, 4, 32},  {TexelFormat::PVRTC_4BPP, 16, 8, 64},
        {TexelFormat::PVRTC_2BPP, 4, 4, 32},  {TexelFormat::PVRTC_2BPP, 32, 16, 128},
        {TexelFormat::DXT1, 0, 4, 0},         {TexelFormat::RGBA8, 4, 4, 0},
        {TexelFormat::ASTC_2BPP, 2147483647, 2147483647, 268435456ull * 268435456ull * 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.format) << " " << c.width << " x " << c.height);
        EXPECT_EQ(compressedImageBytes(c.format, c.width, c.height), c.bytes);
    }
}

TEST_F(KVDTexTest, ReloadOnlyTheSameSizeAndType)
{
    MKVDTex* tex = Load("common", textureNode(2, 1, "RGBA8", {1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_NE(tex->GetTexture(), nullptr);
    EXPECT_EQ(tex->GetTexture()->GetPixels(), nullptr);  // freed after the upload

    // The context lost: no GL texture, no CPU image, until the archive comes again.
    base().InvalidateTextures();
    tex->ReloadImage(Node("common", textureNode(2, 1, "RGBA8", {10, 20, 30, 40, 50, 60, 70, 80})));
    EXPECT_NE(tex->GetTexture()->GetTextureName(), 0u);
    EXPECT_FALSE(tex->GetTexture()->IsDirty());
    EXPECT_EQ(ReadBack(*tex, GL_RGBA, GL_UNSIGNED_BYTE, 4), Bytes({10, 20, 30, 40, 50, 60, 70, 80}));

    const KVDWriterValue others[] = {
        textureNode(1, 2, "RGBA8", Bytes(8, 0xFF)),
        textureNode(2, 1, "RGBX8", Bytes(8, 0xFF)),
        textureNode(2, 1, "RGBA4444", Bytes(4, 0xFF)),
    };
    for (const KVDWriterValue& other : others) {
        OglLines lines;
        tex->ReloadImage(Node("common", other));
        ASSERT_EQ(lines.lines().size(), 1u);
        EXPECT_NE(lines.lines().front().find("MKVDTex::ReloadImage(): texture reload refused: a "), std::string::npos);
        EXPECT_EQ(ReadBack(*tex, GL_RGBA, GL_UNSIGNED_BYTE, 4), Bytes({10, 20, 30, 40, 50, 60, 70, 80}));
    }

    // Refused after a context loss: the next upload takes a cleared image.
    base().InvalidateTextures();
    tex->ReloadImage(Node("common", others[0]));
    ASSERT_NE(tex->GetTexture()->GetPixels(), nullptr);
    EXPECT_EQ(Bytes(tex->GetTexture()->GetPixels(), tex->GetTexture()->GetPixels() + 8), Bytes(8, 0));
}

// A compressed image that is cleared instead of filled (its archive's "spec"
// unknown, a reload of another stream length, a refused reload after a
// context loss) is transparent black: drawn over red it leaves red. The
// blocks below are opaque white when they are used.
TEST_F(KVDTexTest, ClearedCompressedImagesDrawNothing)
{
    ASSERT_TRUE(base().SupportDXT1()) << "the context lacks S3TC";
    struct Format {
        const char* type;
        Bytes white;  // one 4 x 4 block
        bool supported;
    };
    const Format formats[] = {
        // c0 = c1 = white, every index 0.
        {"DXT1", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, true},
        // A constant-colour block of white.
        {"ASTC_8BPP", {0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         base().SupportASTC()},
    };
    // Red, then the texture over the whole screen; the pixel at the centre.
    const auto drawn = [&](MKVDTex* tex) {
        host().WritePixels(std::vector<std::uint32_t>(kWidth * kHeight, 0xFF0000FFu));
        MOGLShader::StartDraw();
        DrawQuad(tex->GetTexture(), 8, 0, ModelQuad(-32, -32, 32, 32, 4, 4));
        MOGLShader::EndDraw();
        return host().Pixel(32, 32);
    };
    for (const Format& f : formats) {
        if (!f.supported)
            continue;
        SCOPED_TRACE(f.type);
        const std::string type = f.type;
        MKVDTex* used = Load("win", textureNode(4, 4, type, f.white));
        EXPECT_TRUE(used->GetTexture()->IsCompressed());
        EXPECT_EQ(drawn(used), 0xFFFFFFFFu);

        OglLines lines;
        MKVDTex* unknownSpec = Load("psp", textureNode(4, 4, type, f.white));
        EXPECT_EQ(drawn(unknownSpec), 0xFF0000FFu) << "unknown spec";
        EXPECT_TRUE(lines.has("Warning!: unsupported q5lib spec: psp\n"));

        Bytes longer = f.white;
        longer.push_back(0xFF);
        used->ReloadImage(Node("win", textureNode(4, 4, type, longer)));
        EXPECT_EQ(drawn(used), 0xFF0000FFu) << "reload of another length";
        EXPECT_TRUE(lines.has("texture stream of " + std::to_string(longer.size()) + " bytes does not fit a " + type +
                              " image of (4,4): cleared\n"));

        // Back to a stream that fits: the texture is the compressed one again.
        used->ReloadImage(Node("win", textureNode(4, 4, type, f.white)));
        EXPECT_TRUE(used->GetTexture()->IsCompressed());
        EXPECT_EQ(drawn(used), 0xFFFFFFFFu) << "reload that fits";

        base().InvalidateTextures();
        used->ReloadImage(Node("win", textureNode(8, 4, type, f.white)));
        EXPECT_EQ(drawn(used), 0xFF0000FFu) << "refused reload after a context loss";
        EXPECT_TRUE(lines.errors().empty()) << lines.errors()[0];
    }
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
}

TEST_F(KVDTexTest, MipMapLevelsAndSamplerState)
{
    OglLines lines;
    KVDWriterValue withoutLevels = textureNode(1, 1, "RGBA8", {1, 2, 3, 4});
    withoutLevels["mipMapLevel"] = 4;
    MKVDTex* tex = Load("win", withoutLevels);
    EXPECT_EQ(tex->GetMipMapLevel(), 4);
    ASSERT_EQ(lines.lines().size(), 2u);
    EXPECT_TRUE(lines.has("MKVDTex::MKVDTex(): *** mip map level: 4\n"));
    EXPECT_TRUE(lines.has("MKVDTex::MKVDTex(): assert(false)"));

    KVDWriterValue withLevels = textureNode(1, 1, "RGBA8", {1, 2, 3, 4});
    withLevels["mipMapLevel"] = 2;
    withLevels["mipMap"].toArray();
    withLevels["mipMap"].add(textureNode(1, 1, "RGBA8", {1, 2, 3, 4}));
    EXPECT_EQ(Load("win", withLevels)->GetMipMapLevel(), 2);
    EXPECT_EQ(lines.lines().size(), 3u);
    EXPECT_EQ(Load("win", textureNode(1, 1, "RGBA8", {1, 2, 3, 4}))->GetMipMapLevel(), 1);

    // The selectors are the texture's again whenever it is bound.
    tex->SetFilter(1, 1);
    tex->SetWrap(2, 1);
    tex->GetTexture()->SetFilter(0, 0);
    tex->GetTexture()->SetWrap(0, 0);
    tex->ApplySamplerState();
    EXPECT_EQ(tex->GetTexture()->GetMinFilter(), 1);
    EXPECT_EQ(tex->GetTexture()->GetMagFilter(), 1);
    EXPECT_EQ(tex->GetTexture()->GetWrapS(), 2);
    EXPECT_EQ(tex->GetTexture()->GetWrapT(), 1);
}

// Values of the wrong kind read as absent: never handed to the container as
// what they are not (which the debug flavours stop on).
TEST_F(KVDTexTest, WrongKindsReadAsAbsent)
{
    KVDWriterValue node;
    node["width"] = 2;
    node["height"] = 1;
    node["type"] = 7;
    node["pixel"] = "not a stream";
    OglLines lines;
    MKVDTex* untyped = Load("win", node);
    ASSERT_NE(untyped->GetTexture(), nullptr);
    EXPECT_TRUE(lines.has("unrecognized texture format: \n"));
    EXPECT_EQ(ReadBack(*untyped, GL_RGB, GL_UNSIGNED_BYTE, 3), Bytes(6, 0));

    KVDWriterValue ci8;
    ci8["width"] = 2;
    ci8["height"] = 1;
    ci8["type"] = "CI8";
    ci8["pixel"].toArray();
    ci8["pal"] = 12;
    EXPECT_EQ(ReadBack(*Load("common", ci8), GL_RGBA, GL_UNSIGNED_BYTE, 4), Bytes(8, 0));

    KVDWriterValue rgba = textureNode(1, 1, "RGBA8", {1, 2, 3, 4});
    rgba["ast"].toObject();
    rgba["mipMapLevel"] = "4";
    EXPECT_EQ(ReadBack(*Load("common", rgba), GL_RGBA, GL_UNSIGNED_BYTE, 4), Bytes({1, 2, 3, 4}));
}

TEST_F(KVDTexTest, DestructionReleasesTheTexture)
{
    const std::size_t before = base().GetTextureCount();
    auto tex = std::make_unique<MKVDTex>(Node("win", textureNode(1, 1, "RGBA8", {1, 2, 3, 4})));
    const GLuint name = tex->GetTexture()->GetTextureName();
    EXPECT_TRUE(glIsTexture(name));
    EXPECT_EQ(base().GetTextureCount(), before + 1);
    tex.reset();
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(base().GetTextureCount(), before);
}

// A size the state object refuses leaves no texture, and every operation
// on it does nothing.
TEST_F(KVDTexTest, RefusedSizeLeavesNoTexture)
{
    const std::size_t before = base().GetTextureCount();
    MKVDTex* tex = Load("win", textureNode(0, 4, "RGBA8", {}));
    EXPECT_EQ(tex->GetTexture(), nullptr);
    tex->ReloadImage(Node("win", textureNode(0, 4, "RGBA8", {})));
    tex->SetFilter(1, 1);
    tex->ApplySamplerState();
    EXPECT_EQ(base().GetTextureCount(), before);
}

}  // namespace
}  // namespace orvel_test
