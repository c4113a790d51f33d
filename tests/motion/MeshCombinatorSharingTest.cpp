// Mesh combinators that share what the archive stores once: one long
// variable name, one raw-mesh stream, listed by many combinators, layers and
// players. What they cost is counted: bytes taken, names and values looked
// up, raw meshes checked.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "MeshUtils/MMeshUtils.h"
#include "Zantrel/MMeshCombinator.h"
#include "foundation/MemoryHooks.h"
#include "kvd/KVDWriterObject.h"
#include "motion/MotionPlayerFixture.h"
#include "support/CountingPair.h"

namespace {

using Patch = std::vector<float>;
using BytePair = orvel_test::CountingPair<58>;

Patch shiftedMesh(float dx, float dy)
{
    Patch patch(32);
    for (int i = 0; i < 16; ++i) {
        patch[2 * i] = static_cast<float>(i & 3) / 3.0f + dx;
        patch[2 * i + 1] = static_cast<float>(i >> 2) / 3.0f + dy;
    }
    return patch;
}

// count meshes, the k-th shifted by first + k.
Patch meshRun(int count, float first)
{
    Patch all;
    for (int k = 0; k < count; ++k) {
        const Patch mesh = shiftedMesh(first + static_cast<float>(k), 0.5f * first);
        all.insert(all.end(), mesh.begin(), mesh.end());
    }
    return all;
}

// Motion "idle" of a shared image: a mesh layer listed `layers` times, whose
// combinator list lists one combinator `entries` times.
std::vector<unsigned char> repeatedCombinatorImage(const std::string& key, float rangeBegin, float rangeEnd,
                                                   int entries, int layers)
{
    LayerBuilder leaf("leaf", LAYER_TYPE_OBJECT);
    const KVDWriterValue element = meshCombinator(leaf, key, rangeBegin, rangeEnd, meshRun(3, 0.0f));
    for (int i = 1; i < entries; ++i)
        leaf.node()["meshCombinator"]["combinatorList"].add(element);
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", 10.0f);
    idle.finish();
    for (int i = 0; i < layers; ++i)
        idle.node()["layer"].add(leaf.node());
    KVDWriterObject writer;
    writer.setShare(true);
    return writer.createImage(builder.root(), nullptr, 0);
}

struct LoadCost {
    unsigned long long bytes = 0;
    MMeshCombinator::Work work;
    std::size_t operators = 0;
    std::size_t nameBytes = 0;
    std::size_t entries = 0;
};

// Loads "idle" of the image through a counting allocation pair.
LoadCost loadCost(const std::vector<unsigned char>& image, const std::string& key)
{
    LoadCost cost;
    auto archive = openArchive(image);
    StubResourceManager manager;
    manager.RegisterArchive(archive.get());
    PlayerPtr player = makePlayer(manager);
    player->SetVariable(key.c_str(), 0.5f, 0);
    const unsigned long long before = BytePair::bytes;
    player->LoadMotionTree(motionOf(*archive, "chara", "idle"));
    cost.bytes = BytePair::bytes - before;
    const MMeshCombinator& combinator = *player->GetMeshCombinatorIfAny();
    cost.work = combinator.GetWork();
    for (const auto& group : combinator.GetVariables()) {
        cost.nameBytes += group.first.size();
        cost.operators += group.second.operators.size();
    }
    for (const MMotionPlayer::LayerInfo& layer : player->GetLayers()) {
        if (const MMeshCombinator::LayerOperator* op = combinator.GetLayerOperator(&layer))
            cost.entries += op->entries.size();
    }
    return cost;
}

} // namespace

// 4,096 combinators (64 in each of 64 layers) whose range has a NaN, all
// naming one variable of 8,192 bytes. Each made an operator of its own with
// its own copy of the name: 4,096 x 8,193 = 33.6 MB. Now the name is stored
// once and such a combinator makes no operator: loading takes no more than
// the same image with a one-byte name, give or take two copies of the name.
TEST(MeshCombinatorSharing, ARangeWithANaNTakesNoMemoryOfItsOwn)
{
    const std::string longKey(8192, 'k');
    const std::vector<unsigned char> hostile = repeatedCombinatorImage(longKey, NAN, 1.0f, 64, 64);
    const std::vector<unsigned char> plain = repeatedCombinatorImage("k", NAN, 1.0f, 64, 64);
    ASSERT_LT(hostile.size(), 16384u);
    ASSERT_EQ(liveHookBlocks(), 0u);
    ASSERT_TRUE(SetMemoryHooks(MemoryHooks{BytePair::Alloc, BytePair::Free}));
    const LoadCost longCost = loadCost(hostile, longKey);
    const LoadCost shortCost = loadCost(plain, "k");
    EXPECT_TRUE(SetMemoryHooks(MemoryHooks{nullptr, nullptr}));

    EXPECT_EQ(longCost.entries, 4096u);
    EXPECT_EQ(longCost.operators, 0u);
    EXPECT_EQ(longCost.nameBytes, 8192u);
    EXPECT_EQ(longCost.work.namesLookedUp, 1u);
    EXPECT_LE(longCost.bytes, shortCost.bytes + 2u * 8193u);
}

// The same with a comparable range: one operator for all 4,096 entries, and
// its name stored once.
TEST(MeshCombinatorSharing, OneOperatorStoresItsNameOnce)
{
    const std::string longKey(8192, 'k');
    ASSERT_EQ(liveHookBlocks(), 0u);
    ASSERT_TRUE(SetMemoryHooks(MemoryHooks{BytePair::Alloc, BytePair::Free}));
    const LoadCost longCost = loadCost(repeatedCombinatorImage(longKey, 0.0f, 1.0f, 64, 64), longKey);
    const LoadCost shortCost = loadCost(repeatedCombinatorImage("k", 0.0f, 1.0f, 64, 64), "k");
    EXPECT_TRUE(SetMemoryHooks(MemoryHooks{nullptr, nullptr}));
    EXPECT_EQ(longCost.entries, 4096u);
    EXPECT_EQ(longCost.operators, 1u);
    EXPECT_EQ(longCost.nameBytes, 8192u);
    EXPECT_EQ(longCost.work.namesLookedUp, 1u);
    EXPECT_EQ(longCost.work.valuesLookedUp, 1u);
    EXPECT_LE(longCost.bytes, shortCost.bytes + 2u * 8193u);
}

// 512 combinators with ranges of their own over one name of 4,096 bytes,
// which the player holds a value of: every look-up of the value compares
// the whole name. It was looked up per operator, at the load and at each
// of 32 steps: 512 x 33 = 16,896 look-ups, 69 MB of name compared. Now once
// at the load and once a step: 33.
TEST(MeshCombinatorSharing, OperatorsOfOneNameLookItsValueUpOnceAStep)
{
    const std::string longKey(4096, 'v');
    const int operators = 512;
    ArchiveBuilder builder;
    LayerBuilder& layer = builder.motion("chara", "idle", 10.0f).layer("mesh", LAYER_TYPE_OBJECT);
    const Patch meshes = meshRun(3, 0.0f);
    for (int k = 0; k < operators; ++k)
        meshCombinator(layer, longKey, 0.0f, static_cast<float>(k + 1), meshes);
    auto archive = openArchive(builder.image());
    StubResourceManager manager;
    manager.RegisterArchive(archive.get());
    PlayerPtr player = makePlayer(manager);
    player->SetVariable(longKey.c_str(), 0.25f, 0);
    player->LoadMotionTree(motionOf(*archive, "chara", "idle"));
    MMeshCombinator& combinator = *player->GetMeshCombinatorIfAny();
    ASSERT_EQ(combinator.GetVariables().size(), 1u);
    EXPECT_EQ(combinator.GetVariables().begin()->second.operators.size(), static_cast<std::size_t>(operators));
    EXPECT_EQ(combinator.GetWork().namesLookedUp, 1u);
    EXPECT_EQ(combinator.GetWork().valuesLookedUp, 1u);

    const int steps = 32;
    for (int s = 0; s < steps; ++s) {
        player->SetVariable(longKey.c_str(), static_cast<float>(s) * 1.5f, 0);
        combinator.Step();
    }
    EXPECT_EQ(combinator.GetWork().valuesLookedUp, static_cast<std::size_t>(1 + steps));
    // Each operator still went its own way.
    const MMeshCombinator::LayerOperator& layerOp = *combinator.GetLayerOperator(&player->GetLayers()[1]);
    const float value = static_cast<float>(steps - 1) * 1.5f;
    for (int k = 0; k < operators; ++k) {
        const MMeshCombinator::VariableOperator& op = *layerOp.entries[static_cast<std::size_t>(k)].op;
        EXPECT_EQ(op.rangeEnd, static_cast<float>(k + 1));
        EXPECT_EQ(op.index, MMeshCombinator::MeshPosition(value, 0.0f, static_cast<float>(k + 1), 3));
    }
}

// A child player restarted 32 times, whose mesh layer has 64 combinators,
// each on a stream of its own of 64 meshes. Each restart emptied what was
// known of the streams and checked them all again: 33 x 64 x 64 = 135,168
// meshes. Now each stream is checked once while its archive is registered:
// 4,096; and the name, shared by all, is looked up once.
TEST(MeshCombinatorSharing, RestartsCheckEachStreamOnce)
{
    const int entries = 64;
    const int meshes = 64;
    const int restarts = 32;
    ArchiveBuilder builder;
    builder.motion("chara", "idle", 10.0f).layer("m", LAYER_TYPE_MOTION);
    LayerBuilder& layer = builder.motion("chara", "inner", 10.0f).layer("mesh", LAYER_TYPE_OBJECT);
    for (int k = 0; k < entries; ++k)
        meshCombinator(layer, "v", 0.0f, 1.0f, meshRun(meshes, static_cast<float>(k)));
    auto archive = openArchive(builder.image());
    StubResourceManager manager;
    manager.RegisterArchive(archive.get());
    PlayerPtr player = makePlayer(manager);
    player->LoadMotionTree(motionOf(*archive, "chara", "idle"));
    MMotionPlayer* child = player->GetMotion(1);
    ASSERT_NE(child, nullptr);
    for (int r = 0; r <= restarts; ++r) {
        player->SetVariable("v", static_cast<float>(r % 5) * 0.25f, 0);
        child->LoadMotionTree(motionOf(*archive, "chara", "inner"));
    }
    const MMeshCombinator& combinator = *player->GetMeshCombinatorIfAny();
    EXPECT_EQ(combinator.GetWork().meshesChecked, static_cast<std::size_t>(entries * meshes));
    EXPECT_EQ(combinator.GetWork().namesLookedUp, 1u);
    EXPECT_EQ(combinator.GetLayerOperator(&child->GetLayers()[1])->entries.size(),
              static_cast<std::size_t>(entries));
}

namespace {

// A combinator as the random archive writes it.
struct ElementSpec {
    std::string key;
    float rangeBegin;
    float rangeEnd;
    int stream;    // into RandomTree::streams
    int meshCount; // at most the stream's meshes
    int neutralIndex;
};

// The combinators the old registration kept: one operator per distinct
// (name, range, count) of comparable range, never removed, and one of its
// own, on position 0 for good, per combinator whose range has a NaN.
class PlainCombinator {
public:
    struct Op {
        std::string key;
        float rangeBegin;
        float rangeEnd;
        int meshCount;
        float index;
    };
    struct Entry {
        const ElementSpec* spec;
        std::size_t op;
        Patch current = Patch(32, 0.0f);
        Patch previous = Patch(32, 0.0f);
        bool atNeutral = false;
    };

    PlainCombinator(const MMotionPlayer& owner, const std::vector<Patch>& streams) : owner(owner), streams(streams) {}

    float valueOf(const std::string& key) const
    {
        const auto& values = owner.GetVariableValues();
        auto found = values.find(motion::string(key.c_str()));
        return found != values.end() ? found->second : 0.0f;
    }

    void update(Entry& entry, float x) const
    {
        const int last = entry.spec->meshCount - 1;
        int i = static_cast<int>(x);
        float f = x - static_cast<float>(i);
        if (i >= last) {
            i = last;
            f = 0.0f;
        }
        const float* a = streams[entry.spec->stream].data() + 32 * i;
        if (std::fabs(f) < 1.1920929e-7f)
            entry.current.assign(a, a + 32);
        else
            MMeshUtils::LerpBezierPatch(entry.current.data(), a, a + 32, f);
        entry.atNeutral = entry.spec->neutralIndex == i && std::fabs(f) < 1.1920929e-7f;
    }

    void registerLayer(const MMotionPlayer::LayerInfo* layer, const std::vector<const ElementSpec*>& kept)
    {
        std::vector<Entry>& entries = layers[layer];
        for (const ElementSpec* spec : kept) {
            std::size_t found = ops.size();
            const bool comparable = !std::isnan(spec->rangeBegin) && !std::isnan(spec->rangeEnd);
            for (std::size_t o = 0; comparable && o < ops.size(); ++o) {
                const Op& op = ops[o];
                if (op.key == spec->key && op.rangeBegin == spec->rangeBegin && op.rangeEnd == spec->rangeEnd &&
                    op.meshCount == spec->meshCount) {
                    found = o;
                    break;
                }
            }
            if (found == ops.size()) {
                ops.push_back(Op{spec->key, spec->rangeBegin, spec->rangeEnd, spec->meshCount,
                                 MMeshCombinator::MeshPosition(valueOf(spec->key), spec->rangeBegin, spec->rangeEnd,
                                                               spec->meshCount)});
            }
            entries.push_back(Entry{spec, found});
            update(entries.back(), ops[found].index);
        }
    }

    void step()
    {
        for (std::size_t o = 0; o < ops.size(); ++o) {
            Op& op = ops[o];
            const float x = MMeshCombinator::MeshPosition(valueOf(op.key), op.rangeBegin, op.rangeEnd, op.meshCount);
            if (x == op.index)
                continue;
            op.index = x;
            for (auto& layer : layers) {
                for (Entry& entry : layer.second) {
                    if (entry.op == o) {
                        std::swap(entry.current, entry.previous);
                        update(entry, x);
                    }
                }
            }
        }
    }

    void range(const std::string& key, float* min, float* max) const
    {
        for (const Op& op : ops) {
            if (op.key != key)
                continue;
            *min = std::fmin(*min, std::fmin(op.rangeBegin, op.rangeEnd));
            *max = std::fmax(*max, std::fmax(op.rangeBegin, op.rangeEnd));
        }
    }

    const MMotionPlayer& owner;
    const std::vector<Patch>& streams;
    std::vector<Op> ops;
    std::map<const MMotionPlayer::LayerInfo*, std::vector<Entry>> layers;
};

// A random archive: "idle" with mesh layers and motion layers, and "inner0"
// to "inner2" with mesh layers for the children; every mesh layer has a
// label of its own and random combinators over shared names and streams.
struct RandomTree {
    std::vector<Patch> streams;
    std::vector<int> finite; // leading finite meshes of each stream
    std::map<std::string, std::vector<ElementSpec>> specs;
    std::vector<std::string> keys;
    std::vector<unsigned char> image;
    int motionLayers = 0;

    explicit RandomTree(std::mt19937& random)
    {
        keys = {"a", "b", std::string(300, 'k'), std::string(299, 'k') + "j", ""};
        streams = {meshRun(3, 0.0f), meshRun(4, 10.0f), meshRun(2, -5.0f), meshRun(4, 20.0f)};
        finite = {3, 4, 2, 2};
        streams[3][2 * 32 + 5] = NAN;
        const std::vector<std::pair<float, float>> ranges = {
            {0.0f, 1.0f},  {1.0f, -2.0f}, {0.0f, 0.0f},   {NAN, 1.0f},  {-3.0f, NAN},  {NAN, NAN},
            {-1.0f, 3.0f}, {0.0f, 1.0f},  {NAN, -0.0f},   {0.0f, NAN},  {-0.0f, 1.0f}, {-2.0f, 0.0f},
            {NAN, 0.0f},   {-0.0f, NAN},  {-0.0f, -0.0f}, {1.0f, -0.0f}};
        auto uniform = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        ArchiveBuilder builder;
        auto addMeshLayer = [&](MotionBuilder& motion, const std::string& label) {
            LayerBuilder& layer = motion.layer(label, LAYER_TYPE_OBJECT);
            std::vector<ElementSpec>& list = specs[label];
            const int count = 1 + uniform(6);
            for (int c = 0; c < count; ++c) {
                const auto& range = ranges[static_cast<std::size_t>(uniform(static_cast<int>(ranges.size())))];
                ElementSpec spec{keys[static_cast<std::size_t>(uniform(static_cast<int>(keys.size())))],
                                 range.first,
                                 range.second,
                                 uniform(static_cast<int>(streams.size())),
                                 0,
                                 -1};
                const int meshes = static_cast<int>(streams[static_cast<std::size_t>(spec.stream)].size() / 32);
                spec.meshCount = meshes - uniform(2);
                KVDWriterValue element = meshCombinator(layer, spec.key, written(spec.rangeBegin),
                                                        written(spec.rangeEnd),
                                                        streams[static_cast<std::size_t>(spec.stream)]);
                element["variable"]["meshCount"] = spec.meshCount;
                if (uniform(3) == 0) {
                    spec.neutralIndex = uniform(spec.meshCount);
                    element["neutralIndex"] = spec.neutralIndex;
                }
                list.push_back(spec);
            }
        };
        MotionBuilder& idle = builder.motion("chara", "idle", 10.0f);
        const int topLayers = 1 + uniform(3);
        motionLayers = 1 + uniform(3);
        for (int l = 0; l < topLayers; ++l)
            addMeshLayer(idle, "top" + std::to_string(l));
        for (int m = 0; m < motionLayers; ++m)
            idle.layer("m" + std::to_string(m), LAYER_TYPE_MOTION);
        for (int i = 0; i < 3; ++i) {
            MotionBuilder& inner = builder.motion("chara", "inner" + std::to_string(i), 10.0f);
            const int layers = 1 + uniform(3);
            for (int l = 0; l < layers; ++l)
                addMeshLayer(inner, "inner" + std::to_string(i) + "_" + std::to_string(l));
        }
        image = builder.image();
        // The writer stores both zeros as one code; the reader takes any
        // float's bits, -0 among them.
        unsigned char mark[4];
        std::memcpy(mark, &kNegativeZeroMark, 4);
        const unsigned char negativeZero[4] = {0, 0, 0, 0x80};
        for (std::size_t i = 0; i + 4 <= image.size(); ++i) {
            if (std::memcmp(&image[i], mark, 4) == 0)
                std::memcpy(&image[i], negativeZero, 4);
        }
    }

    // What the writer is given for a bound: -0 as a mark the image then
    // turns into -0.
    static constexpr float kNegativeZeroMark = 1.2345678e-20f;
    static float written(float bound) { return bound == 0.0f && std::signbit(bound) ? kNegativeZeroMark : bound; }

    // The combinators of the layer that the registration keeps.
    std::vector<const ElementSpec*> kept(const MMotionPlayer::LayerInfo& layer) const
    {
        std::vector<const ElementSpec*> list;
        auto found = specs.find(layer.label);
        if (found == specs.end())
            return list;
        for (const ElementSpec& spec : found->second) {
            if (spec.meshCount <= finite[static_cast<std::size_t>(spec.stream)])
                list.push_back(&spec);
        }
        return list;
    }
};

std::vector<MMotionPlayer*> childrenOf(MMotionPlayer& top)
{
    // The top player's layers come first in the tree's numbering.
    std::vector<MMotionPlayer*> children;
    for (std::size_t i = 1; i < top.GetLayers().size(); ++i) {
        if (top.GetLayers()[i].type == LAYER_TYPE_MOTION) {
            if (MMotionPlayer* child = top.GetMotion(static_cast<int>(i)))
                children.push_back(child);
        }
    }
    return children;
}

void registerAll(PlainCombinator& plain, const RandomTree& tree, const MMotionPlayer& player)
{
    for (const MMotionPlayer::LayerInfo& layer : player.GetLayers()) {
        if (layer.meshData != nullptr && layer.meshData->hasMeshCombinator)
            plain.registerLayer(&layer, tree.kept(layer));
    }
}

bool samePatch(const float* actual, const Patch& expected)
{
    return std::memcmp(actual, expected.data(), 32 * sizeof(float)) == 0;
}

// Every registered layer's entries and patch, and every name's range, as the
// old registration gives them.
void expectSameState(MMotionPlayer& top, const PlainCombinator& plain, const RandomTree& tree, int frame)
{
    const MMeshCombinator& combinator = *top.GetMeshCombinatorIfAny();
    std::size_t layers = 0;
    std::vector<MMotionPlayer*> players = childrenOf(top);
    players.push_back(&top);
    for (MMotionPlayer* player : players) {
        for (const MMotionPlayer::LayerInfo& layer : player->GetLayers()) {
            const MMeshCombinator::LayerOperator* layerOp = combinator.GetLayerOperator(&layer);
            auto expected = plain.layers.find(&layer);
            ASSERT_EQ(layerOp != nullptr, expected != plain.layers.end()) << frame << " " << layer.label;
            if (layerOp == nullptr)
                continue;
            ++layers;
            const auto& entries = expected->second;
            ASSERT_EQ(layerOp->entries.size(), entries.size()) << frame << " " << layer.label;
            Patch sum(32, 0.0f);
            Patch magnitude(32, 0.0f);
            bool allNeutral = true;
            for (std::size_t k = 0; k < entries.size(); ++k) {
                const MMeshCombinator::Entry& entry = layerOp->entries[k];
                const PlainCombinator::Entry& want = entries[k];
                const bool comparable = !std::isnan(want.spec->rangeBegin) && !std::isnan(want.spec->rangeEnd);
                ASSERT_EQ(entry.op != nullptr, comparable) << frame;
                if (entry.op != nullptr) {
                    EXPECT_EQ(entry.op->index, plain.ops[want.op].index) << frame;
                }
                EXPECT_TRUE(samePatch(entry.current, want.current)) << frame << " " << layer.label << " " << k;
                EXPECT_TRUE(samePatch(entry.previous, want.previous)) << frame << " " << layer.label << " " << k;
                EXPECT_EQ(entry.atNeutral, want.atNeutral) << frame;
                allNeutral = allNeutral && want.atNeutral;
                for (int v = 0; v < 32; ++v) {
                    sum[v] += want.current[v];
                    magnitude[v] += std::fabs(want.current[v]);
                }
            }
            for (int v = 0; v < 32; ++v)
                EXPECT_LE(std::fabs(layerOp->output[v] - sum[v]), 1e-5f * (magnitude[v] + 1.0f)) << frame;
            const auto& points = layer.meshData->bezier->points;
            if (allNeutral) {
                EXPECT_TRUE(points.empty()) << frame;
            } else {
                ASSERT_EQ(points.size(), 16u) << frame;
                EXPECT_EQ(std::memcmp(points.data(), layerOp->output, 32 * sizeof(float)), 0) << frame;
            }
        }
    }
    EXPECT_EQ(layers, plain.layers.size()) << frame;
    // Bit for bit: a zero bound keeps its sign.
    for (const std::string& key : tree.keys) {
        for (float start : {0.5f, 0.0f, -0.0f}) {
            float min = start;
            float max = start;
            float wantMin = start;
            float wantMax = start;
            combinator.GetVariableRange(motion::string(key.c_str()), &min, &max);
            plain.range(key, &wantMin, &wantMax);
            EXPECT_EQ(std::memcmp(&min, &wantMin, sizeof min), 0) << frame << " " << min << " " << wantMin;
            EXPECT_EQ(std::memcmp(&max, &wantMax, sizeof max), 0) << frame << " " << max << " " << wantMax;
        }
    }
}

} // namespace

// Random combinators over shared names and streams, ranges with a NaN among
// them, under random values, steps, child restarts and releases, and clones:
// at every frame each entry holds what the old registration gave it, bit for
// bit.
TEST(MeshCombinatorSharing, RandomTreesKeepEveryFrame)
{
    std::mt19937 random(5801);
    auto uniform = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const float values[] = {-1.0f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 2.5f, 3.0f, -0.5f};
    int frames = 0;
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        const RandomTree tree(random);
        auto archive = openArchive(tree.image);
        StubResourceManager manager;
        // Every other round on an archive the registry does not know.
        if (round % 2 == 0)
            manager.RegisterArchive(archive.get());
        PlayerPtr top = makePlayer(manager);
        for (int v = 0; v < 2; ++v) {
            const std::string& key = tree.keys[static_cast<std::size_t>(uniform(static_cast<int>(tree.keys.size())))];
            top->SetVariable(key.c_str(), values[uniform(9)], 0);
        }
        top->LoadMotionTree(motionOf(*archive, "chara", "idle"));
        ASSERT_NE(top->GetMeshCombinatorIfAny(), nullptr);
        auto plain = std::make_unique<PlainCombinator>(*top, tree.streams);
        registerAll(*plain, tree, *top);
        auto restart = [&](MMotionPlayer& child) {
            for (const MMotionPlayer::LayerInfo& layer : child.GetLayers())
                plain->layers.erase(&layer);
            const std::string inner = "inner" + std::to_string(uniform(3));
            child.LoadMotionTree(motionOf(*archive, "chara", inner.c_str()));
            registerAll(*plain, tree, child);
        };
        for (MMotionPlayer* child : childrenOf(*top))
            restart(*child);
        expectSameState(*top, *plain, tree, frames++);
        for (int call = 0; call < 60; ++call) {
            const int what = uniform(10);
            if (what < 5) {
                const std::string& key =
                    tree.keys[static_cast<std::size_t>(uniform(static_cast<int>(tree.keys.size())))];
                top->SetVariable(key.c_str(), values[uniform(9)], 0);
                top->GetMeshCombinatorIfAny()->Step();
                plain->step();
            } else if (what < 8) {
                std::vector<MMotionPlayer*> children = childrenOf(*top);
                restart(*children[static_cast<std::size_t>(uniform(static_cast<int>(children.size())))]);
            } else if (what < 9) {
                std::vector<MMotionPlayer*> children = childrenOf(*top);
                MMotionPlayer& child = *children[static_cast<std::size_t>(uniform(static_cast<int>(children.size())))];
                for (const MMotionPlayer::LayerInfo& layer : child.GetLayers())
                    plain->layers.erase(&layer);
                child.ReleaseLayers();
            } else {
                PlayerPtr clone(new MMotionPlayer(*top, nullptr, nullptr));
                top = std::move(clone);
                plain = std::make_unique<PlainCombinator>(*top, tree.streams);
                registerAll(*plain, tree, *top);
                for (MMotionPlayer* child : childrenOf(*top))
                    registerAll(*plain, tree, *child);
            }
            expectSameState(*top, *plain, tree, frames++);
            if (HasFatalFailure() || HasNonfatalFailure())
                return;
        }
    }
    EXPECT_EQ(frames, 24 * 61);
}
