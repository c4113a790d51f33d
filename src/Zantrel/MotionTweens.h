// Interpolation between two keyframe values and the 2x2 matrices of layer
// composition. Colours are 0xRRGGBBAA; angles are degrees; a matrix is
// [a, b, c, d] for [[a, b], [c, d]].
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "MeshUtils/MMeshUtils.h"
#include "Zantrel/EntityRefs.h"
#include "foundation/Vector.h"

// The tweens a layer takes every frame are inline: a call apiece would cost
// more than their arithmetic.
inline float lerpFloat(float a, float b, float t)
{
    return (1.0f - t) * a + t * b;
}

// The easing's value at t; t itself for an empty reference.
inline float evalEasing(float t, const EasingRef& easing)
{
    return easing.empty() ? t : easing.progressAt(t);
}

inline float tweenFloat(float a, float b, float t, const EasingRef& easing = EasingRef())
{
    if (a == b)
        return a;
    return lerpFloat(a, b, evalEasing(t, easing));
}

// The short way round; the result lies in [0, 360).
inline float tweenAngle(float a, float b, float t, const EasingRef& easing = EasingRef())
{
    if (a == b)
        return a;
    if (a < b && b - a > 180.0f)
        b -= 360.0f;
    if (a > b && a - b > 180.0f)
        b += 360.0f;
    float x = tweenFloat(a, b, t, easing);
    if (x < 0.0f)
        x += 360.0f;
    else if (x >= 360.0f)
        x -= 360.0f;
    return x;
}
// Byte-wise blend; the eased weight is held in [0, 1], so a curve that
// overshoots never carries into the next byte.
std::uint32_t blendColorsAt(std::uint32_t a, std::uint32_t b, float t, const EasingRef& easing);
inline std::uint32_t tweenColor(std::uint32_t a, std::uint32_t b, float t, const EasingRef& easing = EasingRef())
{
    return a == b ? a : blendColorsAt(a, b, t, easing);
}
// The position at eased progress e along path (not empty); see tweenPosition.
void tweenPositionOnPath(float out[3], int plane, const float from[3], const float to[3], float e,
                         const BeziersPathRef& path);
// Along the path when there is one, drawn in a frame whose x axis is the
// segment from -> to in the given plane (0: x-y, 1: x-z; any other plane
// leaves out unchanged).
inline void tweenPosition(float out[3], int plane, const float from[3], const float to[3], float t,
                          const BeziersPathRef& path, const EasingRef& easing = EasingRef())
{
    if (from[0] == to[0] && from[1] == to[1] && from[2] == to[2]) {
        for (int i = 0; i < 3; ++i)
            out[i] = from[i];
        return;
    }
    const float e = evalEasing(t, easing);
    if (!path.empty()) {
        tweenPositionOnPath(out, plane, from, to, e, path);
        return;
    }
    for (int i = 0; i < 3; ++i)
        out[i] = lerpFloat(from[i], to[i], e);
}
// Two 16-point patches blended; dst gets from's size.
inline void tweenMesh(Vec2f* dst, const Vec2f* from, const Vec2f* to, float t, const EasingRef& easing = EasingRef())
{
    MMeshUtils::LerpBezierPatch(&dst[0].x, &from[0].x, &to[0].x, evalEasing(t, easing));
}
// The inner entries (every stride-th value) of a ramp between the first
// and the last of count values.
void fillColorRamp(std::uint32_t* values, std::size_t count, std::size_t stride);
float triangleArea(Vec2f p0, Vec2f p1, Vec2f p2);

inline Vec2f mat2Transform(const float m[4], float x, float y)
{
    return Vec2f(m[0] * x + m[1] * y, m[2] * x + m[3] * y);
}
float mat2Determinant(const float m[4]);
// False, out untouched, for a matrix that has no inverse.
bool mat2Inverse(const float m[4], float out[4]);
// out := m * n; out may be m or n.
void mat2Multiply(const float m[4], const float n[4], float out[4]);

// coord moved by delta; coord itself when the sum is not finite, so that a
// position never leaves the floats.
inline float movedCoord(float coord, float delta)
{
    const float moved = coord + delta;
    return std::isfinite(moved) ? moved : coord;
}

// The factor a velocity keeps over frames at the given decay per 60
// frames: 0 for a decay <= 0 (or not a number), whatever the sign of frames.
float velocityDecayFactor(float decay, float frames);
