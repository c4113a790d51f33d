/*
 * Combines an eased look motion with a four-state blink machine. Update advances the look and then
 * steps the blink by the same frames. While the look lies within the blink range, it blends the
 * blink value into the look. The blink timer counts the random pause while the eye is open and a
 * fifth of the blink frame count while it is closed.
 */
#include "controls/OPEyeControl.h"

#include <cmath>

#include "controls/EasedProgress.h"
#include "foundation/XorShift128Random.h"

namespace orvel {

bool OPEyeControl::CanBlink(float blinkFrameCount)
{
    return std::isfinite(blinkFrameCount) && blinkFrameCount > 0.0f;
}

OPEyeControl::OPEyeControl(const Param& param)
    : mMotion(param.graph, static_cast<float>(param.beginFrame)),
      mBeginFrame(param.beginFrame),
      mEndFrame(param.endFrame),
      mBlinkIntervalMin(param.blinkIntervalMin),
      mBlinkIntervalMax(param.blinkIntervalMax),
      mBlinkFrameCount(param.blinkFrameCount),
      mBlinkEnabled(CanBlink(param.blinkFrameCount) ? param.blinkEnabled : 0.0f),
      mBlinkValue(static_cast<float>(param.beginFrame)),
      mBlinkTimer(RandomBlinkInterval())
{
}

OPEyeControl::~OPEyeControl() = default;

float OPEyeControl::RandomBlinkInterval() const
{
    return randomRange(mBlinkIntervalMin, mBlinkIntervalMax);
}

void OPEyeControl::Update(float frames, float* out)
{
    if (std::isnan(frames))
        frames = 0.0f;
    const float look = mMotion.Update(frames);
    // The difference of two ints, taken wide so that it cannot overflow.
    const float range = static_cast<float>(static_cast<std::int64_t>(mEndFrame) - mBeginFrame);
    Blink(frames, range);
    const float begin = static_cast<float>(mBeginFrame);
    const float end = static_cast<float>(mEndFrame);
    // An empty blink range has nothing to blend.
    if (range != 0.0f && begin <= look && look <= end)
        *out = (mBlinkValue - begin) * (end - look) / range + look;
    else
        *out = look;
}

void OPEyeControl::Blink(float frames, float range)
{
    const float begin = static_cast<float>(mBeginFrame);
    const float end = static_cast<float>(mEndFrame);
    // Closing covers the full range in blinkFrameCount / 2.5 frames: with range 10 and 20 blink
    // frames, a 1-frame step moves 1.25.
    const float step = range * (2.5f * frames / mBlinkFrameCount);
    for (int action = 0; action < MAX_BLINK_ACTIONS; ++action) {
        const int before = mBlinkState;
        switch (mBlinkState) {
        case BLINK_OPEN:
            // The pause only counts down once the eye is fully open at the begin frame.
            if (mBlinkEnabled != 0.0f && truncateToInt(mBlinkValue) == mBeginFrame) {
                mBlinkTimer -= frames;
                if (mBlinkTimer <= 0.0f)
                    mBlinkState = BLINK_CLOSING;
            }
            break;
        case BLINK_CLOSING:
            mBlinkValue += step;
            if (mBlinkValue >= end) {
                mBlinkValue = end;
                // The eye stays shut for a fifth of the blink frame count, so 20 blink frames hold
                // it for 4.
                mBlinkTimer = mBlinkFrameCount / 5.0f;
                mBlinkState = BLINK_CLOSED;
            }
            break;
        case BLINK_CLOSED:
            mBlinkTimer -= frames;
            if (mBlinkTimer <= 0.0f) {
                mBlinkState = BLINK_OPENING;
                mBlinkTimer = RandomBlinkInterval();
            }
            break;
        case BLINK_OPENING:
            mBlinkValue -= step;
            if (mBlinkValue <= begin) {
                mBlinkValue = begin;
                mBlinkState = BLINK_OPEN;
            }
            break;
        default:
            break;
        }
        // A state change lets the same step continue into the next state; no change ends this
        // update.
        if (mBlinkState == before)
            break;
    }
}

} // namespace orvel
