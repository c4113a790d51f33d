#pragma once

#include "foundation/Vector.h"

// The 8-wide AVX tessellation kernel of MMeshUtils: the SSE kernel's
// operations in the same order, eight columns at a time, so that it gives
// the same floats. Only on 64-bit x86, where the compilers keep 32-byte
// stack alignment.
namespace mesh_avx {

#if defined(__x86_64__) && !defined(_WIN32)
#define ORVEL_MESH_AVX 1

// One grid row: out[c] = sum_j columnWeights[c]_j * rowSum[j] for c in
// [0, count), count a multiple of 8; rowSum holds t0..t3 as x, y pairs.
void tessellateRow(Vec2f* out, unsigned count, const Vec4f* columnWeights, const float* rowSum);
#endif

} // namespace mesh_avx
