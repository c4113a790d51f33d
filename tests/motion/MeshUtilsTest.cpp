/*
 * Checks the cubic Bezier patch routines of MMeshUtils (evaluation, tessellation, patch
 * arithmetic, point transforms) against a double-precision de Casteljau reference and against each
 * other across the scalar, SSE and AVX dispatch paths. A patch is 32 floats, sixteen control
 * points stored as interleaved x, y pairs in four rows of four, so row i starts at float 8 * i.
 * Tests that switch dispatch use the MeshUtilsTest fixture, whose TearDown puts the forced-scalar
 * and SSE-only flags back so later tests see the default path. Further tests cover allocation
 * through the memory hook table, missing weight tables, grid splitting, mesh combining and trace
 * output.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "MeshUtils/MMeshUtils.h"
#include "MeshUtils/MeshHelpers.h"
#include "support/TraceCapture.h"
#include "Zantrel/EntityRefs.h"
#include "foundation/MemoryHooks.h"

namespace {

using Patch = std::array<float, 32>;

// Textbook de Casteljau evaluation of a cubic bezier, in double: an
// independent reference for the Bernstein form used by the library.
double deCasteljau(double p0, double p1, double p2, double p3, double s)
{
    // Each level blends neighbouring points by s; three levels reduce four points to one, so s = 0
    // gives p0 and s = 1 gives p3 exactly.
    const double a = p0 + (p1 - p0) * s;
    const double b = p1 + (p2 - p1) * s;
    const double c = p2 + (p3 - p2) * s;
    const double d = a + (b - a) * s;
    const double e = b + (c - b) * s;
    return d + (e - d) * s;
}

// The patch at (u, v): each row's curve at u, then the curve through the
// four row values at v.
Vec2f referencePoint(const Patch& p, double u, double v)
{
    double out[2];
    for (int axis = 0; axis < 2; ++axis) {
        double rows[4];
        for (int i = 0; i < 4; ++i) {
            // The control points of a row sit two floats apart, so offsets 0, 2, 4 and 6 from the
            // row start pick one axis.
            const float* row = p.data() + 8 * i + axis;
            rows[i] = deCasteljau(row[0], row[2], row[4], row[6], u);
        }
        // The four per-row values act as control points of a curve in v, which gives the
        // tensor-product surface.
        out[axis] = deCasteljau(rows[0], rows[1], rows[2], rows[3], v);
    }
    return Vec2f(static_cast<float>(out[0]), static_cast<float>(out[1]));
}

// Fills all 32 floats uniformly in [-range, range]; a fixed seed keeps each test's patches the
// same on every run.
Patch randomPatch(std::mt19937& random, float range)
{
    std::uniform_real_distribution<float> value(-range, range);
    Patch p;
    for (float& f : p)
        f = value(random);
    return p;
}

Patch identityPatch()
{
    Patch p;
    // Copies exactly 32 floats, so the library's identity table must hold at least a full patch.
    std::memcpy(p.data(), MMeshUtils::GetIdentityBezierPatch(), sizeof(p));
    return p;
}

// Distance in units in the last place of scale, the size of the values involved.
bool withinUlps(float a, float b, float scale, float ulps)
{
    // Scale is raised to at least 1 so values near zero keep an absolute floor; with scale 2000
    // and 1 ulp the allowed gap is about 2000 * 1.19e-7, roughly 2.4e-4.
    return std::fabs(a - b) <= ulps * std::numeric_limits<float>::epsilon() * std::max(scale, 1.0f);
}

// Restores the dispatch whatever a test forced.
class MeshUtilsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        MMeshUtils::ForceScalar(false);
        MMeshUtils::LimitToSse(false);
    }

    // Runs body first with scalar code forced, then once more with the flag cleared, but only
    // where SSE is used; on other processors only the scalar pass runs.
    static void bothPaths(const std::function<void(bool sse)>& body)
    {
        MMeshUtils::ForceScalar(true);
        body(false);
        MMeshUtils::ForceScalar(false);
        if (MMeshUtils::UsesSse())
            body(true);
    }
};

TEST_F(MeshUtilsTest, EvaluationMatchesDeCasteljauOnBothPaths)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const Patch patch = randomPatch(random, 100.0f);
    std::vector<Vec2f> uv(37);
    for (Vec2f& p : uv)
        p = Vec2f(unit(random), unit(random));
    // The first two parameters are pinned to the corners, where rounding in the two evaluation
    // orders should meet the control points.
    uv[0] = Vec2f(0.0f, 0.0f);
    uv[1] = Vec2f(1.0f, 1.0f);

    bothPaths([&](bool sse) {
        std::vector<Vec2f> points = uv;
        MMeshUtils::EvaluateBezierPatch(points.data(), static_cast<unsigned>(points.size()), patch.data());
        for (std::size_t i = 0; i < uv.size(); ++i) {
            const Vec2f expected = referencePoint(patch, uv[i].x, uv[i].y);
            const Vec2f single = MMeshUtils::EvaluateBezierPatchPoint(patch.data(), uv[i]);
            // With control points up to 100, a tolerance of 1e-4 is about a dozen float ulps of
            // the largest values.
            EXPECT_NEAR(points[i].x, expected.x, 1e-4f) << "sse " << sse << " point " << i;
            EXPECT_NEAR(points[i].y, expected.y, 1e-4f) << "sse " << sse << " point " << i;
            EXPECT_NEAR(single.x, expected.x, 1e-4f);
            EXPECT_NEAR(single.y, expected.y, 1e-4f);
        }
    });
    // The corners are control points, exactly.
    const Vec2f corner = MMeshUtils::EvaluateBezierPatchPoint(patch.data(), Vec2f(1.0f, 0.0f));
    // At u = 1, v = 0 the patch equals control point 3 (floats 6 and 7); this runs after
    // bothPaths, so it uses the default dispatch.
    EXPECT_EQ(corner, Vec2f(patch[6], patch[7]));
}

TEST_F(MeshUtilsTest, IdentityPatchAndItsAffineImages)
{
    const Patch identity = identityPatch();
    for (int i = 0; i < 16; ++i) {
        // Identity control point i sits at ((i & 3) / 3, (i >> 2) / 3); for i = 5 that is (1/3,
        // 1/3).
        EXPECT_FLOAT_EQ(identity[2 * i], (i & 3) / 3.0f);
        EXPECT_FLOAT_EQ(identity[2 * i + 1], (i >> 2) / 3.0f);
    }

    // An affine map of the control points maps every point of the patch the
    // same way (the weights sum to 1), so the image of the identity patch is
    // the affine map itself.
    const Mat2f m{1.5f, -0.5f, 0.25f, 2.0f};
    const Vec2f offset(3.0f, -7.0f);
    Patch image;
    for (int i = 0; i < 16; ++i) {
        image[2 * i] = m.a * identity[2 * i] + m.b * identity[2 * i + 1] + offset.x;
        image[2 * i + 1] = m.c * identity[2 * i] + m.d * identity[2 * i + 1] + offset.y;
    }

    bothPaths([&](bool sse) {
        std::vector<Vec2f> points;
        // A 9 by 9 grid in row-major order with c varying fastest, which the index arithmetic
        // below inverts.
        for (int r = 0; r <= 8; ++r)
            for (int c = 0; c <= 8; ++c)
                points.emplace_back(c / 8.0f, r / 8.0f);
        std::vector<Vec2f> mapped = points;
        MMeshUtils::EvaluateBezierPatch(points.data(), static_cast<unsigned>(points.size()), identity.data());
        MMeshUtils::EvaluateBezierPatch(mapped.data(), static_cast<unsigned>(mapped.size()), image.data());
        for (std::size_t i = 0; i < points.size(); ++i) {
            // For i = 20, u = 2 / 8 and v = 2 / 8, the grid point at column 2, row 2.
            const float u = (i % 9) / 8.0f;
            const float v = (i / 9) / 8.0f;
            EXPECT_NEAR(points[i].x, u, 1e-6f) << "sse " << sse;
            EXPECT_NEAR(points[i].y, v, 1e-6f) << "sse " << sse;
            // The looser 1e-5 allows for the matrix entries and offset growing the coordinates to
            // about 10.
            EXPECT_NEAR(mapped[i].x, m.a * u + m.b * v + offset.x, 1e-5f) << "sse " << sse;
            EXPECT_NEAR(mapped[i].y, m.c * u + m.d * v + offset.y, 1e-5f) << "sse " << sse;
        }
    });
}

TEST_F(MeshUtilsTest, TessellationIsEvaluationAtTheGridParameters)
{
    std::mt19937 random(11);
    const Patch patch = randomPatch(random, 10.0f);
    const Mat2f m{2.0f, 0.5f, -1.0f, 3.0f};
    const Vec2f offset(5.0f, 6.0f);
    // The patch as the tessellation sees it: matrix first, then the offset.
    Patch moved;
    for (int k = 0; k < 32; k += 2) {
        moved[k] = m.a * patch[k] + m.b * patch[k + 1] + offset.x;
        moved[k + 1] = m.c * patch[k] + m.d * patch[k + 1] + offset.y;
    }

    // Column and row counts that differ, including the one-cell grid whose corners are checked
    // exactly below.
    for (const auto& grid : std::vector<std::pair<int, int>>{{1, 1}, {3, 5}, {7, 2}, {16, 9}}) {
        const int columns = grid.first;
        const int rows = grid.second;
        FactorRef u;
        FactorRef v;
        // Each axis gets its own weight table sized for its division count; a table shorter than
        // the count yields no output, as a later test shows.
        u.reset(columns);
        v.reset(rows);
        bothPaths([&](bool sse) {
            MeshPoints out;
            MMeshUtils::TessellatePatch(out, u, v, columns, rows, patch.data(), m, offset);
            // A grid of n divisions has n + 1 points per side, so 3 by 5 produces 4 * 6 = 24
            // points.
            ASSERT_EQ(out.size(), std::size_t(columns + 1) * (rows + 1));
            for (int r = 0; r <= rows; ++r) {
                for (int c = 0; c <= columns; ++c) {
                    const Vec2f expected = referencePoint(moved, double(c) / columns, double(r) / rows);
                    // Output is row-major: row r starts at r * (columns + 1).
                    const Vec2f got = out[r * (columns + 1) + c];
                    EXPECT_NEAR(got.x, expected.x, 1e-4f) << columns << "x" << rows << " sse " << sse;
                    EXPECT_NEAR(got.y, expected.y, 1e-4f) << columns << "x" << rows << " sse " << sse;
                }
            }
            if (columns == 1 && rows == 1) {
                // The four corners of the transformed patch, exactly.
                EXPECT_EQ(out[0], Vec2f(moved[0], moved[1]));
                // The corners are control points 0, 3, 12 and 15, i.e. floats 0, 6, 24 and 30.
                EXPECT_EQ(out[1], Vec2f(moved[6], moved[7]));
                EXPECT_EQ(out[2], Vec2f(moved[24], moved[25]));
                EXPECT_EQ(out[3], Vec2f(moved[30], moved[31]));
            }
        });
    }
}

TEST_F(MeshUtilsTest, SseAndScalarPathsAgreeOnRandomPatches)
{
    if (!MMeshUtils::UsesSse())
        GTEST_SKIP() << "no SSE on this processor";
    std::mt19937 random(3);
    // Parameters and lerp factors reach 0.25 beyond [0, 1], so extrapolation is compared too, not
    // just interpolation.
    std::uniform_real_distribution<float> unit(-0.25f, 1.25f);
    for (int round = 0; round < 50; ++round) {
        const Patch a = randomPatch(random, 1000.0f);
        const Patch b = randomPatch(random, 1000.0f);
        const Patch c = randomPatch(random, 1000.0f);
        const float t = unit(random);
        std::vector<Vec2f> uv(23);
        for (Vec2f& p : uv)
            p = Vec2f(unit(random), unit(random));
        // Rounds cycle through 13 column counts and 7 row counts, so many width and height pairs
        // are met over the 50 rounds.
        const int columns = 1 + round % 13;
        const int rows = 1 + round % 7;
        FactorRef u;
        FactorRef v;
        u.reset(columns);
        v.reset(rows);
        const Mat2f m{0.5f, 1.0f, -2.0f, 0.75f};

        struct Results {
            Patch sum, difference, addSub, lerp;
            std::vector<Vec2f> evaluated;
            MeshPoints grid;
        } results[2];
        // Index 0 holds the scalar results and index 1 the SSE results; the final pass leaves
        // scalar forcing off, and TearDown resets it anyway.
        for (int sse = 0; sse < 2; ++sse) {
            MMeshUtils::ForceScalar(sse == 0);
            Results& r = results[sse];
            MMeshUtils::AddBezierPatch(r.sum.data(), a.data(), b.data());
            MMeshUtils::SubBezierPatch(r.difference.data(), a.data(), b.data());
            MMeshUtils::AddSubBezierPatch(r.addSub.data(), a.data(), b.data(), c.data());
            MMeshUtils::LerpBezierPatch(r.lerp.data(), a.data(), b.data(), t);
            r.evaluated = uv;
            MMeshUtils::EvaluateBezierPatch(r.evaluated.data(), static_cast<unsigned>(uv.size()), a.data());
            MMeshUtils::TessellatePatch(r.grid, u, v, columns, rows, a.data(), m, Vec2f(1.0f, 2.0f));
        }
        // Element-wise results of the same formula; the sums scale with the
        // control points (1000, 3000 after the matrix).
        for (int k = 0; k < 32; ++k) {
            // Sums and differences of values up to 1000 reach 2000, which sets the ulp scale.
            EXPECT_TRUE(withinUlps(results[0].sum[k], results[1].sum[k], 2000.0f, 1.0f));
            EXPECT_TRUE(withinUlps(results[0].difference[k], results[1].difference[k], 2000.0f, 1.0f));
            EXPECT_TRUE(withinUlps(results[0].addSub[k], results[1].addSub[k], 3000.0f, 2.0f));
            EXPECT_TRUE(withinUlps(results[0].lerp[k], results[1].lerp[k], 2000.0f, 2.0f));
        }
        for (std::size_t i = 0; i < uv.size(); ++i) {
            EXPECT_TRUE(withinUlps(results[0].evaluated[i].x, results[1].evaluated[i].x, 2000.0f, 4.0f));
            EXPECT_TRUE(withinUlps(results[0].evaluated[i].y, results[1].evaluated[i].y, 2000.0f, 4.0f));
        }
        ASSERT_EQ(results[0].grid.size(), results[1].grid.size());
        for (std::size_t i = 0; i < results[0].grid.size(); ++i) {
            EXPECT_TRUE(withinUlps(results[0].grid[i].x, results[1].grid[i].x, 3000.0f, 4.0f));
            EXPECT_TRUE(withinUlps(results[0].grid[i].y, results[1].grid[i].y, 3000.0f, 4.0f));
        }
    }
}

// The AVX kernel adds in the SSE kernel's order, eight columns at a time:
// the same floats for every row width, the columns past the last eight
// included.
TEST_F(MeshUtilsTest, AvxTessellationGivesTheSseFloats)
{
    // Clears the SSE limit first so UsesAvx reports what the processor supports before deciding to
    // skip.
    MMeshUtils::LimitToSse(false);
    if (!MMeshUtils::UsesAvx())
        GTEST_SKIP() << "no AVX path on this processor";
    std::mt19937 random(11);
    const Mat2f m{0.5f, 1.0f, -2.0f, 0.75f};
    for (int columns = 1; columns <= 40; ++columns) {
        const Patch patch = randomPatch(random, 1000.0f);
        FactorRef u;
        FactorRef v;
        u.reset(columns);
        v.reset(3);
        MeshPoints grids[2];
        for (int avx = 0; avx < 2; ++avx) {
            // Pass 0 is held to SSE and pass 1 may use AVX; the check below confirms the flag
            // actually changed the reported path.
            MMeshUtils::LimitToSse(avx == 0);
            EXPECT_EQ(MMeshUtils::UsesAvx(), avx == 1);
            MMeshUtils::TessellatePatch(grids[avx], u, v, columns, 3, patch.data(), m, Vec2f(1.0f, 2.0f));
        }
        ASSERT_EQ(grids[0].size(), static_cast<std::size_t>(columns + 1) * 4);
        ASSERT_EQ(grids[1].size(), grids[0].size());
        // A bitwise comparison: the two kernels must produce identical floats, not merely close
        // ones, for every width from 1 to 40.
        EXPECT_EQ(std::memcmp(grids[0].data(), grids[1].data(), grids[0].size() * sizeof(Vec2f)), 0)
            << columns << " columns";
    }
}

TEST_F(MeshUtilsTest, PatchArithmetic)
{
    Patch a, b, c;
    for (int k = 0; k < 32; ++k) {
        a[k] = static_cast<float>(k);
        b[k] = 100.0f + k * 0.5f;
        c[k] = -3.0f * k;
    }
    bothPaths([&](bool sse) {
        Patch out;
        MMeshUtils::AddBezierPatch(out.data(), a.data(), b.data());
        // Exact equality holds on both paths because one float addition of the same two operands
        // has a single correctly rounded result.
        for (int k = 0; k < 32; ++k)
            EXPECT_EQ(out[k], a[k] + b[k]);
        MMeshUtils::SubBezierPatch(out.data(), a.data(), b.data());
        for (int k = 0; k < 32; ++k)
            EXPECT_EQ(out[k], a[k] - b[k]);
        MMeshUtils::AddSubBezierPatch(out.data(), a.data(), b.data(), c.data());
        for (int k = 0; k < 32; ++k)
            EXPECT_EQ(out[k], a[k] + b[k] - c[k]);

        // In place, as the mesh combinator accumulates.
        Patch acc = a;
        // Output aliasing the first input must still give a + b.
        MMeshUtils::AddBezierPatch(acc.data(), acc.data(), b.data());
        for (int k = 0; k < 32; ++k)
            EXPECT_EQ(acc[k], a[k] + b[k]) << "sse " << sse;

        // Below float epsilon the first patch is copied exactly; 1 gives b.
        MMeshUtils::LerpBezierPatch(out.data(), a.data(), b.data(), 1e-8f);
        EXPECT_EQ(out, a);
        MMeshUtils::LerpBezierPatch(out.data(), a.data(), b.data(), -1e-8f);
        EXPECT_EQ(out, a);
        MMeshUtils::LerpBezierPatch(out.data(), a.data(), b.data(), 1.0f);
        EXPECT_EQ(out, b);
        MMeshUtils::LerpBezierPatch(out.data(), a.data(), b.data(), 0.25f);
        for (int k = 0; k < 32; ++k)
            EXPECT_EQ(out[k], a[k] * 0.75f + b[k] * 0.25f);
    });
}

TEST_F(MeshUtilsTest, TransformAddsTheOffsetBeforeTheMatrix)
{
    const Mat2f m{0.0f, -1.0f, 2.0f, 0.0f};
    const Vec2f offset(1.0f, 2.0f);
    std::vector<Vec2f> points = {{0.0f, 0.0f}, {3.0f, 4.0f}};
    MMeshUtils::TransformPoints(points.data(), 2, m, offset);
    // (1, 2) -> (-2, 2); (4, 6) -> (-6, 8)
    EXPECT_EQ(points[0], Vec2f(-2.0f, 2.0f));
    EXPECT_EQ(points[1], Vec2f(-6.0f, 8.0f));
    // The single-point form must agree with the array form on the same point.
    EXPECT_EQ(MMeshUtils::TransformPoint(m, offset, Vec2f(3.0f, 4.0f)), Vec2f(-6.0f, 8.0f));
}

// A host allocation pair that counts what goes through the allocation table.
struct CountingPair {
    // Counters are shared by all tests; the allocation test zeroes them before installing the
    // pair.
    static inline int allocs = 0;
    static inline int frees = 0;
    static void* alloc(unsigned size)
    {
        ++allocs;
        return std::malloc(size);
    }
    static void release(void* block)
    {
        ++frees;
        std::free(block);
    }
};

TEST_F(MeshUtilsTest, TessellationAllocatesNothingBeyondItsOneResize)
{
    // The pair can change only while no block taken through the table lives.
    ASSERT_EQ(liveHookBlocks(), 0u);
    // Zeroed before installing the pair, so every count below comes from this test.
    CountingPair::allocs = CountingPair::frees = 0;
    ASSERT_TRUE(SetMemoryHooks(MemoryHooks{CountingPair::alloc, CountingPair::release}));
    {
        // The inner scope destroys u, v and the outputs before frees are compared with allocs, so
        // their blocks are counted on both sides.
        FactorRef u;
        FactorRef v;
        u.reset(16);
        v.reset(9);
        const Mat2f m{1.0f, 0.25f, -0.5f, 2.0f};
        const float* patch = MMeshUtils::GetIdentityBezierPatch();
        bothPaths([&](bool sse) {
            MeshPoints out;
            int before = CountingPair::allocs;
            MMeshUtils::TessellatePatch(out, u, v, 16, 9, patch, m, Vec2f(1.0f, 2.0f));
            EXPECT_EQ(CountingPair::allocs, before + 1) << "sse " << sse; // the output, once
            ASSERT_EQ(out.size(), 17u * 10u);

            // Again, and on a smaller grid: the output already has the room.
            before = CountingPair::allocs;
            // Rerunning the same size and then a smaller 8 by 4 grid must reuse the existing
            // storage, leaving the allocation count unchanged while the size drops to 45.
            MMeshUtils::TessellatePatch(out, u, v, 16, 9, patch, m, Vec2f(1.0f, 2.0f));
            MMeshUtils::TessellatePatch(out, u, v, 8, 4, patch, m, Vec2f(1.0f, 2.0f));
            EXPECT_EQ(CountingPair::allocs, before) << "sse " << sse;
            EXPECT_EQ(out.size(), 9u * 5u);
        });
    }
    // Every block taken through the pair, including the weight tables, has been released by the
    // end of the scope.
    EXPECT_EQ(CountingPair::frees, CountingPair::allocs);
    EXPECT_EQ(liveHookBlocks(), 0u);
    // Null functions restore the default allocator, checked on the next line.
    EXPECT_TRUE(SetMemoryHooks(MemoryHooks{nullptr, nullptr}));
    EXPECT_EQ(gMemoryHooks.allocFunc, &crtAllocFunc);
}

TEST_F(MeshUtilsTest, TessellationWithoutItsWeightTablesProducesNothing)
{
    TraceCapture trace;
    FactorRef empty;
    FactorRef shortTable;
    shortTable.reset(2);
    MeshPoints out(5, Vec2f(1.0f, 1.0f));
    const Mat2f m{1.0f, 0.0f, 0.0f, 1.0f};
    // An empty weight table for the columns empties the output instead of leaving its five stale
    // points.
    MMeshUtils::TessellatePatch(out, empty, shortTable, 2, 2, MMeshUtils::GetIdentityBezierPatch(), m, Vec2f(0, 0));
    EXPECT_TRUE(out.empty());
    out.resize(3);
    // A table reset for 2 divisions is too short for 3 columns, so the output is cleared again.
    MMeshUtils::TessellatePatch(out, shortTable, shortTable, 3, 2, MMeshUtils::GetIdentityBezierPatch(), m, Vec2f(0, 0));
    EXPECT_TRUE(out.empty());
    // Reading from an empty reference gives zero rather than failing; this is the third recorded
    // stop.
    EXPECT_EQ(empty.factorAt(0).x, 0.0f);
#if ORVEL_ASSERTIONS
    // Three stops, one per faulty call above; only the first and the last messages are checked.
    ASSERT_EQ(trace.stops().size(), 3u);
    EXPECT_EQ(trace.stops()[0], "mEntity != NULL");
    EXPECT_EQ(trace.stops()[2], "mEntity != NULL");
#endif
}

TEST(SplitGridDivision, Table)
{
    struct Case {
        unsigned n, a, b;
        int first, second;
    };
    // Small-n rows fit: first = n * a / (a + b) rounded down, second = n minus that, each raised
    // to at least 1 and then increased by 1; for 12 with 3 : 1, 9 and 3 become 10 and 4.
    const Case cases[] = {
        {10, 1, 1, 6, 6},
        {3, 1, 10, 2, 4},   // first 0 raised to 1
        {1, 1, 0, 2, 2},    // second 0 raised to 1
        {12, 3, 1, 10, 4},
        {100, 640, 480, 58, 44},
        {0, 5, 5, 2, 2},
        {9, 0, 0, 5, 6},    // both weights 0 (blank icon): 1 : 1
        {8, 0, 0, 5, 5},
        // n * a needs more than 32 bits; the split is still n * a / (a + b).
        {1000, 0xFFFFFFFFu, 0xFFFFFFFFu, 501, 501},
        {1000, 0xFFFFFFFFu, 1, 1000, 2},
        // Huge divisions are cut to the grid limit.
        {0xFFFFFFFFu, 1, 1, int(MAX_GRID_DIVISION), int(MAX_GRID_DIVISION)},
    };
    for (const Case& c : cases) {
        int first = -1;
        int second = -1;
        // Outputs start at -1 so a call that writes nothing cannot pass.
        splitGridDivision(c.n, c.a, c.b, &first, &second);
        EXPECT_EQ(first, c.first) << c.n << " " << c.a << " " << c.b;
        EXPECT_EQ(second, c.second) << c.n << " " << c.a << " " << c.b;
    }
}

TEST(CombineMesh, AddsTheSourceDisplacementToTheDestination)
{
    const float* identity = MMeshUtils::GetIdentityBezierPatch();
    MeshPoints src(16);
    MeshPoints dst(16);
    for (int i = 0; i < 16; ++i) {
        src[i] = Vec2f(identity[2 * i], identity[2 * i + 1]);
        dst[i] = Vec2f(i * 0.5f, -i * 0.25f);
    }
    const MeshPoints before = dst;
    // The identity patch's points carry no displacement, so dst stays exactly as it was.
    combineMesh(src, dst);
    EXPECT_EQ(dst, before); // an identity source leaves dst as it is

    // Moving only source point 5 must move only destination point 5, by the same amount.
    src[5] = src[5] + Vec2f(0.5f, -0.25f);
    combineMesh(src, dst);
    for (int i = 0; i < 16; ++i) {
        const Vec2f expected = i == 5 ? before[i] + Vec2f(0.5f, -0.25f) : before[i];
        EXPECT_NEAR(dst[i].x, expected.x, 1e-6f) << i;
        EXPECT_NEAR(dst[i].y, expected.y, 1e-6f) << i;
    }

    TraceCapture trace;
    MeshPoints shorter(4, Vec2f(9.0f, 9.0f));
    const MeshPoints kept = dst;
    // A source of a different length must leave dst untouched, with one stop recorded when
    // assertions are on.
    combineMesh(shorter, dst);
    EXPECT_EQ(dst, kept);
#if ORVEL_ASSERTIONS
    ASSERT_EQ(trace.stops().size(), 1u);
    EXPECT_EQ(trace.stops()[0], "dst.size() == src.size()");
#endif
}

#if ORVEL_TRACE
TEST(DumpBezierPatch, OneLinePerPointThenAnEmptyLine)
{
    TraceCapture trace;
    MMeshUtils::DumpBezierPatch(MMeshUtils::GetIdentityBezierPatch());
    // Sixteen point lines, then one empty line.
    ASSERT_EQ(trace.lines().size(), 17u);
    EXPECT_TRUE(trace.lines()[0].ends_with("MMeshUtils::DumpBezierPatch(): 00: (0.000000,0.000000)\n"));
    // Point 5 is the identity control point at (1/3, 1/3), printed with six decimals.
    EXPECT_TRUE(trace.lines()[5].ends_with("(): 05: (0.333333,0.333333)\n"));
    EXPECT_TRUE(trace.lines()[15].ends_with("(): 15: (1.000000,1.000000)\n"));
    EXPECT_TRUE(trace.lines()[16].ends_with("MMeshUtils::DumpBezierPatch(): \n"));
}
#endif

} // namespace
