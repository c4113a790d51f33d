// Ranges of variable values read from the character data.
#pragma once

#include <cmath>

// Whether values can be normalised by the width of [min, max] in float:
// the width is finite and not 0, and so is its inverse.
inline bool isNormalisableRange(float min, float max)
{
    const float width = max - min;
    return std::isfinite(width) && width != 0.0f && std::isfinite(1.0f / width);
}
