// Textures: sizes and byte accounting, uploads of odd sizes under the host's
// unpack state, keeping and freeing CPU images, upload failures, refused
// sizes, and the core profile's substitutes for luminance textures.
#include <cstring>

#include "OglFixture.h"
#include "ogl/MOGLShader.h"
#include "ogl/ShaderIds.h"

namespace orvel_test {
namespace {

// Every expected byte count follows from width, height and the channel and packing flags; the
// base's running total rises at each create and drops at each release.
TEST_F(OglTest, SizesAndByteAccounting)
{
    const std::int64_t before = base().GetTextureBytes();
    // With channel setting 1 and no packing each texel takes four bytes: 64 x 4 = 256 bytes a row,
    // 256 x 32 = 8192 in all, and all of it goes into the base's total.
    MOGLTexture* rgba = base().CreateTexture(64, 32, 1, false, false, false, false, false, false);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(rgba->GetRowBytes(), 256);
    EXPECT_EQ(rgba->GetImageBytes(), 8192);
    EXPECT_EQ(base().GetTextureBytes(), before + 8192);
    EXPECT_TRUE(rgba->IsDirty());
    // Nothing reaches GL before AttachTexture, so a new texture is dirty and has no GL name.
    EXPECT_EQ(rgba->GetTextureName(), 0u);
    // CPU images start cleared.
    for (int i = 0; i < rgba->GetImageBytes(); ++i)
        ASSERT_EQ(rgba->GetPixels()[i], 0) << i;

    // Channel setting 0 with the packed flag is 16-bit RGB at two bytes a texel: 5 x 2 = 10 bytes
    // a row and 10 x 3 = 30 in all, the 30 in the total below.
    MOGLTexture* rgb565 = base().CreateTexture(5, 3, 0, true, false, false, true, false, false);
    EXPECT_EQ(rgb565->GetInternalFormat(), GLenum(GL_RGB));
    EXPECT_EQ(rgb565->GetPixelType(), GLenum(GL_UNSIGNED_SHORT_5_6_5));
    EXPECT_EQ(rgb565->GetRowBytes(), 10);

    // The row bytes come out as the 32768 given bytes over the 256 rows, 128, and the total grows
    // by exactly the given size.
    MOGLTexture* dxt = base().CreateCompressedTexture(256, 256, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 32768, false);
    ASSERT_NE(dxt, nullptr);
    EXPECT_EQ(dxt->GetRowBytes(), 128);
    EXPECT_TRUE(dxt->IsCompressed());
    EXPECT_EQ(base().GetTextureBytes(), before + 8192 + 30 + 32768);

    // The fifth flag sets the min filter and the T wrap to 1; channel setting 1 with the packed
    // flag uploads as GL_RGB5_A1 at two bytes a texel, 4 x 4 x 2 = 32 bytes, the 32 in the total
    // below.
    MOGLTexture* target = base().CreateTexture(4, 4, 1, false, true, false, true, false, false);
    EXPECT_EQ(target->GetMinFilter(), 1);
    EXPECT_EQ(target->GetWrapT(), 1);
    EXPECT_EQ(target->GetUploadFormat(), GLenum(GL_RGB5_A1));

    // The first release succeeds and takes its 30 bytes off the total; releasing the same pointer
    // again returns false and changes nothing.
    EXPECT_TRUE(base().ReleaseTexture(rgb565));
    EXPECT_FALSE(base().ReleaseTexture(rgb565));
    EXPECT_EQ(base().GetTextureBytes(), before + 8192 + 32768 + 32);
    // Three textures remain: the RGBA one, the compressed one and the 4 x 4 one.
    EXPECT_EQ(base().GetTextureCount(), 3u);
}

// Zero or negative sides, a side past the GL cap, a compressed image of zero height and one of
// zero bytes are each refused with one error line and no bytes counted.
TEST_F(OglTest, SizesFromArchivesAreChecked)
{
    OglLines lines;
    const int max = base().GetCapabilities().maxTextureSize;
    const std::int64_t before = base().GetTextureBytes();
    EXPECT_EQ(base().CreateTexture(0, 4, 1, false, false, false, false, false, false), nullptr);
    EXPECT_EQ(base().CreateTexture(4, -1, 1, false, false, false, false, false, false), nullptr);
    EXPECT_EQ(base().CreateTexture(max + 1, 1, 1, false, false, false, false, false, false), nullptr);
    EXPECT_EQ(base().CreateCompressedTexture(4, 0, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 8, false), nullptr);
    EXPECT_EQ(base().CreateCompressedTexture(4, 4, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, false), nullptr);
    // Within GL's limits, but more bytes than a 32-bit size can carry.
    MOGLCapabilities caps = base().GetCapabilities();
    // With the cap raised each side passes, but 65536 x 65536 texels at four bytes are 2^34 bytes,
    // past what 32 bits can hold.
    caps.maxTextureSize = 65536;
    base().SetCapabilities(caps);
    EXPECT_EQ(base().CreateTexture(65536, 65536, 1, false, false, false, false, false, false), nullptr);
    EXPECT_EQ(base().GetTextureBytes(), before);
    EXPECT_EQ(base().GetTextureCount(), 0u);
    // Six refusals in all, one error line each.
    EXPECT_EQ(lines.errors().size(), 6u);
}

TEST_F(OglTest, OddSizesUploadTightUnderTheHostsUnpackState)
{
    // The host's unpack state, which an upload must neither use nor change.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    // A row length of 7 and a skipped row would misplace texels if the upload used the host's
    // unpack state instead of packing rows tightly.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 1);
    GLuint unpackBuffer = 0;
    // While a buffer is bound to GL_PIXEL_UNPACK_BUFFER, GL reads the data pointer as an offset
    // into that buffer, so the upload has to read from the CPU image regardless.
    glGenBuffers(1, &unpackBuffer);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpackBuffer);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, 64, nullptr, GL_STREAM_DRAW);

    // The rows of every case are narrower than the host's alignment of 8 or not a multiple of it,
    // e.g. RGB8 3x3 has 9-byte rows; with luminance set, channel settings 0, 1 and 2 mean L, LA
    // and A.
    struct Case {
        const char* name;
        int width, height, channels;
        bool luminance, packed16, alpha4444;
        GLenum readFormat, readType;
        int bytes;
    } cases[] = {
        {"L8 3x3", 3, 3, 0, true, false, false, GL_LUMINANCE, GL_UNSIGNED_BYTE, 9},
        {"A8L8 3x2", 3, 2, 1, true, false, false, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 12},
        {"A8 5x1", 5, 1, 2, true, false, false, GL_ALPHA, GL_UNSIGNED_BYTE, 5},
        {"RGB565 3x2", 3, 2, 0, false, true, false, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 12},
        {"RGBA4444 1x3", 1, 3, 1, false, true, true, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 6},
        {"RGB8 3x3", 3, 3, 0, false, false, false, GL_RGB, GL_UNSIGNED_BYTE, 27},
    };
    for (const Case& c : cases) {
        MOGLTexture* tex = base().CreateTexture(c.width, c.height, c.channels, false, false, c.luminance, c.packed16,
                                                c.alpha4444, false);
        ASSERT_NE(tex, nullptr) << c.name;
        ASSERT_EQ(tex->GetImageBytes(), c.bytes) << c.name;
        std::vector<std::uint8_t> image(static_cast<size_t>(c.bytes));
        for (int i = 0; i < c.bytes; ++i)
            image[static_cast<size_t>(i)] = static_cast<std::uint8_t>(17 + 29 * i);
        std::memcpy(tex->GetPixels(), image.data(), image.size());
        ASSERT_TRUE(tex->AttachTexture()) << c.name;
        EXPECT_EQ(tex->GetPixels(), nullptr) << c.name;  // freed after the upload

        // Readback goes to client memory with tight rows so it lines up byte for byte with the
        // image.
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Sixteen guard bytes of 0xEE show whether GL wrote past the image size.
        std::vector<std::uint8_t> back(image.size() + 16, 0xEE);
        glBindTexture(GL_TEXTURE_2D, tex->GetTextureName());
        glGetTexImage(GL_TEXTURE_2D, 0, c.readFormat, c.readType, back.data());
        EXPECT_TRUE(std::equal(image.begin(), image.end(), back.begin())) << c.name;
        EXPECT_EQ(back[image.size()], 0xEE) << c.name;
    }
    // After all six uploads the host's unpack values and buffer binding are still the ones it set.
    GLint value = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &value);
    EXPECT_EQ(value, 8);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &value);
    EXPECT_EQ(value, 7);
    glGetIntegerv(GL_UNPACK_SKIP_ROWS, &value);
    EXPECT_EQ(value, 1);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &value);
    EXPECT_EQ(static_cast<GLuint>(value), unpackBuffer);
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
    // GL's defaults go back so that later tests start from them.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glDeleteBuffers(1, &unpackBuffer);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
}

TEST_F(OglTest, FailedUploadIsReportedAndStaysDirty)
{
    OglLines lines;
    // Seven bytes cannot be a 4 x 4 DXT1 image (eight are).
    MOGLTexture* tex = base().CreateCompressedTexture(4, 4, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 7, false);
    ASSERT_NE(tex, nullptr);
    // The pointer is kept to show that a failed upload neither frees nor replaces the CPU image.
    const void* pixels = tex->GetPixels();
    EXPECT_FALSE(tex->AttachTexture());
    EXPECT_TRUE(tex->IsDirty());
    EXPECT_EQ(tex->GetTextureName(), 0u);
    EXPECT_EQ(tex->GetPixels(), pixels);
    // Three lines: the GL error after glCompressedTexImage2D, the failure itself, and the
    // parameters that were passed.
    ASSERT_EQ(lines.errors().size(), 3u);
    EXPECT_NE(lines.errors()[0].find("after glCompressedTexImage2D() Error [GL_INVALID_VALUE]\n"), std::string::npos);
    EXPECT_TRUE(lines.hasError("MOGLTexture::AttachTexture(): AttachTexture(): failed to glTexImage2D().\n"));
    char expected[128];
    // The parameter line gives the compressed format, 0 as the second format, GL_UNSIGNED_BYTE,
    // the 4 x 4 size and the address of the CPU image.
    std::snprintf(expected, sizeof expected, "fmt=%d, fmt2=0, type=%d, size.x=4, size.y=4, pixels=%p\n",
                  GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_UNSIGNED_BYTE, pixels);
    EXPECT_TRUE(lines.hasError(expected)) << lines.errors()[2];
    // The texture code took GL's error when it logged it, so none is left pending.
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
}

TEST_F(OglTest, KeptPixelsAndInvalidationUploadAgainAtTheNextDraw)
{
    // With keep-pixels on the CPU image outlives the upload, so it is there to upload again after
    // invalidation.
    base().SetKeepPixels(true);
    MOGLTexture* tex = RgbaTexture(1, 1, {0x20408060u});
    ASSERT_TRUE(tex->AttachTexture());
    ASSERT_NE(tex->GetPixels(), nullptr);
    const GLuint first = tex->GetTextureName();
    // Never attached: invalidation must leave its CPU image in place.
    MOGLTexture* never = base().CreateTexture(1, 1, 1, false, false, false, false, false, false);

    // Invalidation deletes the GL texture, clears its name and marks both textures dirty.
    base().InvalidateTextures();
    EXPECT_TRUE(tex->IsDirty());
    EXPECT_EQ(tex->GetTextureName(), 0u);
    EXPECT_FALSE(glIsTexture(first));
    EXPECT_TRUE(never->IsDirty());
    EXPECT_NE(never->GetPixels(), nullptr);

    // The draw finds the texture dirty and uploads it again from the kept image; the pixel below
    // shows the texel drawn.
    MOGLShader::StartDraw();
    DrawQuad(tex, 8, 8, ModelQuad(-32, -32, 32, 32, 1, 1));
    MOGLShader::EndDraw();
    EXPECT_FALSE(tex->IsDirty());
    EXPECT_NE(tex->GetTextureName(), 0u);
    EXPECT_EQ(this->host().Pixel(10, 10), 0x20408060u);
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
}

// A core profile has no luminance or alpha-only textures: the same texels
// are drawn from red/green storage through a swizzle.
TEST_F(CoreOglTest, LuminanceTexturesDrawThroughSwizzles)
{
    EXPECT_FALSE(base().GetCapabilities().legacyFormats);
    ASSERT_TRUE(base().GetCapabilities().textureSwizzle);
    // Channel setting 0 draws its byte as grey with full alpha, 1 takes grey and alpha from two
    // bytes, 2 takes alpha alone over black: 0x40 gives 0x404040FF, and 0x80, 0x30 give
    // 0x80808030.
    struct Case {
        int channels;
        std::vector<std::uint8_t> texel;
        std::uint32_t expected;  // drawn with blending off
    } cases[] = {
        {0, {0x40}, 0x404040FFu},
        {1, {0x80, 0x30}, 0x80808030u},
        {2, {0x50}, 0x00000050u},
    };
    MOGLShader::StartDraw();
    for (const Case& c : cases) {
        MOGLTexture* tex = base().CreateTexture(1, 1, c.channels, false, false, true, false, false, false);
        ASSERT_NE(tex, nullptr);
        // The texture is still dirty here, so DrawQuad uploads it.
        std::memcpy(tex->GetPixels(), c.texel.data(), c.texel.size());
        DrawQuad(tex, 8, 8, ModelQuad(-32, -32, 32, 32, 1, 1));
        EXPECT_EQ(this->host().Pixel(5, 5), c.expected) << c.channels;
    }
    MOGLShader::EndDraw();
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));

    // Without swizzles the upload fails as any failed upload does.
    MOGLCapabilities caps = base().GetCapabilities();
    // Without swizzles there is no way to draw red or red/green storage as luminance, and the
    // upload is refused.
    caps.textureSwizzle = false;
    base().SetCapabilities(caps);
    OglLines lines;
    MOGLTexture* tex = base().CreateTexture(1, 1, 0, false, false, true, false, false, false);
    EXPECT_FALSE(tex->AttachTexture());
    EXPECT_TRUE(tex->IsDirty());
    // The error is the same line that any failed upload logs.
    EXPECT_TRUE(lines.hasError("AttachTexture(): failed to glTexImage2D().\n"));
}

}  // namespace
}  // namespace orvel_test
