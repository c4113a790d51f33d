/*
 * Tests whether points lie inside the hit shapes. ShapeParam stores a type tag and up to eight
 * floats, and Contains unpacks those values into a ShapeCircle, ShapeRect or ShapeQuad and
 * delegates the test to it. The two resetting setters rebuild the object first, so any values
 * their shape leaves unused read as zero.
 */
#include "foundation/ShapeParam.h"

bool ShapeNone::Contains(float, float) const {
    return false;
}

bool ShapeCircle::Contains(float px, float py) const {
    float dx = x - px;
    float dy = y - py;
    // Comparing squared distances avoids a square root. Equality counts as inside: for the circle
    // at (0,0) with radius 2, the point (2,0) gives 4 >= 4.
    return radius * radius >= dx * dx + dy * dy;
}

bool ShapeRect::Contains(float px, float py) const {
    // Uses Rect's half-open test.
    return Rect(left, top, right, bottom).Contains(px, py);
}

namespace {

// Which side of the directed line a -> b the point q lies on (0: on it).
float side(const Vec2f& a, const Vec2f& b, float qx, float qy) {
    // These are the coefficients of the line equation A·x + B·y + C = 0 through a and b. For a =
    // (0,0) and b = (1,0), side returns -qy, so (0,1) gives -1.
    float A = b.y - a.y;
    float B = a.x - b.x;
    float C = -(A * a.x + B * a.y);
    return A * qx + B * qy + C;
}

} // namespace

bool ShapeQuad::Contains(float px, float py) const {
    // The side of diagonal p0→p2 on which p1 lies gives the turning direction. For the square
    // (0,0),(1,0),(1,1),(0,1) that side is +1, and its interior then gives non-positive values on
    // every edge.
    float orientation = side(p[0], p[2], p[1].x, p[1].y) < 0.0f ? -1.0f : 1.0f;
    for (int i = 0; i < 4; ++i) {
        // Only a strictly positive scaled side rejects the point, so points on an edge count as
        // inside.
        if (orientation * side(p[i], p[(i + 1) % 4], px, py) > 0.0f)
            return false;
    }
    return true;
}

void ShapeParam::SetCircle(float x, float y, float radius) {
    *this = ShapeParam(SHAPE_TYPE_CIRCLE);
    values[0] = x;
    values[1] = y;
    values[2] = radius;
}

void ShapeParam::SetRect(float left, float top, float right, float bottom) {
    *this = ShapeParam(SHAPE_TYPE_RECT);
    values[0] = left;
    values[1] = top;
    values[2] = right;
    values[3] = bottom;
}

void ShapeParam::SetQuad(const Vec2f& p0, const Vec2f& p1, const Vec2f& p2, const Vec2f& p3) {
    // No reset is needed here because all eight values are overwritten.
    type = SHAPE_TYPE_QUAD;
    const Vec2f corners[4] = {p0, p1, p2, p3};
    for (int i = 0; i < 4; ++i) {
        values[i * 2] = corners[i].x;
        values[i * 2 + 1] = corners[i].y;
    }
}

bool ShapeParam::Contains(Vec2f point) const {
    switch (type) {
    case SHAPE_TYPE_NONE:
        return ShapeNone().Contains(point.x, point.y);
    case SHAPE_TYPE_CIRCLE:
        return ShapeCircle{values[0], values[1], values[2]}.Contains(point.x, point.y);
    case SHAPE_TYPE_RECT:
        return ShapeRect{values[0], values[1], values[2], values[3]}.Contains(point.x, point.y);
    case SHAPE_TYPE_QUAD:
        return ShapeQuad{{Vec2f(values[0], values[1]), Vec2f(values[2], values[3]), Vec2f(values[4], values[5]),
                          Vec2f(values[6], values[7])}}
            .Contains(point.x, point.y);
    // Unknown type tags contain nothing.
    default:
        return false;
    }
}
