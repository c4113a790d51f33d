#include "MeshUtils/MMeshUtilsAvx.h"

#ifdef ORVEL_MESH_AVX

#include <immintrin.h>

// Compiled for AVX whatever the build's flags; run only when CPUID and the
// OS reported AVX.
#define AVX_FUNCTION __attribute__((target("avx")))

namespace mesh_avx {

namespace {

// ((w0*a + w1*b) + w2*c) + w3*d, as the scalar and SSE paths add.
AVX_FUNCTION inline __m256 weightedSum(__m256 w0, __m256 w1, __m256 w2, __m256 w3, __m256 a, __m256 b, __m256 c,
                                       __m256 d)
{
    __m256 r = _mm256_add_ps(_mm256_mul_ps(w0, a), _mm256_mul_ps(w1, b));
    r = _mm256_add_ps(r, _mm256_mul_ps(w2, c));
    return _mm256_add_ps(r, _mm256_mul_ps(w3, d));
}

} // namespace

AVX_FUNCTION void tessellateRow(Vec2f* out, unsigned count, const Vec4f* columnWeights, const float* rowSum)
{
    __m256 t[8];
    for (int k = 0; k < 8; ++k)
        t[k] = _mm256_set1_ps(rowSum[k]);
    const float* weights = &columnWeights[0].x;
    float* data = &out[0].x;
    for (unsigned c = 0; c < count; c += 8, weights += 32, data += 16) {
        // Columns c..c+3 in the low lanes, c+4..c+7 in the high ones; a 4 x 4
        // transpose per half gives each weight for eight columns in order.
        __m256 r0 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(weights)), _mm_loadu_ps(weights + 16), 1);
        __m256 r1 =
            _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(weights + 4)), _mm_loadu_ps(weights + 20), 1);
        __m256 r2 =
            _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(weights + 8)), _mm_loadu_ps(weights + 24), 1);
        __m256 r3 =
            _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(weights + 12)), _mm_loadu_ps(weights + 28), 1);
        const __m256 a01 = _mm256_unpacklo_ps(r0, r1);
        const __m256 b01 = _mm256_unpackhi_ps(r0, r1);
        const __m256 a23 = _mm256_unpacklo_ps(r2, r3);
        const __m256 b23 = _mm256_unpackhi_ps(r2, r3);
        const __m256 w0 = _mm256_shuffle_ps(a01, a23, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 w1 = _mm256_shuffle_ps(a01, a23, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 w2 = _mm256_shuffle_ps(b01, b23, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 w3 = _mm256_shuffle_ps(b01, b23, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 x = weightedSum(w0, w1, w2, w3, t[0], t[2], t[4], t[6]);
        const __m256 y = weightedSum(w0, w1, w2, w3, t[1], t[3], t[5], t[7]);
        // (x, y) pairs: lanes 0..3 of each half hold columns c..c+3 and
        // c+4..c+7.
        const __m256 lo = _mm256_unpacklo_ps(x, y);
        const __m256 hi = _mm256_unpackhi_ps(x, y);
        _mm256_storeu_ps(data, _mm256_permute2f128_ps(lo, hi, 0x20));
        _mm256_storeu_ps(data + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
    }
}

} // namespace mesh_avx

#endif
