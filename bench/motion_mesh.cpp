// Bezier-patch evaluation and tessellation, scalar and SSE paths in the same
// run: items per second are points per second.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "MeshUtils/MMeshUtils.h"
#include "Zantrel/EntityRefs.h"

namespace {

std::vector<float> randomPatch()
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    std::vector<float> patch(MMeshUtils::PATCH_FLOATS);
    for (float& f : patch)
        f = value(random);
    return patch;
}

// Arguments: grid side (points), path (0 scalar, 1 SSE).
bool selectPath(benchmark::State& state)
{
    const bool sse = state.range(1) != 0;
    MMeshUtils::ForceScalar(!sse);
    if (sse && !MMeshUtils::UsesSse()) {
        state.SkipWithError("no SSE on this processor");
        return false;
    }
    state.SetLabel(sse ? "sse" : "scalar");
    return true;
}

void EvaluateBezierPatch(benchmark::State& state)
{
    if (!selectPath(state))
        return;
    const int side = static_cast<int>(state.range(0));
    const std::vector<float> patch = randomPatch();
    std::vector<Vec2f> grid;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            grid.emplace_back(c / float(side - 1), r / float(side - 1));
    std::vector<Vec2f> points(grid.size());
    for (auto _ : state) {
        points = grid;
        MMeshUtils::EvaluateBezierPatch(points.data(), static_cast<unsigned>(points.size()), patch.data());
        benchmark::DoNotOptimize(points.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(grid.size()));
    MMeshUtils::ForceScalar(false);
}

void TessellatePatch(benchmark::State& state)
{
    if (!selectPath(state))
        return;
    const int side = static_cast<int>(state.range(0));
    const std::vector<float> patch = randomPatch();
    FactorRef columns;
    FactorRef rows;
    columns.reset(side - 1);
    rows.reset(side - 1);
    const Mat2f m{256.0f, 0.0f, 0.0f, 256.0f};
    MeshPoints out;
    for (auto _ : state) {
        MMeshUtils::TessellatePatch(out, columns, rows, side - 1, side - 1, patch.data(), m, Vec2f(10.0f, 20.0f));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(side) * side);
    MMeshUtils::ForceScalar(false);
}

void gridArguments(benchmark::internal::Benchmark* b)
{
    for (int side : {4, 8, 16, 32, 64})
        for (int sse : {0, 1})
            b->Args({side, sse});
}

BENCHMARK(EvaluateBezierPatch)->Apply(gridArguments);
BENCHMARK(TessellatePatch)->Apply(gridArguments);

} // namespace
