#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "MotionPlayerFixture.h"
#include "support/NestedEmitterCharacter.h"

namespace {

// A top player whose random draws are scripted (then 0.5); skipped draws
// pass over their script values.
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
    void SkipRandom(std::uint32_t n) override
    {
        skipped += n;
        script.erase(script.begin(), script.begin() + std::min<std::ptrdiff_t>(n, std::ssize(script)));
    }
    std::deque<float> script;
    int draws = 0;
    long skipped = 0;
};

// Each motion player draws its seed from the resource manager once, when it
// is made: the draws count the players built. Layer ids are taken and given
// back under the lock: the locks count both.
class CountingResourceManager : public StubResourceManager {
public:
    float Random() override
    {
        ++built;
        return StubResourceManager::Random();
    }
    void Lock() override { ++locks; }
    long built = 0;
    long locks = 0;
};

// The speed, spin and zoom ranges and the spread of a particle keyframe.
struct ParticleRanges {
    float vmin, vmax, amin, amax, zmin, zmax, range;
};

void rangesOf(KeyframeBuilder& key, const ParticleRanges& r)
{
    KVDWriterValue& prt = key.content()["prt"];
    prt["mask"] = 0x3F;
    prt["vmin"] = r.vmin;
    prt["vmax"] = r.vmax;
    prt["amin"] = r.amin;
    prt["amax"] = r.amax;
    prt["zmin"] = r.zmin;
    prt["zmax"] = r.zmax;
    prt["range"] = r.range;
}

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
    void open(ArchiveBuilder& builder, const char* motionName = "emit")
    {
        player.reset();
        manager = std::make_unique<CountingResourceManager>();
        archive = openArchive(builder.image());
        manager->RegisterArchive(archive.get());
        player.reset(new ScriptedPlayer(manager.get()));
        player->Show();
        player->Play(motionName, 0);
    }
    // One step, and the layers it built, each new player's root layer
    // included: every layer built took an id and every layer freed gave one
    // back, so the ids taken are half the locks plus the tree's growth.
    long layersBuiltBy(float frames)
    {
        const auto ownLayers = [this]() {
            return static_cast<long>(player->GetTreeLayerCount()) - player->GetTreePlayerCount() - 1;
        };
        const long locks = manager->locks;
        const long built = manager->built;
        const long layers = ownLayers();
        player->Progress(frames);
        return (manager->locks - locks + ownLayers() - layers) / 2 + manager->built - built;
    }
    MotionVector<MMotionPlayer*>& particles()
    {
        return static_cast<MMotionPlayer::ParticleSettings*>(MotionPlayerProbe::Layer(*player, 1).typeData)
            ->particles;
    }

    std::unique_ptr<KVDObject> archive;
    std::unique_ptr<CountingResourceManager> manager;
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

// A step longer than the layer can keep spawns for (a host resuming after a
// pause) spawns its maxNum once; the steps after it emit at the usual rate
// instead of paying off the rest. One random draw per spawn (the motion
// pick), taken or skipped, counts the spawns.
TEST_F(MotionParticles, TheSpawnCapDropsTheRestOfALongStep)
{
    ArchiveBuilder builder;
    LayerBuilder& layer = emitter(builder);
    layer.node()["particleMaxNum"] = 10;
    layer.keyframe(0.0f, 2).particles(0, 60.0f, 60.0f);
    open(builder);
    const auto spawnsOf = [this](float frames) {
        const long before = player->draws + player->skipped;
        player->Progress(frames);
        return player->draws + player->skipped - before;
    };
    EXPECT_EQ(spawnsOf(1.0f), 1);
    EXPECT_EQ(spawnsOf(1e6f), 10);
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

// An interval far below one frame asks for the spawn cap's 4,096 particles
// in every step, all but maxNum of which would be pushed out within the
// step: the layer runs only the rounds of those it keeps, each drawing its
// interval (when drawn) and then its spawn's draws, and drops the rest of
// the step's debt. Every draw of spawn j gives the same value, which the
// survivors' zoom and position show; the shapes and ranges vary the number
// of draws a spawn takes.
TEST_F(MotionParticles, AStepBuildsAndDrawsOnlyForTheParticlesThatLive)
{
    const struct {
        int particle;
        bool triVolume;
        float vmin, vmax, range, amin, amax;
        int draws; // of one spawn
        float fmax;
    } cases[] = {
        {2, false, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 4, 6e10f},   // pick, x, y, zoom
        {2, true, 1.0f, 2.0f, 30.0f, 0.0f, 90.0f, 8, 6e10f},  // pick, x, y, depth, speed, spread, spin, zoom
        {1, false, 1.0f, 1.0f, 0.0f, 5.0f, 5.0f, 4, 6e10f},   // pick, angle, radius, zoom
        {1, true, NAN, NAN, -0.0f, 0.0f, 1.0f, 7, 6e10f},     // pick, two angles, radius, speed (NaN ends), spin, zoom
        {0, false, 1.0f, 2.0f, 0.0f, 0.0f, 0.0f, 3, 6e10f},   // pick, speed, zoom
        {2, false, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 4, 5e10f},   // and an interval drawn for each spawn kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "shape " << c.particle << (c.triVolume ? " with volume" : "") << ", fmax "
                                        << c.fmax);
        const int intervals = c.fmax == 6e10f ? 0 : 10;
        ArchiveBuilder builder;
        LayerBuilder& layer = emitter(builder, 600.0f);
        layer.node()["particleMaxNum"] = 10;
        layer.node()["particle"] = c.particle;
        layer.node()["particleTriVolume"] = c.triVolume;
        rangesOf(layer.keyframe(0.0f, 2).particles(0, 6e10f, c.fmax),
                 {c.vmin, c.vmax, c.amin, c.amax, 1.0f, 2.0f, c.range});
        open(builder);
        const auto value = [](int spawn) { return static_cast<float>(spawn) / 1024.0f; };
        for (int step = 0; step < 2; ++step) {
            SCOPED_TRACE(step);
            // The first step draws the interval that starts the emission too.
            const int drawnIntervals = intervals != 0 && step == 0 ? intervals + 1 : intervals;
            player->script.insert(player->script.end(), static_cast<std::size_t>(drawnIntervals), 0.5f);
            for (int spawn = 0; spawn < 10; ++spawn)
                player->script.insert(player->script.end(), static_cast<std::size_t>(c.draws), value(spawn));
            const int draws = player->draws;
            const long skipped = player->skipped;
            const long built = manager->built;
            player->Progress(1.0f);
            EXPECT_EQ(player->draws - draws, drawnIntervals + 10 * c.draws);
            EXPECT_EQ(player->skipped - skipped, 0);
            EXPECT_EQ(manager->built - built, 10);
            EXPECT_TRUE(player->script.empty());
            ASSERT_EQ(particles().size(), 10u);
            for (int k = 0; k < 10; ++k) {
                const MMotionPlayer* q = particles()[static_cast<std::size_t>(k)];
                const float v = value(k);
                EXPECT_EQ(q->GetZoom(), 1.0f + v) << k;
                // At rest, a square's particle stays where x was drawn.
                if (c.particle == 2 && c.vmax == 0.0f) {
                    EXPECT_EQ(q->GetCoord().x, -16.0f + 32.0f * v) << k;
                }
            }
        }
    }
}

// A burst of 4,096 in a layer that keeps 10, in a player that draws from
// its own generator: the spawns pushed out within the step go without
// their draws, and the generator ends where taking every draw one by one
// leaves it.
TEST_F(MotionParticles, SkippedDrawsLeaveTheGeneratorWhereTakingThemWould)
{
    ArchiveBuilder builder;
    LayerBuilder& layer = emitter(builder, 600.0f);
    layer.node()["particleMaxNum"] = 10;
    layer.node()["particle"] = 2;
    layer.keyframe(0.0f, 2).particles(1, 4096.0f, 4096.0f);
    open(builder);
    PlayerPtr plain = makePlayer(*manager);
    plain->Show();
    plain->Play("emit", 0);
    XorShift128Random reference = MotionPlayerProbe::Generator(*plain);
    plain->Progress(1.0f);
    // Motion pick, x and y, zoom range empty: three draws per spawn.
    for (int i = 0; i < 3 * 4096; ++i)
        reference.Next();
    EXPECT_EQ(MotionPlayerProbe::Generator(*plain).Words(), reference.Words());
}

// Particles that emit particles, both emitters asking for 4,096 in every
// step, fill the player tree to its cap. The work of a step over the whole
// tree stays within what the tree holds: the particles built, the random
// draws taken (by the top player and, as far as their generators moved, by
// every particle) and the players stepped.
TEST_F(MotionParticles, NestedEmittersWorkWithinWhatTheTreeHolds)
{
    for (bool drawnInterval : {false, true}) {
        SCOPED_TRACE(drawnInterval ? "drawn interval" : "fixed interval");
        ArchiveBuilder builder;
        NestedEmitterSpec spec;
        spec.fmax = drawnInterval ? 5e10f : spec.fmin;
        buildNestedEmitterCharacter(builder, spec);
        open(builder, "idle");
        for (int step = 0; step < 4; ++step) {
            SCOPED_TRACE(step);
            std::vector<std::pair<const MMotionPlayer*, XorShift128Random>> generators;
            MMotionPlayer::PlayerList children;
            player->GetAllChildPlayers(children);
            for (const MMotionPlayer* q : children)
                generators.emplace_back(q, MotionPlayerProbe::Generator(*q));
            const int draws = player->draws;
            const long skipped = player->skipped;
            const long built = manager->built;
            player->Progress(1.0f);
            EXPECT_LE(player->GetTreePlayerCount(), static_cast<unsigned>(MOTION_MAX_TREE_PLAYERS));
            EXPECT_LE(manager->built - built, 4096);
            // An interval drawn per spawn counted, then at most eight draws
            // of each spawn.
            const int intervals = drawnInterval ? 4096 : 0;
            EXPECT_LE(player->draws - draws, intervals + 8 * 4096);
            if (step == 0)
                continue;
            // The tree is full before any layer spawns: it refuses the step
            // of every layer, which then runs no rounds and draws nothing.
            // The particles that stepped before are the ones that step now,
            // and their emitters drew nothing either.
            EXPECT_EQ(player->draws - draws, 0);
            EXPECT_EQ(player->skipped - skipped, 0);
            EXPECT_EQ(manager->built - built, 0);
            EXPECT_EQ(player->GetTreePlayerCount(), static_cast<unsigned>(MOTION_MAX_TREE_PLAYERS));
            long moved = 0;
            for (const auto& [q, before] : generators)
                moved += MotionPlayerProbe::Generator(*q).Words() != before.Words() ? 1 : 0;
            EXPECT_EQ(moved, 0);
        }
    }
}

// Random settings of the two emitters and random orders of steps (short,
// long, zero), hiding, showing and restarts: whatever a step asks for, it
// builds no more particles and takes no more draws than the tree can hold,
// and the tree stays within its cap.
TEST_F(MotionParticles, RandomStepsOfNestedEmittersStayWithinTheTreesBounds)
{
    std::mt19937 random(38u);
    const auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const float frequencies[] = {6e10f, 5e10f, 6e6f, 60.0f, 1e30f, 0.5f};
    const int maxNums[] = {1, 10, 4096, -1, 0};
    const float frames[] = {1.0f, 1.0f, 0.0f, 0.5f, 3.0f, 1e6f};
    for (int run = 0; run < 8; ++run) {
        ArchiveBuilder builder;
        NestedEmitterSpec spec;
        spec.fmin = frequencies[pick(6)];
        spec.fmax = pick(2) == 0 ? spec.fmin : frequencies[pick(6)];
        spec.maxNum = maxNums[pick(5)];
        spec.nested = pick(4) != 0;
        buildNestedEmitterCharacter(builder, spec);
        SCOPED_TRACE(testing::Message() << "run " << run << ": " << spec.fmin << " to " << spec.fmax << ", maxNum "
                                        << spec.maxNum << (spec.nested ? ", nested" : ""));
        open(builder, "idle");
        for (int op = 0; op < 12; ++op) {
            switch (pick(6)) {
            case 0: player->Hide(); break;
            case 1: player->Show(); break;
            case 2: player->Play("idle", pick(2) == 0 ? PLAY_FLAG_RESTART : PLAY_FLAG_JOIN); break;
            default: {
                const int draws = player->draws;
                const long built = manager->built;
                player->Progress(frames[pick(6)]);
                EXPECT_LE(player->draws - draws, 4096 + 8 * 4096) << op;
                EXPECT_LE(manager->built - built, 4096) << op;
                EXPECT_LE(player->GetTreePlayerCount(), static_cast<unsigned>(MOTION_MAX_TREE_PLAYERS)) << op;
            }
            }
        }
    }
}

// What one step may build beyond MOTION_MAX_STEP_LAYERS: the spawn or the
// load under way when the count reaches it, a new player and the layers of
// one motion, each of which may be a motion layer with a player of its own.
long stepBuildBound(const NestedEmitterSpec& spec)
{
    const int largest = std::max({spec.innerEmitters + spec.innerMotions, spec.sparkLayers, 1});
    return MOTION_MAX_STEP_LAYERS + 1 + 2 * largest;
}

// A flooding emitter whose particles' motion holds emitters, motion layers
// or many layers asks in every step for 4,096 particles, each of which
// builds its motion's layers and those of its motion layers' motions when
// it first steps. A step builds no more layers than the step's budget and
// one motion; the tree fills over several steps. A play of the host
// between steps is no part of a step and loads as ever.
TEST_F(MotionParticles, AStepBuildsNoMoreLayersThanItsBudgetWhateverTheParticlesHold)
{
    const auto spec = [](int innerEmitters, int innerMotions, int sparkLayers, bool nested = true) {
        NestedEmitterSpec s;
        s.innerEmitters = innerEmitters;
        s.innerMotions = innerMotions;
        s.sparkLayers = sparkLayers;
        s.nested = nested;
        return s;
    };
    const struct {
        const char* name;
        NestedEmitterSpec spec;
    } cases[] = {
        {"16 emitters in each particle", spec(16, 0, 1)},
        {"64 emitters in each particle", spec(64, 0, 1)},
        {"16 motion layers of 16 layers in each particle", spec(0, 16, 16)},
        {"emitters and motion layers in each particle", spec(4, 16, 4)},
        {"particles of 500 layers", spec(0, 0, 500, false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ArchiveBuilder builder;
        buildNestedEmitterCharacter(builder, c.spec);
        open(builder, "idle");
        for (int step = 0; step < 2; ++step) {
            const long built = layersBuiltBy(1.0f);
            EXPECT_LE(built, stepBuildBound(c.spec)) << step;
            if (step == 0) {
                EXPECT_GE(built, static_cast<long>(MOTION_MAX_STEP_LAYERS));
            }
            EXPECT_LE(player->GetTreePlayerCount(), static_cast<unsigned>(MOTION_MAX_TREE_PLAYERS)) << step;
        }
        player->Play("idle", PLAY_FLAG_RESTART);
        EXPECT_TRUE(player->IsMotionPlaying());
        EXPECT_EQ(player->GetLayerCount(), 2u);
    }
}

// Random shapes of particle motion (emitters, motion layers, sprites of many
// layers, any frequency and maxNum) under random steps (short, long, zero),
// hiding, showing and restarts: no step builds more than its budget and one
// motion, and the top player's emitter draws for the particles it builds
// only: at most an interval a round and eight draws a particle.
TEST_F(MotionParticles, RandomParticleShapesBuildWithinTheStepsBudget)
{
    std::mt19937 random(46u);
    const auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const float frequencies[] = {6e10f, 5e10f, 6e6f, 60.0f, 0.5f};
    const int maxNums[] = {1, 16, 4096, -1};
    const int emitters[] = {0, 1, 4, 16, 64};
    const int motions[] = {0, 1, 4, 16};
    const int sparkLayers[] = {1, 4, 16, 200};
    const float frames[] = {1.0f, 1.0f, 0.0f, 3.0f, 1e6f};
    for (int run = 0; run < 6; ++run) {
        NestedEmitterSpec spec;
        spec.fmin = frequencies[pick(5)];
        spec.fmax = pick(2) == 0 ? spec.fmin : frequencies[pick(5)];
        spec.maxNum = maxNums[pick(4)];
        spec.nested = pick(5) != 0;
        spec.innerEmitters = emitters[pick(5)];
        spec.innerMotions = motions[pick(4)];
        spec.sparkLayers = sparkLayers[pick(4)];
        SCOPED_TRACE(testing::Message() << "run " << run << ": " << spec.fmin << " to " << spec.fmax << ", maxNum "
                                        << spec.maxNum << ", " << spec.innerEmitters << " emitters, "
                                        << spec.innerMotions << " motion layers, sprite of " << spec.sparkLayers
                                        << (spec.nested ? "" : ", not nested"));
        ArchiveBuilder builder;
        buildNestedEmitterCharacter(builder, spec);
        open(builder, "idle");
        for (int op = 0; op < 8; ++op) {
            switch (pick(6)) {
            case 0: player->Hide(); break;
            case 1: player->Show(); break;
            case 2: player->Play("idle", pick(2) == 0 ? PLAY_FLAG_RESTART : PLAY_FLAG_JOIN); break;
            default: {
                const int draws = player->draws;
                const long players = manager->built;
                const long built = layersBuiltBy(frames[pick(5)]);
                EXPECT_LE(built, stepBuildBound(spec)) << op;
                EXPECT_LE(player->draws - draws, 4096 + 8 * (manager->built - players)) << op;
                EXPECT_LE(player->GetTreePlayerCount(), static_cast<unsigned>(MOTION_MAX_TREE_PLAYERS)) << op;
            }
            }
        }
    }
}

// Emitters side by side in the "emit" motion (600 frames), in layer order,
// each with point emission and one draw per spawn (the motion pick); "top"
// plays "emit" in a child player. "spark" particles outlive every test,
// "flash" particles end after 5 frames.
struct EmitterSpec {
    float fmin, fmax;
    int maxNum;
    const char* motion;
    float stop; // from this frame on it emits no more
};

// An ordinary emitter: a particle every 10 frames, within its maxNum for
// 1,000 frames; with a fixed interval it takes no draws of its own.
constexpr EmitterSpec kOrdinary{6.0f, 6.0f, 100, "spark", 600.0f};

void buildEmitters(ArchiveBuilder& builder, const std::vector<EmitterSpec>& specs)
{
    for (const auto& [name, lastTime] : {std::pair{"spark", 1000.0f}, std::pair{"flash", 5.0f}})
        builder.motion("chara", name, lastTime).layer("dot", LAYER_TYPE_NODE).keyframe(0.0f, 2);
    MotionBuilder& emit = builder.motion("chara", "emit", 600.0f);
    KVDWriterValue order;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const EmitterSpec& spec = specs[i];
        LayerBuilder& layer = emit.layer("e" + std::to_string(i), LAYER_TYPE_PARTICLE);
        layer.particleMotion("chara", spec.motion);
        layer.node()["particleMaxNum"] = spec.maxNum;
        // Trigger 2 emits nothing.
        const int after = spec.stop < 600.0f ? 2 : 0;
        layer.keyframe(0.0f, 2).particles(0, spec.fmin, spec.fmax);
        if (spec.stop < 600.0f)
            layer.keyframe(spec.stop, 2).particles(after, spec.fmin, spec.fmax);
        layer.keyframe(600.0f, 2).particles(after, spec.fmin, spec.fmax);
        order[static_cast<int>(i)] = static_cast<int>(i);
    }
    KVDWriterValue frame;
    frame["time"] = 0.0f;
    frame["content"] = order;
    emit.node()["priority"].add(frame);
    MotionBuilder& top = builder.motion("chara", "top", 600.0f);
    top.layer("child", LAYER_TYPE_MOTION).keyframe(0.0f, 2).source("chara", "emit");
    top.priority(0.0f, {0});
}

// The draws that took a generator from one state to another; limit + 1
// when it took more.
long drawsBetween(XorShift128Random from, const XorShift128Random& to, long limit)
{
    for (long n = 0; n <= limit; ++n) {
        if (from.Words() == to.Words())
            return n;
        from.Next();
    }
    return limit + 1;
}

// The top player, or the child player of "top", with its emitters.
class SideBySideEmitters : public MotionParticles {
protected:
    void open(const std::vector<EmitterSpec>& specs, bool inChild)
    {
        ArchiveBuilder builder;
        buildEmitters(builder, specs);
        MotionParticles::open(builder, inChild ? "top" : "emit");
        emitting = player.get();
        if (inChild) {
            MMotionPlayer::PlayerList children;
            player->GetChildPlayers(children);
            ASSERT_EQ(children.size(), 1u);
            emitting = children[0];
        }
    }
    // How many particles an emitter holds; none before a child player has
    // started its motion.
    std::size_t countOf(int emitter) const
    {
        if (emitting->GetLayers().size() <= static_cast<std::size_t>(emitter) + 1)
            return 0;
        return static_cast<const MMotionPlayer::ParticleSettings*>(emitting->GetLayers()[emitter + 1].typeData)
            ->particles.size();
    }
    // One step: the draws the emitting player took or skipped, and the
    // players built.
    struct Work {
        long draws, built;
    };
    Work step(float frames = 1.0f)
    {
        const long scripted = player->draws + player->skipped;
        const XorShift128Random before = MotionPlayerProbe::Generator(*emitting);
        const long built = manager->built;
        player->Progress(frames);
        const long draws = emitting == player.get()
                               ? player->draws + player->skipped - scripted
                               : drawsBetween(before, MotionPlayerProbe::Generator(*emitting), 100000);
        return {draws, manager->built - built};
    }

    MMotionPlayer* emitting = nullptr;
};

// An emitter whose interval is drawn between two tiny values asks for the
// spawn cap in every step but keeps 4 particles; it emits until frame 90.
// Whether it is stepped before or after an ordinary emitter, in the top
// player or in a child player, it takes 4 rounds a step: each draws its
// interval and its spawn's motion pick and builds a particle. The ordinary
// emitter beside it emits as it does alone, a particle every 10 frames,
// while the other emits (9 particles after 90 steps) and after it stopped
// (no burst of the particles it was owed).
TEST_F(SideBySideEmitters, AnEmitterTakesNoMoreOfTheStepsRoundsThanItKeeps)
{
    const EmitterSpec hostile{6e8f, 6.6e8f, 4, "flash", 90.0f};
    std::vector<std::size_t> counts;
    std::vector<long> draws, built;
    for (int k = 1; k <= 130; ++k) {
        const int ordinarySpawns = k % 10 == 0 ? 1 : 0;
        const int hostileSpawns = k <= 90 ? 4 : 0;
        counts.push_back(static_cast<std::size_t>(k / 10));
        // The first step draws the interval that starts the emission too.
        draws.push_back((k == 1 ? 1 : 0) + 2 * hostileSpawns + ordinarySpawns);
        built.push_back(hostileSpawns + ordinarySpawns);
    }
    for (bool inChild : {false, true}) {
        for (bool hostileFirst : {true, false}) {
            SCOPED_TRACE(testing::Message() << (hostileFirst ? "hostile first" : "hostile last")
                                            << (inChild ? ", in a child player" : ""));
            open(hostileFirst ? std::vector{hostile, kOrdinary} : std::vector{kOrdinary, hostile}, inChild);
            const int ordinary = hostileFirst ? 1 : 0;
            std::vector<std::size_t> ordinaryCounts;
            std::vector<long> stepDraws, stepBuilt;
            for (int k = 1; k <= 130; ++k) {
                const Work work = step();
                stepDraws.push_back(work.draws);
                stepBuilt.push_back(work.built);
                ordinaryCounts.push_back(countOf(ordinary));
            }
            EXPECT_EQ(ordinaryCounts[89], 9u) << "after 90 steps";
            EXPECT_EQ(ordinaryCounts[90] - ordinaryCounts[89], 0u) << "in step 91";
            EXPECT_EQ(ordinaryCounts, counts);
            EXPECT_EQ(stepDraws, draws);
            EXPECT_EQ(stepBuilt, built);
        }
    }
}

// An emitter that keeps as many particles as the tree holds fills it in
// the first step and asks for more in the three steps after; its particles
// end after 5 frames and leave the tree in step 7. An ordinary emitter
// beside it spawns a particle in every frame. Where the tree refuses a
// layer's step, the layer takes no rounds and draws nothing, and keeps no
// debt: once the tree has room again, the ordinary emitter spawns one
// particle a step as it does alone. Every round builds a particle.
TEST_F(SideBySideEmitters, ALayerThatTheTreeRefusesKeepsNoDebt)
{
    const EmitterSpec filling{6e8f, 6.6e8f, -1, "flash", 4.0f};
    const EmitterSpec ordinary{60.0f, 60.0f, 100, "spark", 600.0f};
    for (bool inChild : {false, true}) {
        for (bool fillingFirst : {true, false}) {
            SCOPED_TRACE(testing::Message() << (fillingFirst ? "filling emitter first" : "filling emitter last")
                                            << (inChild ? ", in a child player" : ""));
            open(fillingFirst ? std::vector{filling, ordinary} : std::vector{ordinary, filling}, inChild);
            const int index = fillingFirst ? 1 : 0;
            // Stepped first, the ordinary emitter spawns before the tree
            // fills, and finds it full in step 7 still.
            std::vector<long> spawns(20, 1);
            std::fill(spawns.begin() + (fillingFirst ? 0 : 1), spawns.begin() + (fillingFirst ? 6 : 7), 0);
            // What the filling emitter builds in the first step: the places
            // the child player and the ordinary emitter leave.
            const long filled = MOTION_MAX_TREE_PLAYERS - (inChild ? 1 : 0) - spawns[0];
            std::vector<long> draws = spawns;
            std::vector<long> built = spawns;
            // The first step draws the interval that starts the emission
            // too, then two draws for each particle of the filling emitter.
            draws[0] += 1 + 2 * filled;
            built[0] += filled;

            std::vector<long> stepSpawns, stepDraws, stepBuilt;
            for (int k = 1; k <= 20; ++k) {
                const std::size_t before = countOf(index);
                const Work work = step();
                stepSpawns.push_back(static_cast<long>(countOf(index) - before));
                stepDraws.push_back(work.draws);
                stepBuilt.push_back(work.built);
                EXPECT_LE(player->GetTreePlayerCount(), static_cast<unsigned>(MOTION_MAX_TREE_PLAYERS)) << k;
            }
            EXPECT_EQ(stepSpawns, spawns);
            EXPECT_EQ(stepDraws, draws);
            EXPECT_EQ(stepBuilt, built);
        }
    }
}

// Random emitters beside an ordinary one, some asking for far more than
// they keep, in random orders of steps (of 0 to 3 frames), hiding and
// showing. Every round of a step builds a particle, so that a step's draws
// are two for each particle of the drawn intervals and one for each of the
// ordinary emitter, besides the draws that start an emission. The
// ordinary emitter's particles are those it has alone after the same calls.
TEST_F(SideBySideEmitters, RandomEmittersTakeRoundsOnlyForWhatTheyKeep)
{
    std::mt19937 random(4096u);
    const auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const std::pair<float, float> frequencies[] = {{6e8f, 6.6e8f}, {6e10f, 5e10f}, {60.0f, 120.0f}, {3.0f, 30.0f}};
    const int maxNums[] = {0, 1, 4, 30};
    const float frames[] = {1.0f, 1.0f, 0.5f, 3.0f, 0.0f};
    for (int run = 0; run < 12; ++run) {
        std::vector<EmitterSpec> specs;
        const int others = 1 + pick(3);
        for (int i = 0; i < others; ++i) {
            const auto [fmin, fmax] = frequencies[pick(4)];
            specs.push_back({fmin, fmax, maxNums[pick(4)], pick(2) == 0 ? "flash" : "spark", 600.0f});
        }
        const int ordinary = pick(others + 1);
        specs.insert(specs.begin() + ordinary, kOrdinary);
        SCOPED_TRACE(testing::Message() << "run " << run << ": " << others << " others, ordinary at " << ordinary);
        open(specs, pick(2) == 0);

        ArchiveBuilder aloneBuilder;
        buildEmitters(aloneBuilder, {kOrdinary});
        const std::unique_ptr<KVDObject> aloneArchive = openArchive(aloneBuilder.image());
        StubResourceManager aloneManager;
        aloneManager.RegisterArchive(aloneArchive.get());
        PlayerPtr alone = makePlayer(aloneManager);
        alone->Show();
        alone->Play("emit", 0);
        const auto aloneCount = [&alone]() {
            return static_cast<MMotionPlayer::ParticleSettings*>(MotionPlayerProbe::Layer(*alone, 1).typeData)
                ->particles.size();
        };

        for (int op = 0; op < 40; ++op) {
            SCOPED_TRACE(op);
            const int choice = pick(8);
            if (choice == 0) {
                player->Hide();
                alone->Hide();
                continue;
            }
            if (choice == 1) {
                player->Show();
                alone->Show();
                continue;
            }
            const float dt = frames[pick(5)];
            const std::size_t ordinaryBefore = countOf(ordinary);
            const Work work = step(dt);
            alone->Progress(dt);
            ASSERT_EQ(countOf(ordinary), aloneCount());
            const long ordinaryBuilt = static_cast<long>(countOf(ordinary) - ordinaryBefore);
            const long kept = 2 * (work.built - ordinaryBuilt) + ordinaryBuilt;
            EXPECT_GE(work.draws, kept);
            EXPECT_LE(work.draws, kept + others);
        }
    }
}

// Hostile floats in every setting that reaches a particle: the ranges, the
// acceleration, the layer's position, zoom, angle and origin, the step. A
// particle's velocity and position stay finite whatever they are.
class HostileParticles : public MotionParticles {
protected:
    struct Case {
        float fmin, fmax, vmin, vmax, amin, amax, zmin, zmax, range, accelRatio;
        float from[3], to[3]; // the layer's position at frames 0 and 10
        float zoom, angle, ox, oy;
        int trigger, particle, flyDirection, applyZoom, inheritVelocity, coordinate;
        bool triVolume, inheritAngle;
        float frames;
    };

    // A quiet case, to be made hostile in parts.
    static Case calm()
    {
        return Case{60.0f, 60.0f, 1.0f, 2.0f, 0.0f, 90.0f, 1.0f, 1.0f, 30.0f, 1.0f, {0.0f, 0.0f, 0.0f},
                    {10.0f, 5.0f, 0.0f}, 1.0f, 0.0f, 0.0f, 0.0f, 0, 1, 0, 0, 0, 0, false, false, 1.0f};
    }

    void Run(const Case& c)
    {
        ArchiveBuilder builder;
        LayerBuilder& layer = emitter(builder, 600.0f);
        layer.node()["particleMaxNum"] = 8;
        layer.node()["particle"] = c.particle;
        layer.node()["particleTriVolume"] = c.triVolume;
        layer.node()["particleFlyDirection"] = c.flyDirection;
        layer.node()["particleApplyZoomToVelocity"] = c.applyZoom;
        layer.node()["particleInheritVelocity"] = c.inheritVelocity;
        layer.node()["particleInheritAngle"] = c.inheritAngle;
        layer.node()["particleAccelRatio"] = c.accelRatio;
        layer.node()["coordinate"] = c.coordinate;
        for (int k = 0; k < 2; ++k) {
            const float* at = k == 0 ? c.from : c.to;
            KeyframeBuilder& key = layer.keyframe(10.0f * static_cast<float>(k), k == 0 ? 3 : 2)
                                       .coord(at[0], at[1], at[2])
                                       .zoom(c.zoom, c.zoom)
                                       .angle(c.angle * static_cast<float>(k))
                                       .origin(c.ox, c.oy)
                                       .particles(c.trigger, c.fmin, c.fmax);
            rangesOf(key, {c.vmin, c.vmax, c.amin, c.amax, c.zmin, c.zmax, c.range});
        }
        open(builder);
        for (float frames : {1.0f, 1.0f, c.frames, 1.0f, 3.0f, c.frames, 60.0f}) {
            player->Progress(frames);
            for (MMotionPlayer* q : particles()) {
                Vec3f at;
                q->GetCoord(&at);
                const Vec3f v = MotionPlayerProbe::Velocity(*q);
                ASSERT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z))
                    << at.x << " " << at.y << " " << at.z;
                ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z))
                    << v.x << " " << v.y << " " << v.z;
            }
        }
    }
};

TEST_F(HostileParticles, EveryParticleStaysFinite)
{
    std::vector<std::pair<const char*, Case>> cases;
    const auto add = [&cases](const char* name, auto change) {
        Case c = calm();
        change(c);
        cases.emplace_back(name, c);
    };
    add("range infinite", [](Case& c) { c.range = INFINITY; });
    add("range NaN", [](Case& c) { c.range = NAN; });
    add("zoom range NaN times the velocity", [](Case& c) {
        c.zmin = NAN;
        c.zmax = NAN;
        c.applyZoom = 1;
    });
    add("velocity divided by a zoom of 1e-40", [](Case& c) {
        c.zmin = 1e-40f;
        c.zmax = 1e-40f;
        c.applyZoom = 2;
    });
    add("speed 3e38 times zoom 2", [](Case& c) {
        c.vmin = 3e38f;
        c.vmax = 3e38f;
        c.zmin = 2.0f;
        c.zmax = 2.0f;
        c.applyZoom = 1;
    });
    add("speed 10 accelerated by 1e38 per 60 frames", [](Case& c) {
        c.vmin = 10.0f;
        c.vmax = 10.0f;
        c.accelRatio = 1e38f;
        c.frames = 30.0f;
    });
    add("acceleration infinite", [](Case& c) { c.accelRatio = INFINITY; });
    add("layer moving from -3e38 to 3e38, inherited", [](Case& c) {
        c.from[0] = -3e38f;
        c.to[0] = 3e38f;
        c.inheritVelocity = 1;
    });
    add("layer moving from -3e38 to 3e38, carrying", [](Case& c) {
        c.from[0] = -3e38f;
        c.to[0] = 3e38f;
        c.inheritVelocity = 2;
        c.frames = 10.0f;
    });
    add("layer zoom 3e38 and origin 3e38", [](Case& c) {
        c.zoom = 3e38f;
        c.ox = 3e38f;
        c.particle = 1;
        c.triVolume = true;
        c.flyDirection = 1;
    });

    // Then the same settings drawn at random from a pool of hostile floats.
    const float pool[] = {NAN,  INFINITY, -INFINITY, 1e-40f, -1e-40f, 3e38f, -3e38f, 1e30f,
                          0.0f, -0.0f,    1.0f,      -1.0f,  2.0f,    0.5f,  60.0f,  1e-20f};
    std::mt19937 random(20261214u);
    const auto hostile = [&random, &pool]() {
        return pool[std::uniform_int_distribution<int>(0, static_cast<int>(std::size(pool)) - 1)(random)];
    };
    const auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    for (int k = 0; k < 150; ++k) {
        Case c = calm();
        for (float* value : {&c.vmin, &c.vmax, &c.amin, &c.amax, &c.zmin, &c.zmax, &c.range, &c.accelRatio,
                             &c.from[0], &c.from[1], &c.from[2], &c.to[0], &c.to[1], &c.to[2], &c.zoom, &c.angle,
                             &c.ox, &c.oy})
            *value = hostile();
        if (pick(2) == 0) {
            c.fmin = hostile();
            c.fmax = hostile();
        }
        c.frames = std::fabs(hostile());
        c.trigger = pick(2);
        c.particle = pick(3);
        c.triVolume = pick(2) == 0;
        c.flyDirection = pick(3);
        c.applyZoom = pick(3);
        c.inheritVelocity = pick(3);
        c.inheritAngle = pick(2) == 0;
        c.coordinate = pick(2);
        cases.emplace_back("random", c);
    }

    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(testing::Message() << k << ": " << cases[k].first);
        Run(cases[k].second);
        if (HasFatalFailure())
            return;
    }
}

} // namespace
