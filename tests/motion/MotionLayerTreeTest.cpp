#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>

#include "Zantrel/MMeshCombinator.h"
#include "kvd/KVDWrite.h"
#include "kvd/KVDWriterObject.h"
#include "support/TraceCapture.h"
#include "MotionPlayerFixture.h"

namespace {

// a(node){b(object), c(motion)}, d(object); c's motion plays "inner", whose
// motion layer e nests one level deeper.
std::vector<unsigned char> treeArchive()
{
    ArchiveBuilder archive;
    MotionBuilder& idle = archive.motion("chara", "idle", 60.0f);
    LayerBuilder& a = idle.layer("a", LAYER_TYPE_NODE);
    a.child("b", LAYER_TYPE_OBJECT);
    a.child("c", LAYER_TYPE_MOTION).transformOrder(0, 1, 2, 3).node()["coordinate"] = 1;
    idle.layer("d", LAYER_TYPE_OBJECT);
    MotionBuilder& inner = archive.motion("chara", "inner", 10.0f);
    inner.layer("e", LAYER_TYPE_MOTION);
    return archive.image();
}

TEST(MotionLayerTree, FlatListTypesIdsAndChildPlayers)
{
    auto archive = openArchive(treeArchive());
    StubResourceManager manager;
    PlayerPtr player = makePlayer(manager);
    player->LoadMotionTree(motionOf(*archive, "chara", "idle"));

    ASSERT_EQ(player->GetLayerCount(), 5u);
    EXPECT_EQ(labelsOf(*player), (std::vector<std::string>{"", "a", "b", "c", "d"}));
    const auto& layers = player->GetLayers();
    std::vector<int> parents;
    std::vector<int> ids;
    for (std::size_t i = 1; i < layers.size(); ++i) {
        parents.push_back(layers[i].parentIndex);
        ids.push_back(layers[i].layerId);
    }
    EXPECT_EQ(parents, (std::vector<int>{0, 1, 1, 0}));
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(player->GetLayerTypeFlags(), 0xDu);
    EXPECT_EQ(player->GetObjectLayerCount(), 2u);
    EXPECT_EQ(player->GetMotionLayers(), (MotionVector<std::int32_t>{3}));

    // b, c and d draw, in layer order, from the pool sized before use.
    ASSERT_EQ(player->GetDrawFrameInfos().size(), 3u);
    EXPECT_EQ(layers[1].drawFrameInfo, nullptr);
    EXPECT_EQ(layers[2].drawFrameInfo, &player->GetDrawFrameInfos()[0]);
    EXPECT_EQ(layers[3].drawFrameInfo, &player->GetDrawFrameInfos()[1]);
    EXPECT_EQ(layers[4].drawFrameInfo, &player->GetDrawFrameInfos()[2]);

    // c's child player: empty until a motion plays in it, placed by c.
    MMotionPlayer* child = player->GetMotion(3);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetLayerCount(), 1u);
    EXPECT_EQ(child->GetParent(), player.get());
    EXPECT_EQ(child->GetRoot(), player.get());
    EXPECT_EQ(child->GetRenderManager(), nullptr);
    EXPECT_EQ(child->GetCharaName(), "");
    EXPECT_EQ(child->GetLayers()[0].coordinate, 1);
    int order[4];
    child->GetTransformOrder(order);
    EXPECT_EQ(std::vector<int>(order, order + 4), (std::vector<int>{0, 1, 2, 3}));

    // Building again returns the ids first and takes them back last in,
    // first out.
    player->BuildLayerTree();
    ids.clear();
    for (std::size_t i = 1; i < player->GetLayers().size(); ++i)
        ids.push_back(player->GetLayers()[i].layerId);
    EXPECT_EQ(ids, (std::vector<int>{4, 3, 2, 1}));

    // One level deeper the root is still the top player; the child players
    // go with their layers.
    child = player->GetMotion(3);
    ASSERT_NE(child, nullptr);
    child->LoadMotionTree(motionOf(*archive, "chara", "inner"));
    MMotionPlayer* grandchild = child->GetMotion(1);
    ASSERT_NE(grandchild, nullptr);
    EXPECT_EQ(grandchild->GetRoot(), player.get());
    EXPECT_EQ(grandchild->GetParent(), child);
    EXPECT_EQ(grandchild->GetTreeDepth(), 2u);
    EXPECT_EQ(player->GetTreePlayerCount(), 2u);
    player->BuildLayerTree();
    EXPECT_EQ(player->GetTreePlayerCount(), 1u);
}

TEST(MotionLayerTree, EmptyMotionAndReleaseLeaveTheRootOnly)
{
    ArchiveBuilder builder;
    builder.motion("chara", "empty", 10.0f);
    auto archive = openArchive(builder.image());
    StubResourceManager manager;
    const std::size_t blocks = liveHookBlocks();
    {
        PlayerPtr player = makePlayer(manager);
        player->LoadMotionTree(motionOf(*archive, "chara", "empty"));
        EXPECT_EQ(player->GetLayerCount(), 1u);
        EXPECT_TRUE(player->GetDrawFrameInfos().empty());
        EXPECT_EQ(player->GetLayerTypeFlags(), 0u);
    }
    EXPECT_EQ(liveHookBlocks(), blocks);
}

TEST(MotionLayerTree, LabelLookupChecksTheIndexMapAtBothEnds)
{
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", 10.0f);
    idle.layer("a", LAYER_TYPE_NODE).child("b", LAYER_TYPE_OBJECT);
    idle.indexEntry("past", 2).indexEntry("root", -1).indexEntry("far", 0x7FFFFFFF).indexEntry("low", -0x7FFFFFFF);
    auto archive = openArchive(builder.image());
    StubResourceManager manager;
    PlayerPtr player = makePlayer(manager);
    player->LoadMotionTree(motionOf(*archive, "chara", "idle"));

    int id = -7;
    EXPECT_TRUE(player->FindLayerIndex("b", &id, false));
    EXPECT_EQ(id, 2);
    EXPECT_EQ(player->FindLayerByLabel("b"), &player->GetLayers()[2]);
    for (const char* label : {"past", "root", "far", "low", "none"}) {
        SCOPED_TRACE(label);
        id = -7;
        EXPECT_FALSE(player->FindLayerIndex(label, &id, false));
        EXPECT_FALSE(player->FindLayerIndex(label, &id, true));
        EXPECT_EQ(id, -7);
        EXPECT_EQ(player->FindLayerByLabel(label), nullptr);
    }
}

TEST(MotionLayerTree, FindLayerIndexAcrossPlayersCountsEarlierPlayers)
{
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", 10.0f);
    idle.layer("m", LAYER_TYPE_MOTION);
    idle.layer("x", LAYER_TYPE_OBJECT);
    MotionBuilder& inner = builder.motion("chara", "inner", 10.0f);
    inner.layer("p", LAYER_TYPE_NODE);
    inner.layer("q", LAYER_TYPE_OBJECT);
    inner.layer("x", LAYER_TYPE_OBJECT);
    auto archive = openArchive(builder.image());
    StubResourceManager manager;
    PlayerPtr player = makePlayer(manager);
    player->LoadMotionTree(motionOf(*archive, "chara", "idle"));
    player->GetMotion(1)->LoadMotionTree(motionOf(*archive, "chara", "inner"));

    int id = 0;
    EXPECT_TRUE(player->FindLayerIndex("q", &id, true));
    EXPECT_EQ(id, 3 + 2); // the top player's 3 layers, then q at 2
    EXPECT_FALSE(player->FindLayerIndex(motion::string("q"), &id, false));
    EXPECT_TRUE(player->FindLayerIndex("x", &id, true));
    EXPECT_EQ(id, 2); // the first player with the label wins
    MMotionPlayer* owner = nullptr;
    ASSERT_NE(player->GetLayer(5, &owner), nullptr);
    EXPECT_STREQ(player->GetLayer(5)->label, "q");
    EXPECT_EQ(owner, player->GetMotion(1));
}

TEST(MotionLayerTree, CompositeMasksTakeObjectAndMotionLayersOnly)
{
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", 10.0f);
    idle.layer("node", LAYER_TYPE_NODE);
    idle.layer("obj", LAYER_TYPE_OBJECT);
    idle.layer("mot", LAYER_TYPE_MOTION);
    LayerBuilder& user = idle.layer("user", LAYER_TYPE_STENCIL_COMPOSITE);
    user.node()["stencilType"] = 0x4 | 1;
    user.node()["stencilCompositeMaskLayerList"] = textArray({"node", "mot", "missing", "obj"});
    KVDWriterValue number;
    number = 5;
    user.node()["stencilCompositeMaskLayerList"].add(number); // not a label
    LayerBuilder& other = idle.layer("other", LAYER_TYPE_STENCIL_COMPOSITE);
    other.node()["stencilCompositeMaskLayerList"] = textArray({"node"});
    auto archive = openArchive(builder.image());
    StubResourceManager manager;
    PlayerPtr player = makePlayer(manager);
    player->LoadMotionTree(motionOf(*archive, "chara", "idle"));

    const auto& layers = player->GetLayers();
    const auto* composite = static_cast<const MMotionPlayer::CompositeRecord*>(layers[4].typeData);
    ASSERT_EQ(composite->resolved.size(), 2u);
    EXPECT_EQ(composite->resolved[0], &layers[3]);
    EXPECT_EQ(composite->resolved[1], &layers[2]);
    EXPECT_TRUE(layers[2].isCompositeMask);
    EXPECT_TRUE(layers[3].isCompositeMask);
    EXPECT_FALSE(layers[1].isCompositeMask);
    EXPECT_EQ(layers[4].stencilType, 5);
    // Without bit 0x4 nothing is resolved; stencilType absent reads 0.
    EXPECT_TRUE(static_cast<const MMotionPlayer::CompositeRecord*>(layers[5].typeData)->resolved.empty());
    EXPECT_EQ(layers[5].stencilType, 0);
    EXPECT_EQ(player->GetDrawFrameInfos().size(), 4u);
}

// Forty composite layers naming one shared list of 2,048 entries (2,047
// times "obj", then a label of no layer) behind a motion layer: as layers
// times labels the lists would hold 81,880 entries.
TEST(MotionLayerTree, CompositeMaskListsShareOneBudgetPerPlayerTree)
{
    const KVDWriterValue list = repeatedTexts("obj", 2047, "missing");
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", 10.0f);
    idle.layer("obj", LAYER_TYPE_OBJECT);
    idle.layer("again", LAYER_TYPE_MOTION);
    for (int i = 0; i < 40; ++i) {
        idle.layer("c", LAYER_TYPE_STENCIL_COMPOSITE).compositeMasks(list);
    }
    idle.finish();
    auto archive = openArchive(sharedImage(builder.root()));

    StubResourceManager manager;
    PlayerPtr player = makePlayer(manager);
    // Entries looked up and members resolved per composite layer, in layer
    // order.
    using Counts = std::pair<std::uint32_t, std::size_t>;
    const auto resolvedCounts = [](const MMotionPlayer& owner) {
        std::vector<Counts> counts;
        for (const MMotionPlayer::LayerInfo& layer : owner.GetLayers()) {
            if (layer.type == LAYER_TYPE_STENCIL_COMPOSITE) {
                const auto& composite = *static_cast<const MMotionPlayer::CompositeRecord*>(layer.typeData);
                counts.emplace_back(composite.lookedUp, composite.resolved.size());
            }
        }
        return counts;
    };
    // 8 lists of 2,048 entries fill the budget of 16,384, the label that
    // names no layer included: each holds "obj" once, however often it is
    // named. The rest look up and resolve nothing.
    std::vector<Counts> expected(40, Counts(0, 0));
    std::fill(expected.begin(), expected.begin() + 8, Counts(2048, 1));

    TraceCapture trace;
    player->LoadMotionTree(motionOf(*archive, "chara", "idle"));
    EXPECT_EQ(resolvedCounts(*player), expected);
    EXPECT_EQ(player->GetLayers()[2].type, LAYER_TYPE_MOTION);
    EXPECT_TRUE(player->GetLayers()[1].isCompositeMask);

    // The child player draws on the same, spent budget.
    MMotionPlayer* child = player->GetMotion(2);
    ASSERT_NE(child, nullptr);
    child->LoadMotionTree(motionOf(*archive, "chara", "idle"));
    EXPECT_EQ(resolvedCounts(*child), std::vector<Counts>(40, Counts(0, 0)));
#if ORVEL_TRACE
    EXPECT_EQ(trace.lines().size(), 1u);
    EXPECT_TRUE(trace.has("stencil composite mask entries beyond 16384 in a player tree are left out\n"));
#endif

    // Released lists give their entries back: the child's layers, then the
    // top player's on a rebuild.
    child->ReleaseLayers();
    player->BuildLayerTree();
    EXPECT_EQ(resolvedCounts(*player), expected);
}

TEST(MotionLayerTree, PayloadsFromLayerKeys)
{
    ArchiveBuilder builder;
    KVDWriterValue& screen = builder.root()["screenSize"];
    screen["width"] = 1280.0f;
    screen["height"] = 720.0f;
    screen["originX"] = 0.0f;
    screen["originY"] = 0.0f;
    MotionBuilder& idle = builder.motion("chara", "idle", 10.0f);
    LayerBuilder& particles = idle.layer("particles", LAYER_TYPE_PARTICLE);
    particles.node()["particleDeleteOutsideScreen"] = true;
    particles.node()["particleMaxNum"] = 7;
    LayerBuilder& shape = idle.layer("shape", LAYER_TYPE_SHAPE);
    shape.node()["shape"] = 2;
    LayerBuilder& mesh = idle.layer("mesh", LAYER_TYPE_OBJECT);
    mesh.node()["meshTransform"] = 1;
    mesh.node()["meshSyncChildMask"] = 8;
    mesh.node()["meshDivision"] = 4;
    mesh.node()["meshCombine"] = true;
    mesh.node()["meshCombinator"].toObject();
    LayerBuilder& feedback = idle.layer("feedback", LAYER_TYPE_FEEDBACK);
    feedback.node()["screenBounds"]["right"] = 32.0f;
    idle.layer("plain", LAYER_TYPE_OBJECT);
    idle.layer("strange", 40);
    auto archive = openArchive(builder.image());
    StubResourceManager manager;
    PlayerPtr player = makePlayer(manager);
    player->LoadMotionTree(motionOf(*archive, "chara", "idle"));
    const auto& layers = player->GetLayers();

    const auto* settings = static_cast<const MMotionPlayer::ParticleSettings*>(layers[1].typeData);
    EXPECT_EQ(settings->maxNum, 7);
    EXPECT_EQ(settings->inheritOpacity, 1); // absent
    EXPECT_EQ(settings->prevMatrix[0], 1.0f);
    EXPECT_EQ(settings->prevMatrix[3], 1.0f);
    EXPECT_FLOAT_EQ(settings->screenRect.left, -640.0f);
    EXPECT_FLOAT_EQ(settings->screenRect.top, -360.0f);
    EXPECT_FLOAT_EQ(settings->screenRect.right, 640.0f);
    EXPECT_FLOAT_EQ(settings->screenRect.bottom, 360.0f);
    EXPECT_FLOAT_EQ(settings->deleteRect.left, -704.0f);
    EXPECT_FLOAT_EQ(settings->deleteRect.top, -396.0f);
    EXPECT_FLOAT_EQ(settings->deleteRect.right, 704.0f);
    EXPECT_FLOAT_EQ(settings->deleteRect.bottom, 396.0f);
    EXPECT_NE(dynamic_cast<MMotionPlayer::ParticleKey*>(layers[1].frames[0].typeKey), nullptr);

    EXPECT_EQ(player->GetShapeParam(2)->type, 2u);

    // A keyframed mesh with a combinator key registers with the top
    // player's combinator, made on first use.
    const MMotionPlayer::MeshData* data = layers[3].meshData;
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->meshSyncChildMask, 8);
    EXPECT_EQ(data->meshDivision, 4);
    EXPECT_TRUE(data->hasMeshCombinator);
    EXPECT_NE(data->bezier, nullptr);
    EXPECT_NE(layers[3].frames[1].meshKey, nullptr);
    EXPECT_TRUE(layers[3].meshCombine);
    ASSERT_NE(player->GetMeshCombinatorIfAny(), nullptr);
    EXPECT_TRUE(player->GetMeshCombinatorIfAny()->IsRegistered(&layers[3]));

    EXPECT_EQ(static_cast<const MMotionPlayer::FeedbackSettings*>(layers[4].typeData)->bounds.right, 32.0f);
    EXPECT_EQ(layers[5].meshData, nullptr);
    EXPECT_FALSE(layers[5].meshCombine);
    // A type beyond the table builds a bare layer; its flag wraps.
    EXPECT_EQ(layers[6].typeData, nullptr);
    EXPECT_NE(player->GetLayerTypeFlags() & (1u << (40 & 31)), 0u);

    player->BuildLayerTree();
    EXPECT_EQ(player->GetMeshCombinatorIfAny()->GetLayerCount(), 1u);
    player->ReleaseLayers();
    EXPECT_EQ(player->GetMeshCombinatorIfAny()->GetLayerCount(), 0u);
}

// A layer array that lists one child image many times: 256^2 leaves in a
// few kilobytes, after a motion layer whose child plays the same motion.
TEST(MotionLayerTree, AnExponentialTreeStopsAtTheLayerCap)
{
    LayerBuilder leaf("leaf", LAYER_TYPE_NODE);
    KVDWriterValue level = leaf.node();
    for (int depth = 0; depth < 2; ++depth) {
        LayerBuilder parent("fan", LAYER_TYPE_NODE);
        for (int i = 0; i < 256; ++i)
            parent.node()["children"].add(level);
        level = parent.node();
    }
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", 10.0f);
    idle.layer("again", LAYER_TYPE_MOTION);
    idle.finish();
    idle.node()["layer"].add(level);
    KVDWriterObject writer;
    writer.setShare(true);
    std::vector<unsigned char> image = writer.createImage(builder.root(), nullptr, 0);
    ASSERT_LT(image.size(), 4096u);
    auto archive = openArchive(image);

    StubResourceManager manager;
    PlayerPtr player = makePlayer(manager);
    TraceCapture trace;
    player->LoadMotionTree(motionOf(*archive, "chara", "idle"));
    // The child player's root layer counts in the tree.
    EXPECT_EQ(player->GetLayerCount(), MOTION_MAX_LAYERS - 1u);
    EXPECT_EQ(player->GetTreeLayerCount(), static_cast<unsigned>(MOTION_MAX_LAYERS));
    const char* message = "motion layers beyond 65536 in a player tree or 1024 levels deep are left out\n";
#if ORVEL_TRACE
    EXPECT_EQ(trace.lines().size(), 1u);
    EXPECT_TRUE(trace.has(message));
#endif
    // Depth first: the first leaf sits two levels down.
    EXPECT_EQ(player->GetLayerPath(4), "/fan/fan/leaf");

    // The tree is full: the child player builds nothing.
    MMotionPlayer* child = player->GetMotion(1);
    ASSERT_NE(child, nullptr);
    child->LoadMotionTree(motionOf(*archive, "chara", "idle"));
    EXPECT_EQ(child->GetLayerCount(), 1u);
#if ORVEL_TRACE
    EXPECT_EQ(trace.lines().size(), 2u);
#endif
    // Released layers make room again.
    player->ReleaseLayers();
    EXPECT_EQ(player->GetTreeLayerCount(), 1u);
}

TEST(MotionLayerTree, NestingStopsAtTheDepthCap)
{
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", 10.0f);
    LayerBuilder* layer = &idle.layer("l", LAYER_TYPE_NODE);
    for (int depth = 1; depth < 1100; ++depth)
        layer = &layer->child("l", LAYER_TYPE_NODE);
    auto archive = openArchive(builder.image());
    StubResourceManager manager;
    PlayerPtr player = makePlayer(manager);
    TraceCapture trace;
    player->LoadMotionTree(motionOf(*archive, "chara", "idle"));
    EXPECT_EQ(player->GetLayerCount(), MOTION_MAX_LAYER_DEPTH + 1u);
    EXPECT_EQ(player->GetLayers().back().parentIndex, static_cast<int>(MOTION_MAX_LAYER_DEPTH) - 1);
#if ORVEL_TRACE
    EXPECT_EQ(trace.lines().size(), 1u);
#endif
}

// Values of a layer tree that the container cannot read are reported as
// often as building the layers reads them: the count that sizes the list
// beforehand reads them too, and says nothing.
TEST(MotionLayerTree, DamagedLayerValuesAreReportedAsOftenAsTheBuildReadsThem)
{
    // Doubles written where the damage goes, then turned into it: a code
    // byte of no kind, or an array code before a structure of no count.
    const std::vector<unsigned char> noKind = {ID_MAX};
    const std::vector<unsigned char> noStructure = {ID_ARRAY, 0};
    const char* const unknownType = "kvd: internal error: unknown internal type detected.\n";
    enum Where { CHILDREN, CHILD, LAYERS };
    const struct {
        const char* motion;
        Where where;
        int faults;
        std::vector<unsigned char> damage;
        // What building says once for each fault, on stdout or as a trace
        // line; null where it says more.
        const char* message;
        bool traced;
    } cases[] = {
        {"childrenOfNoKind", CHILDREN, 3, noKind, unknownType, false},
        {"childOfNoKind", CHILD, 2, noKind, nullptr, false},
        {"childrenWithoutStructure", CHILDREN, 2, noStructure, "damaged array structure", true},
        {"layersOfNoKind", LAYERS, 1, noKind, unknownType, false},
    };
    const auto marker = [](std::size_t c, int fault) { return 1e-300 * static_cast<double>(c * 8 + fault + 1); };
    ArchiveBuilder builder;
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        MotionBuilder& motion = builder.motion("chara", cases[c].motion, 10.0f);
        // Sound layers say nothing when they are built.
        LayerBuilder& parent = motion.layer("parent", LAYER_TYPE_NODE).transformOrder(0, 1, 2, 3);
        parent.child("sound", LAYER_TYPE_OBJECT).transformOrder(0, 1, 2, 3);
        for (int fault = 0; fault < cases[c].faults; ++fault) {
            KVDWriterValue value;
            value = marker(c, fault);
            switch (cases[c].where) {
            case CHILDREN:
                motion.layer("layer", LAYER_TYPE_NODE).transformOrder(0, 1, 2, 3).node()["children"] = value;
                break;
            case CHILD: parent.node()["children"].add(value); break;
            case LAYERS: motion.node()["layer"] = value; break;
            }
        }
    }
    std::vector<unsigned char> image = builder.image();
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        for (int fault = 0; fault < cases[c].faults; ++fault) {
            unsigned char written[9];
            ASSERT_EQ(format_double(written, marker(c, fault)), sizeof written);
            const auto at = std::search(image.begin(), image.end(), std::begin(written), std::end(written));
            ASSERT_NE(at, image.end());
            std::copy(cases[c].damage.begin(), cases[c].damage.end(), at);
        }
    }
    auto archive = openArchive(image);
    StubResourceManager manager;

    struct Said {
        std::string printed;
        std::vector<std::string> traced;
    };
    const auto said = [](const std::function<void()>& work) {
        TraceCapture trace;
        testing::internal::CaptureStdout();
        work();
        return Said{testing::internal::GetCapturedStdout(), trace.lines()};
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.motion);
        const KVDValue motion = motionOf(*archive, "chara", c.motion);
        PlayerPtr built = makePlayer(manager);
        const Said build = said([&] { built->LoadMotionTree(motion); });
        // The same layers read once, by the build alone.
        PlayerPtr read = makePlayer(manager);
        MMotionPlayer::LayerInfo record;
        const Said once = said([&] { read->AddLayers(record, 0, motion["layer"]); });
        EXPECT_EQ(build.printed, once.printed);
        EXPECT_EQ(build.traced, once.traced);
        EXPECT_EQ(built->GetLayerCount(), read->GetLayerCount());
        if (c.message == nullptr || (c.traced && !ORVEL_TRACE))
            continue;
        int count = 0;
        if (c.traced) {
            for (const std::string& line : build.traced)
                count += line.find(c.message) != std::string::npos;
        } else {
            for (std::size_t at = build.printed.find(c.message); at != std::string::npos;
                 at = build.printed.find(c.message, at + 1))
                ++count;
        }
        EXPECT_EQ(count, c.faults);
    }
}

} // namespace
