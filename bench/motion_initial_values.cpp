// The starting values of loading parameters under scoped values: a tree
// whose children the scoped value reaches, against the same tree under a
// scoped value of a path that reaches none of them, in the same run.
//
// ChildRestart: N motion layers "m" whose children each declare "v", under
// "m::v" or "x::v"; one restart of the top and the step that loads the
// children. ChildRestartBehindEmitters: the same 3,000 layers after N
// particle layers "m" that emit nothing, which the scope reaches first.
//
// ParticleBirths: an emitter "m" keeps N particles of a motion that
// declares "v" and plays a child motion that declares "v" too, under "m::v"
// or "x::v"; 50 are born, and as many pushed out, in each step; one step.
//
// Both trees are brought to the same state and checked to hold as many
// parameters before timing. Through the frame benchmarks' comparison, the
// unreached tree in the place of the plain evaluation:
//   time              the reached tree's call (manual time)
//   plain_us          the unreached tree's call
//   ratio             reached / unreached over the whole run
//   allocs_per_frame  allocations inside the reached tree's calls
//   parameters        parameters in the tree
#include <vector>

#include "FrameBench.h"
#include "Zantrel/MMotionPlayer.h"
#include "support/ArchiveBuilder.h"

namespace {

constexpr int kBirthsPerStep = 50;

std::vector<unsigned char> childrenImage(int n, int emitters = 0)
{
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", 600.0f, 0.0f);
    for (int i = 0; i < emitters; ++i)
        idle.layer("m", LAYER_TYPE_PARTICLE);
    for (int i = 0; i < n; ++i)
        idle.layer("m", LAYER_TYPE_MOTION).keyframe(0.0f, 2).source("chara", "inner");
    builder.motion("chara", "inner", 600.0f, 0.0f).parameter("v", 0.0f, 1.0f, 4.0f);
    builder.metadata("chara", "idle");
    return sharedImage(builder.root());
}

std::vector<unsigned char> particlesImage(int n)
{
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", 600.0f, 0.0f);
    LayerBuilder& emitter = idle.layer("m", LAYER_TYPE_PARTICLE);
    emitter.particleMotion("chara", "spark");
    emitter.node()["particleMaxNum"] = n;
    emitter.node()["particle"] = 1;
    const float rate = 60.0f * kBirthsPerStep;
    for (float time : {0.0f, 600.0f})
        emitter.keyframe(time, 2).particles(0, rate, rate);
    MotionBuilder& spark = builder.motion("chara", "spark", 100000.0f, 0.0f);
    spark.parameter("v", 0.0f, 1.0f, 4.0f);
    spark.layer("k", LAYER_TYPE_MOTION).keyframe(0.0f, 2).source("chara", "leaf");
    builder.motion("chara", "leaf", 100000.0f, 0.0f).parameter("v", 0.0f, 1.0f, 4.0f);
    builder.metadata("chara", "idle");
    return sharedImage(builder.root());
}

std::size_t parametersOf(const MMotionPlayer& player)
{
    return player.GetParameterTargets().size();
}

template <typename Call>
void Compare(benchmark::State& state, frame_bench::Character& reached, frame_bench::Character& unreached, Call call)
{
    if (parametersOf(*reached.player) != parametersOf(*unreached.player)) {
        state.SkipWithError("the two trees do not hold as many parameters");
        return;
    }
    frame_bench::CompareWithPlain(
        state, 0, [&reached, &call] { call(*reached.player); }, [&unreached, &call] { call(*unreached.player); });
    state.counters["parameters"] = static_cast<double>(parametersOf(*reached.player));
}

void RestartChildren(benchmark::State& state, int n, int emitters)
{
    frame_bench::CountTableAllocations();
    frame_bench::Character reached(childrenImage(n, emitters), "idle");
    frame_bench::Character unreached(childrenImage(n, emitters), "idle");
    reached.player->SetVariable("m::v", 0.5f, 0);
    unreached.player->SetVariable("x::v", 0.5f, 0);
    Compare(state, reached, unreached, [](MMotionPlayer& top) {
        top.Play("idle", PLAY_FLAG_RESTART);
        top.Progress(1.0f);
    });
}

void ChildRestart(benchmark::State& state)
{
    RestartChildren(state, static_cast<int>(state.range(0)), 0);
}

void ChildRestartBehindEmitters(benchmark::State& state)
{
    RestartChildren(state, 3000, static_cast<int>(state.range(0)));
}

void ParticleBirths(benchmark::State& state)
{
    frame_bench::CountTableAllocations();
    const int n = static_cast<int>(state.range(0));
    frame_bench::Character reached(particlesImage(n), "idle");
    frame_bench::Character unreached(particlesImage(n), "idle");
    reached.player->SetVariable("m::v", 0.5f, 0);
    unreached.player->SetVariable("x::v", 0.5f, 0);
    // Filled up to the layer's cap, where each birth pushes one out.
    for (int i = 0; i < n / kBirthsPerStep + 2; ++i) {
        reached.player->Progress(1.0f);
        unreached.player->Progress(1.0f);
    }
    Compare(state, reached, unreached, [](MMotionPlayer& top) { top.Progress(1.0f); });
}

} // namespace

BENCHMARK(ChildRestart)->Arg(3000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ChildRestartBehindEmitters)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ParticleBirths)->Arg(1500)->UseManualTime()->Unit(benchmark::kMillisecond);
