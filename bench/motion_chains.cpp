// Steps (MMotionPlayer::Progress) of trees whose layers stand below long
// lines of ancestors, against the same trees with lines one layer long, in
// the same run:
//
// MeshChainStep: a moving mesh source over a rigid chain of 1,000 nodes and
// 60,000 sprites below it, against a chain of one node over the same
// sprites; every sprite's mesh is built again at every step.
//
// NestedChainStep: the chain carried on through 8 levels of nested players,
// 85 nodes and 900 sprites a level, against one node a level (each tree
// within the layers that one step builds, so that the first loads whole).
//
// SkipParentStep: 1,020 nested nodes skipped as transform parents over
// 62,000 sprites, against one skipped node over the same sprites.
//
// Both trees are checked to draw as many records and vertices before timing.
// Through the frame benchmarks' comparison, the shallow tree's step in the
// place of the plain evaluation:
//   time              the deep tree's step (manual time)
//   plain_us          the shallow tree's step
//   ratio             deep step / shallow step over the whole run
//   allocs_per_frame  allocations inside the deep tree's steps
//   layers            layers of the deep tree
#include <vector>

#include "FrameBench.h"
#include "Zantrel/MMotionPlayer.h"
#include "support/ArchiveBuilder.h"
#include "support/ChainedLayersCharacter.h"

namespace {

std::vector<unsigned char> chainImage(int depth, int leaves, int levels)
{
    ArchiveBuilder builder;
    buildMeshChainCharacter(builder, {depth, leaves, levels, true});
    return sharedImage(builder.root());
}

std::vector<unsigned char> skipImage(int depth, int leaves)
{
    ArchiveBuilder builder;
    buildSkipParentCharacter(builder, {depth, leaves, true});
    return sharedImage(builder.root());
}

void CompareSteps(benchmark::State& state, frame_bench::Character& deepTree, frame_bench::Character& shallowTree)
{
    MMotionPlayer& deep = *deepTree.player;
    MMotionPlayer& shallow = *shallowTree.player;
    if (deep.GetDrawList().empty() || deep.GetDrawList().size() != shallow.GetDrawList().size() ||
        deepTree.Vertices() != shallowTree.Vertices()) {
        state.SkipWithError("the two trees do not draw as many records and vertices");
        return;
    }
    frame_bench::CompareWithPlain(
        state, deepTree.Vertices(),
        [&deep] {
            deep.Progress(1.0f);
            benchmark::DoNotOptimize(deep.GetDrawList().data());
        },
        [&shallow] {
            shallow.Progress(1.0f);
            benchmark::DoNotOptimize(shallow.GetDrawList().data());
        });
    state.counters["layers"] = static_cast<double>(deep.GetTreeLayerCount());
}

void MeshChainStep(benchmark::State& state)
{
    frame_bench::CountTableAllocations();
    frame_bench::Character deep(chainImage(1000, 60000, 1), "chain");
    frame_bench::Character shallow(chainImage(1, 60000, 1), "chain");
    CompareSteps(state, deep, shallow);
}

void NestedChainStep(benchmark::State& state)
{
    frame_bench::CountTableAllocations();
    frame_bench::Character deep(chainImage(85, 900, 8), "chain");
    frame_bench::Character shallow(chainImage(1, 900, 8), "chain");
    CompareSteps(state, deep, shallow);
}

void SkipParentStep(benchmark::State& state)
{
    frame_bench::CountTableAllocations();
    frame_bench::Character deep(skipImage(1020, 62000), "skip");
    frame_bench::Character shallow(skipImage(1, 62000), "skip");
    CompareSteps(state, deep, shallow);
}

} // namespace

BENCHMARK(MeshChainStep)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(NestedChainStep)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SkipParentStep)->UseManualTime()->Unit(benchmark::kMillisecond);
