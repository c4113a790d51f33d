#include "Zantrel/MMeshCombinator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>

#include "MeshUtils/MMeshUtils.h"
#include "Zantrel/ArchiveAccess.h"
#include "foundation/DebugOutput.h"

namespace {

constexpr float LERP_EPSILON = 1.1920929e-7f;
constexpr std::size_t MESH_BYTES = MMeshUtils::PATCH_FLOATS * sizeof(float);

// Raw meshes are byte-packed in the archive: a copy gives aligned floats
// (the archive's floats are little-endian, as is every target).
void loadRawMesh(float* out, const unsigned char* rawMeshes, std::int32_t index)
{
    std::memcpy(out, rawMeshes + static_cast<std::size_t>(index) * MESH_BYTES, MESH_BYTES);
}

bool isFinitePatch(const float* patch)
{
    for (int k = 0; k < MMeshUtils::PATCH_FLOATS; ++k) {
        if (!std::isfinite(patch[k]))
            return false;
    }
    return true;
}

// A value kept by differences is trusted only while its distance from the
// full float sum of its n entries (in entry order, as the full recompute
// adds them) is provably within (2(n - 1) + DIFFERENCE_HEADROOM) 2^-24 of
// the value itself; otherwise it is summed again. The bound is the distance
// from the exact sum (the last full sum's own rounding, (n - 1) 2^-24 of the
// magnitudes, and each difference's two roundings, 2^-24 of the values they
// went through) plus the full sum's own rounding now, (n - 1) 2^-24 of the
// magnitudes, which have grown by at most what entered since. So a value
// whose entries cancel to less than a twentieth of their magnitudes is
// always the full sum itself (n >= 4 whenever differences are kept), and so
// is one that is not finite or whose magnitudes come so near the top of the
// float range that the full sum might overflow on its way.
constexpr double DIFFERENCE_HEADROOM = 64.0;
constexpr double FLOAT_UNIT = 0x1p-24;
// A little over the float unit, for the rounding of the bounds' own sums.
constexpr double BOUND_UNIT = 0x1.0001p-24;
// The partial sums of at most 65536 entries round above their magnitudes
// by less than 2^-8 of them.
constexpr double SAFE_REACH = FLT_MAX / (1.0 + 0x1p-7);
static_assert(MESH_COMBINATOR_MAX_ENTRIES <= 65536, "the safe reach assumes at most 65536 entries");

// Adds a bound equal to those of equal: as a fold takes them, a repeat of
// the last changes nothing.
void addEqual(MMeshCombinator::EqualBounds& equal, float bound)
{
    equal.mixed = equal.mixed || std::signbit(bound) != std::signbit(equal.first);
    equal.last = bound;
}

// The bounds as a fold takes them, into out; their count (at most 3).
std::size_t equalBounds(const MMeshCombinator::EqualBounds& equal, float* out)
{
    std::size_t n = 0;
    out[n++] = equal.first;
    if (equal.mixed) {
        if (std::signbit(equal.last) == std::signbit(equal.first))
            out[n++] = -equal.first;
        out[n++] = equal.last;
    }
    return n;
}

// The bounds of a run as the folds take them, into out (at most 6): the
// largest do not move a fold of fmin past the smallest, nor the smallest
// one of fmax past the largest.
std::size_t runBounds(const MMeshCombinator::NanRangeRun& run, float* out)
{
    std::size_t n = equalBounds(run.lowest, out);
    if (run.highest.first != run.lowest.first)
        n += equalBounds(run.highest, out + n);
    return n;
}

// A combinator of the archive, checked, before it gets its storage.
struct CombinatorSource {
    const unsigned char* rawMeshes;
    std::int32_t neutralIndex;
    const char* key;
    MMeshCombinator::VariableOperator params;
};

} // namespace

bool MMeshCombinator::OperatorKey::operator<(const OperatorKey& other) const
{
    // Float order, so that keys that compare equal as floats (0 and -0)
    // are one key, as the operators' float equality wants.
    if (meshTransform != other.meshTransform)
        return meshTransform < other.meshTransform;
    if (rangeBegin != other.rangeBegin)
        return rangeBegin < other.rangeBegin;
    if (rangeEnd != other.rangeEnd)
        return rangeEnd < other.rangeEnd;
    return meshCount < other.meshCount;
}

float MMeshCombinator::MeshPosition(float value, float rangeBegin, float rangeEnd, std::int32_t meshCount)
{
    // An empty range would divide by zero: it stays on the first mesh. A
    // range that is not finite gives no position either.
    float t = rangeEnd != rangeBegin ? (value - rangeBegin) / (rangeEnd - rangeBegin) : 0.0f;
    if (std::isnan(t))
        t = 0.0f;
    t = std::fmin(t, 1.0f);
    t = std::fmax(t, 0.0f);
    return static_cast<float>(meshCount - 1) * t;
}

float MMeshCombinator::ValueOf(const motion::string& name) const
{
    // The owner's unscoped value of exactly that name: a name with "::" is
    // not a scope here.
    if (mOwner == nullptr)
        return 0.0f;
    const auto& values = mOwner->GetVariableValues();
    auto found = values.find(name);
    return found != values.end() ? found->second : 0.0f;
}

const MMeshCombinator::LayerOperator* MMeshCombinator::GetLayerOperator(const MMotionPlayer::LayerInfo* layer) const
{
    if (layer == nullptr)
        return nullptr;
    auto found = mLayers.find(layer->order.Value());
    return found != mLayers.end() ? &found->second : nullptr;
}

std::int32_t MMeshCombinator::FiniteMeshCount(FiniteMeshRuns& runs, const unsigned char* rawMeshes,
                                              std::int32_t wanted)
{
    MMotionResourceManager::FiniteMeshRun& run = runs[rawMeshes];
    float patch[MMeshUtils::PATCH_FLOATS];
    while (!run.ended && run.count < wanted) {
        ++mWork.meshesChecked;
        loadRawMesh(patch, rawMeshes, run.count);
        if (!isFinitePatch(patch)) {
            run.ended = true;
            break;
        }
        ++run.count;
    }
    return run.count < wanted ? run.count : wanted;
}

MMeshCombinator::ArchiveFacts MMeshCombinator::FactsOf(const MMotionPlayer::LayerInfo* layer)
{
    MMotionResourceManager* registry = mOwner != nullptr ? mOwner->GetResourceManager() : nullptr;
    MMotionResourceManager::ArchiveInfo* record =
        registry != nullptr ? registry->FindArchive(layer->layerValue.object()) : nullptr;
    if (record == nullptr)
        return ArchiveFacts{-1, &mFiniteMeshes};
    return ArchiveFacts{record->id, &record->finiteMeshRuns};
}

MMeshCombinator::VariableMap::iterator MMeshCombinator::GroupOf(const char* keyText, int archiveId)
{
    KeyText& use = mKeyTexts[keyText];
    // A text no entry uses is known only from the registration it came
    // with: the same address in another may hold other bytes.
    if (use.users == 0 && (archiveId < 0 || use.archiveId != archiveId)) {
        ++mWork.namesLookedUp;
        use.group = mVariables.emplace(motion::string(keyText), VariableGroup()).first;
        use.archiveId = archiveId;
    }
    ++use.users;
    return use.group;
}

void MMeshCombinator::ReleaseKeyText(const char* keyText)
{
    auto found = mKeyTexts.find(keyText);
    if (found != mKeyTexts.end() && --found->second.users == 0 && found->second.archiveId < 0)
        mKeyTexts.erase(found);
}

void MMeshCombinator::UpdateEntry(Entry& entry, float x, std::int32_t meshCount)
{
    const std::int32_t last = meshCount - 1;
    std::int32_t i = static_cast<std::int32_t>(x);
    float f = x - static_cast<float>(i);
    // x is at most meshCount - 1 in float, which rounds up for lists of
    // more than 2^24 meshes: never past the last mesh.
    if (i >= last) {
        i = last;
        f = 0.0f;
    }
    float a[MMeshUtils::PATCH_FLOATS];
    loadRawMesh(a, entry.rawMeshes, i);
    if (std::fabs(f) < LERP_EPSILON) {
        std::memcpy(entry.current, a, MESH_BYTES);
    } else {
        float b[MMeshUtils::PATCH_FLOATS];
        loadRawMesh(b, entry.rawMeshes, i + 1);
        MMeshUtils::LerpBezierPatch(entry.current, a, b, f);
    }
    entry.changed = true;
    entry.atNeutral = entry.neutralIndex == i && std::fabs(f) < LERP_EPSILON;
}

void MMeshCombinator::RegisterVariable(const char* keyText, int archiveId, const VariableOperator& params,
                                       Entry& entry, Map<std::uint64_t, float>& values)
{
    const VariableMap::iterator named = GroupOf(keyText, archiveId);
    VariableGroup& group = named->second;
    entry.keyText = keyText;
    // A range with a NaN equals no other and gives the position 0 for every
    // value: the entry sits on its first mesh for good, with no operator of
    // its own; only its bounds widen the name's range.
    if (std::isnan(params.rangeBegin) || std::isnan(params.rangeEnd)) {
        const float bound = std::isnan(params.rangeBegin) ? params.rangeEnd : params.rangeBegin;
        if (!std::isnan(bound)) {
            const std::size_t at = group.operators.size();
            if (group.nanRuns.empty() || group.nanRuns.back().at != at) {
                NanRangeRun run;
                run.at = at;
                run.lowest = EqualBounds{bound, bound, false};
                run.highest = run.lowest;
                group.nanRuns.push_back(run);
            } else {
                NanRangeRun& run = group.nanRuns.back();
                if (bound < run.lowest.first)
                    run.lowest = EqualBounds{bound, bound, false};
                else if (bound == run.lowest.first)
                    addEqual(run.lowest, bound);
                if (bound > run.highest.first)
                    run.highest = EqualBounds{bound, bound, false};
                else if (bound == run.highest.first)
                    addEqual(run.highest, bound);
            }
        }
        entry.op = nullptr;
        UpdateEntry(entry, 0.0f, params.meshCount);
        return;
    }
    const OperatorKey indexKey{params.meshTransform, params.rangeBegin, params.rangeEnd, params.meshCount};
    VariableOperator*& op = group.index[indexKey];
    if (op == nullptr) {
        group.operators.push_back(params);
        op = &group.operators.back();
        op->entries.clear();
        auto value = values.find(group.order.Value());
        if (value == values.end()) {
            ++mWork.valuesLookedUp;
            value = values.emplace(group.order.Value(), ValueOf(named->first)).first;
        }
        op->index = MeshPosition(value->second, op->rangeBegin, op->rangeEnd, op->meshCount);
    }
    entry.op = op;
    entry.slot = op->entries.size();
    op->entries.push_back(&entry);
    UpdateEntry(entry, op->index, op->meshCount);
}

void MMeshCombinator::RegisterLayer(MMotionPlayer::LayerInfo* layer)
{
    if (layer == nullptr || IsRegistered(layer))
        return;

    // Only combinators whose raw meshes are all there get storage.
    const KVDValue list = checked::member(checked::member(layer->layerValue, "meshCombinator"), "combinatorList");
    const unsigned size = checked::arraySize(list);
    MotionVector<CombinatorSource> sources;
    const ArchiveFacts archive = FactsOf(layer);
    for (unsigned k = 0; k < size; ++k) {
        if (mEntryCount + sources.size() >= MESH_COMBINATOR_MAX_ENTRIES) {
            if (!mCapReported) {
                mCapReported = true;
                DEBUG_PRINTF("mesh combinators beyond %u skipped.\n", static_cast<unsigned>(MESH_COMBINATOR_MAX_ENTRIES));
            }
            break;
        }
        const KVDValue element = checked::element(list, k);
        const KVDValue raw = checked::member(element, "rawMeshList");
        KVDValue neutral;
        const std::int32_t neutralIndex = checked::findMember(element, "neutralIndex", neutral) ? neutral.asInt() : -1;
        const KVDValue variable = checked::member(element, "variable");
        CombinatorSource source{nullptr, neutralIndex, checked::textOrEmpty(checked::member(variable, "key")), {}};
        source.params.meshTransform = layer->meshTransform;
        source.params.rangeBegin = checked::member(variable, "rangeBegin").asFloat();
        source.params.rangeEnd = checked::member(variable, "rangeEnd").asFloat();
        source.params.meshCount = checked::member(variable, "meshCount").asInt();

        unsigned bytes = 0;
        source.rawMeshes = checked::stream(raw, &bytes);
        if (source.params.meshCount <= 0 || source.rawMeshes == nullptr ||
            bytes < static_cast<std::uint64_t>(source.params.meshCount) * MESH_BYTES) {
            DEBUG_PRINTF("mesh combinator %u of layer '%s' skipped: meshCount %d, rawMeshList of %u bytes.\n", k,
                         layer->label, source.params.meshCount, bytes);
            continue;
        }
        // One value that is not finite would poison the layer's running sum.
        const std::int32_t finite =
            FiniteMeshCount(*archive.finiteMeshRuns, source.rawMeshes, source.params.meshCount);
        if (finite < source.params.meshCount) {
            DEBUG_PRINTF("mesh combinator %u of layer '%s' skipped: raw mesh %d is not finite.\n", k, layer->label,
                         finite);
            continue;
        }
        sources.push_back(source);
    }

    LayerOperator& layerOp = mLayers[layer->order.Value()];
    layerOp.layer = layer;
    const std::size_t n = sources.size();
    layerOp.meshTransform = layer->meshTransform;
    layerOp.storage.resize(MMeshUtils::PATCH_FLOATS * (1 + 2 * n));
    layerOp.output = layerOp.storage.data();
    layerOp.entries.resize(n);
    mEntryCount += n;
    Map<std::uint64_t, float> values;
    for (std::size_t k = 0; k < n; ++k) {
        Entry& entry = layerOp.entries[k];
        entry.current = layerOp.output + MMeshUtils::PATCH_FLOATS * (2 * k + 2);
        entry.previous = layerOp.output + MMeshUtils::PATCH_FLOATS * (2 * k + 1);
        entry.rawMeshes = sources[k].rawMeshes;
        entry.neutralIndex = sources[k].neutralIndex;
        RegisterVariable(sources[k].key, archive.id, sources[k].params, entry, values);
    }
    Recompute(layer, layerOp);
    ApplyPatch(layer, layerOp);
}

void MMeshCombinator::UnregisterLayer(MMotionPlayer::LayerInfo* layer)
{
    if (layer == nullptr)
        return;
    auto found = mLayers.find(layer->order.Value());
    if (found == mLayers.end())
        return;
    for (Entry& entry : found->second.entries) {
        ReleaseKeyText(entry.keyText);
        if (entry.op == nullptr)
            continue;
        // The order of an operator's entries does not matter: the last one
        // takes the removed one's place.
        MotionVector<Entry*>& entries = entry.op->entries;
        Entry* moved = entries.back();
        entries[entry.slot] = moved;
        moved->slot = entry.slot;
        entries.pop_back();
    }
    mEntryCount -= found->second.entries.size();
    mLayers.erase(found);
    mFiniteMeshes.clear();
}

void MMeshCombinator::Recompute(MMotionPlayer::LayerInfo*, LayerOperator& layerOp)
{
    float* output = layerOp.output;
    const std::size_t n = layerOp.entries.size();
    if (n == 0) {
        std::memset(output, 0, MESH_BYTES);
        layerOp.drift.fill(0.0);
        layerOp.reach.fill(0.0);
        return;
    }
    // The entries' magnitudes are added in float beside their sum: n of them
    // add up to at most (n - 1) 2^-24 of the exact sum below it, and a sum
    // that overflows is past the safe reach anyway.
    float magnitude[MMeshUtils::PATCH_FLOATS];
    const float* first = layerOp.entries[0].current;
    std::memcpy(output, first, MESH_BYTES);
    for (int k = 0; k < MMeshUtils::PATCH_FLOATS; ++k)
        magnitude[k] = std::fabs(first[k]);
    for (std::size_t e = 1; e < n; ++e) {
        const float* current = layerOp.entries[e].current;
        MMeshUtils::AddBezierPatch(output, output, current);
        for (int k = 0; k < MMeshUtils::PATCH_FLOATS; ++k)
            magnitude[k] += std::fabs(current[k]);
    }
    for (Entry& entry : layerOp.entries)
        entry.changed = false;
    const double spread = static_cast<double>(n - 1);
    const double roundedBelow = 1.0 / (1.0 - spread * FLOAT_UNIT);
    for (int k = 0; k < MMeshUtils::PATCH_FLOATS; ++k) {
        layerOp.reach[k] = static_cast<double>(magnitude[k]) * roundedBelow;
        layerOp.drift[k] = spread * BOUND_UNIT * layerOp.reach[k];
    }
}

void MMeshCombinator::PatchByDifferences(LayerOperator& layerOp)
{
    float* output = layerOp.output;
    double* drift = layerOp.drift.data();
    double* reach = layerOp.reach.data();
    for (Entry& entry : layerOp.entries) {
        if (!entry.changed)
            continue;
        float before[MMeshUtils::PATCH_FLOATS];
        std::memcpy(before, output, MESH_BYTES);
        MMeshUtils::AddSubBezierPatch(output, output, entry.current, entry.previous);
        // Whichever pair is added first, each of the two roundings is within
        // 2^-24 of the values it joined or of its result.
        for (int k = 0; k < MMeshUtils::PATCH_FLOATS; ++k) {
            const double entered = std::fabs(static_cast<double>(entry.current[k]));
            const double passed = std::fabs(static_cast<double>(before[k])) + entered +
                                  std::fabs(static_cast<double>(entry.previous[k])) +
                                  std::fabs(static_cast<double>(output[k]));
            drift[k] += BOUND_UNIT * passed;
            reach[k] += entered;
        }
        entry.changed = false;
    }
    const double n = static_cast<double>(layerOp.entries.size());
    const double spread = (n - 1.0) * BOUND_UNIT;
    const double allowed = (2.0 * (n - 1.0) + DIFFERENCE_HEADROOM) * FLOAT_UNIT;
    bool trusted = true;
    for (int k = 0; k < MMeshUtils::PATCH_FLOATS; ++k) {
        trusted = trusted && std::isfinite(output[k]) && reach[k] <= SAFE_REACH &&
                  drift[k] + spread * reach[k] <= allowed * std::fabs(static_cast<double>(output[k]));
    }
    // Summing all values at once costs little more than summing one.
    if (!trusted)
        Recompute(nullptr, layerOp);
}

void MMeshCombinator::ApplyPatch(MMotionPlayer::LayerInfo* layer, const LayerOperator& layerOp)
{
    bool all = true;
    for (const Entry& entry : layerOp.entries)
        all = all && entry.atNeutral;
    MMotionPlayer::SetLayerMeshPatch(layer, layerOp.meshTransform, all ? nullptr : layerOp.output);
}

void MMeshCombinator::Step()
{
    for (auto& item : mVariables) {
        // One look-up of the value for all operators of the name.
        if (item.second.operators.empty())
            continue;
        ++mWork.valuesLookedUp;
        const float value = ValueOf(item.first);
        for (VariableOperator& op : item.second.operators) {
            const float x = MeshPosition(value, op.rangeBegin, op.rangeEnd, op.meshCount);
            if (x == op.index)
                continue;
            op.index = x;
            for (Entry* entry : op.entries) {
                std::swap(entry->current, entry->previous);
                UpdateEntry(*entry, x, op.meshCount);
            }
        }
    }
    for (auto& item : mLayers) {
        LayerOperator& layerOp = item.second;
        std::size_t changed = 0;
        for (const Entry& entry : layerOp.entries)
            changed += entry.changed ? 1 : 0;
        if (changed == 0)
            continue;
        if (changed < layerOp.entries.size() / 2)
            PatchByDifferences(layerOp);
        else
            Recompute(layerOp.layer, layerOp);
        ApplyPatch(layerOp.layer, layerOp);
    }
}

void MMeshCombinator::GetVariableRange(const motion::string& name, float* min, float* max) const
{
    auto found = mVariables.find(name);
    if (found == mVariables.end())
        return;
    // The folds take the bounds of the ranges with a NaN where their
    // combinators came among the operators, so that a zero bound comes out
    // with the sign it had when each of them was an operator of its own, as
    // far as fmin and fmax pick between 0 and -0 alike at every call (the
    // language leaves that choice to them).
    const VariableGroup& group = found->second;
    if (group.nanRuns.empty()) {
        for (const VariableOperator& op : group.operators) {
            *min = std::fmin(*min, std::fmin(op.rangeBegin, op.rangeEnd));
            *max = std::fmax(*max, std::fmax(op.rangeBegin, op.rangeEnd));
        }
        return;
    }
    std::size_t op = 0;
    std::size_t run = 0;
    float runBound[6];
    std::size_t runCount = 0;
    std::size_t runNext = 0;
    for (;;) {
        float begin;
        float end;
        if (runNext == runCount && run < group.nanRuns.size() && group.nanRuns[run].at == op) {
            runCount = runBounds(group.nanRuns[run++], runBound);
            runNext = 0;
        }
        if (runNext < runCount) {
            begin = runBound[runNext];
            end = runBound[runNext++];
        } else if (op < group.operators.size()) {
            begin = group.operators[op].rangeBegin;
            end = group.operators[op++].rangeEnd;
        } else {
            break;
        }
        *min = std::fmin(*min, std::fmin(begin, end));
        *max = std::fmax(*max, std::fmax(begin, end));
    }
}

void MMotionPlayer::SetLayerMeshPatch(LayerInfo* layer, int meshTransform, const float* patch)
{
    if (meshTransform != 1 || meshTransform != layer->meshTransform)
        return;
    layer->frameChanged = true;
    if (layer->meshData == nullptr)
        return;
    layer->meshData->combinatorDriven = true;
    BezierMesh* bezier = layer->meshData->bezier;
    if (bezier == nullptr)
        return;
    if (patch == nullptr) {
        bezier->points.clear();
        return;
    }
    bezier->points.resize(MMeshUtils::PATCH_POINTS);
    std::memcpy(bezier->points.data(), patch, MESH_BYTES);
}
