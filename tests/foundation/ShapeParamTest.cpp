/*
 * Checks ShapeParam, a record holding a type tag and an array of float values, through its setters
 * and point containment. Each point is tested through both the two-float and the Vec2f overload of
 * Contains. A new record has type NONE and zeroed values. Circles include their rim, rects only
 * their left and top edges, and quads their whole boundary in either corner order. Records are
 * also shown to be allocated through the hook table.
 */
#include "foundation/ShapeParam.h"

#include <gtest/gtest.h>

namespace {

struct Point {
    float x, y;
    bool inside;
};

void expectPoints(const ShapeParam& shape, std::initializer_list<Point> points) {
    for (const Point& p : points) {
        EXPECT_EQ(shape.Contains(p.x, p.y), p.inside) << "(" << p.x << ", " << p.y << ")";
        EXPECT_EQ(shape.Contains(Vec2f(p.x, p.y)), p.inside) << "(" << p.x << ", " << p.y << ")";
    }
}

TEST(ShapeParam, NewRecordIsZeroedAndContainsNothing) {
    ShapeParam shape;
    EXPECT_EQ(shape.type, SHAPE_TYPE_NONE);
    for (float v : shape.values)
        EXPECT_EQ(v, 0.0f);
    expectPoints(shape, {{0.0f, 0.0f, false}, {1.0f, -1.0f, false}});
    // Type 7 is not a known shape, so Contains is false even with a value set.
    ShapeParam unknown(7u);
    unknown.values[2] = 100.0f;
    expectPoints(unknown, {{0.0f, 0.0f, false}});
}

TEST(ShapeParam, CircleIncludesItsRim) {
    ShapeParam shape;
    shape.SetCircle(0.0f, 0.0f, 1.0f);
    EXPECT_EQ(shape.type, SHAPE_TYPE_CIRCLE);
    // (1,0) lies exactly at radius 1 and counts as inside. (1,0.001) is just outside, and
    // (0.5,0.5) is about 0.707 from the centre.
    expectPoints(shape, {{1.0f, 0.0f, true}, {1.0f, 0.001f, false}, {0.5f, 0.5f, true}, {0.0f, -1.0f, true}});
    shape.SetCircle(5.0f, -5.0f, 2.0f);
    // Centre (5,-5), radius 2: (6,-6) is about 1.414 away and inside, and (7,-5) lies on the rim.
    expectPoints(shape, {{6.0f, -6.0f, true}, {0.0f, 0.0f, false}, {7.0f, -5.0f, true}});
}

TEST(ShapeParam, RectIncludesOnlyItsLeftAndTopEdges) {
    ShapeParam shape;
    shape.SetRect(0.0f, 0.0f, 10.0f, 10.0f);
    EXPECT_EQ(shape.type, SHAPE_TYPE_RECT);
    expectPoints(shape, {{0.0f, 0.0f, true}, {10.0f, 5.0f, false}, {5.0f, 10.0f, false}, {9.999f, 9.999f, true}});
    // Left above right is not swapped, so the rect contains nothing.
    shape.SetRect(10.0f, 0.0f, 0.0f, 10.0f);
    expectPoints(shape, {{5.0f, 5.0f, false}});
}

TEST(ShapeParam, QuadInEitherTurningDirection) {
    const Vec2f corners[4] = {Vec2f(-8.0f, -8.0f), Vec2f(8.0f, -8.0f), Vec2f(8.0f, 8.0f), Vec2f(-8.0f, 8.0f)};
    ShapeParam forward;
    forward.SetQuad(corners[0], corners[1], corners[2], corners[3]);
    ShapeParam backward;
    backward.SetQuad(corners[3], corners[2], corners[1], corners[0]);
    EXPECT_EQ(forward.type, SHAPE_TYPE_QUAD);
    for (const ShapeParam* shape : {&forward, &backward}) {
        // Edges and corners count as inside for both orders; (9,0), (0,8.5) and (-8.1,0) lie
        // outside.
        expectPoints(*shape, {{0.0f, 0.0f, true},
                              {8.0f, 0.0f, true},
                              {9.0f, 0.0f, false},
                              {-8.0f, -8.0f, true},
                              {0.0f, 8.5f, false},
                              {-8.1f, 0.0f, false}});
    }

    // A rotated convex quadrilateral (a diamond).
    ShapeParam diamond;
    diamond.SetQuad(Vec2f(0.0f, -4.0f), Vec2f(4.0f, 0.0f), Vec2f(0.0f, 4.0f), Vec2f(-4.0f, 0.0f));
    // The diamond is |x| + |y| <= 4. (2,2) sums to 4, on the edge; (2.1,2.1) sums to 4.2 and is
    // outside.
    expectPoints(diamond, {{0.0f, 0.0f, true}, {2.0f, 2.0f, true}, {2.1f, 2.1f, false}, {3.0f, 3.0f, false}});
}

TEST(ShapeParam, RecordsComeFromTheAllocationTable) {
    std::size_t before = liveHookBlocks();
    ShapeParam* shape = new ShapeParam;
    ASSERT_NE(shape, nullptr);
    // The count is taken relative to before, since other tests may hold blocks; one new record is
    // one live hook block.
    EXPECT_EQ(liveHookBlocks(), before + 1);
    delete shape;
    EXPECT_EQ(liveHookBlocks(), before);
}

} // namespace
