// A wind of random gusts that travel from a start to an end position along
// x and push whatever lies within twice their power of them.
#pragma once

#include "foundation/MemoryHooks.h"

namespace orvel {

class OPWindControl : public HookAllocated {
public:
    enum : unsigned { GUST_COUNT = 128 };
    // Spawn attempts of one update; the rest of a longer update is dropped
    // (the slots are long full by then).
    enum : unsigned { MAX_SPAWN_ATTEMPTS = 16 * GUST_COUNT };

    struct Gust {
        bool active = false;
        float position = 0.0f;
        float power = 0.0f;
    };

    OPWindControl(float start, float end) : mGustStart(start), mGustEnd(end) {}
    virtual ~OPWindControl();

    // Gusts already in flight go on; the speed is signed toward the end.
    void Start(float powerA, float powerB, float speed);
    // Spawns gusts (one attempt per whole frame, probability 1/16 each) and
    // moves every gust. A non-finite frame count changes nothing.
    void Update(float frames);
    // The push of the first gust in slot order that covers x, signed with
    // the speed; 0 when none does.
    float ForceAt(float x) const;

    float GetGustStart() const { return mGustStart; }
    float GetGustEnd() const { return mGustEnd; }
    float GetSpeed() const { return mSpeed; }
    bool IsActive() const { return mActive; }
    unsigned CountActiveGusts() const;

private:
    float mGustStart;
    float mGustEnd;
    bool mActive = false;
    float mPowerA = 1.0f;
    float mPowerB = 0.0f;
    float mSpeed = 0.0f;
    float mSpawnClock = 0.0f;
    Gust mGusts[GUST_COUNT];
};

} // namespace orvel
