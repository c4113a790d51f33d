// Float helpers shared by the character controls and the motion player, in
// the style of a C library: pointers in, pointer out. An output may be the
// same object as an input.
#pragma once

#include "foundation/Vector.h"

float signf(float x);
float absf(float x);
float maxf(float a, float b);
float minf(float a, float b);
float wrapf(float x, float period);
float softClamp(float x);

Vec3f* vec3Set(Vec3f* v, float x, float y, float z);
void vec3Scale(float s, Vec3f* v);
void vec3Add(const Vec3f* a, const Vec3f* b, Vec3f* out);
void vec3Sub(const Vec3f* a, const Vec3f* b, Vec3f* out);
void vec3AddScaled(const Vec3f* a, float s, const Vec3f* b, Vec3f* out);
void vec3SubScaled(const Vec3f* a, float s, const Vec3f* b, Vec3f* out);
Vec3f* vec3Cross(const Vec3f* a, const Vec3f* b, Vec3f* out);
float vec3Dot(const Vec3f* a, const Vec3f* b);
float vec3LengthSq(const Vec3f* v);
float vec3Length(const Vec3f* v);
void vec3Normalize(const Vec3f* src, Vec3f* dst);

inline float vec3Dot(const Vec3f& a, const Vec3f& b) {
    return vec3Dot(&a, &b);
}
inline float vec3LengthSq(const Vec3f& v) {
    return vec3LengthSq(&v);
}
inline float vec3Length(const Vec3f& v) {
    return vec3Length(&v);
}
inline void vec3Normalize(Vec3f& v) {
    vec3Normalize(&v, &v);
}
