/*
 * Checks Rect, a float box of left, top, right and bottom. It covers union and intersection as
 * operators and as four-edge chains, width and height, validity, inset, offset and moves, and
 * point containment. The inverted box at the float extremes is the empty start of a union: union
 * takes the min of left and top and the max of right and bottom, so uniting it with any rect gives
 * that rect.
 */
#include "foundation/Rect.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

void expectRect(const Rect& r, float l, float t, float rt, float b) {
    EXPECT_EQ(r.left, l);
    EXPECT_EQ(r.top, t);
    EXPECT_EQ(r.right, rt);
    EXPECT_EQ(r.bottom, b);
}

TEST(Rect, UnionAndIntersection) {
    const Rect empty(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
    const Rect r(1.0f, 2.0f, 5.0f, 8.0f);
    EXPECT_FALSE(empty.IsValid());
    expectRect(empty | r, 1.0f, 2.0f, 5.0f, 8.0f);
    expectRect(r | empty, 1.0f, 2.0f, 5.0f, 8.0f);

    const Rect o(3.0f, -1.0f, 9.0f, 4.0f);
    // Intersection takes the max of left and top and the min of right and bottom: max(1,3)=3,
    // max(2,-1)=2, min(5,9)=5, min(8,4)=4.
    expectRect(r & o, 3.0f, 2.0f, 5.0f, 4.0f);
    expectRect(r | o, 1.0f, -1.0f, 9.0f, 8.0f);
    // Left 6 exceeds right 5, so the result is invalid.
    EXPECT_FALSE((r & Rect(6.0f, 0.0f, 7.0f, 1.0f)).IsValid());

    Rect acc = empty;
    acc |= r;
    acc |= o;
    expectRect(acc, 1.0f, -1.0f, 9.0f, 8.0f);
    acc &= r;
    expectRect(acc, 1.0f, 2.0f, 5.0f, 8.0f);

    // The same from four edges.
    Rect four = Rect::EmptyUnion();
    EXPECT_FALSE(four.IsValid());
    expectRect(four, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
    four.Unite(1.0f, 2.0f, 5.0f, 8.0f).Unite(3.0f, -1.0f, 9.0f, 4.0f);
    expectRect(four, 1.0f, -1.0f, 9.0f, 8.0f);
    four.Intersect(1.0f, 2.0f, 5.0f, 8.0f);
    expectRect(four, 1.0f, 2.0f, 5.0f, 8.0f);
}

TEST(Rect, SizeValidityAndMoves) {
    Rect r(1.0f, 2.0f, 5.0f, 8.0f);
    EXPECT_EQ(r.Width(), 4.0f);
    EXPECT_EQ(r.Height(), 6.0f);
    // Zero width is still valid; only right < left or bottom < top is invalid.
    EXPECT_TRUE(Rect(3.0f, 3.0f, 3.0f, 4.0f).IsValid());
    EXPECT_FALSE(Rect(3.0f, 3.0f, 2.9f, 4.0f).IsValid());
    EXPECT_FALSE(Rect(3.0f, 3.0f, 4.0f, 2.9f).IsValid());

    // Inset moves each edge inward: left+1, top+2, right-1, bottom-2. Negative insets grow the
    // box.
    expectRect(Rect(r).Inset(1.0f, 2.0f), 2.0f, 4.0f, 4.0f, 6.0f);
    expectRect(Rect(r).Inset(-2.0f, -2.0f), -1.0f, 0.0f, 7.0f, 10.0f);
    expectRect(Rect(r).Offset(1.0f, -1.0f), 2.0f, 1.0f, 6.0f, 7.0f);
    expectRect(Rect(r).Offset(Vec2f(-1.0f, 1.0f)), 0.0f, 3.0f, 4.0f, 9.0f);
    // Moved returns a moved copy; the next line shows r unchanged.
    expectRect(r.Moved(10.0f, 0.0f), 11.0f, 2.0f, 15.0f, 8.0f);
    expectRect(r, 1.0f, 2.0f, 5.0f, 8.0f);
    expectRect(r.Set(0.0f, 0.0f, 1.0f, 1.0f), 0.0f, 0.0f, 1.0f, 1.0f);
}

TEST(Rect, ContainsTheLeftAndTopEdgesOnly) {
    const Rect r(0.0f, 0.0f, 10.0f, 10.0f);
    struct Case {
        float x, y;
        bool inside;
    };
    const Case cases[] = {
        {0.0f, 0.0f, true},   {9.999f, 9.999f, true}, {10.0f, 5.0f, false}, {5.0f, 10.0f, false},
        {-0.001f, 5.0f, false}, {5.0f, -0.001f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.Contains(c.x, c.y), c.inside) << c.x << "," << c.y;
    // With zero width nothing is inside, since x must be at least left and below right, which are
    // equal.
    EXPECT_FALSE(Rect(3.0f, 3.0f, 3.0f, 5.0f).Contains(3.0f, 4.0f));
}

} // namespace
