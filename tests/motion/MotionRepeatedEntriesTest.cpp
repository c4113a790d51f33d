// Archives that name again what the format names once: a frame's records
// and gathered mask members stay within what the player tree holds, and
// the tree draws what the archive naming everything once draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "MotionPlayerFixture.h"
#include "RecordingRenderHandler.h"
#include "support/RepeatedEntriesCharacter.h"
#include "support/TraceCapture.h"

namespace {

using DrawFrameInfo = MMotionPlayer::DrawFrameInfo;

// A player of an archive's base motion, with the archive it reads.
struct Played {
    explicit Played(ArchiveBuilder& builder, const char* motion)
    {
        archive = openArchive(builder.image());
        resources.RegisterArchive(archive.get());
        top = makePlayer(resources);
        top->Show();
        top->Play(motion, 0);
    }
    ~Played() { resources.UnregisterArchive(archive.get()); }

    std::unique_ptr<KVDObject> archive;
    StubResourceManager resources;
    PlayerPtr top;
};

// The players of a tree, the top one included.
MMotionPlayer::PlayerList playersOf(MMotionPlayer& top)
{
    MMotionPlayer::PlayerList players{&top};
    for (std::size_t i = 0; i < players.size(); ++i)
        players[i]->GetChildPlayers(players);
    return players;
}

// The draw-order entries a build of the tree's list walks: a player is
// walked from the one entry of its layer, so these bound the build's work.
std::size_t orderEntriesOf(MMotionPlayer& top)
{
    std::size_t entries = 0;
    for (MMotionPlayer* player : playersOf(top)) {
        std::vector<std::int32_t> order(player->GetDrawOrder().begin(), player->GetDrawOrder().end());
        entries += order.size();
        std::sort(order.begin(), order.end());
        EXPECT_EQ(std::adjacent_find(order.begin(), order.end()), order.end()) << "an order names a layer twice";
        EXPECT_TRUE(order.empty() || (order.front() >= 0 && order.back() + 1 < static_cast<std::int32_t>(
                                                                                   player->GetLayerCount())));
    }
    return entries;
}

// What a list draws, record by record: where and in which colours.
std::vector<std::string> drawn(const MotionVector<DrawFrameInfo*>& list)
{
    std::vector<std::string> out;
    for (const DrawFrameInfo* record : list) {
        std::string text = std::to_string(record->colors[0]) + "@";
        if (record->mesh != nullptr) {
            for (const Vec2f& p : record->mesh->points)
                text += std::to_string(p.x) + "," + std::to_string(p.y) + " ";
        }
        out.push_back(text);
    }
    return out;
}

// Trees whose every draw order lists its layers two or three times over
// list each record once, as the tree whose orders list them once does: a
// chain of 12 levels (before, 4,095 records), a motion that plays itself as
// deep as the tree may nest, and a particle layer whose particles play it.
// The entries a build walks are no more than the tree's layers.
TEST(MotionRepeatedEntries, DrawOrdersThatNameLayersAgainListEachRecordOnce)
{
    struct Case {
        const char* name;
        int levels;
        bool particles;
        std::size_t records; // after three steps, worked out by hand
    };
    const Case cases[] = {
        {"twelve levels", 12, false, 12},
        {"as deep as a tree nests", 0, false, MOTION_MAX_PLAYER_DEPTH},
        // Two particles, each the top of a chain to the last level.
        {"particles", 0, true, 2 * (MOTION_MAX_PLAYER_DEPTH - 1)},
    };
    for (const Case& c : cases) {
        for (int repeats : {2, 3}) {
            SCOPED_TRACE(std::string(c.name) + ", named " + std::to_string(repeats) + " times");
            ArchiveBuilder onceBuilder;
            buildNestedOrderCharacter(onceBuilder, {1, c.levels, c.particles});
            Played once(onceBuilder, c.particles ? "sparks" : "nest");
            ArchiveBuilder builder;
            buildNestedOrderCharacter(builder, {repeats, c.levels, c.particles});
            Played repeated(builder, c.particles ? "sparks" : "nest");
            for (int step = 1; step <= 3; ++step) {
                once.top->Progress(1.0f);
                repeated.top->Progress(1.0f);
                const MotionVector<DrawFrameInfo*>& list = repeated.top->GetDrawList();
                ASSERT_LE(list.size(), repeated.top->GetTreeLayerCount()) << step;
                EXPECT_EQ(drawn(list), drawn(once.top->GetDrawList())) << step;
            }
            EXPECT_EQ(repeated.top->GetDrawList().size(), c.records);
            EXPECT_EQ(playersOf(*repeated.top).size(), playersOf(*once.top).size());
            EXPECT_LE(orderEntriesOf(*repeated.top), repeated.top->GetTreeLayerCount());
            EXPECT_EQ(orderEntriesOf(*repeated.top), orderEntriesOf(*once.top));
        }
    }
}

// The records a composite gathers and the render pass draws into its mask:
// a list that names the masking motion layer 1,000 times gathers its 20
// quads once (before, 20,000 times), and the pass makes the calls the list
// that names it once makes.
TEST(MotionRepeatedEntries, ACompositeGathersAMemberItsListNamesAgainOnce)
{
    const auto frame = [](int names, std::size_t* children) {
        ArchiveBuilder builder;
        buildCompositeListCharacter(builder, {20, names, 1});
        Played played(builder, "masked");
        played.top->Progress(1.0f);
        const MMotionPlayer::LayerInfo& composite = played.top->GetLayers()[2];
        EXPECT_EQ(composite.type, LAYER_TYPE_STENCIL_COMPOSITE);
        *children = composite.drawFrameInfo->children.size();
        RecordingResourceHandler resources{fakeDevice()};
        RecordingRenderHandler handler{&resources};
        played.top->Draw(&handler);
        handler.Render();
        return handler.calls;
    };
    std::size_t onceChildren = 0;
    std::size_t repeatedChildren = 0;
    const std::vector<std::string> onceCalls = frame(1, &onceChildren);
    const std::vector<std::string> repeatedCalls = frame(1000, &repeatedChildren);
    EXPECT_EQ(onceChildren, 21u) << "the composite's own record, then the quads";
    EXPECT_EQ(repeatedChildren, onceChildren);
    EXPECT_EQ(repeatedCalls, onceCalls);
    EXPECT_EQ(std::count_if(onceCalls.begin(), onceCalls.end(),
                            [](const std::string& call) { return call.rfind("RenderMesh", 0) == 0; }),
              22)
        << "21 records into the mask, then the red";
}

// Forty composites that each name one motion layer of 2,000 quads: the
// first 32 gather all of them (64,000 records), the 33rd the 1,536 left of
// the tree's 65,536, the rest only their own record; again in every build.
TEST(MotionRepeatedEntries, TheRecordsATreesCompositesGatherInOneBuildAreBounded)
{
    ArchiveBuilder builder;
    buildCompositeListCharacter(builder, {2000, 1, 40});
    TraceCapture trace;
    Played played(builder, "masked");
    std::vector<std::size_t> expected(40, 1);
    std::fill(expected.begin(), expected.begin() + 32, 2001u);
    expected[32] = 1537;
    for (int step = 0; step < 2; ++step) {
        played.top->Progress(1.0f);
        std::vector<std::size_t> children;
        for (const MMotionPlayer::LayerInfo& layer : played.top->GetLayers()) {
            if (layer.type == LAYER_TYPE_STENCIL_COMPOSITE)
                children.push_back(layer.drawFrameInfo->children.size());
        }
        EXPECT_EQ(children, expected) << step;
    }
#if ORVEL_TRACE
    EXPECT_EQ(trace.lines().size(), 1u);
    EXPECT_TRUE(trace.has("stencil composite records beyond 65536 in a list build of a player tree are left out\n"));
#endif
}

// The entries of a list that name something, each once, at its first entry.
template <class T, class Names>
std::vector<T> firstEntries(const std::vector<T>& list, Names names)
{
    std::vector<T> out;
    for (const T& entry : list) {
        if (names(entry) && std::find(out.begin(), out.end(), entry) == out.end())
            out.push_back(entry);
    }
    return out;
}

// A motion of objects, a mask with a masked child, a motion layer, a
// particle layer and a composite, their orders and the composite's list
// random, with repeats and entries that name nothing; with once, the same
// lists reduced to their first entries.
void buildRandomRepeats(ArchiveBuilder& builder, std::mt19937& random, bool once)
{
    builder.source("face", solidTextureNode(8, 8, 0xC08040FFu));
    builder.icon("face", "dot", 0, 0, 8, 8, 0.0f, 0.0f);
    const auto order = [&](int layers) {
        std::vector<int> entries(1 + random() % (3 * layers));
        for (int& entry : entries)
            entry = static_cast<int>(random() % (layers + 3)) - 1;
        return once ? firstEntries(entries, [layers](int e) { return e >= 0 && e < layers; }) : entries;
    };
    const auto object = [](LayerBuilder& layer, float x) {
        for (float time : {0.0f, 20.0f})
            layer.keyframe(time, 2).source("face", "dot").coord(x, x / 2.0f, 0.0f);
    };
    MotionBuilder& inner = builder.motion("chara", "inner", 20.0f, 0.0f);
    for (int i = 0; i < 3; ++i)
        object(inner.layer("i" + std::to_string(i), LAYER_TYPE_OBJECT), 10.0f * static_cast<float>(i));
    const std::vector<int> innerOrder = order(3);
    inner.priority(0.0f, innerOrder).priority(20.0f, innerOrder);

    MotionBuilder& main = builder.motion("chara", "main", 20.0f, 0.0f);
    object(main.layer("o1", LAYER_TYPE_OBJECT), 1.0f);
    LayerBuilder& mask = main.layer("o2", LAYER_TYPE_OBJECT);
    mask.node()["stencilType"] = 1 + static_cast<int>(random() % 2);
    object(mask, 2.0f);
    object(mask.child("o3", LAYER_TYPE_OBJECT), 3.0f);
    LayerBuilder& motion = main.layer("m1", LAYER_TYPE_MOTION);
    if (random() % 2 == 0)
        motion.node()["stencilType"] = 1;
    for (float time : {0.0f, 20.0f})
        motion.keyframe(time, 2).source("chara", "inner").coord(4.0f, 4.0f, 0.0f);
    LayerBuilder& emitter = main.layer("p1", LAYER_TYPE_PARTICLE);
    emitter.particleMotion("chara", "inner");
    emitter.node()["particleMaxNum"] = 2;
    emitter.node()["particle"] = 1;
    for (float time : {0.0f, 20.0f})
        emitter.keyframe(time, 2).particles(0, 30.0f, 30.0f);
    std::vector<std::string> members(random() % 12);
    const char* const labels[] = {"m1", "o1", "o3", "none"};
    for (std::string& member : members)
        member = labels[random() % 4];
    if (once)
        members = firstEntries(members, [](const std::string&) { return true; });
    KVDWriterValue list;
    list.toArray();
    for (const std::string& member : members) {
        KVDWriterValue text;
        text = member;
        list.add(text);
    }
    LayerBuilder& composite = main.layer("comp", LAYER_TYPE_STENCIL_COMPOSITE).compositeMasks(list);
    composite.node()["stencilType"] = 0x4 | 0x1;
    object(composite, 5.0f);
    object(composite.child("o4", LAYER_TYPE_OBJECT), 6.0f);
    const std::vector<int> mainOrder = order(7);
    main.priority(0.0f, mainOrder).priority(20.0f, mainOrder);
}

// Random archives under random steps, shows, hides, restarts, steps of the
// motion layer's player alone, draws and clones: every build lists each
// record once, gathers each composite member once, and lists what the
// archive naming everything once lists.
TEST(MotionRepeatedEntries, RandomRepeatsUnderRandomCallsListWhatTheListsWithoutRepeatsList)
{
    std::mt19937 random(20261214);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::mt19937 shape = random;
        ArchiveBuilder repeatedBuilder;
        std::mt19937 draws = shape;
        buildRandomRepeats(repeatedBuilder, draws, false);
        ArchiveBuilder onceBuilder;
        draws = shape;
        buildRandomRepeats(onceBuilder, draws, true);
        random.discard(64);
        Played repeated(repeatedBuilder, "main");
        Played once(onceBuilder, "main");
        PlayerPtr clones[2];
        RecordingResourceHandler resources{fakeDevice()};
        RecordingRenderHandler handler{&resources};
        for (int call = 0; call < 30; ++call) {
            const unsigned op = random() % 8;
            const float step = static_cast<float>(static_cast<int>(random() % 7) - 2);
            for (Played* played : {&repeated, &once}) {
                MMotionPlayer& top = *played->top;
                switch (op) {
                case 0: top.Hide(); break;
                case 1: top.Show(); break;
                case 2: top.Play("main", PLAY_FLAG_RESTART); break;
                case 3:
                    if (MMotionPlayer* child = top.GetMotion(4))
                        child->Progress(step);
                    break;
                case 4:
                    top.Draw(&handler);
                    handler.Render();
                    break;
                default: top.Progress(step); break;
                }
            }
            const MotionVector<DrawFrameInfo*>& list = repeated.top->GetDrawList();
            EXPECT_EQ(drawn(list), drawn(once.top->GetDrawList())) << "call " << call << ", op " << op;
            std::vector<const DrawFrameInfo*> sorted(list.begin(), list.end());
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a record listed twice";
            const MMotionPlayer::LayerInfo& composite = repeated.top->GetLayers()[6];
            const MMotionPlayer::LayerInfo& onceComposite = once.top->GetLayers()[6];
            EXPECT_EQ(composite.drawFrameInfo->children.size(), onceComposite.drawFrameInfo->children.size());
        }
        clones[0].reset(new MMotionPlayer(*repeated.top, nullptr, nullptr));
        clones[1].reset(new MMotionPlayer(*once.top, nullptr, nullptr));
        for (PlayerPtr& clone : clones)
            clone->Progress(1.0f);
        EXPECT_EQ(drawn(clones[0]->GetDrawList()), drawn(clones[1]->GetDrawList())) << "clones";
    }
}

} // namespace
