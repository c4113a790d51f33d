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
std::size_t playersOf(MMotionPlayer& top)
{
    MMotionPlayer::PlayerList players{&top};
    for (std::size_t i = 0; i < players.size(); ++i)
        players[i]->GetChildPlayers(players);
    return players.size();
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
            EXPECT_EQ(playersOf(*repeated.top), playersOf(*once.top));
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

} // namespace
