/*
 * Checks the float vectors, the ControlMath scalar and vec3 helpers, and Mat4f. Comparisons are
 * exact where float gives an exact result, and bitwise through sameBits where the sign of zero or
 * a NaN matters. Mat4f takes its sixteen values row by row and stores them column by column. The
 * matrix products are checked against the textbook sums, and ortho and look-at against known
 * points.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/ControlMath.h"
#include "foundation/Matrix.h"
#include "foundation/Vector.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// memcmp compares bit patterns, so -0.0 differs from 0.0 and a NaN equals an identical NaN.
bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(Vec2f, ComponentWiseOperations) {
    Vec2f a(1.5f, -2.0f);
    Vec2f b(0.5f, 4.0f);
    EXPECT_EQ(a + b, Vec2f(2.0f, 2.0f));
    EXPECT_EQ(a - b, Vec2f(1.0f, -6.0f));
    EXPECT_EQ(a * 2.0f, Vec2f(3.0f, -4.0f));
    // Dividing by 0.5 is exact, matching the multiply by 2.
    EXPECT_EQ(a / 0.5f, Vec2f(3.0f, -4.0f));

    Vec2f c = a;
    c += b;
    c -= Vec2f(1.0f, 1.0f);
    EXPECT_EQ(c, Vec2f(1.0f, 1.0f));
    c *= 3.0f;
    EXPECT_EQ(c, Vec2f(3.0f, 3.0f));
    c.Set(7.0f, 8.0f);
    EXPECT_EQ(c, Vec2f(7.0f, 8.0f));
    c += c;
    EXPECT_EQ(c, Vec2f(14.0f, 16.0f));

    // Unary minus flips a zero to -0.0. Since -0.0 == 0.0, only signbit shows it.
    Vec2f negZero = -Vec2f(0.0f, 1.0f);
    EXPECT_TRUE(std::signbit(negZero.x));
    EXPECT_EQ(negZero.y, -1.0f);
}

TEST(Vec2f, EqualityIsExactAndNaNIsUnequal) {
    EXPECT_TRUE(Vec2f(0.0f, 1.0f) == Vec2f(-0.0f, 1.0f));
    // nextafter gives the float one step above 1, so equality is exact to the last bit.
    EXPECT_TRUE(Vec2f(0.1f, 1.0f) != Vec2f(0.1f, std::nextafter(1.0f, 2.0f)));
    Vec2f nan(kNaN, 0.0f);
    EXPECT_FALSE(nan == nan);
    EXPECT_TRUE(nan != nan);
}

TEST(Vec3f, LengthAndNormalized) {
    Vec3f v(3.0f, 4.0f, 12.0f);
    // 9 + 16 + 144 = 169, whose square root 13 is exact in float.
    EXPECT_EQ(v.Length(), 13.0f);
    Vec3f n = v.Normalized();
    EXPECT_FLOAT_EQ(n.x, 3.0f / 13.0f);
    EXPECT_FLOAT_EQ(n.z, 12.0f / 13.0f);
    // A zero vector normalizes to zero, not to NaN.
    Vec3f zero = Vec3f(0.0f, 0.0f, 0.0f).Normalized();
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);
    Vec3f d = Vec3f(1.0f, 2.0f, 3.0f) - Vec3f(1.0f, 1.0f, 1.0f);
    EXPECT_EQ(d.y, 1.0f);
    EXPECT_EQ(d.z, 2.0f);
    EXPECT_EQ(vec3UnitX.x, 1.0f);
    EXPECT_EQ(vec3UnitY.y, 1.0f);
    EXPECT_EQ(vec3Zero.x + vec3Zero.y + vec3Zero.z, 0.0f);
}

TEST(ControlMath, ScalarHelpers) {
    EXPECT_EQ(signf(2.0f), 1.0f);
    // The cases fit a choice of 1 exactly when x >= 0 holds: both zeros give 1, while a tiny
    // negative and NaN, for which the comparison is false, give -1.
    EXPECT_EQ(signf(0.0f), 1.0f);
    EXPECT_EQ(signf(-0.0f), 1.0f);
    EXPECT_EQ(signf(-1e-30f), -1.0f);
    EXPECT_EQ(signf(kNaN), -1.0f);

    EXPECT_EQ(absf(-3.0f), 3.0f);
    // absf keeps the sign of -0.0, so its result's sign bit is not always clear.
    EXPECT_TRUE(sameBits(absf(-0.0f), -0.0f));

    EXPECT_EQ(maxf(1.0f, 2.0f), 2.0f);
    // The first argument comes back whenever the comparison with NaN is false, so argument order
    // decides whether a NaN passes through; the same holds for minf.
    EXPECT_EQ(maxf(1.0f, kNaN), 1.0f);
    EXPECT_TRUE(std::isnan(maxf(kNaN, 1.0f)));
    EXPECT_EQ(minf(1.0f, 2.0f), 1.0f);
    EXPECT_EQ(minf(1.0f, kNaN), 1.0f);
    EXPECT_TRUE(std::isnan(minf(kNaN, 1.0f)));
}

// The defining loops, for comparison on ordinary inputs.
float wrapByLoops(float x, float period) {
    // These loops never end for an infinite x or a zero period, so they are only used on ordinary
    // inputs.
    while (x < 0.0f)
        x += period;
    while (x >= period)
        x -= period;
    return x;
}

TEST(ControlMath, WrapfTable) {
    struct Case {
        float x;
        float period;
        float expected;
    };
    // Worked: -0.5 + 6.2831855 = 5.7831855, and x equal to the period wraps to 0. Every float near
    // 3e38 is an integer, so period 1 leaves 0. Non-finite x, and a zero, negative, NaN or
    // infinite period, all give +0.0, checked by bits.
    const Case cases[] = {
        {-0.5f, 6.2831855f, 5.7831855f},
        {6.2831855f, 6.2831855f, 0.0f},
        {720.0f, 360.0f, 0.0f},
        {-360.0f, 360.0f, 0.0f},
        {370.0f, 360.0f, 10.0f},
        {-1e30f, 360.0f, std::fmod(-1e30f, 360.0f) + 360.0f},
        {3e38f, 1.0f, 0.0f},
        {kInf, 360.0f, 0.0f},
        {-kInf, 360.0f, 0.0f},
        {kNaN, 360.0f, 0.0f},
        {5.0f, 0.0f, 0.0f},
        {5.0f, -1.0f, 0.0f},
        {5.0f, kNaN, 0.0f},
        {5.0f, kInf, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(sameBits(wrapf(c.x, c.period), c.expected))
            << "wrapf(" << c.x << ", " << c.period << ") = " << wrapf(c.x, c.period);
    }
}

TEST(ControlMath, WrapfMatchesTheLoopsOnOrdinaryInputs) {
    const float periods[] = {6.2831855f, 360.0f, 1.0f, 0.37f};
    for (float period : periods) {
        for (int i = -4000; i <= 4000; ++i) {
            // x spans about ±692 periods (4000 × 0.173).
            float x = static_cast<float>(i) * 0.173f * period;
            float wrapped = wrapf(x, period);
            // Bit equality includes the rounding of each loop step.
            ASSERT_TRUE(sameBits(wrapped, wrapByLoops(x, period))) << x << " " << period;
            ASSERT_GE(wrapped, 0.0f);
            ASSERT_LT(wrapped, period);
        }
    }
}

// softClamp is odd, has slope 1.15 at zero and approaches 40. Worked: 1000 gives atan(45.16) ×
// 80/π ≈ 39.44.
TEST(ControlMath, SoftClamp) {
    EXPECT_EQ(softClamp(0.0f), 0.0f);
    EXPECT_NEAR(softClamp(1.0f), 1.1492f, 1e-4f);
    EXPECT_NEAR(softClamp(10.0f), 10.80f, 1e-2f);
    EXPECT_NEAR(softClamp(1000.0f), 39.44f, 1e-2f);
    EXPECT_LT(softClamp(1e30f), 40.0f + 1e-4f);
    const float xs[] = {0.5f, 1.0f, 10.0f, 1000.0f};
    for (float x : xs)
        EXPECT_EQ(softClamp(-x), -softClamp(x));
    // Textbook form, in double: atan(1.15 x pi/80) * 80/pi.
    EXPECT_NEAR(softClamp(3.0f), std::atan(1.15 * 3.0 * M_PI / 80.0) * 80.0 / M_PI, 1e-5);
}

TEST(ControlMath, VectorFunctions) {
    Vec3f a(1.0f, 2.0f, 3.0f);
    Vec3f b(4.0f, 5.0f, 6.0f);
    Vec3f out;
    // vec3Set returns its output pointer.
    EXPECT_EQ(vec3Set(&out, 7.0f, 8.0f, 9.0f), &out);
    EXPECT_EQ(out.z, 9.0f);

    vec3Add(&a, &b, &out);
    EXPECT_EQ(out.x, 5.0f);
    vec3Sub(&a, &b, &out);
    EXPECT_EQ(out.y, -3.0f);
    // a + 2b gives z = 3 + 12 = 15; a - 2b gives x = 1 - 8 = -7; scaling by 0.5 in place gives
    // -3.5.
    vec3AddScaled(&a, 2.0f, &b, &out);
    EXPECT_EQ(out.z, 15.0f);
    vec3SubScaled(&a, 2.0f, &b, &out);
    EXPECT_EQ(out.x, -7.0f);
    vec3Scale(0.5f, &out);
    EXPECT_EQ(out.x, -3.5f);

    // 4 + 10 + 18 = 32; 1 + 4 + 9 = 14; and 4 + 9 + 36 = 49 gives length 7.
    EXPECT_EQ(vec3Dot(&a, &b), 32.0f);
    EXPECT_EQ(vec3Dot(a, b), 32.0f);
    EXPECT_EQ(vec3LengthSq(&a), 14.0f);
    EXPECT_EQ(vec3Length(Vec3f(2.0f, 3.0f, 6.0f)), 7.0f);

    // The cross product, also into one of its own operands.
    Vec3f c = a;
    // (2·6 - 3·5, 3·4 - 1·6, 1·5 - 2·4) = (-3, 6, -3): the result is right even though the output
    // is also the first operand.
    EXPECT_EQ(vec3Cross(&c, &b, &c), &c);
    EXPECT_EQ(c.x, -3.0f);
    EXPECT_EQ(c.y, 6.0f);
    EXPECT_EQ(c.z, -3.0f);
    Vec3f z;
    // x × y = z, the right-handed convention.
    vec3Cross(&vec3UnitX, &vec3UnitY, &z);
    EXPECT_EQ(z.z, 1.0f);

    // (0, 3, 4) has length 5, so it normalizes to (0, 0.6, 0.8).
    Vec3f n(0.0f, 3.0f, 4.0f);
    vec3Normalize(n);
    EXPECT_FLOAT_EQ(n.y, 0.6f);
    EXPECT_FLOAT_EQ(n.z, 0.8f);
    Vec3f zero = vec3Zero;
    vec3Normalize(zero);
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);
}

// The value at row i, column j is 4i + j.
Mat4f counting() {
    return Mat4f(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

TEST(Mat4f, RowByRowValuesAreStoredColumnByColumn) {
    Mat4f m = counting();
    // Column-major index is column × 4 + row: Get(1,2) is m[2·4+1] = m[9] = 6, m[1] is row 1,
    // column 0, which holds 4, and Set(3,0) writes m[3].
    EXPECT_EQ(m.Get(1, 2), 6.0f);
    EXPECT_EQ(m.m[9], 6.0f);
    EXPECT_EQ(m.m[1], 4.0f);
    m.Set(3, 0, 99.0f);
    EXPECT_EQ(m.m[3], 99.0f);
    Vec4f row = counting().Row(2);
    EXPECT_EQ(row.x, 8.0f);
    EXPECT_EQ(row.w, 11.0f);
    Vec4f column = counting().Column(1);
    EXPECT_EQ(column.x, 1.0f);
    EXPECT_EQ(column.w, 13.0f);
}

TEST(Mat4f, ProductsFollowTheTextbook) {
    Mat4f a = counting();
    Mat4f b(1, 0, 2, 0, 0, 1, 0, 3, 4, 0, 1, 0, 0, 5, 0, 1);
    // Each entry is compared with the sum over k of a(i,k) × b(k,j), computed in the same order.
    Mat4f p = a * b;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.Get(i, k) * b.Get(k, j);
            EXPECT_EQ(p.Get(i, j), sum) << i << "," << j;
        }
    }
    // Row 0 (0,1,2,3) dotted with (1,0,-1,2) gives 0 - 2 + 6; row 3 (12,13,14,15) gives 12 - 14 +
    // 30.
    Vec4f v = a * Vec4f(1.0f, 0.0f, -1.0f, 2.0f);
    EXPECT_EQ(v.x, 0.0f - 2.0f + 6.0f);
    EXPECT_EQ(v.w, 12.0f - 14.0f + 30.0f);
    Mat4f same = mat4Identity() * a;
    // The identity product must reproduce a bit for bit.
    EXPECT_EQ(std::memcmp(same.m, a.m, sizeof a.m), 0);
    Mat4f s = mat4Scale(2.0f, 3.0f, 4.0f);
    EXPECT_EQ(s.Get(1, 1), 3.0f);
    EXPECT_EQ(s.Get(3, 3), 1.0f);
    EXPECT_EQ(s.Get(0, 1), 0.0f);
}

TEST(Mat4f, OrthoMapsTheBoxOntoTheUnitCube) {
    // The view-space box x in [-100,300], y in [-50,150] and z from -1 to -11 (near 1, far 11)
    // must map onto [-1,1], while w stays 1.
    Mat4f o = mat4Ortho(-100.0f, 300.0f, -50.0f, 150.0f, 1.0f, 11.0f);
    Vec4f lowCorner = o * Vec4f(-100.0f, -50.0f, -1.0f, 1.0f);
    Vec4f highCorner = o * Vec4f(300.0f, 150.0f, -11.0f, 1.0f);
    EXPECT_FLOAT_EQ(lowCorner.x, -1.0f);
    EXPECT_FLOAT_EQ(lowCorner.y, -1.0f);
    EXPECT_FLOAT_EQ(lowCorner.z, -1.0f);
    EXPECT_FLOAT_EQ(highCorner.x, 1.0f);
    EXPECT_FLOAT_EQ(highCorner.y, 1.0f);
    EXPECT_FLOAT_EQ(highCorner.z, 1.0f);
    EXPECT_EQ(highCorner.w, 1.0f);
}

TEST(Mat4f, LookAtPutsTheEyeAtTheOriginLookingDownMinusZ) {
    Vec3f eye(3.0f, 2.0f, 10.0f);
    Vec3f target(3.0f, 2.0f, 0.0f);
    Mat4f view = mat4LookAt(eye, target, Vec3f(0.0f, 1.0f, 0.0f));
    Vec4f e = view * Vec4f(eye.x, eye.y, eye.z, 1.0f);
    // Adding 1 turns a comparison near zero into one near 1, where the ULP-based FLOAT_EQ is
    // meaningful.
    EXPECT_FLOAT_EQ(e.x + 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(e.y + 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(e.z + 1.0f, 1.0f);
    Vec4f t = view * Vec4f(target.x, target.y, target.z, 1.0f);
    // The target lies 10 units ahead of the eye, along -z.
    EXPECT_FLOAT_EQ(t.z, -10.0f);
    Vec4f right = view * Vec4f(4.0f, 2.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(right.x, 1.0f);
    Vec4f up = view * Vec4f(3.0f, 3.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(up.y, 1.0f);
}

} // namespace
