// The arithmetic the eased controls share: the easing argument turned into an
// exponent, the progress of a running command and the eased value.
#pragma once

#include <cstdint>

namespace orvel {

// A command is done once its progress is this close below 1.
constexpr float PROGRESS_DONE_EPSILON = 0.0001f;

// The exponent of an easing argument e: 1 for 0, e + 1 for e > 0 and
// 1 / (1 - e) for e < 0. The result is > 0 for every finite e.
float easingToPower(float easing);

// Advances *time by frames x rate and answers true when the command is done
// (*time is then 1). The progress never drops below 0 (a negative step cannot
// take a command back past its start, where pow would give NaN), and a step
// that gives no number (NaN frames, or 0 frames at an infinite rate) leaves
// it where it was.
bool advanceProgress(float* time, float frames, float rate);

// start + (target - start) x time^power.
float easedValue(float start, float target, float time, float power);

// A command that may be queued: a finite duration, power and value. The
// controls ignore any other, which would run for ever or spread NaN.
bool isFiniteCommand(float value, float duration, float power);

// value truncated toward zero, clamped to the int32 range first; NaN gives 0.
std::int32_t truncateToInt(float value);

} // namespace orvel
