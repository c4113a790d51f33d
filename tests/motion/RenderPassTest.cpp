/*
 * Exercises a recording render handler end to end: each test builds draw records and their meshes
 * with the fixture, hands a draw list to Append and Render, and compares the recorded call strings
 * with the expected sequence. The fixture keeps meshes and records in deques, so pointers that
 * records hold to meshes, masks and each other stay valid as more are made. pass() checks the
 * frame's prologue and epilogue itself and returns only the calls in between. Some tests call the
 * handler's clip, mask-region, mesh-bounds and blur helpers directly.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "RecordingRenderHandler.h"
#include "support/TraceCapture.h"

namespace {

using DrawFrameInfo = MMotionPlayer::DrawFrameInfo;
using MeshChain = MMotionPlayer::MeshChain;
using Calls = std::vector<std::string>;

// The frame's own clip in every expectation; the mask clip cut at 50 and the blur radius from
// max(100, 50) both rest on this 100 by 50 frame.
const std::string FRAME_CLIP = "SetClipRect(0,0,100,50)";

// Builds the expected text of one RenderMesh call: the mesh's first word, its four colours as the
// recorder prints them, and the flags.
std::string mesh(int first, const char* colors, int flags)
{
    char text[96];
    std::snprintf(text, sizeof text, "RenderMesh(%d,%s,%d)", first, colors, flags);
    return text;
}

// Colours of a record made by quad(), printed as four eight-digit hex words separated by spaces.
const char* const OPAQUE = "FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF";
// Named apart from OPAQUE so that mask draws read as white in the expectations; the text matches
// because quad() fills every colour with 0xFFFFFFFF.
const char* const WHITE = OPAQUE;

class RenderPass : public ::testing::Test {
protected:
    // A drawn opaque quad on texture texId; its mesh's first word numbers
    // the records in order of making (1, 2, ...).
    DrawFrameInfo& quad(float l, float t, float r, float b, int texId = 1)
    {
        // emplace_back on a deque does not move earlier elements, so mesh pointers held by earlier
        // records stay valid.
        MeshChain& m = meshes.emplace_back();
        // Numbering from the size after insertion makes the first mesh 1, and since each quad adds
        // one mesh and one record, mesh n belongs to the n-th record made.
        m.first = static_cast<int>(meshes.size());
        m.tw = 1;
        m.th = 1;
        // Corners in the order left-top, right-top, left-bottom, right-bottom, so the mesh's
        // bounds are (l,t,r,b).
        m.points = {Vec2f(l, t), Vec2f(r, t), Vec2f(l, b), Vec2f(r, b)};
        // Fields not set here keep their default values; each test sets mask, clipRect, blend and
        // the others itself.
        DrawFrameInfo& record = records.emplace_back();
        record.opacity = 255;
        record.texId = texId;
        record.mesh = &m;
        for (std::uint32_t& c : record.colors)
            c = 0xFFFFFFFFu;
        return record;
    }

    // One frame through Render; the calls between the frame's own clip and
    // AfterRender.
    Calls pass(std::initializer_list<DrawFrameInfo*> list)
    {
        // Cleared first so that calls from an earlier pass in the same test don't leak into this
        // one.
        handler.calls.clear();
        // The list holds raw pointers into the fixture's deque, so the records must outlive the
        // pass.
        handler.Append(MMotionRenderManager::DrawList(list.begin(), list.end()));
        EXPECT_EQ(handler.Render(), 0);
        const Calls& all = handler.calls;
        // BeforeRender, the frame clip and AfterRender at least; the indexing below relies on
        // this.
        EXPECT_GE(all.size(), 3u);
        EXPECT_EQ(all[0], "BeforeRender");
        EXPECT_EQ(all[1], FRAME_CLIP);
        EXPECT_EQ(all.back(), "AfterRender");
        // Drops those three; a closing FRAME_CLIP before AfterRender stays in the result, which is
        // why each expectation ends with it.
        return Calls(all.begin() + 2, all.end() - 1);
    }

    // Declared before handler so that it is built first, since handler takes its address.
    RecordingResourceHandler resources{fakeDevice()};
    RecordingRenderHandler handler{&resources};
    // Deques, not vectors: growth must not move records or meshes, because records point at meshes
    // and at each other.
    std::deque<MeshChain> meshes;
    std::deque<DrawFrameInfo> records;
};

// The mask record is never listed; it is reached only through mask pointers, and since none of the
// three listed records draws, no mask is built.
TEST_F(RenderPass, RecordsThatDrawNothingLeaveOnlyTheInitialStateAndTheClip)
{
    DrawFrameInfo& mask = quad(0, 0, 10, 10);
    mask.stencilType = 1;
    DrawFrameInfo& transparent = quad(0, 0, 10, 10);
    transparent.opacity = 0;
    transparent.mask = &mask;
    DrawFrameInfo& skipped = quad(0, 0, 10, 10);
    skipped.skip = true;
    skipped.mask = &mask;
    DrawFrameInfo& hidden = quad(0, 0, 10, 10);
    hidden.blend = 0x16; // hidden, with the double-colour bit
    hidden.mask = &mask;
    // Only the pass's initial filter and blend state and the closing clip remain, with no texture,
    // mask or mesh call.
    EXPECT_EQ(pass({&transparent, &skipped, &hidden}),
              (Calls{"SetFilter(0,0)", "SetBlendMode(0,0)", FRAME_CLIP}));
}

// Two records sharing a mask cause one build, and the unmasked third record gets ClearMask before
// it draws.
TEST_F(RenderPass, ASharedInnerMaskIsBuiltOnceAndClearedForAnUnmaskedRecord)
{
    DrawFrameInfo& mask = quad(10, 10, 30, 30, 7);
    mask.stencilType = 1;
    mask.alphaTest = true;
    mask.alphaMul = 0.5f;
    mask.alphaAdd = 0.25f;
    DrawFrameInfo& first = quad(0, 0, 20, 20);
    first.mask = &mask;
    DrawFrameInfo& second = quad(5, 5, 25, 25);
    second.mask = &mask;
    DrawFrameInfo& plain = quad(0, 0, 40, 40, 2);
    // The mask mesh is drawn with texture 7 and flag 4; its alpha test with mul 0.5 and add 0.25
    // appears as SetAlphaMulAdd(1,0.5,0.25).
    EXPECT_EQ(pass({&first, &second, &plain}),
              (Calls{"SetFilter(0,0)", "SetBlendMode(0,0)",
                     // the mask, drawn white without colour modulation
                     FRAME_CLIP, "SetBlendMode(0,0)", "BeginCreateMask(0)", "SetAlphaMulAdd(1,0.5,0.25)",
                     "PrepareInnerMask(0)", "SetTexture(7)", mesh(1, WHITE, 4), "EndCreateMask(1)", FRAME_CLIP,
                     // the texture is set again after the mask
                     "SetTexture(1)", mesh(2, OPAQUE, 0), mesh(3, OPAQUE, 0),
                     FRAME_CLIP, "ClearMask", "SetTexture(2)", mesh(4, OPAQUE, 0), FRAME_CLIP}));
}

// outer (stencilType 2) is itself masked by inner (stencilType 1); both are built inside one
// BeginCreateMask/EndCreateMask bracket, inner first.
TEST_F(RenderPass, InnerMasksOfAChainComeBeforeItsOuterMasks)
{
    DrawFrameInfo& inner = quad(0, 0, 10, 10, 3);
    inner.stencilType = 1;
    DrawFrameInfo& outer = quad(0, 0, 20, 20, 4);
    outer.stencilType = 2;
    outer.alphaTest = true;
    outer.alphaMul = 0.5f;
    outer.alphaAdd = 0.125f;
    outer.mask = &inner;
    DrawFrameInfo& record = quad(0, 0, 5, 5);
    record.mask = &outer;
    // inner has no alpha test, hence SetAlphaMulAdd(0,1,0); the Begin and End arguments are 1 and
    // 2 here, where a single inner mask gives 0 and 1.
    EXPECT_EQ(pass({&record}),
              (Calls{"SetFilter(0,0)", "SetBlendMode(0,0)", FRAME_CLIP, "SetBlendMode(0,0)", "BeginCreateMask(1)",
                     "SetAlphaMulAdd(0,1,0)", "PrepareInnerMask(1)", "SetTexture(3)", mesh(1, WHITE, 4),
                     // add 1 - 0.5 - 0.125
                     "SetAlphaMulAdd(1,0.5,0.375)", "PrepareOuterMask(2)", "SetTexture(4)", mesh(2, WHITE, 4),
                     "EndCreateMask(2)", FRAME_CLIP, "SetTexture(1)", mesh(3, OPAQUE, 0), "ClearMask",
                     FRAME_CLIP}));
}

// A composite mask (stencilType 1 | 4) draws each of its children; the skipped member draws
// nothing.
TEST_F(RenderPass, ACompositeMaskDrawsEachMemberItselfIncluded)
{
    DrawFrameInfo& composite = quad(0, 0, 10, 10, 5);
    composite.stencilType = 1 | 4;
    DrawFrameInfo& member = quad(20, 0, 30, 10, 6);
    DrawFrameInfo& skippedMember = quad(40, 0, 50, 10, 6);
    skippedMember.skip = true;
    // The composite lists itself, so its own quad is part of the mask.
    composite.children = {&composite, &member, &skippedMember};
    DrawFrameInfo& record = quad(0, 0, 5, 5);
    record.mask = &composite;
    // mesh 3 never appears: it belongs to the skipped member, and the masked record is mesh 4.
    EXPECT_EQ(pass({&record}),
              (Calls{"SetFilter(0,0)", "SetBlendMode(0,0)", FRAME_CLIP, "SetBlendMode(0,0)", "BeginCreateMask(0)",
                     "SetAlphaMulAdd(0,1,0)", "PrepareInnerMask(0)", "SetTexture(5)", mesh(1, WHITE, 4),
                     "SetTexture(6)", mesh(2, WHITE, 4), "EndCreateMask(1)", FRAME_CLIP, "SetTexture(1)",
                     mesh(4, OPAQUE, 0), "ClearMask", FRAME_CLIP}));

    // Its region (model space) is the union of the members drawn.
    Rect region;
    // The union of the composite (x 0..10) and the drawn member (x 20..30) is 0,0,30,10; the
    // skipped member at 40..50 does not widen it.
    ASSERT_TRUE(handler.GetMaskRegion(&region, &composite));
    EXPECT_EQ(rectText(region), "0,0,30,10");
}

TEST_F(RenderPass, ClipsChangeByPointerAndStateOnlyWhenItChanges)
{
    // Clips are projected at twice the model size: clipA (5,5,20,20) becomes (10,10,40,40), inside
    // the frame.
    handler.scale = 2.0f;
    Rect clipA(5, 5, 20, 20);
    // The same values as clipA at another address; the expected calls show that this still counts
    // as a new clip.
    Rect sameValues(5, 5, 20, 20);
    // Projected to (120,120,140,140), wholly outside the 100 by 50 frame.
    Rect offScreen(60, 60, 70, 70);
    DrawFrameInfo& a = quad(0, 0, 10, 10);
    a.clipRect = &clipA;
    a.filterType = 5;
    a.filterColor = 0x123456FFu;
    DrawFrameInfo& b = quad(0, 0, 10, 10);
    b.clipRect = &clipA;
    b.filterType = 5;
    b.filterColor = 0x123456FFu;
    DrawFrameInfo& c = quad(0, 0, 10, 10);
    c.clipRect = &sameValues;
    // c goes back to the default filter and changes blend, so SetFilter(0,0) and SetBlendMode(1,0)
    // come before its mesh.
    c.blend = 1;
    DrawFrameInfo& outside = quad(0, 0, 10, 10, 9);
    outside.clipRect = &offScreen;
    outside.blend = 2;
    // d has no clip, so the frame clip returns, and its blendParam alone differs from c's blend
    // state, which is enough for a new SetBlendMode.
    DrawFrameInfo& d = quad(0, 0, 10, 10);
    d.blend = 1;
    d.blendParam = 0.5f;
    // b repeats a's clip pointer, filter and texture, so its mesh follows a's with no state call
    // between; outside's texture 9 and blend 2 are never set.
    EXPECT_EQ(pass({&a, &b, &c, &outside, &d}),
              (Calls{"SetFilter(0,0)", "SetBlendMode(0,0)",
                     // projected (x2) and cut by the frame's clip
                     "SetClipRect(10,10,40,40)", "SetTexture(1)", "SetFilter(5,123456FF)", mesh(1, OPAQUE, 0),
                     mesh(2, OPAQUE, 0),
                     // an equal rectangle elsewhere is a change of clip
                     "SetClipRect(10,10,40,40)", "SetFilter(0,0)", "SetBlendMode(1,0)", mesh(3, OPAQUE, 0),
                     // wholly outside the frame: not drawn, no clip set
                     FRAME_CLIP, "SetBlendMode(1,0.5)", mesh(5, OPAQUE, 0), FRAME_CLIP}));
}

// The overlay record gets its mesh bounds through SetBlendBounds after its blend mode; the blur
// record is drawn four times.
TEST_F(RenderPass, BlendBufferModesGetTheirMeshBoundsAndBlurDrawsInPasses)
{
    DrawFrameInfo& overlay = quad(10, 20, 30, 40);
    overlay.blend = 0x102;
    DrawFrameInfo& blur = quad(0, 0, 8, 4);
    blur.blend = 0x10D;
    blur.blendParam = 0.1f; // 0.1 x max(100, 50) + 0.5: a radius of 10, passes 9 and 1
    blur.colors[0] = 0x000000FFu;
    blur.colors[1] = 0x111111FFu;
    blur.colors[2] = 0x222222FFu;
    blur.colors[3] = 0x333333FFu;
    // The recorder shows colours[2] and colours[3] in swapped order; OPAQUE records hide this
    // since all four match.
    const char* swapped = "000000FF 111111FF 333333FF 222222FF";
    const std::string bounds = "SetBlendBounds(0,0,8,4)";
    // After the blur's own SetBlendMode(10D,0.1), mesh 2 is drawn four times, each after a
    // SetBlendMode with its own parameter and the blur's bounds (0,0,8,4).
    EXPECT_EQ(pass({&overlay, &blur}),
              (Calls{"SetFilter(0,0)", "SetBlendMode(0,0)", "SetTexture(1)", "SetBlendMode(102,0)",
                     "SetBlendBounds(10,20,30,40)", mesh(1, OPAQUE, 0), "SetBlendMode(10D,0.1)",
                     "SetBlendMode(10D,4)", bounds, mesh(2, swapped, 0), "SetBlendMode(10D,9)", bounds,
                     mesh(2, swapped, 0), "SetBlendMode(10D,0)", bounds, mesh(2, swapped, 0),
                     "SetBlendMode(10D,5)", bounds, mesh(2, swapped, 0), FRAME_CLIP}));
}

// RenderBlur is called directly with parameters an archive could hold.
TEST_F(RenderPass, BlurParametersFromTheArchiveGiveABoundedNumberOfPasses)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float param;
        bool drawn;
    };
    // NaN, the negatives, zero and 0.004 (0.004 x 100 + 0.5 = 0.9, a radius below one) draw
    // nothing; infinity and 1e30 must draw, but at most 2000 meshes.
    const Case cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), false}, {-inf, false}, {-1.0f, false}, {0.0f, false},
        {0.004f, false} /* radius 0.9 */, {inf, true}, {1e30f, true},
    };
    DrawFrameInfo& blur = quad(0, 0, 8, 4);
    blur.blend = 0x10D;
    const std::uint32_t colors[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    for (const Case& c : cases) {
        // Cleared for each case, so each count belongs to that case alone.
        handler.meshes.clear();
        handler.RenderBlur(blur.blend, c.param, colors, &blur);
        if (c.drawn) {
            EXPECT_GT(handler.meshes.size(), 0u) << c.param;
            EXPECT_LE(handler.meshes.size(), 2000u) << c.param;
        } else {
            EXPECT_EQ(handler.meshes.size(), 0u) << c.param;
        }
    }
}

// With translucentEmbedPass set, a record in blend 0x10 is drawn twice, first under
// SetBlendMode(17,0), then under its own mode, when a colour is not opaque or its flags are set.
TEST_F(RenderPass, TheEmbedPassDrawsTranslucentNormalRecordsTwice)
{
    handler.translucentEmbedPass = true;
    DrawFrameInfo& translucent = quad(0, 0, 10, 10);
    translucent.blend = 0x10; // normal mode, double colour
    translucent.blendParam = 0.5f;
    // Every opaque colour here ends in FF; the 0x80 in this low byte is what makes the record
    // translucent.
    translucent.colors[0] = 0x11111180u;
    translucent.colors[1] = 0x222222FFu;
    translucent.colors[2] = 0x333333FFu;
    translucent.colors[3] = 0x444444FFu;
    const char* swapped = "11111180 222222FF 444444FF 333333FF";
    DrawFrameInfo& opaque = quad(0, 0, 10, 10);
    opaque.blend = 0x10;
    opaque.blendParam = 0.5f;
    DrawFrameInfo& flagged = quad(0, 0, 10, 10);
    flagged.blend = 0x10;
    flagged.blendParam = 0.5f;
    // Opaque colours, yet the flag alone makes this record get the second draw.
    flagged.flags = 1; // translucent texels
    DrawFrameInfo& added = quad(0, 0, 10, 10);
    added.blend = 1;
    added.colors[0] = 0x11111180u;
    const Calls withEmbed{"SetFilter(0,0)", "SetBlendMode(0,0)", "SetTexture(1)", "SetBlendMode(10,0.5)",
                          "SetBlendMode(17,0)", mesh(1, swapped, 0), "SetBlendMode(10,0.5)", mesh(1, swapped, 0),
                          mesh(2, OPAQUE, 0), "SetBlendMode(17,0)", mesh(3, OPAQUE, 1), "SetBlendMode(10,0.5)",
                          mesh(3, OPAQUE, 1), "SetBlendMode(1,0)", mesh(4, "11111180 FFFFFFFF FFFFFFFF FFFFFFFF", 0),
                          FRAME_CLIP};
    // opaque shares translucent's blend state, so its single draw needs no SetBlendMode; added, in
    // mode 1, is drawn once despite its translucent colour.
    EXPECT_EQ(pass({&translucent, &opaque, &flagged, &added}), withEmbed);

    // With the option off, both records draw once; they share blend mode and texture, so no state
    // call comes between them.
    handler.translucentEmbedPass = false;
    EXPECT_EQ(pass({&translucent, &flagged}),
              (Calls{"SetFilter(0,0)", "SetBlendMode(0,0)", "SetTexture(1)", "SetBlendMode(10,0.5)",
                     mesh(1, swapped, 0), mesh(3, OPAQUE, 1), FRAME_CLIP}));
}

// With maskRegionClipping, the mask is drawn only inside the run of drawn records that share it,
// cut by the mask's own bounds.
TEST_F(RenderPass, MaskRegionClippingDrawsTheMaskOnlyAroundTheMaskedRun)
{
    handler.maskRegionClipping = true;
    handler.scale = 2.0f;
    // offsetX shifts projected x by a quarter pixel, which is why the left edge is 20.25 before it
    // is widened to whole pixels.
    handler.offsetX = 0.25f;
    DrawFrameInfo& mask = quad(10, 10, 30, 30, 7);
    mask.stencilType = 1;
    DrawFrameInfo& first = quad(20, 5, 40, 25);
    first.mask = &mask;
    DrawFrameInfo& hidden = quad(-50, -50, 0, 0); // not drawn, so neither part of the run nor its end
    hidden.opacity = 0;
    DrawFrameInfo& second = quad(0, 20, 25, 45);
    second.mask = &mask;
    Rect faraway(80, 80, 90, 90);
    // Shares the mask, but its clip lies off screen.
    DrawFrameInfo& outside = quad(0, 20, 25, 45);
    outside.mask = &mask;
    outside.clipRect = &faraway;
    DrawFrameInfo& plain = quad(0, 0, 90, 90);

    // Run (0,5,40,45) & mask (10,10,30,30), projected: (20.25,20,60.25,60),
    // widened to whole pixels (20,20,61,60) and by 2: (18,18,63,62); cut by
    // the frame for drawing the mask.
    const std::string maskClip = "SetClipRect(18,18,63,50)";
    EXPECT_EQ(pass({&first, &hidden, &second, &outside, &plain}),
              (Calls{"SetFilter(0,0)", "SetBlendMode(0,0)", maskClip, "SetBlendMode(0,0)", "BeginCreateMask(0)",
                     "SetAlphaMulAdd(0,1,0)", "PrepareInnerMask(0)", "SetTexture(7)", mesh(1, WHITE, 4),
                     "EndCreateMask(1)", maskClip, "SetTexture(1)", mesh(2, OPAQUE, 0), mesh(4, OPAQUE, 0),
                     // (160.25,160,180.25,180) & the frame is empty: not drawn,
                     // and the mask clip alone is the clip
                     "SetClipRect(18,18,63,62)",
                     // neither clip is valid: none is set until the record's own
                     "ClearMask", FRAME_CLIP, mesh(6, OPAQUE, 0), FRAME_CLIP}));

    const MMotionRenderManager::DrawList list{&first, &hidden, &second, &outside, &plain};
    Rect run;
    // From index 0 with the mask, the run covers first (20,5,40,25) and second (0,20,25,45), past
    // the hidden record: 0,5,40,45.
    ASSERT_TRUE(handler.GetMaskedRegion(&run, list, 0, &mask));
    EXPECT_EQ(rectText(run), "0,5,40,45");
    // With no mask, the region starting at plain is plain's own bounds.
    ASSERT_TRUE(handler.GetMaskedRegion(&run, list, 4, nullptr));
    EXPECT_EQ(rectText(run), "0,0,90,90");
    // plain is not masked by mask, so no run starts there and the call fails.
    EXPECT_FALSE(handler.GetMaskedRegion(&run, list, 4, &mask));
}

// UpdateClip reports which of clip, mask clip and their combination are valid, and sets a clip
// only when the combination is valid.
TEST_F(RenderPass, UpdateClipSetsTheCombinationOfClipAndMaskClip)
{
    const Rect empty = Rect::EmptyUnion();
    struct Case {
        Rect clip, maskClip;
        bool clipValid, maskValid, totalValid;
        const char* set;
    };
    // (0,0,50,50) and (25,10,80,30) meet in (25,10,50,30); in the second case the mask clip starts
    // at 60, past 50, so the total is invalid and nothing is set; with one side empty, the other
    // alone is set.
    const Case cases[] = {
        {Rect(0, 0, 50, 50), Rect(25, 10, 80, 30), true, true, true, "SetClipRect(25,10,50,30)"},
        {Rect(0, 0, 50, 50), Rect(60, 0, 80, 30), true, true, false, nullptr},
        {Rect(0, 0, 50, 50), empty, true, false, true, "SetClipRect(0,0,50,50)"},
        {empty, Rect(60, 0, 80, 30), false, true, true, "SetClipRect(60,0,80,30)"},
        {empty, empty, false, false, false, nullptr},
    };
    for (const Case& c : cases) {
        handler.calls.clear();
        // Flags start opposite to the expected values, so each check proves that UpdateClip wrote
        // its flag.
        bool clipValid = !c.clipValid, maskValid = !c.maskValid, totalValid = !c.totalValid;
        handler.UpdateClip(c.clip, c.maskClip, &clipValid, &maskValid, &totalValid);
        EXPECT_EQ(clipValid, c.clipValid);
        EXPECT_EQ(maskValid, c.maskValid);
        EXPECT_EQ(totalValid, c.totalValid);
        EXPECT_EQ(handler.calls, c.set != nullptr ? Calls{c.set} : Calls{});
    }
}

// getMeshBounds caches: moving a point keeps the old bounds until InvalidateBounds.
TEST_F(RenderPass, MeshBoundsAreKeptUntilThePointsChange)
{
    DrawFrameInfo& record = quad(1, 2, 3, 4);
    MeshChain& m = *record.mesh;
    EXPECT_EQ(rectText(getMeshBounds(&m)), "1,2,3,4");
    m.points[0] = Vec2f(-5, -6);
    // Still the cached value although points[0] now lies outside it.
    EXPECT_EQ(rectText(getMeshBounds(&m)), "1,2,3,4");
    m.InvalidateBounds();
    EXPECT_EQ(rectText(getMeshBounds(&m)), "-5,-6,3,4");

    MeshChain none;
    // A mesh without points and a null mesh both give invalid bounds.
    EXPECT_FALSE(getMeshBounds(&none).IsValid());
    EXPECT_FALSE(getMeshBounds(nullptr).IsValid());
}

// one and two mask each other; the pass must still return and end with the frame clip.
TEST_F(RenderPass, ALoopingMaskChainEnds)
{
    DrawFrameInfo& one = quad(0, 0, 10, 10, 3);
    DrawFrameInfo& two = quad(0, 0, 10, 10, 4);
    one.stencilType = 1;
    two.stencilType = 1;
    one.mask = &two;
    two.mask = &one;
    DrawFrameInfo& record = quad(0, 0, 5, 5);
    record.mask = &one;
    handler.maskRegionClipping = true;
    const Calls calls = pass({&record});
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), FRAME_CLIP);
}

// A composite of 1,000 members masks 300 records that alternate with 300
// unmasked ones, so that its mask is built again for each: each build is
// 1,002 of the frame's 262,144 units of mask work (the chain's link, the
// composite's own record and its members), so the first 261 masked records
// are drawn, each after its 1,001 mask draws, and the other 39 are left out.
TEST_F(RenderPass, MasksBuiltAgainForInterleavedRecordsStayWithinTheFramesMaskWork)
{
    DrawFrameInfo& composite = quad(0, 0, 10, 10, 5);
    composite.stencilType = 1 | 4;
    composite.children = {&composite};
    // With the composite itself, children holds 1,001 members.
    for (int i = 0; i < 1000; ++i)
        composite.children.push_back(&quad(0, 0, 10, 10, 6));
    MMotionRenderManager::DrawList list;
    for (int i = 0; i < 300; ++i) {
        DrawFrameInfo& masked = quad(0, 0, 5, 5, 1);
        masked.mask = &composite;
        list.push_back(&masked);
        // An unmasked record between masked ones ends each run, so the mask is built again for the
        // next masked record.
        list.push_back(&quad(0, 0, 5, 5, 2));
    }
    TraceCapture trace;
    handler.Append(list);
    ASSERT_EQ(handler.Render(), 0);
    std::size_t maskDraws = 0;
    std::size_t recordDraws = 0;
    for (const std::string& call : handler.calls) {
        // Mask meshes carry flag 4, so a RenderMesh ending in ",4)" counts as a mask draw and any
        // other as a record draw.
        if (call.rfind("RenderMesh", 0) == 0)
            ++(call.find(",4)") != std::string::npos ? maskDraws : recordDraws);
    }
    // 261 builds of 1,002 units is 261,522, within 262,144; a 262nd would need 262,524.
    EXPECT_EQ(maskDraws, 261u * 1001u);
    // All 300 unmasked records still draw, since they need no mask work.
    EXPECT_EQ(recordDraws, 261u + 300u);
    // The frame still completes after records are left out.
    EXPECT_EQ(handler.calls.back(), "AfterRender");
#if ORVEL_TRACE
    EXPECT_TRUE(trace.has("mask work beyond 262144 in a frame: records under further masks are left out\n"));
#endif
}

} // namespace
