/*
 * Checks the draw records a motion player builds when it steps and how it hands them to a render
 * manager. Each test builds an archive, registers it with a stub resource manager, and calls
 * `Show`, `Play` and `Progress` on a player in that order before reading `GetDrawList`. Those
 * tests check each record's mesh points, colours, flags, layer ids and draw order. The colour
 * helpers are tested directly. Other tests check that a motion loaded during a step, or between
 * `Draw` and `Flush`, leaves no record of the replaced tree in either list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MotionPlayerFixture.h"
#include "Zantrel/MotionColors.h"
#include "core/MotionRenderer/MMotionRenderManager.h"

namespace {

// A 64 x 32 image "face/body" with its origin at (ox, oy).
void addBody(ArchiveBuilder& builder, float ox, float oy)
{
    // The pixel data is all 0xFF, so the image is opaque white, and only the origin passed to
    // `icon` changes the mesh points that tests expect.
    builder.source("face", textureNode(64, 32, "RGBA8", std::vector<unsigned char>(64 * 32 * 4, 0xFF)));
    builder.icon("face", "body", 0, 0, 64, 32, ox, oy);
}

// Counts renders and records the draw list size at each one, so tests can check what `Flush`
// actually drew after the list changed.
class CountingRenderManager : public MMotionRenderManager {
public:
    void OnRender() override
    {
        ++renders;
        // The size is read during `OnRender`, so it holds the records still waiting at flush time
        // rather than those handed over at `Draw`.
        records = GetDrawList().size();
    }
    int renders = 0;
    std::size_t records = 0;
};

// Plays another motion as soon as an event of the motion arrives, the way a
// host chains motions.
class PlayNextOnEvent : public MMotionPlayer::Listener {
public:
    // Replacing the motion from inside the event runs during the `Progress` that raised it, after
    // the draw list for that step was built.
    void OnAction(MMotionPlayer* player, const char*, const char*) override { player->Play("second", 0); }
    void OnSync(MMotionPlayer* player) override { player->Play("second", 0); }
};

// A player on "first": an object and a motion layer whose child draws one
// object, with an event at time 0 (a sync or an action); "second": one
// object. listener, when given, hears the player's events.
struct ChainedMotions {
    // The single `Progress` in the constructor reaches the tag at time 0, so any listener has
    // already swapped to "second" when construction ends.
    ChainedMotions(bool sync, MMotionPlayer::Listener* listener)
    {
        ArchiveBuilder builder;
        addBody(builder, 0.0f, 0.0f);
        MotionBuilder& wave = builder.motion("chara", "wave", 10.0f);
        wave.layer("hand", LAYER_TYPE_OBJECT).keyframe(0.0f, 2).source("face", "body");
        wave.priority(0.0f, {0});
        MotionBuilder& first = builder.motion("chara", "first", 10.0f);
        first.layer("body", LAYER_TYPE_OBJECT).keyframe(0.0f, 2).source("face", "body");
        // The motion layer is the third entry of `GetLayers()` (index 2), which is why tests reach
        // its child player with `GetMotion(2)`.
        first.layer("arm", LAYER_TYPE_MOTION).keyframe(0.0f, 2).source("chara", "wave");
        first.tag(0.0f, "t", sync, false, sync ? "" : "act");
        // Both layers are in the order, so a step of "first" lists two records: the body and the
        // child's hand.
        first.priority(0.0f, {0, 1});
        MotionBuilder& second = builder.motion("chara", "second", 10.0f);
        second.layer("other", LAYER_TYPE_OBJECT).keyframe(0.0f, 2).source("face", "body");
        second.priority(0.0f, {0});
        archive = openArchive(builder.image());
        resources.RegisterArchive(archive.get());
        top = makePlayer(resources);
        if (listener != nullptr)
            top->AddListener(listener);
        top->Show();
        top->Play("first", 0);
        top->Progress(1.0f);
    }

    // Members are destroyed in reverse order, so the player goes before the resource manager and
    // the archive it was built on.
    std::unique_ptr<KVDObject> archive;
    StubResourceManager resources;
    PlayerPtr top;
};

class MotionDrawList : public testing::Test {
protected:
    void open(ArchiveBuilder& builder)
    {
        archive = openArchive(builder.image());
        manager.RegisterArchive(archive.get());
    }
    // Returns a reference into the player, so callers read it again after each `Progress` instead
    // of keeping it across steps.
    const MotionVector<MMotionPlayer::DrawFrameInfo*>& list() { return player->GetDrawList(); }
    static void expectPoints(const MMotionPlayer::DrawFrameInfo& record, std::initializer_list<Vec2f> points)
    {
        // These `ASSERT`s return only from this helper, so the calling test carries on after a
        // failure here.
        ASSERT_NE(record.mesh, nullptr);
        ASSERT_EQ(record.mesh->points.size(), points.size());
        std::size_t i = 0;
        for (const Vec2f& p : points) {
            EXPECT_NEAR(record.mesh->points[i].x, p.x, 1e-4f) << i;
            EXPECT_NEAR(record.mesh->points[i].y, p.y, 1e-4f) << i;
            ++i;
        }
    }

    std::unique_ptr<KVDObject> archive;
    StubResourceManager manager;
    // Declared after `manager`, so the manager is constructed before the player that is made from
    // it.
    PlayerPtr player = makePlayer(manager);
};

TEST_F(MotionDrawList, AMovingLayerDrawsOneQuadPerStep)
{
    ArchiveBuilder builder;
    addBody(builder, 0.0f, 0.0f);
    MotionBuilder& motion = builder.motion("chara", "move", 10.0f, -1.0f);
    LayerBuilder& body = motion.layer("body", LAYER_TYPE_OBJECT);
    // The keyframe type here (3) differs from the end keyframe's (2). The loop below expects x to
    // move 10 units per step between the two keyframes, from 0 to 100.
    body.keyframe(0.0f, 3).source("face", "body").coord(0.0f, 0.0f, 0.0f);
    body.keyframe(10.0f, 2).source("face", "body").coord(100.0f, 0.0f, 0.0f);
    motion.priority(0.0f, {0});
    open(builder);

    player->Show();
    player->Play("move", 0);
    // Records are built by `Progress`, not by `Play`.
    EXPECT_TRUE(list().empty()) << "a player that has not stepped draws nothing";
    for (int n = 1; n <= 11; ++n) {
        player->Progress(1.0f);
        ASSERT_EQ(list().size(), 1u) << n;
        const MMotionPlayer::DrawFrameInfo& record = *list()[0];
        EXPECT_EQ(record.mesh->tw, 1);
        EXPECT_EQ(record.mesh->th, 1);
        // The first step draws time 0, so step n shows time n-1. For example, n = 11 gives x =
        // 100, the end keyframe's position.
        const float x = 10.0f * static_cast<float>(n - 1);
        expectPoints(record, {{x, 0.0f}, {64.0f + x, 0.0f}, {x, 32.0f}, {64.0f + x, 32.0f}});
        for (std::uint32_t color : record.colors)
            EXPECT_EQ(color, static_cast<std::uint32_t>(NEUTRAL_COLOR));
        EXPECT_EQ(record.flags, 0x4u) << n;
        // Layer entry 0 is not one of the motion's layers, so the first object layer is
        // `GetLayers()[1]`.
        EXPECT_EQ(record.layerId, player->GetLayers()[1].layerId);
        EXPECT_EQ(record.width, 64.0f);
        EXPECT_EQ(record.height, 32.0f);
    }
}

TEST_F(MotionDrawList, AZoomedLayerScalesAroundItsOrigin)
{
    ArchiveBuilder builder;
    addBody(builder, 32.0f, 16.0f);
    MotionBuilder& motion = builder.motion("chara", "pose", 10.0f);
    motion.layer("body", LAYER_TYPE_OBJECT)
        .transformOrder(0, 1, 2, 3)
        .keyframe(0.0f, 2)
        .source("face", "body")
        .coord(100.0f, 0.0f, 0.0f)
        .zoom(2.0f, 2.0f);
    motion.priority(0.0f, {0});
    open(builder);
    player->Show();
    player->Play("pose", 0);
    player->Progress(1.0f);
    ASSERT_EQ(list().size(), 1u);
    // The origin (32, 16) is scaled by 2 along with the image. For x: -32*2+100 = 36 and 32*2+100
    // = 164. For y: -16*2 = -32 and 16*2 = 32.
    expectPoints(*list()[0], {{36.0f, -32.0f}, {164.0f, -32.0f}, {36.0f, 32.0f}, {164.0f, 32.0f}});
}

TEST_F(MotionDrawList, DrawOrderRunsBackwardsAndSkipsEntriesThatNameNoLayer)
{
    ArchiveBuilder builder;
    addBody(builder, 0.0f, 0.0f);
    MotionBuilder& motion = builder.motion("chara", "pose", 10.0f);
    for (const char* label : {"a", "b", "c"})
        motion.layer(label, LAYER_TYPE_OBJECT).keyframe(0.0f, 2).source("face", "body");
    // Entries 7 and -3 match none of the three layers and are dropped. The rest are listed from
    // the last entry back, and entry k draws `GetLayers()[k+1]`.
    motion.priority(0.0f, {0, 1, 7, -3, 2});
    open(builder);
    player->Show();
    player->Play("pose", 0);
    player->Progress(1.0f);
    const auto& layers = player->GetLayers();
    ASSERT_EQ(list().size(), 3u);
    EXPECT_EQ(list()[0]->layerId, layers[3].layerId);
    EXPECT_EQ(list()[1]->layerId, layers[2].layerId);
    EXPECT_EQ(list()[2]->layerId, layers[1].layerId);
}

// An order that names layers again lists each once, at its first entry: as
// the order that names each once there does, in every build.
TEST_F(MotionDrawList, AnOrderThatNamesLayersAgainListsEachOnceAtItsFirstEntry)
{
    // `once` is the order with each layer kept at its first appearance and out-of-range entries
    // removed, and it must give the same records.
    struct Case {
        std::vector<int> order;
        std::vector<int> once;
    };
    const Case cases[] = {
        {{0, 0}, {0}},
        {{0, 1, 0}, {0, 1}},
        {{2, 0, 1, 2, 0, 9, 1, -1, 2}, {2, 0, 1}},
        {{1, 1, 1, 0, 0, 0}, {1, 0}},
    };
    // The labels of the records of two steps of a player on the order.
    const auto listed = [](const std::vector<int>& order) {
        ArchiveBuilder builder;
        addBody(builder, 0.0f, 0.0f);
        MotionBuilder& motion = builder.motion("chara", "pose", 10.0f);
        for (const char* label : {"a", "b", "c"})
            motion.layer(label, LAYER_TYPE_OBJECT).keyframe(0.0f, 2).source("face", "body");
        // The same order is set at time 0 and time 10, so both steps use it.
        motion.priority(0.0f, order).priority(10.0f, order);
        auto archive = openArchive(builder.image());
        StubResourceManager manager;
        manager.RegisterArchive(archive.get());
        PlayerPtr player = makePlayer(manager);
        player->Show();
        player->Play("pose", 0);
        std::vector<std::string> labels;
        for (int step = 0; step < 2; ++step) {
            player->Progress(1.0f);
            // Each record is mapped back to its layer by pointer, and "|" separates the two steps,
            // so order and count are compared per step.
            for (const MMotionPlayer::DrawFrameInfo* record : player->GetDrawList()) {
                for (const MMotionPlayer::LayerInfo& layer : player->GetLayers()) {
                    if (layer.drawFrameInfo == record)
                        labels.emplace_back(layer.label);
                }
            }
            labels.emplace_back("|");
        }
        return labels;
    };
    for (const Case& c : cases)
        EXPECT_EQ(listed(c.order), listed(c.once)) << ::testing::PrintToString(c.order);
}

TEST_F(MotionDrawList, PlayerColourTintsLayersExceptUntintedModes)
{
    ArchiveBuilder builder;
    addBody(builder, 0.0f, 0.0f);
    MotionBuilder& motion = builder.motion("chara", "pose", 10.0f);
    motion.layer("plain", LAYER_TYPE_OBJECT).keyframe(0.0f, 2).source("face", "body");
    motion.layer("multiply", LAYER_TYPE_OBJECT).keyframe(0.0f, 2).source("face", "body").blend(3);
    motion.layer("corners", LAYER_TYPE_OBJECT)
        .keyframe(0.0f, 2)
        .source("face", "body")
        .colors(0x808080FFu, 0x808080FFu, 0x808080FFu, 0x80808040u);
    // Listed from the back, the records are plain, then multiply, then corners.
    motion.priority(0.0f, {2, 1, 0});
    open(builder);
    player->Show();
    player->Play("pose", 0);
    player->Progress(1.0f);
    ASSERT_EQ(list().size(), 3u);
    // Neutral player colour: single-coloured opaque layers keep their colours.
    EXPECT_EQ(list()[0]->flags, 0x4u);
    EXPECT_EQ(list()[1]->flags, 0x4u);
    // The corner layer keeps its fourth colour with its own alpha of 0x40 while the player colour
    // is neutral.
    EXPECT_EQ(list()[2]->colors[3], 0x80808040u);

    // The top player's colour is combined with itself: 0x40 twice is 0x20.
    player->SetColor(0x404040FFu);
    player->Progress(1.0f);
    ASSERT_EQ(list().size(), 3u);
    for (std::uint32_t color : list()[0]->colors)
        EXPECT_EQ(color, 0x202020FFu);
    // The tinted layer loses the 0x4 flag it had while untinted.
    EXPECT_EQ(list()[0]->flags, 0u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list()[1]->colors[i], player->GetLayers()[2].colors[i]) << "a multiply layer is never tinted";
    EXPECT_EQ(list()[2]->colors[0], 0x202020FFu);
    // The tint 0x20 combined with the layer's 0x80 channels stays 0x20, and the corner alpha 0x40
    // combined with the tint's opaque alpha stays 0x40.
    EXPECT_EQ(list()[2]->colors[3], 0x20202040u);
}

TEST(MotionColors, CombineMultipliesAroundMidGreyAndCachesThePairInEitherOrder)
{
    // The three slots hold two inputs and the result. The test calls the function with both orders
    // of each pair.
    std::uint32_t cache[3] = {0, NEUTRAL_COLOR, 0};
    const struct {
        std::uint32_t a, b, result;
    } cases[] = {
        {0x404040FFu, 0x404040FFu, 0x202020FFu},
        {0xFF8040FFu, 0x40FF80FFu, 0x7FFF40FFu},
        {0x12345678u, NEUTRAL_COLOR, 0x12345678u},
        {NEUTRAL_COLOR, 0x12345678u, 0x12345678u},
        {0xFFFFFF80u, 0xFFFFFF80u, 0xFFFFFF40u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(combineColor(c.a, c.b, &cache[0], &cache[1], &cache[2]), c.result) << std::hex << c.a;
        EXPECT_EQ(combineColor(c.b, c.a, &cache[0], &cache[1], &cache[2]), c.result) << std::hex << c.a;
    }
    // The cache answers a repeated pair without computing it.
    std::uint32_t forged[3] = {0x11111111u, 0x22222222u, 0xDEADBEEFu};
    // The arguments match the cached pair in reverse order, so the stored third value is returned
    // unchanged.
    EXPECT_EQ(combineColor(0x22222222u, 0x11111111u, &forged[0], &forged[1], &forged[2]), 0xDEADBEEFu);

    EXPECT_EQ(mulColorAlpha(0x102030FFu, 255), 0x102030FFu);
    // The alpha scales by the factor over 255: 0xFF*128/255 gives 0x80, and the colour bytes are
    // untouched.
    EXPECT_EQ(mulColorAlpha(0x102030FFu, 128), 0x10203080u);
    EXPECT_EQ(mulColorAlpha(0x10203080u, 0), 0x10203000u);
}

TEST(MotionColors, CornerColoursRampDownTheSidesThenAlongTheRows)
{
    MotionVector<std::uint32_t> out;
    const std::uint32_t four[4] = {0x000000FFu, 0xFF0000FFu, 0x00FF00FFu, 0x0000FFFFu};
    // A grid of w by h cells yields (w+1)*(h+1) colours row by row: 4 here, 12 for 3x2 and 9 for
    // 2x2.
    MMotionPlayer::ExpandCornerColors(four, out, 1, 1);
    EXPECT_EQ(out, (MotionVector<std::uint32_t>{four[0], four[1], four[2], four[3]}));

    const std::uint32_t same[4] = {0x11223344u, 0x11223344u, 0x11223344u, 0x11223344u};
    MMotionPlayer::ExpandCornerColors(same, out, 3, 2);
    EXPECT_EQ(out, MotionVector<std::uint32_t>(12, 0x11223344u));

    // Black at the top, white at the bottom: the middle row is the ramp's
    // half way value in every column.
    const std::uint32_t vertical[4] = {0x000000FFu, 0x000000FFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    MMotionPlayer::ExpandCornerColors(vertical, out, 2, 2);
    ASSERT_EQ(out.size(), 9u);
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(out[column], 0x000000FFu);
        // Each row is interpolated from its two side values, so the middle row is the same in
        // every column when the left and right corners match.
        EXPECT_EQ(out[3 + column], out[3]);
        EXPECT_EQ(out[6 + column], 0xFFFFFFFFu);
    }
    EXPECT_NE(out[3], out[0]);
    EXPECT_NE(out[3], out[6]);
}

TEST_F(MotionDrawList, DrawHandsTheListToTheTargetAndWithoutAnyDoesNothing)
{
    ArchiveBuilder builder;
    addBody(builder, 0.0f, 0.0f);
    MotionBuilder& motion = builder.motion("chara", "pose", 10.0f);
    motion.layer("a", LAYER_TYPE_OBJECT).keyframe(0.0f, 2).source("face", "body");
    motion.priority(0.0f, {0});
    open(builder);
    player->Show();
    player->Play("pose", 0);
    player->Progress(1.0f);
    // With no render manager set on the player, passing null to `Draw` must return without drawing
    // anything.
    ASSERT_EQ(player->GetRenderManager(), nullptr);
    player->Draw(nullptr);

    CountingRenderManager target;
    player->Draw(&target);
    ASSERT_EQ(target.GetDrawList().size(), 1u);
    // `Draw` marks the records ready. `Flush` renders them once and clears the mark on the
    // player's own record.
    EXPECT_TRUE(target.GetDrawList()[0]->readyToDraw);
    target.Flush();
    EXPECT_EQ(target.renders, 1);
    EXPECT_FALSE(list()[0]->readyToDraw);
}

TEST(MotionDrawRecords, AMotionLoadedAfterTheStepLeavesNoFreedRecordToDraw)
{
    // A listener loads the next motion after the list was rebuilt; Draw and
    // Flush then find nothing of the freed tree.
    for (bool sync : {true, false}) {
        PlayNextOnEvent chain;
        ChainedMotions player(sync, &chain);
        MMotionPlayer* top = player.top.get();
        CountingRenderManager target;
        // The listener already replaced "first" inside the constructor's step. The list was then
        // emptied, so nothing from the freed tree reaches the target.
        EXPECT_EQ(top->GetMotionName(), "second") << sync;
        EXPECT_TRUE(top->GetDrawList().empty()) << sync;
        top->Draw(&target);
        target.Flush();
        EXPECT_EQ(target.renders, 0) << sync;

        top->Progress(1.0f);
        top->Draw(&target);
        target.Flush();
        // The next step builds the single object record of "second".
        EXPECT_EQ(target.renders, 1) << sync;
        EXPECT_EQ(target.records, 1u) << sync;
    }
}

TEST(MotionDrawRecords, AMotionLoadedBetweenDrawAndFlushIsTakenOutOfTheWaitingList)
{
    // Loaded on the top player, every record goes; loaded on the child
    // player only, the child's record goes and the top player's is drawn.
    for (bool onChild : {false, true}) {
        ChainedMotions player(true, nullptr);
        MMotionPlayer* top = player.top.get();
        CountingRenderManager target;
        ASSERT_EQ(top->GetDrawList().size(), 2u) << onChild;
        top->Draw(&target);
        if (onChild)
            top->GetMotion(2)->Play("second", 0);
        else
            top->Play("second", 0);
        EXPECT_EQ(top->GetDrawList().size(), onChild ? 1u : 0u) << onChild;
        EXPECT_EQ(target.GetDrawList().size(), onChild ? 1u : 0u) << onChild;
        target.Flush();
        EXPECT_EQ(target.renders, onChild ? 1 : 0) << onChild;
        EXPECT_EQ(target.records, onChild ? 1u : 0u) << onChild;
    }
}

TEST(MotionDrawRecords, AChildSteppedDirectlyListsEachOfItsRecordsOnce)
{
    // The child's records are already in the top player's list: steps of
    // the child alone refill them there, and each is drawn once.
    ChainedMotions player(true, nullptr);
    MMotionPlayer* top = player.top.get();
    ASSERT_EQ(top->GetDrawList().size(), 2u);
    // Stepping the child alone refills its records in place in the top list, which stays at two
    // entries instead of growing by one per step.
    for (int step = 0; step < 3; ++step)
        top->GetMotion(2)->Progress(1.0f);
    EXPECT_EQ(top->GetDrawList().size(), 2u);
    CountingRenderManager target;
    top->Draw(&target);
    target.Flush();
    // Each record is drawn once, with no duplicates from the child's extra steps.
    EXPECT_EQ(target.records, 2u);
    top->Progress(1.0f);
    EXPECT_EQ(top->GetDrawList().size(), 2u);
}

} // namespace
