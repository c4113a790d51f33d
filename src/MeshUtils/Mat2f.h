#pragma once

// A 2x2 matrix [[a, b], [c, d]]: (x, y) maps to (a*x + b*y, c*x + d*y).
// Same layout as a layer's float[4] matrix.
struct Mat2f {
    float a, b, c, d;
};

// m * n, each entry summed in the same order as the float[4] form.
inline Mat2f mat2Product(const Mat2f& m, const Mat2f& n)
{
    return Mat2f{m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d, m.c * n.a + m.d * n.c, m.c * n.b + m.d * n.d};
}

inline Mat2f mat2Load(const float m[4])
{
    return Mat2f{m[0], m[1], m[2], m[3]};
}

inline void mat2Store(const Mat2f& m, float out[4])
{
    out[0] = m.a;
    out[1] = m.b;
    out[2] = m.c;
    out[3] = m.d;
}
