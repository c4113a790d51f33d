// A mouth: a frame set at once plus an eased talk value with a queue of
// further commands. The two are independent.
#pragma once

#include <cstdint>
#include <deque>

#include "controls/OPCommand.h"
#include "foundation/MemoryHooks.h"
#include "foundation/MotionAllocator.h"

namespace orvel {

class OPMouthControl : public HookAllocated {
public:
    using CommandQueue = std::deque<OPCommand, motion::allocator<OPCommand>>;

    struct State {
        CommandQueue commands;
        int state = 0;
        std::int32_t frame = 0;
        float value = 0.0f;
        float start = 0.0f;
        float target = 0.0f;
        float power = 0.0f;
        float time = 0.0f;
        float rate = 0.0f;
    };

    explicit OPMouthControl(std::int32_t frame) : mFrame(frame) {}
    virtual ~OPMouthControl();

    // Advances the talk value by frames; out[0] := the frame, out[1] := the
    // talk value.
    void Update(float frames, float* out);
    // Commands the talk value; a command whose value, duration or power is
    // not finite is ignored.
    void PushCommand(float value, float duration, float power, bool queue);
    void Skip();
    bool IsAnimating() const { return mState != 0 || !mCommands.empty(); }
    void SetFrame(std::int32_t frame) { mFrame = frame; }
    std::int32_t GetFrame() const { return mFrame; }

    void SaveState(State& out) const;
    void LoadState(const State& in);

private:
    CommandQueue mCommands;
    int mState = 0;
    std::int32_t mFrame;
    float mValue = 0.0f;
    float mStart = 0.0f;
    float mTarget = 0.0f;
    float mPower = 0.0f;
    float mTime = 0.0f;
    float mRate = 0.0f;
};

} // namespace orvel
