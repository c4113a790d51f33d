#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "MotionPlayerFixture.h"

namespace {

// A top player whose random draws are scripted (then 0.5).
class ScriptedPlayer : public MMotionPlayer {
public:
    explicit ScriptedPlayer(MMotionResourceManager* manager) : MMotionPlayer(manager, nullptr, motion::string("chara"))
    {
    }
    float Random() override
    {
        ++draws;
        if (script.empty())
            return 0.5f;
        const float r = script.front();
        script.pop_front();
        return r;
    }
    std::deque<float> script;
    int draws = 0;
};

class MotionParticles : public testing::Test {
protected:
    // "emit": one particle layer at (100, 50) emitting "spark" (60 frames).
    LayerBuilder& emitter(ArchiveBuilder& builder, float lastTime = 30.0f)
    {
        builder.motion("chara", "spark", 60.0f).layer("dot", LAYER_TYPE_NODE).keyframe(0.0f, 2);
        MotionBuilder& emit = builder.motion("chara", "emit", lastTime);
        LayerBuilder& layer = emit.layer("spark", LAYER_TYPE_PARTICLE);
        layer.particleMotion("chara", "spark");
        emit.priority(0.0f, {0});
        return layer;
    }
    void open(ArchiveBuilder& builder)
    {
        player.reset();
        manager = std::make_unique<StubResourceManager>();
        archive = openArchive(builder.image());
        manager->RegisterArchive(archive.get());
        player.reset(new ScriptedPlayer(manager.get()));
        player->Show();
        player->Play("emit", 0);
    }
    MotionVector<MMotionPlayer*>& particles()
    {
        return static_cast<MMotionPlayer::ParticleSettings*>(MotionPlayerProbe::Layer(*player, 1).typeData)
            ->particles;
    }

    std::unique_ptr<KVDObject> archive;
    std::unique_ptr<StubResourceManager> manager;
    std::unique_ptr<ScriptedPlayer, PlayerDeleter> player;
};

TEST_F(MotionParticles, ContinuousEmissionFollowsTheStepFrames)
{
    ArchiveBuilder builder;
    LayerBuilder& layer = emitter(builder);
    layer.node()["particleMaxNum"] = 100;
    layer.keyframe(0.0f, 2).coord(100.0f, 50.0f, 0.0f).particles(0, 60.0f, 60.0f);
    open(builder);
    player->Progress(1.0f);
    EXPECT_EQ(particles().size(), 1u);
    player->Progress(1.0f);
    EXPECT_EQ(particles().size(), 2u);
    player->Progress(3.0f);
    EXPECT_EQ(particles().size(), 5u);
    // Each particle is a child player on the layer's point, playing its motion.
    for (MMotionPlayer* q : particles()) {
        EXPECT_EQ(q->GetParent(), player.get());
        EXPECT_EQ(q->GetRoot(), player.get());
        EXPECT_TRUE(q->IsMotionPlaying());
        EXPECT_EQ(q->GetCoord().x, 100.0f);
        EXPECT_EQ(q->GetCoord().y, 50.0f);
    }
    // Hidden, the layer stops emitting.
    player->Hide();
    player->Progress(3.0f);
    EXPECT_EQ(particles().size(), 5u);
}

TEST_F(MotionParticles, ABurstEmitsOnceAndTheNewestStayWithinMaxNum)
{
    for (int maxNum : {10, 2}) {
        ArchiveBuilder builder;
        LayerBuilder& layer = emitter(builder);
        layer.node()["particleMaxNum"] = maxNum;
        layer.node()["particle"] = 2;
        const float count = maxNum == 10 ? 3.0f : 5.0f;
        layer.keyframe(0.0f, 2).particles(1, count, count);
        open(builder);
        // Per particle: the motion pick, then x and y of the square emitter.
        for (int i = 0; i < 5; ++i)
            player->script.insert(player->script.end(), {0.0f, 0.125f * static_cast<float>(i), 0.5f});
        player->Progress(1.0f);
        ASSERT_EQ(particles().size(), maxNum == 10 ? 3u : 2u) << maxNum;
        player->Progress(1.0f);
        player->Progress(1.0f);
        ASSERT_EQ(particles().size(), maxNum == 10 ? 3u : 2u) << "no burst on later steps";
        if (maxNum == 2) {
            // x = -16 + 32 r of the fourth and fifth particles.
            EXPECT_EQ(particles()[0]->GetCoord().x, -16.0f + 32.0f * 0.375f);
            EXPECT_EQ(particles()[1]->GetCoord().x, -16.0f + 32.0f * 0.5f);
        }
    }
}

TEST_F(MotionParticles, BadFrequenciesNeitherHangNorFloodTheTree)
{
    const struct {
        int trigger;
        float fmin, fmax;
        unsigned after;
    } cases[] = {
        {0, 1e30f, 1e30f, 4096u},    // an interval of almost nothing: capped per step
        {0, 60.0f, -60.0f, 4096u},   // negative intervals
        {1, 1e9f, 1e9f, 4096u},      // a burst of a billion
        {0, 60.0f, 0.0f, 1u},        // 60 / 0 from the start: one, then never again
    };
    for (const auto& c : cases) {
        ArchiveBuilder builder;
        LayerBuilder& layer = emitter(builder);
        layer.node()["particleMaxNum"] = -1;
        layer.keyframe(0.0f, 2).particles(c.trigger, c.fmin, c.fmax);
        open(builder);
        player->script.assign({0.0f, 0.0f, 0.0f});
        player->Progress(1.0f);
        player->Progress(1.0f);
        EXPECT_LE(particles().size(), c.after) << c.fmin << " " << c.fmax;
        EXPECT_GE(particles().size(), 1u) << c.fmin << " " << c.fmax;
    }
}

// A step longer than the spawn cap covers (a host resuming after a pause)
// spawns the capped number once; the steps after it emit at the usual rate
// instead of paying off the rest. One random draw per spawn (the motion
// pick) counts the spawns.
TEST_F(MotionParticles, TheSpawnCapDropsTheRestOfALongStep)
{
    ArchiveBuilder builder;
    LayerBuilder& layer = emitter(builder);
    layer.node()["particleMaxNum"] = 10;
    layer.keyframe(0.0f, 2).particles(0, 60.0f, 60.0f);
    open(builder);
    const auto spawnsOf = [this](float frames) {
        const int before = player->draws;
        player->Progress(frames);
        return player->draws - before;
    };
    EXPECT_EQ(spawnsOf(1.0f), 1);
    EXPECT_EQ(spawnsOf(1e6f), 4096);
    for (int step = 0; step < 3; ++step)
        EXPECT_EQ(spawnsOf(1.0f), 1) << step;
    EXPECT_EQ(spawnsOf(2.0f), 2);
}

// A speed range that is not finite gives particles no speed, so that they
// keep a position (and can leave the screen).
TEST_F(MotionParticles, ANonFiniteSpeedRangeLeavesParticlesAtRest)
{
    const struct {
        float vmin, vmax;
    } cases[] = {{INFINITY, INFINITY}, {-INFINITY, 2.0f}, {1.0f, NAN}, {-3e38f, 3e38f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vmin << " " << c.vmax);
        ArchiveBuilder builder;
        LayerBuilder& layer = emitter(builder);
        layer.node()["particleMaxNum"] = 10;
        KeyframeBuilder& key = layer.keyframe(0.0f, 2).coord(100.0f, 50.0f, 0.0f).particles(1, 1.0f, 1.0f);
        key.content()["prt"]["mask"] = 0x1 | 0x2 | 0x4;
        key.content()["prt"]["vmin"] = c.vmin;
        key.content()["prt"]["vmax"] = c.vmax;
        open(builder);
        player->script.assign({0.0f, 0.25f});
        player->Progress(1.0f);
        ASSERT_EQ(particles().size(), 1u);
        const Vec3f v = MotionPlayerProbe::Velocity(*particles()[0]);
        EXPECT_EQ(v.x, 0.0f);
        EXPECT_EQ(v.y, 0.0f);
        EXPECT_EQ(v.z, 0.0f);
        player->Progress(1.0f);
        EXPECT_EQ(particles()[0]->GetCoord().x, 100.0f);
        EXPECT_EQ(particles()[0]->GetCoord().y, 50.0f);
    }
}

TEST_F(MotionParticles, FlyingTowardsTheCentreArrivesWhenTheMotionEnds)
{
    ArchiveBuilder builder;
    builder.motion("chara", "slow", 120.0f).layer("dot", LAYER_TYPE_NODE).keyframe(0.0f, 2);
    MotionBuilder& emit = builder.motion("chara", "emit", 30.0f);
    LayerBuilder& layer = emit.layer("spark", LAYER_TYPE_PARTICLE);
    layer.particleMotion("chara", "slow");
    layer.node()["particleMaxNum"] = 10;
    layer.node()["particle"] = 2;
    layer.node()["particleFlyDirection"] = 2;
    layer.node()["particleAccelRatio"] = 1.0f;
    layer.keyframe(0.0f, 2).particles(1, 1.0f, 1.0f);
    open(builder);
    // Motion pick, then x = 16 and y = 0 on the square: 16 units out.
    player->script.assign({0.0f, 1.0f, 0.5f});
    player->Progress(1.0f);
    ASSERT_EQ(particles().size(), 1u);
    const Vec3f v = MotionPlayerProbe::Velocity(*particles()[0]);
    EXPECT_NEAR(v.x, -16.0f / 120.0f, 1e-5f);
    EXPECT_NEAR(v.y, 0.0f, 1e-5f);
}

} // namespace
