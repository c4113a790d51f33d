// Pushing the swinging parts from outside: the wind of gusts the pendulums
// feel, the outer force per family that drifts its markers, and the outer
// rotation that turns the markers and the gravity.
#include <cmath>
#include <cstring>
#include <utility>

#include "OrvelDriver/MOrvelPlayer.h"
#include "controls/EasedProgress.h"
#include "controls/OPWindControl.h"

namespace {

// The family of an outer-force target (exact, case-sensitive), or -1.
int outerForceFamily(const char* target)
{
    if (target == nullptr)
        return -1;
    if (std::strcmp(target, "bust") == 0)
        return MOrvelPlayer::OUTER_FORCE_BUST;
    if (std::strcmp(target, "hair") == 0)
        return MOrvelPlayer::OUTER_FORCE_HAIR;
    if (std::strcmp(target, "parts") == 0)
        return MOrvelPlayer::OUTER_FORCE_PARTS;
    return -1;
}

} // namespace

void MOrvelPlayer::StartWind(float start, float end, float speed, float powerMin, float powerMax)
{
    if (speed < 0.0f) {
        std::swap(start, end);
        speed = -speed;
    }
    // In character units; a non-finite argument, or a character scale so
    // small that they overflow, stops the wind like the degenerate calls.
    const float gustStart = start / mCharaScale;
    const float gustEnd = end / mCharaScale;
    const float gustSpeed = speed / mCharaScale;
    const bool finite = std::isfinite(gustStart) && std::isfinite(gustEnd) && std::isfinite(gustSpeed) &&
                        std::isfinite(powerMin) && std::isfinite(powerMax);
    if (!finite || start == end || speed == 0.0f || (powerMin == 0.0f && powerMax == 0.0f)) {
        delete mWindControl;
        mWindControl = nullptr;
        // A copy of this player must not bring back the stopped wind.
        mWindStart = mWindEnd = mWindSpeed = mWindPowerMin = mWindPowerMax = 0.0f;
        return;
    }
    // Compared with the control's own ends: the stored arguments may have
    // been copied from another player.
    if (mWindControl == nullptr || mWindControl->GetGustStart() != gustStart ||
        mWindControl->GetGustEnd() != gustEnd) {
        delete mWindControl;
        mWindControl = new orvel::OPWindControl(gustStart, gustEnd);
    }
    mWindStart = start;
    mWindEnd = end;
    mWindSpeed = speed;
    mWindPowerMin = powerMin;
    mWindPowerMax = powerMax;
    if (mWindControl != nullptr)
        mWindControl->Start(powerMin, powerMax, gustSpeed);
}

void MOrvelPlayer::StopWind()
{
    StartWind(0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
}

void MOrvelPlayer::SetOuterForce(const char* target, float x, float y, float time, float easing)
{
    APILogScope scope(*this, apilog::Operation::SetOuterForce, {target, x, y, time, easing});
    // A null target acts as the empty one, which is how it is recorded.
    mCommandPending = true;
    const int family = outerForceFamily(target);
    if (family < 0)
        return;
    const float values[2] = {x, y};
    mOuterForceControls[family]->PushCommand(values, time, orvel::easingToPower(easing), mQueuing);
}

void MOrvelPlayer::SetOuterForce(const string& target, float x, float y, float time, float easing)
{
    SetOuterForce(target.c_str(), x, y, time, easing);
}

Vec2f MOrvelPlayer::GetOuterForce(const char* target) const
{
    const int family = outerForceFamily(target);
    if (family < 0)
        return Vec2f(0.0f, 0.0f);
    float values[orvel::OPTransitionControl::MAX_CHANNELS];
    mOuterForceControls[family]->GetValues(values);
    return Vec2f(values[0], values[1]);
}

Vec2f MOrvelPlayer::GetOuterForce(const string& target) const
{
    return GetOuterForce(target.c_str());
}

void MOrvelPlayer::SetOuterRot(float rot, float time, float easing)
{
    APILogScope scope(*this, apilog::Operation::SetOuterRot, {rot, time, easing});
    mCommandPending = true;
    mOuterRotControl->PushCommand(rot, time, orvel::easingToPower(easing), mQueuing);
}

float MOrvelPlayer::GetOuterRot() const
{
    return mOuterRotControl->GetValue();
}

Vec2f MOrvelPlayer::GetOuterOffset(std::uint32_t family) const
{
    return family < OUTER_FORCE_COUNT ? mOuterForces[family] : Vec2f(0.0f, 0.0f);
}

void MOrvelPlayer::ProcessWindControl(float frames)
{
    if (mWindControl != nullptr)
        mWindControl->Update(frames);
}

void MOrvelPlayer::ProcessOuterControl(float frames)
{
    // A non-finite step would leave the offsets non-finite until Skip.
    if (!std::isfinite(frames))
        return;
    for (int i = 0; i < OUTER_FORCE_COUNT; ++i) {
        float values[orvel::OPTransitionControl::MAX_CHANNELS];
        mOuterForceControls[i]->Update(frames, values);
        mOuterForces[i] += Vec2f(values[0], values[1]) * frames;
    }
    float angle = 0.0f;
    mOuterRotControl->Update(frames, &angle);
}

void MOrvelPlayer::SkipOuterControl()
{
    for (int i = 0; i < OUTER_FORCE_COUNT; ++i) {
        mOuterForceControls[i]->Skip();
        mOuterForces[i] = Vec2f(0.0f, 0.0f);
    }
    mOuterRotControl->Skip();
}
