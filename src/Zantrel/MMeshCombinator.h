// Blends stored meshes of mesh layers by variable values, for a whole tree
// of motion players. Each combinator of a layer maps one variable of the top
// player onto a position in a list of raw meshes and interpolates the two
// neighbouring meshes; the layer's patch is the sum of its combinators'
// results. The top player makes it on first use; the layers of child players
// register with the top player's combinator too.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>

#include "MeshUtils/MMeshUtils.h"
#include "Zantrel/MMotionPlayer.h"
#include "Zantrel/MMotionResourceManager.h"
#include "Zantrel/MotionString.h"
#include "foundation/MotionAllocator.h"

// Combinator entries a player tree may hold. Archive data sizes the storage
// (256 bytes per entry); a layer image listed many times would otherwise
// multiply one long combinator list without end.
enum : unsigned { MESH_COMBINATOR_MAX_ENTRIES = 65536 };

class MMeshCombinator {
public:
    struct VariableOperator;

    // One combinator of a layer: its two patches in the layer's storage (they
    // swap roles on each update) and its raw meshes in the archive.
    struct Entry {
        float* current = nullptr;
        float* previous = nullptr;
        // meshCount patches of 32 little-endian floats, in place in the
        // archive; byte-packed, so read through a copy.
        const unsigned char* rawMeshes = nullptr;
        bool changed = false;
        bool atNeutral = false;
        std::int32_t neutralIndex = -1;
        // Null for a range with a NaN: such an entry stays on its first
        // mesh, whatever the variable does.
        VariableOperator* op = nullptr;
        std::size_t slot = 0; // position in op->entries
        const char* keyText = nullptr; // the variable's name in the archive
    };

    // One per distinct (variable, meshTransform, range, meshCount) of
    // comparable range: the mesh position of the variable and the entries it
    // drives.
    struct VariableOperator {
        std::int32_t meshTransform = 0;
        float rangeBegin = 0.0f;
        float rangeEnd = 0.0f;
        std::int32_t meshCount = 0;
        float index = 0.0f;
        MotionVector<Entry*> entries;
    };

    // One per registered layer: the output patch and two patches per entry
    // in storage, output first.
    struct LayerOperator {
        MMotionPlayer::LayerInfo* layer = nullptr;
        std::int32_t meshTransform = 0;
        MotionVector<float> storage;
        float* output = nullptr;
        MotionVector<Entry> entries;
        // Per value of the output, since it was last summed in full: a
        // bound on its distance from the exact sum of the entries, and one
        // on the sum of the entries' magnitudes. Doubles, so that neither
        // overflows at any float magnitude.
        std::array<double, MMeshUtils::PATCH_FLOATS> drift{};
        std::array<double, MMeshUtils::PATCH_FLOATS> reach{};
    };

    template <class Key, class Value>
    using Map = std::map<Key, Value, std::less<Key>, motion::allocator<std::pair<const Key, Value>>>;

    // Operator parameters but the name, ordered for registration.
    struct OperatorKey {
        std::int32_t meshTransform;
        float rangeBegin;
        float rangeEnd;
        std::int32_t meshCount;
        bool operator<(const OperatorKey& other) const;
    };

    // Equal bounds in the order they came, as folds with fmin or fmax take
    // them: all that can matter of them is the first, whether the other
    // zero came, and the last (equal bounds differ only as 0 and -0).
    struct EqualBounds {
        float first = 0.0f;
        float last = 0.0f;
        bool mixed = false;
    };
    // The bounds of combinators whose range has a NaN that came between two
    // operators of a name (`at` made before them): of those folds, only the
    // smallest and the largest bounds can reach the name's range.
    struct NanRangeRun {
        std::size_t at = 0;
        EqualBounds lowest;
        EqualBounds highest;
    };

    // The operators of one variable name, in the order they were made (a
    // deque keeps their addresses), and what its combinators whose range has
    // a NaN add to its range: each was an operator of its own.
    struct VariableGroup {
        std::deque<VariableOperator, motion::allocator<VariableOperator>> operators;
        Map<OperatorKey, VariableOperator*> index;
        MotionVector<NanRangeRun> nanRuns;
        CreationOrder order;
    };
    // The name is stored once, however many entries use it.
    using VariableMap = Map<motion::string, VariableGroup>;
    // By the layers' creation order, in which the step refreshes them: their
    // addresses would order them as the allocator placed them.
    using LayerMap = Map<std::uint64_t, LayerOperator>;

    explicit MMeshCombinator(MMotionPlayer* owner) : mOwner(owner) {}
    MMeshCombinator(const MMeshCombinator&) = delete;
    MMeshCombinator& operator=(const MMeshCombinator&) = delete;

    MMotionPlayer* GetOwner() const { return mOwner; }

    // Reads the layer's "meshCombinator" and sets its patch. Registering a
    // layer twice keeps the first registration. A combinator whose
    // "meshCount" is not positive, whose "rawMeshList" is absent or too
    // short for it, or whose raw meshes hold a value that is not finite is
    // skipped with a trace line.
    void RegisterLayer(MMotionPlayer::LayerInfo* layer);
    void UnregisterLayer(MMotionPlayer::LayerInfo* layer);
    bool IsRegistered(const MMotionPlayer::LayerInfo* layer) const
    {
        return layer != nullptr && mLayers.count(layer->order.Value()) != 0;
    }
    std::size_t GetLayerCount() const { return mLayers.size(); }
    const LayerOperator* GetLayerOperator(const MMotionPlayer::LayerInfo* layer) const;
    const VariableMap& GetVariables() const { return mVariables; }

    // The per-step hook, run by the top player before its time step: moves
    // the operators whose variable moved and refreshes the patches of the
    // layers they drive.
    void Step();

    // Widens min and max by the ranges of the variable name.
    void GetVariableRange(const motion::string& name, float* min, float* max) const;

    // Work done so far: raw meshes checked for finite values, variable
    // names looked up by their bytes, and variables' values looked up.
    struct Work {
        std::size_t meshesChecked = 0;
        std::size_t namesLookedUp = 0;
        std::size_t valuesLookedUp = 0;
    };
    const Work& GetWork() const { return mWork; }

    // The mesh position of value for an operator with these parameters:
    // (meshCount - 1) * t, t the value's place in the range clamped to
    // [0, 1]; 0 for an empty range.
    static float MeshPosition(float value, float rangeBegin, float rangeEnd, std::int32_t meshCount);

private:
    // A name text of an archive and its group. The text's bytes are read
    // once while entries use it, and once while its archive stays
    // registered: the registration's id tells (-1 for an archive the
    // registry does not know, whose text is forgotten with its last user).
    struct KeyText {
        VariableMap::iterator group;
        std::size_t users = 0;
        int archiveId = -1;
    };
    using FiniteMeshRuns = MMotionResourceManager::FiniteMeshRuns;
    // What a layer's registration knows of its archive.
    struct ArchiveFacts {
        int id = -1;
        FiniteMeshRuns* finiteMeshRuns = nullptr;
    };

    float ValueOf(const motion::string& name) const;
    // How many of the first wanted raw meshes of the stream are finite
    // before the first one that is not.
    std::int32_t FiniteMeshCount(FiniteMeshRuns& runs, const unsigned char* rawMeshes, std::int32_t wanted);
    ArchiveFacts FactsOf(const MMotionPlayer::LayerInfo* layer);
    VariableMap::iterator GroupOf(const char* keyText, int archiveId);
    void ReleaseKeyText(const char* keyText);
    // values: the names' values looked up so far by this registration, by
    // their groups' creation order.
    void RegisterVariable(const char* keyText, int archiveId, const VariableOperator& params, Entry& entry,
                          Map<std::uint64_t, float>& values);
    static void UpdateEntry(Entry& entry, float x, std::int32_t meshCount);
    static void Recompute(MMotionPlayer::LayerInfo* layer, LayerOperator& layerOp);
    // Adds the differences of the changed entries to the output, and sums
    // the patch again in full when the distance of any of its values from
    // the full sum may have grown past a small fraction of the value itself.
    static void PatchByDifferences(LayerOperator& layerOp);
    static void ApplyPatch(MMotionPlayer::LayerInfo* layer, const LayerOperator& layerOp);

    MMotionPlayer* mOwner;
    VariableMap mVariables;
    LayerMap mLayers;
    Map<const char*, KeyText> mKeyTexts;
    // Runs of streams of archives the registry does not know, so kept only
    // while no layer leaves: only the archives of registered layers are
    // known to live. Those of registered archives live with their record.
    FiniteMeshRuns mFiniteMeshes;
    Work mWork;
    std::size_t mEntryCount = 0;
    bool mCapReported = false;
};
