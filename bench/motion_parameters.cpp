// Parameters that share one id and variable tracks that name one variable,
// against the same trees whose parameters and tracks each have an id of
// their own, in the same run.
//
// ChildReload: a motion layer's child motion declares N parameters, all "v"
// or "v0" .. "vN-1"; one reload of the child (unload, then load).
//
// ParticleDeaths: an emitter keeps two particles of a motion that declares
// N parameters and lasts two frames, so that a particle dies and one is
// born in every step; one step.
//
// VariableTracks: N variable tracks over N parameters of a child motion,
// all "v" or each its own name; one step.
//
// Both trees are stepped three frames first and checked to hold as many
// parameters (and tracks) before timing. Through the frame benchmarks'
// comparison, the own-id tree in the place of the plain evaluation:
//   time              the shared-id tree's call (manual time)
//   plain_us          the own-id tree's call
//   ratio             shared-id / own-id over the whole run
//   allocs_per_frame  allocations inside the shared-id tree's calls
//   parameters        parameters in the tree
#include <string>
#include <vector>

#include "FrameBench.h"
#include "Zantrel/MMotionPlayer.h"
#include "support/ArchiveBuilder.h"

namespace {

std::string idOf(bool shared, int i)
{
    return shared ? std::string("v") : "v" + std::to_string(i);
}

std::vector<unsigned char> childImage(int n, bool shared)
{
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", 600.0f, 0.0f);
    idle.layer("m", LAYER_TYPE_MOTION).keyframe(0.0f, 2).source("chara", "inner");
    MotionBuilder& inner = builder.motion("chara", "inner", 600.0f, 0.0f);
    for (int i = 0; i < n; ++i)
        inner.parameter(idOf(shared, i), 0.0f, 1.0f, 4.0f);
    builder.metadata("chara", "idle");
    return sharedImage(builder.root());
}

std::vector<unsigned char> particleImage(int n, bool shared)
{
    ArchiveBuilder builder;
    MotionBuilder& spark = builder.motion("chara", "spark", 2.0f);
    for (int i = 0; i < n; ++i)
        spark.parameter(idOf(shared, i), 0.0f, 1.0f, 4.0f);
    MotionBuilder& idle = builder.motion("chara", "idle", 600.0f, 0.0f);
    LayerBuilder& emitter = idle.layer("e", LAYER_TYPE_PARTICLE);
    emitter.particleMotion("chara", "spark");
    emitter.node()["particleMaxNum"] = 2;
    emitter.node()["particle"] = 1;
    for (float time : {0.0f, 600.0f})
        emitter.keyframe(time, 2).particles(0, 60.0f, 60.0f);
    builder.metadata("chara", "idle");
    return sharedImage(builder.root());
}

std::vector<unsigned char> trackImage(int n, bool shared)
{
    ArchiveBuilder builder;
    builder.easing({easingSegment({0, 1}, {0, 1}, {0, 0})});
    MotionBuilder& idle = builder.motion("chara", "idle", 600.0f, 0.0f);
    for (int i = 0; i < n; ++i) {
        KVDWriterValue keys = idle.variable(idOf(shared, i));
        for (float time : {0.0f, 600.0f}) {
            KVDWriterValue key;
            key["time"] = time;
            key["type"] = 3;
            key["content"]["interval"] = 0;
            key["content"]["value"] = time / 600.0f;
            key["content"]["easing"] = 0;
            keys.add(key);
        }
    }
    idle.layer("m", LAYER_TYPE_MOTION).keyframe(0.0f, 2).source("chara", "inner");
    MotionBuilder& inner = builder.motion("chara", "inner", 600.0f, 0.0f);
    for (int i = 0; i < n; ++i)
        inner.parameter(idOf(shared, i), 0.0f, 1.0f, 4.0f);
    builder.metadata("chara", "idle");
    return sharedImage(builder.root());
}

std::size_t parametersOf(const MMotionPlayer& player)
{
    return player.GetParameterTargets().size();
}

// Times call on the tree of image(n, true) against the tree of
// image(n, false), n the benchmark's argument.
template <typename Image, typename Call>
void Compare(benchmark::State& state, Image image, Call call)
{
    frame_bench::CountTableAllocations();
    const int n = static_cast<int>(state.range(0));
    frame_bench::Character shared(image(n, true), "idle");
    frame_bench::Character own(image(n, false), "idle");
    if (parametersOf(*shared.player) != parametersOf(*own.player) ||
        shared.player->GetVariableTracks().size() != own.player->GetVariableTracks().size()) {
        state.SkipWithError("the two trees do not hold as many parameters and tracks");
        return;
    }
    frame_bench::CompareWithPlain(
        state, 0, [&shared, &call] { call(*shared.player); }, [&own, &call] { call(*own.player); });
    state.counters["parameters"] = static_cast<double>(parametersOf(*shared.player));
}

void step(MMotionPlayer& top)
{
    top.Progress(1.0f);
}

void ChildReload(benchmark::State& state)
{
    Compare(state, childImage, [](MMotionPlayer& top) {
        MMotionPlayer* child = top.GetMotion(1);
        child->LoadMotionTree(child->GetMotionValue());
    });
}

void ParticleDeaths(benchmark::State& state)
{
    Compare(state, particleImage, step);
}

void VariableTracks(benchmark::State& state)
{
    Compare(state, trackImage, step);
}

} // namespace

BENCHMARK(ChildReload)->Arg(4300)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ParticleDeaths)->Arg(200)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VariableTracks)->Arg(2200)->Arg(30000)->UseManualTime()->Unit(benchmark::kMillisecond);

// ScopedNames: N tracks of the scoped names "m::v0" .. "m::vN-1" over N
// motion layers "m" whose children each declare "v0", against N tracks
// that all name "m::v0"; one step.
namespace {

std::vector<unsigned char> scopedImage(int n, bool distinct)
{
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", 600.0f, 0.0f);
    for (int i = 0; i < n; ++i) {
        KVDWriterValue keys = idle.variable(distinct ? "v" + std::to_string(i) : std::string("v0"), "m");
        KVDWriterValue key;
        key["time"] = 0.0f;
        key["type"] = 2;
        key["content"]["interval"] = 0;
        key["content"]["value"] = 0.5f;
        keys.add(key);
    }
    for (int i = 0; i < n; ++i)
        idle.layer("m", LAYER_TYPE_MOTION).keyframe(0.0f, 2).source("chara", "inner");
    MotionBuilder& inner = builder.motion("chara", "inner", 600.0f, 0.0f);
    inner.parameter("v0", 0.0f, 1.0f, 4.0f);
    builder.metadata("chara", "idle");
    return sharedImage(builder.root());
}

void ScopedNames(benchmark::State& state)
{
    Compare(state, scopedImage, step);
}

} // namespace

BENCHMARK(ScopedNames)->Arg(3000)->UseManualTime()->Unit(benchmark::kMillisecond);
