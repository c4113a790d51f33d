// The back end's use of the draw record's words (core/MotionRenderer/BlendModes.h).
#pragma once

#include "core/MotionRenderer/BlendModes.h"

// The double-colour bit of a blend word.
inline constexpr int BLEND_FLAG_DOUBLE_COLOR = 0x10;

// The blur pass of a blend parameter: truncated to an integer and taken as
// unsigned, through a clamped conversion (NaN and infinities give pass 0).
unsigned blurPassOf(float blendParam);
