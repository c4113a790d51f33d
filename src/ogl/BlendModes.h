// The back end's use of the draw record's words (core/MotionRenderer/BlendModes.h).
#pragma once

#include "core/MotionRenderer/BlendModes.h"

// The blur pass of a blend parameter: truncated to an integer and taken as
// unsigned, through a clamped conversion (NaN and infinities give pass 0).
unsigned blurPassOf(float blendParam);
