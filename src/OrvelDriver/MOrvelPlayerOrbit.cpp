// Orbit controls: a variable cycled through a list of values at a fixed
// period, one equal slice of the period per value.
#include <cmath>

#include "OrvelDriver/MOrvelPlayer.h"
#include "Zantrel/ArchiveAccess.h"
#include "controls/EasedProgress.h"
#include "foundation/DebugOutput.h"

namespace {

// The slice of the period that time lies in. Rounding can carry the product
// up to the value count (or past it, for a huge period): clamped.
std::int32_t sliceAt(const MOrvelPlayer::OrbitEntry& entry, float time)
{
    const auto count = static_cast<std::int32_t>(entry.frames.size());
    const std::int32_t slice = orvel::truncateToInt(static_cast<float>(count) * time / entry.interval);
    return slice < 0 ? 0 : slice >= count ? count - 1 : slice;
}

// (time + frames) wrapped into [0, interval). A step that is no number
// leaves the time where it was.
float wrapTime(float time, float frames, float interval)
{
    float wrapped = std::fmod(time + frames, interval);
    if (std::isnan(wrapped))
        return time;
    if (wrapped < 0.0f)
        wrapped += interval;
    // A tiny negative remainder plus the interval can round up to it.
    if (wrapped >= interval)
        wrapped = std::nextafter(interval, 0.0f);
    return wrapped;
}

} // namespace

void MOrvelPlayer::InitOrbitControl(KVDValue list)
{
    const unsigned count = checked::arraySize(list);
    for (unsigned i = 0; i < count; ++i) {
        const KVDValue element = checked::element(list, i);
        if (!checked::member(element, "enabled").asBool())
            continue;
        OrbitEntry entry;
        entry.label = string(checked::textOrEmpty(checked::member(element, "label")));
        entry.first = true;
        entry.time = 0.0f;
        entry.interval = checked::member(element, "interval").asFloat();
        entry.tween = checked::member(element, "tween").asBool();
        const KVDValue values = checked::member(element, "orbitFrameList");
        const unsigned valueCount = checked::arraySize(values);
        for (unsigned j = 0; j < valueCount; ++j)
            entry.frames.push_back(checked::element(values, j).asFloat());
        // The period is split into one slice per value.
        if (entry.frames.empty() || !std::isfinite(entry.interval) || entry.interval <= 0.0f) {
            DEBUG_PRINTF("orbit %s skipped: %u values, interval %f\n", entry.label.c_str(), valueCount,
                         static_cast<double>(entry.interval));
            continue;
        }
        mOrbitControls.push_back(entry);
    }
}

void MOrvelPlayer::ProcessOrbitControl(float frames)
{
    // SetVariable does not touch the orbit entries, so the references stay valid.
    for (OrbitEntry& entry : mOrbitControls) {
        std::int32_t previous = -1;
        std::int32_t current = 0;
        if (entry.first) {
            entry.first = false;
            entry.time = 0.0f;
        } else {
            previous = sliceAt(entry, entry.time);
            entry.time = wrapTime(entry.time, frames, entry.interval);
            current = sliceAt(entry, entry.time);
        }
        if (current == previous)
            continue;
        const float count = static_cast<float>(entry.frames.size());
        const float duration =
            entry.tween ? entry.interval / count * static_cast<float>(current + 1) - entry.time : 0.0f;
        SetVariable(entry.label, entry.frames[static_cast<std::size_t>(current)], duration, 0.0f);
    }
}
