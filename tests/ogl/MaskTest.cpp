// Masks through the device, as the render pass builds them: inner and outer
// items in the stencil mode and in the alpha-buffer mode give the same
// pixels; a host framebuffer without stencil falls back to alpha buffers.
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

}  // namespace
}  // namespace orvel_test
