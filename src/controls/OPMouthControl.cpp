#include "controls/OPMouthControl.h"

namespace orvel {

namespace {

float same(float value)
{
    return value;
}

float straight(float, float target)
{
    return target;
}

} // namespace

OPMouthControl::~OPMouthControl() = default;

void OPMouthControl::Update(float frames, float* out)
{
    mTalk.Update(frames, straight, same);
    out[0] = static_cast<float>(mFrame);
    out[1] = mTalk.value;
}

void OPMouthControl::PushCommand(float value, float duration, float power, bool queue)
{
    if (!isFiniteCommand(value, duration, power))
        return;
    if (duration <= 0.0f) {
        mTalk.Set(value);
        return;
    }
    mTalk.queue.Push(OPCommand{value, duration, power}, queue, mTalk.target == value);
}

void OPMouthControl::Skip()
{
    mTalk.Skip(same);
}

void OPMouthControl::SaveState(State& out) const
{
    out.talk = mTalk;
    out.frame = mFrame;
}

void OPMouthControl::LoadState(const State& in)
{
    mTalk = in.talk;
    mFrame = in.frame;
}

} // namespace orvel
