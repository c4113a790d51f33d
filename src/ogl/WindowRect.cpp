/*
 * Converts between GL window boxes, counted upward from the bottom row, and screen rectangles,
 * counted down from the top, by subtracting from the screen height. It also intersects and
 * compares boxes with their far edges widened to 64 bits.
 */
#include "ogl/WindowRect.h"

#include <algorithm>

#include "ogl/GlNumbers.h"

Rect screenRectFromWindowBox(const int box[4], unsigned screenHeight)
{
    const float h = static_cast<float>(screenHeight);
    const float x = static_cast<float>(box[0]);
    const float y = static_cast<float>(box[1]);
    const float w = static_cast<float>(box[2]);
    const float bh = static_cast<float>(box[3]);
    // Example: box {10, 20, 30, 40} on a screen 100 high gives left 10, top 100 - 60 = 40, right
    // 40 and bottom 80.
    return Rect(x, h - (y + bh), x + w, h - y);
}

WindowBox windowBoxFromScreenRect(const Rect& r, unsigned screenHeight)
{
    const float h = static_cast<float>(screenHeight);
    // That rectangle comes back as {10, 100 - 80 = 20, 30, 80 - 40 = 40}: the GL y is the screen's
    // bottom edge flipped.
    return {glIntFromFloat(r.left), glIntFromFloat(h - r.bottom), glSizeFromFloat(r.right - r.left),
            glSizeFromFloat(r.bottom - r.top)};
}

// Edges in 64 bits: a box far out plus its size must not wrap.
WindowBox windowBoxIntersection(const WindowBox& a, const WindowBox& b)
{
    const long long left = std::max<long long>(a.x, b.x);
    const long long bottom = std::max<long long>(a.y, b.y);
    const long long right = std::min(static_cast<long long>(a.x) + a.width, static_cast<long long>(b.x) + b.width);
    const long long top = std::min(static_cast<long long>(a.y) + a.height, static_cast<long long>(b.y) + b.height);
    // Boxes that do not meet keep the larger corner: {0,0,5,5} and {10,0,5,5} give {10, 0, 0, 5}.
    return {static_cast<int>(left), static_cast<int>(bottom), static_cast<int>(std::max(0LL, right - left)),
            static_cast<int>(std::max(0LL, top - bottom))};
}

bool windowBoxContains(const WindowBox& outer, const WindowBox& inner)
{
    // An empty box on the outer box's far edge counts as inside: {10,0,0,0} lies within
    // {0,0,10,10}.
    return inner.x >= outer.x && inner.y >= outer.y &&
           static_cast<long long>(inner.x) + inner.width <= static_cast<long long>(outer.x) + outer.width &&
           static_cast<long long>(inner.y) + inner.height <= static_cast<long long>(outer.y) + outer.height;
}
