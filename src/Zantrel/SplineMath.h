#pragma once

#include "foundation/Vector.h"

// Natural cubic splines through knots (x, y, p), p being the second
// derivative at the knot. Knot x values ascend.

inline float splineCubicTerm(float u)
{
    return u * u * u - u;
}

// The spline between knots k0 and k1, at x.
inline float splineValue(const Vec3f& k0, const Vec3f& k1, float x)
{
    const float h = k1.x - k0.x;
    const float u = (x - k0.x) / h;
    return u * k1.y + (1.0f - u) * k0.y + h * h * (splineCubicTerm(u) * k1.z + splineCubicTerm(1.0f - u) * k0.z) / 6.0f;
}

// The spline through count >= 2 knots at x. knot is the index of the knot
// pair the last evaluation used; it is walked from there to the pair around
// x and kept. Outside the knots the end pair is extended.
float splineAt(const Vec3f* knots, int count, float x, int& knot);
