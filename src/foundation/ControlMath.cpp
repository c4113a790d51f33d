#include "foundation/ControlMath.h"

#include <cmath>

float signf(float x) {
    return x >= 0.0f ? 1.0f : -1.0f;
}

float absf(float x) {
    return x < 0.0f ? -x : x;
}

float maxf(float a, float b) {
    return a < b ? b : a;
}

float minf(float a, float b) {
    return a > b ? b : a;
}

namespace {

// Beyond this many periods from the range the stepping loops would take
// long, and far enough out a step no longer changes x at all.
constexpr float kWrapLoopPeriods = 1024.0f;

} // namespace

float wrapf(float x, float period) {
    if (!std::isfinite(x) || !std::isfinite(period) || !(period > 0.0f))
        return 0.0f;
    // Far values are brought within one period first (fmodf is exact); near
    // values take the plain loops, so their results are bit for bit those of
    // stepping by the period.
    if (absf(x) > period * kWrapLoopPeriods)
        x = std::fmod(x, period);
    while (x < 0.0f)
        x += period;
    while (x >= period)
        x -= period;
    return x;
}

float softClamp(float x) {
    // pi / 80: the result is bounded by +-40 with slope 1.15 at 0.
    const float k = 0.03926991f;
    return std::atan(1.15f * x * k) / k;
}

Vec3f* vec3Set(Vec3f* v, float x, float y, float z) {
    v->x = x;
    v->y = y;
    v->z = z;
    return v;
}

void vec3Scale(float s, Vec3f* v) {
    v->x *= s;
    v->y *= s;
    v->z *= s;
}

void vec3Add(const Vec3f* a, const Vec3f* b, Vec3f* out) {
    out->x = a->x + b->x;
    out->y = a->y + b->y;
    out->z = a->z + b->z;
}

void vec3Sub(const Vec3f* a, const Vec3f* b, Vec3f* out) {
    out->x = a->x - b->x;
    out->y = a->y - b->y;
    out->z = a->z - b->z;
}

void vec3AddScaled(const Vec3f* a, float s, const Vec3f* b, Vec3f* out) {
    out->x = a->x + s * b->x;
    out->y = a->y + s * b->y;
    out->z = a->z + s * b->z;
}

void vec3SubScaled(const Vec3f* a, float s, const Vec3f* b, Vec3f* out) {
    out->x = a->x - s * b->x;
    out->y = a->y - s * b->y;
    out->z = a->z - s * b->z;
}

Vec3f* vec3Cross(const Vec3f* a, const Vec3f* b, Vec3f* out) {
    Vec3f cross(a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x);
    *out = cross;
    return out;
}

float vec3Dot(const Vec3f* a, const Vec3f* b) {
    return a->x * b->x + a->y * b->y + a->z * b->z;
}

float vec3LengthSq(const Vec3f* v) {
    return v->x * v->x + v->y * v->y + v->z * v->z;
}

float vec3Length(const Vec3f* v) {
    return std::sqrt(vec3LengthSq(v));
}

void vec3Normalize(const Vec3f* src, Vec3f* dst) {
    float lengthSq = vec3LengthSq(src);
    // The zero vector has no direction: it stays zero rather than turning
    // into NaN that would spread through a control's state.
    if (lengthSq == 0.0f) {
        *dst = vec3Zero;
        return;
    }
    float scale = 1.0f / std::sqrt(lengthSq);
    dst->x = src->x * scale;
    dst->y = src->y * scale;
    dst->z = src->z * scale;
}
