// The processor's share of drawing a frame: MMotionDevice::RenderMesh turning
// 300 layer meshes (8 x 8 or 8 x 9 points, ~20,400 vertices, as in the
// 300-layer character) into one batch of vertices and strip indices. The
// batch is never drawn: it is dropped between frames by the next frame's
// start, outside the timing, so no rasteriser is in the figure. Items per
// second are vertices per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "FrameBench.h"
#include "ogl/MMotionDevice.h"
#include "ogl/MOGLBase.h"
#include "support/gl/HeadlessGl.h"

namespace {

struct Mesh {
    int tw;
    int th;
    std::vector<Vec2f> points;
};

std::vector<Mesh> layerMeshes()
{
    std::vector<Mesh> meshes;
    for (int n = 0; n < 300; ++n) {
        Mesh mesh{7, n % 2 == 0 ? 7 : 8, {}};
        for (int j = 0; j <= mesh.th; ++j) {
            for (int i = 0; i <= mesh.tw; ++i)
                mesh.points.emplace_back(static_cast<float>(n % 20 * 8 + i), static_cast<float>(n / 20 * 9 + j));
        }
        meshes.push_back(std::move(mesh));
    }
    return meshes;
}

void FrameBatches(benchmark::State& state)
{
    if (!orvel_test::HeadlessGl::Get().MakeCurrent(orvel_test::GlProfile::Compatibility)) {
        state.SkipWithError(orvel_test::HeadlessGl::Get().error());
        return;
    }
    MMotionDevice::Initialize(MMotionDevice::InitParam{0});
    MMotionDevice* device = gMotionDevice;
    MOGLTexture* texture =
        device != nullptr ? gOGLBase->CreateTexture(64, 64, 1, false, false, false, false, false, false) : nullptr;
    if (texture == nullptr) {
        state.SkipWithError("no motion device");
        return;
    }
    const std::vector<Mesh> meshes = layerMeshes();
    long vertices = 0;
    for (const Mesh& mesh : meshes)
        vertices += static_cast<long>(mesh.points.size());
    const std::uint32_t colors[4] = {0xFF0000FFu, 0x00FF00FFu, 0x0000FFFFu, 0xFFFFFFFFu};
    long allocations = 0;
    device->BeforeRender();
    for (auto _ : state) {
        const long before = frame_bench::Allocations();
        for (const Mesh& mesh : meshes)
            device->RenderMesh(texture, 0, mesh.points.data(), mesh.points.size(), 0.0f, colors, 0.0f, 0.0f, 64.0f,
                               64.0f, mesh.tw, mesh.th, 0);
        allocations += frame_bench::Allocations() - before;
        benchmark::DoNotOptimize(device->GetBatchIndices().data());
        state.PauseTiming();
        device->BeforeRender();
        state.ResumeTiming();
    }
    state.counters["allocs_per_frame"] =
        state.iterations() > 0 ? static_cast<double>(allocations) / static_cast<double>(state.iterations()) : 0.0;
    state.counters["batch_vertices"] = static_cast<double>(vertices);
    state.SetItemsProcessed(state.iterations() * vertices);
}

} // namespace

BENCHMARK(FrameBatches)->Unit(benchmark::kMicrosecond);
