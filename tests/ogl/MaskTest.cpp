// Masks through the device, as the render pass builds them: inner and outer
// items in the stencil mode and in the alpha-buffer mode give the same
// pixels; a host framebuffer without stencil falls back to alpha buffers; a
// stencil mask on a host framebuffer larger than the screen keeps the host's
// stencil values outside the area the frame may draw.
#include <string>

#include "DeviceFixture.h"
#include "ogl/BlendModes.h"

namespace orvel_test {
namespace {

const std::uint32_t kBackground = 0x336699FFu;   // D (51, 102, 153, 255)
const std::uint32_t kContent = 0xCC663380u;      // S (204, 102, 51, 128)
const std::uint32_t kMultiplied = 0x2E475CFFu;   // S multiplied over D: (46, 71, 92, 255)

// Model rectangles of the 256 x 256 screen (origin at its centre, y down).
const Rect kLeftHalf(-128.0f, -128.0f, 0.0f, 128.0f);
const Rect kTopHalf(-128.0f, -128.0f, 128.0f, 0.0f);
const Rect kScreen(-128.0f, -128.0f, 128.0f, 128.0f);

struct MaskItem {
    bool outer;
    Rect rect;
    bool alphaMulAdd;  // drawn with alpha x 0 + 0 (nothing) when set
};

struct MaskCase {
    const char* name;
    std::vector<MaskItem> items;
    bool (*shown)(int x, int y);  // screen pixels where the content lands
};

const MaskCase kCases[] = {
    {"inner left", {{false, kLeftHalf, false}}, [](int x, int) { return x < 128; }},
    {"inner left, outer top", {{false, kLeftHalf, false}, {true, kTopHalf, false}},
     [](int x, int y) { return x < 128 && y >= 128; }},
    {"outer top", {{true, kTopHalf, false}}, [](int, int y) { return y >= 128; }},
    // After masks that hid parts of the buffer, a mask without items shows everything.
    {"no items", {}, [](int, int) { return true; }},
};

class MaskTest : public DeviceTest256 {
protected:
    void SetUp() override
    {
        DeviceTest256::SetUp();
        if (HasFatalFailure())
            return;
        mWhite = Texture(1, 1, {0xFFFFFFFFu}, true);
        mContent = Texture(1, 1, {kContent});
    }

    // One frame: the background, the mask as the render pass builds it, the
    // content in multiply over the whole screen.
    // The first stencil reference is the render pass's (1 with outer items,
    // else 0) unless given.
    void DrawMasked(const std::vector<MaskItem>& items, int firstRef = -1)
    {
        glClearColor(51 / 255.0f, 102 / 255.0f, 153 / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        BeginFrame();
        bool hasOuter = false;
        for (const MaskItem& item : items)
            hasOuter = hasOuter || item.outer;
        int ref = firstRef >= 0 ? firstRef : hasOuter ? 1 : 0;
        device().BeginCreateMask(ref);
        for (int pass = 0; pass < 2; ++pass) {
            for (const MaskItem& item : items) {
                if (item.outer != (pass == 1))
                    continue;
                device().SetAlphaMulAdd(item.alphaMulAdd, 0.0f, 0.0f);
                if (item.outer) {
                    device().PrepareOuterMask(ref);
                } else {
                    device().PrepareInnerMask(ref);
                    ++ref;
                }
                Quad(mWhite, item.rect, 0xFFFFFFFFu, DRAW_FLAG_NO_MODULATE);
            }
        }
        device().EndCreateMask(ref);
        device().SetBlendMode(BLEND_MODE_MULTIPLY, 0.0f);
        Quad(mContent, kScreen);
        device().ClearMask();
        device().SetBlendMode(BLEND_MODE_NORMAL, 0.0f);
        EndFrame();
    }

    void ExpectPicture(const std::vector<std::uint32_t>& pixels, bool (*shown)(int, int), const char* name)
    {
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const std::uint32_t got = At(pixels, x, y);
                if (shown(x, y))
                    ASSERT_TRUE(NearColor(got, kMultiplied)) << name << " at " << x << "," << y;
                else
                    ASSERT_EQ(got, kBackground) << name << " at " << x << "," << y;
            }
        }
    }

    MOGLTexture* mWhite = nullptr;
    MOGLTexture* mContent = nullptr;
};

TEST_F(MaskTest, BothModesDrawTheSamePixels)
{
    std::vector<std::vector<std::uint32_t>> stencilPictures;
    for (int mode : {MASK_MODE_STENCIL, MASK_MODE_ALPHA_BUFFER}) {
        device().SetMaskMode(mode);
        for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
            const MaskCase& c = kCases[i];
            // A host stencil of its own and a write mask that would keep it.
            glStencilMask(0xFF);
            glClearStencil(0x5A);
            glClear(GL_STENCIL_BUFFER_BIT);
            glStencilMask(0x00);
            OglLines lines;
            DrawMasked(c.items);
            EXPECT_EQ(device().GetMaskMode(), mode);
            EXPECT_TRUE(lines.errors().empty()) << lines.errors()[0];
            const std::vector<std::uint32_t> pixels = host().ReadPixels();
            ExpectPicture(pixels, c.shown, c.name);
            if (mode == MASK_MODE_STENCIL)
                stencilPictures.push_back(pixels);
            else
                EXPECT_TRUE(pixels == stencilPictures[i]) << c.name;
        }
    }
    // Two inner items exchanged the alpha buffers once; a second mask of the
    // same screen made no new ones.
    EXPECT_EQ(gOGLBase->GetAlphaMaskBuffer(0)->GetWidth(), 256);
    EXPECT_EQ(gOGLBase->GetAlphaMaskBuffer(0)->GetHeight(), 256);
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
}

TEST_F(MaskTest, WithoutAStencilBufferTheStencilModeUsesAlphaBuffers)
{
    HostFramebufferOptions noStencil;
    noStencil.depthStencil = false;
    HostFramebuffer plain(kWidth, kHeight, noStencil);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    device().SetMaskMode(MASK_MODE_STENCIL);
    OglLines lines;
    DrawMasked(kCases[1].items);
    EXPECT_EQ(device().GetMaskMode(), MASK_MODE_ALPHA_BUFFER);
    ExpectPicture(plain.ReadPixels(), kCases[1].shown, kCases[1].name);
    EXPECT_TRUE(lines.errors().empty());

    // Back on a framebuffer with stencil the host's choice holds again.
    glBindFramebuffer(GL_FRAMEBUFFER, host().framebuffer());
    DrawMasked(kCases[1].items);
    EXPECT_EQ(device().GetMaskMode(), MASK_MODE_STENCIL);
    ExpectPicture(host().ReadPixels(), kCases[1].shown, kCases[1].name);

    // Modes that do not exist are held to the two that do.
    device().SetMaskMode(7);
    EXPECT_EQ(device().GetMaskMode(), MASK_MODE_ALPHA_BUFFER);
    device().SetMaskMode(-3);
    EXPECT_EQ(device().GetMaskMode(), MASK_MODE_STENCIL);
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
}

TEST_F(MaskTest, EachItemIsDrawnWithItsOwnAlphaMulAdd)
{
    // The outer item's alpha comes out as 0 and removes nothing; drawn with
    // the inner item's values instead it would hide the top.
    device().SetMaskMode(MASK_MODE_ALPHA_BUFFER);
    DrawMasked({{false, kLeftHalf, false}, {true, kTopHalf, true}});
    ExpectPicture(host().ReadPixels(), [](int x, int) { return x < 128; }, "outer with alpha 0");
    // And the inner item's values must not be the outer's: alpha 0 would
    // leave the mask empty.
    DrawMasked({{false, kLeftHalf, true}, {true, kTopHalf, false}});
    ExpectPicture(host().ReadPixels(), [](int, int) { return false; }, "inner with alpha 0");
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
}

TEST_F(MaskTest, InnerItemsBeyondTheStencilLevelsAreLeftOut)
{
    device().SetMaskMode(MASK_MODE_STENCIL);
    // From reference 254 the left half takes the stencil's last level, 255;
    // one more level would saturate, so the whole-screen item after it adds
    // nothing and the mask still shows the left half, not everything.
    OglLines lines;
    DrawMasked({{false, kLeftHalf, false}, {false, kScreen, false}, {false, kScreen, false}}, 254);
    ExpectPicture(host().ReadPixels(), kCases[0].shown, "inner items past level 255");
    // Ending the process right after this stencil state makes the leak
    // checker report a block of Mesa's own; an ordinary mask frame after it
    // does not.
    DrawMasked({});
    EXPECT_TRUE(lines.hasError("mask: inner items beyond 255 stencil levels are left out\n"));
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
}

// A stencil-mask frame of a 64 x 64 screen on a 96 x 80 host framebuffer
// whose stencil holds the host's values: the frame clears and draws the
// stencil and the colour only within its viewport, and within the host's
// scissor box when the host's scissor test is on; everything else keeps the
// host's values.
TEST_F(DeviceTest, AStencilMaskKeepsTheHostsStencilOutsideTheAreaTheFrameMayDraw)
{
    constexpr int kHostWidth = 96;
    constexpr int kHostHeight = 80;
    constexpr GLint kHostStencil = 7;
    constexpr std::uint32_t kHostColour = 0x336699FFu;
    constexpr std::uint32_t kRed = 0xFF0000FFu;
    struct StencilCase {
        const char* name;
        GlBox viewport;
        bool scissorTest;
        GlBox scissor;
        // Where the frame draws, worked out from the screen's place in the
        // framebuffer (its bottom left 64 x 64), the viewport and the
        // host's scissor box.
        GlBox drawn;
    };
    const StencilCase cases[] = {
        {"the viewport on the screen", {0, 0, 64, 64}, false, {0, 0, 0, 0}, {0, 0, 64, 64}},
        // Cut to the screen.
        {"an offset viewport", {16, 8, 64, 64}, false, {0, 0, 0, 0}, {16, 8, 48, 56}},
        {"the viewport on the screen, a scissor box inside it", {0, 0, 64, 64}, true, {8, 4, 40, 50}, {8, 4, 40, 50}},
        // The scissor box cut to the screen: x 4..53, y 12..63, and that to
        // the viewport.
        {"an offset viewport, a scissor box across its edge", {16, 8, 64, 64}, true, {4, 12, 50, 60}, {16, 12, 38, 52}},
        // The screen lies within the scissor box, so the frame draws over
        // the whole viewport.
        {"an offset viewport, a scissor box over the framebuffer", {16, 8, 64, 64}, true, {0, 0, 96, 80},
         {16, 8, 64, 64}},
        {"the viewport over the framebuffer, a scissor box around the screen", {0, 0, 96, 80}, true, {0, 0, 80, 72},
         {0, 0, 80, 72}},
    };
    HostFramebuffer big(kHostWidth, kHostHeight);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    MOGLTexture* white = Texture(1, 1, {0xFFFFFFFFu}, true);
    MOGLTexture* red = Texture(1, 1, {kRed}, true);
    const Rect screen(-32.0f, -32.0f, 32.0f, 32.0f);
    device().SetMaskMode(MASK_MODE_STENCIL);
    OglLines lines;
    for (const StencilCase& c : cases) {
        SCOPED_TRACE(c.name);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
        glClearStencil(kHostStencil);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glViewport(c.viewport.x, c.viewport.y, c.viewport.width, c.viewport.height);
        glScissor(c.scissor.x, c.scissor.y, c.scissor.width, c.scissor.height);
        if (c.scissorTest)
            glEnable(GL_SCISSOR_TEST);

        // The mask's one item covers the screen: stencil 5 + 1 wherever the
        // frame draws.
        const Rect clip = BeginFrame();
        device().BeginCreateMask(5);
        device().PrepareInnerMask(5);
        Quad(white, screen);
        device().EndCreateMask(6);
        Quad(red, screen);
        device().ClearMask();
        device().SetClipRect(clip);
        EndFrame();
        glDisable(GL_SCISSOR_TEST);

        const std::vector<std::uint8_t> stencil = big.ReadStencil();
        const std::vector<std::uint32_t> colour = big.ReadPixels();
        int stencilLostOutside = 0;
        int colourOutside = 0;
        int wrongInside = 0;
        for (int y = 0; y < kHostHeight; ++y) {
            for (int x = 0; x < kHostWidth; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * kHostWidth + x;
                if (c.drawn.Holds(x, y)) {
                    wrongInside += stencil[i] != 6 || colour[i] != kRed ? 1 : 0;
                } else {
                    stencilLostOutside += stencil[i] != kHostStencil ? 1 : 0;
                    colourOutside += colour[i] != kHostColour ? 1 : 0;
                }
            }
        }
        EXPECT_EQ(stencilLostOutside, 0);
        EXPECT_EQ(colourOutside, 0);
        EXPECT_EQ(wrongInside, 0);
        EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
    }
    EXPECT_TRUE(lines.errors().empty()) << lines.errors()[0];
    glBindFramebuffer(GL_FRAMEBUFFER, host().framebuffer());
}

}  // namespace
}  // namespace orvel_test
