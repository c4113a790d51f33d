// The priority and tag cursors of many players of one tree that play one
// motion: the frame times their seeks and walks read, counted against the
// lists' lengths, and their results against the scans of every list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "MotionPlayerFixture.h"
#include "foundation/DebugOutput.h"

namespace {

constexpr int PLAYERS = 64;
constexpr int FRAMES = 512;

// "top": PLAYERS alike motion layers (stored once) playing "child", whose
// priority and tag lists hold FRAMES frames at times 0, 1, ... (tags that
// raise nothing) and which loops over its last half frame.
std::vector<unsigned char> sharedCursorsImage(float loopTime)
{
    ArchiveBuilder builder;
    MotionBuilder& child = builder.motion("chara", "child", FRAMES - 1.0f, loopTime);
    child.layer("n", LAYER_TYPE_NODE).keyframe(0.0f, 2);
    for (int i = 0; i < FRAMES; ++i) {
        child.priority(static_cast<float>(i), {0});
        child.tag(static_cast<float>(i), "t");
    }
    child.finish();
    MotionBuilder& top = builder.motion("chara", "top", 1000.0f);
    for (int i = 0; i < PLAYERS; ++i)
        top.layer("m", LAYER_TYPE_MOTION).keyframe(0.0f, 2).source("chara", "child");
    top.priority(0.0f, {0});
    top.finish();
    return sharedImage(builder.root());
}

struct Tree {
    explicit Tree(const std::vector<unsigned char>& image) : archive(openArchive(image))
    {
        manager.RegisterArchive(archive.get());
        top = makePlayer(manager);
    }
    std::vector<MMotionPlayer*> players() const
    {
        MMotionPlayer::PlayerList list;
        top->GetAllChildPlayers(list);
        return std::vector<MMotionPlayer*>(list.begin(), list.end());
    }
    std::uint64_t reads() const
    {
        std::uint64_t sum = MotionPlayerProbe::FrameReads(*top);
        for (MMotionPlayer* p : players())
            sum += MotionPlayerProbe::FrameReads(*p);
        return sum;
    }

    std::unique_ptr<KVDObject> archive;
    StubResourceManager manager;
    PlayerPtr top;
};

} // namespace

// Every child wraps at every step and seeks both lists to the loop time,
// next to their ends: a scan from the start reads 2 x 511 times per child
// and step, 64 x 8 x 1,022 = 523,264 in all. The tree indexes each list
// once (2 x 512 times, and each tag frame once for its events); each child
// then reads a few times a step: the walks to the end and after the wrap
// (3 each, both lists) and the seek's pair of both lists (4): 16.
TEST(MotionTreeCursors, SeeksOfSharedListsReadThemOncePerTree)
{
    const auto run = [](std::uint64_t limit) {
        Tree tree(sharedCursorsImage(FRAMES - 1.5f));
        MotionPlayerProbe::TreeTimeIndexesOf(*tree.top).SetLimit(limit);
        tree.top->Play("top", 0);
        tree.top->Progress(1.0f);
        const std::vector<MMotionPlayer*> children = tree.players();
        EXPECT_EQ(children.size(), static_cast<std::size_t>(PLAYERS));
        for (MMotionPlayer* child : children)
            child->SetTime(FRAMES - 2.0f);
        const std::uint64_t start = tree.reads();
        for (int step = 0; step < 8; ++step)
            tree.top->Progress(1.0f);
        for (MMotionPlayer* child : children) {
            EXPECT_EQ(MotionPlayerProbe::PriorityIndex(*child), static_cast<std::uint32_t>(FRAMES - 2));
            EXPECT_EQ(MotionPlayerProbe::TagIndex(*child), static_cast<std::uint32_t>(FRAMES - 2));
        }
        return tree.reads() - start;
    };
    const std::uint64_t scans = run(0);
    const std::uint64_t indexed = run(TreeTimeIndexes::MAX_FRAMES);
    std::printf("tree cursors, seeks: %llu reads scanning, %llu indexed\n",
                static_cast<unsigned long long>(scans), static_cast<unsigned long long>(indexed));
    EXPECT_GE(scans, static_cast<std::uint64_t>(PLAYERS * 8 * 2 * (FRAMES - 1)));
    EXPECT_LE(indexed, static_cast<std::uint64_t>(3 * FRAMES + PLAYERS * 8 * 16));
}

// Steps of 509.5 frames over a loop of the whole lists, both ways: each
// child crosses 508 or 509 priority and tag frames a step, 64 x 4 x 2 x
// 509 = 260,608 reads frame by frame. The tags raise nothing, so both
// crossings move in one go: the lists once for the tree (3 x 512) and a
// few reads per child and step (the first frame of each walk and both ends
// of its move, before and after the wrap, and the wrap's seek: 16).
TEST(MotionTreeCursors, CrossingsMoveInOneGo)
{
    for (const float speed : {1.0f, -1.0f}) {
        SCOPED_TRACE(speed);
        const auto run = [speed](std::uint64_t limit) {
            Tree tree(sharedCursorsImage(0.0f));
            MotionPlayerProbe::TreeTimeIndexesOf(*tree.top).SetLimit(limit);
            tree.top->Play("top", 0);
            tree.top->Progress(1.0f);
            const std::vector<MMotionPlayer*> children = tree.players();
            EXPECT_EQ(children.size(), static_cast<std::size_t>(PLAYERS));
            for (MMotionPlayer* child : children)
                child->SetSpeed(speed);
            tree.top->Progress(1.0f);
            const std::uint64_t start = tree.reads();
            std::vector<std::uint32_t> cursors;
            for (int step = 0; step < 4; ++step) {
                tree.top->Progress(FRAMES - 2.5f);
                for (MMotionPlayer* child : children) {
                    cursors.push_back(MotionPlayerProbe::PriorityIndex(*child));
                    cursors.push_back(MotionPlayerProbe::TagIndex(*child));
                }
            }
            return std::make_pair(tree.reads() - start, cursors);
        };
        const auto scans = run(0);
        const auto indexed = run(TreeTimeIndexes::MAX_FRAMES);
        std::printf("tree cursors, crossings: %llu reads scanning, %llu indexed\n",
                    static_cast<unsigned long long>(scans.first), static_cast<unsigned long long>(indexed.first));
        EXPECT_EQ(indexed.second, scans.second);
        EXPECT_GE(scans.first, static_cast<std::uint64_t>(PLAYERS * 4 * 2 * (FRAMES - 4)));
        EXPECT_LE(indexed.first, static_cast<std::uint64_t>(3 * FRAMES + PLAYERS * 4 * 16));
    }
}

namespace {

// A frame time: mostly rising, sometimes back, again or not a number.
float randomTime(std::mt19937& rng, float& at)
{
    const unsigned pick = rng() % 16;
    if (pick == 0)
        return std::numeric_limits<float>::quiet_NaN();
    if (pick <= 2)
        return static_cast<float>(rng() % 40);
    if (pick == 3)
        return at;
    at += static_cast<float>(1 + rng() % 3);
    return at;
}

void addRandomLists(std::mt19937& rng, MotionBuilder& motion)
{
    float at = -1.0f;
    const unsigned priorities = rng() % 40;
    for (unsigned i = 0; i < priorities; ++i)
        motion.priority(randomTime(rng, at), {static_cast<int>(rng() % 2)});
    at = -1.0f;
    const unsigned tags = rng() % 40;
    for (unsigned i = 0; i < tags; ++i) {
        const float time = randomTime(rng, at);
        const unsigned kind = rng() % 8;
        if (kind == 0) {
            KVDWriterValue frame;
            frame["time"] = time;
            frame["type"] = 2;
            frame["content"]["label"] = "x";
            motion.node()["tag"].add(frame);
        } else {
            motion.tag(time, "t", kind == 1, kind == 2, kind == 3 ? "act" + std::to_string(i) : "");
        }
    }
}

std::vector<unsigned char> randomTreeImage(std::mt19937& rng)
{
    ArchiveBuilder builder;
    for (const char* name : {"a", "b"}) {
        MotionBuilder& child = builder.motion("chara", name, static_cast<float>(10 + rng() % 60),
                                              rng() % 3 == 0 ? -1.0f : static_cast<float>(rng() % 30));
        child.layer("n", LAYER_TYPE_NODE).keyframe(0.0f, 2);
        child.layer("o", LAYER_TYPE_NODE).keyframe(0.0f, 2);
        addRandomLists(rng, child);
        child.finish();
    }
    MotionBuilder& top = builder.motion("chara", "top", static_cast<float>(20 + rng() % 60),
                                        static_cast<float>(rng() % 10));
    const unsigned layers = 2 + rng() % 10;
    for (unsigned i = 0; i < layers; ++i)
        top.layer("m", LAYER_TYPE_MOTION).keyframe(0.0f, 2).source("chara", rng() % 2 == 0 ? "a" : "b");
    addRandomLists(rng, top);
    top.finish();
    return sharedImage(builder.root());
}

// What a tree shows of its cursors: per player, the time, the priority and
// tag frames and the order's content.
struct Cursors {
    std::vector<float> times;
    std::vector<std::uint32_t> indexes;
    std::vector<KVDValue> contents;
    bool operator==(const Cursors& o) const
    {
        if (indexes != o.indexes || contents != o.contents || times.size() != o.times.size())
            return false;
        for (std::size_t i = 0; i < times.size(); ++i)
            if (std::memcmp(&times[i], &o.times[i], sizeof(float)) != 0)
                return false;
        return true;
    }
};

Cursors cursorsOf(MMotionPlayer& top)
{
    MMotionPlayer::PlayerList list;
    top.GetAllChildPlayers(list);
    list.insert(list.begin(), &top);
    Cursors out;
    for (MMotionPlayer* p : list) {
        out.times.push_back(p->GetTime());
        out.indexes.push_back(MotionPlayerProbe::PriorityIndex(*p));
        out.indexes.push_back(MotionPlayerProbe::TagIndex(*p));
        out.contents.push_back(MotionPlayerProbe::PriorityContent(*p));
    }
    return out;
}

} // namespace

// Random trees of motion layers sharing their motions' priority and tag
// lists (out of order, repeated and not-a-number times, quiet and loud tags)
// under random steps both ways, seeks, restarts and clones: the indexed
// tree and one that scans every list show the same cursors, raise the same
// events and make the same reports at every call.
TEST(MotionTreeCursors, RandomTreesMatchTheScans)
{
    std::mt19937 rng(58);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const std::vector<unsigned char> image = randomTreeImage(rng);
        std::unique_ptr<KVDObject> archive = openArchive(image);
        StubResourceManager manager;
        manager.RegisterArchive(archive.get());
        PlayerPtr trees[2] = {makePlayer(manager), makePlayer(manager)};
        EventLog logs[2];
        MotionPlayerProbe::TreeTimeIndexesOf(*trees[0]).SetLimit(0);
        for (int t = 0; t < 2; ++t) {
            trees[t]->AddListener(&logs[t]);
            trees[t]->Play("top", 0);
        }
        for (int call = 0; call < 120; ++call) {
            const unsigned op = rng() % 16;
            const float dt = static_cast<float>(rng() % 400) / 8.0f;
            const float at = static_cast<float>(rng() % 800) / 8.0f - 10.0f;
            const float speed = rng() % 3 == 0 ? -1.0f : 1.0f;
            const unsigned pick = rng();
            unsigned long reports[2];
            for (int t = 0; t < 2; ++t) {
                const unsigned long before = reportCount();
                MMotionPlayer& top = *trees[t];
                MMotionPlayer::PlayerList children;
                top.GetAllChildPlayers(children);
                MMotionPlayer* some = children.empty() ? &top : children[pick % children.size()];
                if (op == 0) {
                    top.Play("top", 0);
                } else if (op == 1) {
                    some->SetTime(at);
                } else if (op == 2) {
                    some->SetSpeed(speed);
                } else if (op == 3) {
                    top.SetSpeed(speed);
                } else if (op == 4) {
                    PlayerPtr clone(new MMotionPlayer(top, nullptr, nullptr));
                    top.RemoveListener(&logs[t]);
                    trees[t] = std::move(clone);
                    trees[t]->AddListener(&logs[t]);
                } else {
                    trees[t]->Progress(dt);
                }
                reports[t] = reportCount() - before;
            }
            ASSERT_EQ(reports[1], reports[0]) << call;
            ASSERT_TRUE(cursorsOf(*trees[1]) == cursorsOf(*trees[0])) << call << " op " << op;
            ASSERT_EQ(logs[1].take(), logs[0].take()) << call;
        }
        for (int t = 0; t < 2; ++t)
            trees[t]->RemoveListener(&logs[t]);
    }
}
