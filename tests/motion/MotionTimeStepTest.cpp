#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MotionPlayerFixture.h"

namespace {

using Events = std::vector<std::string>;

class MotionTimeStep : public testing::Test {
protected:
    void open(ArchiveBuilder& builder)
    {
        archive = openArchive(builder.image());
        manager.RegisterArchive(archive.get());
        player->AddListener(&log);
    }
    float x(int layer) { return player->GetLayerState(layer)->coord[0]; }

    std::unique_ptr<KVDObject> archive;
    StubResourceManager manager;
    PlayerPtr player = makePlayer(manager);
    EventLog log;
};

// A layer moving along x from 0 to 100 over frames 0..10.
void addMover(MotionBuilder& motion, const char* label = "mover", float to = 100.0f)
{
    LayerBuilder& layer = motion.layer(label, LAYER_TYPE_NODE);
    layer.keyframe(0.0f, 3).coord(0.0f, 0.0f, 0.0f);
    layer.keyframe(10.0f, 3).coord(to, 0.0f, 0.0f);
}

TEST_F(MotionTimeStep, LayerFollowsTheTimeFrameByFrameAndStopsAtTheEnd)
{
    ArchiveBuilder builder;
    addMover(builder.motion("chara", "move", 10.0f));
    open(builder);
    player->Show();
    player->Play("move", 0);
    // The first step evaluates the time set by the play, without moving it.
    for (int k = 0; k <= 10; ++k) {
        EXPECT_FALSE(player->Progress(1.0f));
        EXPECT_NEAR(x(1), 10.0f * static_cast<float>(k), 1e-4f) << k;
        EXPECT_EQ(player->GetTime(), static_cast<float>(k));
        EXPECT_EQ(player->IsPlaying(), k < 10) << k;
    }
    // Past the end of a motion that does not loop: the time runs on, the
    // frame stays at the end.
    player->Play("move", PLAY_FLAG_RESTART);
    player->Progress(1.0f);
    player->Progress(12.0f);
    EXPECT_EQ(player->GetTime(), 12.0f);
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_NEAR(x(1), 100.0f, 1e-4f);

    // Backwards: from 3 past 0 clamps at 0 and stops; from 0 starts at the end.
    player->Play("move", PLAY_FLAG_RESTART);
    player->SetSpeed(-1.0f);
    player->SetTime(3.0f);
    player->Progress(1.0f);
    EXPECT_NEAR(x(1), 30.0f, 1e-4f);
    player->Progress(2.0f);
    EXPECT_EQ(player->GetTime(), 1.0f);
    player->Progress(2.0f);
    EXPECT_EQ(player->GetTime(), 0.0f);
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_NEAR(x(1), 0.0f, 1e-4f);
    player->Play("move", PLAY_FLAG_RESTART);
    player->Progress(1.0f);
    EXPECT_EQ(player->GetTime(), 10.0f);
    player->Progress(4.0f);
    EXPECT_EQ(player->GetTime(), 6.0f);
    EXPECT_NEAR(x(1), 60.0f, 1e-4f);
}

TEST_F(MotionTimeStep, LoopRaisesTheEventsToTheEndThenFromTheLoopStart)
{
    ArchiveBuilder builder;
    builder.motion("chara", "loop", 10.0f, 2.0f)
        .tag(0, "start", false, false, "start")
        .tag(5, "mid", false, false, "mid")
        .tag(8, "late", false, false, "late")
        .tag(10, "");
    open(builder);
    player->Play("loop", 0);
    const struct {
        float step;
        Events events;
        float time;
    } steps[] = {
        {1.0f, {":start"}, 0.0f},
        {3.0f, {}, 3.0f},
        {3.0f, {":mid"}, 6.0f},
        {5.0f, {":late", ":start"}, 3.0f},
        // Several loop lengths in one step: still one pass to the end, the
        // loop start and one walk to the wrapped time.
        {40.0f, {":mid", ":late", ":start"}, 3.0f},
    };
    for (const auto& s : steps) {
        player->Progress(s.step);
        EXPECT_EQ(log.take(), s.events) << s.step;
        EXPECT_EQ(player->GetTime(), s.time) << s.step;
    }
    // The last tag frame is never reached by walking: 10 is the end.
    EXPECT_TRUE(player->IsPlaying());
}

TEST_F(MotionTimeStep, SyncStopsTheTimeUntilTheNextPlayAndComesBeforeItsAction)
{
    ArchiveBuilder builder;
    MotionBuilder& motion = builder.motion("chara", "sync", 20.0f);
    motion.tag(0, "").tag(5, "hit", true, false, "hit").tag(20, "");
    addMover(motion);
    open(builder);
    player->Show();
    player->Play("sync", 0);
    player->Progress(1.0f);
    player->Progress(7.0f);
    EXPECT_EQ(log.take(), (Events{"sync", ":hit"}));
    EXPECT_EQ(player->GetTime(), 5.0f);
    EXPECT_NEAR(x(1), 50.0f, 1e-4f);
    player->Progress(3.0f);
    EXPECT_EQ(player->GetTime(), 5.0f);
    EXPECT_TRUE(player->IsSyncStopped());
    EXPECT_TRUE(player->IsPlaying());
    EXPECT_TRUE(log.take().empty());
    player->Play("sync", PLAY_FLAG_RESTART);
    EXPECT_FALSE(player->IsSyncStopped());
}

TEST_F(MotionTimeStep, KeyframeActionsCarryTheLayerLabelInBothDirections)
{
    ArchiveBuilder builder;
    MotionBuilder& motion = builder.motion("chara", "act", 10.0f);
    LayerBuilder& arm = motion.layer("arm", LAYER_TYPE_NODE);
    arm.keyframe(0.0f, 2).action("raise");
    arm.keyframe(4.0f, 2).action("wave");
    arm.keyframe(10.0f, 2);
    open(builder);
    player->Play("act", 0);
    player->Progress(1.0f);
    EXPECT_EQ(log.take(), (Events{"arm:raise"}));
    player->Progress(5.0f);
    EXPECT_EQ(log.take(), (Events{"arm:wave"}));
    player->SetSpeed(-1.0f);
    player->Progress(3.0f);
    EXPECT_EQ(log.take(), (Events{"arm:raise"}));
}

// A mover (x from 0 to `to` over frames 0..10) with its join flag.
void joinMover(LayerBuilder& layer, float to, bool joinTarget = true)
{
    layer.keyframe(0.0f, 3).coord(0.0f, 0.0f, 0.0f);
    layer.keyframe(10.0f, 3).coord(to, 0.0f, 0.0f);
    layer.node()["joinTarget"] = joinTarget;
}

// A carried pose goes to the join-target layer of the new motion with the
// same labels from the top level down, and to no other.
TEST_F(MotionTimeStep, JoinRecordsGoToTheLayersWithTheSameLabelPath)
{
    ArchiveBuilder builder;
    MotionBuilder& a = builder.motion("chara", "A", 10.0f);
    joinMover(a.layer("g", LAYER_TYPE_NODE).child("arm", LAYER_TYPE_NODE), 100.0f);
    joinMover(a.layer("leg", LAYER_TYPE_NODE), 100.0f);
    joinMover(a.layer("x/y", LAYER_TYPE_NODE), 100.0f);
    joinMover(a.layer("a", LAYER_TYPE_NODE).child("b", LAYER_TYPE_NODE), 100.0f);
    MotionBuilder& b = builder.motion("chara", "B", 10.0f);
    joinMover(b.layer("g", LAYER_TYPE_NODE).child("arm", LAYER_TYPE_NODE), 50.0f);
    joinMover(b.layer("arm", LAYER_TYPE_NODE), 50.0f);
    joinMover(b.layer("h", LAYER_TYPE_NODE).child("leg", LAYER_TYPE_NODE), 50.0f);
    joinMover(b.layer("x", LAYER_TYPE_NODE).child("y", LAYER_TYPE_NODE), 50.0f);
    joinMover(b.layer("a", LAYER_TYPE_NODE).child("b", LAYER_TYPE_NODE), 50.0f, false);
    open(builder);
    player->Show();
    player->Play("A", 0);
    player->Progress(1.0f);
    player->Progress(3.0f);
    player->Play("B", PLAY_FLAG_JOIN);
    EXPECT_EQ(player->GetJoinFrames().size(), 4u);
    player->Progress(1.0f);
    EXPECT_TRUE(player->GetJoinFrames().empty());

    struct Case {
        int layer;
        const char* path;
        float x;
    };
    const Case cases[] = {
        {2, "/g/arm", 30.0f}, // the same path below a layer that is no join target
        {3, "/arm", 0.0f},    // the same label one level up
        {5, "/h/leg", 0.0f},  // the same label below another parent
        {7, "/x/y", 0.0f},    // the same text, but from one label that holds "/"
        {9, "/a/b", 0.0f},    // the same path, no join target
    };
    for (const Case& c : cases) {
        EXPECT_EQ(player->GetLayerPath(c.layer), c.path);
        EXPECT_NEAR(x(c.layer), c.x, 1e-4f) << c.path;
    }
}

TEST_F(MotionTimeStep, DelayedPlayStartsAtTheNextProgressWhichStepsOnlyWithoutTheOnlyFlag)
{
    ArchiveBuilder builder;
    builder.motion("chara", "A", 10.0f);
    builder.motion("chara", "B", 10.0f).tag(0, "", false, false, "b").tag(10, "");
    builder.motion("chara", "C", 10.0f).tag(0, "", false, false, "c").tag(10, "");
    open(builder);
    player->Play("A", 0);
    player->Progress(1.0f);
    player->Play("B", PLAY_FLAG_DELAY);
    player->Play("C", PLAY_FLAG_DELAY_ONLY);
    // C starts; nothing is stepped or dispatched.
    EXPECT_TRUE(player->Progress(1.0f));
    EXPECT_EQ(player->GetMotionName(), "C");
    EXPECT_TRUE(log.take().empty());
    EXPECT_FALSE(player->Progress(1.0f));
    EXPECT_EQ(log.take(), (Events{":c"}));

    player->Play("B", PLAY_FLAG_DELAY);
    EXPECT_FALSE(player->Progress(1.0f));
    EXPECT_EQ(player->GetMotionName(), "B");
    EXPECT_EQ(log.take(), (Events{":b"}));
}

TEST_F(MotionTimeStep, JoinPlayStartsTheNewMotionFromTheCarriedPose)
{
    ArchiveBuilder builder;
    MotionBuilder& a = builder.motion("chara", "A", 10.0f);
    addMover(a, "arm");
    MotionBuilder& b = builder.motion("chara", "B", 10.0f);
    addMover(b, "arm");
    builder.root()["object"]["chara"]["motion"]["A"]["layer"][0]["joinTarget"] = true;
    builder.root()["object"]["chara"]["motion"]["B"]["layer"][0]["joinTarget"] = true;
    open(builder);
    player->Show();
    player->Play("A", 0);
    player->Progress(1.0f);
    player->Progress(3.0f);
    EXPECT_NEAR(x(1), 30.0f, 1e-4f);
    player->Play("B", PLAY_FLAG_JOIN);
    EXPECT_EQ(player->GetJoinFrames().size(), 1u);
    player->Progress(1.0f);
    EXPECT_TRUE(player->GetJoinFrames().empty());
    EXPECT_NEAR(x(1), 30.0f, 1e-4f);
    player->Progress(5.0f);
    EXPECT_NEAR(x(1), 65.0f, 1e-4f);
}

TEST_F(MotionTimeStep, HostileTimesAndListsEndEveryStep)
{
    ArchiveBuilder builder;
    // A loop of no length, a one-frame tag list and a one-frame layer.
    MotionBuilder& flat = builder.motion("chara", "flat", 10.0f, 10.0f);
    flat.tag(0, "", false, false, "once");
    flat.layer("one", LAYER_TYPE_NODE).keyframe(0.0f, 3).coord(7.0f, 0.0f, 0.0f);
    // Two keyframes at one time, and keyframes that begin after 0.
    MotionBuilder& odd = builder.motion("chara", "odd", 10.0f, 0.0f);
    LayerBuilder& same = odd.layer("same", LAYER_TYPE_NODE);
    same.keyframe(0.0f, 3).coord(4.0f, 0.0f, 0.0f);
    same.keyframe(0.0f, 3).coord(8.0f, 0.0f, 0.0f);
    same.keyframe(10.0f, 3).coord(8.0f, 0.0f, 0.0f);
    LayerBuilder& late = odd.layer("late", LAYER_TYPE_NODE);
    late.keyframe(5.0f, 2).coord(50.0f, 0.0f, 0.0f);
    late.keyframe(10.0f, 2).coord(90.0f, 0.0f, 0.0f);
    open(builder);
    player->Show();

    player->Play("flat", 0);
    player->Progress(1.0f);
    EXPECT_EQ(log.take(), (Events{":once"}));
    EXPECT_NEAR(x(1), 7.0f, 1e-4f);
    player->Progress(25.0f);
    EXPECT_EQ(player->GetTime(), 25.0f);
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_TRUE(log.take().empty());

    player->Play("odd", 0);
    player->Progress(1.0f);
    EXPECT_NEAR(x(1), 4.0f, 1e-4f); // two keyframes at one time: the current one holds
    EXPECT_NEAR(x(2), 50.0f, 1e-4f); // before the first frame: the first pair
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float step : {0.0f, 3.0f, -7.0f, 1e30f, 3e38f, nan, inf, -inf, -1e30f}) {
        player->Progress(step);
        EXPECT_TRUE(player->GetTime() >= 0.0f && player->GetTime() < 10.0f) << step;
    }
    player->SetSpeed(3e38f);
    player->Progress(3e38f);
    EXPECT_TRUE(std::isfinite(player->GetTime()));
}

} // namespace

namespace {

TEST_F(MotionTimeStep, ParameterDrivesTheMotionBothWaysPlayingOrNot)
{
    ArchiveBuilder builder;
    MotionBuilder& motion = builder.motion("chara", "driven", 10.0f);
    motion.parameter("p", 0.0f, 1.0f, 10.0f);
    motion.node()["parameterize"] = 0;
    motion.tag(0, "").tag(6, "", false, false, "six").tag(10, "");
    addMover(motion);
    open(builder);
    player->Show();
    player->SetVariable("p", 0.3f, 0);
    player->Play("driven", 0);
    player->Progress(1.0f);
    EXPECT_NEAR(x(1), 30.0f, 1e-4f);
    player->SetVariable("p", 0.7f, 0);
    player->Progress(1.0f);
    EXPECT_NEAR(x(1), 70.0f, 1e-4f);
    EXPECT_EQ(player->GetTime(), 7.0f);
    EXPECT_EQ(log.take(), (Events{":six"}));
    player->Stop();
    player->SetVariable("p", 0.2f, 0);
    player->Progress(1.0f);
    EXPECT_NEAR(x(1), 20.0f, 1e-4f);
    EXPECT_EQ(player->GetTime(), 2.0f);
}

} // namespace
