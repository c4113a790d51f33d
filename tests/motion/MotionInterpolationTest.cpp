#include <gtest/gtest.h>

#include <cmath>

#include "MotionPlayerFixture.h"

namespace {

class MotionInterpolation : public testing::Test {
protected:
    void open(ArchiveBuilder& builder)
    {
        archive = openArchive(builder.image());
        manager.RegisterArchive(archive.get());
    }
    const MMotionPlayer::LayerState& state(int layer) { return *player->GetLayerState(layer); }
    const MMotionPlayer::LayerInfo& layer(int index) { return player->GetLayers()[index]; }
    // Plays the motion and steps to the time.
    void playAt(const char* motion, float time)
    {
        player->Show();
        player->Play(motion, 0);
        player->Progress(1.0f);
        if (time != 0.0f)
            player->Progress(time);
    }

    std::unique_ptr<KVDObject> archive;
    StubResourceManager manager;
    PlayerPtr player = makePlayer(manager);
};

TEST_F(MotionInterpolation, ChildrenArePlacedThroughTheirTransformParent)
{
    ArchiveBuilder builder;
    MotionBuilder& motion = builder.motion("chara", "pose", 10.0f);
    LayerBuilder& body = motion.layer("body", LAYER_TYPE_NODE).transformOrder(0, 3, 2, 1);
    body.keyframe(0.0f, 2).coord(5.0f, 0.0f, 0.0f).angle(90.0f);
    // The hand inherits every transform attribute, the pin none.
    LayerBuilder& hand = body.child("hand", LAYER_TYPE_NODE).inheritMask(0x1FC).transformOrder(0, 3, 2, 1);
    hand.keyframe(0.0f, 2).coord(10.0f, 0.0f, 0.0f).zoom(2.0f, 1.0f);
    body.child("pin", LAYER_TYPE_NODE).keyframe(0.0f, 2).coord(10.0f, 0.0f, 0.0f);
    // Skipped as a transform parent: its child composes with the body.
    LayerBuilder& skip = body.child("skip", LAYER_TYPE_NODE).inheritMask(0x400000).transformOrder(0, 3, 2, 1);
    skip.keyframe(0.0f, 2).coord(100.0f, 0.0f, 0.0f).angle(90.0f);
    skip.child("through", LAYER_TYPE_NODE).keyframe(0.0f, 2).coord(0.0f, 10.0f, 0.0f);
    // An empty keyframe takes the parent's state and is not drawn.
    body.child("gap", LAYER_TYPE_NODE).keyframe(0.0f, 0);
    // A stored order step outside 0..3 is no step.
    motion.layer("odd", LAYER_TYPE_NODE).transformOrder(9, 1, -1, 4).keyframe(0.0f, 2).angle(90.0f);
    open(builder);
    playAt("pose", 0.0f);

    const struct {
        int layer;
        float x, y;
    } places[] = {{1, 5, 0}, {2, 5, 10}, {3, 5, 10}, {4, 5, 100}, {5, -5, 0}, {6, 5, 0}};
    for (const auto& p : places) {
        EXPECT_NEAR(state(p.layer).coord[0], p.x, 1e-4f) << p.layer;
        EXPECT_NEAR(state(p.layer).coord[1], p.y, 1e-4f) << p.layer;
    }
    EXPECT_EQ(state(2).angle, 90.0f);
    EXPECT_EQ(state(3).angle, 0.0f);
    // The hand's own zoom acts before the body's turn: x maps to 2y.
    const float* m = layer(2).matrix;
    EXPECT_NEAR(m[0], 0.0f, 1e-6f);
    EXPECT_NEAR(m[2], 2.0f, 1e-6f);
    EXPECT_FALSE(state(6).drawn);
    EXPECT_TRUE(state(1).drawn);
    const float* odd = layer(7).matrix;
    EXPECT_NEAR(odd[0], 0.0f, 1e-6f);
    EXPECT_NEAR(odd[1], -1.0f, 1e-6f);
    EXPECT_NEAR(odd[2], 1.0f, 1e-6f);
}

TEST_F(MotionInterpolation, RootAdjustmentInTheDefaultOrderZoomsBeforeItTurns)
{
    ArchiveBuilder builder;
    builder.motion("chara", "dot", 10.0f).layer("dot", LAYER_TYPE_NODE).keyframe(0.0f, 2).coord(1.0f, 0.0f, 0.0f);
    open(builder);
    player->SetZoom(2.0f, 1.0f);
    player->SetAngle(90.0f);
    player->SetCoord(3.0f, 4.0f);
    player->SetOpacity(128);
    playAt("dot", 0.0f);
    EXPECT_NEAR(state(1).coord[0], 3.0f, 1e-4f);
    EXPECT_NEAR(state(1).coord[1], 6.0f, 1e-4f);
    // The layer's own opacity (255) scaled by the root's.
    EXPECT_EQ(state(1).opacity, 128u);
    // A zoom of 0 is not divided out of a layer that does not inherit it.
    player->SetZoom(0.0f, 1.0f);
    player->Progress(0.0f);
    EXPECT_NEAR(state(1).coord[0], 3.0f, 1e-4f);
    EXPECT_NEAR(state(1).coord[1], 4.0f, 1e-4f);
    EXPECT_TRUE(std::isfinite(state(1).zoomX));
}

TEST_F(MotionInterpolation, OpacityIsLinearColourFollowsItsCurveAngleTakesTheShortWay)
{
    ArchiveBuilder builder;
    // A natural spline through (0, 0), (1, 1), (2, 0): 0.6875 at 0.5; and
    // a line from 0 to 2, which overshoots past t = 0.5.
    builder.easing({easingSegment({0, 1, 2}, {0, 1, 0}, {0, -3, 0})});
    builder.easing({easingSegment({0, 1}, {0, 2}, {0, 0})});
    MotionBuilder& motion = builder.motion("chara", "fade", 10.0f);
    LayerBuilder& ramp = motion.layer("ramp", LAYER_TYPE_NODE);
    ramp.keyframe(0.0f, 3).opacity(0).color(0x000000FF).angle(350.0f).curve("occ", 0);
    ramp.keyframe(10.0f, 3).opacity(255).color(0xFE0000FF).angle(10.0f);
    LayerBuilder& over = motion.layer("over", LAYER_TYPE_NODE);
    over.keyframe(0.0f, 3).color(0x000000FF).curve("occ", 1);
    over.keyframe(8.0f, 3).color(0xFE0000FF);
    open(builder);
    playAt("fade", 5.0f);
    EXPECT_EQ(state(1).opacity, 128u);
    // Weight (int)(0.6875 * 256) = 176: red 254 * 176 / 256 = 174.
    EXPECT_EQ(layer(1).colors[0], 0xAE0000FFu);
    EXPECT_EQ(state(1).angle, 0.0f);
    // Eased weight 1.25 is held at 1: exactly the second colour.
    EXPECT_EQ(layer(2).colors[3], 0xFE0000FFu);
    player->Progress(2.0f);
    EXPECT_NEAR(state(1).angle, 4.0f, 1e-4f);
    EXPECT_EQ(state(1).opacity, 179u); // roundf(255 * 0.7)
}

TEST_F(MotionInterpolation, SteppedInterpolationMovesInWholeUnits)
{
    ArchiveBuilder builder;
    LayerBuilder& mover = builder.motion("chara", "steps", 10.0f).layer("mover", LAYER_TYPE_NODE);
    mover.keyframe(0.0f, 3).coord(0.0f, 0.0f, 0.0f).ti(4);
    mover.keyframe(10.0f, 3).coord(100.0f, 0.0f, 0.0f);
    open(builder);
    playAt("steps", 0.0f);
    const float expected[] = {0, 0, 0, 40, 40, 40, 40, 80, 80, 80};
    for (float x : expected) {
        player->Progress(1.0f);
        EXPECT_NEAR(state(1).coord[0], x, 1e-4f) << player->GetTime();
    }
}

} // namespace

namespace {

TEST_F(MotionInterpolation, ParentMeshMovesChildrenAndACompositeHidesThem)
{
    ArchiveBuilder builder;
    MotionBuilder& motion = builder.motion("chara", "mesh", 10.0f);
    // An 8 x 8 blank source with its origin in the middle, deformed by a
    // patch moved half its width to the right.
    LayerBuilder& cloth = motion.layer("cloth", LAYER_TYPE_OBJECT);
    cloth.node()["meshTransform"] = 1;
    cloth.node()["meshSyncChildMask"] = 0x7;
    KeyframeBuilder& key = cloth.keyframe(0.0f, 2).source("blank", "8:8:4:4");
    for (int i = 0; i < 16; ++i) {
        key.content()["mesh"]["bp"][2 * i] = static_cast<float>(i & 3) / 3.0f + 0.5f;
        key.content()["mesh"]["bp"][2 * i + 1] = static_cast<float>(i >> 2) / 3.0f;
    }
    key.mask(0x2000000);
    cloth.child("button", LAYER_TYPE_NODE).inheritMask(0x1FC).keyframe(0.0f, 2).coord(0.0f, 0.0f, 0.0f);
    // A stencil composite whose alpha test passes nothing at rate 1, and
    // everything at rate 0.
    for (float rate : {1.0f, 0.0f}) {
        LayerBuilder& mask = motion.layer(rate == 1.0f ? "closed" : "open", LAYER_TYPE_STENCIL_COMPOSITE);
        KeyframeBuilder& stc = mask.keyframe(0.0f, 2);
        stc.content()["stc"]["wrt"] = rate;
        stc.content()["stc"]["wsf"] = 0.0f;
        stc.mask(0x20000000);
        mask.child("inside", LAYER_TYPE_NODE).keyframe(0.0f, 2);
    }
    open(builder);
    playAt("mesh", 0.0f);
    // uv (0.5, 0.5) maps to (1, 0.5): x = 8 * 1 - 4. A pure shift neither
    // turns nor scales.
    EXPECT_NEAR(state(2).coord[0], 4.0f, 1e-4f);
    EXPECT_NEAR(state(2).coord[1], 0.0f, 1e-4f);
    // Finite differences of 1e-4 in floats: a few hundredths of a degree.
    EXPECT_NEAR(std::remainder(state(2).angle, 360.0f), 0.0f, 0.05f);
    EXPECT_NEAR(state(2).zoomX, 1.0f, 1e-2f);
    EXPECT_FALSE(state(4).visible);
    EXPECT_FALSE(state(4).drawn);
    EXPECT_TRUE(state(6).visible);
}

} // namespace

namespace {

TEST_F(MotionInterpolation, RootVelocityMovesTheRootAndDecaysPerSixtyFrames)
{
    ArchiveBuilder builder;
    builder.motion("chara", "still", 100.0f).layer("dot", LAYER_TYPE_NODE).keyframe(0.0f, 2);
    open(builder);
    playAt("still", 0.0f);
    EXPECT_EQ(layer(1).velocity.x, 0.0f);
    MotionPlayerProbe::SetVelocity(*player, Vec3f(2.0f, 0.0f, -1.0f), 0.5f);
    player->Progress(60.0f);
    EXPECT_EQ(player->GetCoord().x, 120.0f);
    EXPECT_EQ(state(1).coord[0], 120.0f);
    EXPECT_EQ(layer(1).velocity.x, 120.0f);
    EXPECT_FLOAT_EQ(MotionPlayerProbe::Velocity(*player).x, 1.0f);
    // A decay of 0 stops the root at once, whatever the step's sign.
    MotionPlayerProbe::SetVelocity(*player, Vec3f(2.0f, 0.0f, 0.0f), 0.0f);
    player->SetSpeed(-1.0f);
    player->Progress(1.0f);
    EXPECT_EQ(MotionPlayerProbe::Velocity(*player).x, 0.0f);
    EXPECT_EQ(player->GetCoord().x, 118.0f);
}

} // namespace
