// The mesh combinator: variables pick positions in lists of raw meshes, the
// neighbouring meshes are interpolated and a layer's patch is the sum of its
// combinators' results. Expected patches are computed here from the meshes
// the tests write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "MeshUtils/MMeshUtils.h"
#include "Zantrel/MMeshCombinator.h"
#include "kvd/KVDWriterObject.h"
#include "motion/MotionPlayerFixture.h"
#include "support/TraceCapture.h"

namespace {

using Patch = std::vector<float>;

Patch identityPlus(float dx, float dy)
{
    Patch patch(32);
    for (int i = 0; i < 16; ++i) {
        patch[2 * i] = static_cast<float>(i & 3) / 3.0f + dx;
        patch[2 * i + 1] = static_cast<float>(i >> 2) / 3.0f + dy;
    }
    return patch;
}

std::vector<float> join(const std::vector<Patch>& meshes)
{
    std::vector<float> all;
    for (const Patch& mesh : meshes)
        all.insert(all.end(), mesh.begin(), mesh.end());
    return all;
}

// The layer's mesh points as 32 floats; empty when it has none.
Patch pointsOf(const MMotionPlayer::LayerInfo& layer)
{
    const auto& points = layer.meshData->bezier->points;
    Patch patch;
    for (const Vec2f& p : points) {
        patch.push_back(p.x);
        patch.push_back(p.y);
    }
    return patch;
}

bool withinUlps(float actual, float expected, int ulps)
{
    float low = expected;
    float high = expected;
    for (int k = 0; k < ulps; ++k) {
        low = std::nextafter(low, -INFINITY);
        high = std::nextafter(high, INFINITY);
    }
    return actual >= low && actual <= high;
}

struct Loaded {
    std::unique_ptr<KVDObject> archive;
    StubResourceManager manager;
    PlayerPtr player;
    MMeshCombinator& combinator() const { return *player->GetMeshCombinatorIfAny(); }
    const MMotionPlayer::LayerInfo& layer(int index) const { return player->GetLayers()[index]; }
};

// Loads "idle" of the archive into a top player, after the variables given.
void load(Loaded& loaded, ArchiveBuilder& builder, std::initializer_list<std::pair<const char*, float>> values = {})
{
    loaded.archive = openArchive(builder.image());
    loaded.player = makePlayer(loaded.manager);
    for (const auto& value : values)
        loaded.player->SetVariable(value.first, value.second, 0);
    loaded.player->LoadMotionTree(motionOf(*loaded.archive, "chara", "idle"));
    ASSERT_NE(loaded.player->GetMeshCombinatorIfAny(), nullptr);
}

const std::vector<Patch> kThreeMeshes = {identityPlus(0, 0), identityPlus(1, 0), identityPlus(2, 0)};

} // namespace

// Three raw meshes over 0..1; the stream is written byte-aligned, so the
// meshes are read from unaligned bytes (the sanitizers would catch float
// loads from them).
TEST(MeshCombinator, AValuePicksAndBlendsRawMeshes)
{
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", 10.0f);
    idle.layer("pad", LAYER_TYPE_OBJECT).node()["odd"].setStream("x", 1, 1, 0, 0);
    meshCombinator(idle.layer("mesh", LAYER_TYPE_OBJECT), "v", 0.0f, 1.0f, join(kThreeMeshes), 1);
    Loaded loaded;
    load(loaded, builder, {{"v", 0.5f}});
    const MMotionPlayer::LayerInfo& mesh = loaded.layer(2);
    ASSERT_EQ(loaded.combinator().GetLayerOperator(&mesh)->entries.size(), 1u);
    EXPECT_NE(reinterpret_cast<std::uintptr_t>(loaded.combinator().GetLayerOperator(&mesh)->entries[0].rawMeshes) % 4,
              0u);

    // The value set before the load places the mesh at once.
    EXPECT_TRUE(mesh.meshData->combinatorDriven);
    EXPECT_EQ(pointsOf(mesh), kThreeMeshes[1]);

    const Patch midway = identityPlus(1.5f, 0);
    struct Case {
        float value;
        const Patch* exact;
    } cases[] = {{0.75f, nullptr}, {2.0f, &kThreeMeshes[2]}, {0.5f, &kThreeMeshes[1]}, {-3.0f, &kThreeMeshes[0]}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        loaded.player->SetVariable("v", c.value, 0);
        loaded.combinator().Step();
        const Patch points = pointsOf(mesh);
        if (c.exact != nullptr) {
            EXPECT_EQ(points, *c.exact);
            continue;
        }
        ASSERT_EQ(points.size(), 32u);
        for (int k = 0; k < 32; ++k)
            EXPECT_TRUE(withinUlps(points[k], midway[k], 1)) << k << ": " << points[k] << " vs " << midway[k];
    }

    // A value that stays put changes nothing, not even frameChanged.
    MMotionPlayer::LayerInfo& writable = const_cast<MMotionPlayer::LayerInfo&>(mesh);
    writable.frameChanged = false;
    loaded.combinator().Step();
    EXPECT_FALSE(mesh.frameChanged);
    loaded.player->SetVariable("v", 0.25f, 0);
    loaded.combinator().Step();
    EXPECT_TRUE(mesh.frameChanged);
}

// On its neutral mesh a layer is drawn undeformed (no points); an empty
// range stays on the first mesh instead of dividing by zero.
TEST(MeshCombinator, NeutralMeshesAndEmptyRanges)
{
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", 10.0f);
    LayerBuilder& neutral = idle.layer("neutral", LAYER_TYPE_OBJECT);
    meshCombinator(neutral, "v", 0.0f, 1.0f, join(kThreeMeshes))["neutralIndex"] = 1;
    meshCombinator(neutral, "w", 0.0f, 1.0f, join(kThreeMeshes))["neutralIndex"] = 0;
    meshCombinator(idle.layer("flat", LAYER_TYPE_OBJECT), "v", 3.0f, 3.0f, join(kThreeMeshes));
    meshCombinator(idle.layer("nan", LAYER_TYPE_OBJECT), "v", NAN, 1.0f, join(kThreeMeshes));
    meshCombinator(idle.layer("infinite", LAYER_TYPE_OBJECT), "v", -INFINITY, INFINITY, join(kThreeMeshes));
    Loaded loaded;
    load(loaded, builder, {{"v", 0.5f}});
    const MMotionPlayer::LayerInfo& both = loaded.layer(1);
    const MMotionPlayer::LayerInfo& flat = loaded.layer(2);

    EXPECT_TRUE(both.meshData->combinatorDriven);
    EXPECT_TRUE(pointsOf(both).empty());
    EXPECT_EQ(pointsOf(flat), kThreeMeshes[0]);

    // Off neutral, the patch is the sum of both entries' meshes.
    loaded.player->SetVariable("w", 1.0f, 0);
    loaded.combinator().Step();
    Patch sum(32);
    for (int k = 0; k < 32; ++k)
        sum[k] = kThreeMeshes[1][k] + kThreeMeshes[2][k];
    EXPECT_EQ(pointsOf(both), sum);
    loaded.player->SetVariable("v", 100.0f, 0);
    loaded.combinator().Step();
    EXPECT_EQ(pointsOf(flat), kThreeMeshes[0]);
    // Ranges that are not finite give no position either.
    EXPECT_EQ(pointsOf(loaded.layer(3)), kThreeMeshes[0]);
    EXPECT_EQ(pointsOf(loaded.layer(4)), kThreeMeshes[0]);
}

// Layers whose combinators use the same variable, range and count share one
// operator; the others get their own. Unregistering one layer leaves the
// others driven.
TEST(MeshCombinator, LayersShareOperators)
{
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", 10.0f);
    for (const char* label : {"a", "b", "c"})
        meshCombinator(idle.layer(label, LAYER_TYPE_OBJECT), "v", 0.0f, 1.0f, join(kThreeMeshes));
    meshCombinator(idle.layer("d", LAYER_TYPE_OBJECT), "v", 1.0f, -2.0f, join(kThreeMeshes));
    Loaded loaded;
    load(loaded, builder);
    ASSERT_EQ(loaded.combinator().GetVariables().size(), 1u);
    EXPECT_EQ(loaded.combinator().GetVariables().begin()->second.operators.size(), 2u);
    float min = 0.0f;
    float max = 0.0f;
    EXPECT_TRUE(loaded.player->GetVariableRange("v", &min, &max));
    EXPECT_EQ(min, -2.0f);
    EXPECT_EQ(max, 1.0f);

    auto* first = const_cast<MMotionPlayer::LayerInfo*>(&loaded.layer(1));
    loaded.combinator().UnregisterLayer(first);
    loaded.player->SetVariable("v", 1.0f, 0);
    loaded.combinator().Step();
    EXPECT_EQ(pointsOf(loaded.layer(1)), kThreeMeshes[0]);
    EXPECT_EQ(pointsOf(loaded.layer(2)), kThreeMeshes[2]);
    EXPECT_EQ(pointsOf(loaded.layer(3)), kThreeMeshes[2]);
    // 1 is at t = 0 of the reversed range.
    EXPECT_EQ(pointsOf(loaded.layer(4)), kThreeMeshes[0]);

    loaded.player->ReleaseLayers();
    EXPECT_EQ(loaded.combinator().GetLayerCount(), 0u);
    for (const auto& group : loaded.combinator().GetVariables()) {
        for (const auto& op : group.second.operators)
            EXPECT_TRUE(op.entries.empty());
    }
}

// The layers of child players register with the top player's combinator
// and follow the top player's variables; they leave it with their player.
TEST(MeshCombinator, ChildPlayersUseTheTopPlayersCombinator)
{
    ArchiveBuilder builder;
    builder.motion("chara", "idle", 10.0f).layer("m", LAYER_TYPE_MOTION);
    meshCombinator(builder.motion("chara", "inner", 10.0f).layer("mesh", LAYER_TYPE_OBJECT), "v", 0.0f, 1.0f,
                   join(kThreeMeshes));
    auto archive = openArchive(builder.image());
    StubResourceManager manager;
    PlayerPtr player = makePlayer(manager);
    player->LoadMotionTree(motionOf(*archive, "chara", "idle"));
    MMotionPlayer* child = player->GetMotion(1);
    ASSERT_NE(child, nullptr);
    child->SetVariable("v", 1.0f, 0);
    child->LoadMotionTree(motionOf(*archive, "chara", "inner"));
    EXPECT_EQ(child->GetMeshCombinatorIfAny(), nullptr);
    MMeshCombinator* combinator = player->GetMeshCombinatorIfAny();
    ASSERT_NE(combinator, nullptr);
    EXPECT_EQ(pointsOf(child->GetLayers()[1]), kThreeMeshes[0]);

    player->SetVariable("v", 0.5f, 0);
    combinator->Step();
    EXPECT_EQ(pointsOf(child->GetLayers()[1]), kThreeMeshes[1]);

    player->ReleaseLayers();
    EXPECT_EQ(combinator->GetLayerCount(), 0u);
}

// Combinators whose raw meshes are not all there are skipped with a trace
// line; the layer's other combinators still work.
TEST(MeshCombinator, BrokenCombinatorsAreSkipped)
{
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", 10.0f);
    LayerBuilder& layer = idle.layer("mesh", LAYER_TYPE_OBJECT);
    meshCombinator(layer, "v", 0.0f, 1.0f, join(kThreeMeshes))["variable"]["meshCount"] = 0;
    meshCombinator(layer, "v", 0.0f, 1.0f, join(kThreeMeshes))["variable"]["meshCount"] = -1;
    meshCombinator(layer, "v", 0.0f, 1.0f, join(kThreeMeshes))["variable"]["meshCount"] = 4;
    meshCombinator(layer, "v", 0.0f, 1.0f, join(kThreeMeshes))["variable"]["meshCount"] = 0x7FFFFFFF;
    meshCombinator(layer, "v", 0.0f, 1.0f, join(kThreeMeshes))["rawMeshList"] = "text";
    meshCombinator(layer, "v", 0.0f, 1.0f, join(kThreeMeshes))["rawMeshList"].clear();
    meshCombinator(layer, "v", 0.0f, 1.0f, join(kThreeMeshes));
    Loaded loaded;
    TraceCapture trace;
    load(loaded, builder, {{"v", 1.0f}});
    EXPECT_TRUE(trace.stops().empty());
#if ORVEL_TRACE
    EXPECT_TRUE(trace.has("mesh combinator 0 of layer 'mesh' skipped: meshCount 0, rawMeshList of 384 bytes.\n"));
    EXPECT_TRUE(trace.has("mesh combinator 2 of layer 'mesh' skipped: meshCount 4, rawMeshList of 384 bytes.\n"));
    EXPECT_TRUE(trace.has("mesh combinator 5 of layer 'mesh' skipped: meshCount 3, rawMeshList of 0 bytes.\n"));
#endif
    ASSERT_EQ(loaded.combinator().GetLayerOperator(&loaded.layer(1))->entries.size(), 1u);
    EXPECT_EQ(pointsOf(loaded.layer(1)), kThreeMeshes[2]);
}

// Raw meshes with a value that is not finite are refused (one would poison
// the running sum for good); so is a combinator whose later meshes are bad,
// while one that uses only the good meshes before them is kept.
TEST(MeshCombinator, NonFiniteRawMeshesAreRefused)
{
    Patch infinite = kThreeMeshes[1];
    infinite[7] = INFINITY;
    Patch nan = kThreeMeshes[2];
    nan[30] = NAN;
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", 10.0f);
    LayerBuilder& layer = idle.layer("mesh", LAYER_TYPE_OBJECT);
    meshCombinator(layer, "v", 0.0f, 1.0f, join({kThreeMeshes[0], infinite, kThreeMeshes[2]}));
    meshCombinator(layer, "v", 0.0f, 1.0f, join({kThreeMeshes[0], kThreeMeshes[1], nan}));
    meshCombinator(layer, "v", 0.0f, 1.0f, join({kThreeMeshes[0], kThreeMeshes[1], nan}))["variable"]["meshCount"] = 2;
    meshCombinator(layer, "v", 0.0f, 1.0f, join(kThreeMeshes));
    Loaded loaded;
    TraceCapture trace;
    load(loaded, builder, {{"v", 1.0f}});
#if ORVEL_TRACE
    EXPECT_TRUE(trace.has("mesh combinator 0 of layer 'mesh' skipped: raw mesh 1 is not finite.\n"));
    EXPECT_TRUE(trace.has("mesh combinator 1 of layer 'mesh' skipped: raw mesh 2 is not finite.\n"));
    EXPECT_EQ(trace.lines().size(), 2u);
#endif
    ASSERT_EQ(loaded.combinator().GetLayerOperator(&loaded.layer(1))->entries.size(), 2u);
    Patch sum(32);
    for (int k = 0; k < 32; ++k)
        sum[k] = kThreeMeshes[1][k] + kThreeMeshes[2][k];
    EXPECT_EQ(pointsOf(loaded.layer(1)), sum);
}

// A sum that overflows is recomputed in full while it is not finite, so
// that it comes back once the entries that overflowed it move, even when
// too few of them move for a full sum to be due.
TEST(MeshCombinator, AnOverflowingSumRecovers)
{
    const Patch big(32, 3e38f);
    const Patch zero(32, 0.0f);
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", 10.0f);
    LayerBuilder& layer = idle.layer("mesh", LAYER_TYPE_OBJECT);
    meshCombinator(layer, "a", 0.0f, 1.0f, join({big, zero}));
    meshCombinator(layer, "b", 0.0f, 1.0f, join({big}));
    meshCombinator(layer, "c", 0.0f, 1.0f, join({zero}));
    meshCombinator(layer, "d", 0.0f, 1.0f, join({zero}));
    Loaded loaded;
    load(loaded, builder);
    EXPECT_EQ(pointsOf(loaded.layer(1)), Patch(32, INFINITY));
    for (int round = 0; round < 2; ++round) {
        loaded.player->SetVariable("a", 1.0f, 0);
        loaded.combinator().Step();
        EXPECT_EQ(pointsOf(loaded.layer(1)), big) << round;
        loaded.player->SetVariable("a", 0.0f, 0);
        loaded.combinator().Step();
        EXPECT_EQ(pointsOf(loaded.layer(1)), Patch(32, INFINITY)) << round;
    }
}

// Five combinators of one layer, each between a zero mesh and a mesh of one
// value; one variable moves per step, so that the patch is kept by
// differences. A huge value that comes and goes, or two whose sum
// overflows, must leave the patch the plain sum of what the entries hold
// now, not the sum less what the huge one swallowed.
TEST(MeshCombinator, AHugeEntryThatLeavesTakesNothingWithIt)
{
    const struct {
        const char* name;
        float values[5];
        std::vector<int> moves; // entry k to its value mesh, ~k back to zero
    } cases[] = {
        {"1e8", {1e8f, 1.0f, 1.0f, 1.0f, 1.0f}, {1, 0, ~0, 2, 3}},
        {"3e38 + 3e38", {3e38f, 3e38f, 1.0f, 1.0f, 1.0f}, {2, 0, 1, ~0, ~1, 3, 4}},
        {"0.3 beside -1e30", {-1e30f, 0.3f, 0.1f, 0.7f, 1.0f}, {1, 0, 2, ~0, 3, 0, ~1, ~0}},
    };
    const Patch zero(32, 0.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ArchiveBuilder builder;
        MotionBuilder& idle = builder.motion("chara", "idle", 10.0f);
        LayerBuilder& layer = idle.layer("mesh", LAYER_TYPE_OBJECT);
        const char* keys[5] = {"a", "b", "c", "d", "e"};
        for (int k = 0; k < 5; ++k)
            meshCombinator(layer, keys[k], 0.0f, 1.0f, join({zero, Patch(32, c.values[k])}));
        Loaded loaded;
        load(loaded, builder);
        bool on[5] = {};
        for (int move : c.moves) {
            const int k = move < 0 ? ~move : move;
            on[k] = move >= 0;
            loaded.player->SetVariable(keys[k], on[k] ? 1.0f : 0.0f, 0);
            loaded.combinator().Step();
            float sum = 0.0f;
            for (int e = 0; e < 5; ++e)
                sum += on[e] ? c.values[e] : 0.0f;
            EXPECT_EQ(pointsOf(loaded.layer(1)), Patch(32, sum)) << "after move " << move;
        }
    }
}

namespace {

// The largest distance a layer's patch may keep from the full float sum of
// its entries' patches, per value: this many times 2^-24 times the sum of
// the entries' magnitudes at that value (the scale of the full sum's own
// rounding), over any number of steps. For a layer of n combinators the
// bound is 2(n - 1) + 64 units of the value itself, and so barely more of
// its entries' magnitudes: 78 for the eight here.
constexpr double kDriftTolerance = 80.0;

// One combinator as the tests see it: its variable, range and raw meshes.
struct Blend {
    std::string key;
    float begin;
    float end;
    std::vector<Patch> meshes;
};

// The entry's patch for a value, blended as the combinator blends it.
const float* blendOf(const Blend& c, float value, Patch& scratch)
{
    float t = c.end != c.begin ? (value - c.begin) / (c.end - c.begin) : 0.0f;
    t = std::max(0.0f, std::min(1.0f, t));
    const float x = static_cast<float>(c.meshes.size() - 1) * t;
    const std::size_t i = static_cast<std::size_t>(x);
    const float f = x - static_cast<float>(i);
    if (f == 0.0f)
        return c.meshes[i].data();
    scratch.resize(32);
    for (int k = 0; k < 32; ++k)
        scratch[k] = c.meshes[i][k] * (1.0f - f) + c.meshes[i + 1][k] * f;
    return scratch.data();
}

// How far the layer's patch is from the full float sum of the entries (in
// entry order), per value, in units of 2^-24 times the entries' magnitudes
// there; the worst value's distance and its index.
struct Drift {
    double units = 0.0;
    int value = -1;
};

// The full float sum of the entries' patches, each value added in entry
// order by the plainest loop, and the sum of their magnitudes.
struct FullSum {
    Patch sum = Patch(32, 0.0f);
    std::vector<double> magnitude = std::vector<double>(32, 0.0);
};

FullSum fullSumOf(const std::vector<Blend>& blends, const std::map<std::string, float>& values)
{
    FullSum full;
    Patch scratch;
    for (const Blend& c : blends) {
        const auto found = values.find(c.key);
        const float* patch = blendOf(c, found != values.end() ? found->second : 0.0f, scratch);
        for (int k = 0; k < 32; ++k) {
            full.sum[k] = full.sum[k] + patch[k];
            full.magnitude[k] += std::fabs(static_cast<double>(patch[k]));
        }
    }
    return full;
}

Drift driftOf(const MMotionPlayer::LayerInfo& layer, const std::vector<Blend>& blends,
              const std::map<std::string, float>& values)
{
    const auto [sum, magnitude] = fullSumOf(blends, values);
    const Patch points = pointsOf(layer);
    Drift worst;
    if (points.size() != 32) {
        worst.units = INFINITY;
        return worst;
    }
    for (int k = 0; k < 32; ++k) {
        if (points[k] == sum[k])
            continue;
        const double units = std::fabs(static_cast<double>(points[k]) - sum[k]) / (std::ldexp(1.0, -24) * magnitude[k]);
        if (!(units <= worst.units)) {
            worst.units = units;
            worst.value = k;
        }
    }
    return worst;
}

// A patch of zeros but for the given values.
Patch sparse(std::initializer_list<std::pair<int, float>> values)
{
    Patch patch(32, 0.0f);
    for (const auto& value : values)
        patch[value.first] = value.second;
    return patch;
}

} // namespace

// A huge value that passes through one value of the patch, while another
// value of it holds a value as large, must leave the first value the full
// sum of what its entries hold now: the decision to sum again is taken per
// value. Five combinators, each between a zero mesh and one sparse mesh,
// one moved per step, so that the patch is kept by differences.
TEST(MeshCombinator, HugeValuesAreSummedAgainPerValue)
{
    const struct {
        const char* name;
        std::vector<Patch> meshes; // each combinator's second mesh
        std::vector<int> moves;    // combinator k to its mesh, ~k back to zero
    } cases[] = {
        {"1e8 through x0 beside 1e8 in x1",
         {sparse({{0, 1e8f}}), sparse({{2, 1e8f}}), sparse({{0, 1.0f}}), {}, {}},
         {1, 2, 0, ~0, ~2}},
        {"3e38 through x0 beside 3e38 in x1",
         {sparse({{0, 3e38f}}), sparse({{2, 3e38f}}), sparse({{0, 1.0f}}), {}, {}},
         {1, 2, 0, ~0, ~2}},
        {"3e38 twice through x0, overflowing, beside 3e38 in x1",
         {sparse({{0, 3e38f}}), sparse({{2, 3e38f}}), sparse({{0, 1.0f}}), sparse({{0, 3e38f}}), sparse({{0, -2.0f}})},
         {1, 2, 0, 3, ~0, ~3, 4, ~2}},
        {"1e8 and -1e8 cancelling in y7 beside 1e8 in y7's neighbours",
         {sparse({{15, 1e8f}}), sparse({{13, 1e8f}, {17, -1e8f}}), sparse({{15, 0.25f}}), sparse({{15, -1e8f}}), {}},
         {1, 2, 0, 3, ~0, ~3, ~2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ArchiveBuilder builder;
        LayerBuilder& layer = builder.motion("chara", "idle", 10.0f).layer("mesh", LAYER_TYPE_OBJECT);
        std::vector<Blend> blends;
        for (std::size_t k = 0; k < c.meshes.size(); ++k) {
            const Patch mesh = c.meshes[k].empty() ? Patch(32, 0.0f) : c.meshes[k];
            blends.push_back({std::string(1, static_cast<char>('a' + k)), 0.0f, 1.0f, {Patch(32, 0.0f), mesh}});
            meshCombinator(layer, blends.back().key, 0.0f, 1.0f, join(blends.back().meshes));
        }
        Loaded loaded;
        load(loaded, builder);
        std::map<std::string, float> values;
        for (int move : c.moves) {
            const int k = move < 0 ? ~move : move;
            values[blends[k].key] = move >= 0 ? 1.0f : 0.0f;
            loaded.player->SetVariable(blends[k].key.c_str(), values[blends[k].key], 0);
            loaded.combinator().Step();
            const Drift drift = driftOf(loaded.layer(1), blends, values);
            EXPECT_LE(drift.units, kDriftTolerance) << "after move " << move << ", value " << drift.value;
        }
    }
}

// Long random move sequences, compared with the full float sum after every
// move, per value. Ordinary meshes moved one variable at a time must not
// drift away from the sum however long they play; meshes of mixed
// magnitudes, with entries that cancel and one huge value per value of the
// patch, over layers that share variables (so that some steps move many
// entries and sum in full), must stay as close.
TEST(MeshCombinator, RandomMovesStayNearTheFullSum)
{
    const struct {
        const char* name;
        int layers;
        int moves;
        bool mixed;
    } cases[] = {
        {"eight ordinary combinators, one variable a move", 1, 20000, false},
        {"mixed magnitudes, cancelling entries, huge values", 3, 20000, true},
    };
    const float huge[] = {1e8f, -3e20f, 3e38f, -1e30f};
    const float scales[] = {1e-3f, 1.0f, 1000.0f, 1e6f};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(38);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        const int keys = c.mixed ? 6 : 8;
        std::vector<std::vector<Blend>> layers(c.layers);
        ArchiveBuilder builder;
        MotionBuilder& idle = builder.motion("chara", "idle", 10.0f);
        for (int l = 0; l < c.layers; ++l) {
            LayerBuilder& layer = idle.layer("mesh" + std::to_string(l), LAYER_TYPE_OBJECT);
            std::vector<Blend>& blends = layers[l];
            for (int k = 0; k < 8; ++k) {
                const int key = c.mixed ? static_cast<int>(random() % keys) : k;
                Blend blend{"v" + std::to_string(key), 0.0f, 1.0f, {}};
                if (c.mixed && k % 4 == 3) {
                    // The negation of the previous combinator, on a variable
                    // of its own: the two cancel whenever they sit together.
                    blend.meshes = blends.back().meshes;
                    for (Patch& mesh : blend.meshes)
                        for (float& v : mesh)
                            v = -v;
                } else {
                    blend.meshes.resize(c.mixed ? 2 + random() % 3 : 4, Patch(32));
                    for (Patch& mesh : blend.meshes)
                        for (float& v : mesh) {
                            const float scale = c.mixed ? scales[random() % 4] : 1000.0f;
                            v = unit(random) * scale;
                        }
                }
                blends.push_back(blend);
            }
            if (c.mixed) {
                // One huge value per value of the patch, in one mesh of one
                // combinator that has no negation.
                for (int v = 0; v < 32; ++v) {
                    const unsigned half = 4 * (random() % 2);
                    Blend& holder = blends[half + random() % 2];
                    Patch& mesh = holder.meshes[random() % holder.meshes.size()];
                    mesh[v] = huge[random() % 4];
                }
            }
            for (const Blend& blend : blends)
                meshCombinator(layer, blend.key, blend.begin, blend.end, join(blend.meshes));
        }
        Loaded loaded;
        load(loaded, builder);
        std::map<std::string, float> values;
        Drift worst;
        int worstMove = -1;
        int worstLayer = -1;
        for (int move = 0; move < c.moves; ++move) {
            // Mostly one variable; in mixed sequences sometimes several. A
            // fifth of the values sit on a mesh or past the range's ends.
            const int count = c.mixed && random() % 8 == 0 ? 1 + static_cast<int>(random() % keys) : 1;
            for (int m = 0; m < count; ++m) {
                const std::string key = "v" + std::to_string(random() % keys);
                float value = unit(random) * 0.75f + 0.5f;
                if (random() % 5 == 0)
                    value = (static_cast<float>(random() % 6) - 1.0f) / 3.0f;
                values[key] = value;
                loaded.player->SetVariable(key.c_str(), value, 0);
            }
            loaded.combinator().Step();
            for (int l = 0; l < c.layers; ++l) {
                const Drift drift = driftOf(loaded.layer(l + 1), layers[l], values);
                if (!(drift.units <= worst.units)) {
                    worst = drift;
                    worstMove = move;
                    worstLayer = l;
                }
            }
        }
        EXPECT_LE(worst.units, kDriftTolerance)
            << "move " << worstMove << ", layer " << worstLayer << ", value " << worst.value;
    }
}

namespace {

// The distance a value of a layer's patch may keep from the full float sum
// of its n entries: this many times 2^-24 of the value the layer shows.
double boundUnits(std::size_t n)
{
    return 2.0 * static_cast<double>(n - 1) + 64.0;
}

// How far the layer's patch is from the full sum of its entries' patches,
// each value added in entry order by the plainest loop, per value, in units
// of 2^-24 of the value the layer shows. A value whose entries cancel to
// less than a twentieth of their magnitudes must be the full sum itself, as
// must one that is not finite: either counts as infinitely far when it
// differs.
Drift offTheFullSum(const MMotionPlayer::LayerInfo& layer, const std::vector<Blend>& blends,
                    const std::map<std::string, float>& values)
{
    const auto [sum, magnitude] = fullSumOf(blends, values);
    const Patch points = pointsOf(layer);
    Drift worst;
    if (points.size() != 32) {
        worst.units = INFINITY;
        return worst;
    }
    for (int k = 0; k < 32; ++k) {
        if (points[k] == sum[k])
            continue;
        double units = std::fabs(static_cast<double>(points[k]) - sum[k]) /
                       (std::ldexp(1.0, -24) * std::fabs(static_cast<double>(points[k])));
        if (!std::isfinite(sum[k]) || !std::isfinite(points[k]) || std::fabs(sum[k]) * 20.0 < magnitude[k])
            units = INFINITY;
        if (!(units <= worst.units)) {
            worst.units = units;
            worst.value = k;
        }
    }
    return worst;
}

// One layer of the given combinators, loaded; each move sets one variable
// and steps the combinator.
struct PlayedLayer {
    explicit PlayedLayer(const std::vector<Blend>& list) : blends(list)
    {
        ArchiveBuilder builder;
        LayerBuilder& layer = builder.motion("chara", "idle", 10.0f).layer("mesh", LAYER_TYPE_OBJECT);
        for (const Blend& blend : blends)
            meshCombinator(layer, blend.key, blend.begin, blend.end, join(blend.meshes));
        load(loaded, builder);
    }

    // The distance from the full sum after the move.
    Drift move(const std::string& key, float value)
    {
        values[key] = value;
        loaded.player->SetVariable(key.c_str(), value, 0);
        loaded.combinator().Step();
        return offTheFullSum(loaded.layer(1), blends, values);
    }

    std::vector<Blend> blends;
    std::map<std::string, float> values;
    Loaded loaded;
};

} // namespace

// One entry holding a huge value in every value of the patch beside one
// entry of random meshes nearly as large, moved 10,000 times: each value
// must stay within the bound of the full sum at every magnitude, up to the
// largest float, however long it plays.
TEST(MeshCombinator, RandomMovesStayWithinTheBoundAtEveryMagnitude)
{
    const struct {
        float held;
        float low;
        float high;
    } cases[] = {
        {1.0f, -0.8f, 0.8f},          {1e8f, -8e7f, 8e7f},          {1e20f, -8e19f, 8e19f},
        {1e37f, -8e36f, 8e36f},       {1e38f, -8e37f, 8e37f},       {1.8e38f, -1.44e38f, 1.44e38f},
        {3.4e38f, -2.7e38f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        std::mt19937 random(86);
        std::uniform_real_distribution<float> within(c.low, c.high);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        Blend moving{"moving", 0.0f, 1.0f, std::vector<Patch>(4, Patch(32))};
        for (Patch& mesh : moving.meshes)
            for (float& v : mesh)
                v = within(random);
        PlayedLayer played({{"held", 0.0f, 1.0f, {Patch(32, c.held)}},
                            moving,
                            {"zero", 0.0f, 1.0f, {Patch(32, 0.0f)}},
                            {"zero", 0.0f, 1.0f, {Patch(32, 0.0f)}}});
        Drift worst;
        int worstMove = -1;
        for (int move = 0; move < 10000; ++move) {
            const Drift drift = played.move("moving", unit(random));
            if (!(drift.units <= worst.units)) {
                worst = drift;
                worstMove = move;
            }
        }
        EXPECT_LE(worst.units, boundUnits(4)) << "move " << worstMove << ", value " << worst.value;
    }
}

// Entries that cancel leave a value far smaller than what they went
// through: the layer must show the full sum itself, not the sum less the
// low bits the large entries took on their way. One variable moves per
// step, so that the patch is kept by differences.
TEST(MeshCombinator, CancellingEntriesGiveTheFullSum)
{
    const float top = 3.4e38f;
    const Patch one(32, 1.0f);
    std::mt19937 random(1);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);

    // Two entries of +-3.4e38 that turn the same way in turn, beside 1: each
    // second move leaves them opposite, and the sum 1.
    {
        SCOPED_TRACE("+-3.4e38 alternating beside 1");
        PlayedLayer played({{"a", 0.0f, 1.0f, {Patch(32, top), Patch(32, -top)}},
                            {"b", 0.0f, 1.0f, {Patch(32, -top), Patch(32, top)}},
                            {"one", 0.0f, 1.0f, {one}},
                            {"zero", 0.0f, 1.0f, {Patch(32, 0.0f)}},
                            {"zero", 0.0f, 1.0f, {Patch(32, 0.0f)}}});
        for (int move = 0; move < 200; ++move) {
            const float value = unit(random);
            EXPECT_LE(played.move("a", value).units, boundUnits(5)) << "move " << move;
            EXPECT_LE(played.move("b", value).units, boundUnits(5)) << "move " << move;
            EXPECT_EQ(pointsOf(played.loaded.layer(1)), one) << "move " << move;
        }
    }

    // Sixteen entries of +1e7 or -1e7, flipped at random, beside 1.
    {
        SCOPED_TRACE("sixteen +-1e7 beside 1");
        std::vector<Blend> blends;
        for (int k = 0; k < 16; ++k)
            blends.push_back({"v" + std::to_string(k), 0.0f, 1.0f, {Patch(32, 1e7f), Patch(32, -1e7f)}});
        blends.push_back({"one", 0.0f, 1.0f, {one}});
        PlayedLayer played(blends);
        int cancelled = 0;
        for (int move = 0; move < 2000; ++move) {
            const Drift drift = played.move("v" + std::to_string(random() % 16), static_cast<float>(random() % 2));
            EXPECT_LE(drift.units, boundUnits(17)) << "move " << move;
            int plus = 16;
            for (const auto& value : played.values)
                plus -= value.second == 1.0f ? 1 : 0;
            cancelled += plus == 8 ? 1 : 0;
        }
        // The moves reach the sum 1 often.
        EXPECT_GT(cancelled, 100);
    }
}

// Random layers of combinators whose entries cancel (meshes within +-1000,
// combinators paired with their negation, entries of 1e8), random moves of
// one or several variables, against the full sum after every move: a value
// is the full sum or within the bound of it, and exactly the full sum
// wherever its entries cancel.
TEST(MeshCombinator, CancellingCombinatorsFollowTheFullSum)
{
    std::mt19937 random(20261214);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const int keys = 6;
    const float scales[] = {1000.0f, 1000.0f, 1e8f, 1.0f};
    std::vector<std::vector<Blend>> layers(4);
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", 10.0f);
    for (std::size_t l = 0; l < layers.size(); ++l) {
        LayerBuilder& layer = idle.layer("mesh" + std::to_string(l), LAYER_TYPE_OBJECT);
        std::vector<Blend>& blends = layers[l];
        const int count = 4 + static_cast<int>(random() % 9);
        for (int k = 0; k < count; ++k) {
            Blend blend{"v" + std::to_string(random() % keys), 0.0f, 1.0f, {}};
            if (k > 0 && random() % 3 == 0) {
                // The negation of an earlier combinator, on a variable of
                // its own.
                blend.meshes = blends[random() % blends.size()].meshes;
                for (Patch& mesh : blend.meshes)
                    for (float& v : mesh)
                        v = -v;
            } else {
                const float scale = scales[random() % 4];
                blend.meshes.resize(2 + random() % 3, Patch(32));
                for (Patch& mesh : blend.meshes)
                    for (float& v : mesh)
                        v = random() % 4 == 0 ? (random() % 2 == 0 ? 900.0f : -900.0f) : unit(random) * scale;
            }
            blends.push_back(blend);
            meshCombinator(layer, blend.key, blend.begin, blend.end, join(blend.meshes));
        }
    }
    Loaded loaded;
    load(loaded, builder);
    std::map<std::string, float> values;
    for (int move = 0; move < 5000; ++move) {
        const int count = random() % 8 == 0 ? 2 + static_cast<int>(random() % 3) : 1;
        for (int m = 0; m < count; ++m) {
            const std::string key = "v" + std::to_string(random() % keys);
            // A third of the values sit exactly on a mesh.
            values[key] = random() % 3 == 0 ? static_cast<float>(random() % 4) / 3.0f : unit(random) * 0.6f + 0.5f;
            loaded.player->SetVariable(key.c_str(), values[key], 0);
        }
        loaded.combinator().Step();
        for (std::size_t l = 0; l < layers.size(); ++l) {
            const Drift drift = offTheFullSum(loaded.layer(static_cast<int>(l) + 1), layers[l], values);
            ASSERT_LE(drift.units, boundUnits(layers[l].size()))
                << "move " << move << ", layer " << l << ", value " << drift.value;
        }
    }
}

// One combinator listed 300 times in a layer listed 300 times: a small
// image, but more combinators than a tree keeps.
TEST(MeshCombinator, CombinatorsOfATreeAreCapped)
{
    LayerBuilder leaf("leaf", LAYER_TYPE_OBJECT);
    const KVDWriterValue element = meshCombinator(leaf, "v", 0.0f, 1.0f, join(kThreeMeshes));
    for (int i = 1; i < 300; ++i)
        leaf.node()["meshCombinator"]["combinatorList"].add(element);
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", 10.0f);
    idle.finish();
    for (int i = 0; i < 300; ++i)
        idle.node()["layer"].add(leaf.node());
    KVDWriterObject writer;
    writer.setShare(true);
    std::vector<unsigned char> image = writer.createImage(builder.root(), nullptr, 0);
    ASSERT_LT(image.size(), 8192u);
    auto archive = openArchive(image);
    StubResourceManager manager;
    PlayerPtr player = makePlayer(manager);
    TraceCapture trace;
    player->SetVariable("v", 1.0f, 0);
    player->LoadMotionTree(motionOf(*archive, "chara", "idle"));
    MMeshCombinator& combinator = *player->GetMeshCombinatorIfAny();

    auto kept = [&] {
        std::size_t entries = 0;
        for (const MMotionPlayer::LayerInfo& layer : player->GetLayers()) {
            if (const MMeshCombinator::LayerOperator* op = combinator.GetLayerOperator(&layer))
                entries += op->entries.size();
        }
        return entries;
    };
    EXPECT_EQ(kept(), static_cast<std::size_t>(MESH_COMBINATOR_MAX_ENTRIES));
    ASSERT_EQ(combinator.GetVariables().size(), 1u);
    ASSERT_EQ(combinator.GetVariables().begin()->second.operators.size(), 1u);
    EXPECT_EQ(combinator.GetVariables().begin()->second.operators.front().entries.size(),
              static_cast<std::size_t>(MESH_COMBINATOR_MAX_ENTRIES));
#if ORVEL_TRACE
    EXPECT_EQ(trace.lines().size(), 1u);
    EXPECT_TRUE(trace.has("mesh combinators beyond 65536 skipped.\n"));
#endif
    // Layers past the cap are registered without combinators: undeformed.
    EXPECT_TRUE(pointsOf(player->GetLayers()[300]).empty());
    Patch sum(32, 0.0f);
    for (int i = 0; i < 300; ++i)
        MMeshUtils::AddBezierPatch(sum.data(), sum.data(), kThreeMeshes[2].data());
    EXPECT_EQ(pointsOf(player->GetLayers()[1]), sum);

    // Released layers give their room back.
    player->BuildLayerTree();
    EXPECT_EQ(kept(), static_cast<std::size_t>(MESH_COMBINATOR_MAX_ENTRIES));
}

// Random value sequences over layers of many combinators, some steps moving
// a few variables (patched by differences) and some many (summed again);
// the patch must stay the sum of the lerped meshes, on both arithmetic
// paths, and a clone must rebuild the same patches.
TEST(MeshCombinator, PatchesFollowRandomValues)
{
    struct Combinator {
        std::string key;
        float begin;
        float end;
        std::vector<Patch> meshes;
    };
    std::mt19937 random(20261213);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const char* keys[] = {"a", "b", "c", "d", "e", "f"};
    std::vector<std::vector<Combinator>> layers(3);
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", 10.0f);
    for (std::size_t l = 0; l < layers.size(); ++l) {
        LayerBuilder& layer = idle.layer("mesh" + std::to_string(l), LAYER_TYPE_OBJECT);
        for (int k = 0; k < 8; ++k) {
            Combinator c{keys[random() % 6], unit(random), unit(random) * 2.0f, {}};
            const int count = 1 + static_cast<int>(random() % 5);
            for (int m = 0; m < count; ++m) {
                Patch mesh(32);
                for (float& v : mesh)
                    v = unit(random);
                c.meshes.push_back(mesh);
            }
            meshCombinator(layer, c.key, c.begin, c.end, join(c.meshes));
            layers[l].push_back(c);
        }
    }
    Loaded loaded;
    load(loaded, builder);
    std::map<std::string, float> values;

    auto expected = [&](const std::vector<Combinator>& combinators) {
        Patch sum(32, 0.0f);
        for (const Combinator& c : combinators) {
            const float value = values.count(c.key) != 0 ? values[c.key] : 0.0f;
            float t = c.end != c.begin ? (value - c.begin) / (c.end - c.begin) : 0.0f;
            t = std::max(0.0f, std::min(1.0f, t));
            const float x = static_cast<float>(c.meshes.size() - 1) * t;
            const std::size_t i = static_cast<std::size_t>(x);
            const float f = x - static_cast<float>(i);
            for (int k = 0; k < 32; ++k) {
                const float a = c.meshes[i][k];
                sum[k] += f == 0.0f ? a : a * (1.0f - f) + c.meshes[i + 1][k] * f;
            }
        }
        return sum;
    };
    auto check = [&](const MMotionPlayer& player, int step) {
        for (std::size_t l = 0; l < layers.size(); ++l) {
            const Patch points = pointsOf(player.GetLayers()[l + 1]);
            const Patch want = expected(layers[l]);
            ASSERT_EQ(points.size(), 32u) << "step " << step;
            for (int k = 0; k < 32; ++k)
                ASSERT_NEAR(points[k], want[k], 2e-4f) << "step " << step << " layer " << l << " float " << k;
        }
    };

    for (bool scalar : {false, true}) {
        MMeshUtils::ForceScalar(scalar);
        for (int step = 0; step < 300; ++step) {
            // Mostly one variable at a time, sometimes all, sometimes none.
            const unsigned moves = random() % 10 < 7 ? 1 : static_cast<unsigned>(random() % 7);
            for (unsigned m = 0; m < moves; ++m) {
                const std::string key = keys[random() % 6];
                values[key] = unit(random) * 3.0f;
                loaded.player->SetVariable(key.c_str(), values[key], 0);
            }
            loaded.combinator().Step();
            check(*loaded.player, step);
        }
    }
    MMeshUtils::ForceScalar(false);

    PlayerPtr clone(new MMotionPlayer(*loaded.player, nullptr, nullptr));
    check(*clone, -1);
}

namespace {

// A keyframe holding a mesh: the patch's 32 floats under "mesh" "bp".
void meshKeyframe(LayerBuilder& layer, float time, const Patch& patch)
{
    KeyframeBuilder& key = layer.keyframe(time, 3);
    for (unsigned k = 0; k < patch.size(); ++k)
        key.content()["mesh"]["bp"][k] = patch[k];
    key.mask(0x2000000);
}

} // namespace

// Through a whole step: the hook runs before the layer pass, which leaves a
// combinator-driven patch alone and blends the keyframed one.
TEST(MeshCombinator, StepsKeepTheCombinatorsPatchOverTheKeyframes)
{
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", 10.0f);
    LayerBuilder& driven = idle.layer("driven", LAYER_TYPE_OBJECT);
    meshCombinator(driven, "v", 0.0f, 1.0f, join(kThreeMeshes));
    meshKeyframe(driven, 0.0f, identityPlus(5, 5));
    meshKeyframe(driven, 10.0f, identityPlus(7, 5));
    LayerBuilder& keyed = idle.layer("keyed", LAYER_TYPE_OBJECT);
    keyed.node()["meshTransform"] = 1;
    meshKeyframe(keyed, 0.0f, identityPlus(0, 0));
    meshKeyframe(keyed, 10.0f, identityPlus(4, 0));
    Loaded loaded;
    loaded.archive = openArchive(builder.image());
    loaded.manager.RegisterArchive(loaded.archive.get());
    loaded.player = makePlayer(loaded.manager);
    loaded.player->SetVariable("v", 0.5f, 0);
    loaded.player->Play("idle", 0);
    loaded.player->Progress(1.0f);
    loaded.player->Progress(5.0f);
    EXPECT_EQ(pointsOf(loaded.layer(1)), kThreeMeshes[1]);
    const Patch half = pointsOf(loaded.layer(2));
    ASSERT_EQ(half.size(), 32u);
    EXPECT_FLOAT_EQ(half[0], 2.0f);
    loaded.player->SetVariable("v", 1.0f, 0);
    loaded.player->Progress(1.0f);
    EXPECT_EQ(pointsOf(loaded.layer(1)), kThreeMeshes[2]);
    EXPECT_FALSE(loaded.layer(1).frameChanged);
}
