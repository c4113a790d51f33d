// One frame (MMotionPlayer::Progress) of trees whose layers enter keyframes
// naming one long stored name at every frame, against the same tree whose
// names are one byte long, in the same run.
//
// ChildRestarts: 1,024 child players restarted with the restart flag at every
// frame, all playing one character and motion name of 9,000 bytes / 1 byte;
// /1 when the character names nothing, so that every restart fails.
// ModelNames: 16,384 model layers whose name alternates at every frame
// between two texts of 9,000 bytes that differ in their last byte / "a", "b".
// IconNames: 16,384 object layers whose icon alternates so.
//
// Both trees are stepped three frames first, and checked to hold as many
// players, layers and draw records before timing. Through the frame
// benchmarks' comparison, the short names' tree in the place of the plain
// evaluation:
//   time              the long names' frame (manual time)
//   plain_us          the short names' frame
//   ratio             long / short over the whole run
//   allocs_per_frame  allocations inside the long names' frames
//   tree_players      players under the top one
#include <vector>

#include "FrameBench.h"
#include "Zantrel/MMotionPlayer.h"
#include "support/SharedReadsCharacter.h"

namespace {

void CompareFrames(benchmark::State& state, SharedNamesSpec spec)
{
    SharedNamesSpec shortSpec = spec;
    shortSpec.nameBytes = 1;
    frame_bench::CompareTrees(state, buildSharedNamesCharacter(spec), buildSharedNamesCharacter(shortSpec),
                              [](MMotionPlayer& player) {
                                  player.Progress(1.0f);
                                  benchmark::DoNotOptimize(player.GetDrawList().data());
                              });
}

void ChildRestarts(benchmark::State& state)
{
    SharedNamesSpec spec;
    spec.nameBytes = 9000;
    spec.motions = 1024;
    spec.missing = state.range(0) != 0;
    CompareFrames(state, spec);
}

void ModelNames(benchmark::State& state)
{
    SharedNamesSpec spec;
    spec.nameBytes = 9000;
    spec.models = 16384;
    CompareFrames(state, spec);
}

void IconNames(benchmark::State& state)
{
    SharedNamesSpec spec;
    spec.nameBytes = 9000;
    spec.objects = 16384;
    CompareFrames(state, spec);
}

} // namespace

BENCHMARK(ChildRestarts)->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(ModelNames)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(IconNames)->UseManualTime()->Unit(benchmark::kMicrosecond);
