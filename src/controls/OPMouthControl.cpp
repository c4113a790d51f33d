/*
 * Drives a mouth's talk value through an eased scalar whose helpers leave values as they are: no
 * wrapping, and the target is approached directly. The frame is only stored and reported, never
 * eased.
 */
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
    mMotion.talk.Update(frames, straight, same);
    out[0] = static_cast<float>(mMotion.frame);
    out[1] = mMotion.talk.value;
}

void OPMouthControl::PushCommand(float value, float duration, float power, bool queue)
{
    if (!isFiniteCommand(value, duration, power))
        return;
    if (duration <= 0.0f) {
        mMotion.talk.Set(value);
        return;
    }
    // The last argument tells the queue whether value already equals the running target.
    mMotion.talk.queue.Push(OPCommand{value, duration, power}, queue, mMotion.talk.target == value);
}

void OPMouthControl::Skip()
{
    mMotion.talk.Skip(same);
}

} // namespace orvel
