/*
 * Kernels over a bezier patch of 16 control points stored as 32 interleaved floats, eight per
 * patch row. The add, subtract and blend helpers walk those floats four at a time. evaluatePatch
 * weights the points within each patch row with one set of cubic weights, then weights the rows
 * with a second set. For a grid, rowSums first weights the rows once per grid row, and
 * tessellateRow then weights the eight floats it gives with each column's weights.
 */
#include "MeshUtils/MMeshUtilsSse.h"

#ifdef ORVEL_MESH_SSE

#include <xmmintrin.h>

// The target attribute lets the 32-bit build (no -msse) compile these; they
// run only when CPUID reported SSE.
#define SSE_FUNCTION __attribute__((target("sse")))

namespace mesh_sse {

namespace {

// Four cubic weights, each vector holding one weight for four lanes: four parameters, four
// columns, or one broadcast row weight.
struct Weights4 {
    __m128 w0, w1, w2, w3;
};

// cubicBernstein() for four parameters, same operation order.
SSE_FUNCTION inline Weights4 bernstein4(__m128 s)
{
    // With l = 1 - s: w0 = l^3, w1 = 3l^2 s, w2 = 3l s^2, w3 = s^3. For s = 0.5 these are 0.125,
    // 0.375, 0.375 and 0.125, which sum to 1.
    const __m128 three = _mm_set1_ps(3.0f);
    const __m128 l = _mm_sub_ps(_mm_set1_ps(1.0f), s);
    Weights4 w;
    w.w0 = _mm_mul_ps(_mm_mul_ps(l, l), l);
    w.w1 = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(three, l), l), s);
    w.w2 = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(three, l), s), s);
    w.w3 = _mm_mul_ps(_mm_mul_ps(s, s), s);
    return w;
}

// ((w0*a + w1*b) + w2*c) + w3*d
SSE_FUNCTION inline __m128 weightedSum(const Weights4& w, __m128 a, __m128 b, __m128 c, __m128 d)
{
    __m128 r = _mm_add_ps(_mm_mul_ps(w.w0, a), _mm_mul_ps(w.w1, b));
    r = _mm_add_ps(r, _mm_mul_ps(w.w2, c));
    return _mm_add_ps(r, _mm_mul_ps(w.w3, d));
}

} // namespace

// Each loop makes eight unaligned 4-float steps, which cover all 32 floats of a patch.
SSE_FUNCTION void addPatch(float* dst, const float* a, const float* b)
{
    for (int i = 0; i < 32; i += 4)
        _mm_storeu_ps(dst + i, _mm_add_ps(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i)));
}

SSE_FUNCTION void subPatch(float* dst, const float* a, const float* b)
{
    for (int i = 0; i < 32; i += 4)
        _mm_storeu_ps(dst + i, _mm_sub_ps(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i)));
}

SSE_FUNCTION void addSubPatch(float* dst, const float* a, const float* b, const float* c)
{
    for (int i = 0; i < 32; i += 4) {
        const __m128 sum = _mm_add_ps(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i));
        _mm_storeu_ps(dst + i, _mm_sub_ps(sum, _mm_loadu_ps(c + i)));
    }
}

// With t = 0.25, each float becomes 0.75 of a plus 0.25 of b.
SSE_FUNCTION void lerpPatch(float* dst, const float* a, const float* b, float t)
{
    const __m128 keep = _mm_set1_ps(1.0f - t);
    const __m128 take = _mm_set1_ps(t);
    for (int i = 0; i < 32; i += 4) {
        const __m128 r = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(a + i), keep), _mm_mul_ps(_mm_loadu_ps(b + i), take));
        _mm_storeu_ps(dst + i, r);
    }
}

SSE_FUNCTION void evaluatePatch(Vec2f* points, unsigned count, const float* patch)
{
    __m128 p[32];
    for (int k = 0; k < 32; ++k)
        p[k] = _mm_set1_ps(patch[k]);
    float* data = &points[0].x;
    for (unsigned n = 0; n < count; n += 4, data += 8) {
        // lo and hi hold four (u, v) pairs, and the shuffles gather the u values and the v values;
        // bu weights points within a patch row and bv weights the rows.
        const __m128 lo = _mm_loadu_ps(data);
        const __m128 hi = _mm_loadu_ps(data + 4);
        const Weights4 bu = bernstein4(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
        const Weights4 bv = bernstein4(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
        __m128 rx[4];
        __m128 ry[4];
        for (int i = 0; i < 4; ++i) {
            const __m128* row = p + 8 * i;
            rx[i] = weightedSum(bu, row[0], row[2], row[4], row[6]);
            ry[i] = weightedSum(bu, row[1], row[3], row[5], row[7]);
        }
        const __m128 x = weightedSum(bv, rx[0], rx[1], rx[2], rx[3]);
        const __m128 y = weightedSum(bv, ry[0], ry[1], ry[2], ry[3]);
        _mm_storeu_ps(data, _mm_unpacklo_ps(x, y));
        _mm_storeu_ps(data + 4, _mm_unpackhi_ps(x, y));
    }
}

SSE_FUNCTION void rowSums(float* t, const Vec4f& rowWeights, const float* patch)
{
    // Half 0 gives t0..t3 and half 4 gives t4..t7, each taken from the same offset in the patch's
    // four rows.
    const Weights4 v{_mm_set1_ps(rowWeights.x), _mm_set1_ps(rowWeights.y), _mm_set1_ps(rowWeights.z),
                     _mm_set1_ps(rowWeights.w)};
    for (int half = 0; half < 8; half += 4) {
        const float* p = patch + half;
        _mm_storeu_ps(t + half,
                      weightedSum(v, _mm_loadu_ps(p), _mm_loadu_ps(p + 8), _mm_loadu_ps(p + 16), _mm_loadu_ps(p + 24)));
    }
}

SSE_FUNCTION void tessellateRow(Vec2f* out, unsigned count, const Vec4f* columnWeights, const float* rowSum)
{
    __m128 t[8];
    for (int k = 0; k < 8; ++k)
        t[k] = _mm_set1_ps(rowSum[k]);
    const float* weights = &columnWeights[0].x;
    float* data = &out[0].x;
    for (unsigned c = 0; c < count; c += 4, weights += 16, data += 8) {
        Weights4 z{_mm_loadu_ps(weights), _mm_loadu_ps(weights + 4), _mm_loadu_ps(weights + 8),
                   _mm_loadu_ps(weights + 12)};
        // After the transpose, z.w0 holds weight 0 of columns c..c+3, and so on, so each
        // weightedSum yields four x or four y values.
        _MM_TRANSPOSE4_PS(z.w0, z.w1, z.w2, z.w3);
        const __m128 x = weightedSum(z, t[0], t[2], t[4], t[6]);
        const __m128 y = weightedSum(z, t[1], t[3], t[5], t[7]);
        _mm_storeu_ps(data, _mm_unpacklo_ps(x, y));
        _mm_storeu_ps(data + 4, _mm_unpackhi_ps(x, y));
    }
}

} // namespace mesh_sse

#endif
