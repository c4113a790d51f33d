// One step of a motion whose layers (2,000, alike) share one frame list of
// 2,000 frames, against the same motion whose shared list holds four frames,
// in the same run.
//
// LoopSeek: a loop of half a frame at the motion's end; every step of one
// frame wraps, so that every layer seeks its list at every step.
//
// CrossingWalk: a loop of the whole motion stepped by all of it but 1.5
// frames; every layer crosses nearly its whole list at every step (and seeks
// its first frame at the wrap), where the short list's layers cross two
// frames.
//
// Both players are stepped first, so that what either keeps is built, and
// are checked to stand at the same time with every layer on the same
// keyframe past their first, so that both steps do the same work. Through the frame benchmarks' comparison:
//   time              the long list's step (manual time)
//   plain_us          the four-frame list's step
//   ratio             long list's step / four-frame list's step over the run
//   allocs_per_frame  allocations inside the long list's steps
#include <cstddef>
#include <vector>

#include "FrameBench.h"
#include "Zantrel/MMotionPlayer.h"
#include "support/ArchiveBuilder.h"

namespace {

constexpr int LAYERS = 2000;
constexpr float LAST_TIME = 2000.0f;

// LAYERS layers alike (the writer stores one), on one list of `frames`
// frames spread from 0 to LAST_TIME.
std::vector<unsigned char> sharedListImage(int frames, float loopTime)
{
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", LAST_TIME, loopTime);
    LayerBuilder& first = idle.layer("l", LAYER_TYPE_NODE).transformOrder(0, 1, 2, 3);
    for (int i = 0; i < frames; ++i) {
        const float time = LAST_TIME * static_cast<float>(i) / static_cast<float>(frames - 1);
        first.keyframe(time, 2).origin(static_cast<float>(i), 0.0f);
    }
    for (int i = 1; i < LAYERS; ++i) {
        idle.layer("l", LAYER_TYPE_NODE).transformOrder(0, 1, 2, 3).node()["frameList"] = first.node()["frameList"];
    }
    idle.priority(0.0f, {}).priority(LAST_TIME, {});
    idle.finish();
    return sharedImage(builder.root());
}

// The keyframe every layer stands on, -1 when they differ.
int commonKeyframe(const MMotionPlayer& player)
{
    const auto& layers = player.GetLayers();
    const int index = layers[1].frames[layers[1].currentFrame & 1].index;
    for (std::size_t i = 1; i < layers.size(); ++i) {
        if (layers[i].frames[layers[i].currentFrame & 1].index != index)
            return -1;
    }
    return index;
}

void CompareSteps(benchmark::State& state, float loopTime, float start, float dt)
{
    frame_bench::CountTableAllocations();
    frame_bench::Character longList(sharedListImage(2000, loopTime), "idle");
    frame_bench::Character shortList(sharedListImage(4, loopTime), "idle");
    MMotionPlayer& hostile = *longList.player;
    MMotionPlayer& plain = *shortList.player;
    hostile.SetTime(start);
    plain.SetTime(start);
    for (int i = 0; i < 2; ++i) {
        hostile.Progress(dt);
        plain.Progress(dt);
    }
    if (hostile.GetLayers().size() != LAYERS + 1 || plain.GetLayers().size() != LAYERS + 1 ||
        hostile.GetTime() != plain.GetTime() || commonKeyframe(hostile) <= 0 || commonKeyframe(plain) <= 0) {
        state.SkipWithError("the two motions do not play alike");
        return;
    }
    frame_bench::CompareWithPlain(
        state, 0, [&hostile, dt] { hostile.Progress(dt); }, [&plain, dt] { plain.Progress(dt); });
    state.counters["layers"] = static_cast<double>(LAYERS);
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
