// Drawing through the sprite renderer: where quads land, the blend numbers'
// arithmetic, the buffer ring, the host's bindings, and refused programs.
#include "OglFixture.h"
#include "ogl/MOGLShader.h"
#include "ogl/ShaderIds.h"
#include "ogl/SpriteBlend.h"

namespace orvel_test {
namespace {

GLint Integer(GLenum name)
{
    // Starts at 0, so a query that writes nothing reads as 0.
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Channels apart by at most one.
::testing::AssertionResult Near(std::uint32_t got, std::uint32_t expected)
{
    // The four bytes are compared one by one: 0x806666FF passes against 0x816567FF but fails
    // against 0x826666FF on the top byte.
    for (int shift = 0; shift < 32; shift += 8) {
        int a = static_cast<int>((got >> shift) & 255);
        int b = static_cast<int>((expected >> shift) & 255);
        if (a - b > 1 || b - a > 1) {
            char text[64];
            std::snprintf(text, sizeof text, "got %08x, expected %08x", got, expected);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_F(OglTest, QuadsLandWhereTheModelSpaceSays)
{
    // Texels, top row first: red, green / blue, white.
    MOGLTexture* tex = RgbaTexture(2, 2, {0xFF0000FFu, 0x00FF00FFu, 0x0000FFFFu, 0xFFFFFFFFu});
    MOGLShader::StartDraw();
    DrawQuad(tex, 8, SPRITE_BLEND_NONE, ModelQuad(-32, -32, 0, 0, 2, 2));
    MOGLShader::EndDraw();
    const std::uint32_t texels[4] = {0xFF0000FFu, 0x00FF00FFu, 0x0000FFFFu, 0xFFFFFFFFu};
    // The 2 x 2 texture covers the top-left 32 x 32 screen pixels, 16 per texel, and the rest
    // stays cleared to 0; pixel (20, 5) reads texel (5 / 16) x 2 + 20 / 16 = 1, green.
    const std::vector<std::uint32_t> pixels = host().ReadPixels();
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            std::uint32_t expected = 0;
            if (x < 32 && y < 32)
                expected = texels[(y / 16) * 2 + x / 16];
            ASSERT_EQ(ScreenPixel(pixels, x, y), expected) << x << "," << y;
        }
    }
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
}

// ADD and SUBTRACT also weigh the source by its alpha: red 204 x 0.502 + 51 = 153, and blue 153 -
// 51 x 0.502 = 127; NONE writes the texel as it is, alpha 128 included.
TEST_F(OglTest, BlendNumbersOverAKnownBackground)
{
    struct Case {
        int blend;
        int program;
        std::uint32_t expected;
    } cases[] = {
        {SPRITE_BLEND_ALPHA, 8, 0x806666FFu},            // (128, 102, 102, 255)
        {SPRITE_BLEND_ADD, 8, 0x9999B3FFu},              // (153, 153, 179, 255)
        {SPRITE_BLEND_SUBTRACT, 8, 0x00337FFFu},         // (0, 51, 127, 255)
        {SPRITE_BLEND_MULTIPLY, 10, 0x2E475CFFu},        // (46, 71, 92, 255)
        {SPRITE_BLEND_SCREEN, 10, 0x8585A3FFu},          // (133, 133, 163, 255)
        {SPRITE_BLEND_INVERSE_SUBTRACT, 9, 0x191933FFu}, // (25, 25, 51, 255)
        {SPRITE_BLEND_NONE, 8, 0xCC663380u},             // (204, 102, 51, 128)
    };
    MOGLTexture* tex = RgbaTexture(1, 1, {0xCC663380u});
    for (const Case& c : cases) {
        // The background is reset before each case so that blends don't stack. With ALPHA, alpha
        // 128 weighs the texel at about half: red 204 x 0.502 + 51 x 0.498 = 128, green stays 102,
        // blue 51 x 0.502 + 153 x 0.498 = 102.
        glClearColor(51 / 255.0f, 102 / 255.0f, 153 / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        MOGLShader::StartDraw();
        DrawQuad(tex, c.program, c.blend, ModelQuad(-32, -32, 32, 32, 1, 1));
        MOGLShader::EndDraw();
        // Near allows one step per channel, to absorb rounding.
        EXPECT_TRUE(Near(host().Pixel(20, 40), c.expected)) << "blend " << c.blend;
    }
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
}

TEST_F(OglTest, EveryDrawOfALongFrameHasItsOwnBuffers)
{
    // The host's vertex array and buffers, which the frame must hand back.
    GLuint hostArray = 0;
    GLuint hostBuffers[2] = {0, 0};
    glGenVertexArrays(1, &hostArray);
    glBindVertexArray(hostArray);
    glGenBuffers(2, hostBuffers);
    glBindBuffer(GL_ARRAY_BUFFER, hostBuffers[0]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, hostBuffers[1]);

    MOGLTexture* tex = RgbaTexture(1, 1, {0xFFFFFFFFu});
    // 300 quads of 2 x 2 pixels on a 64 x 64 screen (a 32 x 32 grid), each
    // with its own colour: more draws than the ring has buffer pairs.
    const int quads = 300;
    // Each index below 65536 gets its own colour: red is i & 255, green its complement, blue i >>
    // 8; quad 299 is 0x2BD401FF.
    auto colourOf = [](int i) {
        return (static_cast<std::uint32_t>(i & 255) << 24) | (static_cast<std::uint32_t>(255 - (i & 255)) << 16) |
               (static_cast<std::uint32_t>(i >> 8) << 8) | 0xFFu;
    };
    MOGLShader::StartDraw();
    // Inside the frame, the renderer's own vertex array is bound instead of the host's.
    EXPECT_EQ(Integer(GL_VERTEX_ARRAY_BINDING), static_cast<GLint>(MOGLShader::VertexArray()));
    for (int i = 0; i < quads; ++i) {
        // Column i % 32 and row i / 32 are shifted by -32, so quad 0 starts at screen pixel (0,
        // 0); the 300 quads fill grid rows 0 to 9, the last row holding 12 quads.
        const float x = static_cast<float>((i % 32) * 2 - 32);
        const float y = static_cast<float>((i / 32) * 2 - 32);
        DrawQuad(tex, 8, SPRITE_BLEND_NONE, ModelQuad(x, y, x + 2, y + 2, 1, 1, colourOf(i)));
    }
    EXPECT_EQ(gOGLCounters.drawCalls, static_cast<std::uint32_t>(quads));
    // The ring index advances once per draw and wraps at RING_PAIRS, so after 300 draws it is 300
    // mod RING_PAIRS.
    EXPECT_EQ(MOGLShader::RingIndex(), quads % MOGLShader::RING_PAIRS);
    MOGLShader::EndDraw();

    // EndDraw must restore the host's vertex array and both of its buffer bindings.
    EXPECT_EQ(static_cast<GLuint>(Integer(GL_VERTEX_ARRAY_BINDING)), hostArray);
    EXPECT_EQ(static_cast<GLuint>(Integer(GL_ARRAY_BUFFER_BINDING)), hostBuffers[0]);
    EXPECT_EQ(static_cast<GLuint>(Integer(GL_ELEMENT_ARRAY_BUFFER_BINDING)), hostBuffers[1]);

    const std::vector<std::uint32_t> pixels = host().ReadPixels();
    for (int i = 0; i < quads; ++i) {
        const int x = (i % 32) * 2;
        const int y = (i / 32) * 2;
        for (int dy = 0; dy < 2; ++dy) {
            for (int dx = 0; dx < 2; ++dx)
                ASSERT_EQ(ScreenPixel(pixels, x + dx, y + dy), colourOf(i)) << "quad " << i;
        }
    }
    // Pixel (63, 63) lies in grid row 31, past the last quad, so it stays cleared.
    EXPECT_EQ(ScreenPixel(pixels, 63, 63), 0u);
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &hostArray);
    glDeleteBuffers(2, hostBuffers);
}

TEST_F(OglTest, ProgramsOutsideTheCatalogueDrawNothing)
{
    MOGLTexture* tex = RgbaTexture(1, 1, {0xFFFFFFFFu});
    OglLines lines;
    MOGLShader::StartDraw();
    // SPRITE2_ID_MAX is the first id outside the catalogue; both ids are refused and logged, and
    // neither counts as a draw.
    for (int program : {static_cast<int>(SPRITE2_ID_MAX), 100000})
        DrawQuad(tex, program, SPRITE_BLEND_NONE, ModelQuad(-32, -32, 32, 32, 1, 1));
    EXPECT_EQ(gOGLCounters.drawCalls, 0u);
    // The first draw of a program links it; the next finds it linked.
    DrawQuad(tex, 8, SPRITE_BLEND_NONE, ModelQuad(-32, -32, 32, 32, 1, 1));
    const GLint program = Integer(GL_CURRENT_PROGRAM);
    EXPECT_NE(program, 0);
    // Program -1 with blend -1 still draws and keeps the program bound by the previous draw; it
    // logs nothing, so the error count stays at two.
    DrawQuad(tex, -1, -1, ModelQuad(-32, -32, 32, 32, 1, 1));
    EXPECT_EQ(Integer(GL_CURRENT_PROGRAM), program);
    MOGLShader::EndDraw();
    EXPECT_EQ(gOGLCounters.drawCalls, 2u);
    EXPECT_TRUE(lines.hasError("failed: extract_Shd_Sprite2_id(1661)\n"));
    EXPECT_TRUE(lines.hasError("failed: extract_Shd_Sprite2_id(100000)\n"));
    EXPECT_EQ(lines.errors().size(), 2u);
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));

    // Outside a frame nothing is drawn either.
    DrawQuad(tex, 8, SPRITE_BLEND_NONE, ModelQuad(-32, -32, 32, 32, 1, 1));
    EXPECT_EQ(gOGLCounters.drawCalls, 2u);
}

TEST_F(OglTest, MipMapFilterSelectorsSampleLevelZero)
{
    MOGLTexture* tex = RgbaTexture(2, 1, {0xFF0000FFu, 0x0000FFFFu});
    MOGLShader::StartDraw();
    for (int selector = 0; selector <= 5; ++selector) {
        tex->SetFilter(selector, selector);
        // The two texels stretch over 64 columns, so the seam is at x 32, and x 2 and x 61 sit
        // deep inside each half.
        DrawQuad(tex, 8, SPRITE_BLEND_NONE, ModelQuad(-32, -32, 32, 32, 2, 1));
        // Far from the seam every filter gives the texel itself, never the
        // black of an incomplete texture.
        EXPECT_EQ(host().Pixel(2, 30), 0xFF0000FFu) << selector;
        EXPECT_EQ(host().Pixel(61, 30), 0x0000FFFFu) << selector;
    }
    MOGLShader::EndDraw();
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
}

TEST_F(OglTest, ErrorCheckReportsEachPendingError)
{
    OglLines lines;
    EXPECT_FALSE(MOGLShader::CheckGLErrorCore("dir/Caller.cpp", 12, "Caller::Run", "glNothing"));
    // 0x7FFF is no valid capability, so glEnable records GL_INVALID_ENUM for the next check to
    // read.
    glEnable(0x7FFF);
    EXPECT_TRUE(MOGLShader::CheckGLErrorCore("dir/Caller.cpp", 12, "Caller::Run", "glEnable"));
    ASSERT_EQ(lines.errors().size(), 1u);
    // The report drops the "dir/" part of the path and keeps the file name, line, caller and call.
    EXPECT_TRUE(lines.hasError("Caller.cpp(12): Caller::Run(): after glEnable() Error [GL_INVALID_ENUM]\n"));
    // The error was read: the next check finds none.
    EXPECT_FALSE(MOGLShader::CheckGLErrorCore("dir/Caller.cpp", 13, "Caller::Run", "glViewport"));
    EXPECT_EQ(lines.errors().size(), 1u);
}

}  // namespace
}  // namespace orvel_test
