// One step of a character whose particle emitter's interval is below one
// frame ("fmin" = "fmax" = 6e10: the spawn cap's 4,096 particles asked for
// in every step, all but "particleMaxNum" of them pushed out again within
// the step), beside the step of a normal emitter (one particle per frame).
// Both keep 16 particles of the same three-layer motion alive.
//
// NestedEmitterStep: the same comparison for a character whose particles
// emit particles of their own, both emitters at 6e10 with "particleMaxNum"
// 4,096: the player tree stands at its cap.
//
// ParticleMotionStep: the same comparison for a character whose flooding
// emitter emits particles whose motion builds many layers: /0 16 emitters
// of their own (as the outer one, "particleMaxNum" 4,096), stepped past the
// steps that fill the tree; with "particleMaxNum" 64, a flood that asks
// every step for more layers than a step may build (MOTION_MAX_STEP_LAYERS):
// /1 16 motion layers each playing a motion of 16 layers, /2 500 layers.
//
// DrawnIntervalStep: an emitter whose interval is drawn between two tiny
// values ("fmin" 6e8, "fmax" 6.6e8) and that keeps 4 particles, stepped
// before a normal emitter in the same motion: built_per_step and
// tree_players show whether the normal one still emits beside it.
//
// EmitterStep times MMotionPlayer::Progress of the two characters through
// the frame benchmarks' comparison, the normal character's step taking the
// place of the plain evaluation:
//   time                   the hostile character's step (manual time)
//   plain_us               the normal character's step
//   ratio                  hostile step / normal step over the whole run
//   allocs_per_frame       allocations inside the hostile step
//   built_per_step         motion players the hostile step builds
//   normal_built_per_step  and those the normal step builds
//   layer_ids_per_step     layer ids the hostile step takes and gives back
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FrameBench.h"
#include "Zantrel/MMotionPlayer.h"
#include "kvd/KVDObject.h"
#include "support/ArchiveBuilder.h"
#include "support/NestedEmitterCharacter.h"

namespace {

constexpr int kMaxNum = 16;

struct EmitterSpec {
    float fmin, fmax;
    int maxNum;
};

// The "emit" motion's emitters, in layer order.
std::vector<unsigned char> emitterImage(std::initializer_list<EmitterSpec> emitters)
{
    ArchiveBuilder builder;
    MotionBuilder& spark = builder.motion("chara", "spark", 60.0f, 0.0f);
    for (const char* label : {"a", "b", "c"}) {
        LayerBuilder& layer = spark.layer(label, LAYER_TYPE_NODE);
        layer.keyframe(0.0f, 3).coord(0.0f, 0.0f, 0.0f);
        layer.keyframe(60.0f, 2).coord(8.0f, -4.0f, 0.0f);
    }
    MotionBuilder& emit = builder.motion("chara", "emit", 600.0f, 0.0f);
    int index = 0;
    for (const EmitterSpec& spec : emitters) {
        LayerBuilder& layer = emit.layer("emitter" + std::to_string(index++), LAYER_TYPE_PARTICLE);
        layer.particleMotion("chara", "spark");
        layer.node()["particleMaxNum"] = spec.maxNum;
        layer.node()["particle"] = 1;
        KeyframeBuilder& key = layer.keyframe(0.0f, 2).particles(0, spec.fmin, spec.fmax);
        key.content()["prt"]["mask"] = 0x1 | 0x2 | 0x4 | 0x20;
        key.content()["prt"]["vmin"] = 0.5f;
        key.content()["prt"]["vmax"] = 2.0f;
        key.content()["prt"]["range"] = 30.0f;
    }
    frame_bench::DrawInListOrder(emit, index, 600.0f);
    return builder.image();
}

std::vector<unsigned char> emitterImage(float frequency)
{
    return emitterImage({{frequency, frequency, kMaxNum}});
}

// Each motion player draws its seed from the resource manager once, when
// it is made: the draws count the players built. Layer ids are taken and
// given back under the lock: the locks count both.
class CountingManager : public frame_bench::BenchResourceManager {
public:
    float Random() override
    {
        ++built;
        return 0.5f;
    }
    void Lock() override { ++locks; }
    long built = 0;
    long locks = 0;
};

std::vector<unsigned char> nestedImage(const NestedEmitterSpec& spec = NestedEmitterSpec())
{
    ArchiveBuilder builder;
    buildNestedEmitterCharacter(builder, spec);
    return builder.image();
}

struct Emitter {
    explicit Emitter(float frequency) : Emitter(emitterImage(frequency), "emit", 2 * kMaxNum) {}
    // Stepped until the particle lists are full and steady.
    Emitter(std::vector<unsigned char> bytes, const char* motionName, int steps)
        : image(std::move(bytes)), archive(image, nullptr)
    {
        manager.RegisterArchive(&archive);
        player.reset(new MMotionPlayer(&manager, nullptr, motion::string("chara")));
        player->Show();
        player->Play(motionName, 0);
        for (int i = 0; i < steps; ++i)
            player->Progress(1.0f);
    }
    ~Emitter()
    {
        player.reset();
        manager.UnregisterArchive(&archive);
    }
    Emitter(const Emitter&) = delete;
    Emitter& operator=(const Emitter&) = delete;

    std::vector<unsigned char> image;
    KVDObject archive;
    CountingManager manager;
    struct Deleter {
        void operator()(MMotionPlayer* p) const { delete p; }
    };
    std::unique_ptr<MMotionPlayer, Deleter> player;
};

void CompareSteps(benchmark::State& state, Emitter& hostile, Emitter& normal)
{
    hostile.manager.built = 0;
    hostile.manager.locks = 0;
    normal.manager.built = 0;
    frame_bench::CompareWithPlain(
        state, 0, [&hostile]() { hostile.player->Progress(1.0f); }, [&normal]() { normal.player->Progress(1.0f); });
    const double steps = static_cast<double>(state.iterations());
    state.counters["built_per_step"] = steps > 0 ? static_cast<double>(hostile.manager.built) / steps : 0.0;
    state.counters["normal_built_per_step"] = steps > 0 ? static_cast<double>(normal.manager.built) / steps : 0.0;
    state.counters["layer_ids_per_step"] = steps > 0 ? static_cast<double>(hostile.manager.locks) / steps : 0.0;
    state.counters["tree_players"] = static_cast<double>(hostile.player->GetTreePlayerCount());
}

void EmitterStep(benchmark::State& state)
{
    frame_bench::CountTableAllocations();
    Emitter hostile(6e10f);
    Emitter normal(60.0f);
    CompareSteps(state, hostile, normal);
}

void NestedEmitterStep(benchmark::State& state)
{
    frame_bench::CountTableAllocations();
    Emitter hostile(nestedImage(), "idle", 3);
    Emitter normal(60.0f);
    CompareSteps(state, hostile, normal);
}

void ParticleMotionStep(benchmark::State& state)
{
    frame_bench::CountTableAllocations();
    const struct {
        int innerEmitters, innerMotions, sparkLayers, maxNum;
        bool nested;
    } shapes[] = {{16, 0, 1, 4096, true}, {0, 16, 16, 64, true}, {0, 0, 500, 64, false}};
    const auto& shape = shapes[state.range(0)];
    NestedEmitterSpec spec;
    spec.innerEmitters = shape.innerEmitters;
    spec.innerMotions = shape.innerMotions;
    spec.sparkLayers = shape.sparkLayers;
    spec.maxNum = shape.maxNum;
    spec.nested = shape.nested;
    Emitter hostile(nestedImage(spec), "idle", 8);
    Emitter normal(60.0f);
    CompareSteps(state, hostile, normal);
}

void DrawnIntervalStep(benchmark::State& state)
{
    frame_bench::CountTableAllocations();
    Emitter hostile(emitterImage({{6e8f, 6.6e8f, 4}, {60.0f, 60.0f, kMaxNum}}), "emit", 2 * kMaxNum);
    Emitter normal(60.0f);
    CompareSteps(state, hostile, normal);
}

} // namespace

BENCHMARK(EmitterStep)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(NestedEmitterStep)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleMotionStep)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawnIntervalStep)->UseManualTime()->Unit(benchmark::kMicrosecond);
