#pragma once

#include "MeshUtils/Mat2f.h"
#include "MeshUtils/MeshPoints.h"
#include "foundation/Vector.h"

class FactorRef;

// Arithmetic on bicubic bezier patches: 16 control points stored as 32 floats
// x0, y0, x1, y1, ...; point (row i, column j) is 4i + j. The first parameter
// u weights the columns, the second v the rows. Add, subtract, add-subtract,
// lerp, evaluate and tessellate take a 4-wide SSE path when the processor has
// SSE, and tessellation an 8-wide AVX path when it has AVX (64-bit x86); the
// scalar formulas below define the results.
class MMeshUtils {
public:
    static constexpr int PATCH_POINTS = 16;
    static constexpr int PATCH_FLOATS = 32;

    static void AddBezierPatch(float* dst, const float* a, const float* b);
    static void SubBezierPatch(float* dst, const float* a, const float* b);
    // dst = a + b - c.
    static void AddSubBezierPatch(float* dst, const float* a, const float* b, const float* c);
    // dst = a when |t| is below float epsilon, else a*(1-t) + b*t.
    static void LerpBezierPatch(float* dst, const float* a, const float* b, float t);

    // p := m * (p + offset) for each point.
    static void TransformPoints(Vec2f* points, unsigned count, const Mat2f& m, Vec2f offset);
    static Vec2f TransformPoint(const Mat2f& m, Vec2f offset, Vec2f p);

    // Replaces each point (u, v) by the patch's value there.
    static void EvaluateBezierPatch(Vec2f* points, unsigned count, const float* patch);
    static Vec2f EvaluateBezierPatchPoint(const float* patch, Vec2f uv);

    // The (columns + 1) x (rows + 1) grid of the patch mapped by m and then
    // moved by offset, row by row. columnWeights and rowWeights are the
    // Bernstein tables of the layer's bezier-mesh record; they must cover
    // columns and rows samples (the mesh code resets them to those counts).
    // out is resized once; nothing else is allocated.
    static void TessellatePatch(MeshPoints& out, const FactorRef& columnWeights, const FactorRef& rowWeights,
                                int columns, int rows, const float* patch, const Mat2f& m, Vec2f offset);

    static const float* GetIdentityBezierPatch();
    static void DumpBezierPatch(const float* patch);

    // Makes every function take the scalar path (tests, benchmarks).
    static void ForceScalar(bool scalar);
    // Whether the SSE path is taken now.
    static bool UsesSse();
    // Keeps tessellation on the SSE path (tests, benchmarks).
    static void LimitToSse(bool limit);
    // Whether tessellation takes the AVX path now.
    static bool UsesAvx();
};
