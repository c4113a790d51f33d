/*
 * Eases an angle through an eased scalar that approaches the shorter way round and wraps every
 * value into one period. Targets are wrapped before they are set or queued.
 */
#include "controls/OPRotateControl.h"

#include "foundation/ControlMath.h"

namespace orvel {

namespace {

float wrapAngle(float angle)
{
    return wrapf(angle, ROTATE_TWO_PI);
}

// target moved by a period where that makes the way from start the shorter.
float shorterWay(float start, float target)
{
    // For start 0.5 and target 6.0, the difference 5.5 exceeds pi, so the target becomes about
    // -0.28. The angle then turns back through 0, and wrapAngle maps it near 2 pi.
    if (target - start > ROTATE_PI)
        return target - ROTATE_TWO_PI;
    if (start - target > ROTATE_PI)
        return target + ROTATE_TWO_PI;
    return target;
}

} // namespace

OPRotateControl::~OPRotateControl() = default;

void OPRotateControl::Update(float frames, float* out)
{
    mAngle.Update(frames, shorterWay, wrapAngle);
    *out = mAngle.value;
}

void OPRotateControl::PushCommand(float value, float duration, float power, bool queue)
{
    if (!isFiniteCommand(value, duration, power))
        return;
    value = wrapAngle(value);
    if (duration <= 0.0f) {
        mAngle.Set(value);
        return;
    }
    mAngle.queue.Push(OPCommand{value, duration, power}, queue, wrapAngle(mAngle.target) == value);
}

void OPRotateControl::Skip()
{
    mAngle.Skip(wrapAngle);
}

} // namespace orvel
