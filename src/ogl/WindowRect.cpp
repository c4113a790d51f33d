#include "ogl/WindowRect.h"

#include "ogl/GlNumbers.h"

Rect screenRectFromWindowBox(const int box[4], unsigned screenHeight)
{
    const float h = static_cast<float>(screenHeight);
    const float x = static_cast<float>(box[0]);
    const float y = static_cast<float>(box[1]);
    const float w = static_cast<float>(box[2]);
    const float bh = static_cast<float>(box[3]);
    return Rect(x, h - (y + bh), x + w, h - y);
}

WindowBox windowBoxFromScreenRect(const Rect& r, unsigned screenHeight)
{
    const float h = static_cast<float>(screenHeight);
    return {glIntFromFloat(r.left), glIntFromFloat(h - r.bottom), glSizeFromFloat(r.right - r.left),
            glSizeFromFloat(r.bottom - r.top)};
}
