// One frame (MMotionPlayer::Progress) of trees whose motion layers restart
// their children at every frame naming one long stored name, against the
// same tree whose names are one byte long, in the same run.
//
// DelayedRestarts/0: 1,024 children restarted with the restart and delay
// flags at every frame (the delayed plays wait), all naming one character
// and motion of 9,000 bytes / 1 byte. /1: with the delay-only flag, and
// every child's own Progress starts its delayed play in the frame.
// ListRestarts: 1,024 children restarted at every frame, each playing a
// motion list whose entry names a motion of 9,000 bytes / 1 byte.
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

void Frame(MMotionPlayer& top, bool children)
{
    top.Progress(1.0f);
    if (children) {
        MMotionPlayer::PlayerList list;
        top.GetChildPlayers(list);
        for (MMotionPlayer* child : list)
            child->Progress(1.0f);
    }
    benchmark::DoNotOptimize(top.GetDrawList().data());
}

void CompareFrames(benchmark::State& state, SharedNamesSpec spec, bool children)
{
    SharedNamesSpec shortSpec = spec;
    shortSpec.nameBytes = 1;
    frame_bench::CompareTrees(state, buildSharedNamesCharacter(spec), buildSharedNamesCharacter(shortSpec),
                              [children](MMotionPlayer& player) { Frame(player, children); });
}

void DelayedRestarts(benchmark::State& state)
{
    const bool started = state.range(0) != 0;
    SharedNamesSpec spec;
    spec.nameBytes = 9000;
    spec.motions = 1024;
    spec.flags = started ? 0x41 : 0x21;
    CompareFrames(state, spec, started);
}

void ListRestarts(benchmark::State& state)
{
    SharedNamesSpec spec;
    spec.nameBytes = 9000;
    spec.motions = 1024;
    spec.listed = true;
    CompareFrames(state, spec, false);
}

} // namespace

BENCHMARK(DelayedRestarts)->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(ListRestarts)->UseManualTime()->Unit(benchmark::kMicrosecond);
