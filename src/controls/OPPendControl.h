// A pendulum (hair, loose parts): a chain of two masses on two links hung
// from an anchor that follows a marker, under gravity, friction and the
// wind, with a wobble that a strong up-down swing sets off. Its link ends'
// displacements become two left-right outputs and one up-down output.
#pragma once

#include <cstdint>

#include "controls/MarkerAnchor.h"
#include "foundation/MemoryHooks.h"
#include "foundation/Vector.h"

namespace orvel {

class OPWindControl;

class OPPendControl : public HookAllocated {
public:
    struct Params {
        float gravity = 0.0f;
        float frictionX = 0.0f;
        float frictionY = 0.0f;
        float bRate = 0.0f;         // stiffness of the first link
        float vBound = 0.0f;        // damping of the second link along itself
        std::int32_t udEft = 0;     // the link (0 or 1) whose up-down displacement is output
        float length[2] = {};
        float scaleX[2] = {};
        float scaleY[2] = {};
        float bendSpeed = 0.0f;
        float bendVolume = 0.0f;
    };
    struct State {
        Vec3f op{0.0f, 0.0f, 0.0f}; // anchor
        Vec3f bp[2] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}; // joints
        Vec3f p[2] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};  // masses
        Vec3f pv[2] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}; // velocities
        float ofs = 0.0f;
        float bendR = 0.0f; // wobble phase
        float bendS = 0.0f; // wobble amplitude
    };

    explicit OPPendControl(const Params& params);
    virtual ~OPPendControl();

    // Simulate, then Bend.
    void Update(float x, float y, float* lr0, float* lr1, float* ud, float frames, float scale, float angle);
    void Simulate(float x, float y, float* lr0, float* lr1, float* ud, float frames, float scale, float angle);
    void Bend(float* ud, float* lr0, float* lr1, float frames);
    void Reset() { mAnchor.Reset(); }
    // The wind felt from now on (not owned), or null.
    void SetWind(const OPWindControl* wind) { mWind = wind; }
    void LoadState(const State& state);
    void SaveState(State& state) const;
    // Whether every moving quantity is a finite number.
    bool IsFinite() const;

private:
    float mGravity;
    float mFrictionX;
    float mFrictionY;
    float mBRate;
    float mVBound;
    std::int32_t mUdEft;
    float mLength[2];
    float mScaleX[2];
    float mScaleY[2];
    float mBendSpeed;
    float mBendVolume;
    MarkerAnchor mAnchor;
    Vec3f mJoint[2];
    Vec3f mMass[2];
    Vec3f mVelocity[2];
    float mRestOffset = 0.0f;
    float mBendPhase = 0.0f;
    float mBendAmplitude = 0.0f;
    const OPWindControl* mWind = nullptr;
};

} // namespace orvel
