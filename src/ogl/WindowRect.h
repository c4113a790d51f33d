// GL window rectangles (glViewport, glScissor, glCopyTexImage2D: y upward
// from the bottom row) and the library's screen rectangles (y downward from
// the top), converted with the screen height. Every flip goes through here.
#pragma once

#include "foundation/Rect.h"

struct WindowBox {
    int x;
    int y;
    int width;
    int height;
};

// A GL box (x, y, width, height) as a screen rectangle: top = H - (y + height).
Rect screenRectFromWindowBox(const int box[4], unsigned screenHeight);
// A screen rectangle as a GL box, each edge truncated toward zero and the
// size never below 0 (NaN and huge values reach GL as defined integers).
WindowBox windowBoxFromScreenRect(const Rect& r, unsigned screenHeight);
// The part of a box inside another; width and height 0 when they do not meet.
WindowBox windowBoxIntersection(const WindowBox& a, const WindowBox& b);
// Whether inner lies wholly inside outer.
bool windowBoxContains(const WindowBox& outer, const WindowBox& inner);
