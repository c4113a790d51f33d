/*
 * Simulates two chained masses hung from an anchor that Follow moves with x and y. Simulate moves
 * the anchor and rebuilds the joints straight below it. It then integrates each mass in turn and
 * writes its offset from its joint. Bend afterwards adds an opposite wobble to the two left-right
 * outputs. The first link pulls like a spring, while the second is snapped back to its length.
 */
#include "controls/OPPendControl.h"

#include <algorithm>
#include <cmath>

#include "controls/OPBustControl.h"
#include "controls/OPWindControl.h"
#include "controls/OPRotateControl.h"
#include "foundation/ControlMath.h"

namespace orvel {

namespace {

// The point length straight down along +y from top, where a link hangs at rest.
Vec3f below(const Vec3f& top, float length)
{
    return Vec3f(top.x, top.y + length, top.z);
}

} // namespace

OPPendControl::OPPendControl(const Params& params)
    : mGravity(params.gravity), mFrictionX(params.frictionX), mFrictionY(params.frictionY), mBRate(params.bRate),
      mVBound(params.vBound), mUdEft(params.udEft), mBendSpeed(params.bendSpeed), mBendVolume(params.bendVolume)
{
    for (int i = 0; i < 2; ++i) {
        mLength[i] = params.length[i];
        mScaleX[i] = params.scaleX[i];
        mScaleY[i] = params.scaleY[i];
        // Each joint hangs below the one before, so the chain starts at rest with each mass on its
        // joint and no velocity.
        mJoint[i] = below(i == 0 ? mAnchor.position : mJoint[0], mLength[i]);
        mMass[i] = mJoint[i];
        mVelocity[i] = Vec3f::Zero();
    }
}

OPPendControl::~OPPendControl() = default;

void OPPendControl::Update(float x, float y, float* lr0, float* lr1, float* ud, float frames, float scale,
                           float angle)
{
    Simulate(x, y, lr0, lr1, ud, frames, scale, angle);
    Bend(ud, lr0, lr1, frames);
}

void OPPendControl::Simulate(float x, float y, float* lr0, float* lr1, float* ud, float frames, float scale,
                             float angle)
{
    // The joints are rebuilt from the moved anchor every update, so they stay a fixed hang below
    // it whatever the masses do.
    mAnchor.Follow(x, y);
    for (int i = 0; i < 2; ++i)
        mJoint[i] = below(i == 0 ? mAnchor.position : mJoint[0], mLength[i]);
    // Gravity points along (sin angle, cos angle), so angle 0 pulls along +y, the way below hangs
    // the links.
    const Vec3f g(std::sin(angle), std::cos(angle), 0.0f);

    float* const lr[2] = {lr0, lr1};
    for (int i = 0; i < 2; ++i) {
        // The second link hangs from the first mass as already moved this update, not from its
        // joint, so the chain swings together.
        const Vec3f base = i == 0 ? mAnchor.position : mMass[0];
        const float length = mLength[i];
        Vec3f& mass = mMass[i];
        Vec3f& velocity = mVelocity[i];

        const Vec3f d = base - mass;
        const float distanceSq = vec3LengthSq(d);
        const float distance = std::sqrt(distanceSq);
        // Only a stretched link acts; the distance guard keeps the division that makes n away from
        // zero.
        if (distanceSq > length * length && distance > 0.015625f) {
            const Vec3f n = d / distance;
            if (i == 1) {
                // The second link is pulled back to its length at once.
                const float stretch = distance - length;
                mass = Vec3f(mass.x + stretch * n.x, mass.y + stretch * n.y, mass.z + stretch * n.z);
                // Removes the part of the velocity along the link, scaled by mVBound and frames:
                // mVBound 1 with frames 1 removes all of it.
                const float bound = -vec3Dot(n, velocity) * mVBound * frames;
                velocity = Vec3f(velocity.x + bound * n.x, velocity.y + bound * n.y, velocity.z + bound * n.z);
            } else {
                // A spring pull toward the base that grows with the stretch: stretch 2, mBRate 0.1
                // and frames 1 add 0.2 along n.
                const float pull = (distance - length) * mBRate * frames;
                velocity = Vec3f(velocity.x + pull * n.x, velocity.y + pull * n.y, velocity.z + pull * n.z);
            }
        }
        const float gravity = mGravity * frames;
        velocity = Vec3f(velocity.x + gravity * g.x, velocity.y + gravity * g.y, velocity.z + gravity * g.z);
        // Wind acts along x only and is added without scaling by frames.
        if (mWind != nullptr)
            velocity.x += mWind->ForceAt(mass.x);
        // Friction takes a share per frame on x and y; z is not damped.
        velocity.x -= velocity.x * mFrictionX * frames;
        velocity.y -= velocity.y * mFrictionY * frames;
        // The position moves by the velocity just updated.
        mass = Vec3f(mass.x + frames * velocity.x, mass.y + frames * velocity.y, mass.z + frames * velocity.z);

        // e is the mass's offset from its joint. The left-right output is its x part negated and
        // scaled. The up-down output, for link mUdEft only, is its y part measured from
        // mRestOffset.
        const Vec3f e = mJoint[i] - mass;
        *lr[i] = softClamp(-e.x * mScaleX[i] * scale);
        if (i == mUdEft)
            *ud = softClamp((mRestOffset - e.y) * mScaleY[i] * scale);
    }
}

void OPPendControl::Bend(float* ud, float* lr0, float* lr1, float frames)
{
    // The wobble amplitude rises toward 1 while |ud| is above 28 and falls toward 0 otherwise, by
    // 1/32 per frame, so a full swing takes 32 frames.
    if (std::fabs(*ud) > 28.0f)
        mBendAmplitude = std::min(mBendAmplitude + frames / 32.0f, 1.0f);
    else
        mBendAmplitude = std::max(mBendAmplitude - frames / 32.0f, 0.0f);
    // The phase advances faster with a larger amplitude and fmod wraps it by one period so it
    // cannot grow without bound.
    mBendPhase = std::fmod(mBendSpeed * mBendAmplitude * frames + mBendPhase, ROTATE_TWO_PI);
    // The same amount is added to one left-right output and taken from the other.
    const float w = std::sin(mBendPhase) * mBendAmplitude * mBendVolume;
    *lr1 += w;
    *lr0 -= w;
}

void OPPendControl::LoadState(const State& state)
{
    // Only the anchor position is restored; IsFinite also checks the anchor offset, which the
    // state does not carry.
    mAnchor.position = state.op;
    for (int i = 0; i < 2; ++i) {
        mJoint[i] = state.bp[i];
        mMass[i] = state.p[i];
        mVelocity[i] = state.pv[i];
    }
    mRestOffset = state.ofs;
    mBendPhase = state.bendR;
    mBendAmplitude = state.bendS;
}

void OPPendControl::SaveState(State& state) const
{
    state.op = mAnchor.position;
    for (int i = 0; i < 2; ++i) {
        state.bp[i] = mJoint[i];
        state.p[i] = mMass[i];
        state.pv[i] = mVelocity[i];
    }
    state.ofs = mRestOffset;
    state.bendR = mBendPhase;
    state.bendS = mBendAmplitude;
}

// Checks the joints, masses, velocities, anchor and wobble; the fixed parameters are not checked.
bool OPPendControl::IsFinite() const
{
    for (int i = 0; i < 2; ++i) {
        if (!isFiniteVec3(mJoint[i]) || !isFiniteVec3(mMass[i]) || !isFiniteVec3(mVelocity[i]))
            return false;
    }
    return isFiniteVec3(mAnchor.position) && std::isfinite(mAnchor.offset.x) && std::isfinite(mAnchor.offset.y) &&
           std::isfinite(mBendPhase) && std::isfinite(mBendAmplitude);
}

} // namespace orvel
