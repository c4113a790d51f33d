/*
 * Implements the patch operations with one dispatch rule: each call asks useSse or useAvx at that
 * moment, and otherwise runs the scalar loop that defines the result. ForceScalar and LimitToSse
 * set two globals that every operation reads on each call, so paths can be switched between calls.
 * Evaluation weights each row of control points by u's Bernstein weights, then combines the four
 * row results by v's. Tessellation does the reverse: it folds v into four points per grid row,
 * then applies u per column.
 */
#include "MeshUtils/MMeshUtils.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "MeshUtils/Bernstein.h"
#include "MeshUtils/CpuFeatures.h"
#include "MeshUtils/MMeshUtilsAvx.h"
#include "MeshUtils/MMeshUtilsSse.h"
#include "Zantrel/EntityRefs.h"
#include "foundation/DebugOutput.h"

// The vector paths read points, patches and weight tables as packed floats.
static_assert(sizeof(Vec2f) == 2 * sizeof(float) && std::is_standard_layout_v<Vec2f>);
static_assert(sizeof(Vec4f) == 4 * sizeof(float) && std::is_standard_layout_v<Vec4f>);

namespace {

// Plain globals, read on every call without synchronisation.
bool gScalarForced = false;
bool gSseLimited = false;

bool useSse()
{
#ifdef ORVEL_MESH_SSE
    return gCpuFeatures.SSE && !gScalarForced;
#else
    return false;
#endif
}

// AVX also requires the SSE path, so ForceScalar(true) turns off both paths, while LimitToSse
// alone keeps SSE.
bool useAvx()
{
#ifdef ORVEL_MESH_AVX
    return gCpuFeatures.AVX && useSse() && !gSseLimited;
#else
    return false;
#endif
}

// Evenly spaced thirds make the identity patch evaluate to (u, v) itself; for example, point 5
// sits at (1/3, 1/3).
constexpr float THIRD = 1.0f / 3.0f;
constexpr float TWO_THIRDS = 2.0f / 3.0f;

// Control point i = ((i & 3) / 3, (i >> 2) / 3).
constexpr float IDENTITY_PATCH[MMeshUtils::PATCH_FLOATS] = {
    0.0f, 0.0f,       THIRD, 0.0f,       TWO_THIRDS, 0.0f,       1.0f, 0.0f,
    0.0f, THIRD,      THIRD, THIRD,      TWO_THIRDS, THIRD,      1.0f, THIRD,
    0.0f, TWO_THIRDS, THIRD, TWO_THIRDS, TWO_THIRDS, TWO_THIRDS, 1.0f, TWO_THIRDS,
    0.0f, 1.0f,       THIRD, 1.0f,       TWO_THIRDS, 1.0f,       1.0f, 1.0f,
};

// This is float's machine epsilon (2^-23).
constexpr float LERP_EPSILON = 1.1920929e-7f;

// sum_j w_j * point j, left to right, for the four points (x, y) that start
// at p, p + stride, p + 2 stride and p + 3 stride.
Vec2f weightedPoint(const Vec4f& w, const float* p, int stride)
{
    // Parentheses fix the order of the sum. stride is counted in floats: 2 steps point by point
    // along a row of the patch, 8 steps a whole row.
    const float x = ((w.x * p[0] + w.y * p[stride]) + w.z * p[2 * stride]) + w.w * p[3 * stride];
    const float y = ((w.x * p[1] + w.y * p[stride + 1]) + w.z * p[2 * stride + 1]) + w.w * p[3 * stride + 1];
    return Vec2f(x, y);
}

// t_j = sum_i w_i * P'[4i + j] for j = 0..3, as x, y pairs.
void rowSums(float* t, const Vec4f& w, const float* patch)
{
#ifdef ORVEL_MESH_SSE
    if (useSse()) {
        mesh_sse::rowSums(t, w, patch);
        return;
    }
#endif
    // With stride 8, weightedPoint walks column j down the four rows: t_j = w.x P[j] + w.y P[4+j]
    // + w.z P[8+j] + w.w P[12+j].
    for (int j = 0; j < 4; ++j) {
        const Vec2f tj = weightedPoint(w, patch + 2 * j, 8);
        t[2 * j] = tj.x;
        t[2 * j + 1] = tj.y;
    }
}

Vec2f evaluateScalar(const float* patch, float u, float v)
{
    const Vec4f bu = cubicBernstein(u);
    // Four (x, y) results: row i's control points combined with u's weights, then collapsed by v's
    // weights.
    float rows[8];
    for (int i = 0; i < 4; ++i) {
        const Vec2f r = weightedPoint(bu, patch + 8 * i, 2);
        rows[2 * i] = r.x;
        rows[2 * i + 1] = r.y;
    }
    return weightedPoint(cubicBernstein(v), rows, 2);
}

} // namespace

void MMeshUtils::AddBezierPatch(float* dst, const float* a, const float* b)
{
#ifdef ORVEL_MESH_SSE
    if (useSse()) {
        mesh_sse::addPatch(dst, a, b);
        return;
    }
#endif
    for (int i = 0; i < PATCH_FLOATS; ++i)
        dst[i] = a[i] + b[i];
}

void MMeshUtils::SubBezierPatch(float* dst, const float* a, const float* b)
{
#ifdef ORVEL_MESH_SSE
    if (useSse()) {
        mesh_sse::subPatch(dst, a, b);
        return;
    }
#endif
    for (int i = 0; i < PATCH_FLOATS; ++i)
        dst[i] = a[i] - b[i];
}

void MMeshUtils::AddSubBezierPatch(float* dst, const float* a, const float* b, const float* c)
{
#ifdef ORVEL_MESH_SSE
    if (useSse()) {
        mesh_sse::addSubPatch(dst, a, b, c);
        return;
    }
#endif
    for (int i = 0; i < PATCH_FLOATS; ++i)
        dst[i] = (a[i] + b[i]) - c[i];
}

void MMeshUtils::LerpBezierPatch(float* dst, const float* a, const float* b, float t)
{
    // This case skips the SSE path and the multiply. memmove is used because dst may overlap a
    // without being equal to it.
    if (std::fabs(t) < LERP_EPSILON) {
        if (dst != a)
            std::memmove(dst, a, PATCH_FLOATS * sizeof(float));
        return;
    }
#ifdef ORVEL_MESH_SSE
    if (useSse()) {
        mesh_sse::lerpPatch(dst, a, b, t);
        return;
    }
#endif
    const float keep = 1.0f - t;
    for (int i = 0; i < PATCH_FLOATS; ++i)
        dst[i] = a[i] * keep + b[i] * t;
}

void MMeshUtils::TransformPoints(Vec2f* points, unsigned count, const Mat2f& m, Vec2f offset)
{
    for (unsigned i = 0; i < count; ++i)
        points[i] = TransformPoint(m, offset, points[i]);
}

Vec2f MMeshUtils::TransformPoint(const Mat2f& m, Vec2f offset, Vec2f p)
{
    // The offset is added before the matrix here, whereas TessellatePatch maps by m first and adds
    // the offset after. With m = 2I, offset (1,0) and p (1,1), this gives (4,2), but
    // TessellatePatch's order gives (3,2).
    const float x = p.x + offset.x;
    const float y = p.y + offset.y;
    return Vec2f(m.a * x + m.b * y, m.c * x + m.d * y);
}

void MMeshUtils::EvaluateBezierPatch(Vec2f* points, unsigned count, const float* patch)
{
    unsigned done = 0;
#ifdef ORVEL_MESH_SSE
    if (useSse()) {
        // SSE takes the largest multiple of 4 points: count 10 gives 8 on SSE and the last 2
        // scalar. A count below 4 stays all scalar.
        done = count & ~3u;
        if (done != 0)
            mesh_sse::evaluatePatch(points, done, patch);
    }
#endif
    for (unsigned i = done; i < count; ++i)
        points[i] = evaluateScalar(patch, points[i].x, points[i].y);
}

Vec2f MMeshUtils::EvaluateBezierPatchPoint(const float* patch, Vec2f uv)
{
    return evaluateScalar(patch, uv.x, uv.y);
}

void MMeshUtils::TessellatePatch(MeshPoints& out, const FactorRef& columnWeights, const FactorRef& rowWeights,
                                 int columns, int rows, const float* patch, const Mat2f& m, Vec2f offset)
{
    // The tables must hold every sample of the grid; this also bounds the grid.
    const Vec4f* u = columnWeights.weightsThrough(columns);
    const Vec4f* v = rowWeights.weightsThrough(rows);
    // A null table pointer empties out, so the caller sees no grid rather than a stale one.
    if (u == nullptr || v == nullptr) {
        out.clear();
        return;
    }

    // The matrix and offset map the 16 control points once instead of every grid point. In exact
    // arithmetic this matches mapping each sample, because the Bernstein weights sum to one.
    float p[PATCH_FLOATS];
    for (int k = 0; k < PATCH_FLOATS; k += 2) {
        p[k] = (m.a * patch[k] + m.b * patch[k + 1]) + offset.x;
        p[k + 1] = (m.c * patch[k] + m.d * patch[k + 1]) + offset.y;
    }

    // columns and rows count intervals, so each axis holds one more sample: columns 3 and rows 2
    // give 4 x 3 = 12 points.
    const std::size_t width = static_cast<std::size_t>(columns) + 1;
    out.resize(width * (static_cast<std::size_t>(rows) + 1));
    Vec2f* row = out.data();
    for (int r = 0; r <= rows; ++r, row += width) {
        float t[8];
        // v's weights for row r fold the patch into four points t, one per column of control
        // points; each grid point then needs only u's weights.
        rowSums(t, v[r], p);
        std::size_t done = 0;
#ifdef ORVEL_MESH_AVX
        // AVX takes multiples of 8. With width 21, AVX takes 16, SSE then takes 4 of the remaining
        // 5, and 1 point is left for the scalar loop. Without AVX, SSE takes 20.
        if (width >= 8 && useAvx()) {
            done = width & ~std::size_t(7);
            mesh_avx::tessellateRow(row, static_cast<unsigned>(done), u, t);
        }
#endif
#ifdef ORVEL_MESH_SSE
        // Rows narrower than 8 points do not repay the kernel's set-up.
        if (width >= 8 && width - done >= 4 && useSse()) {
            const std::size_t more = (width - done) & ~std::size_t(3);
            mesh_sse::tessellateRow(row + done, static_cast<unsigned>(more), u + done, t);
            done += more;
        }
#endif
        // The scalar tail covers whatever the vector paths left, or the whole row when neither
        // ran.
        for (std::size_t c = done; c < width; ++c)
            row[c] = weightedPoint(u[c], t, 2);
    }
}

const float* MMeshUtils::GetIdentityBezierPatch()
{
    return IDENTITY_PATCH;
}

void MMeshUtils::DumpBezierPatch(const float* patch)
{
    // Prints one line per control point, index 00 to 15, as (x,y).
    for (int i = 0; i < PATCH_POINTS; ++i)
        DEBUG_PRINTF("%02d: (%f,%f)\n", i, patch[2 * i], patch[2 * i + 1]);
    DEBUG_PRINTF("\n");
}

void MMeshUtils::ForceScalar(bool scalar)
{
    gScalarForced = scalar;
}

bool MMeshUtils::UsesSse()
{
    return useSse();
}

// Affects only the AVX choice; SSE use is still decided by ForceScalar.
void MMeshUtils::LimitToSse(bool limit)
{
    gSseLimited = limit;
}

bool MMeshUtils::UsesAvx()
{
    return useAvx();
}
