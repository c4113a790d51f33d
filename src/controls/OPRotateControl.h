// An angle in radians, kept in [0, 2 pi), eased toward commanded targets the
// shorter way round, with a queue of further commands.
#pragma once

#include "controls/EasedScalar.h"
#include "foundation/MemoryHooks.h"

namespace orvel {

// The period and half period as the float arithmetic uses them.
constexpr float ROTATE_TWO_PI = 6.2831855f;
constexpr float ROTATE_PI = 3.1415927f;

class OPRotateControl : public HookAllocated {
public:
    using CommandQueue = EasedQueue<OPCommand>::CommandQueue;
    using State = EasedScalar;

    OPRotateControl() = default;
    virtual ~OPRotateControl();

    void Update(float frames, float* out);
    // A command whose angle, duration or power is not finite is ignored.
    void PushCommand(float value, float duration, float power, bool queue);
    void Skip();
    bool IsAnimating() const { return mAngle.IsAnimating(); }
    float GetValue() const { return mAngle.value; }

    void SaveState(State& out) const { out = mAngle; }
    void LoadState(const State& in) { mAngle = in; }

private:
    EasedScalar mAngle;
};

} // namespace orvel
