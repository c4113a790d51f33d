/*
 * Checks the tween helpers against worked values: shortest-way angle blending, bytewise colour
 * blending with a clamped weight, linear positions, 2x2 matrices, triangle area and velocity
 * decay.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Zantrel/MotionTweens.h"

TEST(MotionTweens, AnglesTakeTheShortWayAndStayInOneTurn)
{
    // From 350 to 10 the short way crosses 360, so halfway lands on 0, not 180.
    EXPECT_EQ(tweenAngle(350.0f, 10.0f, 0.5f), 0.0f);
    // The short way is -20 degrees, so 10 - 15 = -5, which is wrapped to 355.
    EXPECT_EQ(tweenAngle(10.0f, 350.0f, 0.75f), 355.0f);
    EXPECT_EQ(tweenAngle(90.0f, 180.0f, 0.5f), 135.0f);
    EXPECT_EQ(tweenAngle(40.0f, 40.0f, 0.3f), 40.0f);
}

TEST(MotionTweens, ColoursBlendBytewise)
{
    EXPECT_EQ(tweenColor(0x000000FFu, 0xFE0000FFu, 0.5f), 0x7F0000FFu);
    // A weight of 0.25 x 256 = 64 truncates per byte: 255 x 64 / 256 = 63.75 gives 0x3F, and 255 x
    // 192 / 256 gives 0xBF.
    EXPECT_EQ(tweenColor(0x00FF00FFu, 0xFF00FF00u, 0.25f), 0x3FBF3FBFu);
    // The weight stays in [0, 256] whatever t is.
    EXPECT_EQ(tweenColor(0x10203040u, 0x80808080u, 1.5f), 0x80808080u);
    EXPECT_EQ(tweenColor(0x10203040u, 0x80808080u, -2.0f), 0x10203040u);
    // NaN acts as weight 0 and gives the first colour.
    EXPECT_EQ(tweenColor(0x10203040u, 0x80808080u, std::numeric_limits<float>::quiet_NaN()), 0x10203040u);

    std::uint32_t ramp[5] = {0x000000FFu, 0, 0, 0, 0xFF0000FFu};
    fillColorRamp(ramp, 5, 1);
    EXPECT_EQ(ramp[1], 0x3F0000FFu);
    EXPECT_EQ(ramp[2], 0x7F0000FFu);
    EXPECT_EQ(ramp[3], 0xBF0000FFu);
}

TEST(MotionTweens, PositionsWithoutAPathAreLinear)
{
    const float from[3] = {0.0f, 10.0f, -4.0f};
    const float to[3] = {8.0f, 10.0f, 4.0f};
    float out[3] = {};
    // With an empty path each axis moves a quarter of the way: -4 + 8 x 0.25 = -2.
    tweenPosition(out, 0, from, to, 0.25f, BeziersPathRef());
    EXPECT_EQ(out[0], 2.0f);
    EXPECT_EQ(out[1], 10.0f);
    EXPECT_EQ(out[2], -2.0f);
}

TEST(MotionTweens, MatricesAndDecay)
{
    const float m[4] = {2.0f, 1.0f, 0.0f, 4.0f};
    float inverse[4] = {};
    ASSERT_TRUE(mat2Inverse(m, inverse));
    float product[4] = {};
    mat2Multiply(m, inverse, product);
    EXPECT_FLOAT_EQ(product[0], 1.0f);
    EXPECT_FLOAT_EQ(product[1], 0.0f);
    EXPECT_FLOAT_EQ(product[2], 0.0f);
    EXPECT_FLOAT_EQ(product[3], 1.0f);
    // Its determinant is 1 x 4 - 2 x 2 = 0.
    const float flat[4] = {1.0f, 2.0f, 2.0f, 4.0f};
    float untouched[4] = {7.0f, 7.0f, 7.0f, 7.0f};
    EXPECT_FALSE(mat2Inverse(flat, untouched));
    EXPECT_EQ(untouched[0], 7.0f);
    // (1, 1) maps to (2 + 1, 0 + 4).
    EXPECT_EQ(mat2Transform(m, 1.0f, 1.0f), Vec2f(3.0f, 4.0f));
    EXPECT_EQ(triangleArea(Vec2f(0, 0), Vec2f(2, 0), Vec2f(0, 2)), 2.0f);

    EXPECT_FLOAT_EQ(velocityDecayFactor(0.5f, 60.0f), 0.5f);
    // 120 is twice 60, so the factor is 0.5 squared.
    EXPECT_FLOAT_EQ(velocityDecayFactor(0.5f, 120.0f), 0.25f);
    for (float decay : {0.0f, -0.5f, std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_EQ(velocityDecayFactor(decay, 1.0f), 0.0f) << decay;
        EXPECT_EQ(velocityDecayFactor(decay, -1.0f), 0.0f) << decay;
    }
}
