// An eye: a look value moved along the routes of its graph, eased, with
// random blinks on top. A blink closes the eye over the frames beginFrame to
// endFrame and opens it again; while the look value lies in that range the
// output blends the two.
#pragma once

#include <cstdint>

#include "controls/OPGraph.h"
#include "controls/OPPathMotion.h"
#include "foundation/MemoryHooks.h"

namespace orvel {

class OPEyeControl : public HookAllocated {
public:
    // The look motion only: the blink phase stays with each control.
    using State = OPPathMotion::State;

    // What the character data gives an eye.
    struct Param {
        std::int32_t beginFrame = 0;
        std::int32_t endFrame = 0;
        float blinkIntervalMin = 0.0f;
        float blinkIntervalMax = 0.0f;
        float blinkFrameCount = 0.0f;
        float blinkEnabled = 0.0f; // 1 or 0
        OPGraph graph;
    };

    enum BlinkState { BLINK_OPEN = 0, BLINK_CLOSING = 10, BLINK_CLOSED = 11, BLINK_OPENING = 12 };

    // A blink takes this many state changes at most, so one update blinks
    // at most once however large its step.
    enum { MAX_BLINK_ACTIONS = 5 };

    // Whether a blink of that many frames can run: a positive number.
    static bool CanBlink(float blinkFrameCount);

    // Without a usable blink frame count the eye never blinks. The first
    // pause before a blink is drawn here, from the shared generator.
    explicit OPEyeControl(const Param& param);
    virtual ~OPEyeControl();

    // Advances the look and the blink by frames; *out := the blended value
    // (the look value when the blink range is empty). A step that is no
    // number moves nothing.
    void Update(float frames, float* out);
    void PushCommand(float target, float duration, float power, bool queue)
    {
        mMotion.PushCommand(target, duration, power, queue);
    }
    // Settles the look; the blink goes on.
    void Skip() { mMotion.Skip(); }
    bool IsAnimating() const { return mMotion.IsAnimating(); }
    float RandomBlinkInterval() const;

    const OPGraph& GetGraph() const { return mMotion.GetGraph(); }
    bool IsBlinkEnabled() const { return mBlinkEnabled != 0.0f; }
    int GetBlinkState() const { return mBlinkState; }
    float GetBlinkValue() const { return mBlinkValue; }

    void SaveState(State& out) const { mMotion.SaveState(out); }
    void LoadState(const State& in) { mMotion.LoadState(in); }

private:
    void Blink(float frames, float range);

    OPPathMotion mMotion;
    std::int32_t mBeginFrame;
    std::int32_t mEndFrame;
    float mBlinkIntervalMin;
    float mBlinkIntervalMax;
    float mBlinkFrameCount;
    float mBlinkEnabled;
    int mBlinkState = BLINK_OPEN;
    float mBlinkValue;
    float mBlinkTimer;
};

} // namespace orvel
