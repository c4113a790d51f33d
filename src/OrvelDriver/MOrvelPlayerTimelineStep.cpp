// Timelines in time: the key in force at a time, the keys passed between two
// times, the per-frame step with its loop wrap, the blend and diff updates,
// and the timeline parts of Skip, Step and Pass. The playing list is walked
// by index and the timelines that stop are removed after the walk.
#include <cmath>

#include "OrvelDriver/MOrvelPlayer.h"
#include "controls/EasedProgress.h"
#include "foundation/DebugOutput.h"

namespace {

// Keys of an additive track go to the track's diff control instead of to the variable itself.
bool isAdditive(const MOrvelPlayer::Timeline& timeline, const MOrvelPlayer::TimelineVariable& track)
{
    return (timeline.flags & 0x2) != 0 && !track.instant;
}

// Tracks that a play with flag 0x4 leaves alone.
bool isIgnored(const MOrvelPlayer::Timeline& timeline, const MOrvelPlayer::TimelineVariable& track)
{
    return (timeline.flags & 0x4) != 0 && track.instant;
}

bool loops(const MOrvelPlayer::Timeline& timeline)
{
    // InitTimeline sets loopBegin to -1 for a loop it cannot wrap, so this is false for those.
    return timeline.loopBegin >= 0.0f;
}

} // namespace

// The key lasts until one frame before the next key: a key at 10 with the next at 30, sent at time
// 12, gets 30 - 12 - 1 = 17 frames.
void MOrvelPlayer::SendTimelineKey(const Timeline& timeline, TimelineVariable& track, std::size_t index, float time)
{
    const TimelineFrame& key = track.frames[index];
    // The last frame has no next one to last until: it is sent at once.
    float duration = 0.0f;
    if (index + 1 < track.frames.size()) {
        const float left = track.frames[index + 1].time - time - 1.0f;
        duration = left > 0.0f ? left : 0.0f;
    }
    if (isAdditive(timeline, track)) {
        if (track.diff != nullptr)
            track.diff->PushCommand(&key.value, duration, orvel::easingToPower(key.easing), mQueuing);
    } else {
        // The easing is passed raw here; SetVariable turns it into a power itself.
        SetVariable(track.label, key.value, duration, key.easing);
    }
}

// Positions every track at time from nothing, so it serves the start of a play and the jump back
// to loopBegin; frames 0, 10, 20 with time 15 stop at index 1 and send the key at 10.
void MOrvelPlayer::ApplyTimelineFrame(Timeline& timeline, float time)
{
    timeline.keyIndices.clear();
    timeline.time = time;
    if (timeline.tracks == nullptr)
        return;
    for (TimelineVariable& track : *timeline.tracks) {
        if (isIgnored(timeline, track)) {
            // A placeholder, so keyIndices keeps one entry for each track and entry i stays the
            // index of track i.
            timeline.keyIndices.push_back(0);
            continue;
        }
        const std::size_t count = track.frames.size();
        std::size_t j = 0;
        std::size_t lastKey = count; // none
        while (j + 1 < count) {
            if (!track.frames[j].empty)
                lastKey = j;
            if (track.frames[j].time <= time && time < track.frames[j + 1].time)
                break;
            ++j;
        }
        timeline.keyIndices.push_back(static_cast<std::uint32_t>(j));
        if (lastKey < count)
            SendTimelineKey(timeline, track, lastKey, time);
    }
}

// Moves each track on from its stored index. inclusive also takes a key that falls exactly on
// time; ProcessTimeline advances to loopEnd without it, so a key on loopEnd is not sent before the
// jump back to loopBegin.
void MOrvelPlayer::AdvanceTimeline(Timeline& timeline, float time, bool inclusive)
{
    if (timeline.tracks == nullptr) {
        timeline.time = time;
        return;
    }
    Vector<TimelineVariable>& tracks = *timeline.tracks;
    // Entries already present keep their indices; new ones start at 0.
    timeline.keyIndices.resize(tracks.size(), 0);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        TimelineVariable& track = tracks[i];
        if (isIgnored(timeline, track))
            continue;
        const std::size_t count = track.frames.size();
        if (count == 0)
            continue;
        // A stored index past the frames is taken as the last frame.
        const std::size_t start = timeline.keyIndices[i] < count ? timeline.keyIndices[i] : count - 1;
        std::size_t j = start;
        while (j + 1 < count &&
               (inclusive ? track.frames[j + 1].time <= time : track.frames[j + 1].time < time)) {
            // A key passed on the way has had its whole interval: it is
            // sent at once, so that a long step ends where small ones do.
            if (j != start && !track.frames[j].empty)
                SendTimelineKey(timeline, track, j, time);
            ++j;
        }
        // The key landed on is sent again on every advance with its new remaining duration: index
        // 1 of frames 0, 10, 20, 30, advanced to 25, moves to index 2 and sends it with 30 - 25 -
        // 1 = 4 frames.
        if (!track.frames[j].empty)
            SendTimelineKey(timeline, track, j, time);
        timeline.keyIndices[i] = static_cast<std::uint32_t>(j);
    }
    timeline.time = time;
}

// Only additive plays blend: the blend control writes blendRatio and each diff control writes its
// track's value, which AddDiffTerms later adds as value times ratio.
void MOrvelPlayer::UpdateTimelineBlend(Timeline& timeline, float frames)
{
    if ((timeline.flags & 0x2) == 0 || timeline.tracks == nullptr)
        return;
    timeline.blend->Update(frames, &timeline.blendRatio);
    for (TimelineVariable& track : *timeline.tracks) {
        if (!track.instant && track.diff != nullptr)
            track.diff->Update(frames, &track.value);
    }
}

void MOrvelPlayer::ProcessTimeline(float frames)
{
    if (frames == 0.0f)
        return;
    if (!std::isfinite(frames)) {
        DEBUG_PRINTF("timeline step of %f frames ignored\n", static_cast<double>(frames));
        return;
    }
    Vector<string> stopped;
    for (std::size_t n = 0; n < mPlayingTimelines.size(); ++n) {
        const string& label = mPlayingTimelines[n];
        Timeline* timeline = LookupTimeline(label);
        if (timeline == nullptr || timeline->tracks == nullptr)
            continue;
        Timeline& t = *timeline;
        if (loops(t)) {
            float rest = frames;
            // With a loop from 10 to 40, time 35 and a step of 100: 95 frames are left at 10,
            // shortened to 95 mod 30 + 30 = 35, one more wrap leaves 5, and the timeline ends at
            // 15, as the whole chain of wraps would.
            while (t.loopEnd <= t.time + rest) {
                rest -= t.loopEnd - t.time;
                AdvanceTimeline(t, t.loopEnd, false);
                ApplyTimelineFrame(t, t.loopBegin);
                t.looped = true;
                // Every further whole pass sends the same keys, so the last
                // one alone leaves the same state; and for a huge step
                // rest -= period would stop changing.
                const float period = t.loopEnd - t.loopBegin;
                if (rest >= 2.0f * period)
                    rest = std::fmod(rest, period) + period;
            }
            AdvanceTimeline(t, t.time + (rest > 0.0f ? rest : 0.0f), true);
            // The blend always moves by the whole step, however many wraps the keys made.
            UpdateTimelineBlend(t, frames);
        } else {
            AdvanceTimeline(t, t.time + frames, true);
            UpdateTimelineBlend(t, frames);
            // A non-looping timeline stops on the step that reaches lastTime.
            if (t.time >= t.lastTime) {
                stopped.push_back(label);
                continue;
            }
        }
        // A fade-out ends once the blend control has stopped moving.
        if (t.stopWhenBlended != 0.0f && !t.blend->IsAnimating())
            stopped.push_back(label);
    }
    RemovePlayingTimelines(stopped);
}

// A non-looping timeline runs to lastTime and stops; a looping one keeps playing at its time and
// only its blend control is skipped.
void MOrvelPlayer::SkipTimeline()
{
    Vector<string> stopped;
    for (std::size_t n = 0; n < mPlayingTimelines.size(); ++n) {
        const string& label = mPlayingTimelines[n];
        Timeline* timeline = LookupTimeline(label);
        if (timeline == nullptr || timeline->tracks == nullptr)
            continue;
        if (loops(*timeline)) {
            timeline->blend->Skip();
        } else {
            AdvanceTimeline(*timeline, timeline->lastTime, true);
            stopped.push_back(label);
        }
    }
    RemovePlayingTimelines(stopped);
}

// Looping timelines that are not fading out finish their first pass once, land on loopBegin and
// keep playing; every other timeline, looping ones fading out included, runs to lastTime and
// stops.
void MOrvelPlayer::StepTimelines()
{
    Vector<string> stopped;
    for (std::size_t n = 0; n < mPlayingTimelines.size(); ++n) {
        const string& label = mPlayingTimelines[n];
        Timeline* timeline = LookupTimeline(label);
        if (timeline == nullptr || timeline->tracks == nullptr)
            continue;
        Timeline& t = *timeline;
        if (loops(t) && t.stopWhenBlended == 0.0f) {
            if (!t.looped) {
                const float rest = t.loopEnd - t.time;
                AdvanceTimeline(t, t.loopEnd, false);
                ApplyTimelineFrame(t, t.loopBegin);
                AdvanceTimeline(t, t.loopBegin, true);
                // The blend moves by the frames that were left to loopEnd.
                UpdateTimelineBlend(t, rest);
                t.looped = true;
            }
            t.blend->Skip();
        } else {
            AdvanceTimeline(t, t.lastTime, true);
            stopped.push_back(label);
        }
    }
    RemovePlayingTimelines(stopped);
}

// Handles non-looping timelines only: it sends each absolute track's remaining keys at once and
// stops the timeline, while an additive one is faded out instead.
void MOrvelPlayer::PassTimelines()
{
    Vector<string> stopped;
    for (std::size_t n = 0; n < mPlayingTimelines.size(); ++n) {
        const string& label = mPlayingTimelines[n];
        Timeline* timeline = LookupTimeline(label);
        if (timeline == nullptr || timeline->tracks == nullptr || loops(*timeline))
            continue;
        Timeline& t = *timeline;
        // Instant tracks of an absolute play with 0x4 were never positioned.
        const bool ignoresInstant = (t.flags & 0x4) != 0;
        if ((t.flags & 0x2) != 0) {
            if (ignoresInstant)
                continue; // fading out already
            // A 20-frame fade to 0 that stops the timeline when done; setting 0x4 then marks it,
            // so a second call skips it and later steps ignore its instant tracks.
            SetTimelineBlendRatio(label, 0.0f, 20.0f, 0.0f, true);
            t.flags |= 0x4;
            TimelinesChanged();
        }
        for (std::size_t i = 0; i < t.tracks->size(); ++i) {
            TimelineVariable& track = (*t.tracks)[i];
            // ignoresInstant was read before 0x4 was set, so on the first pass the instant tracks
            // of an additive timeline still get their remaining keys.
            if (isAdditive(t, track) || (ignoresInstant && track.instant))
                continue;
            // Starts after the key the track is on; a track without an entry in keyIndices sends
            // all its keys.
            const std::size_t first = i < t.keyIndices.size() ? t.keyIndices[i] + std::size_t{1} : 0;
            for (std::size_t j = first; j < track.frames.size(); ++j) {
                const TimelineFrame& frame = track.frames[j];
                if (!frame.empty)
                    SetVariable(track.label, frame.value, frame.time, frame.easing);
            }
        }
        // A timeline that has 0x4 stays in the playing list here; an additive one is removed when
        // its fade ends.
        if ((t.flags & 0x4) == 0)
            stopped.push_back(label);
    }
    RemovePlayingTimelines(stopped);
}
