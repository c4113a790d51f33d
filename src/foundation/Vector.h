// Small value types for points and vectors, all in 32-bit floats.
#pragma once

#include <cmath>

// A plain pair with no invariants; every operator builds a new value, so results never alias their
// operands.
template <class T>
struct Vec2 {
    T x;
    T y;

    // Defaulted, so a default-initialized Vec2 leaves x and y indeterminate, while
    // value-initialization such as Vec2f{} zeroes them.
    Vec2() = default;
    constexpr Vec2(T x_, T y_) : x(x_), y(y_) {}

    void Set(T x_, T y_) {
        x = x_;
        y = y_;
    }

    Vec2 operator+(const Vec2& v) const { return Vec2(x + v.x, y + v.y); }
    Vec2 operator-(const Vec2& v) const { return Vec2(x - v.x, y - v.y); }
    Vec2 operator-() const { return Vec2(-x, -y); }
    Vec2 operator*(T s) const { return Vec2(x * s, y * s); }
    Vec2 operator/(T s) const { return Vec2(x / s, y / s); }

    // Built first, then stored, so an operand may be this vector itself.
    Vec2& operator+=(const Vec2& v) { return *this = *this + v; }
    Vec2& operator-=(const Vec2& v) { return *this = *this - v; }
    Vec2& operator*=(T s) { return *this = *this * s; }

    // Exact comparison with no tolerance: -0.0f equals 0.0f, and a vector holding NaN is unequal
    // even to itself.
    bool operator==(const Vec2& v) const { return x == v.x && y == v.y; }
    bool operator!=(const Vec2& v) const { return !(*this == v); }
};

typedef Vec2<float> Vec2f;

struct Vec3f {
    float x;
    float y;
    float z;

    Vec3f() = default;
    constexpr Vec3f(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    Vec3f operator-(const Vec3f& v) const { return Vec3f(x - v.x, y - v.y, z - v.z); }
    Vec3f operator/(float s) const { return Vec3f(x / s, y / s, z / s); }

    // Euclidean length; for (3, 4, 0) it is 5.
    float Length() const { return std::sqrt(x * x + y * y + z * z); }

    // The zero vector stays zero instead of becoming NaN.
    Vec3f Normalized() const {
        // For example (0, 3, 4) has length 5 and normalizes to (0, 0.6, 0.8).
        float length = Length();
        if (length > 0.0f)
            return *this / length;
        return Zero();
    }

    static constexpr Vec3f Zero() { return Vec3f(0.0f, 0.0f, 0.0f); }
};

struct Vec4f {
    float x;
    float y;
    float z;
    float w;

    Vec4f() = default;
    constexpr Vec4f(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    // Sum of the four products; (1, 2, 3, 4) with (1, 1, 1, 1) gives 10.
    float Dot(const Vec4f& v) const { return x * v.x + y * v.y + z * v.z + w * v.w; }
};

// Same value as Vec3f::Zero(); inline constexpr gives one definition shared by every translation
// unit.
inline constexpr Vec3f vec3Zero(0.0f, 0.0f, 0.0f);
inline constexpr Vec3f vec3UnitX(1.0f, 0.0f, 0.0f);
inline constexpr Vec3f vec3UnitY(0.0f, 1.0f, 0.0f);
