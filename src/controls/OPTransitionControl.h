// One to four channels eased together toward commanded targets, with a
// queue of further commands.
#pragma once

#include "controls/EasedQueue.h"
#include "controls/OPCommand.h"
#include "foundation/MemoryHooks.h"

namespace orvel {

class OPTransitionControl : public HookAllocated {
public:
    enum : unsigned { MAX_CHANNELS = 4 };
    using CommandQueue = EasedQueue<OPCommand2>::CommandQueue;

    // Everything that moves, for copying the control's run-time state to a
    // control of another player.
    struct State {
        EasedQueue<OPCommand2> queue;
        float value[MAX_CHANNELS] = {};
        float start[MAX_CHANNELS] = {};
        float target[MAX_CHANNELS] = {};
        float power = 1.0f;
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
    bool IsAnimating() const { return mMotion.queue.IsAnimating(); }
    void GetValues(float* out) const;

    void SaveState(State& out) const;
    void LoadState(const State& in);

private:
    void SetAll(float* channels, const float* values);

    unsigned mChannelCount;
    State mMotion;
};

} // namespace orvel
