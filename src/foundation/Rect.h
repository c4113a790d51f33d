// The library's rectangle: left, top, right, bottom in floats. Valid when
// right >= left and bottom >= top; a zero-area rectangle is valid.
#pragma once

#include <cfloat>

#include "foundation/Vector.h"

struct Rect {
    float left;
    float top;
    float right;
    float bottom;

    Rect() = default;
    constexpr Rect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}

    // The start value of a union: not valid, and r | EmptyUnion() is r.
    static constexpr Rect EmptyUnion() { return Rect(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX); }

    Rect& Set(float l, float t, float r, float b) {
        left = l;
        top = t;
        right = r;
        bottom = b;
        return *this;
    }

    // Intersection and union.
    Rect operator&(const Rect& o) const {
        return Rect(left < o.left ? o.left : left, top < o.top ? o.top : top, right > o.right ? o.right : right,
                    bottom > o.bottom ? o.bottom : bottom);
    }
    Rect operator|(const Rect& o) const {
        return Rect(left > o.left ? o.left : left, top > o.top ? o.top : top, right < o.right ? o.right : right,
                    bottom < o.bottom ? o.bottom : bottom);
    }
    Rect& operator&=(const Rect& o) { return *this = *this & o; }
    Rect& operator|=(const Rect& o) { return *this = *this | o; }
    // The same with the other rectangle's four edges.
    Rect& Intersect(float l, float t, float r, float b) { return *this &= Rect(l, t, r, b); }
    Rect& Unite(float l, float t, float r, float b) { return *this |= Rect(l, t, r, b); }

    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
    bool IsValid() const { return right >= left && bottom >= top; }

    // Positive values shrink the rectangle, negative values grow it.
    Rect& Inset(float dx, float dy) {
        left += dx;
        top += dy;
        right -= dx;
        bottom -= dy;
        return *this;
    }

    Rect& Offset(float dx, float dy) {
        left += dx;
        top += dy;
        right += dx;
        bottom += dy;
        return *this;
    }
    Rect& Offset(const Vec2f& d) { return Offset(d.x, d.y); }
    Rect Moved(float dx, float dy) const { return Rect(*this).Offset(dx, dy); }

    // The left and top edges are inside, the right and bottom edges outside.
    bool Contains(float x, float y) const { return left <= x && x < right && top <= y && y < bottom; }
};
