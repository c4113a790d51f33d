// One step of a motion whose motion layers (2,000, alike) play one child
// motion with priority and tag lists of 8,000 frames each, against the same
// motion whose child's lists hold four frames, in the same run.
//
// LoopSeek: the child loops over half a frame at its end; every step of one
// frame wraps, so that every child player seeks both lists at every step.
//
// CrossingWalk: the child loops over all of it and is stepped by all of it
// but 1.5 frames; every child crosses nearly both whole lists at every step
// (and seeks their first frames at the wrap), where the short lists'
// children cross a frame or two.
//
// Both trees are stepped first, so that what either keeps is built, and are
// checked to hold as many children, each at the same time as its
// counterpart, so that both steps do the same work. Through the frame
// benchmarks' comparison:
//   time              the long lists' step (manual time)
//   plain_us          the four-frame lists' step
//   ratio             long lists' step / four-frame lists' step over the run
//   allocs_per_frame  allocations inside the long lists' steps
#include <cstddef>
#include <vector>

#include "FrameBench.h"
#include "Zantrel/MMotionPlayer.h"
#include "support/ArchiveBuilder.h"

namespace {

constexpr int PLAYERS = 2000;
constexpr float LAST_TIME = 2000.0f;

// "top": PLAYERS motion layers alike (the writer stores one) playing
// "child", whose priority and tag lists hold `frames` frames spread from 0
// to LAST_TIME (tags that raise nothing).
std::vector<unsigned char> sharedCursorsImage(int frames, float loopTime)
{
    ArchiveBuilder builder;
    MotionBuilder& child = builder.motion("chara", "child", LAST_TIME, loopTime);
    child.layer("n", LAYER_TYPE_NODE).keyframe(0.0f, 2);
    for (int i = 0; i < frames; ++i) {
        const float time = LAST_TIME * static_cast<float>(i) / static_cast<float>(frames - 1);
        child.priority(time, {0});
        child.tag(time, "t");
    }
    child.finish();
    MotionBuilder& top = builder.motion("chara", "top", 1.0e6f);
    for (int i = 0; i < PLAYERS; ++i)
        top.layer("m", LAYER_TYPE_MOTION).keyframe(0.0f, 2).source("chara", "child");
    top.priority(0.0f, {0});
    top.finish();
    return sharedImage(builder.root());
}

MMotionPlayer::PlayerList childrenOf(const MMotionPlayer& top)
{
    MMotionPlayer::PlayerList list;
    top.GetAllChildPlayers(list);
    return list;
}

void CompareSteps(benchmark::State& state, float loopTime, float start, float dt)
{
    frame_bench::CountTableAllocations();
    frame_bench::Character longLists(sharedCursorsImage(8000, loopTime), "top");
    frame_bench::Character shortLists(sharedCursorsImage(4, loopTime), "top");
    MMotionPlayer& hostile = *longLists.player;
    MMotionPlayer& plain = *shortLists.player;
    for (MMotionPlayer* top : {&hostile, &plain}) {
        for (MMotionPlayer* child : childrenOf(*top))
            child->SetTime(start);
    }
    for (int i = 0; i < 2; ++i) {
        hostile.Progress(dt);
        plain.Progress(dt);
    }
    const MMotionPlayer::PlayerList hostileChildren = childrenOf(hostile);
    const MMotionPlayer::PlayerList plainChildren = childrenOf(plain);
    bool alike = hostileChildren.size() == PLAYERS && plainChildren.size() == PLAYERS;
    for (std::size_t i = 0; alike && i < hostileChildren.size(); ++i)
        alike = hostileChildren[i]->GetTime() == plainChildren[i]->GetTime();
    if (!alike) {
        state.SkipWithError("the two trees do not play alike");
        return;
    }
    frame_bench::CompareWithPlain(
        state, 0, [&hostile, dt] { hostile.Progress(dt); }, [&plain, dt] { plain.Progress(dt); });
    state.counters["players"] = static_cast<double>(PLAYERS);
}

void LoopSeek(benchmark::State& state)
{
    CompareSteps(state, LAST_TIME - 0.5f, LAST_TIME - 1.0f, 1.0f);
}

void CrossingWalk(benchmark::State& state)
{
    CompareSteps(state, 0.0f, 0.0f, LAST_TIME - 1.5f);
}

} // namespace

BENCHMARK(LoopSeek)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(CrossingWalk)->UseManualTime()->Unit(benchmark::kMicrosecond);
