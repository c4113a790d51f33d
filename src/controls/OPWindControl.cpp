/*
 * Runs a wind of gusts along x. Start sets the two powers, makes the speed point from the gust
 * start toward the gust end, and resets the spawn clock. Each Update turns the clock into
 * whole-frame spawn attempts, each filling the first free slot on a hit, then moves every active
 * gust and retires those past the end. ForceAt and CountActiveGusts only read the slots.
 */
#include "controls/OPWindControl.h"

#include <cmath>

#include "foundation/ControlMath.h"
#include "foundation/XorShift128Random.h"

namespace orvel {

OPWindControl::~OPWindControl() = default;

void OPWindControl::Start(float powerA, float powerB, float speed)
{
    mPowerA = powerA;
    mPowerB = powerB;
    // With start 10 and end 0 the speed comes out negative, whatever sign the caller gave.
    mSpeed = signf(mGustEnd - mGustStart) * speed;
    mActive = true;
    mSpawnClock = 0.0f;
}

void OPWindControl::Update(float frames)
{
    if (!mActive || !std::isfinite(frames))
        return;
    mSpawnClock += frames;
    unsigned attempts = 0;
    // The clock counts frames owed to spawn attempts: from 0, an update of 2.5 frames makes
    // attempts at 2.5, 1.5 and 0.5, and carries -0.5 into the next update.
    while (mSpawnClock >= 0.0f) {
        if (attempts == MAX_SPAWN_ATTEMPTS) {
            // Keeps the fraction, so that the next update spawns as before.
            mSpawnClock = std::fmod(mSpawnClock, 1.0f) - 1.0f;
            break;
        }
        ++attempts;
        mSpawnClock -= 1.0f;
        if (!(randomFloat() < 0.0625f))
            continue;
        for (Gust& gust : mGusts) {
            if (!gust.active) {
                gust.active = true;
                gust.position = mGustStart;
                gust.power = randomRange(mPowerB, mPowerA);
                break;
            }
        }
    }
    for (Gust& gust : mGusts) {
        if (!gust.active)
            continue;
        gust.position += mSpeed * frames;
        if ((mSpeed > 0.0f && gust.position > mGustEnd) || (mSpeed < 0.0f && gust.position < mGustEnd))
            gust.active = false;
    }
}

float OPWindControl::ForceAt(float x) const
{
    for (const Gust& gust : mGusts) {
        if (gust.active && gust.position - 2.0f * gust.power < x && x < gust.position + 2.0f * gust.power)
            return signf(mSpeed) * gust.power;
    }
    return 0.0f;
}

unsigned OPWindControl::CountActiveGusts() const
{
    unsigned count = 0;
    for (const Gust& gust : mGusts)
        count += gust.active ? 1u : 0u;
    return count;
}

} // namespace orvel
