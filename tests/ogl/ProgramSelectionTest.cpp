// The program and blend numbers of a batch, by texture, draw flags, blend
// word, filter and mask state, with the index formulas worked by hand.
#include <limits>

#include "OglFixture.h"
#include "ogl/BlendModes.h"
#include "ogl/MOGLShader.h"
#include "ogl/SpriteBlend.h"

namespace orvel_test {
namespace {

// The four textures feed the texture terms of the program index. mAlphaOnly must be GL_ALPHA, and
// mSideBySide is a compressed texture created with its last argument true.
class ProgramSelectionTest : public OglTest {
protected:
    void SetUp() override
    {
        OglTest::SetUp();
        if (HasFatalFailure())
            return;
        mPlain = RgbaTexture(1, 1, {0xFFFFFFFFu});
        mOpaque = base().CreateTexture(1, 1, 1, true, false, false, false, false, false);
        mAlphaOnly = base().CreateTexture(1, 1, 2, false, false, true, false, false, false);
        mSideBySide = base().CreateCompressedTexture(8, 4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 32, true);
        // Blend bounds that are no rectangle: the whole screen is captured.
        base().SetBlendBounds(Rect(1.0f, 1.0f, 0.0f, 0.0f));
    }

    std::pair<int, int> Select(MOGLTexture* tex, int flags, int word, float param = 0.0f, int filter = 0)
    {
        // Both outputs start at -1, so a value SelectProgram never writes shows up as -1.
        int program = -1;
        int blend = -1;
        base().SelectProgram(tex, flags, word, param, filter, program, blend);
        return {program, blend};
    }

    MOGLTexture* mPlain = nullptr;
    MOGLTexture* mOpaque = nullptr;
    MOGLTexture* mAlphaOnly = nullptr;
    MOGLTexture* mSideBySide = nullptr;
};

TEST_F(ProgramSelectionTest, NormalGroupWithoutMask)
{
    // The alpha-only case expects 48 + 8, so the test stops if the texture is not GL_ALPHA.
    ASSERT_EQ(mAlphaOnly->GetInternalFormat(), GLenum(GL_ALPHA));
    struct Case {
        MOGLTexture* tex;
        int flags;
        int word;
        int filter;
        // Worked: 104 = 48 * 2 + 8, 152 = 144 + 8 and 32 = 24 + 8. Filter 4 gives the same 8 as no
        // filter.
        int program;  // 144 g + 48 p + 24 f + 8 m + 4 k + q
        int blend;
    } cases[] = {
        {mOpaque, DRAW_FLAG_OPAQUE, BLEND_MODE_NORMAL, 0, 8, SPRITE_BLEND_NONE},
        {mOpaque, 0, BLEND_MODE_NORMAL, 0, 96 + 8, SPRITE_BLEND_ALPHA},
        {mPlain, DRAW_FLAG_OPAQUE, BLEND_MODE_ADD, 0, 8, SPRITE_BLEND_ADD},
        {mPlain, 0, BLEND_MODE_SUBTRACT, 0, 8, SPRITE_BLEND_SUBTRACT},
        {mPlain, 0, BLEND_FLAG_DOUBLE_COLOR | BLEND_MODE_MULTIPLY, 0, 16 + 2,
         SPRITE_BLEND_MULTIPLY},
        {mPlain, 0, BLEND_MODE_SCREEN, 0, 8 + 2, SPRITE_BLEND_SCREEN},
        {mPlain, 0, BLEND_MODE_INVERSE_SUBTRACT, 0, 8 + 1, SPRITE_BLEND_INVERSE_SUBTRACT},
        {mPlain, 0, BLEND_MODE_HIDDEN, 0, 8, SPRITE_BLEND_ALPHA},
        {mPlain, 0, BLEND_MODE_EMBED, 0, 8 + 3, SPRITE_BLEND_EMBED},
        {mPlain, 0, 0x0ff, 0, 16, SPRITE_BLEND_ALPHA},  // mode 0x00f, doubled colour
        {mPlain, DRAW_FLAG_NO_MODULATE, BLEND_FLAG_DOUBLE_COLOR, 0, 0, SPRITE_BLEND_ALPHA},
        {mPlain, 0, BLEND_MODE_NORMAL, FILTER_TYPE_GRAYSCALE, 24 + 8, SPRITE_BLEND_ALPHA},
        {mPlain, 0, BLEND_MODE_NORMAL, 4, 8, SPRITE_BLEND_ALPHA},
        {mAlphaOnly, 0, BLEND_MODE_NORMAL, 0, 48 + 8, SPRITE_BLEND_ALPHA},
        {mSideBySide, 0, BLEND_MODE_NORMAL, 0, 144 + 8, SPRITE_BLEND_ALPHA},
    };
    for (const Case& c : cases) {
        const std::pair<int, int> got = Select(c.tex, c.flags, c.word, 0.0f, c.filter);
        // The word is streamed in hex so a failing case names its bits.
        EXPECT_EQ(got.first, c.program) << std::hex << c.word << " flags " << c.flags;
        EXPECT_EQ(got.second, c.blend) << std::hex << c.word << " flags " << c.flags;
    }
}

TEST_F(ProgramSelectionTest, MaskStatesOverrideTheProgram)
{
    // Stencil mode: while the stencil is written every draw is the alpha
    // test, with the blend of its mode; afterwards the normal programs.
    base().BeginCreateMask(0);
    // While the stencil is written, ADD keeps its blend, but LIGHTEN falls back to the alpha
    // blend.
    EXPECT_EQ(Select(mPlain, 0, BLEND_MODE_ADD), std::make_pair(288, static_cast<int>(SPRITE_BLEND_ADD)));
    EXPECT_EQ(Select(mPlain, 0, BLEND_MODE_LIGHTEN), std::make_pair(288, static_cast<int>(SPRITE_BLEND_ALPHA)));
    base().EndCreateMask(1);
    EXPECT_EQ(Select(mPlain, 0, BLEND_MODE_NORMAL), std::make_pair(8, static_cast<int>(SPRITE_BLEND_ALPHA)));
    base().ClearMask();

    // Alpha-buffer mode: the mask-building programs 289 + 2 b + a.
    base().SetMaskMode(MASK_MODE_ALPHA_BUFFER);
    base().BeginCreateMask(0);
    // BeginCreateMask alone still gives the normal program; the mask-building programs start only
    // after PrepareInnerMask.
    EXPECT_EQ(Select(mPlain, 0, BLEND_MODE_NORMAL).first, 8);
    base().PrepareInnerMask(0);
    EXPECT_EQ(Select(mPlain, 0, BLEND_MODE_SCREEN), std::make_pair(289, static_cast<int>(SPRITE_BLEND_MASK_ADD)));
    base().SetAlphaMulAddEnabled(true);
    // Switching alpha mul-add on raises the index from 289 to 290, so a = 1. In the next check,
    // inner mask 1 gives 289 + 2 + 1 = 292.
    EXPECT_EQ(Select(mPlain, 0, BLEND_MODE_NORMAL), std::make_pair(290, static_cast<int>(SPRITE_BLEND_MASK_ADD)));
    base().PrepareInnerMask(1);
    EXPECT_EQ(Select(mPlain, 0, BLEND_MODE_LIGHTEN), std::make_pair(292, static_cast<int>(SPRITE_BLEND_MASK_ADD)));
    base().SetAlphaMulAddEnabled(false);
    // The outer mask uses the same program but switches to the subtracting mask blend.
    base().PrepareOuterMask(2);
    EXPECT_EQ(Select(mPlain, 0, BLEND_MODE_NORMAL),
              std::make_pair(289, static_cast<int>(SPRITE_BLEND_MASK_SUBTRACT)));
    base().EndCreateMask(2);
    // Once the mask is built, k = 1 in both groups: 8 + 4 for the normal group, and 38 + 19 on top
    // of effect 8 in the blend-buffer group.
    EXPECT_EQ(Select(mPlain, 0, BLEND_MODE_NORMAL), std::make_pair(8 + 4, static_cast<int>(SPRITE_BLEND_ALPHA)));
    EXPECT_EQ(Select(mPlain, 0, BLEND_MODE_LIGHTEN),
              std::make_pair(293 + 38 + 19 + 8, static_cast<int>(SPRITE_BLEND_REPLACE)));
    base().ClearMask();
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
}

TEST_F(ProgramSelectionTest, BlendBufferGroup)
{
    // 293 + 684 g + 228 p + 114 f + 38 m + 19 k + effect.
    struct Case {
        int word;
        float param;
        int program;
        // This field is the value expected in parameter slot 0 after the selection.
        float effect;
    } cases[] = {
        {BLEND_MODE_LINEAR_DODGE, 0.0f, 293 + 38 + 1, 1.0f},
        {BLEND_MODE_LUMA_MULTIPLY, 0.0f, 293 + 38 + 12, 12.0f},
        {BLEND_MODE_MOSAIC, -8.0f, 293 + 38 + 13, 13.0f},
        {BLEND_MODE_BLUR, 7.0f, 293 + 38 + 16, 16.0f},
        {BLEND_MODE_BLUR, 3.0f, 293 + 38 + 17, 17.0f},
        {BLEND_MODE_BLUR, std::numeric_limits<float>::quiet_NaN(), 293 + 38 + 14, 14.0f},
        {BLEND_MODE_BLUR, -1.0f, 293 + 38 + 14, 14.0f},  // 0xffffffff mod 5 = 0
        {BLEND_FLAG_DOUBLE_COLOR | BLEND_MODE_DIFFERENCE, 0.0f, 293 + 76 + 10, 10.0f},
        {0x1ff, 0.0f, 293 + 76, 0.0f},  // mode 0x10f: no effect; doubled colour
    };
    for (const Case& c : cases) {
        const std::pair<int, int> got = Select(mPlain, 0, c.word, c.param);
        EXPECT_EQ(got.first, c.program) << std::hex << c.word << " " << c.param;
        // Every blend-buffer selection uses the replacing blend.
        EXPECT_EQ(got.second, static_cast<int>(SPRITE_BLEND_REPLACE));
        EXPECT_EQ(OGLShader_GetParam(0), c.effect);
    }
    // Slot 1 still holds the mosaic's -8, and slot 2 holds the last blur parameter, -1.
    EXPECT_EQ(OGLShader_GetParam(1), -8.0f);
    EXPECT_EQ(OGLShader_GetParam(2), -1.0f);

    // Nothing to capture: the normal program of mode 0, parameters untouched.
    base().SetBlendBounds(Rect(500.0f, 500.0f, 600.0f, 600.0f));
    // The doubled-colour flag is dropped here, giving 8 rather than 16, and slot 0 is reset to 0
    // while slot 2 is left unchanged.
    EXPECT_EQ(Select(mOpaque, DRAW_FLAG_OPAQUE, BLEND_FLAG_DOUBLE_COLOR | BLEND_MODE_BLUR, 2.0f),
              std::make_pair(8, static_cast<int>(SPRITE_BLEND_NONE)));
    EXPECT_EQ(OGLShader_GetParam(0), 0.0f);
    EXPECT_EQ(OGLShader_GetParam(2), -1.0f);
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace orvel_test
