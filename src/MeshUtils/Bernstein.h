#pragma once

#include "foundation/Vector.h"

// Cubic Bernstein weights ((1-s)^3, 3(1-s)^2 s, 3(1-s) s^2, s^3), multiplied
// left to right in float. The vector paths use this same order of operations.
inline Vec4f cubicBernstein(float s)
{
    const float l = 1.0f - s;
    return Vec4f(l * l * l, 3.0f * l * l * s, 3.0f * l * s * s, s * s * s);
}
