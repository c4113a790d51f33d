#pragma once

#include "foundation/Vector.h"

// The 4-wide SSE kernels of MMeshUtils. They do the scalar path's operations
// in the same order, lane by lane, so both give the same floats when the
// scalar path also computes in SSE registers. Only on x86 processors.
namespace mesh_sse {

#if defined(__i386__) || defined(__x86_64__)
#define ORVEL_MESH_SSE 1

void addPatch(float* dst, const float* a, const float* b);
void subPatch(float* dst, const float* a, const float* b);
void addSubPatch(float* dst, const float* a, const float* b, const float* c);
void lerpPatch(float* dst, const float* a, const float* b, float t);

// Evaluates count points in place; count must be a multiple of 4.
void evaluatePatch(Vec2f* points, unsigned count, const float* patch);

// The sums of a grid row: t[2j], t[2j + 1] = sum_i rowWeights_i * point
// 4i + j of the patch (x and y), for j = 0..3.
void rowSums(float* t, const Vec4f& rowWeights, const float* patch);

// One grid row: out[c] = sum_j columnWeights[c]_j * rowSum[j] for c in
// [0, count), count a multiple of 4; rowSum holds t0..t3 as x, y pairs.
void tessellateRow(Vec2f* out, unsigned count, const Vec4f* columnWeights, const float* rowSum);
#endif

} // namespace mesh_sse
