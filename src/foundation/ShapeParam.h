// Hit region of a shape layer: a circle, a rectangle or a quadrilateral in
// the motion's coordinates, and the test whether a point lies inside.
#pragma once

#include <cstdint>

#include "foundation/MemoryHooks.h"
#include "foundation/Rect.h"
#include "foundation/Vector.h"

enum : std::uint32_t {
    SHAPE_TYPE_NONE = 0,
    SHAPE_TYPE_CIRCLE = 1,
    SHAPE_TYPE_RECT = 2,
    SHAPE_TYPE_QUAD = 3,
};

struct ShapeNone {
    bool Contains(float px, float py) const;
};

// Points on the circle are inside.
struct ShapeCircle {
    float x;
    float y;
    float radius;
    bool Contains(float px, float py) const;
};

// The left and top edges are inside, the right and bottom edges outside.
struct ShapeRect {
    float left;
    float top;
    float right;
    float bottom;
    bool Contains(float px, float py) const;
};

// Four corners in order around the quadrilateral, in either turning
// direction; points on an edge are inside. Exact for convex quadrilaterals.
struct ShapeQuad {
    Vec2f p[4];
    bool Contains(float px, float py) const;
};

struct ShapeParam : public HookAllocated {
    std::uint32_t type;
    // Circle: x, y, radius. Rect: left, top, right, bottom. Quad: the four
    // corners' x and y in turn. Unused values are 0.
    float values[8];

    ShapeParam() : type(SHAPE_TYPE_NONE), values{} {}
    explicit ShapeParam(std::uint32_t shapeType) : type(shapeType), values{} {}

    void SetCircle(float x, float y, float radius);
    void SetRect(float left, float top, float right, float bottom);
    void SetQuad(const Vec2f& p0, const Vec2f& p1, const Vec2f& p2, const Vec2f& p3);

    // Any type other than the four above contains nothing.
    bool Contains(Vec2f point) const;
    bool Contains(float x, float y) const { return Contains(Vec2f(x, y)); }
};
