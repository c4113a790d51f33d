/*
 * Tests for how a motion player is built, seeded, cloned, torn down and capped, using archives
 * made in memory by the fixture's builders. Each test creates players through a stub resource
 * manager. The players then load motions, either from an archive directly or through nested child
 * players, and the test checks the resulting tree, its parameters and its random sequence. Several
 * tests read liveHookBlocks before and after a scope, so that anything a player or a clone fails
 * to release shows up as a changed count.
 */
#include <gtest/gtest.h>

#include "MotionPlayerFixture.h"
#include "Zantrel/MFactorEntity.h"
#include "Zantrel/MMeshCombinator.h"
#include "support/TraceCapture.h"

namespace {

TEST(MotionLifecycle, FreshPlayerIsEmptyHiddenAndSeededFromItsManager)
{
    StubResourceManager manager;
    // Each makePlayer call draws the next value from this list, so the first player is seeded from
    // 0.25 and the second from 0.5.
    manager.randoms = {0.25f, 0.5f};
    const std::size_t blocks = liveHookBlocks();
    {
        PlayerPtr first = makePlayer(manager);
        PlayerPtr second = makePlayer(manager);

        ASSERT_EQ(first->GetLayerCount(), 1u);
        ASSERT_EQ(first->GetLayers().size(), 1u);
        const MMotionPlayer::LayerInfo& root = first->GetLayers()[0];
        EXPECT_TRUE(root.frames[0].empty);
        EXPECT_TRUE(root.frames[1].empty);
        EXPECT_EQ(root.currentFrame, 0);
        EXPECT_EQ(std::vector<int>(root.transformOrder, root.transformOrder + 4), (std::vector<int>{0, 3, 2, 1}));
        // The player's own visibility and the root layer's visible state are separate flags: a
        // fresh player is hidden even though its root layer is marked visible.
        EXPECT_FALSE(first->IsVisible());
        EXPECT_TRUE(root.state.visible);
        EXPECT_EQ(first->GetRoot(), first.get());
        EXPECT_EQ(first->GetParent(), nullptr);
        EXPECT_EQ(first->GetCharaName(), "chara");
        EXPECT_EQ(first->GetColor(), NEUTRAL_COLOR);
        EXPECT_EQ(first->GetMeshDivisionRatio(), 1.0f);

        // 0.25 and 0.5 scaled to 32 bits seed the two generators.
        XorShift128Random expectFirst(0x40000000u);
        XorShift128Random expectSecond(0x80000000u);
        // Eight draws compare the whole early sequence, not just the first value, so both
        // generators must start from exactly the expected seed.
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(first->Random(), expectFirst.NextFloat());
            EXPECT_EQ(second->Random(), expectSecond.NextFloat());
        }
    }
    // Destruction right after construction releases the root layer only.
    EXPECT_EQ(liveHookBlocks(), blocks);
    EXPECT_EQ(manager.AcquireLayerId(), 1);
}

TEST(MotionLifecycle, SeedsOutsideTheUnitRangeAreClamped)
{
    StubResourceManager manager;
    // The three values exercise both clamp edges and the not-a-number case. -1 gives seed 0. 1
    // gives 0xFFFFFFFF, not 1 × 2^32, which would wrap to 0. NaN also falls back to 0.
    manager.randoms = {-1.0f, 1.0f, std::nanf("")};
    const std::uint32_t seeds[] = {0u, 0xFFFFFFFFu, 0u};
    for (std::uint32_t seed : seeds) {
        PlayerPtr player = makePlayer(manager);
        XorShift128Random expect(seed);
        EXPECT_EQ(player->Random(), expect.NextFloat());
    }
}

TEST(MotionLifecycle, RenderManagerComesFromTheResourceManager)
{
    StubResourceManager manager;
    // The stub itself stands in as the render manager pointer; the test only compares this address
    // and never calls through it.
    MMotionRenderManager* render = reinterpret_cast<MMotionRenderManager*>(&manager);
    manager.renderManager = render;
    {
        TraceCapture trace;
        MMotionPlayer player(&manager, motion::string("chara"));
        EXPECT_EQ(player.GetRenderManager(), render);
        // With a render manager present, construction must not raise any assertion stop.
        EXPECT_TRUE(trace.stops().empty());
    }
    manager.renderManager = nullptr;
    TraceCapture trace;
    MMotionPlayer player(&manager, motion::string("chara"));
    EXPECT_EQ(player.GetRenderManager(), nullptr);
#if ORVEL_ASSERTIONS
    // The stop is recorded only in builds with assertions on; other builds check only the null
    // result.
    EXPECT_EQ(trace.stops(), (std::vector<std::string>{"render != NULL"}));
#endif
}

// idle: motion layer "m" (drawn), a mesh layer with a combinator key and a
// parameter; inner: a motion layer of its own and a parameter.
std::vector<unsigned char> cloneArchive()
{
    // Layer 1 ("m") is bound to parameter 0 and becomes the child player that loads inner, while
    // layer 2 ("mesh") carries the bezier mesh and combinator the clone test inspects.
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", 10.0f);
    idle.parameter("p", 0.0f, 1.0f, 10.0f);
    idle.layer("m", LAYER_TYPE_MOTION).parameterize(0);
    LayerBuilder& mesh = idle.layer("mesh", LAYER_TYPE_OBJECT);
    mesh.node()["meshTransform"] = 1;
    mesh.node()["meshDivision"] = 4;
    mesh.node()["meshCombinator"].toObject();
    idle.node()["parameterize"] = 0;
    MotionBuilder& inner = builder.motion("chara", "inner", 10.0f);
    inner.parameter("q", 0.0f, 2.0f, 2.0f);
    inner.layer("n", LAYER_TYPE_MOTION);
    return builder.image();
}

TEST(MotionLifecycle, CloneCopiesTheTreeDeeply)
{
    // The archive is opened before the baseline count, so its blocks are outside what the final
    // check compares.
    auto archive = openArchive(cloneArchive());
    // The manager's list of returned layer ids is counted too.
    const std::size_t blocks = liveHookBlocks();
    {
        StubResourceManager manager;
        PlayerPtr source = makePlayer(manager);
        source->CreateEntityMaps();
        source->LoadMotionTree(motionOf(*archive, "chara", "idle"));
        // Loading inner into the child at layer 1 gives that child its own child under layer n.
        // The source tree is therefore top, child and grandchild, which the clone reports as two
        // players below the top.
        source->GetMotion(1)->LoadMotionTree(motionOf(*archive, "chara", "inner"));
        source->SetVariable("p", 0.5f, 0);
        // A factor table held by the mesh layer, from the source's own map.
        MMotionPlayer::BezierMesh* bezier = source->GetLayer(2)->meshData->bezier;
        // Resetting with 4 creates an entity with n = 4 in the source's own factor map; the clone
        // must reacquire an equal entity from its own map, not share this one.
        bezier->factorX.reset(4);
        ASSERT_EQ(bezier->factorX.map(), source->GetFactorEntities());
        // Drawing once before cloning means the clone has to copy the generator's state. Reseeding
        // would break the matching sequence checked below.
        source->Random();

        PlayerPtr clone(new MMotionPlayer(*source, nullptr, nullptr));
        EXPECT_EQ(clone->GetRoot(), clone.get());
        EXPECT_EQ(clone->GetParent(), nullptr);
        EXPECT_EQ(clone->GetTreePlayerCount(), 2u);

        // A new tree: children, their roots and parents, ids, records.
        MMotionPlayer* child = clone->GetMotion(1);
        ASSERT_NE(child, nullptr);
        EXPECT_NE(child, source->GetMotion(1));
        EXPECT_EQ(child->GetParent(), clone.get());
        EXPECT_EQ(child->GetRoot(), clone.get());
        MMotionPlayer* grandchild = child->GetMotion(1);
        ASSERT_NE(grandchild, nullptr);
        EXPECT_EQ(grandchild->GetRoot(), clone.get());
        EXPECT_EQ(grandchild->GetParent(), child);
        // Index 0 is the root layer and is skipped. Every other layer needs a fresh id and a draw
        // record pointing inside the clone's own array.
        for (unsigned i = 1; i < clone->GetLayerCount(); ++i) {
            EXPECT_NE(clone->GetLayers()[i].layerId, source->GetLayers()[i].layerId);
            const MMotionPlayer::DrawFrameInfo* record = clone->GetLayers()[i].drawFrameInfo;
            EXPECT_GE(record, clone->GetDrawFrameInfos().data());
            EXPECT_LT(record, clone->GetDrawFrameInfos().data() + clone->GetDrawFrameInfos().size());
        }
        EXPECT_EQ(clone->GetLayers()[1].parameterize, &clone->GetParameters()[0]);

        // Own entity maps and combinator; the factor table re-acquired there.
        EXPECT_TRUE(clone->HasOwnEntityMaps());
        EXPECT_NE(clone->GetFactorEntities(), source->GetFactorEntities());
        const MMotionPlayer::BezierMesh* cloned = clone->GetLayers()[2].meshData->bezier;
        EXPECT_EQ(cloned->factorX.map(), clone->GetFactorEntities());
        ASSERT_NE(cloned->factorX.entity(), nullptr);
        EXPECT_NE(cloned->factorX.entity(), bezier->factorX.entity());
        EXPECT_EQ(cloned->factorX.entity()->n, 4u);
        ASSERT_NE(clone->GetMeshCombinatorIfAny(), nullptr);
        EXPECT_NE(clone->GetMeshCombinatorIfAny(), source->GetMeshCombinatorIfAny());
        EXPECT_TRUE(clone->GetMeshCombinatorIfAny()->IsRegistered(&clone->GetLayers()[2]));

        // Parameters of the whole tree registered on the clone, pointing into
        // the clone's players; values and the random sequence carried over.
        const auto& targets = clone->GetParameterTargets();
        ASSERT_EQ(targets.count("p"), 1u);
        EXPECT_EQ(targets.find("p")->second, &clone->GetParameters()[0]);
        ASSERT_EQ(targets.count("q"), 1u);
        EXPECT_EQ(targets.find("q")->second, &child->GetParameters()[0]);
        EXPECT_EQ(clone->GetParameters()[0].index, 5.0f);
        EXPECT_EQ(clone->GetVariable("p"), 0.5f);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(clone->Random(), source->Random());

        // The source goes; the clone stays whole and keeps working.
        source.reset();
        EXPECT_EQ(labelsOf(*clone), (std::vector<std::string>{"", "m", "mesh"}));
        // For q (range 0 to 2 over 2 steps), 1.0 maps to index 1, and it reaches the grandchild's
        // owner through the clone's targets.
        clone->SetVariable("q", 1.0f, 0);
        EXPECT_EQ(child->GetParameters()[0].index, 1.0f);
        EXPECT_EQ(cloned->factorX.entity()->n, 4u);

        // A clone of a child player joins the tree of the given parent.
        PlayerPtr other = makePlayer(manager);
        other->LoadMotionTree(motionOf(*archive, "chara", "inner"));
        // The adopted clone is declared after other, so it is destroyed first, while the root it
        // registered its parameters on still exists.
        MMotionPlayer adopted(*child, nullptr, other.get());
        EXPECT_EQ(adopted.GetRoot(), other.get());
        EXPECT_EQ(adopted.GetTreeDepth(), 1u);
        EXPECT_EQ(adopted.GetMotion(1)->GetRoot(), other.get());
        // One q comes from other's own inner and one from the adopted clone of child.
        EXPECT_EQ(other->GetParameterTargets().count("q"), 2u);
    }
    EXPECT_EQ(liveHookBlocks(), blocks);
}

TEST(MotionLifecycle, UnregisterErasesOnlyThisPlayersEntries)
{
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", 10.0f);
    idle.parameter("p", 0.0f, 1.0f, 1.0f);
    idle.layer("m", LAYER_TYPE_MOTION);
    // inner declares p twice, so the top player holds three p entries: idle's own one and both of
    // inner's.
    builder.motion("chara", "inner", 10.0f).parameter("p", 0.0f, 1.0f, 1.0f).parameter("p", 0.0f, 2.0f, 1.0f);
    auto archive = openArchive(builder.image());
    StubResourceManager manager;
    PlayerPtr player = makePlayer(manager);
    player->LoadMotionTree(motionOf(*archive, "chara", "idle"));
    MMotionPlayer* child = player->GetMotion(1);
    child->LoadMotionTree(motionOf(*archive, "chara", "inner"));
    EXPECT_EQ(player->GetParameterTargets().count("p"), 3u);
    EXPECT_EQ(child->GetParameterTargets().count("p"), 2u);

    // Only the child's two entries may go; the top player's own p must survive and still point at
    // its parameter.
    child->ReleaseParameters();
    EXPECT_TRUE(child->GetParameterTargets().empty());
    ASSERT_EQ(player->GetParameterTargets().count("p"), 1u);
    EXPECT_EQ(player->GetParameterTargets().find("p")->second, &player->GetParameters()[0]);
}

TEST(MotionLifecycle, SelfNestingMotionStopsAtTheDepthCap)
{
    ArchiveBuilder builder;
    builder.motion("chara", "self", 10.0f).layer("again", LAYER_TYPE_MOTION);
    auto archive = openArchive(builder.image());
    // The manager's list of returned layer ids is counted too.
    const std::size_t blocks = liveHookBlocks();
    {
        StubResourceManager manager;
        PlayerPtr top = makePlayer(manager);
        TraceCapture trace;
        MMotionPlayer* player = top.get();
        // levels counts the top player too, so the tree count below is one less.
        unsigned levels = 1;
        for (;;) {
            player->LoadMotionTree(motionOf(*archive, "chara", "self"));
            MMotionPlayer* child = player->GetMotion(1);
            if (child == nullptr)
                break;
            player = child;
            ++levels;
            // Guards the test against looping forever if the depth cap were not enforced.
            ASSERT_LE(levels, 100u);
        }
        EXPECT_EQ(levels, static_cast<unsigned>(MOTION_MAX_PLAYER_DEPTH));
        EXPECT_EQ(top->GetTreePlayerCount(), levels - 1);
        // The refused layer is still a layer, without a child player.
        EXPECT_EQ(player->GetLayerCount(), 2u);
#if ORVEL_TRACE
        ASSERT_EQ(trace.lines().size(), 1u);
        EXPECT_TRUE(trace.has("player tree full (32 levels, 4096 players below the top): child player refused\n"));
#endif
    }
    EXPECT_EQ(liveHookBlocks(), blocks);
}

// Two self-naming motion layers would double the players at every level.
TEST(MotionLifecycle, BranchingSelfNestingStopsAtThePlayerCap)
{
    ArchiveBuilder builder;
    MotionBuilder& twice = builder.motion("chara", "twice", 10.0f);
    twice.layer("left", LAYER_TYPE_MOTION);
    twice.layer("right", LAYER_TYPE_MOTION);
    auto archive = openArchive(builder.image());
    StubResourceManager manager;
    PlayerPtr top = makePlayer(manager);
    TraceCapture trace;
    // Depth-first worklist: each popped player loads twice, and any children it gets are queued to
    // load in turn.
    std::vector<MMotionPlayer*> pending{top.get()};
    unsigned loads = 0;
    while (!pending.empty()) {
        MMotionPlayer* player = pending.back();
        pending.pop_back();
        player->LoadMotionTree(motionOf(*archive, "chara", "twice"));
        ++loads;
        MMotionPlayer::PlayerList children;
        player->GetChildPlayers(children);
        pending.insert(pending.end(), children.begin(), children.end());
    }
    EXPECT_EQ(top->GetTreePlayerCount(), static_cast<unsigned>(MOTION_MAX_TREE_PLAYERS));
    // Every player in the capped tree loads exactly once, the top plus each player below it.
    // Refused layers add no players, which ends the loop.
    EXPECT_EQ(loads, MOTION_MAX_TREE_PLAYERS + 1u);
    MMotionPlayer::PlayerList all;
    top->GetAllChildPlayers(all);
    EXPECT_EQ(all.size(), static_cast<std::size_t>(MOTION_MAX_TREE_PLAYERS));
#if ORVEL_TRACE
    // Many layers are refused once the cap is reached, yet a single trace line is expected.
    EXPECT_EQ(trace.lines().size(), 1u);
#endif
}

} // namespace
