#include "controls/OPSelectorControl.h"

#include <cmath>

#include "controls/OPTransitionControl.h"

namespace orvel {

namespace {

// An option closer than this to its value is left alone.
constexpr float SELECT_EPSILON = 1.1920929e-7f;

} // namespace

OPSelectorControl::OPSelectorControl(const OptionList& options) : mOptions(options)
{
    Select(0, 0.0f, 0.0f);
}

OPSelectorControl::~OPSelectorControl() = default;

void OPSelectorControl::Select(std::int32_t index, float duration, float power)
{
    mSelected = index;
    for (std::size_t i = 0; i < mOptions.size(); ++i) {
        const Option& option = mOptions[i];
        if (option.control == nullptr)
            continue;
        const float target = static_cast<std::int32_t>(i) == mSelected ? option.onValue : option.offValue;
        float current[OPTransitionControl::MAX_CHANNELS];
        option.control->Update(0.0f, current);
        // An option whose two values are equal has no way to go: its share
        // is 0, so it is set at once.
        const float span = option.onValue - option.offValue;
        const float share = span != 0.0f ? std::fabs((current[0] - target) / span) : 0.0f;
        if (option.control->IsAnimating() || std::fabs(current[0] - target) >= SELECT_EPSILON)
            option.control->PushCommand(&target, duration * share, power, false);
    }
}

void OPSelectorControl::Update(float frames, float* out)
{
    for (;;) {
        if (mQueue.state == 0) {
            OPCommand command;
            if (!mQueue.Next(command))
                break;
            Select(truncateToInt(command.target), command.duration, command.power);
            continue;
        }
        if (mQueue.Advance(frames))
            continue;
        break;
    }
    *out = static_cast<float>(mSelected);
}

// A selection never stays for a later one: each replaces what runs unless
// queued.
void OPSelectorControl::PushCommand(float value, float duration, float power, bool queue)
{
    if (!isFiniteCommand(value, duration, power))
        return;
    if (duration <= 0.0f) {
        mQueue.Clear();
        Select(truncateToInt(value), 0.0f, 0.0f);
        return;
    }
    mQueue.Push(OPCommand{value, duration, power}, queue, false);
}

void OPSelectorControl::Skip()
{
    mQueue.Skip([this](const OPCommand& last) { Select(truncateToInt(last.target), 0.0f, 0.0f); },
                [this] { Select(mSelected, 0.0f, 0.0f); });
}

void OPSelectorControl::SaveState(State& out) const
{
    out.queue = mQueue;
    out.selected = mSelected;
}

void OPSelectorControl::LoadState(const State& in)
{
    mQueue = in.queue;
    mSelected = in.selected;
}

} // namespace orvel
