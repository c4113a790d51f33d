// Bezier-patch evaluation and tessellation, scalar, SSE and (tessellation)
// AVX paths in the same run: items per second are points per second.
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

// Arguments: grid side (points), path (0 scalar, 1 SSE, 2 AVX where the
// function has one).
bool selectPath(benchmark::State& state)
{
    const int path = static_cast<int>(state.range(1));
    MMeshUtils::ForceScalar(path == 0);
    MMeshUtils::LimitToSse(path != 2);
    if ((path == 1 && !MMeshUtils::UsesSse()) || (path == 2 && !MMeshUtils::UsesAvx())) {
        state.SkipWithError("path not available on this processor");
        return false;
    }
    state.SetLabel(path == 0 ? "scalar" : path == 1 ? "sse" : "avx");
    return true;
}

void restorePath()
{
    MMeshUtils::ForceScalar(false);
    MMeshUtils::LimitToSse(false);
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
    restorePath();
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
    restorePath();
}

void gridArguments(benchmark::internal::Benchmark* b, int paths)
{
    for (int side : {4, 8, 16, 32, 64})
        for (int path = 0; path < paths; ++path)
            b->Args({side, path});
}

BENCHMARK(EvaluateBezierPatch)->Apply([](benchmark::internal::Benchmark* b) { gridArguments(b, 2); });
BENCHMARK(TessellatePatch)->Apply([](benchmark::internal::Benchmark* b) { gridArguments(b, 3); });

} // namespace
