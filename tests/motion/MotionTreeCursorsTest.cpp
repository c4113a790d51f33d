// The priority and tag cursors of many players of one tree that play one
// motion: the frame times their seeks and walks read, counted against the
// lists' lengths, and their results against the scans of every list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <utility>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "MotionPlayerFixture.h"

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
