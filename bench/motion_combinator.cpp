// The mesh combinator over archive values listed many times, against the
// same archive without the multiplication, in the same run.
//
// NaNRangeCreate: 65,536 combinators (one listed 256 times in a layer listed
// 256 times) whose range has a NaN, naming one variable of 60,000 bytes: a
// player made and stepped 3 frames; against the same with a one-byte name.
//
// OneNameSteps: 1,024 combinators with ranges of their own over one name
// of 16,000 bytes whose value the player holds and moves: one step; against
// the same with a one-byte name.
//
// RestartingChildren: 64 child players, each restarted every step, playing
// a mesh layer of 64 combinators on streams of 300 meshes: one step with
// every restart; against the same with streams of one mesh.
//
// Through the frame benchmarks' comparison, the multiplication-free archive
// in the place of the plain evaluation:
//   time              the hostile archive's work (manual time)
//   plain_us          the multiplication-free archive's
//   ratio             hostile / multiplication-free over the whole run
//   allocs_per_frame  allocations inside the hostile archive's work
// and, counted through the allocation table:
//   peak_mb_over      the hostile archive's peak of live bytes above the
//                     other's, in MB
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FrameBench.h"
#include "Zantrel/MMeshCombinator.h"
#include "Zantrel/MMotionPlayer.h"
#include "kvd/KVDWriterObject.h"
#include "support/ArchiveBuilder.h"

namespace {

// Live and peak bytes taken through the allocation table; each block
// carries its size ahead of it.
struct ByteCount {
    static inline std::size_t live = 0;
    static inline std::size_t peak = 0;
    static void* Alloc(unsigned size)
    {
        auto* block = static_cast<unsigned char*>(std::malloc(size + 16u));
        if (block == nullptr)
            return nullptr;
        std::memcpy(block, &size, sizeof size);
        frame_bench::gTableAllocs.fetch_add(1, std::memory_order_relaxed);
        live += size;
        peak = live > peak ? live : peak;
        return block + 16;
    }
    static void Free(void* p)
    {
        if (p == nullptr)
            return;
        unsigned char* block = static_cast<unsigned char*>(p) - 16;
        unsigned size = 0;
        std::memcpy(&size, block, sizeof size);
        live -= size;
        std::free(block);
    }
    static void Install() { SetMemoryHooks(MemoryHooks{Alloc, Free}); }
};

std::vector<float> meshRun(int count, float first)
{
    std::vector<float> all;
    for (int k = 0; k < count; ++k) {
        for (int i = 0; i < 16; ++i) {
            all.push_back(static_cast<float>(i & 3) / 3.0f + first + static_cast<float>(k));
            all.push_back(static_cast<float>(i >> 2) / 3.0f);
        }
    }
    return all;
}

std::vector<unsigned char> sharedImage(ArchiveBuilder& builder)
{
    KVDWriterObject writer;
    writer.setShare(true);
    return writer.createImage(builder.root(), nullptr, 0);
}

// Motion "idle": a mesh layer listed 256 times whose list names one
// combinator 256 times.
std::vector<unsigned char> nanRangeImage(const std::string& key)
{
    LayerBuilder leaf("leaf", LAYER_TYPE_OBJECT);
    const KVDWriterValue element = meshCombinator(leaf, key, NAN, 1.0f, meshRun(3, 0.0f));
    for (int i = 1; i < 256; ++i)
        leaf.node()["meshCombinator"]["combinatorList"].add(element);
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", 10.0f);
    idle.finish();
    for (int i = 0; i < 256; ++i)
        idle.node()["layer"].add(leaf.node());
    return sharedImage(builder);
}

// Motion "idle": one mesh layer of 1,024 combinators over 0..k + 1.
std::vector<unsigned char> oneNameImage(const std::string& key)
{
    ArchiveBuilder builder;
    LayerBuilder& layer = builder.motion("chara", "idle", 10.0f).layer("mesh", LAYER_TYPE_OBJECT);
    const std::vector<float> meshes = meshRun(3, 0.0f);
    for (int k = 0; k < 1024; ++k)
        meshCombinator(layer, key, 0.0f, static_cast<float>(k + 1), meshes);
    return sharedImage(builder);
}

// Motion "idle": 64 motion layers; motion "inner": a mesh layer of 64
// combinators, each on a stream of its own of `meshes` meshes.
std::vector<unsigned char> restartImage(int meshes)
{
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", 10.0f);
    for (int m = 0; m < 64; ++m)
        idle.layer("m" + std::to_string(m), LAYER_TYPE_MOTION);
    LayerBuilder& layer = builder.motion("chara", "inner", 10.0f).layer("mesh", LAYER_TYPE_OBJECT);
    for (int k = 0; k < 64; ++k)
        meshCombinator(layer, "v", 0.0f, 1.0f, meshRun(meshes, static_cast<float>(k)));
    return builder.image();
}

struct Archive {
    explicit Archive(std::vector<unsigned char> bytes) : image(std::move(bytes)), archive(image, nullptr)
    {
        manager.RegisterArchive(&archive);
    }
    ~Archive() { manager.UnregisterArchive(&archive); }
    std::vector<unsigned char> image;
    KVDObject archive;
    frame_bench::BenchResourceManager manager;
};

// A player made and stepped three frames; its peak of live table bytes
// above what lived before.
std::size_t createAndStep(Archive& source, std::size_t* entries)
{
    const std::size_t base = ByteCount::live;
    ByteCount::peak = base;
    auto* player = new MMotionPlayer(&source.manager, nullptr, motion::string("chara"));
    player->Show();
    player->Play("idle", 0);
    for (int i = 0; i < 3; ++i)
        player->Progress(1.0f);
    *entries = 0;
    if (const MMeshCombinator* combinator = player->GetMeshCombinatorIfAny()) {
        for (const MMotionPlayer::LayerInfo& layer : player->GetLayers()) {
            if (const MMeshCombinator::LayerOperator* op = combinator->GetLayerOperator(&layer))
                *entries += op->entries.size();
        }
    }
    delete player;
    return ByteCount::peak - base;
}

void NaNRangeCreate(benchmark::State& state)
{
    ByteCount::Install();
    Archive hostile(nanRangeImage(std::string(60000, 'k')));
    Archive plain(nanRangeImage("k"));
    if (hostile.image.size() > 65536) {
        state.SkipWithError("the hostile archive is over 64 KB");
        return;
    }
    std::size_t hostileEntries = 0;
    std::size_t plainEntries = 0;
    std::size_t hostilePeak = 0;
    std::size_t plainPeak = 0;
    frame_bench::CompareWithPlain(
        state, 0, [&] { hostilePeak = createAndStep(hostile, &hostileEntries); },
        [&] { plainPeak = createAndStep(plain, &plainEntries); });
    if (hostileEntries != plainEntries || hostileEntries != 65536)
        state.SkipWithError("the two trees do not hold as many combinators");
    state.counters["entries"] = static_cast<double>(hostileEntries);
    state.counters["archive_bytes"] = static_cast<double>(hostile.image.size());
    state.counters["peak_mb_over"] =
        (static_cast<double>(hostilePeak) - static_cast<double>(plainPeak)) / (1024.0 * 1024.0);
}

struct SteppedPlayer {
    SteppedPlayer(Archive& source, const std::string& name) : name(name)
    {
        player = new MMotionPlayer(&source.manager, nullptr, motion::string("chara"));
        player->Show();
        player->SetVariable(name.c_str(), 0.0f, 0);
        player->Play("idle", 0);
        player->Progress(1.0f);
    }
    ~SteppedPlayer() { delete player; }
    void Step()
    {
        value = value > 100.0f ? 0.0f : value + 0.75f;
        player->SetVariable(name.c_str(), value, 0);
        player->Progress(1.0f);
    }
    std::string name;
    float value = 0.0f;
    MMotionPlayer* player = nullptr;
};

void OneNameSteps(benchmark::State& state)
{
    ByteCount::Install();
    const std::string longName(16000, 'v');
    Archive hostileArchive(oneNameImage(longName));
    Archive plainArchive(oneNameImage("v"));
    SteppedPlayer hostile(hostileArchive, longName);
    SteppedPlayer plain(plainArchive, "v");
    const MMeshCombinator* a = hostile.player->GetMeshCombinatorIfAny();
    const MMeshCombinator* b = plain.player->GetMeshCombinatorIfAny();
    if (a == nullptr || b == nullptr || a->GetVariables().size() != 1 || b->GetVariables().size() != 1 ||
        a->GetVariables().begin()->second.operators.size() != b->GetVariables().begin()->second.operators.size()) {
        state.SkipWithError("the two trees do not hold as many operators");
        return;
    }
    frame_bench::CompareWithPlain(state, 0, [&] { hostile.Step(); }, [&] { plain.Step(); });
    state.counters["operators"] = static_cast<double>(a->GetVariables().begin()->second.operators.size());
    state.counters["archive_bytes"] = static_cast<double>(hostileArchive.image.size());
}

struct RestartingTree {
    explicit RestartingTree(Archive& source) : source(source)
    {
        player = new MMotionPlayer(&source.manager, nullptr, motion::string("chara"));
        player->Show();
        player->Play("idle", 0);
        player->Progress(1.0f);
        // The top player's layers come first in the tree's numbering.
        for (std::size_t i = 1; i < player->GetLayers().size(); ++i) {
            if (MMotionPlayer* child = player->GetMotion(static_cast<int>(i)))
                children.push_back(child);
        }
    }
    ~RestartingTree() { delete player; }
    void Step()
    {
        const KVDValue inner = source.archive.root()["object"]["chara"]["motion"]["inner"];
        for (MMotionPlayer* child : children)
            child->LoadMotionTree(inner);
        player->Progress(1.0f);
    }
    std::size_t Entries() const
    {
        std::size_t n = 0;
        const MMeshCombinator* combinator = player->GetMeshCombinatorIfAny();
        for (MMotionPlayer* child : children) {
            for (const MMotionPlayer::LayerInfo& layer : child->GetLayers()) {
                if (const MMeshCombinator::LayerOperator* op = combinator->GetLayerOperator(&layer))
                    n += op->entries.size();
            }
        }
        return n;
    }
    Archive& source;
    MMotionPlayer* player = nullptr;
    std::vector<MMotionPlayer*> children;
};

void RestartingChildren(benchmark::State& state)
{
    ByteCount::Install();
    Archive hostileArchive(restartImage(300));
    Archive plainArchive(restartImage(1));
    RestartingTree hostile(hostileArchive);
    RestartingTree plain(plainArchive);
    hostile.Step();
    plain.Step();
    if (hostile.children.size() != 64 || hostile.Entries() != plain.Entries() || hostile.Entries() != 64u * 64u) {
        state.SkipWithError("the two trees do not hold as many combinators");
        return;
    }
    frame_bench::CompareWithPlain(state, 0, [&] { hostile.Step(); }, [&] { plain.Step(); });
    state.counters["entries"] = static_cast<double>(hostile.Entries());
    state.counters["meshes_checked"] =
        static_cast<double>(hostile.player->GetMeshCombinatorIfAny()->GetWork().meshesChecked);
}

} // namespace

BENCHMARK(NaNRangeCreate)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(OneNameSteps)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(RestartingChildren)->UseManualTime()->Unit(benchmark::kMicrosecond);
