// Bezier-patch evaluation and tessellation, scalar, SSE and (tessellation)
// AVX paths in the same run: items per second are points per second.
//
// CombinatorStep: the mesh combinator's per-step hook over layers of
// combinators whose raw meshes are within +-1000 (entries that cancel) or
// within 100..1000 (entries of one sign, that never cancel), one variable
// moved per step, so that every layer is patched by differences; beside it,
// in the same run, the plain arithmetic of the same update (the moved
// entries interpolated and their differences added to the layers' patches).
// Through the frame benchmarks' comparison:
//   time              64 steps of the combinator (manual time)
//   plain_us          64 steps of the plain update
//   ratio             combinator / plain over the whole run
//   allocs_per_frame  allocations inside the combinator's 64 steps
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "FrameBench.h"
#include "MeshUtils/MMeshUtils.h"
#include "Zantrel/EntityRefs.h"
#include "Zantrel/MMeshCombinator.h"
#include "support/ArchiveBuilder.h"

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

constexpr int kCombinatorLayers = 32;
constexpr int kRawMeshes = 4;
constexpr int kMovesPerFrame = 64;

// Raw meshes of combinator k of every layer, driven by variable "v<k>" over
// 0..1: layer l's entry k, mesh m is meshes[l][k][m].
using RawMeshes = std::vector<std::vector<std::vector<std::vector<float>>>>;

RawMeshes combinatorMeshes(int entries, bool cancelling)
{
    std::mt19937 random(38);
    std::uniform_real_distribution<float> value(cancelling ? -1000.0f : 100.0f, 1000.0f);
    RawMeshes meshes(kCombinatorLayers);
    for (auto& layer : meshes) {
        layer.resize(entries);
        for (auto& entry : layer) {
            entry.resize(kRawMeshes);
            for (auto& mesh : entry) {
                mesh.resize(MMeshUtils::PATCH_FLOATS);
                for (float& f : mesh)
                    f = value(random);
            }
        }
    }
    return meshes;
}

std::vector<unsigned char> combinatorImage(const RawMeshes& meshes)
{
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", 600.0f, 0.0f);
    for (std::size_t l = 0; l < meshes.size(); ++l) {
        LayerBuilder& layer = idle.layer("mesh" + std::to_string(l), LAYER_TYPE_OBJECT);
        for (std::size_t k = 0; k < meshes[l].size(); ++k) {
            std::vector<float> raw;
            for (const auto& mesh : meshes[l][k])
                raw.insert(raw.end(), mesh.begin(), mesh.end());
            meshCombinator(layer, "v" + std::to_string(k), 0.0f, 1.0f, raw);
        }
    }
    return builder.image();
}

// The same update without the combinator: each layer's patch, and two
// patches per entry that swap roles when the entry moves.
struct PlainCombinator {
    explicit PlainCombinator(const RawMeshes& meshes) : raw(meshes)
    {
        const std::size_t entries = raw[0].size();
        patches.assign(raw.size() * entries * 2, std::vector<float>(MMeshUtils::PATCH_FLOATS));
        outputs.assign(raw.size(), std::vector<float>(MMeshUtils::PATCH_FLOATS, 0.0f));
        current.resize(raw.size() * entries);
        previous.resize(raw.size() * entries);
        for (std::size_t e = 0; e < current.size(); ++e) {
            current[e] = patches[2 * e].data();
            previous[e] = patches[2 * e + 1].data();
            std::copy(raw[e / entries][e % entries][0].begin(), raw[e / entries][e % entries][0].end(), current[e]);
            MMeshUtils::AddBezierPatch(outputs[e / entries].data(), outputs[e / entries].data(), current[e]);
        }
    }

    void Move(std::size_t k, float value)
    {
        const float x = static_cast<float>(kRawMeshes - 1) * value;
        const int i = static_cast<int>(x);
        const std::size_t entries = raw[0].size();
        for (std::size_t l = 0; l < raw.size(); ++l) {
            const std::size_t e = l * entries + k;
            std::swap(current[e], previous[e]);
            MMeshUtils::LerpBezierPatch(current[e], raw[l][k][i].data(), raw[l][k][i + 1].data(),
                                        x - static_cast<float>(i));
            MMeshUtils::AddSubBezierPatch(outputs[l].data(), outputs[l].data(), current[e], previous[e]);
        }
    }

    const RawMeshes& raw;
    std::vector<std::vector<float>> patches;
    std::vector<std::vector<float>> outputs;
    std::vector<float*> current;
    std::vector<float*> previous;
};

// Arguments: combinators per layer, whether their entries cancel.
void CombinatorStep(benchmark::State& state)
{
    frame_bench::CountTableAllocations();
    const int entries = static_cast<int>(state.range(0));
    const bool cancelling = state.range(1) != 0;
    state.SetLabel(cancelling ? "cancelling" : "one sign");
    const RawMeshes meshes = combinatorMeshes(entries, cancelling);
    frame_bench::Character character(combinatorImage(meshes), "idle");
    MMotionPlayer& player = *character.player;
    MMeshCombinator& combinator = *player.GetMeshCombinatorIfAny();
    PlainCombinator plain(meshes);

    // Values below 1, so that the plain update always has a next mesh.
    std::mt19937 random(127);
    std::uniform_real_distribution<float> unit(0.0f, 0.999f);
    std::vector<float> values(4096);
    for (float& v : values)
        v = unit(random);
    std::vector<motion::string> names;
    for (int k = 0; k < entries; ++k)
        names.emplace_back(("v" + std::to_string(k)).c_str());

    std::size_t move = 0;
    std::size_t plainMove = 0;
    frame_bench::CompareWithPlain(
        state, kCombinatorLayers * MMeshUtils::PATCH_POINTS * kMovesPerFrame,
        [&] {
            for (int m = 0; m < kMovesPerFrame; ++m, ++move) {
                player.SetVariable(names[move % names.size()], values[move % values.size()], 0);
                combinator.Step();
            }
        },
        [&] {
            for (int m = 0; m < kMovesPerFrame; ++m, ++plainMove)
                plain.Move(plainMove % names.size(), values[plainMove % values.size()]);
            benchmark::DoNotOptimize(plain.outputs.data());
            benchmark::ClobberMemory();
        });
}

BENCHMARK(CombinatorStep)
    ->Args({8, 1})
    ->Args({32, 1})
    ->Args({8, 0})
    ->Args({32, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(EvaluateBezierPatch)->Apply([](benchmark::internal::Benchmark* b) { gridArguments(b, 2); });
BENCHMARK(TessellatePatch)->Apply([](benchmark::internal::Benchmark* b) { gridArguments(b, 3); });

} // namespace
