// An angle in radians, kept in [0, 2 pi), eased toward commanded targets the
// shorter way round, with a queue of further commands.
#pragma once

#include <deque>

#include "controls/OPCommand.h"
#include "foundation/MemoryHooks.h"
#include "foundation/MotionAllocator.h"

namespace orvel {

// The period and half period as the float arithmetic uses them.
constexpr float ROTATE_TWO_PI = 6.2831855f;
constexpr float ROTATE_PI = 3.1415927f;

class OPRotateControl : public HookAllocated {
public:
    using CommandQueue = std::deque<OPCommand, motion::allocator<OPCommand>>;

    struct State {
        CommandQueue commands;
        int state = 0;
        float value = 0.0f;
        float start = 0.0f;
        float target = 0.0f;
        float power = 0.0f;
        float time = 0.0f;
        float rate = 0.0f;
    };

    OPRotateControl() = default;
    virtual ~OPRotateControl();

    void Update(float frames, float* out);
    // A command whose angle, duration or power is not finite is ignored.
    void PushCommand(float value, float duration, float power, bool queue);
    void Skip();
    bool IsAnimating() const { return mState != 0 || !mCommands.empty(); }
    float GetValue() const { return mValue; }

    void SaveState(State& out) const;
    void LoadState(const State& in);

private:
    CommandQueue mCommands;
    int mState = 0;
    float mValue = 0.0f;
    float mStart = 0.0f;
    float mTarget = 0.0f;
    float mPower = 0.0f;
    float mTime = 0.0f;
    float mRate = 0.0f;
};

} // namespace orvel
