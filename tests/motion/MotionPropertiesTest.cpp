/*
 * Tests the top player's property setters and getters, its flat layer ids and layer queries, layer
 * paths and inherited settings, and the string helpers. Most tests build their own
 * StubResourceManager and player through makePlayer, so no state carries between them except the
 * static default transform order, which the test that changes it restores. PropertyTree loads a
 * two-motion archive so that the top player's layer 3 holds a child player with layers of its own.
 * takeDirty reads and clears the root's changed flag, so each check sees only the setter called
 * since the last one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MotionPlayerFixture.h"
#include "Zantrel/MotionStrings.h"
#include "support/TraceCapture.h"

namespace {

// The adjustment's changed flag, cleared so that the next setter shows
// whether it marks the root.
bool takeDirty(MMotionPlayer& player)
{
    // Layer 0 is the player's root layer; clearing its flag after reading makes the next takeDirty
    // report only calls made in between.
    MMotionPlayer::LayerInfo* root = player.GetLayer(0);
    const bool dirty = root->adjust.changed;
    root->adjust.changed = false;
    return dirty;
}

TEST(MotionProperties, SettersMarkTheRootOnlyWhenAValueChanges)
{
    StubResourceManager manager;
    PlayerPtr player = makePlayer(manager);
    // Clears whatever construction left, so the first SetCoord check starts from a clear flag.
    takeDirty(*player);

    player->SetCoord(1.0f, 2.0f);
    EXPECT_TRUE(takeDirty(*player));
    player->SetCoord(1.0f, 2.0f);
    EXPECT_FALSE(takeDirty(*player));
    // No mark here shows the two-argument SetCoord left z at 0, so passing 0 explicitly changes
    // nothing.
    player->SetCoord(1.0f, 2.0f, 0.0f);
    EXPECT_FALSE(takeDirty(*player));
    // z goes from 0 to 3, so this call marks even though x and y are the same.
    player->SetCoord(Vec3f(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(takeDirty(*player));
    Vec3f coord;
    player->GetCoord(&coord);
    EXPECT_EQ(coord.z, 3.0f);

    player->SetZoom(2.0f, 2.0f);
    EXPECT_TRUE(takeDirty(*player));
    // A single zoom of 2 equals the current (2, 2), so there is no mark, and GetZoomY reports the
    // shared value.
    player->SetZoom(2.0f);
    EXPECT_FALSE(takeDirty(*player));
    EXPECT_EQ(player->GetZoomY(), 2.0f);

    // A new player is hidden, so the first Show changes visibility and marks; the second finds it
    // already shown.
    player->Show();
    EXPECT_TRUE(takeDirty(*player));
    player->Show();
    EXPECT_FALSE(takeDirty(*player));
    EXPECT_TRUE(player->IsVisible());

    player->SetFlip(true, false);
    EXPECT_TRUE(takeDirty(*player));
    // Slant is still 0 on both axes, so setting it to 0 is not a change.
    player->SetSlant(0.0f, 0.0f);
    EXPECT_FALSE(takeDirty(*player));

    player->SetAngle(-90.0f);
    EXPECT_EQ(player->GetAngle(), -90.0f);
    // 3.14159274 is pi rounded to float; read back in degrees it is 180 within EXPECT_FLOAT_EQ's
    // tolerance.
    player->SetAngleRad(3.14159274f);
    EXPECT_FLOAT_EQ(player->GetAngle(), 180.0f);
    EXPECT_FLOAT_EQ(player->GetAngleRad(), 3.14159274f);
    // Clears the angle setters' mark, so the next block checks only the non-finite calls.
    takeDirty(*player);

    // Host values: non-finite ignored, opacity clamped.
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    // Every setter below gets a NaN or infinite value in at least one argument; none of them
    // marks, and the getters below still report the earlier values.
    player->SetCoord(nan, 0.0f);
    player->SetCoord(0.0f, 0.0f, inf);
    player->SetZoom(inf);
    player->SetSlant(nan, 1.0f);
    player->SetAngle(nan);
    player->SetAngleRad(inf);
    player->SetSortKey(nan);
    player->SetMeshDivisionRatio(-inf);
    EXPECT_FALSE(takeDirty(*player));
    EXPECT_EQ(player->GetCoord(), Vec2f(1.0f, 2.0f));
    EXPECT_EQ(player->GetZoom(), 2.0f);
    EXPECT_EQ(player->GetSlantX(), 0.0f);
    EXPECT_FLOAT_EQ(player->GetAngle(), 180.0f);
    EXPECT_EQ(player->GetSortKey(), 0.0f);
    EXPECT_EQ(player->GetMeshDivisionRatio(), 1.0f);
    // 300 clamps to 255, the value opacity already had, so there is no mark; -4 clamps to 0, which
    // differs, so it marks.
    player->SetOpacity(300);
    EXPECT_EQ(player->GetOpacity(), 255);
    EXPECT_FALSE(takeDirty(*player));
    player->SetOpacity(-4);
    EXPECT_EQ(player->GetOpacity(), 0);
    EXPECT_TRUE(takeDirty(*player));
}

// SetTransformOrder and SetDefaultTransformOrder accept only orders that use each of 0 to 3
// exactly once.
TEST(MotionProperties, TransformOrderMustBeAPermutation)
{
    StubResourceManager manager;
    PlayerPtr player = makePlayer(manager);
    const int good[4] = {1, 0, 3, 2};
    takeDirty(*player);
    EXPECT_TRUE(player->SetTransformOrder(good));
    EXPECT_TRUE(takeDirty(*player));
    EXPECT_TRUE(player->SetTransformOrder(good));
    EXPECT_FALSE(takeDirty(*player));

    // Each entry is refused for a different reason: 1 repeated, 4 out of range, -1 negative, one
    // value four times.
    const int bad[][4] = {{0, 1, 1, 3}, {0, 1, 2, 4}, {-1, 0, 1, 2}, {3, 3, 3, 3}};
    for (const auto& order : bad) {
        TraceCapture trace;
        EXPECT_FALSE(player->SetTransformOrder(order));
        EXPECT_FALSE(MMotionPlayer::SetDefaultTransformOrder(order));
#if ORVEL_TRACE
        // One trace line from the instance setter and one from the static setter for each bad
        // order.
        EXPECT_EQ(trace.lines().size(), 2u);
        EXPECT_TRUE(trace.has("illegul variable for transform order"));
#endif
    }
    // The refused orders neither marked the root nor replaced the accepted {1, 0, 3, 2}.
    EXPECT_FALSE(takeDirty(*player));
    int order[4];
    player->GetTransformOrder(order);
    EXPECT_EQ(std::vector<int>(order, order + 4), (std::vector<int>{1, 0, 3, 2}));
    MMotionPlayer::GetDefaultTransformOrder(order);
    EXPECT_EQ(std::vector<int>(order, order + 4), (std::vector<int>{0, 3, 2, 1}));

    // The default reaches players built afterwards only.
    EXPECT_TRUE(MMotionPlayer::SetDefaultTransformOrder(good));
    // later is built while the default is good; the default is restored before checking, so later
    // keeps the order it copied when it was built.
    PlayerPtr later = makePlayer(manager);
    const int restore[4] = {0, 3, 2, 1};
    MMotionPlayer::SetDefaultTransformOrder(restore);
    later->GetTransformOrder(order);
    EXPECT_EQ(std::vector<int>(order, order + 4), (std::vector<int>{1, 0, 3, 2}));
}

// idle: a(node){b(node){c(motion)}}, s(shape); inner: x, s.
struct PropertyTree {
    // idle gives the top player five layers (0 root, 1 a, 2 b, 3 c, 4 s); c is a motion layer, so
    // GetMotion(3) returns its child player, and loading inner into it gives root, x and s.
    PropertyTree()
    {
        ArchiveBuilder builder;
        MotionBuilder& idle = builder.motion("chara", "idle", 10.0f);
        idle.layer("a", LAYER_TYPE_NODE).child("b", LAYER_TYPE_NODE).child("c", LAYER_TYPE_MOTION);
        idle.layer("s", LAYER_TYPE_SHAPE);
        MotionBuilder& inner = builder.motion("chara", "inner", 10.0f);
        inner.layer("x", LAYER_TYPE_OBJECT);
        inner.layer("s", LAYER_TYPE_OBJECT);
        archive = openArchive(builder.image());
        player = makePlayer(manager);
        player->LoadMotionTree(motionOf(*archive, "chara", "idle"));
        child = player->GetMotion(3);
        child->LoadMotionTree(motionOf(*archive, "chara", "inner"));
    }

    std::unique_ptr<KVDObject> archive;
    StubResourceManager manager;
    PlayerPtr player;
    MMotionPlayer* child = nullptr;
};

// Flat ids continue from the top player into its child: top ids 0 to 4, child ids 5 to 7, so id 6
// is the child's layer 1, x.
TEST(MotionProperties, FlatLayerIdsCoverTheWholeTree)
{
    PropertyTree tree;
    ASSERT_EQ(tree.player->GetLayerCount(), 5u);
    ASSERT_EQ(tree.child->GetLayerCount(), 3u);
    for (int id = 0; id < 5; ++id) {
        MMotionPlayer* owner = nullptr;
        EXPECT_EQ(tree.player->GetLayer(id, &owner), &tree.player->GetLayers()[id]);
        EXPECT_EQ(owner, tree.player.get());
    }
    for (int id = 5; id < 8; ++id) {
        MMotionPlayer* owner = nullptr;
        EXPECT_EQ(tree.player->GetLayer(id, &owner), &tree.child->GetLayers()[id - 5]);
        EXPECT_EQ(owner, tree.child);
    }
    // The root layer has an empty label.
    EXPECT_STREQ(tree.player->GetLayerLabel(0), "");
    EXPECT_STREQ(tree.player->GetLayerLabel(6), "x");
    EXPECT_EQ(tree.player->GetLayerType(7), LAYER_TYPE_OBJECT);
    EXPECT_EQ(tree.player->GetLayerState(5), &tree.child->GetLayers()[0].state);

    // One past the last id, a negative id and the largest int all miss; each of the seven calls
    // below traces once.
    for (int id : {8, -1, 0x7FFFFFFF}) {
        TraceCapture trace;
        EXPECT_EQ(tree.player->GetLayer(id), nullptr);
        EXPECT_STREQ(tree.player->GetLayerLabel(id), "");
        EXPECT_EQ(tree.player->GetLayerType(id), -1);
        EXPECT_EQ(tree.player->GetLayerState(id), nullptr);
        tree.player->MarkLayerDirty(id);
        EXPECT_EQ(tree.player->GetMotion(id), nullptr);
        EXPECT_EQ(tree.player->GetShapeParam(id), nullptr);
#if ORVEL_TRACE
        EXPECT_EQ(trace.lines().size(), 7u);
        EXPECT_TRUE(trace.has("invalid layerId\n"));
#endif
    }
}

TEST(MotionProperties, LayerIdsByTypeAndByLabel)
{
    PropertyTree tree;
    struct Case {
        int type;
        bool allPlayers;
        std::vector<int> ids;
    };
    // Objects, nodes and clips come from a scan, the others from the
    // per-type lists; root layers are never counted.
    const Case cases[] = {
        {LAYER_TYPE_OBJECT, false, {}},     {LAYER_TYPE_OBJECT, true, {6, 7}}, {LAYER_TYPE_NODE, false, {1, 2}},
        {LAYER_TYPE_MOTION, true, {3}},     {LAYER_TYPE_SHAPE, true, {4}},     {LAYER_TYPE_CLIP, true, {}},
        {LAYER_TYPE_PARTICLE, true, {}},
    };
    for (const Case& c : cases) {
        // Seeded with -9 to show CollectLayerIds appends to the list rather than clearing it.
        MMotionPlayer::LayerIdList ids{-9};
        tree.player->CollectLayerIds(c.type, ids, c.allPlayers);
        std::vector<int> expected{-9};
        expected.insert(expected.end(), c.ids.begin(), c.ids.end());
        EXPECT_EQ(std::vector<int>(ids.begin(), ids.end()), expected) << c.type << " " << c.allPlayers;
    }

    struct LabelCase {
        const char* label;
        bool allPlayers;
        std::vector<int> ids;
    };
    const LabelCase labels[] = {
        {"s", false, {4}}, {"s", true, {4, 7}}, {"x", false, {}}, {"x", true, {6}}, {"none", true, {}},
    };
    // s exists in the top player (id 4) and in the child (id 7); x only in the child, so it is
    // found only when allPlayers is set.
    for (const LabelCase& c : labels) {
        MMotionPlayer::LayerIdList ids;
        tree.player->FindLayers(ids, c.label, c.allPlayers);
        EXPECT_EQ(std::vector<int>(ids.begin(), ids.end()), c.ids) << c.label << " " << c.allPlayers;
        int first = -1;
        // FindLayerIndex succeeds only when FindLayers finds something, and its id is then the
        // first one found.
        EXPECT_EQ(tree.player->FindLayerIndex(c.label, &first, c.allPlayers), !c.ids.empty());
        if (!c.ids.empty()) {
            EXPECT_EQ(first, c.ids.front());
        }
    }
}

TEST(MotionProperties, PlainQueriesAnswerTheSettings)
{
    StubResourceManager manager;
    PlayerPtr player = makePlayer(manager);
    EXPECT_TRUE(player->IsHidden()) << "until the host shows it";
    player->Show();
    EXPECT_FALSE(player->IsHidden());
    EXPECT_FALSE(player->IsFlipX());
    EXPECT_EQ(player->GetCoordinateMode(), 0);
    player->Hide();
    player->SetFlip(false, true);
    // SetCoordinate changes the mode that GetCoordinateMode reports from 0 to 1.
    player->SetCoordinate(1);
    player->SetDoubleColor(true);
    player->SetIndependentLayerInherit(true);
    EXPECT_TRUE(player->IsHidden());
    EXPECT_FALSE(player->IsVisible());
    EXPECT_FALSE(player->IsFlipX());
    EXPECT_TRUE(player->IsFlipY());
    EXPECT_EQ(player->GetCoordinateMode(), 1);
    EXPECT_TRUE(player->IsDoubleColor());
    EXPECT_TRUE(player->IsIndependentLayerInherit());
    EXPECT_EQ(player->GetDrawParam(), 0);
}

TEST(MotionProperties, TypedLayerQueriesRefuseOtherTypes)
{
    PropertyTree tree;
    // Layer 4 is the shape layer, so only GetShapeParam answers for it; layer 3 is the motion
    // layer.
    EXPECT_NE(tree.player->GetShapeParam(4), nullptr);
    TraceCapture trace;
    EXPECT_EQ(tree.player->GetMotion(4), nullptr);
    EXPECT_EQ(tree.player->GetShapeParam(3), nullptr);
#if ORVEL_ASSERTIONS
    // With assertions enabled, each call on the wrong layer type records its failed type check.
    EXPECT_EQ(trace.stops(), (std::vector<std::string>{"info->type == LAYER_TYPE_MOTION",
                                                       "info->type == LAYER_TYPE_SHAPE"}));
#endif
}

TEST(MotionProperties, LayerPathsAndPlayerWideSettings)
{
    PropertyTree tree;
    // The path joins labels from below the root, so c under a/b gives "/a/b/c"; the root and the
    // out-of-range id 9 give empty text.
    EXPECT_EQ(tree.player->GetLayerPath(3), "/a/b/c");
    EXPECT_EQ(tree.player->GetLayerPath(4), "/s");
    EXPECT_EQ(tree.player->GetLayerPath(0), "");
    EXPECT_EQ(tree.player->GetLayerPath(9), "");

    // Filter and sort key set on the top player also show on its existing child.
    tree.player->SetFilter(2, 0x11223344u);
    tree.player->SetSortKey(1.5f);
    int type = 0;
    std::uint32_t color = 0;
    tree.child->GetFilter(&type, &color);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(color, 0x11223344u);
    EXPECT_EQ(tree.child->GetSortKey(), 1.5f);

    // A child made later inherits them from its layer's player.
    tree.player->BuildLayerTree();
    MMotionPlayer* child = tree.player->GetMotion(3);
    child->GetFilter(&type, &color);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(child->GetSortKey(), 1.5f);

    takeDirty(*child);
    // Setting false leaves the child unmarked, so the child's setting was already false; true
    // changes it and marks.
    child->SetIndependentLayerInherit(false);
    EXPECT_FALSE(takeDirty(*child));
    child->SetIndependentLayerInherit(true);
    EXPECT_TRUE(takeDirty(*child));
}

TEST(MotionStrings, TrimSplitAndJoin)
{
    // trimString removes spaces at both ends but keeps the leading tab in "\ta ".
    EXPECT_EQ(trimString("   "), "");
    EXPECT_EQ(trimString(""), "");
    EXPECT_EQ(trimString("  a b  "), "a b");
    EXPECT_EQ(trimString("\ta "), "\ta");

    // The expectations show an empty piece between two adjacent separators is kept, while the
    // blank after the last separator gives no piece.
    EXPECT_EQ(splitString(" a / b//c/ ", "/"), (MotionStringList{"a ", "b", "", "c"}));
    EXPECT_EQ(splitString("   ", "/"), MotionStringList{});
    EXPECT_EQ(splitString("head", "/"), MotionStringList{"head"});
    EXPECT_EQ(splitString("a::b", "::"), (MotionStringList{"a", "b"}));
    // An empty separator leaves the whole string as one piece.
    EXPECT_EQ(splitString("a/b", ""), MotionStringList{"a/b"});

    EXPECT_EQ(joinStrings(MotionStringList{"a", "b", "c"}, "::"), "a::b::c");
    EXPECT_EQ(joinStrings(MotionStringList{}, "/"), "");
}

} // namespace
