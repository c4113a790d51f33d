// What the modules of the sprite programs compute, read back as pixels and
// compared with the formulas worked out here: the grayscale pre-filter,
// side-by-side alpha, the alpha test, alpha-mask building, and every effect
// of the blend-buffer programs.
#include <cmath>

#include "OglFixture.h"
#include "ogl/MOGLShader.h"
#include "ogl/ShaderIds.h"
#include "ogl/SpriteBlend.h"

namespace orvel_test {
namespace {

::testing::AssertionResult Near(std::uint32_t got, std::uint32_t expected)
{
    // Each of the four bytes is compared on its own, shifting by 0, 8, 16 and 24, and the check
    // passes only when every channel is within 1 of the expected value, which absorbs rounding.
    // For example, a got byte of 0x80 against an expected 0x7F passes, while 0x81 against 0x7F
    // fails.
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

std::uint32_t Pack(double r, double g, double b, double a)
{
    // Each value is clamped to 0..1, scaled by 255 and rounded to nearest, so 0.5 becomes 127.5
    // and then 128, and -0.2 becomes 0.
    auto byte = [](double v) { return static_cast<std::uint32_t>(std::lround(std::fmin(1.0, std::fmax(0.0, v)) * 255.0)); };
    return (byte(r) << 24) | (byte(g) << 16) | (byte(b) << 8) | byte(a);
}

TEST_F(OglTest, SpriteModulesThroughTheDraw)
{
    MOGLShader::StartDraw();
    // Grayscale pre-filter at full rate (the filter colour's alpha byte).
    MOGLTexture* colour = RgbaTexture(1, 1, {0xCC6633FFu});
    const int grayscale = calc_Shd_FS2_index(0, 0, 1, 1, 0, 0);
    // The seventh argument is the filter colour; only its alpha byte is set here.
    base().GetSprite().DrawQuad(colour, grayscale, SPRITE_BLEND_NONE, ModelQuad(-32, -32, 32, 32, 1, 1).data(),
                                base().GetMVP(), 0x000000FFu, false);
    // The weights act on the texel 0xCC6633 read as 0.8, 0.4 and 0.2. The sum is 0.2391 + 0.2346 +
    // 0.0229 = 0.4967, which Pack turns into 127, so the expected pixel is 0x7F7F7FFF.
    const double v = 0.298912 * 0.8 + 0.586611 * 0.4 + 0.114478 * 0.2;
    EXPECT_TRUE(Near(host().Pixel(30, 30), Pack(v, v, v, 1.0)));

    // Side-by-side alpha: the left half's colour, the right half's green.
    MOGLTexture* sideBySide = RgbaTexture(2, 1, {0x2050A0FFu, 0x00600000u});
    const int sideBySideProgram = calc_Shd_FS2_index(1, 0, 0, 1, 0, 0);
    auto left = ModelQuad(-32, -32, 32, 32, 2, 1);
    // Halving u maps the quad onto the left texel only (0..2 texels becomes 0..1), so the colour
    // comes from that texel and the alpha, 0x60, from the right texel's green byte.
    for (SpriteVertex& vertex : left)
        vertex.u /= 2.0f;
    DrawQuad(sideBySide, sideBySideProgram, SPRITE_BLEND_NONE, left);
    EXPECT_EQ(host().Pixel(50, 10), 0x2050A060u);

    // Alpha test: texels whose alpha is not above the reference are dropped.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // The reference 64 is 0x40, so the left texel (alpha 0x40) fails GL_GREATER and leaves the
    // cleared 0 at x = 10, while the right texel (0x41) is drawn at x = 50.
    base().SetAlphaTest(GL_GREATER, 64);
    MOGLTexture* steps = RgbaTexture(2, 1, {0xFFFFFF40u, 0xFFFFFF41u});
    DrawQuad(steps, SPRITE2_ID_ALPHATEST, SPRITE_BLEND_NONE, ModelQuad(-32, -32, 32, 32, 2, 1));
    EXPECT_EQ(host().Pixel(10, 10), 0u);
    EXPECT_EQ(host().Pixel(50, 10), 0xFFFFFF41u);
    // The reference goes back to 0 so the test state is reset for the draw that follows.
    base().SetAlphaTest(GL_GREATER, 0);

    // Mask building writes the alpha into the green channel.
    MOGLTexture* mask = RgbaTexture(1, 1, {0x10203090u});
    DrawQuad(mask, SPRITE2_ID_MOD_BASE + calc_Shd_FSMOD_index(0, 0), SPRITE_BLEND_NONE,
             ModelQuad(-32, -32, 32, 32, 1, 1));
    // Only green changes: 0x10203090 becomes 0x10903090, taking green from the alpha byte 0x90.
    EXPECT_EQ(host().Pixel(30, 30), 0x10903090u);
    MOGLShader::EndDraw();
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
}

// The blend-buffer programs, drawn by hand: a 1 x 1 captured colour D under
// every fragment, a 1 x 1 source S of half alpha, blending off.
class BlendEffectTest : public OglTest {
protected:
    // Builds a raw 1 x 1 GL texture with bytes in R, G, B, A order from 0xRRGGBBAA. Nearest
    // filtering and edge clamping make every coordinate read that single texel.
    GLuint Texture(std::uint32_t rgba)
    {
        const std::uint8_t texel[4] = {static_cast<std::uint8_t>(rgba >> 24), static_cast<std::uint8_t>(rgba >> 16),
                                       static_cast<std::uint8_t>(rgba >> 8), static_cast<std::uint8_t>(rgba)};
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return name;
    }

    std::uint32_t DrawEffect(int effect, GLuint source, GLuint dest)
    {
        // Only the effect argument of the index is non-zero.
        const int n = SPRITE2_ID_FS3_BASE + calc_Shd_FS3_index(0, 0, 0, 0, 0, effect);
        MOGLShader3DSprite2::LoadProgramOne(n);
        const Sprite2ProgramInfo* u = MOGLShader3DSprite2::GetProgramInfo(n);
        EXPECT_NE(u, nullptr) << effect;
        // A missing program fails the expectation above and returns 0, so the pixel comparison
        // fails instead of dereferencing null.
        if (u == nullptr)
            return 0;
        // Clip-space corners with texel coordinates: x, y, z, w, s, t.
        const float quad[4][6] = {{-1, -1, 0, 1, 0, 0}, {1, -1, 0, 1, 1, 0}, {-1, 1, 0, 1, 0, 1}, {1, 1, 0, 1, 1, 1}};
        GLuint vertexArray = 0;
        GLuint buffer = 0;
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STREAM_DRAW);
        glUseProgram(u->program);
        glEnableVertexAttribArray(static_cast<GLuint>(u->a_pos));
        glVertexAttribPointer(static_cast<GLuint>(u->a_pos), 4, GL_FLOAT, GL_FALSE, sizeof quad[0], nullptr);
        // A negative location means the program has no such attribute, so the texture-coordinate
        // stream is skipped.
        if (u->a_texCoord >= 0) {
            glEnableVertexAttribArray(static_cast<GLuint>(u->a_texCoord));
            glVertexAttribPointer(static_cast<GLuint>(u->a_texCoord), 2, GL_FLOAT, GL_FALSE, sizeof quad[0],
                                  reinterpret_cast<const void*>(4 * sizeof(float)));
        }
        const Mat4f identity = mat4Identity();
        // The identity matrix passes the clip-space corners through unchanged.
        glUniformMatrix4fv(u->u_mvpMat, 1, GL_FALSE, identity.m);
        glUniform2f(u->u_texSize, 1.0f, 1.0f);
        // The capture D sits on unit 2 and the source S on unit 0, matching the two sampler
        // uniforms set below.
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, dest);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, source);
        glUniform1i(u->u_texUnitId, 0);
        glUniform1i(u->u_texUnitIdDest, 2);
        glUniform2f(u->u_texSizeDest, 64.0f, 64.0f);
        glUniform2f(u->u_texCoordDest, 0.0f, 0.0f);
        // With a 1 x 1 uniform capture, mosaic and blur read the same colour wherever they sample,
        // which is why effectOf returns d for them.
        const float mosaic[4] = {1.0f, 1.0f, 0.0f, 0.0f};
        const float blur[4] = {1.0f / 64.0f, 0.0f, 0.0f, 0.0f};
        glUniform4fv(u->u_texMosaicParam, 1, mosaic);
        glUniform4fv(u->u_texBlurParam, 1, blur);
        // With blending off, the pixel is exactly the program's output, so the mix over D happens
        // in the shader.
        glDisable(GL_BLEND);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glUseProgram(0);
        glBindVertexArray(0);
        glDeleteBuffers(1, &buffer);
        glDeleteVertexArrays(1, &vertexArray);
        return host().Pixel(32, 32);
    }
};

// These are reference formulas per channel, with d the capture and s the source, both in 0..1. For
// effect 3 with d = 0.2 and s = 0.8, d < 0.5 gives 2 * 0.2 * 0.8 = 0.32.
double effectOf(int effect, double d, double s, double destLuma)
{
    switch (effect) {
    case 1: return std::fmin(1.0, d + s);
    case 2: return std::fmax(0.0, d + s - 1.0);
    case 3: return d < 0.5 ? 2 * d * s : 1 - 2 * (1 - d) * (1 - s);
    case 4: return s < 0.5 ? 2 * d * s : 1 - 2 * (1 - d) * (1 - s);
    case 5: return std::pow(d, s > 0.5 ? 0.5 / s : 2 * (1 - s));
    // The s < 1 guard keeps d / (1 - s) from dividing by zero.
    case 6: return std::fmin(1.0, s < 1 ? d / (1 - s) : 1.0);
    case 7: return std::fmax(0.0, s > 0 ? 1 - (1 - d) / s : 0.0);
    case 8: return std::fmax(d, s);
    case 9: return std::fmin(d, s);
    case 10: return std::fabs(d - s);
    case 11: return d + s - 2 * s * d;
    // Effect 12 scales the same capture luma by each source channel.
    case 12: return destLuma * s;
    default: return d;  // mosaic and blur of a uniform capture: the capture itself
    }
}

TEST_F(BlendEffectTest, EveryEffectMixesItsResultOverTheCapture)
{
    // These are the bytes of 0xCC6633 and 0x336699 divided by 255.
    const double S[3] = {0.8, 0.4, 0.2};
    const double D[3] = {0.2, 0.4, 0.6};
    const double alpha = 128.0 / 255.0;
    const GLuint source = Texture(0xCC663380u);
    const GLuint dest = Texture(0x336699FFu);
    const double destLuma = 0.298912 * D[0] + 0.586611 * D[1] + 0.114478 * D[2];
    for (int effect = 0; effect < BBMBLEND_COUNT; ++effect) {
        double out[3];
        for (int c = 0; c < 3; ++c) {
            const double r = effectOf(effect, D[c], S[c], destLuma);
            // Effect 0 expects the plain source colour. Every other effect mixes its result over D
            // by the source alpha; for effect 1 red, r = 1.0 and out = 0.2 + 0.8 * 0.502 = 0.6016,
            // which packs to 0x99.
            out[c] = effect == 0 ? S[c] : D[c] + (r - D[c]) * alpha;
        }
        // The output alpha is expected to be the source's 0x80.
        EXPECT_TRUE(Near(DrawEffect(effect, source, dest), Pack(out[0], out[1], out[2], alpha))) << "effect " << effect;
    }
    glDeleteTextures(1, &source);
    glDeleteTextures(1, &dest);
    // Reports any GL error left by the loop above.
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace orvel_test
