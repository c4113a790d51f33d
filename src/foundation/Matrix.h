// 4x4 float matrix of the projection chain, stored column by column as
// OpenGL takes it: element (row, col) lies at index col * 4 + row.
#pragma once

#include "foundation/Vector.h"

struct Mat4f {
    float m[16];

    Mat4f() = default;

    // The values are given row by row, as a matrix is written.
    Mat4f(float r0c0, float r0c1, float r0c2, float r0c3, float r1c0, float r1c1, float r1c2, float r1c3,
          float r2c0, float r2c1, float r2c2, float r2c3, float r3c0, float r3c1, float r3c2, float r3c3);

    void Set(int row, int col, float v) { m[col * 4 + row] = v; }
    float Get(int row, int col) const { return m[col * 4 + row]; }

    Vec4f Row(int row) const { return Vec4f(m[row], m[4 + row], m[8 + row], m[12 + row]); }
    Vec4f Column(int col) const { return Vec4f(m[col * 4], m[col * 4 + 1], m[col * 4 + 2], m[col * 4 + 3]); }

    Mat4f operator*(const Mat4f& b) const;
    Vec4f operator*(const Vec4f& v) const;
};

Mat4f mat4Identity();
Mat4f mat4Scale(float sx, float sy, float sz);
Mat4f mat4LookAt(const Vec3f& eye, const Vec3f& target, const Vec3f& up);
Mat4f mat4Ortho(float left, float right, float bottom, float top, float nearZ, float farZ);
