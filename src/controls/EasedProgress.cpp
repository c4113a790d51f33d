/*
 * Stateless helpers the eased controls call each frame; none keeps anything between calls.
 */
#include "controls/EasedProgress.h"

#include <cmath>

namespace orvel {

float easingToPower(float easing)
{
    if (easing > 0.0f)
        return easing + 1.0f;
    if (easing < 0.0f)
        return 1.0f / (1.0f - easing);
    return 1.0f;
}

bool advanceProgress(float* time, float frames, float rate)
{
    const float next = *time + frames * rate;
    if (!std::isnan(next))
        *time = next < 0.0f ? 0.0f : next;
    // A time of 0.99995 is within the epsilon of 1, so the command ends exactly at 1.
    if (*time - 1.0f >= -PROGRESS_DONE_EPSILON) {
        *time = 1.0f;
        return true;
    }
    return false;
}

float easedValue(float start, float target, float time, float power)
{
    return start + (target - start) * std::pow(time, power);
}

bool isFiniteCommand(float value, float duration, float power)
{
    return std::isfinite(value) && std::isfinite(duration) && std::isfinite(power);
}

std::int32_t truncateToInt(float value)
{
    if (std::isnan(value))
        return 0;
    // 2^31 is exact as a float; every float below it truncates into range.
    if (value >= 2147483648.0f)
        return INT32_MAX;
    // -2^31 is INT32_MIN itself, so this branch also takes the value that equals it.
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

} // namespace orvel
