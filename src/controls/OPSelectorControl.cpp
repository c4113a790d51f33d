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
    mMotion.selected = index;
    for (std::size_t i = 0; i < mOptions.size(); ++i) {
        const Option& option = mOptions[i];
        if (option.control == nullptr)
            continue;
        const float target = static_cast<std::int32_t>(i) == mMotion.selected ? option.onValue : option.offValue;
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
        if (mMotion.queue.state == 0) {
            OPCommand command;
            if (!mMotion.queue.Next(command))
                break;
            Select(truncateToInt(command.target), command.duration, command.power);
            continue;
        }
        if (mMotion.queue.Advance(frames))
            continue;
        break;
    }
    *out = static_cast<float>(mMotion.selected);
}

// A selection never stays for a later one: each replaces what runs unless
// queued.
void OPSelectorControl::PushCommand(float value, float duration, float power, bool queue)
{
    if (!isFiniteCommand(value, duration, power))
        return;
    if (duration <= 0.0f) {
        mMotion.queue.Clear();
        Select(truncateToInt(value), 0.0f, 0.0f);
        return;
    }
    mMotion.queue.Push(OPCommand{value, duration, power}, queue, false);
}

void OPSelectorControl::Skip()
{
    mMotion.queue.Skip([this](const OPCommand& last) { Select(truncateToInt(last.target), 0.0f, 0.0f); },
                       [this] { Select(mMotion.selected, 0.0f, 0.0f); });
}

} // namespace orvel
