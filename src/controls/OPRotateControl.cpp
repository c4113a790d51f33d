#include "controls/OPRotateControl.h"

#include "controls/EasedProgress.h"
#include "foundation/ControlMath.h"

namespace orvel {

OPRotateControl::~OPRotateControl() = default;

void OPRotateControl::Update(float frames, float* out)
{
    for (;;) {
        if (mState == 0) {
            if (mCommands.empty())
                break;
            const OPCommand command = mCommands.front();
            mCommands.pop_front();
            mStart = mValue;
            mTarget = command.target;
            if (mTarget - mStart > ROTATE_PI)
                mTarget -= ROTATE_TWO_PI;
            else if (mStart - mTarget > ROTATE_PI)
                mTarget += ROTATE_TWO_PI;
            mRate = 1.0f / command.duration;
            mPower = command.power;
            mTime = 0.0f;
            mState = 1;
            continue;
        }
        if (advanceProgress(&mTime, frames, mRate)) {
            mValue = wrapf(mTarget, ROTATE_TWO_PI);
            mState = 0;
            continue;
        }
        mValue = wrapf(easedValue(mStart, mTarget, mTime, mPower), ROTATE_TWO_PI);
        break;
    }
    *out = mValue;
}

void OPRotateControl::PushCommand(float value, float duration, float power, bool queue)
{
    if (!isFiniteCommand(value, duration, power))
        return;
    value = wrapf(value, ROTATE_TWO_PI);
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
    if (mState == 1 && wrapf(mTarget, ROTATE_TWO_PI) == value && duration > (1.0f - mTime) / mRate)
        return;
    mCommands.clear();
    mState = 0;
    mCommands.push_back(command);
}

void OPRotateControl::Skip()
{
    if (!mCommands.empty()) {
        mState = 0;
        mValue = mCommands.back().target;
        mCommands.clear();
    } else if (mState != 0) {
        mState = 0;
        mValue = wrapf(mTarget, ROTATE_TWO_PI);
    }
}

void OPRotateControl::SaveState(State& out) const
{
    out.commands = mCommands;
    out.state = mState;
    out.value = mValue;
    out.start = mStart;
    out.target = mTarget;
    out.power = mPower;
    out.time = mTime;
    out.rate = mRate;
}

void OPRotateControl::LoadState(const State& in)
{
    mCommands = in.commands;
    mState = in.state;
    mValue = in.value;
    mStart = in.start;
    mTarget = in.target;
    mPower = in.power;
    mTime = in.time;
    mRate = in.rate;
}

} // namespace orvel
