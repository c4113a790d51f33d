// Loading a motion into a player: its lists, times, bounds, parameters,
// layer tree, variable tracks and baked stream; the member of a motion list
// that the angle selects; and the snapshot a play with the join flag
// carries into the next motion.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Zantrel/ArchiveAccess.h"
#include "Zantrel/MMotionPlayer.h"
#include "foundation/ControlMath.h"
#include "foundation/DebugOutput.h"

namespace {

// The byte streams of a baked stream, in the order of StreamRecord::data.
const char* const STREAM_KEYS[7] = {"vtx", "mesh", "color", "z", "layer", "frameIdx", "frame"};
const unsigned STREAM_LAYER_TABLE = 4;

float finiteOr(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

} // namespace

bool canJoinLayerType(const MMotionPlayer::LayerInfo& layer)
{
    if (!layer.joinTarget)
        return false;
    switch (layer.type) {
    case LAYER_TYPE_OBJECT:
    case LAYER_TYPE_NODE:
    case LAYER_TYPE_MOTION:
    case LAYER_TYPE_PARTICLE:
    case LAYER_TYPE_CLIP:
    case LAYER_TYPE_EMPTY:
    case LAYER_TYPE_ICON:
    case LAYER_TYPE_STENCIL_COMPOSITE: return true;
    default: return false;
    }
}

void MMotionPlayer::LoadMotion(KVDValue motion, int flags)
{
    mMotion = motion;
    mKeyframeKeys.Resolve(motion.object());
    mPriorityFrames = checked::member(motion, "priority");
    mPriorityCount = checked::arraySize(mPriorityFrames);
    mTagFrames = checked::member(motion, "tag");
    mTagCount = checked::arraySize(mTagFrames);
    // Times drive the time step's loops: one that is not a number is taken
    // as no loop, and as an end at 0.
    mLoopTime = finiteOr(checked::member(motion, "loopTime").asFloat(), -1.0f);
    mLastTime = finiteOr(checked::member(motion, "lastTime").asFloat(), 0.0f);
    const KVDValue bounds = checked::member(motion, "bounds");
    const float bottom = checked::member(bounds, "bottom").asFloat();
    const float right = checked::member(bounds, "right").asFloat();
    const float top = checked::member(bounds, "top").asFloat();
    const float left = checked::member(bounds, "left").asFloat();
    mBounds.Set(left, top, right, bottom);

    mPlaying = true;
    mSyncStop = false;
    LoadMotionTree(motion);
    // Scoped settings meet the new layers now rather than at the first
    // seek, so that a child player started before it starts from them.
    for (auto& entry : mVariableScopes)
        ResolveVariableScope(entry.second);
    LoadVariableTracks();
    if ((flags & PLAY_FLAG_KEEP_TIME) != 0)
        mSeekPending = true;
    else
        SetTime(0.0f);
    LoadStream();
}

void MMotionPlayer::LoadVariableTracks()
{
    ClearVariableTracks();
    const KVDValue variables = checked::member(mMotion, "variable");
    const unsigned count = checked::arraySize(variables);
    for (unsigned i = 0; i < count; ++i) {
        const KVDValue element = checked::element(variables, i);
        VariableTrack track;
        track.name = checked::textOrEmpty(checked::member(element, "label"));
        track.currentKey = 0;
        track.value = 0.0f;
        track.frameList = checked::member(element, "frameList");
        const char* scope = checked::textOrEmpty(checked::member(element, "scope"));
        if (scope[0] != '\0')
            track.name = motion::string(scope) + "::" + track.name;
        mVariableTracks.push_back(track);
    }
    mVariableTrackCount = static_cast<std::uint32_t>(mVariableTracks.size());
}

void MMotionPlayer::LoadStream()
{
    KVDValue stream;
    if (!checked::findMember(mMotion, "stream", stream)) {
        if (mStream != nullptr)
            mStream->active = false;
        return;
    }
    if (mStream == nullptr) {
        mStream = new StreamRecord;
        if (mStream == nullptr)
            return;
    }
    // The layout of the baked data is not known here: the stream is bound
    // but stays inactive, and the layers are drawn as without it.
    mStream->active = false;
    mStream->counter = 0;
    mStream->recordCount = 0;
    mStream->maxLayerCount = checked::member(stream, "maxLayerCount").asInt();
    unsigned sizes[7] = {};
    for (unsigned i = 0; i < 7; ++i)
        mStream->data[i] = checked::stream(checked::member(stream, STREAM_KEYS[i]), &sizes[i]);

    const KVDValue src = checked::member(stream, "src");
    const unsigned icons = checked::arraySize(src) / 2;
    mStream->icons.assign(icons, MMotionResourceManager::IconInfo{});
    for (unsigned i = 0; i < icons; ++i) {
        const char* source = checked::text(checked::element(src, 2 * i));
        const char* icon = checked::text(checked::element(src, 2 * i + 1));
        if (mResourceManager != nullptr)
            mResourceManager->FindArchiveIcon(source, icon, &mStream->icons[i], mMotion.root());
    }

    // "maxLayerCount" sizes two tables: a negative count is refused, and no
    // more layers are kept than the layer table has bytes.
    std::int64_t count = mStream->maxLayerCount;
    const std::int64_t limit = std::min<std::int64_t>(sizes[STREAM_LAYER_TABLE], MOTION_MAX_LAYERS);
    if (count < 0 || count > limit) {
        DEBUG_PRINTF("stream maxLayerCount %d refused: %d layers at most\n", mStream->maxLayerCount,
                     static_cast<int>(count < 0 ? 0 : limit));
        count = count < 0 ? 0 : limit;
        mStream->maxLayerCount = static_cast<std::int32_t>(count);
    }
    mStream->records.assign(static_cast<std::size_t>(count), DrawFrameInfo());
    mStream->words.assign(static_cast<std::size_t>(count), 0);
}

void MMotionPlayer::SelectMotionListEntry(int flags)
{
    const float offset = mResourceManager != nullptr ? mResourceManager->GetMotionListAngleOffset() : 0.0f;
    const float angle = wrapf(mMotionListAngle + offset, 360.0f);
    const unsigned n = checked::arraySize(mMotionListDivision);
    if (n == 0)
        return;
    unsigned entry = n;
    for (unsigned i = 1; i < n; ++i) {
        if (checked::element(mMotionListDivision, i - 1).asFloat() < angle &&
            angle <= checked::element(mMotionListDivision, i).asFloat()) {
            entry = i;
            break;
        }
    }
    const std::int32_t index = static_cast<std::int32_t>(entry % n);
    // A step that has built what it may leaves the selection to the next.
    if (index == mMotionListIndex || !CanBuildInStep())
        return;
    mMotionListIndex = index;
    // A list child restarted at every step selects again each time: its
    // entry's text is searched once for the tree while the chara's text is
    // known.
    const char* name = checked::textOrEmpty(checked::element(mMotionList, static_cast<unsigned>(index)));
    const char* chara = KnownCharaText();
    if (chara == nullptr)
        mRoot->mTreeReads.CountNameBytes(mCharaName.size() + std::strlen(name) + 2);
    KVDValue motion;
    if (!FindMotion(mCharaName, name, chara, &motion)) {
        mArchiveRoot = KVDValue();
        mPlaying = false;
        return;
    }
    mArchiveRoot = motion.root();
    LoadMotion(motion, flags);
}

void MMotionPlayer::JoinFrameInfo::Capture(LayerInfo& layer)
{
    type = layer.type;
    const FrameInfo& current = layer.frames[layer.currentFrame & 1];
    empty = current.empty;
    mask = current.mask;
    src = current.src;
    icon = current.icon;
    blend = current.blend;
    ox = current.ox;
    oy = current.oy;
    for (int i = 0; i < 4; ++i)
        colors[i] = layer.colors[i];
    opacity = layer.state.opacity;
    singleColor = layer.singleColor;
    noColor = layer.noColor;
    for (int i = 0; i < 3; ++i)
        coord[i] = layer.state.coord[i];
    flipX = layer.state.flipX;
    flipY = layer.state.flipY;
    angle = layer.state.angle;
    zoomX = layer.state.zoomX;
    zoomY = layer.state.zoomY;
    slantX = layer.state.slantX;
    slantY = layer.state.slantY;

    if (layer.type == LAYER_TYPE_MOTION && layer.typeData != nullptr) {
        MotionPayload& payload = *static_cast<MotionPayload*>(layer.typeData);
        child = payload.child;
        payload.child = nullptr;
    } else if (layer.type == LAYER_TYPE_PARTICLE && layer.typeData != nullptr) {
        // Moved, not copied: the layer's release must not free what the
        // record carries.
        ParticleSettings& settings = *static_cast<ParticleSettings*>(layer.typeData);
        particles.swap(settings.particles);
        settings.particles.clear();
        hasParticleRange = !current.empty;
        if (hasParticleRange) {
            const float values[9] = {settings.fmin, settings.fmax, settings.vmin, settings.vmax, settings.amin,
                                     settings.amax, settings.zmin, settings.zmax, settings.range};
            for (int i = 0; i < 9; ++i)
                particleRange[i] = values[i];
        }
    }
    if (layer.meshTransform == 1 && layer.meshData != nullptr && layer.meshData->bezier != nullptr)
        meshPoints = layer.meshData->bezier->points;
}

void MMotionPlayer::CaptureJoinFrames()
{
    if (mHoldTime)
        return;
    ReleaseJoinFrames();
    EvaluateCurrentFrame();
    for (std::uint32_t i = 0; i < mVariableTrackCount && i < mVariableTracks.size(); ++i) {
        const VariableTrack& track = mVariableTracks[i];
        if (!track.keys[track.currentKey & 1].empty)
            mJoinVariables[track.name] = track.value;
    }
    // Only the layers on the path of a joinable layer get a node: they are
    // marked from the leaves up, then their nodes made from the top down,
    // each from its parent's (parents precede their children).
    const std::size_t count = mLayers.size();
    constexpr std::int32_t onPath = JoinFrameTree::NONE - 1;
    MotionVector<std::int32_t> nodes(count, JoinFrameTree::NONE);
    for (std::size_t i = count; i-- > 1;) {
        const auto parent = static_cast<std::size_t>(mLayers[i].parentIndex);
        if ((nodes[i] == onPath || canJoinLayerType(mLayers[i])) && parent < i)
            nodes[parent] = onPath;
    }
    nodes[0] = JoinFrameTree::ROOT;
    JoinFrameTree::Walk walk(mJoinFrames);
    for (std::size_t i = 1; i < count; ++i) {
        LayerInfo& layer = mLayers[i];
        const bool joins = canJoinLayerType(layer);
        if (!joins && nodes[i] != onPath)
            continue;
        const auto parent = static_cast<std::size_t>(layer.parentIndex);
        nodes[i] = parent < i ? walk.Insert(nodes[parent], layer.label) : JoinFrameTree::NONE;
        if (!joins || nodes[i] == JoinFrameTree::NONE)
            continue;
        JoinFrameInfo record;
        record.Capture(layer);
        // The carried players drew under layers that the load frees.
        if (record.child != nullptr)
            record.child->DetachDrawRecords();
        for (MMotionPlayer* particle : record.particles)
            particle->DetachDrawRecords();
        JoinFrameInfo& slot = mJoinFrames.Put(nodes[i]);
        // A second layer with the same path displaces the first record,
        // whose players are released here, once.
        slot.Release();
        slot = record;
    }
}
