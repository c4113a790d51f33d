// A mouth: a frame set at once plus an eased talk value with a queue of
// further commands. The two are independent.
#pragma once

#include <cstdint>

#include "controls/EasedScalar.h"
#include "foundation/MemoryHooks.h"

namespace orvel {

class OPMouthControl : public HookAllocated {
public:
    using CommandQueue = EasedQueue<OPCommand>::CommandQueue;

    struct State {
        EasedScalar talk;
        std::int32_t frame = 0;
    };

    explicit OPMouthControl(std::int32_t frame) { mMotion.frame = frame; }
    virtual ~OPMouthControl();

    // Advances the talk value by frames; out[0] := the frame, out[1] := the
    // talk value.
    void Update(float frames, float* out);
    // Commands the talk value; a command whose value, duration or power is
    // not finite is ignored.
    void PushCommand(float value, float duration, float power, bool queue);
    void Skip();
    bool IsAnimating() const { return mMotion.talk.IsAnimating(); }
    void SetFrame(std::int32_t frame) { mMotion.frame = frame; }
    std::int32_t GetFrame() const { return mMotion.frame; }

    void SaveState(State& out) const { out = mMotion; }
    void LoadState(const State& in) { mMotion = in; }

private:
    State mMotion;
};

} // namespace orvel
