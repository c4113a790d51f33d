/*
 * Tests how motion variables turn into parameter indices. UpdateParameter maps one value into a
 * parameter's division, and ParseVariablePath splits a scoped id. SetVariable and GetVariable
 * carry values through a player and the child players of its motion layers. ScopedTree builds a
 * two-motion archive, loads "idle" into the player and "inner" into both motion layers' child
 * players, so tests can see whose parameters move. Other tests cover values set before a motion
 * loads, non-finite values, ranges across children and out-of-range parameter ids. Trace output is
 * checked only when ORVEL_TRACE is on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MotionPlayerFixture.h"
#include "support/TraceCapture.h"

namespace {

TEST(MotionVariables, UpdateParameterMapsTheValueIntoTheDivision)
{
    struct Case {
        float begin, end, division;
        bool discrete;
        float value, index;
    };
    // Worked cases: 0.5 in 0..1 with division 10 gives index 5, while 2 clamps to 10 and -1 to 0.
    // The reversed range 10..0 maps 10 to 0, 0 to 4 and 5 to 2. With discretization, 2.9 in 0..4
    // gives 2, so the index is cut down, not rounded. For -2..2 with division 8, the value 1 gives
    // (1+2)/4*8 = 6. A zero or negative division and the empty range 3..3 give 0.
    const Case cases[] = {
        {0, 1, 10, false, 0.5f, 5},   {0, 1, 10, false, 2, 10},     {0, 1, 10, false, -1, 0},
        {10, 0, 4, false, 10, 0},     {10, 0, 4, false, 0, 4},      {10, 0, 4, false, 5, 2},
        {0, 4, 4, true, 2.9f, 2},     {0, 4, 4, true, -0.5f, 0},    {0, 1, 0, false, 0.5f, 0},
        {3, 3, 4, false, 7, 0},       {0, 1, -2, false, 0.5f, 0},   {-2, 2, 8, false, 1, 6},
        // Ranges the archive made infinite or not a number give index 0.
        {0, std::numeric_limits<float>::infinity(), 4, false, 1, 0},
        {std::nanf(""), 1, 4, false, 0.5f, 0},
        {0, 1, std::nanf(""), false, 0.5f, 0},
    };
    for (const Case& c : cases) {
        MMotionPlayer::Parameter p;
        p.rangeBegin = c.begin;
        p.rangeEnd = c.end;
        p.division = c.division;
        p.discretization = c.discrete;
        // Preset to 99 so that every case, the zero results included, proves UpdateParameter wrote
        // the index.
        p.index = 99.0f;
        MMotionPlayer::UpdateParameter(p, c.value, 0x21);
        EXPECT_EQ(p.index, c.index) << c.begin << ".." << c.end << " / " << c.division << " at " << c.value;
        // The flag argument is stored in every case, even for ranges that give index 0.
        EXPECT_EQ(p.flag, 0x21);
    }
}

// The return value says whether the id was scoped; path and name are compared only then. The split
// is at the last "::", so "a::b::c" keeps "a::b" as its path. An id with only "/" splits at its
// last "/" and warns once.
TEST(MotionVariables, ParseVariablePathTakesTheLastSeparator)
{
    struct Case {
        const char* id;
        bool scoped;
        const char* path;
        const char* name;
        bool warns;
    };
    const Case cases[] = {
        {"eye", false, "", "", false},
        {"head::angle", true, "head", "angle", false},
        {"a::b::c", true, "a::b", "c", false},
        {"a/b::c", true, "a/b", "c", false},
        {"a/b/c", true, "a/b", "c", true},
        {"::c", true, "", "c", false},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so the warning count belongs to that id alone.
        TraceCapture trace;
        motion::string name;
        motion::string path;
        EXPECT_EQ(MMotionPlayer::ParseVariablePath(c.id, name, path), c.scoped) << c.id;
        if (c.scoped) {
            EXPECT_EQ(path, c.path);
            EXPECT_EQ(name, c.name);
        }
#if ORVEL_TRACE
        EXPECT_EQ(trace.lines().size(), c.warns ? 1u : 0u) << c.id;
#endif
    }
#if ORVEL_TRACE
    TraceCapture trace;
    motion::string name;
    motion::string path;
    MMotionPlayer::ParseVariablePath("a/b/c", name, path);
    // The exact warning text, spelled as the code emits it.
    EXPECT_TRUE(trace.has("variable scope notation 'a/b/c' is oboslete. use 'a/b::c' instead.\n"));
#endif
}

// idle: "head" (node) with motion layer "face" below it, motion layer "body"
// beside it, and parameter p of its own. inner: parameters p and q.
struct ScopedTree {
    // The builder order fixes the parameter order: in "inner", p is parameter 0 and q (0..4,
    // division 4) is parameter 1.
    ScopedTree()
    {
        ArchiveBuilder builder;
        MotionBuilder& idle = builder.motion("chara", "idle", 10.0f);
        idle.parameter("p", 0.0f, 1.0f, 10.0f);
        idle.layer("head", LAYER_TYPE_NODE).child("face", LAYER_TYPE_MOTION);
        idle.layer("body", LAYER_TYPE_MOTION);
        MotionBuilder& inner = builder.motion("chara", "inner", 10.0f);
        inner.parameter("p", 0.0f, 1.0f, 10.0f);
        inner.parameter("q", 0.0f, 4.0f, 4.0f);
        archive = openArchive(builder.image());
        player = makePlayer(manager);
        // "idle" must load first, because the child players that GetMotion returns only exist
        // after its layers are built.
        player->LoadMotionTree(motionOf(*archive, "chara", "idle"));
        // GetMotion takes a layer position; face and body follow the head node in the order the
        // layers were added.
        face = player->GetMotion(2);
        body = player->GetMotion(3);
        face->LoadMotionTree(motionOf(*archive, "chara", "inner"));
        body->LoadMotionTree(motionOf(*archive, "chara", "inner"));
    }

    float index(MMotionPlayer* p, unsigned i) const { return p->GetParameters()[i].index; }

    // Kept open for the tree's lifetime, since tests load motions from it again after
    // construction.
    std::unique_ptr<KVDObject> archive;
    StubResourceManager manager;
    PlayerPtr player;
    MMotionPlayer* face = nullptr;
    MMotionPlayer* body = nullptr;
};

// Setting "face::p" to 0.5 gives face index 5 with flag 4 and leaves body and the player alone.
// The value is stored under the whole key on the player it was set on. The player's plain "p" and
// face's own "p" both still read 0.
TEST(MotionVariables, ScopedNamesReachOnlyTheAddressedChildPlayers)
{
    ScopedTree tree;
    {
        TraceCapture trace;
        tree.player->SetVariable("face::p", 0.5f, 4);
        EXPECT_TRUE(trace.lines().empty());
    }
    EXPECT_EQ(tree.index(tree.face, 0), 5.0f);
    EXPECT_EQ(tree.face->GetParameters()[0].flag, 4);
    EXPECT_EQ(tree.index(tree.body, 0), 0.0f);
    EXPECT_EQ(tree.index(tree.player.get(), 0), 0.0f);
    EXPECT_EQ(tree.player->GetVariable("face::p"), 0.5f);
    EXPECT_EQ(tree.player->GetVariable("p"), 0.0f);
    EXPECT_EQ(tree.face->GetVariable("p"), 0.0f);

    // A chain of labels from top to bottom, split at "/" (a path is never
    // split at "::"); the "/" form of the whole name is the same entry and
    // warns each time.
    tree.player->SetVariable("head::face::q", 1.0f, 0);
    // "head::face::q" splits into path "head::face" and name q; that path is not split at "::", so
    // it addresses no label and face's q stays 0.
    EXPECT_EQ(tree.index(tree.face, 1), 0.0f);
    tree.player->SetVariable("head/face::q", 2.0f, 0);
    // The value 2 in q's range 0..4 with division 4 gives index 2.
    EXPECT_EQ(tree.index(tree.face, 1), 2.0f);
    {
        TraceCapture trace;
        tree.player->SetVariable("head/face/q", 3.0f, 0);
#if ORVEL_TRACE
        EXPECT_TRUE(trace.has("variable scope notation 'head/face/q' is oboslete. use 'head/face::q' instead.\n"));
#endif
    }
    // The "/" form stored 3 under the same entry that the "::" form reads back.
    EXPECT_EQ(tree.index(tree.face, 1), 3.0f);
    EXPECT_EQ(tree.player->GetVariable("head/face::q"), 3.0f);
    EXPECT_EQ(tree.index(tree.body, 1), 0.0f);

    // A label above the motion layer reaches it too; a path that addresses
    // nothing only stores its value.
    tree.player->SetVariable("head::q", 4.0f, 0);
    // The value 4 is the top of q's range, giving index 4; head is a label above face.
    EXPECT_EQ(tree.index(tree.face, 1), 4.0f);
    // The labels in the wrong order, and an unknown label, address no player, so face keeps 4 and
    // body 0.
    tree.player->SetVariable("face/head::q", 1.0f, 0);
    tree.player->SetVariable("nobody::q", 1.0f, 0);
    EXPECT_EQ(tree.index(tree.face, 1), 4.0f);
    EXPECT_EQ(tree.index(tree.body, 1), 0.0f);
    EXPECT_EQ(tree.player->GetVariable("nobody::q"), 1.0f);

    // A plain name reaches the player and every descendant.
    tree.player->SetVariable("p", 1.0f, 0);
    // The plain value 1.0 is the top of p's range: index 10 on the player, face and body.
    EXPECT_EQ(tree.index(tree.player.get(), 0), 10.0f);
    EXPECT_EQ(tree.index(tree.face, 0), 10.0f);
    EXPECT_EQ(tree.index(tree.body, 0), 10.0f);
    EXPECT_EQ(tree.player->GetVariable("p"), 1.0f);
    // Face's own GetVariable still reads 0, because the plain value lives on the player that
    // received it.
    EXPECT_EQ(tree.face->GetVariable("p"), 0.0f);
}

// Values set on the parent before a child loads its motion become that child's starting indices.
// Here "body::q" = 1 gives body's q index 1 (range 0..4, division 4).
TEST(MotionVariables, ParametersStartFromValuesSetBeforeTheirMotion)
{
    ScopedTree tree;
    tree.player->SetVariable("body::q", 1.0f, 0);
    tree.player->SetVariable("face::p", 0.3f, 0);
    // The scoped key must name the whole variable: "face::p" is no value of
    // a variable called "xp" nor of one called "p" in another scope.
    tree.body->LoadMotionTree(motionOf(*tree.archive, "chara", "inner"));
    // Body's p stays 0, because the stored "face::p" addresses another scope.
    EXPECT_EQ(tree.index(tree.body, 0), 0.0f);
    EXPECT_EQ(tree.index(tree.body, 1), 1.0f);
    tree.face->SetVariable("p", 0.7f, 0);
    tree.face->LoadMotionTree(motionOf(*tree.archive, "chara", "inner"));
    // Face has its own "p" = 0.7 and the parent's "face::p" = 0.3. The child's own value wins, 0.7
    // giving index 7.
    EXPECT_EQ(tree.index(tree.face, 0), 7.0f); // its own plain value comes first
    EXPECT_EQ(tree.index(tree.face, 1), 0.0f);
}

// A scoped name's variable is the part after its last "::": a child's
// parameter whose id itself holds "::" is not the variable of a key that
// merely ends in that id, at load as when the value is set later.
TEST(MotionVariables, ParametersStartFromTheVariablePartOfAScopedKey)
{
    // The layer's label itself contains "::", and the inner motion has both "x::p" (parameter 0)
    // and "p" (parameter 1).
    ArchiveBuilder builder;
    builder.motion("chara", "idle", 10.0f).layer("face::x", LAYER_TYPE_MOTION);
    MotionBuilder& inner = builder.motion("chara", "inner", 10.0f);
    inner.parameter("x::p", 0.0f, 1.0f, 10.0f);
    inner.parameter("p", 0.0f, 1.0f, 10.0f);
    auto archive = openArchive(builder.image());
    StubResourceManager manager;
    PlayerPtr player = makePlayer(manager);
    player->LoadMotionTree(motionOf(*archive, "chara", "idle"));
    // The only layer, so its child player sits at position 1.
    MMotionPlayer* face = player->GetMotion(1);
    ASSERT_NE(face, nullptr);
    // Split at the last "::", this key has path "face::x" and variable p. So only parameter 1
    // moves: 0.5 gives 5 at load and 0.7 gives 7 later, while "x::p" stays 0.
    player->SetVariable("face::x::p", 0.5f, 0);
    face->LoadMotionTree(motionOf(*archive, "chara", "inner"));
    EXPECT_EQ(face->GetParameters()[0].index, 0.0f);
    EXPECT_EQ(face->GetParameters()[1].index, 5.0f);
    player->SetVariable("face::x::p", 0.7f, 0);
    EXPECT_EQ(face->GetParameters()[0].index, 0.0f);
    EXPECT_EQ(face->GetParameters()[1].index, 7.0f);
}

// NaN and infinity are dropped both as plain and as scoped values.
TEST(MotionVariables, NonFiniteValuesAreIgnored)
{
    ScopedTree tree;
    tree.player->SetVariable("p", 0.5f, 0);
    for (float bad : {std::nanf(""), std::numeric_limits<float>::infinity()}) {
        tree.player->SetVariable("p", bad, 1);
        tree.player->SetVariable("face::p", bad, 1);
    }
    EXPECT_EQ(tree.player->GetVariable("p"), 0.5f);
    // Face keeps index 5 from the plain p = 0.5, which reached every descendant.
    EXPECT_EQ(tree.index(tree.face, 0), 5.0f);
    // The scoped key was never stored, so it reads 0.
    EXPECT_EQ(tree.player->GetVariable("face::p"), 0.0f);
}

// The outer v spans 0..1 and the inner v is given reversed as 2..-1. Together they report min -1
// and max 2, so each range's ends are ordered before they are merged.
TEST(MotionVariables, RangeSpansThePlayerAndItsChildren)
{
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", 10.0f);
    idle.parameter("v", 0.0f, 1.0f, 1.0f);
    idle.layer("m", LAYER_TYPE_MOTION);
    builder.motion("chara", "inner", 10.0f).parameter("v", 2.0f, -1.0f, 1.0f);
    auto archive = openArchive(builder.image());
    StubResourceManager manager;
    PlayerPtr player = makePlayer(manager);
    player->LoadMotionTree(motionOf(*archive, "chara", "idle"));
    player->GetMotion(1)->LoadMotionTree(motionOf(*archive, "chara", "inner"));

    float min = 0.0f;
    float max = 0.0f;
    EXPECT_TRUE(player->GetVariableRange("v", &min, &max));
    EXPECT_EQ(min, -1.0f);
    EXPECT_EQ(max, 2.0f);
    // A name bound to no parameter reports false.
    EXPECT_FALSE(player->GetVariableRange("unbound", &min, &max));

    MotionStringList names;
    player->GetVariableNames(names);
    // The names come one per parameter across the player and its child, so "v" is listed twice.
    EXPECT_EQ(names, (MotionStringList{"v", "v"}));
}

// With a single parameter, only id 0 binds. Ids 1 and -1 leave the layer's parameterize pointer
// null, so the layer stays driven by time.
TEST(MotionVariables, ParameterIdsOutOfRangeLeaveTheLayerTimeDriven)
{
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", 10.0f);
    idle.parameter("p", 0.0f, 1.0f, 1.0f);
    idle.layer("ok", LAYER_TYPE_NODE).parameterize(0);
    idle.layer("past", LAYER_TYPE_NODE).parameterize(1);
    idle.layer("negative", LAYER_TYPE_NODE).parameterize(-1);
    // Id 7 on the motion node is a third out-of-range id, which accounts for the three trace
    // lines.
    idle.node()["parameterize"] = 7;
    auto archive = openArchive(builder.image());
    StubResourceManager manager;
    PlayerPtr player = makePlayer(manager);
    TraceCapture trace;
    player->LoadMotionTree(motionOf(*archive, "chara", "idle"));
    EXPECT_EQ(player->GetLayers()[1].parameterize, &player->GetParameters()[0]);
    EXPECT_EQ(player->GetLayers()[2].parameterize, nullptr);
    EXPECT_EQ(player->GetLayers()[3].parameterize, nullptr);
#if ORVEL_TRACE
    EXPECT_EQ(trace.lines().size(), 3u);
    EXPECT_TRUE(trace.has("parameter id out of range."));
#endif
}

} // namespace
