/*
 * Tests the passes an MMotionPlayer runs over a motion's layers: child motion players, direction
 * tweening, the player-tree caps, looping child times, clipping, anchors, shapes, mesh chains and
 * masks. Each archive is built in memory with ArchiveBuilder, opened, registered with a
 * StubResourceManager and played by a player from makePlayer. The MotionPasses fixture keeps the
 * archive, manager, player and event log together, so open must run before play. Tests then read
 * what one step produced: the draw list, layers, layer states, shape params and child players.
 * Tests that need a fresh player per case build their own manager and player instead of using the
 * fixture's.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "MotionPlayerFixture.h"
#include "support/TraceCapture.h"

namespace {

// Registers a 64 x 32 opaque white RGBA8 texture as source "face" and an icon "body" covering all
// of it from (0, 0); object layers below draw it, so a drawn record's mesh spans 64 by 32.
void addBody(ArchiveBuilder& builder)
{
    builder.source("face", textureNode(64, 32, "RGBA8", std::vector<unsigned char>(64 * 32 * 4, 0xFF)));
    builder.icon("face", "body", 0, 0, 64, 32, 0.0f, 0.0f);
}

class MotionPasses : public testing::Test {
protected:
    // The opened archive is kept in a member so it outlives its registration with the manager,
    // which is only given a raw pointer.
    void open(ArchiveBuilder& builder)
    {
        archive = openArchive(builder.image());
        manager.RegisterArchive(archive.get());
    }
    // The listener is attached before Play so events fired by the first step are logged; after the
    // single Progress(1.0f) the tests read the player's state.
    void play(const char* motion)
    {
        player->AddListener(&log);
        player->Show();
        player->Play(motion, 0);
        player->Progress(1.0f);
    }
    const MotionVector<MMotionPlayer::DrawFrameInfo*>& list() { return player->GetDrawList(); }
    const MMotionPlayer::LayerInfo& layer(int index) { return player->GetLayers()[index]; }

    std::unique_ptr<KVDObject> archive;
    StubResourceManager manager;
    // Built from manager at fixture construction; manager is declared above, so it already exists
    // when this initializer runs.
    PlayerPtr player = makePlayer(manager);
    EventLog log;
};

// wave moves its object layer from x 0 to x 20 over 20 frames and fires "childact"; main places
// wave at (10, 20) and fires the "parentact" tag, so one step must log the child's event before
// the parent's.
TEST_F(MotionPasses, AMotionLayerPlacesAndStepsItsChildWhoseEventsComeFirst)
{
    ArchiveBuilder builder;
    addBody(builder);
    MotionBuilder& wave = builder.motion("chara", "wave", 20.0f);
    LayerBuilder& hand = wave.layer("hand", LAYER_TYPE_OBJECT);
    hand.keyframe(0.0f, 3).source("face", "body").action("childact");
    hand.keyframe(20.0f, 2).source("face", "body").coord(20.0f, 0.0f, 0.0f);
    wave.priority(0.0f, {0});
    MotionBuilder& main = builder.motion("chara", "main", 20.0f);
    main.layer("arm", LAYER_TYPE_MOTION).keyframe(0.0f, 2).source("chara", "wave").coord(10.0f, 20.0f, 0.0f);
    main.tag(0.0f, "t", false, false, "parentact");
    main.priority(0.0f, {0});
    open(builder);
    play("main");

    const std::vector<std::string> events = log.take();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_NE(events[0].find("childact"), std::string::npos) << events[0];
    EXPECT_NE(events[1].find("parentact"), std::string::npos) << events[1];

    // The child's record lands in the top player's list, placed at the
    // motion layer; each parent step moves the child's time alike.
    MMotionPlayer* child = player->GetMotion(1);
    ASSERT_NE(child, nullptr);
    // The child's x equals its time, and the parent adds 10: after n steps of 2 the child is at
    // time 2n and the drawn point at 10 + 2n, e.g. time 4 and x 14 when n is 2.
    for (int n = 0; n < 3; ++n) {
        ASSERT_EQ(list().size(), 1u);
        ASSERT_NE(list()[0]->mesh, nullptr);
        EXPECT_NEAR(list()[0]->mesh->points[0].x, 10.0f + 2.0f * n, 1e-4f) << n;
        EXPECT_NEAR(list()[0]->mesh->points[0].y, 20.0f, 1e-4f);
        EXPECT_EQ(child->GetTime(), static_cast<float>(2 * n));
        player->Progress(2.0f);
    }
}

// The child's angle at parent time 7 of 10 must come from the keyframe offset tweened by 0.7, or
// from the path tangent at 0.7, never from the ti-stepped time 0.5.
TEST(MotionPassesDirection, AChildsDirectionTweensByTheTimeAndOnlyTowardsAKeyframeThatCarriesADirection)
{
    struct Case {
        const char* name;
        int dt;
        int ti; // 0: no "ti"
        bool nextCarriesDt;
        float nextOffset;
        float angle; // of the child at time 7 of 10
    };
    // Down the y axis, eased to stay at the start until 0.6: the tangent is
    // 90 degrees from there on and undefined (0) before.
    const Case cases[] = {
        {"offset tweened by 0.7, not by the ti-stepped 0.5", 1, 5, true, 90.0f, 63.0f},
        {"next keyframe without dt keeps the offset", 1, 0, false, 90.0f, 0.0f},
        {"tangent at 0.7, not at the ti-stepped 0.5", 3, 5, true, 0.0f, 90.0f},
    };
    // Each case builds its own archive, manager and player, so no state carries between cases.
    for (const Case& c : cases) {
        ArchiveBuilder builder;
        builder.easing({easingSegment({0.0f, 0.6f, 1.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f})});
        builder.motion("chara", "wave", 20.0f).layer("hand", LAYER_TYPE_NODE).keyframe(0.0f, 2);
        MotionBuilder& main = builder.motion("chara", "main", 10.0f);
        LayerBuilder& arm = main.layer("arm", LAYER_TYPE_MOTION);
        // The current keyframe moves from (0, 0) to the next keyframe's (0, 10), giving a path
        // straight down the y axis.
        KeyframeBuilder& cur = arm.keyframe(0.0f, 3).source("chara", "wave").coord(0.0f, 0.0f, 0.0f);
        cur.mask(0x80000);
        // Only the tangent case sets a curve, which reaches the easing registered above; the
        // offset cases tween linearly.
        if (c.dt == 3)
            cur.curve("ccc", 0);
        if (c.ti != 0)
            cur.ti(c.ti);
        KVDWriterValue& from = cur.content()["motion"];
        from["mask"] = 0x2 | 0x4 | 0x8;
        from["dt"] = c.dt;
        from["dofst"] = 0.0f;
        from["docmpl"] = true;
        from["timeOffset"] = 0.0f;
        KeyframeBuilder& next = arm.keyframe(10.0f, 2).source("chara", "wave").coord(0.0f, 10.0f, 0.0f);
        next.mask(0x80000);
        KVDWriterValue& to = next.content()["motion"];
        // In the second case the next keyframe's motion mask leaves out the bit that carries dt,
        // so the offset is not tweened towards it and the angle stays at 0.
        to["mask"] = c.nextCarriesDt ? 0x2 | 0x8 : 0x8;
        to["dt"] = c.dt;
        to["dofst"] = c.nextOffset;
        to["timeOffset"] = 0.0f;
        main.priority(0.0f, {0});
        auto archive = openArchive(builder.image());
        StubResourceManager manager;
        manager.RegisterArchive(archive.get());
        PlayerPtr player = makePlayer(manager);
        player->Show();
        player->Play("main", 0);
        player->Progress(1.0f); // the first step only seeks time 0
        // After the seeking step, this step brings the parent to time 7, fraction 0.7: the first
        // case expects 0.7 x 90 = 63, and the third expects 90 because the eased path has left its
        // start by 0.7, whereas at 0.5 it would still be there.
        player->Progress(7.0f);
        MMotionPlayer* child = player->GetMotion(1);
        ASSERT_NE(child, nullptr) << c.name;
        EXPECT_NEAR(child->GetAngle(), c.angle, 1e-3f) << c.name;
    }
}

TEST_F(MotionPasses, MotionLayersAndParticlesThatNameTheirOwnMotionStopAtTheTreeCaps)
{
    ArchiveBuilder builder;
    MotionBuilder& loop = builder.motion("chara", "loop", 10.0f);
    // Each of the two layers plays "loop" itself, so every level of child players doubles the tree
    // until a cap stops it.
    for (const char* label : {"a", "b"})
        loop.layer(label, LAYER_TYPE_MOTION).keyframe(0.0f, 2).source("chara", "loop");
    loop.priority(0.0f, {0, 1});
    MotionBuilder& burst = builder.motion("chara", "burst", 100.0f);
    LayerBuilder& spark = burst.layer("spark", LAYER_TYPE_PARTICLE);
    spark.node()["particleMaxNum"] = 1000;
    // The particle layer spawns "burst" again, allowing up to 1000 particles, so the tree grows
    // through particles rather than motion layers.
    spark.particleMotion("chara", "burst").keyframe(0.0f, 2).particles(0, 120.0f, 120.0f);
    burst.priority(0.0f, {0});
    open(builder);

    for (const char* motion : {"loop", "burst"}) {
        PlayerPtr top = makePlayer(manager);
        TraceCapture trace;
        top->Show();
        top->Play(motion, 0);
        // Sixteen steps give the tree time to reach its cap.
        for (int i = 0; i < 16; ++i)
            top->Progress(1.0f);
        // The count must reach the cap's region, above 64, without passing
        // MOTION_MAX_TREE_PLAYERS.
        EXPECT_LE(top->GetTreePlayerCount(), static_cast<unsigned>(MOTION_MAX_TREE_PLAYERS)) << motion;
        EXPECT_GT(top->GetTreePlayerCount(), 64u) << motion;
#if ORVEL_TRACE
        // With tracing on, hitting the cap is reported exactly once per top player, not once per
        // refused child.
        const auto& lines = trace.lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) { return line.find("player tree full") != std::string::npos; }),
                  1)
            << motion;
#endif
    }
}

// Stepping backwards starts a looping child at its time wrapped into its
// loop; a time so large that a loop length no longer changes it, from the
// host or from the keyframe's offset, still lands in the loop.
TEST_F(MotionPasses, ABackwardStepWrapsAHugeChildTimeIntoItsLoop)
{
    const struct {
        float hostTime;
        float timeOffset;
    } cases[] = {{1e9f, 0.0f}, {0.0f, 1e30f}, {0.0f, INFINITY}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hostTime << " " << c.timeOffset);
        ArchiveBuilder builder;
        addBody(builder);
        MotionBuilder& spin = builder.motion("chara", "spin", 10.0f, 2.0f);
        spin.layer("dot", LAYER_TYPE_OBJECT).keyframe(0.0f, 2).source("face", "body");
        spin.priority(0.0f, {0});
        MotionBuilder& main = builder.motion("chara", "main", 20.0f);
        KeyframeBuilder& key = main.layer("arm", LAYER_TYPE_MOTION).keyframe(0.0f, 2).source("chara", "spin");
        key.mask(0x80000).content()["motion"]["timeOffset"] = c.timeOffset;
        main.priority(0.0f, {0});
        const std::unique_ptr<KVDObject> image = openArchive(builder.image());
        StubResourceManager resources;
        resources.RegisterArchive(image.get());
        PlayerPtr top = makePlayer(resources);
        top->Show();
        top->Play("main", 0);
        // A zero hostTime keeps the fresh play's time, so only the offset makes the child's time
        // huge.
        if (c.hostTime != 0.0f)
            top->SetTime(c.hostTime);
        // A negative speed makes the next step go backwards, which is the path that rewraps the
        // child's time.
        top->SetSpeed(-1.0f);
        top->Progress(1.0f);
        MMotionPlayer* child = top->GetMotion(1);
        ASSERT_NE(child, nullptr);
        EXPECT_GE(child->GetTime(), 2.0f);
        EXPECT_LE(child->GetTime(), 10.0f);
    }
}

TEST_F(MotionPasses, AClipLayerClipsItsChildrenToA32SquareAroundItsOrigin)
{
    ArchiveBuilder builder;
    addBody(builder);
    MotionBuilder& motion = builder.motion("chara", "clip", 10.0f);
    LayerBuilder& clip = motion.layer("clip", LAYER_TYPE_CLIP);
    // The clip layer sits at (50, 40), so its 32 square runs from 34 to 66 across and 24 to 56
    // down, which are the values checked below.
    clip.keyframe(0.0f, 2).coord(50.0f, 40.0f, 0.0f);
    clip.child("inside", LAYER_TYPE_OBJECT).keyframe(0.0f, 2).source("face", "body");
    motion.layer("outside", LAYER_TYPE_OBJECT).keyframe(0.0f, 2).source("face", "body");
    motion.priority(0.0f, {0, 1, 2});
    open(builder);
    play("clip");
    ASSERT_EQ(list().size(), 2u);
    // The draw list's order is not assumed; the inside record is found by matching the layerId of
    // layer 2, the clip's child.
    const MMotionPlayer::DrawFrameInfo* inside = list()[0]->layerId == layer(2).layerId ? list()[0] : list()[1];
    const MMotionPlayer::DrawFrameInfo* outside = inside == list()[0] ? list()[1] : list()[0];
    ASSERT_NE(inside->clipRect, nullptr);
    EXPECT_EQ(inside->clipRect->left, 34.0f);
    EXPECT_EQ(inside->clipRect->top, 24.0f);
    EXPECT_EQ(inside->clipRect->right, 66.0f);
    EXPECT_EQ(inside->clipRect->bottom, 56.0f);
    // The sibling layer outside the clip layer gets no clip rectangle at all.
    EXPECT_EQ(outside->clipRect, nullptr);
}

TEST_F(MotionPasses, AnchorsPullEveryLayerToTheirSideOfTheTarget)
{
    const struct {
        float x;
        bool flip;
        float shift;
    } cases[] = {
        {10.0f, false, -10.0f}, // kind 0 right of the root: pulled left
        {-10.0f, false, 0.0f},  // already on its side
        {-10.0f, true, 10.0f},  // mirrored, kind 0 acts as kind 2
    };
    for (const auto& c : cases) {
        ArchiveBuilder builder;
        MotionBuilder& motion = builder.motion("chara", "pose", 10.0f);
        LayerBuilder& anchor = motion.layer("anchor", LAYER_TYPE_ANCHOR);
        // Anchor kind 0; flipping the keyframe horizontally turns it into kind 2, which in the
        // third case pulls everything right by 10.
        anchor.node()["anchor"] = 0;
        anchor.keyframe(0.0f, 2).coord(c.x, 0.0f, 0.0f).flip(c.flip, false);
        motion.layer("body", LAYER_TYPE_NODE).keyframe(0.0f, 2).coord(50.0f, 5.0f, 0.0f);
        // The fixture's archive member is reused per case, while the manager and player are new
        // each time.
        archive = openArchive(builder.image());
        StubResourceManager own;
        own.RegisterArchive(archive.get());
        PlayerPtr top = makePlayer(own);
        top->Show();
        top->Play("pose", 0);
        top->Progress(1.0f);
        // Layer 1 is the anchor and layer 2 the body; both get the same shift, and the body's y is
        // untouched.
        EXPECT_NEAR(top->GetLayerState(1)->coord[0], c.x + c.shift, 1e-4f) << c.x << c.flip;
        EXPECT_NEAR(top->GetLayerState(2)->coord[0], 50.0f + c.shift, 1e-4f) << c.x << c.flip;
        EXPECT_NEAR(top->GetLayerState(2)->coord[1], 5.0f, 1e-4f);
    }
}

TEST_F(MotionPasses, ShapesFollowTheirLayer)
{
    ArchiveBuilder builder;
    MotionBuilder& motion = builder.motion("chara", "pose", 10.0f);
    const struct {
        const char* label;
        int shape;
    } shapes[] = {{"point", 0}, {"circle", 1}, {"rect", 2}, {"quad", 3}};
    for (const auto& s : shapes) {
        // All four shapes sit at (30, 40) with zoom (2, 1), so their results differ only by shape
        // kind.
        LayerBuilder& layer = motion.layer(s.label, LAYER_TYPE_SHAPE).transformOrder(0, 1, 2, 3);
        layer.node()["shape"] = s.shape;
        layer.keyframe(0.0f, 2).coord(30.0f, 40.0f, 0.0f).zoom(2.0f, 1.0f);
    }
    open(builder);
    play("pose");
    const ShapeParam* point = player->GetShapeParam(1);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->values[0], 30.0f);
    EXPECT_EQ(point->values[1], 40.0f);
    const ShapeParam* circle = player->GetShapeParam(2);
    // The circle's radius is 16: (45, 40) lies 15 from the centre and is inside, (47, 40) lies 17
    // away and is outside.
    EXPECT_EQ(circle->values[2], 16.0f);
    EXPECT_TRUE(circle->Contains(45.0f, 40.0f));
    EXPECT_FALSE(circle->Contains(47.0f, 40.0f));
    const ShapeParam* rect = player->GetShapeParam(3);
    // The rectangle spans 16 either side of x 30 and 8 either side of y 40.
    EXPECT_EQ(rect->values[0], 14.0f);
    EXPECT_EQ(rect->values[1], 32.0f);
    EXPECT_EQ(rect->values[2], 46.0f);
    EXPECT_EQ(rect->values[3], 48.0f);
    // The quadrilateral's corners through the layer matrix (zoom 2, 1).
    const ShapeParam* quad = player->GetShapeParam(4);
    const float corners[8] = {14.0f, 32.0f, 46.0f, 32.0f, 46.0f, 48.0f, 14.0f, 48.0f};
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(quad->values[k], corners[k], 1e-4f) << k;
    // (45, 40) lies inside the circle and the rectangle, so the hit test succeeds; (100, 100) lies
    // outside every shape.
    EXPECT_TRUE(player->HitTestShapes(45.0f, 40.0f, false));
    EXPECT_FALSE(player->HitTestShapes(100.0f, 100.0f, true));
}

TEST_F(MotionPasses, AMeshChainBendsFollowersAndMovesRigidLayersByTheirCentre)
{
    ArchiveBuilder builder;
    addBody(builder);
    MotionBuilder& motion = builder.motion("chara", "mesh", 10.0f);
    // An 8 x 8 blank source whose patch doubles u: a world point (x, y)
    // goes to (2x, y).
    LayerBuilder& cloth = motion.layer("cloth", LAYER_TYPE_OBJECT);
    cloth.node()["meshTransform"] = 1;
    cloth.node()["meshSyncChildMask"] = 0x8;
    KeyframeBuilder& key = cloth.keyframe(0.0f, 2).source("blank", "8:8:0:0");
    // The 16 points form a 4 x 4 grid with column i & 3 and row i >> 2; for example i = 7 is
    // column 3, row 1, giving the point (2, 1/3).
    for (int i = 0; i < 16; ++i) {
        key.content()["mesh"]["bp"][2 * i] = 2.0f * static_cast<float>(i & 3) / 3.0f;
        key.content()["mesh"]["bp"][2 * i + 1] = static_cast<float>(i >> 2) / 3.0f;
    }
    key.mask(0x2000000);
    cloth.child("follower", LAYER_TYPE_OBJECT)
        .inheritMask(0x2000000)
        .keyframe(0.0f, 2)
        .source("face", "body")
        .coord(4.0f, 0.0f, 0.0f);
    // Same place and source as the follower, but without the inherit mask, so it is moved rather
    // than bent by the chain.
    cloth.child("rigid", LAYER_TYPE_OBJECT).keyframe(0.0f, 2).source("face", "body").coord(4.0f, 0.0f, 0.0f);
    motion.priority(0.0f, {0, 1, 2});
    open(builder);
    play("mesh");

    // Layer 1 is the cloth that supplies the chain; layers 2 and 3 are its follower and rigid
    // children, both targeting it.
    EXPECT_TRUE(layer(1).isMeshChainSource);
    for (int index : {2, 3}) {
        const MMotionPlayer::MeshChain* mesh = layer(index).meshChain;
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(layer(index).meshChainTarget, &layer(1));
        const int w = mesh->tw + 1;
        ASSERT_EQ(mesh->points.size(), static_cast<std::size_t>(w * (mesh->th + 1)));
        const Vec2f first = mesh->points[0];
        const Vec2f right = mesh->points[static_cast<std::size_t>(w - 1)];
        const Vec2f last = mesh->points.back();
        // Points far outside the patch's unit square are extrapolated by
        // the cubic: a few hundredths off.
        EXPECT_NEAR(first.x, 8.0f, 0.05f) << index;
        EXPECT_NEAR(first.y, 0.0f, 0.05f) << index;
        // The follower is stretched with the patch; the rigid layer is only
        // moved by where its centre went.
        EXPECT_NEAR(right.x, index == 2 ? 136.0f : 72.0f, 0.05f) << index;
        EXPECT_NEAR(last.y, 32.0f, 0.05f) << index;
    }
    // The first step builds the chains and reports a change; a second step with nothing moving
    // must leave the player unmodified.
    EXPECT_TRUE(player->IsModified());
    player->Progress(1.0f);
    EXPECT_FALSE(player->IsModified()) << "nothing moved: the chain is not rebuilt";
}

TEST_F(MotionPasses, MaskSourcesLinkTheirChildrenAndASizelessChainSourceMapsNothing)
{
    ArchiveBuilder builder;
    addBody(builder);
    MotionBuilder& wave = builder.motion("chara", "wave", 20.0f);
    wave.layer("hand", LAYER_TYPE_OBJECT).keyframe(0.0f, 2).source("face", "body");
    wave.priority(0.0f, {0});
    MotionBuilder& motion = builder.motion("chara", "masks", 10.0f);
    LayerBuilder& mask = motion.layer("mask", LAYER_TYPE_OBJECT);
    // Stencil type 1 makes this layer a mask source for its child; the motion layer below uses
    // type 2.
    mask.node()["stencilType"] = 1;
    mask.keyframe(0.0f, 2).source("face", "body");
    mask.child("inside", LAYER_TYPE_OBJECT).keyframe(0.0f, 2).source("face", "body");
    LayerBuilder& arm = motion.layer("arm", LAYER_TYPE_MOTION);
    arm.node()["stencilType"] = 2;
    arm.keyframe(0.0f, 2).source("chara", "wave");
    arm.child("under", LAYER_TYPE_OBJECT).keyframe(0.0f, 2).source("face", "body");
    // A chain source of no size: its pixel matrix has no inverse.
    LayerBuilder& flat = motion.layer("flat", LAYER_TYPE_OBJECT);
    flat.node()["meshTransform"] = 1;
    flat.node()["meshSyncChildMask"] = 0x8;
    KeyframeBuilder& key = flat.keyframe(0.0f, 2).source("blank", "0:0:0:0");
    // A plain 4 x 4 grid with points 0 to 3, so only the zero-size source can make the mapping
    // fail here.
    for (int i = 0; i < 16; ++i) {
        key.content()["mesh"]["bp"][2 * i] = static_cast<float>(i & 3);
        key.content()["mesh"]["bp"][2 * i + 1] = static_cast<float>(i >> 2);
    }
    key.mask(0x2000000);
    flat.child("skin", LAYER_TYPE_OBJECT).inheritMask(0x2000000).keyframe(0.0f, 2).source("face", "body");
    motion.priority(0.0f, {0, 1, 2, 3, 4, 5, 6});
    open(builder);
    play("masks");

    // Layers: 1 mask, 2 inside, 3 arm, 4 under, 5 flat, 6 skin.
    EXPECT_TRUE(layer(1).isMaskSource);
    // The masked child's record links to its parent's record and has the 0x2 flag bit clear.
    EXPECT_EQ(layer(2).drawFrameInfo->mask, layer(1).drawFrameInfo);
    EXPECT_EQ(layer(2).drawFrameInfo->flags & 0x2u, 0u);
    EXPECT_TRUE(layer(3).isMaskSource);
    const MMotionPlayer::DrawFrameInfo& armRecord = *layer(3).drawFrameInfo;
    EXPECT_EQ(armRecord.mesh, nullptr) << "a masking motion layer draws through its child's records";
    ASSERT_EQ(armRecord.children.size(), 1u);
    // The arm's only child record is layer 1 of the child player the arm runs.
    EXPECT_EQ(armRecord.children[0]->layerId, player->GetMotion(3)->GetLayers()[1].layerId);
    EXPECT_EQ(armRecord.stencilType, 2u);
    EXPECT_EQ(layer(4).drawFrameInfo->mask, &armRecord);

    EXPECT_TRUE(layer(5).isMeshChainSource);
    const MMotionPlayer::MeshChain* skin = layer(6).meshChain;
    ASSERT_NE(skin, nullptr);
    ASSERT_FALSE(skin->points.empty());
    // The skin's chain points stay finite and inside its 64 x 32 icon, with the last point at the
    // far corner (64, 32), so the source with no inverse leaves them unmapped instead of producing
    // NaN or infinity.
    for (const Vec2f& p : skin->points) {
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        EXPECT_TRUE(p.x >= 0.0f && p.x <= 64.0f && p.y >= 0.0f && p.y <= 32.0f);
    }
    EXPECT_EQ(skin->points.back().x, 64.0f);
    EXPECT_EQ(skin->points.back().y, 32.0f);
}

} // namespace
