// An eyebrow: its frame value moves along the routes of its graph, eased.
#pragma once

#include "controls/OPGraph.h"
#include "controls/OPPathMotion.h"
#include "foundation/MemoryHooks.h"

namespace orvel {

class OPEyebrowControl : public HookAllocated {
public:
    using State = OPPathMotion::State;

    OPEyebrowControl(const OPGraph& graph, float beginFrame) : mMotion(graph, beginFrame) {}
    virtual ~OPEyebrowControl();

    // Advances by frames; *out := the frame value.
    void Update(float frames, float* out) { *out = mMotion.Update(frames); }
    void PushCommand(float target, float duration, float power, bool queue)
    {
        mMotion.PushCommand(target, duration, power, queue);
    }
    void Skip() { mMotion.Skip(); }
    bool IsAnimating() const { return mMotion.IsAnimating(); }
    const OPGraph& GetGraph() const { return mMotion.GetGraph(); }

    void SaveState(State& out) const { mMotion.SaveState(out); }
    void LoadState(const State& in) { mMotion.LoadState(in); }

private:
    OPPathMotion mMotion;
};

} // namespace orvel
