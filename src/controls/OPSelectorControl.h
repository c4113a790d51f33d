// A selection among options: each option switches a transition control
// (owned by the character player) between an off and an on value. Selections
// can be queued; a running one only counts its time so that the next waits.
#pragma once

#include <cstdint>

#include "controls/EasedQueue.h"
#include "controls/OPCommand.h"
#include "foundation/VectorAllocator.h"

#include <boost/container/vector.hpp>

namespace orvel {

class OPTransitionControl;

class OPSelectorControl {
public:
    struct Option {
        OPTransitionControl* control; // may be null; not owned
        float offValue;
        float onValue;
    };
    using OptionList = boost::container::vector<Option, VectorAllocator<Option>>;
    using CommandQueue = EasedQueue<OPCommand>::CommandQueue;

    // The run-time state only: the options point into one player's controls
    // and stay with each selector.
    struct State {
        EasedQueue<OPCommand> queue;
        std::int32_t selected = 0;
    };

    // Selects option 0 at once.
    explicit OPSelectorControl(const OptionList& options);
    virtual ~OPSelectorControl();

    // Moves every option's control toward its value for index: the selected
    // option to onValue, the others to offValue, each over the share of
    // duration it still has to go.
    void Select(std::int32_t index, float duration, float power);
    // out := the selected index.
    void Update(float frames, float* out);
    // value is truncated to an option index. A command whose value, duration
    // or power is not finite is ignored.
    void PushCommand(float value, float duration, float power, bool queue);
    void Skip();
    bool IsAnimating() const { return mMotion.queue.IsAnimating(); }
    std::int32_t GetSelected() const { return mMotion.selected; }
    const OptionList& GetOptions() const { return mOptions; }

    void SaveState(State& out) const { out = mMotion; }
    void LoadState(const State& in) { mMotion = in; }

private:
    State mMotion;
    OptionList mOptions;
};

} // namespace orvel
