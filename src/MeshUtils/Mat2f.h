#pragma once

// A 2x2 matrix [[a, b], [c, d]]: (x, y) maps to (a*x + b*y, c*x + d*y).
// Same layout as a layer's float[4] matrix.
struct Mat2f {
    float a, b, c, d;
};
