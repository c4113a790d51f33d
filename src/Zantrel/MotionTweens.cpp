/*
 * Out-of-line tweens and 2x2 matrix helpers. Colours blend byte by byte through blendColor with a
 * weight in [0, 256]; blendColorsAt turns eased progress into that weight, and fillColorRamp uses
 * evenly spaced weights. tweenPositionOnPath places a path point in a frame spanned by the from-to
 * segment.
 */
#include "Zantrel/MotionTweens.h"

#include <cmath>


namespace {

std::uint32_t blendColor(std::uint32_t a, std::uint32_t b, std::uint32_t w)
{
    // Two bytes blend at once in 16-bit lanes: a byte times at most 256 stays below 65536, so
    // lanes never mix. With w 128, 0x00 and 0xFF give 0x7F.
    const std::uint32_t even = (((a & 0x00FF00FFu) * (256u - w) + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    const std::uint32_t odd =
        ((((a >> 8) & 0x00FF00FFu) * (256u - w) + ((b >> 8) & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    return even | (odd << 8);
}

} // namespace

std::uint32_t blendColorsAt(std::uint32_t a, std::uint32_t b, float t, const EasingRef& easing)
{
    const float scaled = evalEasing(t, easing) * 256.0f;
    // A NaN eased value fails both tests and leaves weight 0, which returns a.
    std::uint32_t w = 0;
    if (scaled >= 256.0f)
        w = 256;
    else if (scaled > 0.0f)
        w = static_cast<std::uint32_t>(scaled);
    return blendColor(a, b, w);
}

void tweenPositionOnPath(float out[3], int plane, const float from[3], const float to[3], float e,
                         const BeziersPathRef& path)
{
    const Vec2f uv = path.pointAt(e);
    const float dx = to[0] - from[0];
    const float dy = to[1] - from[1];
    const float dz = to[2] - from[2];
    if (plane == 0) {
        // uv.x runs along the segment and uv.y across it: uv (1, 0) lands on to, and uv (0, 1)
        // lands one segment length off from, at a quarter turn.
        out[0] = from[0] + dx * uv.x - dy * uv.y;
        out[1] = from[1] + dy * uv.x + dx * uv.y;
        out[2] = lerpFloat(from[2], to[2], e);
    } else if (plane == 1) {
        out[0] = from[0] + dx * uv.x - dz * uv.y;
        out[2] = from[2] + dz * uv.x + dx * uv.y;
        out[1] = lerpFloat(from[1], to[1], e);
    }
}

void fillColorRamp(std::uint32_t* values, std::size_t count, std::size_t stride)
{
    if (count <= 2 || stride == 0)
        return;
    const std::uint32_t first = values[0];
    const std::uint32_t last = values[(count - 1) * stride];
    for (std::size_t i = 1; i + 1 < count; ++i) {
        // Example: count 5 gives weights 64, 128 and 192 for entries 1 to 3.
        const std::uint32_t w = static_cast<std::uint32_t>(i * 256 / (count - 1));
        values[i * stride] = first == last ? first : blendColor(first, last, w);
    }
}

float triangleArea(Vec2f p0, Vec2f p1, Vec2f p2)
{
    const float cross = (p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x);
    return std::fabs(cross) / 2.0f;
}

float mat2Determinant(const float m[4])
{
    return m[0] * m[3] - m[1] * m[2];
}

bool mat2Inverse(const float m[4], float out[4])
{
    const float det = mat2Determinant(m);
    // A zero, infinite or NaN determinant returns false before out is written.
    if (det == 0.0f || !std::isfinite(det))
        return false;
    const float a = m[0];
    const float b = m[1];
    const float c = m[2];
    const float d = m[3];
    out[0] = d / det;
    out[1] = -b / det;
    out[2] = -c / det;
    out[3] = a / det;
    return true;
}

void mat2Multiply(const float m[4], const float n[4], float out[4])
{
    mat2Store(mat2Product(mat2Load(m), mat2Load(n)), out);
}

float velocityDecayFactor(float decay, float frames)
{
    // The negated test sends NaN to 0 as well. Decay 0.5 over 120 frames gives 0.25.
    if (!(decay > 0.0f))
        return 0.0f;
    return std::pow(decay, frames / 60.0f);
}
