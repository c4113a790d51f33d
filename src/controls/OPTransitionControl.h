// One to four channels eased together toward commanded targets, with a
// queue of further commands.
#pragma once

#include <deque>

#include "controls/OPCommand.h"
#include "foundation/MemoryHooks.h"
#include "foundation/MotionAllocator.h"

namespace orvel {

class OPTransitionControl : public HookAllocated {
public:
    enum : unsigned { MAX_CHANNELS = 4 };
    using CommandQueue = std::deque<OPCommand2, motion::allocator<OPCommand2>>;

    // Everything that moves, for copying the control's run-time state to a
    // control of another player.
    struct State {
        CommandQueue commands;
        int state = 0;
        float value[MAX_CHANNELS] = {};
        float start[MAX_CHANNELS] = {};
        float target[MAX_CHANNELS] = {};
        float power = 1.0f;
        float time = 0.0f;
        float rate = 0.0f;
    };

    // channelCount is clamped to 1..4; every channel starts at 0.
    explicit OPTransitionControl(unsigned channelCount);
    virtual ~OPTransitionControl();

    unsigned GetChannelCount() const { return mChannelCount; }

    // Advances by frames and writes the channel values to out.
    void Update(float frames, float* out);
    // values: one float per channel. A command whose duration, power or any
    // value is not finite is ignored.
    void PushCommand(const float* values, float duration, float power, bool queue);
    void Skip();
    bool IsAnimating() const { return mState != 0 || !mCommands.empty(); }
    void GetValues(float* out) const;

    void SaveState(State& out) const;
    void LoadState(const State& in);

private:
    void Start(const OPCommand2& command);
    void SetAll(float* channels, const float* values);

    CommandQueue mCommands;
    unsigned mChannelCount;
    int mState = 0;
    float mValue[MAX_CHANNELS] = {};
    float mStart[MAX_CHANNELS] = {};
    float mTarget[MAX_CHANNELS] = {};
    float mPower = 1.0f;
    float mTime = 0.0f;
    float mRate = 0.0f;
};

} // namespace orvel
