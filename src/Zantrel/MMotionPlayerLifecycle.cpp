// Construction, cloning and destruction of a motion player, and the release
// of its layer tree.
#include <new>

#include "Zantrel/ArchiveAccess.h"
#include "Zantrel/MMeshCombinator.h"
#include "Zantrel/MMotionPlayer.h"
#include "core/MotionRenderer/MMotionRenderManager.h"
#include "foundation/DebugOutput.h"

MMotionPlayer::MotionPayload::~MotionPayload()
{
    delete child;
}

MMotionPlayer::ParticleSettings::ParticleSettings(const ParticleSettings& other)
    : LayerPayload(other), emitting(other.emitting), particle(other.particle), maxNum(other.maxNum),
      inheritAngle(other.inheritAngle), deleteOutsideScreen(other.deleteOutsideScreen), triVolume(other.triVolume),
      inheritOpacity(other.inheritOpacity), inheritVelocity(other.inheritVelocity), flyDirection(other.flyDirection),
      applyZoomToVelocity(other.applyZoomToVelocity), accelRatio(other.accelRatio), motionList(other.motionList),
      fmin(other.fmin), fmax(other.fmax), vmin(other.vmin), vmax(other.vmax), amin(other.amin), amax(other.amax),
      zmin(other.zmin), zmax(other.zmax), range(other.range), prevAngle(other.prevAngle),
      screenRect(other.screenRect), deleteRect(other.deleteRect), timer(other.timer)
{
    for (int i = 0; i < 4; ++i)
        prevMatrix[i] = other.prevMatrix[i];
}

MMotionPlayer::ParticleSettings::~ParticleSettings()
{
    for (MMotionPlayer* particle : particles)
        delete particle;
}

void MMotionPlayer::JoinFrameInfo::Release()
{
    delete child;
    child = nullptr;
    for (MMotionPlayer* particle : particles)
        delete particle;
    particles.clear();
}

std::uint32_t MMotionPlayer::SeedFrom(MMotionResourceManager* resourceManager)
{
    const float r = resourceManager != nullptr ? resourceManager->Random() : 0.0f;
    const float scaled = r * 4294967296.0f;
    // Outside [0, 1) the conversion would be undefined: such a number is
    // taken as the nearest end of the range.
    if (!(scaled >= 0.0f))
        return 0u;
    if (scaled >= 4294967296.0f)
        return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(scaled);
}

MMotionPlayer::MMotionPlayer(MMotionResourceManager* resourceManager, MMotionRenderManager* renderManager,
                             const motion::string& name)
    : mRandom(SeedFrom(resourceManager))
{
    InitCommon(resourceManager, renderManager, name);
}

MMotionPlayer::MMotionPlayer(MMotionResourceManager* resourceManager, const motion::string& name)
    : mRandom(SeedFrom(resourceManager))
{
    MMotionRenderManager* render = resourceManager != nullptr ? resourceManager->GetRenderManager() : nullptr;
    ORVEL_ASSERT(render != NULL);
    InitCommon(resourceManager, render, name);
}

void MMotionPlayer::InitCommon(MMotionResourceManager* resourceManager, MMotionRenderManager* renderManager,
                               const motion::string& name)
{
    mResourceManager = resourceManager;
    mRenderManager = renderManager;
    mRoot = this;
    mParent = nullptr;
    mCharaName = name;
    mMainCharaName = name;
    // Every other default is the member's initialiser; then the root layer,
    // hidden until Show.
    LayerInfo root;
    root.adjust.visible = false;
    GetDefaultTransformOrder(root.transformOrder);
    mLayers.push_back(root);
}

MMotionPlayer::MMotionPlayer(const MMotionPlayer& source, MMotionResourceManager* resourceManager,
                             MMotionPlayer* parent)
    : MMotionPlayer(source, resourceManager, parent, nullptr)
{
}

MMotionPlayer::MMotionPlayer(const MMotionPlayer& source, MMotionResourceManager* resourceManager,
                             MMotionPlayer* parent, const CloneOwner* owner)
    : mRandom(0u)
{
    *this = source;
    if (resourceManager != nullptr)
        mResourceManager = resourceManager;
    mRoot = parent != nullptr ? parent->mRoot : this;
    mParent = parent;
    mTreeDepth = parent != nullptr ? parent->mTreeDepth + 1 : 0;
    mTreePlayers = 0;
    mTreeLayers = 0;
    mTreeCapReported = false;
    mStepCapReported = false;
    mTreeMaskEntries = 0;
    mMaskCapReported = false;
    if (parent != nullptr)
        ++mRoot->mTreePlayers;
    // The copied layers count in the new tree (which may then exceed the
    // layer cap by no more than the source's own tree).
    mRoot->mTreeLayers += static_cast<std::uint32_t>(mLayers.size() - 1);

    if (source.mFactorEntities != nullptr) {
        mFactorEntities = nullptr;
        mEasingEntities = nullptr;
        mBeziersPathEntities = nullptr;
        CreateEntityMaps();
    }
    mMeshCombinator = source.mMeshCombinator != nullptr ? new (std::nothrow) MMeshCombinator(this) : nullptr;

    mListeners.clear();
    mDispatch = nullptr;
    mPlayerList.clear();
    mParameterTargets.clear();
    // The copied entries are the source's, in the source's tree, and so are
    // the pending writes and the index of the scoped values.
    mParameterEntries.clear();
    mPendingVariables.clear();
    mVariableBatches = 0;
    IndexVariableScopes();
    RegisterParameters();

    // The draw list points into the source's records; the stream is copied
    // below. Join records waiting for the next seek carry players of their
    // own: the clone carries copies of them.
    ClearDrawList();
    mReleasedRecords.clear();
    mRecordHolders.clear();
    mWithdrawingRecords = false;
    mJoinFrames.ForEachRecord([this](JoinFrameInfo& join) {
        const MMotionPlayer* child = join.child;
        join.child = child != nullptr && CanAddChildPlayer() ? new MMotionPlayer(*child, mResourceManager, this)
                                                            : nullptr;
        const MotionVector<MMotionPlayer*> carried = std::move(join.particles);
        join.particles.clear();
        for (const MMotionPlayer* particle : carried) {
            if (particle == nullptr || !CanAddChildPlayer())
                continue;
            MMotionPlayer* copy = new MMotionPlayer(*particle, mResourceManager, this);
            if (copy != nullptr)
                join.particles.push_back(copy);
        }
    });

    // The copied reaches hold the source's layers.
    mScopeReaches.clear();
    for (auto& entry : mVariableScopes) {
        entry.second.resolveMarker = 1.0f;
        entry.second.reach = nullptr;
        ResolveVariableScope(entry.second);
    }
    if (mParameterize != nullptr)
        mParameterize = FindParameter(checked::member(mMotion, "parameterize"));
    mStream = source.mStream != nullptr ? new StreamRecord(*source.mStream) : nullptr;

    CloneLayers(source, owner);
    RebindEntityRefs();
    RebuildDrawList();
    if (parent == nullptr)
        MarkDirty();
}

void MMotionPlayer::CloneLayers(const MMotionPlayer& source, const CloneOwner* owner)
{
    // Every link a layer holds names a layer, clip or record of the source's
    // tree: the root layer's, which its owning layer gave it, as well as the
    // others. Each is pointed at the same place in the clone's tree, a layer
    // before the players it owns are copied, as its parent was before it.
    for (LayerInfo& layer : mLayers)
        UnlinkLayer(layer);
    RelinkClonedRoot(source, owner);
    std::size_t nextRecord = 0;
    for (std::size_t i = 1; i < mLayers.size(); ++i) {
        LayerInfo& layer = mLayers[i];
        const LayerInfo& original = source.mLayers[i];
        layer.parameterize = FindParameter(checked::member(layer.layerValue, "parameterize"));
        layer.layerId = mResourceManager != nullptr ? mResourceManager->AcquireLayerId() : 0;

        if (original.drawFrameInfo != nullptr && nextRecord < mDrawFrameInfos.size()) {
            // What the source's record waits for or links to is the
            // source's frame, not the clone's.
            DrawFrameInfo& record = mDrawFrameInfos[nextRecord++];
            record.readyToDraw = false;
            record.waits = 0;
            record.tree = mRoot;
            record.listedIn = 0;
            record.clipRect = nullptr;
            record.mesh = nullptr;
            record.mask = nullptr;
            record.children.clear();
            layer.drawFrameInfo = &record;
        } else {
            layer.drawFrameInfo = nullptr;
        }

        layer.meshChain = original.meshChain != nullptr ? new MeshChain(*original.meshChain) : nullptr;
        if (original.meshData != nullptr) {
            layer.meshData = new MeshData(*original.meshData);
            if (layer.meshData != nullptr) {
                layer.meshData->bezier = original.meshData->bezier != nullptr
                                             ? new BezierMesh(*original.meshData->bezier)
                                             : nullptr;
                if (layer.meshData->hasMeshCombinator) {
                    MMeshCombinator* combinator = mRoot->GetMeshCombinator();
                    if (combinator != nullptr)
                        combinator->RegisterLayer(&layer);
                }
            }
        }
        for (int k = 0; k < 2; ++k) {
            const FrameInfo& slot = original.frames[k];
            layer.frames[k].meshKey = slot.meshKey != nullptr ? new MeshKey(*slot.meshKey) : nullptr;
            layer.frames[k].typeKey = slot.typeKey != nullptr ? slot.typeKey->Copy() : nullptr;
        }

        layer.typeData = original.typeData != nullptr ? original.typeData->Copy() : nullptr;
        RelinkClonedLayer(i, source);
        if (layer.typeData == nullptr)
            continue;
        const CloneOwner self{&original, &layer};
        if (layer.type == LAYER_TYPE_MOTION) {
            const MMotionPlayer* child = static_cast<const MotionPayload*>(original.typeData)->child;
            MMotionPlayer*& copy = static_cast<MotionPayload*>(layer.typeData)->child;
            if (child != nullptr && CanAddChildPlayer())
                copy = new MMotionPlayer(*child, mResourceManager, this, &self);
            if (copy != nullptr)
                copy->mHolderLayer = static_cast<std::uint32_t>(i);
        } else if (layer.type == LAYER_TYPE_PARTICLE) {
            ParticleSettings& settings = *static_cast<ParticleSettings*>(layer.typeData);
            for (const MMotionPlayer* particle : static_cast<const ParticleSettings*>(original.typeData)->particles) {
                if (particle == nullptr || !CanAddChildPlayer())
                    continue;
                MMotionPlayer* copy = new MMotionPlayer(*particle, mResourceManager, this, &self);
                if (copy == nullptr)
                    continue;
                copy->mHolderLayer = static_cast<std::uint32_t>(i);
                settings.particles.push_back(copy);
            }
        } else if (layer.type == LAYER_TYPE_STENCIL_COMPOSITE) {
            // The clone looks up what the source looked up: its tree spends
            // the budget in another order (a child is cloned before its
            // parent's lists), which must not change what a list resolves.
            CompositeRecord& composite = *static_cast<CompositeRecord*>(layer.typeData);
            const std::uint32_t count = composite.lookedUp;
            composite.resolved.clear();
            composite.lookedUp = 0;
            if ((layer.stencilType & 0x4) != 0)
                ResolveCompositeMasks(composite, count);
        }
    }
}

namespace {

// The reference acquired again in map when it came from another holder.
template <class Ref, class Map>
void rebind(Ref& ref, Map* map)
{
    if (ref.map() != map)
        ref = Ref(ref, map);
}

} // namespace

void MMotionPlayer::RebindEntityRefs()
{
    // Every reference must come from the holders of this tree's top player:
    // those of the source's top player may be gone before the clone is.
    FactorEntityMap* factors = mRoot->mFactorEntities;
    EasingEntityMap* easings = mRoot->mEasingEntities;
    BeziersPathEntityMap* paths = mRoot->mBeziersPathEntities;
    for (LayerInfo& layer : mLayers) {
        for (FrameInfo& slot : layer.frames) {
            rebind(slot.path, paths);
            rebind(slot.coordCurve, easings);
            rebind(slot.opacityCurve, easings);
            rebind(slot.angleCurve, easings);
            rebind(slot.zoomCurve, easings);
            rebind(slot.slantCurve, easings);
            if (slot.meshKey != nullptr)
                rebind(slot.meshKey->curve, easings);
            if (layer.type == LAYER_TYPE_STENCIL_COMPOSITE && slot.typeKey != nullptr)
                rebind(static_cast<StencilKey*>(slot.typeKey)->wcc, easings);
        }
        if (layer.meshData != nullptr && layer.meshData->bezier != nullptr) {
            rebind(layer.meshData->bezier->factorX, factors);
            rebind(layer.meshData->bezier->factorY, factors);
        }
    }
    for (VariableTrack& track : mVariableTracks) {
        for (VariableKey& key : track.keys)
            rebind(key.easing, easings);
    }
}

MMotionPlayer::~MMotionPlayer()
{
    EndDispatches();
    delete mStream;
    mStream = nullptr;
    ReleaseParameters();
    ReleaseJoinFrames();
    ClearVariableTracks();
    ReleaseLayers();
    if (mFactorEntities != nullptr) {
        releaseEntityMap(mFactorEntities);
        releaseEntityMap(mEasingEntities);
        releaseEntityMap(mBeziersPathEntities);
        mFactorEntities = nullptr;
        mEasingEntities = nullptr;
        mBeziersPathEntities = nullptr;
    }
    delete mMeshCombinator;
    mMeshCombinator = nullptr;
    if (mRoot != this) {
        --mRoot->mTreePlayers;
        return;
    }
    // Every record of the tree is withdrawn by now: the managers forget the
    // tree, and its records go with the player.
    for (MMotionRenderManager* manager : mRecordHolders)
        manager->ForgetOwner(this);
}

void MMotionPlayer::ReleaseLayer(LayerInfo& layer)
{
    delete layer.meshChain;
    layer.meshChain = nullptr;
    if (mResourceManager != nullptr)
        mResourceManager->ReleaseLayerId(layer.layerId);
    if (layer.meshData != nullptr) {
        MMeshCombinator* combinator = mRoot->mMeshCombinator;
        if (combinator != nullptr)
            combinator->UnregisterLayer(&layer);
        for (FrameInfo& slot : layer.frames) {
            delete slot.meshKey;
            slot.meshKey = nullptr;
        }
        delete layer.meshData->bezier;
        delete layer.meshData;
        layer.meshData = nullptr;
    }
    if (layer.type == LAYER_TYPE_STENCIL_COMPOSITE && layer.typeData != nullptr)
        mRoot->mTreeMaskEntries -= static_cast<CompositeRecord*>(layer.typeData)->lookedUp;
    // The payload deletes the players it owns.
    delete layer.typeData;
    layer.typeData = nullptr;
    for (FrameInfo& slot : layer.frames) {
        delete slot.typeKey;
        slot.typeKey = nullptr;
    }
}

void MMotionPlayer::ReleaseLayers()
{
    // The records outlive the layers (see ReleaseDrawRecords). The outermost
    // release withdraws, once, those of every player it takes with it.
    const bool outermost = !mRoot->mWithdrawingRecords;
    mRoot->mWithdrawingRecords = true;
    MarkScopeReachesStale();
    for (std::size_t i = 1; i < mLayers.size(); ++i)
        ReleaseLayer(mLayers[i]);
    mRoot->mTreeLayers -= static_cast<std::uint32_t>(mLayers.size() - 1);
    mLayers.erase(mLayers.begin() + 1, mLayers.end());
    mLayerCount = 1;
    mLayerIndexMap = KVDValue();
    mShapeLayers.clear();
    mMotionLayers.clear();
    mModelLayers.clear();
    mParticleLayers.clear();
    mCameraLayers.clear();
    mAnchorLayers.clear();
    mFeedbackLayers.clear();
    mStencilCompositeLayers.clear();
    // The lists of the ancestors hold this player's descendants too.
    for (MMotionPlayer* player = this; player != nullptr; player = player->mParent)
        player->mPlayerList.clear();
    mLayerTypeFlags = 0;
    // The records' meshes went with their layers.
    mObjectLayerCount = 0;
    ReleaseDrawRecords();
    mKeptHeaders.clear();
    mKeptContents.clear();
    mTimeIndexes.clear();
    if (outermost) {
        WithdrawReleasedRecords();
        mRoot->mWithdrawingRecords = false;
    }
}

void MMotionPlayer::ReleaseJoinFrames()
{
    mJoinFrames.ForEachRecord([](JoinFrameInfo& join) { join.Release(); });
    mJoinFrames.clear();
    mJoinVariables.clear();
}

void MMotionPlayer::ClearVariableTracks()
{
    mVariableTracks.clear();
    mVariableTrackCount = 0;
    mTrackTimeIndexes.clear();
    mTrackIndexOf.clear();
    mTrackIndexedFrames = 0;
}

void MMotionPlayer::CreateEntityMaps()
{
    if (mFactorEntities != nullptr)
        return;
    // The holders come from the ordinary heap; a holder that cannot be made
    // leaves the player on the library-wide ones.
    FactorEntityMap* factors = new (std::nothrow) FactorEntityMap;
    EasingEntityMap* easings = new (std::nothrow) EasingEntityMap;
    BeziersPathEntityMap* paths = new (std::nothrow) BeziersPathEntityMap;
    if (factors == nullptr || easings == nullptr || paths == nullptr) {
        delete factors;
        delete easings;
        delete paths;
        return;
    }
    mFactorEntities = factors;
    mEasingEntities = easings;
    mBeziersPathEntities = paths;
}

MMeshCombinator* MMotionPlayer::GetMeshCombinator()
{
    if (mMeshCombinator == nullptr)
        mMeshCombinator = new (std::nothrow) MMeshCombinator(this);
    return mMeshCombinator;
}

bool MMotionPlayer::CanAddChildPlayer()
{
    MMotionPlayer* root = mRoot;
    if (mTreeDepth + 1 < MOTION_MAX_PLAYER_DEPTH && root->mTreePlayers < MOTION_MAX_TREE_PLAYERS)
        return true;
    if (!root->mTreeCapReported) {
        root->mTreeCapReported = true;
        DEBUG_PRINTF("player tree full (%u levels, %u players below the top): child player refused\n",
                     static_cast<unsigned>(MOTION_MAX_PLAYER_DEPTH), static_cast<unsigned>(MOTION_MAX_TREE_PLAYERS));
    }
    return false;
}

bool MMotionPlayer::CanBuildInStep()
{
    MMotionPlayer* root = mRoot;
    if (root->mTreeSteps == 0 || root->mStepLayersBuilt < MOTION_MAX_STEP_LAYERS)
        return true;
    if (!root->mStepCapReported) {
        root->mStepCapReported = true;
        DEBUG_PRINTF("player tree built %u layers in one step: further spawns and loads of the step refused\n",
                     static_cast<unsigned>(MOTION_MAX_STEP_LAYERS));
    }
    return false;
}

MMotionPlayer* MMotionPlayer::CreateChildPlayer()
{
    if (!CanAddChildPlayer())
        return nullptr;
    MMotionPlayer* child = new MMotionPlayer(mResourceManager, nullptr, motion::string());
    if (child == nullptr)
        return nullptr;
    child->mRoot = mRoot;
    child->mParent = this;
    child->mTreeDepth = mTreeDepth + 1;
    ++mRoot->mTreePlayers;
    ++mRoot->mStepLayersBuilt;
    return child;
}

float MMotionPlayer::Random()
{
    return mRandom.NextFloat();
}

void MMotionPlayer::SkipRandom(std::uint32_t draws)
{
    mRandom.Advance(draws);
}
