/*
 * Converts GL values: it reads the number in an OpenGL ES version string, and clamps
 * float-to-integer casts so NaN, infinities and out-of-range floats give defined results.
 */
#include "ogl/GlNumbers.h"

#include <cmath>
#include <cstring>

float parseOpenGLESVersion(const char* version)
{
    if (version == nullptr)
        return -1.0f;
    const char* found = std::strstr(version, "OpenGL ES");
    if (found == nullptr)
        return -1.0f;
    // Skips the 9 characters of "OpenGL ES", and the ++ below skips the one character after them.
    // Example: "OpenGL ES 3.2" gives 3.2.
    const char* p = found + 9;
    if (*p == '\0')
        return 0.0f;
    ++p;
    // At most a few digits are meaningful; more are ignored so the value
    // stays finite.
    float value = 0.0f;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (digits++ < 6)
            value = value * 10.0f + static_cast<float>(*p - '0');
    }
    if (digits == 0)
        return 0.0f;
    if (*p == '.') {
        float scale = 0.1f;
        for (++p; *p >= '0' && *p <= '9'; ++p) {
            value += scale * static_cast<float>(*p - '0');
            scale *= 0.1f;
        }
    }
    return value;
}

int glIntFromFloat(float value)
{
    const float limit = 1073741824.0f;  // 2^30
    // NaN is the only value that compares unequal to itself.
    if (!(value == value))
        return 0;
    if (value > limit)
        return 1 << 30;
    if (value < -limit)
        return -(1 << 30);
    return static_cast<int>(value);
}

int glSizeFromFloat(float value)
{
    int size = glIntFromFloat(value);
    return size < 0 ? 0 : size;
}

unsigned unsignedFromFloat(float value)
{
    // Catches NaN, zero and negatives in one test.
    if (!(value > 0.0f))
        return 0;
    if (value >= 4294967296.0f)
        return 0xFFFFFFFFu;
    return static_cast<unsigned>(value);
}

int nextPowerOfTwo(int value)
{
    if (value <= 0)
        return 0;
    int p = 1;
    // Example: 5 gives 8. Values above 2^30 give 2^30, because the loop stops there.
    while (p < value && p < (1 << 30))
        p <<= 1;
    return p;
}

float finiteOrZero(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}
