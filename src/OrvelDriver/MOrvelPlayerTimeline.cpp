// Timelines of the character: reading "timelineControl", loading a timeline's
// tracks on its first play, playing, stopping, blending and fading, the
// queries, and the copy of the playing timelines between two players. Every
// label a caller gives is folded on a copy before it is looked up.
#include <algorithm>
#include <cmath>
#include <utility>

#include "OrvelDriver/MOrvelPlayer.h"
#include "Zantrel/ArchiveAccess.h"
#include "controls/EasedProgress.h"
#include "foundation/DebugOutput.h"

namespace {

// Returns a folded copy through Zen2Han, so the caller's string is left as given; the lookups that
// take a caller's label go through it, while keys already taken from mTimelines or the playing
// list are used as they are.
MOrvelPlayer::string folded(const MOrvelPlayer::string& label)
{
    MOrvelPlayer::string copy(label);
    MOrvelPlayer::Zen2Han(copy);
    return copy;
}

// Required keys: a missing one is reported by the container and reads as
// neutral, like a value of the wrong kind.
float floatAt(const KVDValue& value, const char* key)
{
    return checked::member(value, key).asFloat();
}

MOrvelPlayer::string stringAt(const KVDValue& value, const char* key)
{
    // A missing or non-text "label" member gives whatever checked::textOrEmpty returns for it, so
    // such an element is still stored under that label.
    return MOrvelPlayer::string(checked::textOrEmpty(checked::member(value, key)));
}

bool isFiniteCall(float a, float b, float c)
{
    // True only when all three are finite: one NaN or infinity among the arguments rejects the
    // whole call.
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
}

const char* labelAt(const MOrvelPlayer::Vector<MOrvelPlayer::string>& labels, std::uint32_t i)
{
    // An index past the end gives an empty string rather than a fault, so callers can walk i
    // upwards until they get "".
    return i < labels.size() ? labels[i].c_str() : "";
}

} // namespace

// Only stores each element; its tracks are read later by InitTimeline on the first play of that
// label.
void MOrvelPlayer::InitTimelineControl(KVDValue list)
{
    const unsigned count = checked::arraySize(list);
    for (unsigned i = 0; i < count; ++i) {
        const KVDValue element = checked::element(list, i);
        string label = stringAt(element, "label");
        KVDValue diff;
        // Only a present and true "diff" puts the label on the diff list; absent or false puts it
        // on the main list.
        if (checked::findMember(element, "diff", diff) && diff.asBool())
            mDiffTimelineLabels.push_back(label);
        else
            mMainTimelineLabels.push_back(label);
        // Folded after the push_back, so the two label lists keep the label as read, while
        // mTimelines is keyed by the folded text.
        Zen2Han(label);
        Timeline timeline;
        // tracks stays null here, and every other method takes a null tracks to mean "never
        // played, nothing loaded".
        timeline.object = element;
        // A second element of the same folded label leaves the first.
        mTimelines.emplace(label, timeline);
    }
}

void MOrvelPlayer::InitTimeline(Timeline& timeline)
{
    const KVDValue& element = timeline.object;
    // Allocating tracks is what marks the timeline as loaded: PlayTimeline calls this only while
    // tracks is null, so the keys are read once per label.
    timeline.tracks = new Vector<TimelineVariable>;
    timeline.loopBegin = floatAt(element, "loopBegin");
    timeline.loopEnd = floatAt(element, "loopEnd");
    timeline.lastTime = floatAt(element, "lastTime");
    // The blend control with one value; UpdateTimelineBlend writes its output into blendRatio.
    timeline.blend = new orvel::OPTransitionControl(1);

    float maxTime = 0.0f;
    const KVDValue variables = checked::member(element, "variableList");
    const unsigned trackCount = checked::arraySize(variables);
    for (unsigned i = 0; i < trackCount; ++i) {
        const KVDValue item = checked::element(variables, i);
        TimelineVariable track;
        track.label = stringAt(item, "label");
        // Instant tracks are never sent additively and are skipped altogether when the play has
        // flag 0x4.
        track.instant = mInstantVariables.count(track.label) != 0;
        const KVDValue frames = checked::member(item, "frameList");
        const unsigned frameCount = checked::arraySize(frames);
        for (unsigned j = 0; j < frameCount; ++j) {
            const KVDValue node = checked::element(frames, j);
            TimelineFrame frame;
            frame.time = floatAt(node, "time");
            // A frame of type 0 has a time but no value: it still counts towards maxTime and moves
            // the track index, but is never sent.
            frame.empty = checked::member(node, "type").asInt() == 0;
            // maxTime is the latest frame time over all tracks, empty frames included; with frames
            // at 0, 30 and 60 and a lastTime of -1, lastTime becomes 60.
            if (frame.time > maxTime)
                maxTime = frame.time;
            if (!frame.empty) {
                const KVDValue content = checked::member(node, "content");
                frame.value = floatAt(content, "value");
                frame.easing = floatAt(content, "easing");
            }
            track.frames.push_back(frame);
        }
        // Tracks without frames are dropped, so each kept track has at least one frame.
        if (!track.frames.empty())
            timeline.tracks->push_back(std::move(track));
    }
    TimelinesChanged();
    // A last time that is no number is taken from the keys as a negative one is.
    if (!(timeline.lastTime >= 0.0f))
        timeline.lastTime = maxTime;

    // Wrapping needs a loop of finite, positive length: any other would wrap
    // for ever.
    const bool loops = timeline.loopBegin >= 0.0f;
    // For example a loopBegin of 10 with a loopEnd of 10 or 5 is reported and the timeline then
    // plays once to lastTime.
    if (loops && !(std::isfinite(timeline.loopBegin) && std::isfinite(timeline.loopEnd) &&
                   timeline.loopEnd > timeline.loopBegin)) {
        DEBUG_PRINTF("timeline %s: loop %f to %f played without loop\n",
                     checked::textOrEmpty(checked::member(element, "label")), static_cast<double>(timeline.loopBegin),
                     static_cast<double>(timeline.loopEnd));
        // -1 is the value that loops() and IsLoopTimeline read as "no loop".
        timeline.loopBegin = -1.0f;
    }
}

// Resets the state of one play; it needs the blend control that InitTimeline creates, so it runs
// only after the first load.
void MOrvelPlayer::InitTimelinePlay(Timeline& timeline, std::int32_t flags)
{
    timeline.blendRatio = 1.0f;
    timeline.stopWhenBlended = 0.0f;
    timeline.looped = false;
    const float one = 1.0f;
    // A command of time 0 puts the blend at 1 at once; FadeInTimeline then pushes 0 and a timed
    // ramp back to 1 on top of it.
    timeline.blend->PushCommand(&one, 0.0f, 1.0f, false);
    timeline.flags = flags;
    TimelinesChanged();
    // Without flag 0x2 the tracks write their variables directly and need no diff controls.
    if ((flags & 0x2) == 0)
        return;
    const float zero = 0.0f;
    for (TimelineVariable& track : *timeline.tracks) {
        if (track.instant)
            continue;
        // Each non-instant track of an additive play has a diff control after this: an old one is
        // sent to 0 at once, a missing one is created.
        if (track.diff != nullptr)
            track.diff->PushCommand(&zero, 0.0f, 1.0f, false);
        else
            track.diff = new orvel::OPTransitionControl(1);
    }
}

// Expects a key that is already folded, unlike FindTimeline; returns null for an unknown key.
MOrvelPlayer::Timeline* MOrvelPlayer::LookupTimeline(const string& key)
{
    const auto found = mTimelines.find(key);
    return found != mTimelines.end() ? &found->second : nullptr;
}

const MOrvelPlayer::Timeline* MOrvelPlayer::FindTimeline(const string& label) const
{
    const auto found = mTimelines.find(folded(label));
    return found != mTimelines.end() ? &found->second : nullptr;
}

// Flag 0x1 keeps the other playing timelines; without it all of them are stopped first, even when
// the label then turns out to be unknown.
void MOrvelPlayer::PlayTimeline(const string& label, std::int32_t flags)
{
    APILogScope scope(*this, apilog::Operation::PlayTimeline, {label, flags});
    const string key = folded(label);
    if ((flags & 0x1) == 0)
        StopTimeline(string());
    Timeline* timeline = LookupTimeline(key);
    if (timeline == nullptr) {
        DEBUG_PRINTF("timeline label not found'%s'.", key.c_str());
        return;
    }
    // Playing a timeline that already plays keeps its place in mPlayingTimelines, so the list and
    // the set hold the same keys once each, and the play restarts at time 0.
    if (mPlayingSet.insert(key).second)
        mPlayingTimelines.push_back(key);
    TimelinesChanged();
    if (timeline->tracks == nullptr)
        InitTimeline(*timeline);
    InitTimelinePlay(*timeline, flags);
    // Positions every track at time 0 and sends the key in force there.
    ApplyTimelineFrame(*timeline, 0.0f);
}

// Only takes the timeline out of the playing list and set: its loaded tracks and controls stay for
// a later play. An unknown label changes nothing.
void MOrvelPlayer::StopTimeline(const string& label)
{
    APILogScope scope(*this, apilog::Operation::StopTimeline, {label});
    const string key = folded(label);
    TimelinesChanged();
    // An empty label, after folding, stops every timeline.
    if (key.empty()) {
        mPlayingTimelines.clear();
        mPlayingSet.clear();
        return;
    }
    if (mPlayingSet.erase(key) != 0)
        mPlayingTimelines.erase(std::remove(mPlayingTimelines.begin(), mPlayingTimelines.end(), key),
                                mPlayingTimelines.end());
}

// Expects the folded keys used in the playing list; an empty list returns without
// TimelinesChanged.
void MOrvelPlayer::RemovePlayingTimelines(const Vector<string>& labels)
{
    if (labels.empty())
        return;
    // One pass over the playing list, however many timelines stop at once.
    const StringSet stopped(labels.begin(), labels.end());
    mPlayingTimelines.erase(std::remove_if(mPlayingTimelines.begin(), mPlayingTimelines.end(),
                                           [&stopped](const string& label) { return stopped.count(label) != 0; }),
                            mPlayingTimelines.end());
    for (const string& label : labels)
        mPlayingSet.erase(label);
    TimelinesChanged();
}

void MOrvelPlayer::SetTimelineBlendRatio(const string& label, float ratio, float time, float easing,
                                         bool stopWhenBlended)
{
    APILogScope scope(*this, apilog::Operation::SetTimelineBlendRatio,
                      {label, ratio, time, easing, stopWhenBlended ? 1 : 0});
    // A NaN time is not <= 0 and would queue a command that never ends.
    if (!isFiniteCall(ratio, time, easing)) {
        DEBUG_PRINTF("SetTimelineBlendRatio %s ignored: ratio %f, time %f, easing %f\n", label.c_str(),
                     static_cast<double>(ratio), static_cast<double>(time), static_cast<double>(easing));
        return;
    }
    // Before the first play blend is still null, so the call is ignored.
    Timeline* timeline = LookupTimeline(folded(label));
    if (timeline == nullptr || timeline->blend == nullptr)
        return;
    timeline->blend->PushCommand(&ratio, time, orvel::easingToPower(easing), mQueuing);
    // Overwritten on every call, so a fade-in after a fade-out cancels the pending stop.
    timeline->stopWhenBlended = stopWhenBlended ? 1.0f : 0.0f;
}

// The 0.0f stands in the ratio slot of the check, so only time and easing are validated.
void MOrvelPlayer::FadeInTimeline(const string& label, float time, float easing)
{
    APILogScope scope(*this, apilog::Operation::FadeInTimeline, {label, time, easing});
    if (!isFiniteCall(0.0f, time, easing)) {
        DEBUG_PRINTF("FadeInTimeline %s ignored: time %f, easing %f\n", label.c_str(), static_cast<double>(time),
                     static_cast<double>(easing));
        return;
    }
    // A timeline that is not playing is started additively beside the others (0x1 | 0x2) and put
    // at ratio 0 at once, so the ramp below starts from nothing; one already playing ramps from
    // its current ratio.
    if (!IsTimelinePlaying(label)) {
        PlayTimeline(label, 0x3);
        SetTimelineBlendRatio(label, 0.0f, 0.0f, 0.0f, false);
    }
    SetTimelineBlendRatio(label, 1.0f, time, easing, false);
}

void MOrvelPlayer::FadeOutTimeline(const string& label, float time, float easing)
{
    APILogScope scope(*this, apilog::Operation::FadeOutTimeline, {label, time, easing});
    // Ramps to 0 with stopWhenBlended set, so ProcessTimeline removes the timeline once the blend
    // has stopped moving; the arguments are checked in SetTimelineBlendRatio.
    SetTimelineBlendRatio(label, 0.0f, time, easing, true);
}

const char* MOrvelPlayer::GetMainTimelineLabel(std::uint32_t i) const
{
    return labelAt(mMainTimelineLabels, i);
}

const char* MOrvelPlayer::GetDiffTimelineLabel(std::uint32_t i) const
{
    return labelAt(mDiffTimelineLabels, i);
}

// The playing list is in play order, a replayed timeline keeping its first place.
const char* MOrvelPlayer::GetPlayingTimelineLabel(std::uint32_t i) const
{
    return labelAt(mPlayingTimelines, i);
}

std::int32_t MOrvelPlayer::GetPlayingTimelineFlags(std::uint32_t i) const
{
    if (i >= mPlayingTimelines.size())
        return 0;
    const auto found = mTimelines.find(mPlayingTimelines[i]);
    // 0x1 is always added, so passing these flags back to PlayTimeline does not stop the other
    // timelines.
    return found != mTimelines.end() ? found->second.flags | 0x1 : 0;
}

bool MOrvelPlayer::IsTimelinePlaying(const string& label) const
{
    const string key = folded(label);
    // An empty label asks whether any timeline plays.
    if (key.empty())
        return !mPlayingTimelines.empty();
    return mPlayingSet.count(key) != 0;
}

bool MOrvelPlayer::IsLoopTimeline(const string& label) const
{
    // Loop times are read on the first play; before it, as for the blend
    // ratio, the answer is the neutral one.
    const Timeline* timeline = FindTimeline(label);
    return timeline != nullptr && timeline->tracks != nullptr && timeline->loopBegin >= 0.0f;
}

float MOrvelPlayer::GetTimelineTotalFrameCount(const string& label) const
{
    const Timeline* timeline = FindTimeline(label);
    // A looping timeline has no end and gives 0, as one not loaded yet does; otherwise lastTime,
    // which InitTimeline took from the latest frame when the keys gave none.
    if (timeline == nullptr || timeline->tracks == nullptr || timeline->loopBegin >= 0.0f)
        return 0.0f;
    return timeline->lastTime;
}

float MOrvelPlayer::GetTimelineBlendRatio(const string& label) const
{
    const Timeline* timeline = FindTimeline(label);
    // Only additive plays update blendRatio after InitTimelinePlay sets it to 1.
    return timeline != nullptr && timeline->tracks != nullptr ? timeline->blendRatio : 0.0f;
}

// Rebuilds this player's playing timelines from the source in the source's order, each at the
// source's time and blend state.
void MOrvelPlayer::AssignTimelines(const MOrvelPlayer& source)
{
    StopTimeline(string());
    for (const string& label : source.mPlayingTimelines) {
        const auto from = source.mTimelines.find(label);
        // Timelines never loaded in the source have no blend to copy, and labels unknown here
        // cannot be played.
        if (from == source.mTimelines.end() || from->second.tracks == nullptr || LookupTimeline(label) == nullptr)
            continue;
        const Timeline& played = from->second;
        // 0x1 keeps the timelines copied earlier in the loop playing.
        PlayTimeline(label, played.flags | 0x1);
        Timeline& timeline = *LookupTimeline(label);
        // The advance from time 0 sends at once every key passed up to the source's time and
        // leaves each track on the key in force there.
        AdvanceTimeline(timeline, played.time, true);
        timeline.stopWhenBlended = played.stopWhenBlended;
        orvel::OPTransitionControl::State state;
        played.blend->SaveState(state);
        // Loaded after PlayTimeline, so the copied state replaces the reset blend that
        // InitTimelinePlay made.
        timeline.blend->LoadState(state);
    }
}
