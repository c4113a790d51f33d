/*
 * Steps the bust's spring-mass model. The anchor follows the marker, then the mass's velocity and
 * position advance, and the scaled displacement becomes two soft-clamped outputs. Saved and loaded
 * state holds the anchor position, mass, velocity and rest offset, but not the anchor's offset
 * from the marker.
 */
#include "controls/OPBustControl.h"

#include <cmath>

#include "foundation/ControlMath.h"

namespace orvel {

OPBustControl::OPBustControl(float gravity, float spring, float friction, float scaleX, float scaleY)
    : mGravity(gravity), mSpring(spring), mFriction(friction), mScaleX(scaleX), mScaleY(scaleY)
{
}

OPBustControl::~OPBustControl() = default;

void OPBustControl::Update(float x, float y, float* lr, float* ud, float frames, float scale, float angle)
{
    mAnchor.Follow(x, y);
    // Angle 0 gives g = (0, 1, 0), pure +y; angle pi/2 gives (1, 0, 0).
    const Vec3f g(std::sin(angle), std::cos(angle), 0.0f);

    // Semi-implicit Euler: the velocity first, the position with the new one.
    Vec3f p = mAnchor.position - mMass;
    // Each coefficient is scaled by the step's frames, so a 2-frame step pushes twice as hard as a
    // 1-frame step.
    const float spring = mSpring * frames;
    const float gravity = mGravity * frames;
    const float friction = mFriction * frames;
    mVelocity = Vec3f(mVelocity.x + spring * p.x, mVelocity.y + spring * p.y, mVelocity.z + spring * p.z);
    mVelocity = Vec3f(mVelocity.x + gravity * g.x, mVelocity.y + gravity * g.y, mVelocity.z + gravity * g.z);
    mVelocity = Vec3f(mVelocity.x - friction * mVelocity.x, mVelocity.y - friction * mVelocity.y,
                      mVelocity.z - friction * mVelocity.z);
    mMass = Vec3f(mMass.x + frames * mVelocity.x, mMass.y + frames * mVelocity.y, mMass.z + frames * mVelocity.z);

    // The displacement is measured again after the move, so the outputs follow the new mass
    // position.
    p = mAnchor.position - mMass;
    p = Vec3f(p.x * scale, p.y * scale, p.z * scale);
    *lr = softClamp(-p.x * mScaleX);
    *ud = softClamp((-p.y - mRestOffset) * mScaleY);
}

void OPBustControl::LoadState(const State& state)
{
    mAnchor.position = state.op;
    mMass = state.p;
    mVelocity = state.pv;
    mRestOffset = state.ofs;
}

void OPBustControl::SaveState(State& state) const
{
    state.op = mAnchor.position;
    state.p = mMass;
    state.pv = mVelocity;
    state.ofs = mRestOffset;
}

bool OPBustControl::IsFinite() const
{
    // The anchor offset is checked too, since Follow adds it to the position every step.
    return isFiniteVec3(mAnchor.position) && isFiniteVec3(mMass) && isFiniteVec3(mVelocity) &&
           std::isfinite(mAnchor.offset.x) && std::isfinite(mAnchor.offset.y);
}

bool isFiniteVec3(const Vec3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace orvel
