// Layers under long lines of ancestors: transform parents skipped in a line,
// rigid mesh chains, the same chains through nested players, and runs of
// combined meshes. Each step reads a bounded number of ancestor records and
// chain links per layer, whatever the depth of the line above it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MotionPlayerFixture.h"
#include "support/ChainedLayersCharacter.h"

namespace {

constexpr int STEPS = 3;

class MotionChains : public testing::Test {
protected:
    void open(ArchiveBuilder& builder, const char* motion)
    {
        archive = openArchive(builder.image());
        manager.RegisterArchive(archive.get());
        player->Show();
        player->Play(motion, 0);
        player->Progress(1.0f);
    }
    // Ancestor reads and chain links of STEPS steps.
    std::uint64_t ancestorReads()
    {
        const std::uint64_t before = MotionPlayerProbe::AncestorReads(*player);
        for (int i = 0; i < STEPS; ++i)
            player->Progress(1.0f);
        return MotionPlayerProbe::AncestorReads(*player) - before;
    }
    std::uint64_t chainLinks()
    {
        const std::uint64_t before = MotionPlayerProbe::ChainLinks(*player);
        for (int i = 0; i < STEPS; ++i)
            player->Progress(1.0f);
        return MotionPlayerProbe::ChainLinks(*player) - before;
    }
    const MMotionPlayer::LayerInfo& layer(const MMotionPlayer& owner, const char* label)
    {
        const MMotionPlayer::LayerInfo* found = const_cast<MMotionPlayer&>(owner).FindLayerByLabel(label);
        EXPECT_NE(found, nullptr) << label;
        return *found;
    }

    std::unique_ptr<KVDObject> archive;
    StubResourceManager manager;
    PlayerPtr player = makePlayer(manager);
};

TEST_F(MotionChains, ALayerBelowALineOfSkippedParentsReadsOneAncestorRecord)
{
    // 250 skipped layers over 1,000 leaves: climbing the line read
    // 1 + 250 x 251 / 2 + 1,000 x 251 = 282,376 records a step.
    const int depth = 250;
    const int leaves = 1000;
    ArchiveBuilder builder;
    buildSkipParentCharacter(builder, {depth, leaves});
    open(builder, "skip");
    ASSERT_EQ(player->GetLayerCount(), static_cast<unsigned>(2 + depth + leaves));

    // Each layer below the root reads its parent's record once.
    EXPECT_EQ(ancestorReads(), static_cast<std::uint64_t>(STEPS) * (1 + depth + leaves));
    const MMotionPlayer::LayerInfo& top = layer(*player, "top");
    const MMotionPlayer::LayerInfo& leaf = layer(*player, "leaf999");
    EXPECT_EQ(leaf.state.coord[0], top.state.coord[0] + 2.0f * 7.0f);
    EXPECT_EQ(leaf.state.coord[1], top.state.coord[1] + 2.0f * 62.0f);
}

TEST_F(MotionChains, ALeafBelowARigidChainFollowsOnlyItsSources)
{
    // The cloth moves every step, so every leaf's mesh is built again. The
    // walks of a leaf's chain followed 250 links to find the source and 251
    // to map the centre: 501,000 a step.
    const int depth = 250;
    const int leaves = 1000;
    ArchiveBuilder builder;
    buildMeshChainCharacter(builder, {depth, leaves, 1});
    open(builder, "chain");
    const MMotionPlayer::LayerInfo& cloth = layer(*player, "cloth");
    const MMotionPlayer::LayerInfo& leaf = layer(*player, "leaf0");
    ASSERT_TRUE(cloth.isMeshChainSource);
    ASSERT_TRUE(leaf.meshRigid);

    // A link resolves from its target once; a leaf also takes the source
    // for its grid and for its centre.
    EXPECT_EQ(chainLinks(), static_cast<std::uint64_t>(STEPS) * (depth + 3 * leaves));
    EXPECT_TRUE(leaf.modified);
}

TEST_F(MotionChains, AChainThroughNestedPlayersFollowsOnlyItsSources)
{
    // Eight levels of 100 links and 50 leaves each: a leaf of level k walked
    // about 2 x 100 x (k + 1) links, some 360,000 a step in all.
    const int depth = 100;
    const int leaves = 50;
    const int levels = 8;
    ArchiveBuilder builder;
    buildMeshChainCharacter(builder, {depth, leaves, levels});
    open(builder, "chain");
    ASSERT_EQ(player->GetTreePlayerCount(), static_cast<unsigned>(levels - 1));

    // Per level its links and leaves as above; each motion layer and each
    // child's root layer resolves from its target once.
    const std::uint64_t perStep = levels * (depth + 3 * leaves) + 2 * (levels - 1);
    EXPECT_EQ(chainLinks(), STEPS * perStep);
    MMotionPlayer::PlayerList players;
    player->GetAllChildPlayers(players);
    ASSERT_EQ(players.size(), static_cast<std::size_t>(levels - 1));
    const MMotionPlayer::LayerInfo& deepest = layer(*players.back(), "leaf0");
    ASSERT_NE(deepest.meshChain, nullptr);
    EXPECT_EQ(deepest.meshChain->points.size(), layer(*player, "leaf0").meshChain->points.size());
}

TEST_F(MotionChains, ALeafFollowsItsNearestChainSourcesOnly)
{
    // 200 nested mesh sources below the cloth, 100 sprites below them: a
    // sprite went through all 201 sources at every step.
    const int depth = 200;
    const int leaves = 100;
    ArchiveBuilder builder;
    MeshChainSpec spec{depth, leaves, 1};
    spec.bendingLinks = true;
    buildMeshChainCharacter(builder, spec);
    open(builder, "chain");
    ASSERT_TRUE(layer(*player, "link199").isMeshChainSource);

    // A link resolves from its target (its blank image draws no mesh); a
    // sprite resolves, finds its grid's source, starts its walk and follows
    // MOTION_MAX_CHAIN_SOURCES links.
    const std::uint64_t perStep = depth + leaves * (3 + std::uint64_t{MOTION_MAX_CHAIN_SOURCES});
    EXPECT_EQ(chainLinks(), STEPS * perStep);
}

TEST_F(MotionChains, ACombinedLeafBelowALongRunTakesInOnlyItsSources)
{
    // 250 combining links between the combining cloth and 200 combined
    // mesh leaves: each leaf walked the 251 layers of the run to combine
    // the cloth, and 251 links of the chain.
    const int depth = 250;
    const int leaves = 200;
    ArchiveBuilder builder;
    MeshChainSpec spec{depth, leaves, 1};
    spec.combined = true;
    buildMeshChainCharacter(builder, spec);
    open(builder, "chain");
    const MMotionPlayer::LayerInfo& leaf = layer(*player, "leaf0");
    ASSERT_TRUE(leaf.isMeshChainSource);
    ASSERT_TRUE(leaf.meshCombine);
    ASSERT_TRUE(layer(*player, "link249").meshCombine);

    // A link resolves from its target; a leaf takes in the cloth (one link)
    // and resolves (its blank image draws no mesh through the chain).
    EXPECT_EQ(chainLinks(), static_cast<std::uint64_t>(STEPS) * (depth + 2 * leaves));
}

} // namespace
