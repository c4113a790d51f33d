#include "controls/OPTransitionControl.h"

#include <cstring>

#include "controls/EasedProgress.h"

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

void OPTransitionControl::Start(const OPCommand2& command)
{
    SetAll(mStart, mValue);
    SetAll(mTarget, command.values);
    mRate = 1.0f / command.duration;
    mPower = command.power;
    mTime = 0.0f;
    mState = 1;
}

void OPTransitionControl::Update(float frames, float* out)
{
    for (;;) {
        if (mState == 0) {
            if (mCommands.empty())
                break;
            Start(mCommands.front());
            mCommands.pop_front();
            continue;
        }
        // A finished command hands the whole step to the next queued one.
        if (advanceProgress(&mTime, frames, mRate)) {
            SetAll(mValue, mTarget);
            mState = 0;
            continue;
        }
        for (unsigned i = 0; i < mChannelCount; ++i)
            mValue[i] = easedValue(mStart[i], mTarget[i], mTime, mPower);
        break;
    }
    GetValues(out);
}

void OPTransitionControl::PushCommand(const float* values, float duration, float power, bool queue)
{
    for (unsigned i = 0; i < mChannelCount; ++i) {
        if (!isFiniteCommand(values[i], duration, power))
            return;
    }
    if (duration <= 0.0f) {
        mCommands.clear();
        mState = 0;
        SetAll(mValue, values);
        return;
    }
    OPCommand2 command{};
    for (unsigned i = 0; i < mChannelCount; ++i)
        command.values[i] = values[i];
    command.duration = duration;
    command.power = power;
    if (queue) {
        mCommands.push_back(command);
        return;
    }
    // The running command already goes there, sooner than this one would.
    if (mState == 1 && std::memcmp(mTarget, values, mChannelCount * sizeof(float)) == 0 &&
        duration > (1.0f - mTime) / mRate)
        return;
    mCommands.clear();
    mState = 0;
    mCommands.push_back(command);
}

void OPTransitionControl::Skip()
{
    if (!mCommands.empty()) {
        mState = 0;
        SetAll(mValue, mCommands.back().values);
        mCommands.clear();
    } else if (mState != 0) {
        mState = 0;
        SetAll(mValue, mTarget);
    }
}

void OPTransitionControl::GetValues(float* out) const
{
    for (unsigned i = 0; i < mChannelCount; ++i)
        out[i] = mValue[i];
}

void OPTransitionControl::SaveState(State& out) const
{
    out.commands = mCommands;
    out.state = mState;
    std::memcpy(out.value, mValue, sizeof mValue);
    std::memcpy(out.start, mStart, sizeof mStart);
    std::memcpy(out.target, mTarget, sizeof mTarget);
    out.power = mPower;
    out.time = mTime;
    out.rate = mRate;
}

void OPTransitionControl::LoadState(const State& in)
{
    mCommands = in.commands;
    mState = in.state;
    std::memcpy(mValue, in.value, sizeof mValue);
    std::memcpy(mStart, in.start, sizeof mStart);
    std::memcpy(mTarget, in.target, sizeof mTarget);
    mPower = in.power;
    mTime = in.time;
    mRate = in.rate;
}

} // namespace orvel
