// What the red-square character's hair shows in a wind, worked out apart
// from the library, for the table of operation arguments: the gusts come
// from the controls' shared generator, seeded with the calendar second of
// its first use, so no value can be written down by hand. The hair is a
// pendulum hung from the origin with no gravity, spring or wobble and a
// sideways friction of 1/2 (tests/support/RedSquareCharacter.h); its first
// link's end moves along x alone, pushed by whatever gust covers it, and
// "hair_lrm" shows where it is. Every step is the library's float
// arithmetic in the same order, so the link's place comes out bit for bit
// the same; only the output's arc tangent is worked out here in double.
// Needs no runtime, for the MSVC-ABI host.
#pragma once

namespace hair_in_the_wind {

// Marsaglia's xorshift128 from the library's three fixed words, the fourth
// the seed, and its floats: the low 23 bits times 2^-23.
class Random {
public:
    explicit Random(unsigned seed) : mX(123456789u), mY(362436069u), mZ(521288629u), mW(seed) {}

    float NextFloat()
    {
        const unsigned t = mX ^ (mX << 11);
        mX = mY;
        mY = mZ;
        mZ = mW;
        mW = mW ^ (mW >> 19) ^ t ^ (t >> 8);
        return static_cast<float>(static_cast<int>(mW & 0x7FFFFFu)) * (1.0f / 8388608.0f);
    }

private:
    unsigned mX, mY, mZ, mW;
};

inline float Sign(float x)
{
    return x >= 0.0f ? 1.0f : -1.0f;
}

// atan by its series, on an argument brought to at most tan(pi / 8).
inline double ArcTangent(double y)
{
    const double quarterPi = 0.78539816339744830962;
    if (y < 0) {
        return -ArcTangent(-y);
    }
    if (y > 1) {
        return 2 * quarterPi - ArcTangent(1 / y);
    }
    if (y > 0.41421356237309504880) {
        return quarterPi + ArcTangent((y - 1) / (y + 1));
    }
    double sum = 0, power = y;
    for (int n = 0; n < 40; ++n) {
        sum += (n % 2 == 0 ? power : -power) / (2 * n + 1);
        power *= y * y;
    }
    return sum;
}

// The output's saturation: slope 1.15 at 0, bounded by +-40.
inline double SoftClamp(float x)
{
    const double k = 0.03926991f;
    return ArcTangent(1.15 * x * k) / k;
}

class Hair {
public:
    enum { kGusts = 128 };

    explicit Hair(unsigned seed) : mRandom(seed) {}

    // The player's StartWind and StopWind, the character's scale being 1.
    void StartWind(float start, float end, float speed, float powerMin, float powerMax)
    {
        if (speed < 0.0f) {
            const float swapped = start;
            start = end;
            end = swapped;
            speed = -speed;
        }
        if (start == end || speed == 0.0f || (powerMin == 0.0f && powerMax == 0.0f)) {
            mWind = false;
            return;
        }
        if (!mWind || start != mStart || end != mEnd) {
            mWind = true;
            mStart = start;
            mEnd = end;
            for (Gust& gust : mGusts) {
                gust.active = false;
            }
        }
        mPowerA = powerMin;
        mPowerB = powerMax;
        mSpeed = Sign(mEnd - mStart) * speed;
        mClock = 0.0f;
    }

    void StopWind() { StartWind(0.0f, 0.0f, 0.0f, 0.0f, 0.0f); }

    // A step of one frame: the wind's spawn attempts and gusts first, then
    // the pendulum (whose first step only takes its place, with 0 frames).
    void Step()
    {
        if (mWind) {
            mClock += 1.0f;
            while (mClock >= 0.0f) {
                mClock -= 1.0f;
                if (mRandom.NextFloat() < 0.0625f) {
                    Spawn();
                }
            }
            for (Gust& gust : mGusts) {
                if (gust.active) {
                    gust.position += mSpeed * 1.0f;
                    if ((mSpeed > 0.0f && gust.position > mEnd) || (mSpeed < 0.0f && gust.position < mEnd)) {
                        gust.active = false;
                    }
                }
            }
        }
        const float frames = mFirst ? 0.0f : 1.0f;
        mFirst = false;
        const float push = mWind ? Push(mPlace) : 0.0f;
        mPushed += push != 0.0f ? 1 : 0;
        mVelocity += push;
        mVelocity -= mVelocity * 0.5f * frames;
        mPlace = mPlace + frames * mVelocity;
    }

    // "hair_lrm" as the library works it out, up to the last bits of the
    // arc tangent; the dead zone may take an output this small to 0.
    double Output() const { return SoftClamp(mPlace); }
    static bool InDeadZone(double output) { return output <= 0.01 && output >= -0.01; }
    // The frames in which a gust pushed the link's end.
    int Pushed() const { return mPushed; }

private:
    struct Gust {
        bool active;
        float position;
        float power;
    };

    void Spawn()
    {
        for (Gust& gust : mGusts) {
            if (!gust.active) {
                gust.active = true;
                gust.position = mStart;
                gust.power = (mPowerA - mPowerB) * mRandom.NextFloat() + mPowerB;
                return;
            }
        }
    }

    float Push(float x) const
    {
        for (const Gust& gust : mGusts) {
            if (gust.active && gust.position - 2.0f * gust.power < x && x < gust.position + 2.0f * gust.power) {
                return Sign(mSpeed) * gust.power;
            }
        }
        return 0.0f;
    }

    Random mRandom;
    bool mWind = false;
    float mStart = 0.0f, mEnd = 0.0f, mPowerA = 0.0f, mPowerB = 0.0f, mSpeed = 0.0f, mClock = 0.0f;
    Gust mGusts[kGusts] = {};
    bool mFirst = true;
    float mPlace = 0.0f;
    float mVelocity = 0.0f;
    int mPushed = 0;
};

} // namespace hair_in_the_wind
