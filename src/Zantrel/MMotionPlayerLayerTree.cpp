// The layer tree of a motion: the flat list of layers built from the
// motion's "layer" tree, their payloads and child players, and lookup by
// label.
#include <algorithm>
#include <cstdint>

#include "Zantrel/ArchiveAccess.h"
#include "Zantrel/MMeshCombinator.h"
#include "Zantrel/MMotionPlayer.h"
#include "foundation/DebugOutput.h"
#include "kvd/KVDObject.h"

namespace {

bool isDrawnType(std::int32_t type)
{
    // These are the types that get a draw record. The record count sized in BuildLayerTree is the
    // object count plus the motion, feedback and stencil composite lists, one per layer of these
    // types.
    return type == LAYER_TYPE_OBJECT || type == LAYER_TYPE_MOTION || type == LAYER_TYPE_FEEDBACK ||
           type == LAYER_TYPE_STENCIL_COMPOSITE;
}

// The layer index that a "layerIndexMap" entry names (its value + 1), or 0
// when it names no layer below the root of a player with layerCount layers.
std::uint32_t entryLayerIndex(const KVDValue& entry, std::uint32_t layerCount)
{
    // Widened before the + 1 so the largest int does not overflow. Entry 0 names layer 1, and
    // entry -1 gives 0 (no layer). An entry of layerCount - 1 gives layerCount, which is out of
    // range and rejected. Layer 0, the root, is never named.
    const std::int64_t index = static_cast<std::int64_t>(entry.asInt()) + 1;
    if (index < 1 || index >= static_cast<std::int64_t>(layerCount))
        return 0;
    return static_cast<std::uint32_t>(index);
}

// The layer index that the map's entry for the label names, or 0.
std::uint32_t mappedLayerIndex(const KVDValue& indexMap, const char* label, std::uint32_t layerCount)
{
    KVDValue entry;
    // A null label or a missing entry names no layer.
    if (label == nullptr || !checked::findMember(indexMap, label, entry))
        return 0;
    return entryLayerIndex(entry, layerCount);
}

template <class Key>
void giveSlotKeys(MMotionPlayer::LayerInfo& record)
{
    // Every slot of the record gets its own Key. DecodeTypeKey casts typeKey by layer type, so Key
    // must match the type's case there.
    for (MMotionPlayer::FrameInfo& slot : record.frames)
        slot.typeKey = new Key;
}

// Calls visit(flat id) for the layer that each player's "layerIndexMap"
// gives the label, players in list order, until visit answers false; true
// when a layer was visited. The label is searched in the dictionary of each
// container once, however many players have their map there.
template <class Visit>
bool forEachMappedLayer(const MMotionPlayer::PlayerList& players, const char* label, TreeReadCache& reads,
                        Visit visit)
{
    bool found = false;
    // Flat ids count layers across players: base is the sum of the layer counts before this
    // player. Players of 5 and 4 layers with the label at entry 1 in the second give index 2 and
    // id 7.
    std::int64_t base = 0;
    MotionVector<checked::ResolvedKey> keys;
    for (const MMotionPlayer* player : players) {
        const std::uint32_t count = player->GetLayerCount();
        const KVDValue indexMap = player->GetLayerIndexMap();
        std::uint32_t index = 0;
        // A player with only its root or no map still adds its count to base.
        if (count > 1 && label != nullptr && checked::isObject(indexMap)) {
            const checked::ResolvedKey* key = nullptr;
            // Resolved keys are cached per map object, so players sharing a dictionary search the
            // label once.
            for (const checked::ResolvedKey& known : keys) {
                if (known.object == indexMap.object())
                    key = &known;
            }
            if (key == nullptr) {
                keys.push_back(reads.SearchLabel(indexMap.object(), label));
                key = &keys.back();
            }
            KVDValue entry;
            if (checked::findMember(indexMap, *key, entry))
                index = entryLayerIndex(entry, count);
        }
        if (index != 0) {
            found = true;
            if (!visit(base + index))
                break;
        }
        base += count;
    }
    return found;
}

// The layers of an array and their children, walked as AddLayers walks
// them, up to limit: the list is sized once for a tree of any size, as
// growing it moves every layer so far. AddLayers reads the same values
// next and reports what is wrong with them; the walk says nothing.
std::uint32_t countLayers(const KVDValue& layers, std::uint32_t limit)
{
    // Reports are silenced for the walk; AddLayers reports the same values afterwards.
    const MutedReports muted;
    struct Pending {
        KVDValue array;
        unsigned next;
        unsigned size;
    };
    MotionVector<Pending> pending;
    pending.push_back(Pending{layers, 0, checked::arraySize(layers)});
    std::uint32_t count = 0;
    // The walk stops at limit and uses the same depth cap as AddLayers, so the count matches what
    // AddLayers appends.
    while (!pending.empty() && count < limit) {
        Pending& top = pending.back();
        if (top.next == top.size) {
            pending.pop_back();
            continue;
        }
        const KVDValue element = checked::element(top.array, top.next++);
        ++count;
        KVDValue children;
        if (pending.size() < MOTION_MAX_LAYER_DEPTH && checked::findMember(element, "children", children))
            pending.push_back(Pending{children, 0, checked::arraySize(children)});
    }
    return count;
}

} // namespace

void MMotionPlayer::LoadMotionTree(KVDValue motion)
{
    mMotion = motion;
    ReleaseParameters();
    // Parameters are loaded before the layers, since BuildLayer looks up each layer's parameterize
    // among them.
    LoadParameters(checked::member(mMotion, "parameter"));
    mParameterize = FindParameter(checked::member(mMotion, "parameterize"));
    BuildLayerTree();
}

void MMotionPlayer::BuildLayerTree()
{
    ReleaseLayers();
    mObjectLayerCount = 0;
    mLayerIndexMap = checked::member(mMotion, "layerIndexMap");
    mLayerTypeFlags = 0;
    const KVDValue layers = checked::member(mMotion, "layer");
    // The room left in the tree-wide layer budget. Example: a budget of 1000 with 990 layers
    // already in the tree gives 10. The extra one in the reserve is layer 0, which the loops below
    // skip.
    const std::uint32_t room = MOTION_MAX_LAYERS - std::min<std::uint32_t>(GetTreeLayerCount(), MOTION_MAX_LAYERS);
    mLayers.reserve(1 + countLayers(layers, room));
    // AddLayers fills this one record for each layer in turn and appends copies of it.
    LayerInfo scratch;
    AddLayers(scratch, 0, layers);
    // Needs every layer's frame list and count, so it runs after AddLayers.
    SizeKeptHeaders();

    // Sized once, before any layer points into it.
    mDrawFrameInfos.resize(mObjectLayerCount + mMotionLayers.size() + mFeedbackLayers.size() +
                           mStencilCompositeLayers.size());
    std::size_t nextRecord = 0;
    for (std::size_t i = 1; i < mLayers.size(); ++i) {
        LayerInfo& layer = mLayers[i];
        if (layer.meshData != nullptr && layer.meshData->hasMeshCombinator) {
            MMeshCombinator* combinator = mRoot->GetMeshCombinator();
            if (combinator != nullptr)
                combinator->RegisterLayer(&layer);
        }
        // Records are handed out in layer order; the bound keeps the index inside the sized
        // vector.
        if (isDrawnType(layer.type) && nextRecord < mDrawFrameInfos.size()) {
            layer.drawFrameInfo = &mDrawFrameInfos[nextRecord++];
            layer.drawFrameInfo->readyToDraw = false;
            layer.drawFrameInfo->tree = mRoot;
        }
    }
    // Runs once every layer exists, since a mask list may name a layer that comes later in the
    // tree.
    ResolveStencilComposites();
}

void MMotionPlayer::SizeKeptHeaders()
{
    // One table for the player's layers, sized once; entries are filled by
    // the header loads. Layers that share a frame list share its entries
    // and its time index. Lists past the bound read their headers each time.
    std::uint32_t total = 0;
    // Maps each frame list to the first layer that uses it.
    Map<KVDValue, std::size_t> listed;
    mTimeIndexes.clear();
    for (std::size_t i = 1; i < mLayers.size(); ++i) {
        LayerInfo& layer = mLayers[i];
        layer.headerBase = NO_KEPT_HEADERS;
        layer.timeIndex = NO_TIME_INDEX;
        const auto found = listed.find(layer.frameList);
        if (found != listed.end()) {
            layer.headerBase = mLayers[found->second].headerBase;
            layer.timeIndex = mLayers[found->second].timeIndex;
        } else if (layer.frameCount != 0 && layer.frameCount <= MAX_KEPT_HEADERS - total) {
            layer.headerBase = total;
            total += layer.frameCount;
            layer.timeIndex = static_cast<std::uint32_t>(mTimeIndexes.size());
            mTimeIndexes.emplace_back(layer.frameCount);
            listed.emplace(layer.frameList, i);
        }
    }
    mKeptHeaders.clear();
    // Cleared first so every entry starts as a default entry.
    mKeptHeaders.resize(total);
    // Reserved once, so that keeping a decoded keyframe never reallocates.
    mKeptContents.clear();
    // At most MAX_KEPT_CONTENTS, and no more than the headers that could use them.
    mKeptContents.reserve(total < MAX_KEPT_CONTENTS ? total : MAX_KEPT_CONTENTS);
}

void MMotionPlayer::ResetLayer(LayerInfo& record)
{
    // Payload pointers are dropped, not freed. AddLayers resets only after the layer's copy holds
    // them.
    record = LayerInfo();
}

void MMotionPlayer::UnlinkLayer(LayerInfo& layer)
{
    layer.clipRect = nullptr;
    layer.maskLayer = nullptr;
    layer.meshChainTarget = nullptr;
    layer.meshChainTargetId = 0;
    // A mesh chain source or rigid layer points at itself; the other links are cleared.
    layer.chainSource = layer.isMeshChainSource ? &layer : nullptr;
    layer.chainRigid = layer.meshRigid ? &layer : nullptr;
}

void MMotionPlayer::AddLayers(LayerInfo& record, int parentIndex, KVDValue layers)
{
    // Depth first, a layer before its children, with a stack of the arrays
    // being walked instead of recursion: the data decide the depth.
    struct Pending {
        KVDValue array;
        unsigned next;
        unsigned size;
        int parentIndex;
    };
    MotionVector<Pending> pending;
    // Empty arrays are never pushed, so each pending array has at least one element to read.
    const auto push = [&pending](const KVDValue& array, int parent) {
        const unsigned size = checked::arraySize(array);
        if (size != 0)
            pending.push_back(Pending{array, 0, size, parent});
    };
    push(layers, parentIndex);

    bool leftOut = false;
    while (!pending.empty()) {
        Pending& top = pending.back();
        if (top.next == top.size) {
            pending.pop_back();
            continue;
        }
        // Checked before each element against the whole tree's count. Crossing it ends the walk,
        // and the loss is reported once below.
        if (GetTreeLayerCount() >= MOTION_MAX_LAYERS) {
            leftOut = true;
            break;
        }
        const KVDValue element = checked::element(top.array, top.next++);
        const int parent = top.parentIndex;

        // Reset for each layer, so nothing of the previous layer carries over.
        ResetLayer(record);
        record.parentIndex = parent;
        record.layerId = mResourceManager != nullptr ? mResourceManager->AcquireLayerId() : 0;
        const int index = static_cast<int>(mLayerCount++);
        BuildLayer(record, element);
        // The child records which layer of this player holds it.
        if (record.type == LAYER_TYPE_MOTION && record.typeData != nullptr) {
            MMotionPlayer* child = static_cast<MotionPayload*>(record.typeData)->child;
            if (child != nullptr)
                child->mHolderLayer = static_cast<std::uint32_t>(index);
        }
        // The & 31 keeps the shift below 32: type 33 sets bit 1, the same bit as type 1.
        mLayerTypeFlags |= 1u << (static_cast<std::uint32_t>(record.type) & 31u);
        switch (record.type) {
        case LAYER_TYPE_OBJECT: ++mObjectLayerCount; break;
        case LAYER_TYPE_SHAPE: mShapeLayers.push_back(index); break;
        case LAYER_TYPE_MOTION: mMotionLayers.push_back(index); break;
        case LAYER_TYPE_PARTICLE: mParticleLayers.push_back(index); break;
        case LAYER_TYPE_CAMERA: mCameraLayers.push_back(index); break;
        case LAYER_TYPE_MODEL: mModelLayers.push_back(index); break;
        case LAYER_TYPE_ANCHOR: mAnchorLayers.push_back(index); break;
        case LAYER_TYPE_FEEDBACK: mFeedbackLayers.push_back(index); break;
        case LAYER_TYPE_STENCIL_COMPOSITE: mStencilCompositeLayers.push_back(index); break;
        default: break;
        }
        // The record is copied in; the reserve in BuildLayerTree has made room for it.
        mLayers.push_back(record);
        ++mRoot->mTreeLayers;
        ++mRoot->mStepLayersBuilt;
        // The stack holds one array per level of nesting.
        const KVDValue children = checked::member(element, "children");
        // Children past the depth cap are dropped, and the loss is flagged for the report.
        if (pending.size() < MOTION_MAX_LAYER_DEPTH)
            push(children, index);
        else if (checked::arraySize(children) != 0)
            leftOut = true;
    }
    if (leftOut) {
        DEBUG_PRINTF("motion layers beyond %u in a player tree or %u levels deep are left out\n",
                     static_cast<unsigned>(MOTION_MAX_LAYERS), static_cast<unsigned>(MOTION_MAX_LAYER_DEPTH));
    }
    // The record's payloads now belong to the last layer appended.
    ResetLayer(record);
}

void MMotionPlayer::BuildLayer(LayerInfo& record, KVDValue layer)
{
    record.layerValue = layer;
    record.label = checked::textOrEmpty(checked::member(layer, "label"));
    record.parameterize = FindParameter(checked::member(layer, "parameterize"));
    record.frameList = checked::member(layer, "frameList");
    record.frameCount = checked::arraySize(record.frameList);
    record.inheritMask = static_cast<std::uint32_t>(checked::member(layer, "inheritMask").asInt());
    // Stored as it is, even when it is no permutation ([1, 1, 2, 3] turns
    // twice); only the setters check an order.
    const KVDValue order = checked::member(layer, "transformOrder");
    for (unsigned k = 0; k < 4; ++k)
        record.transformOrder[k] = checked::element(order, k).asInt();
    record.type = checked::member(layer, "type").asInt();
    KVDValue stencil;
    // An absent stencilType means 0.
    record.stencilType = checked::findMember(layer, "stencilType", stencil) ? stencil.asInt() : 0;
    record.coordinate = checked::member(layer, "coordinate").asInt();
    record.joinTarget = checked::member(layer, "joinTarget").asBool();
    record.groundCorrection = checked::member(layer, "groundCorrection").asBool();
    record.meshTransform = checked::member(layer, "meshTransform").asInt();
    // -1 marks that no ground state has been set yet.
    record.groundState = -1;
    record.meshData = nullptr;
    // Mesh keys are null unless the branch below gives them.
    record.frames[0].meshKey = nullptr;
    record.frames[1].meshKey = nullptr;

    if (record.meshTransform != 0) {
        const std::int32_t syncChildMask = checked::member(layer, "meshSyncChildMask").asInt();
        const std::int32_t division = checked::member(layer, "meshDivision").asInt();
        KVDValue combinator;
        const bool hasCombinator = checked::findMember(layer, "meshCombinator", combinator);
        record.meshCombine = checked::member(layer, "meshCombine").asBool();
        record.meshData = new MeshData;
        if (record.meshData != nullptr) {
            record.meshData->meshSyncChildMask = syncChildMask;
            record.meshData->meshDivision = division;
            record.meshData->hasMeshCombinator = hasCombinator;
            // Only meshTransform 1 gets a Bézier mesh and mesh keys. Other non-zero values get
            // only MeshData.
            if (record.meshTransform == 1) {
                record.meshData->bezier = new BezierMesh(mRoot->mFactorEntities);
                record.frames[0].meshKey = new MeshKey;
                record.frames[1].meshKey = new MeshKey;
            }
        }
    }

    switch (record.type) {
    case LAYER_TYPE_OBJECT: {
        ObjectPayload* payload = new ObjectPayload;
        const std::int32_t priority = checked::member(layer, "objTriPriority").asInt();
        if (payload != nullptr)
            payload->objTriPriority = priority;
        record.typeData = payload;
        break;
    }
    case LAYER_TYPE_SHAPE: {
        ShapePayload* payload = new ShapePayload;
        const std::uint32_t shape = static_cast<std::uint32_t>(checked::member(layer, "shape").asInt());
        if (payload != nullptr)
            payload->shape.type = shape;
        record.typeData = payload;
        break;
    }
    case LAYER_TYPE_MOTION: {
        giveSlotKeys<MotionKey>(record);
        MotionPayload* payload = new MotionPayload;
        record.typeData = payload;
        const bool independent = checked::member(layer, "motionIndependentLayerInherit").asBool();
        // A child player is made only when the payload exists.
        MMotionPlayer* child = payload != nullptr ? CreateChildPlayer() : nullptr;
        if (child == nullptr)
            break;
        payload->child = child;
        child->SetIndependentLayerInherit(independent);
        child->mIsLayerChild = true;
        // The child's root layer takes this layer's coordinate and transform order.
        child->mLayers[0].coordinate = record.coordinate;
        for (int k = 0; k < 4; ++k)
            child->mLayers[0].transformOrder[k] = record.transformOrder[k];
        child->mArchiveRoot = mArchiveRoot;
        child->SetSortKey(mSortKey);
        child->SetFilter(mFilterType, mFilterColor);
        break;
    }
    case LAYER_TYPE_PARTICLE: {
        giveSlotKeys<ParticleKey>(record);
        ParticleSettings* settings = new ParticleSettings;
        record.typeData = settings;
        // Read in full even when the payload could not be made.
        ParticleSettings unused;
        ParticleSettings& read = settings != nullptr ? *settings : unused;
        read.particle = checked::member(layer, "particle").asInt();
        read.maxNum = checked::member(layer, "particleMaxNum").asInt();
        read.accelRatio = checked::member(layer, "particleAccelRatio").asFloat();
        read.inheritAngle = checked::member(layer, "particleInheritAngle").asBool();
        KVDValue inheritOpacity;
        read.inheritOpacity =
            checked::findMember(layer, "particleInheritOpacity", inheritOpacity) ? inheritOpacity.asInt() : 1;
        read.inheritVelocity = checked::member(layer, "particleInheritVelocity").asInt();
        read.flyDirection = checked::member(layer, "particleFlyDirection").asInt();
        read.applyZoomToVelocity = checked::member(layer, "particleApplyZoomToVelocity").asInt();
        read.deleteOutsideScreen = checked::member(layer, "particleDeleteOutsideScreen").asBool();
        read.motionList = checked::member(layer, "particleMotionList");
        read.triVolume = checked::member(layer, "particleTriVolume").asBool();
        if (read.deleteOutsideScreen) {
            float screen[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            MMotionResourceManager::ExtractScreenSizeFromArchive(layer.object(), screen);
            const float w = screen[0];
            const float h = screen[1];
            const float ox = screen[2];
            const float oy = screen[3];
            // The screen rect is w by h, centred on (-ox, -oy). The delete rect grows it by 5% of
            // width and height on each side. Example: w 100, h 50 at origin gives (-50, -25, 50,
            // 25) and a delete rect of (-55, -27.5, 55, 27.5).
            read.screenRect.Set(-ox - w / 2.0f, -oy - h / 2.0f, -ox + w / 2.0f, -oy + h / 2.0f);
            const float growX = read.screenRect.Width() * 0.05f;
            const float growY = read.screenRect.Height() * 0.05f;
            read.deleteRect = read.screenRect;
            read.deleteRect.Inset(-growX, -growY);
        }
        break;
    }
    case LAYER_TYPE_CAMERA:
        giveSlotKeys<CameraKey>(record);
        record.typeData = new CameraPayload;
        break;
    case LAYER_TYPE_MODEL:
        giveSlotKeys<ModelKey>(record);
        record.typeData = new ModelPayload;
        break;
    case LAYER_TYPE_CLIP:
        record.typeData = new ClipPayload;
        break;
    case LAYER_TYPE_ANCHOR: {
        giveSlotKeys<AnchorKey>(record);
        AnchorPayload* payload = new AnchorPayload;
        const std::int32_t anchor = checked::member(layer, "anchor").asInt();
        if (payload != nullptr)
            payload->anchor = anchor;
        record.typeData = payload;
        break;
    }
    case LAYER_TYPE_FEEDBACK: {
        giveSlotKeys<FeedbackKey>(record);
        FeedbackSettings* settings = new FeedbackSettings;
        const KVDValue bounds = checked::member(layer, "screenBounds");
        const float left = checked::member(bounds, "left").asFloat();
        const float top = checked::member(bounds, "top").asFloat();
        const float right = checked::member(bounds, "right").asFloat();
        const float bottom = checked::member(bounds, "bottom").asFloat();
        if (settings != nullptr)
            settings->bounds.Set(left, top, right, bottom);
        record.typeData = settings;
        break;
    }
    case LAYER_TYPE_STENCIL_COMPOSITE: {
        giveSlotKeys<StencilKey>(record);
        CompositeRecord* composite = new CompositeRecord;
        const KVDValue list = checked::member(layer, "stencilCompositeMaskLayerList");
        if (composite != nullptr)
            composite->maskList = list;
        record.typeData = composite;
        break;
    }
    default:
        break;
    }
}

void MMotionPlayer::ResolveStencilComposites()
{
    for (std::int32_t index : mStencilCompositeLayers) {
        LayerInfo& layer = mLayers[index];
        // Only composites with stencil type bit 0x4 resolve their mask lists.
        if ((layer.stencilType & 0x4) != 0 && layer.typeData != nullptr) {
            CompositeRecord& composite = *static_cast<CompositeRecord*>(layer.typeData);
            ResolveCompositeMasks(composite, checked::arraySize(composite.maskList));
        }
    }
}

void MMotionPlayer::ResolveCompositeMasks(CompositeRecord& composite, std::uint32_t count)
{
    // An archive stores a list once however many layers name it, so the
    // lists of a tree could grow as layers times labels: every entry looked
    // up, resolved or not, is charged to the tree's budget. A layer the list
    // names again is a member once: each naming would gather its records
    // again.
    MMotionPlayer* root = mRoot;
    // Members resolved earlier are marked so a repeat run adds none twice. The marks are cleared
    // at the end so the next composite starts fresh.
    for (LayerInfo* member : composite.resolved)
        member->onCompositeList = true;
    for (std::uint32_t i = 0; i < count; ++i) {
        // The cap spans the whole tree, and the report is printed once per tree.
        if (root->mTreeMaskEntries >= MOTION_MAX_MASK_ENTRIES) {
            if (!root->mMaskCapReported) {
                root->mMaskCapReported = true;
                DEBUG_PRINTF("stencil composite mask entries beyond %u in a player tree are left out\n",
                             static_cast<unsigned>(MOTION_MAX_MASK_ENTRIES));
            }
            break;
        }
        ++root->mTreeMaskEntries;
        ++composite.lookedUp;
        LayerInfo* layer = FindLayerByArchiveLabel(checked::text(checked::element(composite.maskList, i)));
        // Only object and motion layers can be masks; a label naming any other type is charged but
        // not added.
        if (layer != nullptr && !layer->onCompositeList &&
            (layer->type == LAYER_TYPE_OBJECT || layer->type == LAYER_TYPE_MOTION)) {
            composite.resolved.push_back(layer);
            layer->onCompositeList = true;
            layer->isCompositeMask = true;
        }
    }
    for (LayerInfo* member : composite.resolved)
        member->onCompositeList = false;
}

MMotionPlayer::LayerInfo* MMotionPlayer::FindLayerByLabel(const char* label)
{
    // Index 0, the root or no entry, gives null.
    const std::uint32_t index = mappedLayerIndex(mLayerIndexMap, label, mLayerCount);
    return index != 0 ? &mLayers[index] : nullptr;
}

MMotionPlayer::LayerInfo* MMotionPlayer::FindLayerByArchiveLabel(const char* label)
{
    if (label == nullptr || !checked::isObject(mLayerIndexMap))
        return nullptr;
    // The resolved key is cached per map object and archive change count.
    const checked::ResolvedKey& key =
        mRoot->mTreeReads.LabelKey(mLayerIndexMap.object(), label, ArchiveChanges());
    KVDValue entry;
    if (!checked::findMember(mLayerIndexMap, key, entry))
        return nullptr;
    const std::uint32_t index = entryLayerIndex(entry, mLayerCount);
    return index != 0 ? &mLayers[index] : nullptr;
}

std::uint64_t MMotionPlayer::ArchiveChanges() const
{
    // Without a resource manager the count stays 0, so cached reads never go stale by it.
    return mRoot->mResourceManager != nullptr ? mRoot->mResourceManager->GetArchiveChanges() : 0;
}

bool MMotionPlayer::FindLayerIndex(const char* label, int* layerId, bool allPlayers)
{
    if (!allPlayers) {
        // A player with only its root layer has nothing to find.
        if (mLayerCount <= 1)
            return false;
        const std::uint32_t index = mappedLayerIndex(mLayerIndexMap, label, mLayerCount);
        if (index == 0)
            return false;
        *layerId = static_cast<int>(index);
        return true;
    }
    // The list is rebuilt at each call, so it reflects the current players.
    mPlayerList.clear();
    BuildPlayerList();
    // The visitor answers false, so the first player in list order that maps the label wins.
    return forEachMappedLayer(mPlayerList, label, mRoot->mTreeReads, [layerId](std::int64_t id) {
        *layerId = static_cast<int>(id);
        return false;
    });
}

bool MMotionPlayer::FindLayerIndex(const motion::string& label, int* layerId, bool allPlayers)
{
    return FindLayerIndex(label.c_str(), layerId, allPlayers);
}

void MMotionPlayer::FindLayers(LayerIdList& out, const motion::string& label, bool allPlayers)
{
    int layerId = 0;
    if (!allPlayers) {
        if (FindLayerIndex(label, &layerId, false))
            out.push_back(layerId);
        return;
    }
    mPlayerList.clear();
    BuildPlayerList();
    // The visitor answers true, so every player's match is collected in list order.
    forEachMappedLayer(mPlayerList, label.c_str(), mRoot->mTreeReads, [&out](std::int64_t id) {
        out.push_back(static_cast<std::int32_t>(id));
        return true;
    });
}
