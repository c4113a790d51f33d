/*
 * Eases up to MAX_CHANNELS values together toward one target per command. Each command takes the
 * current values as its start, and every update recomputes each channel from start, target, the
 * queue's time and the power. The channel count is fixed at construction and bounds every loop and
 * copy.
 */
#include "controls/OPTransitionControl.h"

#include <cstring>

namespace orvel {

OPTransitionControl::OPTransitionControl(unsigned channelCount)
    : mChannelCount(channelCount < 1 ? 1 : channelCount > MAX_CHANNELS ? MAX_CHANNELS : channelCount)
{
}

OPTransitionControl::~OPTransitionControl() = default;

void OPTransitionControl::SetAll(float* channels, const float* values)
{
    for (unsigned i = 0; i < mChannelCount; ++i)
        channels[i] = values[i];
}

void OPTransitionControl::Update(float frames, float* out)
{
    State& s = mMotion;
    for (;;) {
        if (s.queue.state == 0) {
            OPCommand2 command;
            if (!s.queue.Next(command))
                break;
            // The start is the value reached so far, so each command eases from wherever the last
            // one left the values.
            SetAll(s.start, s.value);
            SetAll(s.target, command.values);
            s.power = command.power;
            continue;
        }
        // A finished command hands the whole step to the next queued one.
        if (s.queue.Advance(frames)) {
            SetAll(s.value, s.target);
            continue;
        }
        for (unsigned i = 0; i < mChannelCount; ++i)
            s.value[i] = easedValue(s.start[i], s.target[i], s.queue.time, s.power);
        break;
    }
    GetValues(out);
}

void OPTransitionControl::PushCommand(const float* values, float duration, float power, bool queue)
{
    // One non-finite channel rejects the whole command, so no channel moves without the others.
    for (unsigned i = 0; i < mChannelCount; ++i) {
        if (!isFiniteCommand(values[i], duration, power))
            return;
    }
    if (duration <= 0.0f) {
        mMotion.queue.Clear();
        SetAll(mMotion.value, values);
        return;
    }
    OPCommand2 command{};
    for (unsigned i = 0; i < mChannelCount; ++i)
        command.values[i] = values[i];
    command.duration = duration;
    command.power = power;
    // memcmp compares bit patterns over the used channels only, so 0.0 and -0.0 count as different
    // here.
    mMotion.queue.Push(command, queue, std::memcmp(mMotion.target, values, mChannelCount * sizeof(float)) == 0);
}

void OPTransitionControl::Skip()
{
    mMotion.queue.Skip([this](const OPCommand2& last) { SetAll(mMotion.value, last.values); },
                      [this] { SetAll(mMotion.value, mMotion.target); });
}

void OPTransitionControl::GetValues(float* out) const
{
    for (unsigned i = 0; i < mChannelCount; ++i)
        out[i] = mMotion.value[i];
}

void OPTransitionControl::SaveState(State& out) const
{
    out = mMotion;
}

void OPTransitionControl::LoadState(const State& in)
{
    mMotion = in;
}

} // namespace orvel
