#include "controls/OPMouthControl.h"

#include "controls/EasedProgress.h"

namespace orvel {

OPMouthControl::~OPMouthControl() = default;

void OPMouthControl::Update(float frames, float* out)
{
    for (;;) {
        if (mState == 0) {
            if (mCommands.empty())
                break;
            const OPCommand command = mCommands.front();
            mCommands.pop_front();
            mStart = mValue;
            mTarget = command.target;
            mRate = 1.0f / command.duration;
            mPower = command.power;
            mTime = 0.0f;
            mState = 1;
            continue;
        }
        if (advanceProgress(&mTime, frames, mRate)) {
            mValue = mTarget;
            mState = 0;
            continue;
        }
        mValue = easedValue(mStart, mTarget, mTime, mPower);
        break;
    }
    out[0] = static_cast<float>(mFrame);
    out[1] = mValue;
}

void OPMouthControl::PushCommand(float value, float duration, float power, bool queue)
{
    if (!isFiniteCommand(value, duration, power))
        return;
    if (duration <= 0.0f) {
        mCommands.clear();
        mState = 0;
        mValue = value;
        return;
    }
    const OPCommand command{value, duration, power};
    if (queue) {
        mCommands.push_back(command);
        return;
    }
    if (mState == 1 && mTarget == value && duration > (1.0f - mTime) / mRate)
        return;
    mCommands.clear();
    mState = 0;
    mCommands.push_back(command);
}

void OPMouthControl::Skip()
{
    if (!mCommands.empty()) {
        mState = 0;
        mValue = mCommands.back().target;
        mCommands.clear();
    } else if (mState != 0) {
        mState = 0;
        mValue = mTarget;
    }
}

void OPMouthControl::SaveState(State& out) const
{
    out.commands = mCommands;
    out.state = mState;
    out.frame = mFrame;
    out.value = mValue;
    out.start = mStart;
    out.target = mTarget;
    out.power = mPower;
    out.time = mTime;
    out.rate = mRate;
}

void OPMouthControl::LoadState(const State& in)
{
    mCommands = in.commands;
    mState = in.state;
    mFrame = in.frame;
    mValue = in.value;
    mStart = in.start;
    mTarget = in.target;
    mPower = in.power;
    mTime = in.time;
    mRate = in.rate;
}

} // namespace orvel
