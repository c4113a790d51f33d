/*
 * Implements the column-major Mat4f. The constructor stores its row-ordered arguments transposed,
 * products are dot products of Row and Column vectors, and the view and projection builders pass
 * their values row by row.
 */
#include "foundation/Matrix.h"

#include "foundation/ControlMath.h"

// For example, r0c1 lands at m[4], which is row 0 of column 1.
Mat4f::Mat4f(float r0c0, float r0c1, float r0c2, float r0c3, float r1c0, float r1c1, float r1c2, float r1c3,
             float r2c0, float r2c1, float r2c2, float r2c3, float r3c0, float r3c1, float r3c2, float r3c3)
    : m{r0c0, r1c0, r2c0, r3c0, r0c1, r1c1, r2c1, r3c1, r0c2, r1c2, r2c2, r3c2, r0c3, r1c3, r2c3, r3c3} {}

// Each element (i, j) is row i of this matrix dotted with column j of b.
Mat4f Mat4f::operator*(const Mat4f& b) const {
    Mat4f product;
    for (int i = 0; i < 4; ++i) {
        Vec4f row = Row(i);
        for (int j = 0; j < 4; ++j)
            product.Set(i, j, row.Dot(b.Column(j)));
    }
    return product;
}

Vec4f Mat4f::operator*(const Vec4f& v) const {
    return Vec4f(Row(0).Dot(v), Row(1).Dot(v), Row(2).Dot(v), Row(3).Dot(v));
}

Mat4f mat4Identity() {
    return mat4Scale(1.0f, 1.0f, 1.0f);
}

Mat4f mat4Scale(float sx, float sy, float sz) {
    return Mat4f(sx, 0.0f, 0.0f, 0.0f,
                 0.0f, sy, 0.0f, 0.0f,
                 0.0f, 0.0f, sz, 0.0f,
                 0.0f, 0.0f, 0.0f, 1.0f);
}

// With eye (0,0,5), target at the origin and up (0,1,0), the axes become x (1,0,0), y (0,1,0) and
// z (0,0,1), and the z row's translation of -5 moves the eye to the origin.
Mat4f mat4LookAt(const Vec3f& eye, const Vec3f& target, const Vec3f& up) {
    Vec3f z = (eye - target).Normalized();
    Vec3f x;
    vec3Cross(&up, &z, &x);
    x = x.Normalized();
    Vec3f y;
    vec3Cross(&z, &x, &y);
    return Mat4f(x.x, x.y, x.z, -vec3Dot(x, eye),
                 y.x, y.y, y.z, -vec3Dot(y, eye),
                 z.x, z.y, z.z, -vec3Dot(z, eye),
                 0.0f, 0.0f, 0.0f, 1.0f);
}

// With left 0 and right 800, x = 0 maps to -1 and x = 800 maps to +1. z = -nearZ maps to -1 and z
// = -farZ to +1.
Mat4f mat4Ortho(float left, float right, float bottom, float top, float nearZ, float farZ) {
    return Mat4f(2.0f / (right - left), 0.0f, 0.0f, -(right + left) / (right - left),
                 0.0f, 2.0f / (top - bottom), 0.0f, -(top + bottom) / (top - bottom),
                 0.0f, 0.0f, -2.0f / (farZ - nearZ), -(farZ + nearZ) / (farZ - nearZ),
                 0.0f, 0.0f, 0.0f, 1.0f);
}
