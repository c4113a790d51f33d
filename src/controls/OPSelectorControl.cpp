#include "controls/OPSelectorControl.h"

#include <cmath>

#include "controls/EasedProgress.h"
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
        if (mState == 0) {
            if (mCommands.empty())
                break;
            const OPCommand command = mCommands.front();
            mCommands.pop_front();
            Select(truncateToInt(command.target), command.duration, command.power);
            mRate = 1.0f / command.duration;
            mTime = 0.0f;
            mState = 1;
            continue;
        }
        if (advanceProgress(&mTime, frames, mRate)) {
            mState = 0;
            continue;
        }
        break;
    }
    *out = static_cast<float>(mSelected);
}

void OPSelectorControl::PushCommand(float value, float duration, float power, bool queue)
{
    if (!isFiniteCommand(value, duration, power))
        return;
    if (duration <= 0.0f) {
        mCommands.clear();
        mState = 0;
        Select(truncateToInt(value), 0.0f, 0.0f);
        return;
    }
    const OPCommand command{value, duration, power};
    if (!queue) {
        mCommands.clear();
        mState = 0;
    }
    mCommands.push_back(command);
}

void OPSelectorControl::Skip()
{
    if (!mCommands.empty()) {
        mState = 0;
        const float last = mCommands.back().target;
        mCommands.clear();
        Select(truncateToInt(last), 0.0f, 0.0f);
    } else if (mState != 0) {
        mState = 0;
        Select(mSelected, 0.0f, 0.0f);
    }
}

void OPSelectorControl::SaveState(State& out) const
{
    out.commands = mCommands;
    out.selected = mSelected;
    out.state = mState;
    out.rate = mRate;
    out.time = mTime;
}

void OPSelectorControl::LoadState(const State& in)
{
    mCommands = in.commands;
    mSelected = in.selected;
    mState = in.state;
    mRate = in.rate;
    mTime = in.time;
}

} // namespace orvel
