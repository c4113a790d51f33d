// The time step: one Progress call, the time moved by speed, loop, clamp and
// stop (or taken from the motion's parameter), every track of the playing
// motion evaluated at the new time by a seek or by a walk in either
// direction with the events met on the way, and the states a join play
// carries into the new motion.
//
// Outside data may hold lists of fewer than two frames, frames out of time
// order, times that are not finite and a loop time at or after the last
// time: every walk is bounded by its list and every loop wrap by
// MAX_LOOP_WRAPS.
#include <algorithm>
#include <cmath>

#include "Zantrel/ArchiveAccess.h"
#include "Zantrel/MMeshCombinator.h"
#include "Zantrel/MMotionPlayer.h"
#include "foundation/DebugOutput.h"

namespace {

enum : std::uint32_t { KEY_ACTION = 0x40000 };

// Wraps a step needs at most once per loop length it spans; past this many
// the rest is taken in one fmod (only huge steps get there).
const unsigned MAX_LOOP_WRAPS = 64;

float timeOf(const KVDValue& list, unsigned index)
{
    return checked::member(checked::element(list, index), "time").asFloat();
}

// The last index a cursor may hold: the one before the list's last frame.
// A list of fewer than two frames holds the cursor at 0.
unsigned lastPairIndex(unsigned n)
{
    return n < 2 ? 0 : n - 2;
}

// The frame pair holding t: the first frame at t, else the one before the
// first frame after t; a time before the first frame takes the first pair.
unsigned searchFrame(const KVDValue& list, unsigned n, float t, std::uint64_t& reads)
{
    unsigned index = lastPairIndex(n);
    for (unsigned i = 0; i < n; ++i) {
        ++reads;
        const float time = timeOf(list, i);
        if (time == t) {
            index = i;
            break;
        }
        if (time > t) {
            index = i == 0 ? 0 : i - 1;
            break;
        }
    }
    return std::min(index, lastPairIndex(n));
}

bool isNumber(const KVDValue& value)
{
    const KVDValue::ValueType type = value.type();
    return type == KVDValue::VALUE_INTEGER || type == KVDValue::VALUE_REAL;
}

bool isFalse(const KVDValue& frame, const char* key)
{
    KVDValue value;
    if (!checked::findMember(frame, key, value))
        return false;
    const KVDValue::ValueType type = value.type();
    return (type == KVDValue::VALUE_BOOL || isNumber(value)) && !value.asBool();
}

// Whether entering the tag frame in a walk raises nothing and reports
// nothing: a frame of another type, or of type 1 with every flag clear and
// no action, all its values present and of their kinds.
bool tagFrameIsQuiet(const KVDValue& frame)
{
    KVDValue type;
    KVDValue time;
    if (!checked::findMember(frame, "type", type) || !checked::findMember(frame, "time", time) ||
        type.type() != KVDValue::VALUE_INTEGER || !isNumber(time))
        return false;
    if (type.asInt() != 1)
        return true;
    KVDValue content;
    KVDValue action;
    if (!checked::findMember(frame, "content", content) || !checked::findMember(content, "action", action))
        return false;
    return isFalse(content, "align") && isFalse(content, "sync") && checked::textOrEmpty(action)[0] == '\0';
}

bool hasIcon(std::int32_t type)
{
    return type == LAYER_TYPE_OBJECT || type == LAYER_TYPE_ICON || type == LAYER_TYPE_STENCIL_COMPOSITE;
}

} // namespace

bool MMotionPlayer::Progress(float frames)
{
    const bool startedOnly = std::isfinite(frames) && ResolveDelayPlay();
    // The tree's released records go back on every way out, the records
    // that a delayed play has just released included.
    mRoot->ReturnReleasedRecords();
    if (!std::isfinite(frames) || startedOnly)
        return startedOnly;
    // The last list ends here: the players that die during the step then
    // leave no list to withdraw their records from.
    ClearDrawList();
    Step(frames);
    RebuildDrawList();
    DispatchEvents();
    return false;
}

bool MMotionPlayer::Progress()
{
    return Progress(mResourceManager != nullptr ? mResourceManager->GetFrameStep() : 0.0f);
}

void MMotionPlayer::Step(float frames)
{
    // The tree's counts of particle emission rounds and of layers built run
    // for the outermost step, whichever player of the tree it is called on.
    struct TreeStep {
        explicit TreeStep(MMotionPlayer* top) : root(top)
        {
            if (root->mTreeSteps++ == 0) {
                root->mTreeEmissionRounds = 0;
                root->mStepLayersBuilt = 0;
            }
        }
        ~TreeStep() { --root->mTreeSteps; }
        TreeStep(const TreeStep&) = delete;
        TreeStep& operator=(const TreeStep&) = delete;
        MMotionPlayer* root;
    } treeStep(mRoot);
    mPlayerList.clear();
    if (mMeshCombinator != nullptr)
        mMeshCombinator->Step();
    StepTime(frames);
    StepFrame();
}

void MMotionPlayer::StepTime(float dt)
{
    mStepFrames = dt * mSpeed;
    // Finite step and speed may still overflow together.
    if (!std::isfinite(mStepFrames))
        mStepFrames = 0.0f;
    mAlignStop = false;
    if (mMotionListMode)
        SelectMotionListEntry(PLAY_FLAG_KEEP_TIME);

    if (mParameterize != nullptr) {
        const float v = mParameterize->index;
        if (mSeekPending) {
            mSeekPending = false;
            mTime = mFrameTime = v;
            SeekFrames();
        } else if (v > mFrameTime) {
            mTime = mFrameTime = v;
            ForwardFrames();
        } else if (v < mFrameTime) {
            mTime = mFrameTime = v;
            BackwardFrames();
        } else {
            StepParameterizedLayers();
        }
        return;
    }
    if (!mSeekPending && !mPlaying) {
        if (!mParameters.empty())
            StepParameterizedLayers();
        return;
    }
    if (mSyncStop || mAlignStop)
        return;

    if (mSeekPending) {
        mSeekPending = false;
        if (mStepFrames < 0.0f && mTime == 0.0f)
            mTime = mFrameTime = mLastTime;
        if (mSeekWalk) {
            mSeekWalk = false;
            const float target = mFrameTime;
            if (mStepFrames < 0.0f) {
                if (mLastTime <= mTime) {
                    SeekFrames();
                } else {
                    mFrameTime = mLastTime;
                    SeekFrames();
                    if (mSyncStop || mAlignStop)
                        return;
                    mFrameTime = target;
                    BackwardFrames();
                }
            } else {
                mFrameTime = 0.0f;
                SeekFrames();
                if (mSyncStop || mAlignStop)
                    return;
                mFrameTime = target;
                ForwardFrames();
            }
        } else {
            SeekFrames();
        }
        if (mSyncStop || mAlignStop)
            return;
    }

    if (!mHoldTime) {
        mTime += mStepFrames;
        mFrameTime = std::min(mLastTime, mTime);
    }
    // A loop of no length would wrap for ever: such a motion plays once.
    const bool looping = mLoopTime >= 0.0f && mLastTime - mLoopTime > 0.0f;

    if (mStepFrames < 0.0f) {
        if (mTime < 0.0f || (looping && mTime < mLoopTime)) {
            if (looping) {
                mFrameTime = mLoopTime;
                BackwardFrames();
                if (mSyncStop || mAlignStop)
                    return;
                mFrameTime = mLastTime;
                SeekFrames();
                if (mSyncStop || mAlignStop)
                    return;
                mTime = WrapTime(mTime, false);
                mFrameTime = mTime;
                BackwardFrames();
                return;
            }
            mFrameTime = mTime = 0.0f;
            mPlaying = false;
        }
        if (!mHoldTime)
            BackwardFrames();
        return;
    }

    if (mTime >= mLastTime) {
        if (looping) {
            mFrameTime = mLastTime;
            ForwardFrames();
            if (mSyncStop || mAlignStop)
                return;
            mFrameTime = mLoopTime;
            SeekFrames();
            if (mSyncStop || mAlignStop)
                return;
            mTime = WrapTime(mTime, true);
            mFrameTime = mTime;
            ForwardFrames();
            return;
        }
        mFrameTime = mLastTime;
        mPlaying = false;
    }
    if (!mHoldTime)
        ForwardFrames();
}

// Brings a time past either end of the loop back into it by whole loop
// lengths: forward from at or after the last time, backward from before the
// loop time.
float MMotionPlayer::WrapTime(float time, bool forward) const
{
    const float length = mLastTime - mLoopTime;
    for (unsigned wraps = 0; forward ? time >= mLastTime : time < mLoopTime; ++wraps) {
        if (wraps == MAX_LOOP_WRAPS) {
            // A time too large for a length to change it, or not finite,
            // ends at the loop start.
            const float rest = std::fmod(time - mLoopTime, length);
            time = mLoopTime + (rest < 0.0f ? rest + length : rest);
            return time >= mLoopTime && time < mLastTime ? time : mLoopTime;
        }
        time += forward ? mLoopTime - mLastTime : mLastTime - mLoopTime;
    }
    return time;
}

void MMotionPlayer::RaiseTagEvents(const KVDValue& frame, bool seek)
{
    if (checked::member(frame, "type").asInt() != 1)
        return;
    const KVDValue content = checked::member(frame, "content");
    const float time = checked::member(frame, "time").asFloat();
    if (checked::member(content, "align").asBool() && (!seek || mFrameTime == time)) {
        mFrameTime = mTime = time;
        mAlignStop = true;
    }
    if (checked::member(content, "sync").asBool()) {
        mFrameTime = mTime = time;
        mSyncStop = true;
        mPlaying = true;
        QueueSync();
    }
    const char* action = checked::textOrEmpty(checked::member(content, "action"));
    if (action[0] != '\0')
        QueueAction("", action);
}

void MMotionPlayer::SeekFrames()
{
    if (mTagCount > 0) {
        mTagIndex = SearchListFrame(mTagFrames, mTagCount, mFrameTime);
        mTagTime = timeOf(mTagFrames, mTagIndex);
        mTagNextTime = timeOf(mTagFrames, mTagIndex + 1);
        RaiseTagEvents(checked::element(mTagFrames, mTagIndex), true);
    }

    mPriorityIndex = SearchListFrame(mPriorityFrames, mPriorityCount, mFrameTime);
    mPriorityTime = timeOf(mPriorityFrames, mPriorityIndex);
    mPriorityNextTime = timeOf(mPriorityFrames, mPriorityIndex + 1);
    LoadDrawOrder();

    for (std::uint32_t i = 0; i < mVariableTrackCount && i < mVariableTracks.size(); ++i) {
        VariableTrack& track = mVariableTracks[i];
        const unsigned index = SearchTrackFrame(track, mFrameTime);
        LoadVariableKey(track.keys[0], track.frameList, static_cast<int>(index));
        LoadVariableKey(track.keys[1], track.frameList, static_cast<int>(index + 1));
        track.currentKey = 0;
    }

    for (std::size_t i = 1; i < mLayers.size(); ++i) {
        LayerInfo& layer = mLayers[i];
        const float t = layer.parameterize != nullptr ? layer.parameterize->index : mFrameTime;
        const unsigned index = SearchLayerFrame(layer, t);
        LoadKeyframe(layer, layer.frames[0], layer.frameList, static_cast<int>(index));
        LoadKeyframe(layer, layer.frames[1], layer.frameList, static_cast<int>(index + 1));
        layer.currentFrame = 0;
        layer.frameChanged = true;
        if (hasIcon(layer.type))
            ResolveIcon(layer, layer.source, layer.frames[0]);
        const FrameInfo& current = layer.frames[0];
        if (current.time == t && (current.mask & KEY_ACTION) != 0)
            QueueLayerAction(static_cast<int>(i), current.act);
    }

    RestoreJoinFrames();
    for (auto& entry : mVariableScopes)
        ResolveVariableScope(entry.second);
}

void MMotionPlayer::ForwardFrames()
{
    if (mTagCount > 0)
        WalkTagsForward();

    // Only the order of the frame the walk ends on is read.
    const std::uint32_t priorityIndex = mPriorityIndex;
    WalkPriorityForward();
    if (mPriorityIndex != priorityIndex)
        LoadDrawOrder();

    for (std::uint32_t i = 0; i < mVariableTrackCount && i < mVariableTracks.size(); ++i) {
        VariableTrack& track = mVariableTracks[i];
        const std::int32_t last = static_cast<std::int32_t>(lastPairIndex(checked::arraySize(track.frameList)));
        while (track.keys[track.currentKey & 1].index < last &&
               track.keys[(track.currentKey & 1) ^ 1].time <= mFrameTime) {
            track.currentKey = (track.currentKey & 1) ^ 1;
            LoadVariableKeyHeader(track.keys[track.currentKey ^ 1], track.frameList,
                                  track.keys[track.currentKey].index + 1);
            SkipTrackForward(track, static_cast<std::uint32_t>(last));
        }
        DecodeVariableKey(track.keys[0], track.frameList);
        DecodeVariableKey(track.keys[1], track.frameList);
    }

    // A layer that crosses a keyframe loads the kept header after its next
    // keyframe and decodes that content into its old slot: what those read
    // is asked for a few layers ahead, the kept header and the slot's mesh
    // record first, then, once they have come, the kept decoded values (or
    // the content) and the mesh points, so that the crossing finds them
    // cached. A layer that does not cross costs a comparison of times.
    const std::size_t count = mLayers.size();
    const auto crossing = [this, count](std::size_t i) -> const KeptHeader* {
        if (i >= count)
            return nullptr;
        const LayerInfo& layer = mLayers[i];
        const FrameInfo& next = layer.frames[(layer.currentFrame & 1) ^ 1];
        const std::int32_t following = next.index + 1;
        if (next.time > mFrameTime || layer.headerBase == NO_KEPT_HEADERS || layer.parameterize != nullptr ||
            following <= 0 || static_cast<std::uint32_t>(following) >= layer.frameCount)
            return nullptr;
        return &mKeptHeaders[layer.headerBase + static_cast<std::uint32_t>(following)];
    };
    const auto meshKeyOf = [this](std::size_t i) { return mLayers[i].frames[mLayers[i].currentFrame & 1].meshKey; };
    constexpr std::size_t AHEAD = 4;
    // Walking a layer changes no other: what a layer AHEAD further on will
    // cross is found once, when the first requests go out, and kept here
    // for the second (by index modulo AHEAD).
    const KeptHeader* coming[AHEAD] = {};
    const auto askFirst = [&](std::size_t i) {
        const KeptHeader* kept = crossing(i);
        if (kept != nullptr) {
            __builtin_prefetch(kept, 0, 3);
            __builtin_prefetch(meshKeyOf(i), 0, 3);
        }
        coming[i % AHEAD] = kept;
    };
    for (std::size_t i = 1 + AHEAD; i < 1 + 2 * AHEAD; ++i)
        askFirst(i);
    for (std::size_t i = 1; i < count; ++i) {
        const KeptHeader* const near = coming[i % AHEAD];
        askFirst(i + 2 * AHEAD);
        if (const KeptHeader* kept = near) {
            if (kept->decoded != NO_KEPT_CONTENT) {
                const char* values = reinterpret_cast<const char*>(&mKeptContents[kept->decoded]);
                for (std::size_t line = 0; line < sizeof(KeptContent); line += 64)
                    __builtin_prefetch(values + line, 0, 3);
            } else if (kept->known) {
                kept->content.prefetch(512);
            }
            if (const MeshKey* meshKey = meshKeyOf(i + AHEAD))
                __builtin_prefetch(meshKey->points.data(), 1, 3);
        }
        LayerInfo& layer = mLayers[i];
        if (layer.parameterize != nullptr)
            StepParameterizedLayer(layer);
        else if (layer.frames[(layer.currentFrame & 1) ^ 1].time <= mFrameTime)
            WalkLayerForward(static_cast<int>(i), layer);
    }
}

void MMotionPlayer::BackwardFrames()
{
    if (mTagCount > 0)
        WalkTagsBackward();

    const std::uint32_t priorityIndex = mPriorityIndex;
    WalkPriorityBackward();
    if (mPriorityIndex != priorityIndex)
        LoadDrawOrder();

    for (std::uint32_t i = 0; i < mVariableTrackCount && i < mVariableTracks.size(); ++i) {
        VariableTrack& track = mVariableTracks[i];
        while (track.keys[track.currentKey & 1].index > 0 && track.keys[track.currentKey & 1].time > mFrameTime) {
            track.currentKey = (track.currentKey & 1) ^ 1;
            LoadVariableKeyHeader(track.keys[track.currentKey], track.frameList,
                                  track.keys[track.currentKey ^ 1].index - 1);
            SkipTrackBackward(track);
        }
        DecodeVariableKey(track.keys[0], track.frameList);
        DecodeVariableKey(track.keys[1], track.frameList);
    }

    for (std::size_t i = 1; i < mLayers.size(); ++i) {
        LayerInfo& layer = mLayers[i];
        if (layer.parameterize != nullptr)
            StepParameterizedLayer(layer);
        else
            WalkLayerBackward(static_cast<int>(i), layer);
    }
}

void MMotionPlayer::WalkLayerForward(int layerIndex, LayerInfo& layer)
{
    const std::int32_t last = static_cast<std::int32_t>(lastPairIndex(layer.frameCount));
    bool moved = false;
    while (layer.frames[layer.currentFrame & 1].index < last &&
           layer.frames[(layer.currentFrame & 1) ^ 1].time <= mFrameTime) {
        layer.currentFrame = (layer.currentFrame & 1) ^ 1;
        const FrameInfo& current = layer.frames[layer.currentFrame];
        LoadKeyframeHeader(layer, layer.frames[layer.currentFrame ^ 1], layer.frameList, current.index + 1);
        if ((current.mask & KEY_ACTION) != 0)
            QueueLayerAction(layerIndex, current.act);
        moved = true;
        SkipKnownForward(layer, mFrameTime);
    }
    if (moved)
        AfterLayerMove(layer);
}

void MMotionPlayer::WalkLayerBackward(int layerIndex, LayerInfo& layer)
{
    bool moved = false;
    while (layer.frames[layer.currentFrame & 1].index > 0 && layer.frames[layer.currentFrame & 1].time > mFrameTime) {
        layer.currentFrame = (layer.currentFrame & 1) ^ 1;
        FrameInfo& current = layer.frames[layer.currentFrame];
        LoadKeyframeHeader(layer, current, layer.frameList, layer.frames[layer.currentFrame ^ 1].index - 1);
        if ((current.mask & KEY_ACTION) != 0)
            QueueLayerAction(layerIndex, current.act);
        moved = true;
        SkipKnownBackward(layer, mFrameTime);
    }
    if (moved)
        AfterLayerMove(layer);
}

TreeTimeIndexes::Entry* MMotionPlayer::ListTimeIndexOf(const KVDValue& list, std::uint32_t count)
{
    return mRoot->mTreeTimeIndexes.Of(list, count, ArchiveChanges());
}

std::uint32_t MMotionPlayer::SearchListFrame(const KVDValue& list, std::uint32_t count, float t)
{
    TreeTimeIndexes::Entry* entry = ListTimeIndexOf(list, count);
    if (entry == nullptr)
        return searchFrame(list, count, t, mFrameReads);
    FrameTimeIndex* index = &entry->times;
    const std::uint32_t found = index->FirstAtOrAfter(t, [this, &list](std::uint32_t i) {
        ++mFrameReads;
        return timeOf(list, i);
    });
    const std::uint32_t last = lastPairIndex(count);
    if (found == FrameTimeIndex::NONE)
        return last;
    const std::uint32_t index0 = index->SameTime(found, t) || found == 0 ? found : found - 1;
    return std::min(index0, last);
}

// The priority frames between the walk's first and last hold nothing a
// player shows (only the order of the last is read): a walk that goes on
// past its first frame goes to its last in one move.
void MMotionPlayer::WalkPriorityForward()
{
    const std::uint32_t last = lastPairIndex(mPriorityCount);
    if (!(mPriorityIndex < last && mPriorityNextTime <= mFrameTime))
        return;
    ++mPriorityIndex;
    mPriorityTime = mPriorityNextTime;
    ++mFrameReads;
    mPriorityNextTime = timeOf(mPriorityFrames, mPriorityIndex + 1);
    if (!(mPriorityIndex < last && mPriorityNextTime <= mFrameTime))
        return;
    TreeTimeIndexes::Entry* entry = ListTimeIndexOf(mPriorityFrames, mPriorityCount);
    if (entry == nullptr) {
        while (mPriorityIndex < last && mPriorityNextTime <= mFrameTime) {
            ++mPriorityIndex;
            mPriorityTime = mPriorityNextTime;
            ++mFrameReads;
            mPriorityNextTime = timeOf(mPriorityFrames, mPriorityIndex + 1);
        }
        return;
    }
    const std::uint32_t stop = entry->times.FirstAfter(mPriorityIndex + 1, mFrameTime, [this](std::uint32_t i) {
        ++mFrameReads;
        return timeOf(mPriorityFrames, i);
    });
    mPriorityIndex = stop == FrameTimeIndex::NONE ? last : std::min(last, stop - 1);
    mFrameReads += 2;
    mPriorityTime = timeOf(mPriorityFrames, mPriorityIndex);
    mPriorityNextTime = timeOf(mPriorityFrames, mPriorityIndex + 1);
}

void MMotionPlayer::WalkPriorityBackward()
{
    if (!(mPriorityIndex > 0 && mPriorityTime > mFrameTime))
        return;
    --mPriorityIndex;
    mPriorityNextTime = mPriorityTime;
    ++mFrameReads;
    mPriorityTime = timeOf(mPriorityFrames, mPriorityIndex);
    if (!(mPriorityIndex > 0 && mPriorityTime > mFrameTime))
        return;
    TreeTimeIndexes::Entry* entry = ListTimeIndexOf(mPriorityFrames, mPriorityCount);
    if (entry == nullptr || mPriorityIndex >= entry->times.count()) {
        while (mPriorityIndex > 0 && mPriorityTime > mFrameTime) {
            --mPriorityIndex;
            mPriorityNextTime = mPriorityTime;
            ++mFrameReads;
            mPriorityTime = timeOf(mPriorityFrames, mPriorityIndex);
        }
        return;
    }
    const std::uint32_t stop = entry->times.LastNotAfter(mPriorityIndex, mFrameTime, [this](std::uint32_t i) {
        ++mFrameReads;
        return timeOf(mPriorityFrames, i);
    });
    mPriorityIndex = stop == FrameTimeIndex::NONE ? 0 : stop;
    mFrameReads += 2;
    mPriorityTime = timeOf(mPriorityFrames, mPriorityIndex);
    mPriorityNextTime = timeOf(mPriorityFrames, mPriorityIndex + 1);
}

// Tag frames between those that raise something are passed in one move: a
// walk enters each frame that raises an event (or might report a missing or
// unreadable value) as before, and only those.
void MMotionPlayer::WalkTagsForward()
{
    const std::uint32_t last = lastPairIndex(mTagCount);
    while (mTagIndex < last && mTagNextTime <= mFrameTime) {
        ++mTagIndex;
        mTagTime = mTagNextTime;
        ++mFrameReads;
        mTagNextTime = timeOf(mTagFrames, mTagIndex + 1);
        RaiseTagEvents(checked::element(mTagFrames, mTagIndex), false);
        if (!(mTagIndex < last && mTagNextTime <= mFrameTime))
            return;
        TreeTimeIndexes::Entry* entry = TagEventsOf();
        if (entry == nullptr)
            continue;
        const std::uint32_t stop = entry->times.FirstAfter(mTagIndex + 1, mFrameTime, [this](std::uint32_t i) {
            ++mFrameReads;
            return timeOf(mTagFrames, i);
        });
        const std::uint32_t end = stop == FrameTimeIndex::NONE ? last : std::min(last, stop - 1);
        const auto& events = entry->eventFrames;
        const auto next = std::lower_bound(events.begin(), events.end(), mTagIndex + 1);
        const std::uint32_t to = next != events.end() && *next <= end ? *next - 1 : end;
        if (to <= mTagIndex)
            continue;
        mTagIndex = to;
        mFrameReads += 2;
        mTagTime = timeOf(mTagFrames, mTagIndex);
        mTagNextTime = timeOf(mTagFrames, mTagIndex + 1);
    }
}

void MMotionPlayer::WalkTagsBackward()
{
    while (mTagIndex > 0 && mTagTime > mFrameTime) {
        --mTagIndex;
        mTagNextTime = mTagTime;
        ++mFrameReads;
        mTagTime = timeOf(mTagFrames, mTagIndex);
        RaiseTagEvents(checked::element(mTagFrames, mTagIndex), false);
        if (!(mTagIndex > 0 && mTagTime > mFrameTime))
            return;
        TreeTimeIndexes::Entry* entry = TagEventsOf();
        if (entry == nullptr || mTagIndex >= entry->times.count())
            continue;
        const std::uint32_t stop = entry->times.LastNotAfter(mTagIndex, mFrameTime, [this](std::uint32_t i) {
            ++mFrameReads;
            return timeOf(mTagFrames, i);
        });
        const std::uint32_t end = stop == FrameTimeIndex::NONE ? 0 : stop;
        const auto& events = entry->eventFrames;
        // The last frame below the current one that raises something.
        const auto above = std::lower_bound(events.begin(), events.end(), mTagIndex);
        const std::uint32_t to = above != events.begin() && *(above - 1) >= end ? *(above - 1) + 1 : end;
        if (to >= mTagIndex)
            continue;
        mTagIndex = to;
        mFrameReads += 2;
        mTagTime = timeOf(mTagFrames, mTagIndex);
        mTagNextTime = timeOf(mTagFrames, mTagIndex + 1);
    }
}

TreeTimeIndexes::Entry* MMotionPlayer::TagEventsOf()
{
    TreeTimeIndexes::Entry* entry = ListTimeIndexOf(mTagFrames, mTagCount);
    if (entry == nullptr || entry->eventsKnown)
        return entry;
    // Frames found loud are entered, and report, as the walks always did.
    const MutedReports muted;
    for (std::uint32_t i = 0; i < mTagCount; ++i) {
        ++mFrameReads;
        if (!tagFrameIsQuiet(checked::element(mTagFrames, i)))
            entry->eventFrames.push_back(i);
    }
    entry->eventsKnown = true;
    return entry;
}

FrameTimeIndex* MMotionPlayer::TimeIndexOf(const LayerInfo& layer)
{
    if (layer.headerBase == NO_KEPT_HEADERS || layer.timeIndex >= mTimeIndexes.size())
        return nullptr;
    FrameTimeIndex& index = mTimeIndexes[layer.timeIndex];
    return index.count() == layer.frameCount ? &index : nullptr;
}

std::uint32_t MMotionPlayer::SearchLayerFrame(LayerInfo& layer, float t)
{
    FrameTimeIndex* index = TimeIndexOf(layer);
    if (index == nullptr)
        return searchFrame(layer.frameList, layer.frameCount, t, mFrameReads);
    const std::uint32_t found = index->FirstAtOrAfter(t, [this, &layer](std::uint32_t i) {
        ++mFrameReads;
        return timeOf(layer.frameList, i);
    });
    const std::uint32_t last = lastPairIndex(layer.frameCount);
    if (found == FrameTimeIndex::NONE)
        return last;
    const std::uint32_t index0 = index->SameTime(found, t) || found == 0 ? found : found - 1;
    return std::min(index0, last);
}

// A walk that goes on past the next frame goes, in one move, to the frame
// before the first that would stop it or whose header is not known (one
// with an action, or one that reports): the frames between raise nothing
// and their headers read nothing, so the two slots end as the frame by
// frame walk leaves them.
void MMotionPlayer::SkipKnownForward(LayerInfo& layer, float t)
{
    const FrameInfo& current = layer.frames[layer.currentFrame & 1];
    const std::uint32_t last = lastPairIndex(layer.frameCount);
    if (layer.headerBase == NO_KEPT_HEADERS || current.index < 0 ||
        static_cast<std::uint32_t>(current.index) + 2 > last ||
        !(layer.frames[(layer.currentFrame & 1) ^ 1].time <= t))
        return;
    const std::uint32_t c = static_cast<std::uint32_t>(current.index);
    const KeptHeader& after = mKeptHeaders[layer.headerBase + c + 2];
    FrameTimeIndex* index = TimeIndexOf(layer);
    if (!after.known || !(after.time <= t) || index == nullptr)
        return;
    const std::uint32_t stop = index->FirstAfter(c + 1, t, [this, &layer](std::uint32_t i) {
        ++mFrameReads;
        return timeOf(layer.frameList, i);
    });
    const std::uint32_t end = stop == FrameTimeIndex::NONE ? last : std::min(last, stop - 1);
    const std::uint32_t to = std::min(end, KnownHeadersUpTo(layer, c + 1, end + 1) - 1);
    if (to < c + 2)
        return;
    layer.currentFrame = (layer.currentFrame & 1) ^ static_cast<std::int32_t>((to - c) & 1);
    LoadKeyframeHeader(layer, layer.frames[layer.currentFrame], layer.frameList, static_cast<int>(to));
    LoadKeyframeHeader(layer, layer.frames[layer.currentFrame ^ 1], layer.frameList, static_cast<int>(to + 1));
}

void MMotionPlayer::SkipKnownBackward(LayerInfo& layer, float t)
{
    const FrameInfo& current = layer.frames[layer.currentFrame & 1];
    if (layer.headerBase == NO_KEPT_HEADERS || current.index < 2 ||
        static_cast<std::uint32_t>(current.index) >= layer.frameCount || !(current.time > t))
        return;
    const std::uint32_t c = static_cast<std::uint32_t>(current.index);
    const KeptHeader& before = mKeptHeaders[layer.headerBase + c - 1];
    FrameTimeIndex* index = TimeIndexOf(layer);
    if (!before.known || !(before.time > t) || index == nullptr)
        return;
    const std::uint32_t stop = index->LastNotAfter(c, t, [this, &layer](std::uint32_t i) {
        ++mFrameReads;
        return timeOf(layer.frameList, i);
    });
    const std::uint32_t end = stop == FrameTimeIndex::NONE ? 0 : stop;
    const std::uint32_t to = std::max(end, KnownHeadersDownTo(layer, c - 1, end));
    if (to + 2 > c)
        return;
    layer.currentFrame = (layer.currentFrame & 1) ^ static_cast<std::int32_t>((c - to) & 1);
    LoadKeyframeHeader(layer, layer.frames[layer.currentFrame], layer.frameList, static_cast<int>(to));
    LoadKeyframeHeader(layer, layer.frames[layer.currentFrame ^ 1], layer.frameList, static_cast<int>(to + 1));
}

// The end of the run of known headers from `from` up, at least up to limit
// (excluded) when they are all known; each header met is pointed past the
// run, so that the next search from it jumps.
std::uint32_t MMotionPlayer::KnownHeadersUpTo(const LayerInfo& layer, std::uint32_t from, std::uint32_t limit)
{
    KeptHeader* kept = &mKeptHeaders[layer.headerBase];
    std::uint32_t end = from;
    while (end < limit && kept[end].known)
        end = std::max(end + 1, kept[end].knownThrough);
    for (std::uint32_t i = from; i < end;) {
        const std::uint32_t next = std::max(i + 1, kept[i].knownThrough);
        kept[i].knownThrough = end;
        i = next;
    }
    return end;
}

// The start of the run of known headers from `from` down, at most down to
// limit; the mirror of KnownHeadersUpTo.
std::uint32_t MMotionPlayer::KnownHeadersDownTo(const LayerInfo& layer, std::uint32_t from, std::uint32_t limit)
{
    KeptHeader* kept = &mKeptHeaders[layer.headerBase];
    const auto below = [kept](std::uint32_t at) {
        const std::uint32_t start = kept[at].knownFrom;
        return start != 0 && start - 1 < at ? start - 1 : at;
    };
    std::uint32_t start = from + 1;
    while (start > limit && kept[start - 1].known)
        start = below(start - 1);
    for (std::uint32_t i = from + 1; i > start;) {
        const std::uint32_t at = i - 1;
        i = below(at);
        kept[at].knownFrom = start + 1;
    }
    return start;
}

FrameTimeIndex* MMotionPlayer::TrackTimeIndexOf(VariableTrack& track)
{
    if (track.timeIndex == NO_TIME_INDEX) {
        track.timeIndex = UNINDEXED_TRACK;
        const auto found = mTrackIndexOf.find(track.frameList);
        const std::uint32_t count = checked::arraySize(track.frameList);
        if (found != mTrackIndexOf.end()) {
            track.timeIndex = found->second;
        } else if (count != 0 && count <= MAX_KEPT_HEADERS - mTrackIndexedFrames) {
            mTrackIndexedFrames += count;
            track.timeIndex = static_cast<std::uint32_t>(mTrackTimeIndexes.size());
            mTrackTimeIndexes.emplace_back(count);
            mTrackIndexOf.emplace(track.frameList, track.timeIndex);
        }
    }
    return track.timeIndex < mTrackTimeIndexes.size() ? &mTrackTimeIndexes[track.timeIndex] : nullptr;
}

std::uint32_t MMotionPlayer::SearchTrackFrame(VariableTrack& track, float t)
{
    const std::uint32_t count = checked::arraySize(track.frameList);
    FrameTimeIndex* index = TrackTimeIndexOf(track);
    if (index == nullptr)
        return searchFrame(track.frameList, count, t, mFrameReads);
    const std::uint32_t found = index->FirstAtOrAfter(t, [this, &track](std::uint32_t i) {
        ++mFrameReads;
        return timeOf(track.frameList, i);
    });
    const std::uint32_t last = lastPairIndex(count);
    if (found == FrameTimeIndex::NONE)
        return last;
    const std::uint32_t index0 = index->SameTime(found, t) || found == 0 ? found : found - 1;
    return std::min(index0, last);
}

// A track's walk that goes on past the next key goes to the last key it
// would reach in one move: key headers raise nothing, and after two moves or
// more both slots hold freshly loaded headers, as here.
void MMotionPlayer::SkipTrackForward(VariableTrack& track, std::uint32_t last)
{
    const VariableKey& current = track.keys[track.currentKey & 1];
    if (current.index < 0 || static_cast<std::uint32_t>(current.index) + 1 > last ||
        !(track.keys[(track.currentKey & 1) ^ 1].time <= mFrameTime))
        return;
    const std::uint32_t c = static_cast<std::uint32_t>(current.index);
    FrameTimeIndex* index = TrackTimeIndexOf(track);
    if (index == nullptr || index->count() <= last)
        return;
    const std::uint32_t stop = index->FirstAfter(c + 1, mFrameTime, [this, &track](std::uint32_t i) {
        ++mFrameReads;
        return timeOf(track.frameList, i);
    });
    const std::uint32_t to = stop == FrameTimeIndex::NONE ? last : std::min(last, stop - 1);
    if (to < c + 1)
        return;
    track.currentKey = (track.currentKey & 1) ^ static_cast<std::int32_t>((to - c) & 1);
    LoadVariableKeyHeader(track.keys[track.currentKey], track.frameList, static_cast<int>(to));
    LoadVariableKeyHeader(track.keys[track.currentKey ^ 1], track.frameList, static_cast<int>(to + 1));
}

void MMotionPlayer::SkipTrackBackward(VariableTrack& track)
{
    const VariableKey& current = track.keys[track.currentKey & 1];
    FrameTimeIndex* index = TrackTimeIndexOf(track);
    if (index == nullptr || current.index < 1 || static_cast<std::uint32_t>(current.index) >= index->count() ||
        !(current.time > mFrameTime))
        return;
    const std::uint32_t c = static_cast<std::uint32_t>(current.index);
    const std::uint32_t stop = index->LastNotAfter(c, mFrameTime, [this, &track](std::uint32_t i) {
        ++mFrameReads;
        return timeOf(track.frameList, i);
    });
    const std::uint32_t to = stop == FrameTimeIndex::NONE ? 0 : stop;
    if (to + 1 > c)
        return;
    track.currentKey = (track.currentKey & 1) ^ static_cast<std::int32_t>((c - to) & 1);
    LoadVariableKeyHeader(track.keys[track.currentKey], track.frameList, static_cast<int>(to));
    LoadVariableKeyHeader(track.keys[track.currentKey ^ 1], track.frameList, static_cast<int>(to + 1));
}

void MMotionPlayer::AfterLayerMove(LayerInfo& layer)
{
    layer.frameChanged = true;
    DecodeKeyframe(layer, layer.frames[0], layer.frameList);
    DecodeKeyframe(layer, layer.frames[1], layer.frameList);
    if (hasIcon(layer.type))
        ResolveIcon(layer, layer.source, layer.frames[layer.currentFrame & 1]);
}

void MMotionPlayer::StepParameterizedLayers()
{
    for (std::size_t i = 1; i < mLayers.size(); ++i) {
        if (mLayers[i].parameterize != nullptr)
            StepParameterizedLayer(mLayers[i]);
    }
}

void MMotionPlayer::StepParameterizedLayer(LayerInfo& layer)
{
    if (layer.parameterize == nullptr)
        return;
    const float x = layer.parameterize->index;
    const std::int32_t last = static_cast<std::int32_t>(lastPairIndex(layer.frameCount));
    bool moved = false;
    while (layer.frames[layer.currentFrame & 1].index < last && x >= layer.frames[(layer.currentFrame & 1) ^ 1].time) {
        layer.currentFrame = (layer.currentFrame & 1) ^ 1;
        LoadKeyframeHeader(layer, layer.frames[layer.currentFrame ^ 1], layer.frameList,
                           layer.frames[layer.currentFrame].index + 1);
        moved = true;
        SkipKnownForward(layer, x);
    }
    while (layer.frames[layer.currentFrame & 1].index > 0 && x < layer.frames[layer.currentFrame & 1].time) {
        layer.currentFrame = (layer.currentFrame & 1) ^ 1;
        LoadKeyframeHeader(layer, layer.frames[layer.currentFrame], layer.frameList,
                           layer.frames[layer.currentFrame ^ 1].index - 1);
        moved = true;
        SkipKnownBackward(layer, x);
    }
    if (moved)
        AfterLayerMove(layer);
}

bool MMotionPlayer::IsPlaying() const
{
    if (mPlaying)
        return true;
    for (std::int32_t index : mMotionLayers) {
        if (index <= 0 || static_cast<std::size_t>(index) >= mLayers.size())
            continue;
        const LayerInfo& layer = mLayers[static_cast<std::size_t>(index)];
        const MotionPayload* payload = static_cast<const MotionPayload*>(layer.typeData);
        if (layer.type == LAYER_TYPE_MOTION && payload != nullptr && payload->child != nullptr &&
            payload->child->IsPlaying())
            return true;
    }
    return false;
}

bool MMotionPlayer::JoinFrameInfo::Matches(const LayerInfo& layer) const
{
    return layer.joinTarget && layer.type == type;
}

void MMotionPlayer::JoinFrameInfo::Restore(LayerInfo& layer)
{
    FrameInfo& current = layer.frames[layer.currentFrame & 1];
    if (layer.meshTransform == 1 && current.meshKey != nullptr)
        current.meshKey->points = meshPoints;
    if (layer.type == LAYER_TYPE_MOTION && layer.typeData != nullptr && child != nullptr) {
        MotionPayload& payload = *static_cast<MotionPayload*>(layer.typeData);
        delete payload.child;
        payload.child = child;
        child = nullptr;
    } else if (layer.type == LAYER_TYPE_PARTICLE && layer.typeData != nullptr) {
        ParticleSettings& settings = *static_cast<ParticleSettings*>(layer.typeData);
        for (MMotionPlayer* particle : settings.particles)
            delete particle;
        settings.particles.clear();
        settings.particles.swap(particles);
        if (hasParticleRange && current.typeKey != nullptr) {
            ParticleKey& key = *static_cast<ParticleKey*>(current.typeKey);
            float* const fields[9] = {&key.fmin, &key.fmax, &key.vmin, &key.vmax, &key.amin,
                                      &key.amax, &key.zmin, &key.zmax, &key.range};
            for (int i = 0; i < 9; ++i)
                *fields[i] = particleRange[i];
        }
        hasParticleRange = false;
    }
    if (current.empty || empty)
        return;
    current.mask = mask;
    current.blend = blend;
    current.ox = ox;
    current.oy = oy;
    current.opacity = static_cast<std::int32_t>(opacity);
    for (int i = 0; i < 4; ++i)
        current.colors[i] = colors[i];
    current.singleColor = singleColor;
    current.noColor = noColor;
    for (int i = 0; i < 3; ++i)
        current.coord[i] = coord[i];
    current.flipX = flipX;
    current.flipY = flipY;
    current.angle = angle;
    current.zoomX = zoomX;
    current.zoomY = zoomY;
    current.slantX = slantX;
    current.slantY = slantY;
}

void MMotionPlayer::RestoreJoinFrames()
{
    if (!mJoinVariables.empty()) {
        for (std::uint32_t i = 0; i < mVariableTrackCount && i < mVariableTracks.size(); ++i) {
            VariableTrack& track = mVariableTracks[i];
            VariableKey& key = track.keys[track.currentKey & 1];
            const auto found = mJoinVariables.find(track.name);
            if (!key.empty && found != mJoinVariables.end())
                key.value = found->second;
        }
    }
    if (!mJoinFrames.empty()) {
        // Each layer's node from its parent's (parents precede their children).
        MotionVector<std::int32_t> nodes(mLayers.size(), JoinFrameTree::NONE);
        nodes[0] = JoinFrameTree::ROOT;
        JoinFrameTree::Walk walk(mJoinFrames);
        for (std::size_t i = 1; i < mLayers.size(); ++i) {
            LayerInfo& layer = mLayers[i];
            const auto parent = static_cast<std::size_t>(layer.parentIndex);
            nodes[i] = parent < i ? walk.Find(nodes[parent], layer.label) : JoinFrameTree::NONE;
            JoinFrameInfo* record = mJoinFrames.Get(nodes[i]);
            if (record == nullptr || !record->Matches(layer))
                continue;
            record->Restore(layer);
            // The carried players are held by this layer now.
            const auto held = static_cast<std::uint32_t>(i);
            if (layer.type == LAYER_TYPE_MOTION && layer.typeData != nullptr) {
                MMotionPlayer* child = static_cast<MotionPayload*>(layer.typeData)->child;
                if (child != nullptr)
                    child->mHolderLayer = held;
            } else if (layer.type == LAYER_TYPE_PARTICLE && layer.typeData != nullptr) {
                for (MMotionPlayer* particle : static_cast<ParticleSettings*>(layer.typeData)->particles) {
                    if (particle != nullptr)
                        particle->mHolderLayer = held;
                }
            }
            FrameInfo& current = layer.frames[layer.currentFrame & 1];
            if (hasIcon(layer.type) && !current.empty)
                ResolveIcon(layer, layer.source, current);
            record->Release();
            mJoinFrames.Erase(nodes[i]);
        }
    }
    ReleaseJoinFrames();
}
