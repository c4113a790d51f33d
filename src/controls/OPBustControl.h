// A bust: one mass on a spring hung from an anchor that follows a marker,
// under gravity and friction; its displacement becomes a left-right and an
// up-down output.
#pragma once

#include "controls/MarkerAnchor.h"
#include "foundation/MemoryHooks.h"
#include "foundation/Vector.h"

namespace orvel {

class OPBustControl : public HookAllocated {
public:
    struct State {
        Vec3f op{0.0f, 0.0f, 0.0f}; // anchor
        Vec3f p{0.0f, 0.0f, 0.0f};  // mass
        Vec3f pv{0.0f, 0.0f, 0.0f}; // velocity
        float ofs = 0.0f;           // up-down displacement at rest
    };

    OPBustControl(float gravity, float spring, float friction, float scaleX, float scaleY);
    virtual ~OPBustControl();

    // One step with the marker at (x, y); the first one after construction
    // or Reset only fixes the anchor's offset from the marker. angle turns
    // the gravity.
    void Update(float x, float y, float* lr, float* ud, float frames, float scale, float angle);
    void Reset() { mAnchor.Reset(); }
    void LoadState(const State& state);
    void SaveState(State& state) const;
    // Whether every moving quantity is a finite number.
    bool IsFinite() const;

private:
    float mGravity;
    float mSpring;
    float mFriction;
    float mScaleX;
    float mScaleY;
    MarkerAnchor mAnchor;
    Vec3f mMass{0.0f, 0.0f, 0.0f};
    Vec3f mVelocity{0.0f, 0.0f, 0.0f};
    float mRestOffset = 0.0f;
};

// True when every component is a finite number.
bool isFiniteVec3(const Vec3f& v);

} // namespace orvel
