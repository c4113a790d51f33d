// What a frame costs around its draws: the bracket the render handler opens
// and closes (the host's state read, set aside and given back), with nothing
// drawn in between. Argument 1: the host left a sampler object bound on each
// of the library's texture units; 0: it left none.
#include <benchmark/benchmark.h>

#include "ogl/MMotionDevice.h"
#include "ogl/MOGLShader.h"
#include "support/gl/HeadlessGl.h"

namespace {

constexpr int kUnits = 3;

void FrameBracket(benchmark::State& state)
{
    if (!orvel_test::HeadlessGl::Get().MakeCurrent(orvel_test::GlProfile::Compatibility)) {
        state.SkipWithError(orvel_test::HeadlessGl::Get().error());
        return;
    }
    if (gMotionDevice == nullptr)
        MMotionDevice::Initialize(MMotionDevice::InitParam{0});
    MMotionDevice* device = gMotionDevice;
    if (device == nullptr) {
        state.SkipWithError("no motion device");
        return;
    }
    device->SetScreenSize(256, 256);
    const bool samplers = state.range(0) != 0;
    GLuint sampler = 0;
    if (samplers) {
        glGenSamplers(1, &sampler);
        for (int unit = 0; unit < kUnits; ++unit)
            glBindSampler(static_cast<GLuint>(unit), sampler);
    }
    for (auto _ : state) {
        device->SetClipRect(device->BeforeRender());
        MOGLShader::StartDraw();
        device->Flush();
        MOGLShader::EndDraw();
        device->AfterRender();
    }
    glFinish();
    if (samplers) {
        for (int unit = 0; unit < kUnits; ++unit)
            glBindSampler(static_cast<GLuint>(unit), 0);
        glDeleteSamplers(1, &sampler);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(FrameBracket)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
