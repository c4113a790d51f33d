// One build of the draw list (MMotionPlayer::RebuildDrawList) of a tree
// whose draw orders name their layers again, against the same tree whose
// orders name each layer once, in the same run.
//
// NestedOrderBuild: motion "nest" plays itself in a motion layer, so that
// the tree stands as deep as it may (MOTION_MAX_PLAYER_DEPTH players);
// every draw order lists its two layers /2 twice or /3 three times over.
//
// CompositeListBuild: a stencil composite whose list names the masking
// motion layer (2,000 quads) 1,000 times, against a list that names it once.
//
// Both characters are stepped three frames first, so that the whole tree is
// loaded, and their lists are checked to hold as many records (and the
// composite as many gathered members) before timing, so that both builds
// do the same work. Through the frame benchmarks' comparison, the once-named
// build in the place of the plain evaluation:
//   time              the repeated tree's build (manual time)
//   plain_us          the once-named tree's build
//   ratio             repeated build / once-named build over the whole run
//   allocs_per_frame  allocations inside the repeated tree's builds
//   records           records in the draw list
//   tree_players      players under the top one
#include <cstddef>
#include <vector>

#include "FrameBench.h"
#include "Zantrel/MMotionPlayer.h"
#include "support/ArchiveBuilder.h"
#include "support/RepeatedEntriesCharacter.h"

namespace {

std::vector<unsigned char> nestedImage(int orderRepeats)
{
    ArchiveBuilder builder;
    buildNestedOrderCharacter(builder, {orderRepeats, 0, false});
    return builder.image();
}

std::vector<unsigned char> compositeImage(int names)
{
    ArchiveBuilder builder;
    buildCompositeListCharacter(builder, {2000, names, 1});
    return builder.image();
}

// The members the tree's stencil composites gather, in all.
std::size_t gathered(const MMotionPlayer& player)
{
    std::size_t n = 0;
    for (const MMotionPlayer::LayerInfo& layer : player.GetLayers()) {
        if (layer.type == LAYER_TYPE_STENCIL_COMPOSITE && layer.drawFrameInfo != nullptr)
            n += layer.drawFrameInfo->children.size();
    }
    return n;
}

void CompareBuilds(benchmark::State& state, frame_bench::Character& repeated, frame_bench::Character& once)
{
    MMotionPlayer& hostile = *repeated.player;
    MMotionPlayer& plain = *once.player;
    if (hostile.GetDrawList().size() != plain.GetDrawList().size() || gathered(hostile) != gathered(plain)) {
        state.SkipWithError("the two trees do not list as many records");
        return;
    }
    frame_bench::CompareWithPlain(
        state, 0,
        [&hostile] {
            hostile.RebuildDrawList();
            benchmark::DoNotOptimize(hostile.GetDrawList().data());
        },
        [&plain] {
            plain.RebuildDrawList();
            benchmark::DoNotOptimize(plain.GetDrawList().data());
        });
    state.counters["records"] = static_cast<double>(hostile.GetDrawList().size());
    state.counters["tree_players"] = static_cast<double>(hostile.GetTreePlayerCount());
}

void NestedOrderBuild(benchmark::State& state)
{
    frame_bench::CountTableAllocations();
    frame_bench::Character repeated(nestedImage(static_cast<int>(state.range(0))), "nest");
    frame_bench::Character once(nestedImage(1), "nest");
    CompareBuilds(state, repeated, once);
}

void CompositeListBuild(benchmark::State& state)
{
    frame_bench::CountTableAllocations();
    frame_bench::Character repeated(compositeImage(1000), "masked");
    frame_bench::Character once(compositeImage(1), "masked");
    CompareBuilds(state, repeated, once);
}

} // namespace

BENCHMARK(NestedOrderBuild)->DenseRange(2, 3)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(CompositeListBuild)->UseManualTime()->Unit(benchmark::kMicrosecond);
