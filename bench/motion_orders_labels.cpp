// One frame (MMotionPlayer::Progress) of trees whose players or layers share
// one long stored value, against the same tree with that value one entry or
// one byte long, in the same run.
//
// ChildOrders: 2,000 child players, each looping every frame (so seeking at
// every step), in an order of 59,000 entries that name no layer / one entry.
// NestedRepeats: 31 nested players of one motion whose order names layer 0
// 40,000 times before layer 1 / once, stepped backwards across their loop at
// every frame.
// ParticleRepeats: 128 particles playing such a motion, stepped forwards.
// AnchorLabels: 16,384 anchor layers naming a label of 9,000 bytes / 1 byte.
// ModelLabels: 16,384 model layers whose direction target is that label,
// and a camera targeting it.
// JoinLabels: a child player restarted with the join flag at every frame,
// whose 4,096 sibling join targets share one label of 9,000 bytes / 1 byte.
//
// Both trees are stepped three frames first, and checked to hold as many
// players, layers and draw records before timing. Through the frame
// benchmarks' comparison, the short value's tree in the place of the plain
// evaluation:
//   time              the long value's frame (manual time)
//   plain_us          the short value's frame
//   ratio             long / short over the whole run
//   allocs_per_frame  allocations inside the long value's frames
//   tree_players      players under the top one
#include <vector>

#include "FrameBench.h"
#include "Zantrel/MMotionPlayer.h"
#include "support/SharedReadsCharacter.h"

namespace {

void CompareFrames(benchmark::State& state, std::vector<unsigned char> longImage,
                   std::vector<unsigned char> shortImage, float step)
{
    frame_bench::CompareTrees(state, std::move(longImage), std::move(shortImage), [step](MMotionPlayer& player) {
        player.Progress(step);
        benchmark::DoNotOptimize(player.GetDrawList().data());
    });
}

void ChildOrders(benchmark::State& state)
{
    CompareFrames(state, buildChildOrderCharacter({2000, 59000, 1.0f}), buildChildOrderCharacter({2000, 1, 1.0f}),
                  1.0f);
}

void NestedRepeats(benchmark::State& state)
{
    CompareFrames(state, buildNestedRepeatCharacter({0, 40000, 0, 1.0f}),
                  buildNestedRepeatCharacter({0, 1, 0, 1.0f}), -1.0f);
}

void ParticleRepeats(benchmark::State& state)
{
    CompareFrames(state, buildNestedRepeatCharacter({1, 40000, 128, 1.0f}),
                  buildNestedRepeatCharacter({1, 1, 128, 1.0f}), 1.0f);
}

void AnchorLabels(benchmark::State& state)
{
    CompareFrames(state, buildLabelTargetCharacter({9000, 16384, 0, 0, false}),
                  buildLabelTargetCharacter({1, 16384, 0, 0, false}), 1.0f);
}

void ModelLabels(benchmark::State& state)
{
    CompareFrames(state, buildLabelTargetCharacter({9000, 0, 16384, 0, true}),
                  buildLabelTargetCharacter({1, 0, 16384, 0, true}), 1.0f);
}

void JoinLabels(benchmark::State& state)
{
    CompareFrames(state, buildJoinLabelCharacter(9000, 4096), buildJoinLabelCharacter(1, 4096), 1.0f);
}

} // namespace

BENCHMARK(ChildOrders)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(NestedRepeats)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ParticleRepeats)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(AnchorLabels)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ModelLabels)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(JoinLabels)->UseManualTime()->Unit(benchmark::kMillisecond);
