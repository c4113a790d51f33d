/*
 * Builds small archives in memory and checks that a player made by the copy constructor
 * MMotionPlayer(source, nullptr, nullptr) behaves as its own tree. Its draw list must match a
 * fresh player given the same calls, its child players and pending join records must be new
 * players parented to it, and every mask, clip and chain pointer must point into its own tree.
 * Composite mask lookups must resolve what the source resolved. The first two tests also compare
 * liveHookBlocks before and after a scope, so every allocation made inside must be freed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "MotionPlayerFixture.h"
#include "foundation/MemoryHooks.h"

namespace {

// A motion layer playing a moving hand and a particle layer emitting
// moving particles from a disc.
std::vector<unsigned char> cloneArchive()
{
    ArchiveBuilder builder;
    builder.source("face", textureNode(16, 16, "RGBA8", std::vector<unsigned char>(16 * 16 * 4, 0x80)));
    builder.icon("face", "dot", 0, 0, 16, 16, 8.0f, 8.0f);
    // The hand moves from (0, 0) to (40, -20) and changes colour over 40 frames, so a wrong time
    // in a copy shows up in positions and colours.
    MotionBuilder& wave = builder.motion("chara", "wave", 40.0f, 0.0f);
    LayerBuilder& hand = wave.layer("hand", LAYER_TYPE_OBJECT);
    hand.keyframe(0.0f, 3).source("face", "dot").coord(0.0f, 0.0f, 0.0f);
    hand.keyframe(40.0f, 2).source("face", "dot").coord(40.0f, -20.0f, 0.0f).color(0x804020FFu);
    wave.priority(0.0f, {0});

    MotionBuilder& main = builder.motion("chara", "main", 100.0f, 0.0f);
    LayerBuilder& arm = main.layer("arm", LAYER_TYPE_MOTION);
    arm.node()["joinTarget"] = true;
    arm.keyframe(0.0f, 2).source("chara", "wave").coord(30.0f, 10.0f, 0.0f);
    LayerBuilder& spark = main.layer("spark", LAYER_TYPE_PARTICLE);
    spark.node()["joinTarget"] = true;
    spark.particleMotion("chara", "wave");
    spark.node()["particleMaxNum"] = 6;
    spark.node()["particle"] = 1;
    KeyframeBuilder& key = spark.keyframe(0.0f, 2).particles(0, 20.0f, 40.0f);
    key.content()["prt"]["mask"] = 0x1 | 0x2 | 0x4 | 0x20;
    key.content()["prt"]["vmin"] = 0.5f;
    key.content()["prt"]["vmax"] = 2.0f;
    key.content()["prt"]["range"] = 90.0f;
    main.priority(0.0f, {0, 1});
    // "next" has the same two layers with joinTarget set and no keyframes; playing it with
    // PLAY_FLAG_JOIN leaves the join records the second test inspects.
    MotionBuilder& next = builder.motion("chara", "next", 100.0f, 0.0f);
    next.layer("arm", LAYER_TYPE_MOTION).node()["joinTarget"] = true;
    next.layer("spark", LAYER_TYPE_PARTICLE).node()["joinTarget"] = true;
    return builder.image();
}

// Equality compares every field exactly, including the mesh flattened into x, y pairs. Two draw
// lists match only in the same order and with identical floats.
struct Record {
    float depth;
    std::uint32_t flags, opacity, blend;
    std::uint32_t colors[4];
    std::vector<float> points;
    bool operator==(const Record& o) const
    {
        return depth == o.depth && flags == o.flags && opacity == o.opacity && blend == o.blend &&
               std::equal(colors, colors + 4, o.colors) && points == o.points;
    }
};

std::vector<Record> recordsOf(const MMotionPlayer& player)
{
    std::vector<Record> out;
    for (const MMotionPlayer::DrawFrameInfo* info : player.GetDrawList()) {
        Record r{info->depth, info->flags, info->opacity, info->blend, {}, {}};
        // The four colours are copied separately, since a pointer cannot initialise the array
        // member.
        std::copy(info->colors, info->colors + 4, r.colors);
        if (info->mesh != nullptr) {
            for (const Vec2f& p : info->mesh->points) {
                r.points.push_back(p.x);
                r.points.push_back(p.y);
            }
        }
        out.push_back(r);
    }
    return out;
}

TEST(MotionClone, ACloneTakenMidMotionStepsAsAFreshPlayerWithTheSameCalls)
{
    const std::vector<unsigned char> image = cloneArchive();
    const std::size_t blocks = liveHookBlocks();
    {
        auto archive = openArchive(image);
        StubResourceManager manager;
        manager.RegisterArchive(archive.get());
        // The source and the fresh player both come from this lambda: colour, play and 12 steps.
        // The clone of one must then match the other.
        const auto start = [&manager]() {
            PlayerPtr player = makePlayer(manager);
            player->Show();
            player->SetColor(0x706050FFu);
            player->Play("main", 0);
            for (int i = 0; i < 12; ++i)
                player->Progress(1.0f);
            return player;
        };
        PlayerPtr source = start();
        PlayerPtr fresh = start();
        ASSERT_GT(recordsOf(*fresh).size(), 2u) << "the child and some particles draw";

        PlayerPtr clone(new MMotionPlayer(*source, nullptr, nullptr));
        EXPECT_EQ(recordsOf(*clone), recordsOf(*fresh)) << "the clone's draw list is rebuilt";
        // The clone's motion child must be a new player whose parent and root are the clone, not
        // the source's child.
        MMotionPlayer* child = clone->GetMotion(1);
        ASSERT_NE(child, nullptr);
        EXPECT_NE(child, source->GetMotion(1));
        EXPECT_EQ(child->GetParent(), clone.get());
        EXPECT_EQ(child->GetRoot(), clone.get());
        // The source is destroyed before the 30 steps, so the clone must hold no pointer into it.
        source.reset();

        for (int i = 0; i < 30; ++i) {
            clone->Progress(1.0f);
            fresh->Progress(1.0f);
            ASSERT_EQ(recordsOf(*clone), recordsOf(*fresh)) << i;
        }
    }
    EXPECT_EQ(liveHookBlocks(), blocks);
}

TEST(MotionClone, PendingJoinRecordsCarryCopiesOfTheirPlayers)
{
    const std::vector<unsigned char> image = cloneArchive();
    const std::size_t blocks = liveHookBlocks();
    {
        auto archive = openArchive(image);
        StubResourceManager manager;
        manager.RegisterArchive(archive.get());
        PlayerPtr source = makePlayer(manager);
        source->Show();
        source->Play("main", 0);
        for (int i = 0; i < 12; ++i)
            source->Progress(1.0f);
        source->Play("next", PLAY_FLAG_JOIN);
        const auto& joins = source->GetJoinFrames();
        // After 12 steps, joining into "next" leaves one record per join layer: the arm's child
        // player and the spark's particles.
        ASSERT_EQ(joins.size(), 2u);
        ASSERT_NE(joinAt(joins, "arm").child, nullptr);
        ASSERT_FALSE(joinAt(joins, "spark").particles.empty());

        PlayerPtr clone(new MMotionPlayer(*source, nullptr, nullptr));
        const auto& copies = clone->GetJoinFrames();
        ASSERT_EQ(copies.size(), 2u);
        EXPECT_NE(joinAt(copies, "arm").child, joinAt(joins, "arm").child);
        EXPECT_EQ(joinAt(copies, "arm").child->GetParent(), clone.get());
        ASSERT_EQ(joinAt(copies, "spark").particles.size(), joinAt(joins, "spark").particles.size());
        for (std::size_t i = 0; i < joinAt(copies, "spark").particles.size(); ++i) {
            EXPECT_NE(joinAt(copies, "spark").particles[i], joinAt(joins, "spark").particles[i]);
            EXPECT_EQ(joinAt(copies, "spark").particles[i]->GetParent(), clone.get());
        }
        // Copying the join records must not change how many players the tree counts.
        EXPECT_EQ(clone->GetTreePlayerCount(), source->GetTreePlayerCount());
        // Each consumes its own records: both step on after the other is gone.
        source.reset();
        clone->Progress(1.0f);
        EXPECT_NE(clone->GetMotion(1), nullptr);
    }
    EXPECT_EQ(liveHookBlocks(), blocks);
}

// "top": the masking object "hole" over the object "a", the motion layer
// "arm" and the particle layer "sparks" (their players masked through their
// root layers); the clip layer "frame" over the object "c" and the motion
// layer "inner" (clipped through its root layer).
std::vector<unsigned char> maskAndClipArchive()
{
    ArchiveBuilder builder;
    builder.source("face", textureNode(8, 8, "RGBA8", std::vector<unsigned char>(8 * 8 * 4, 0xFF)));
    builder.icon("face", "body", 0, 0, 8, 8, 0.0f, 0.0f);
    // Gives a layer the same source and icon at 0 and at lastTime, so it stands still and draws
    // throughout.
    const auto still = [](LayerBuilder& layer, float lastTime, const char* src, const char* icon) -> LayerBuilder& {
        layer.transformOrder(0, 3, 2, 1);
        layer.keyframe(0.0f, 2).source(src, icon);
        layer.keyframe(lastTime, 2).source(src, icon);
        return layer;
    };
    MotionBuilder& leaf = builder.motion("chara", "leaf", 4.0f, 0.0f);
    still(leaf.layer("dot", LAYER_TYPE_OBJECT), 4.0f, "face", "body");
    leaf.priority(0.0f, {0});

    MotionBuilder& top = builder.motion("chara", "top", 24.0f, 0.0f);
    LayerBuilder& hole = still(top.layer("hole", LAYER_TYPE_OBJECT), 24.0f, "face", "body");
    hole.node()["stencilType"] = 1;
    still(hole.child("a", LAYER_TYPE_OBJECT), 24.0f, "face", "body");
    still(hole.child("arm", LAYER_TYPE_MOTION), 24.0f, "chara", "leaf");
    LayerBuilder& sparks = hole.child("sparks", LAYER_TYPE_PARTICLE).transformOrder(0, 3, 2, 1);
    sparks.particleMotion("chara", "leaf");
    sparks.node()["particleMaxNum"] = 2;
    sparks.keyframe(0.0f, 2).particles(0, 10.0f, 10.0f);
    sparks.keyframe(24.0f, 2).particles(0, 10.0f, 10.0f);
    LayerBuilder& frame = top.layer("frame", LAYER_TYPE_CLIP).transformOrder(0, 3, 2, 1);
    frame.keyframe(0.0f, 2).coord(20.0f, 20.0f, 0.0f);
    frame.keyframe(24.0f, 2).coord(20.0f, 20.0f, 0.0f);
    still(frame.child("c", LAYER_TYPE_OBJECT), 24.0f, "face", "body");
    still(frame.child("inner", LAYER_TYPE_MOTION), 24.0f, "chara", "leaf");
    top.priority(0.0f, {0, 1, 2, 3, 4, 5, 6}).priority(24.0f, {0, 1, 2, 3, 4, 5, 6});
    return builder.image();
}

// What the render pass reads of a record's links: the position in the list
// of its mask record (-1 none, -2 a record outside the list) and its clip.
struct Links {
    int mask;
    bool clipped;
    Rect clip;
    std::uint32_t flags;
    bool operator==(const Links& o) const
    {
        // Clip rectangles are compared only when clipped is set; otherwise the zero rectangle from
        // linksOf stands in and is ignored.
        return mask == o.mask && clipped == o.clipped && flags == o.flags &&
               (!clipped || (clip.left == o.clip.left && clip.top == o.clip.top && clip.right == o.clip.right &&
                             clip.bottom == o.clip.bottom));
    }
};

std::ostream& operator<<(std::ostream& out, const Links& l)
{
    out << "{mask " << l.mask << ", flags " << l.flags;
    if (l.clipped)
        out << ", clip " << l.clip.left << " " << l.clip.top << " " << l.clip.right << " " << l.clip.bottom;
    return out << "}";
}

std::vector<Links> linksOf(const MMotionPlayer& player)
{
    const auto& list = player.GetDrawList();
    std::vector<Links> out;
    for (const MMotionPlayer::DrawFrameInfo* info : list) {
        // A record starts with no mask and no clip.
        Links l{-1, info->clipRect != nullptr, Rect(0.0f, 0.0f, 0.0f, 0.0f), info->flags};
        if (info->mask != nullptr) {
            const auto at = std::find(list.begin(), list.end(), info->mask);
            // The mask is recorded by its position in the list, so lists from different players
            // compare even though their pointers differ.
            l.mask = at != list.end() ? static_cast<int>(at - list.begin()) : -2;
        }
        if (info->clipRect != nullptr)
            l.clip = *info->clipRect;
        out.push_back(l);
    }
    return out;
}

// Every player of the tree under top, top first.
MMotionPlayer::PlayerList treeOf(MMotionPlayer& top)
{
    MMotionPlayer::PlayerList tree;
    tree.push_back(&top);
    // GetAllChildPlayers appends after top, so top stays first.
    top.GetAllChildPlayers(tree);
    return tree;
}

// Whether p lies in the layers, or in a clip layer's rectangle, of a player
// of the tree.
bool inTree(const void* p, const MMotionPlayer::PlayerList& tree)
{
    // Null counts as inside, so layers without a mask, clip or chain target pass.
    if (p == nullptr)
        return true;
    for (const MMotionPlayer* member : tree) {
        const auto& layers = member->GetLayers();
        // The range test on the layers' storage catches any pointer to one of the tree's layers.
        if (p >= static_cast<const void*>(layers.data()) && p < static_cast<const void*>(layers.data() + layers.size()))
            return true;
        for (const MMotionPlayer::LayerInfo& layer : layers) {
            if (layer.type == LAYER_TYPE_CLIP && layer.typeData != nullptr &&
                p == &static_cast<const MMotionPlayer::ClipPayload*>(layer.typeData)->rect)
                return true;
        }
    }
    return false;
}

TEST(MotionClone, AFreshCloneDrawsWhatItsSourceDrawsWithLinksOfItsOwnTree)
{
    const std::vector<unsigned char> image = maskAndClipArchive();
    auto archive = openArchive(image);
    StubResourceManager manager;
    manager.RegisterArchive(archive.get());
    PlayerPtr source = makePlayer(manager);
    source->Show();
    source->Play("top", 0);
    for (int i = 0; i < 20; ++i)
        source->Progress(1.0f);
    // Taken from the source after 20 steps; both copies must reproduce exactly these links.
    const std::vector<Links> expected = linksOf(*source);
    // hole, a, arm's dot, two particles' dots, c and inner's dot.
    ASSERT_EQ(expected.size(), 7u);
    EXPECT_EQ(std::count_if(expected.begin(), expected.end(), [](const Links& l) { return l.mask >= 0; }), 4);
    EXPECT_EQ(std::count_if(expected.begin(), expected.end(), [](const Links& l) { return l.clipped; }), 2);

    // A clone, and a clone of that clone, each drawn before its first step.
    PlayerPtr clone(new MMotionPlayer(*source, nullptr, nullptr));
    PlayerPtr second(new MMotionPlayer(*clone, nullptr, nullptr));
    const MMotionPlayer::PlayerList sourceTree = treeOf(*source);
    for (MMotionPlayer* copy : {clone.get(), second.get()}) {
        SCOPED_TRACE(copy == clone.get() ? "clone" : "clone of the clone");
        // Both copies are compared before their first step, so their draw lists must already be
        // built, with links into their own trees.
        EXPECT_EQ(linksOf(*copy), expected);
        const MMotionPlayer::PlayerList tree = treeOf(*copy);
        ASSERT_EQ(tree.size(), sourceTree.size());
        for (const MMotionPlayer* player : tree) {
            for (const MMotionPlayer::LayerInfo& layer : player->GetLayers()) {
                EXPECT_TRUE(inTree(layer.maskLayer, tree));
                EXPECT_TRUE(inTree(layer.clipRect, tree));
                EXPECT_TRUE(inTree(layer.meshChainTarget, tree));
            }
        }
        for (const MMotionPlayer::DrawFrameInfo* info : copy->GetDrawList())
            EXPECT_TRUE(inTree(info->clipRect, tree));
    }

    // Drawn and stepped without the source, the clone goes on as it would.
    source.reset();
    clone->Progress(1.0f);
    second->Progress(1.0f);
    EXPECT_EQ(linksOf(*clone), linksOf(*second));
}

// A top motion and the motion of its motion layer each hold one composite
// whose list has 10,000 entries, the last one naming "edge": the top
// player's list is looked up first and whole, the child's when it starts,
// with the 6,384 entries the tree's budget of 16,384 has left, so only the
// top composite reaches "edge". A clone builds its child before the top
// player's lists, and a restart builds them again: both must resolve what
// the source resolved.
TEST(MotionClone, CompositeMasksResolveWhatTheSourceResolved)
{
    // 9,999 "obj" entries followed by "edge", 10,000 in all.
    const KVDWriterValue list = repeatedTexts("obj", 9999, "edge");
    ArchiveBuilder builder;
    for (const char* name : {"top", "inner"}) {
        MotionBuilder& motion = builder.motion("chara", name, 100.0f, 0.0f);
        motion.layer("obj", LAYER_TYPE_OBJECT);
        motion.layer("edge", LAYER_TYPE_OBJECT);
        LayerBuilder& arm = motion.layer("arm", LAYER_TYPE_MOTION);
        if (std::string(name) == "top")
            arm.keyframe(0.0f, 2).source("chara", "inner");
        motion.layer("c", LAYER_TYPE_STENCIL_COMPOSITE).compositeMasks(list);
        motion.finish();
    }
    auto archive = openArchive(sharedImage(builder.root()));
    StubResourceManager manager;
    manager.RegisterArchive(archive.get());

    // Entries looked up, members resolved and whether "edge" is one, by the
    // composite of the top player, then that of its child.
    using Resolved = std::tuple<std::uint32_t, std::size_t, bool>;
    const auto resolvedOf = [](MMotionPlayer& top) {
        std::vector<Resolved> out;
        // Indices 2 and 4 are read as edge and the composite, and GetMotion(3) as the arm's child.
        // If the child is missing, the result holds only the top entry, so the comparison fails.
        for (MMotionPlayer* player : {&top, top.GetMotion(3)}) {
            if (player == nullptr)
                return out;
            const auto& layers = player->GetLayers();
            const auto* composite = static_cast<const MMotionPlayer::CompositeRecord*>(layers[4].typeData);
            const bool edge = std::find(composite->resolved.begin(), composite->resolved.end(), &layers[2]) !=
                              composite->resolved.end();
            out.emplace_back(composite->lookedUp, composite->resolved.size(), edge);
        }
        return out;
    };
    // The top looks up all 10,000 entries and resolves obj and edge. The child gets 16,384 -
    // 10,000 = 6,384 entries and resolves only obj.
    const std::vector<Resolved> expected = {{10000, 2, true}, {6384, 1, false}};

    PlayerPtr source = makePlayer(manager);
    source->Show();
    source->Play("top", 0);
    source->Progress(1.0f);
    ASSERT_EQ(resolvedOf(*source), expected);

    PlayerPtr clone(new MMotionPlayer(*source, nullptr, nullptr));
    EXPECT_EQ(resolvedOf(*clone), expected) << "clone";
    PlayerPtr second(new MMotionPlayer(*clone, nullptr, nullptr));
    EXPECT_EQ(resolvedOf(*second), expected) << "clone of the clone";
    // A clone that has stepped must keep the same lookups rather than spend the budget again.
    clone->Progress(1.0f);
    EXPECT_EQ(resolvedOf(*clone), expected) << "clone stepped";

    // A restart rebuilds the lists, and the same budget must give the same split.
    source->Play("top", PLAY_FLAG_RESTART);
    source->Progress(1.0f);
    EXPECT_EQ(resolvedOf(*source), expected) << "restart";
}

} // namespace
