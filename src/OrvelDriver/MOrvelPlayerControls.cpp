// The eased command controls of the character: the file-defined transition,
// mouth and selector families, the basic controls of the whole character,
// their per-step processing and settling, and the variable sink.
#include <algorithm>
#include <cmath>

#include "OrvelDriver/MOrvelPlayer.h"
#include "controls/EasedProgress.h"
#include "foundation/DebugOutput.h"

namespace {

// True only when time, easing and every listed value are finite; with an empty list, as SetColor
// passes, only time and easing are checked.
bool isFiniteCall(float time, float easing, std::initializer_list<float> values)
{
    for (float value : values) {
        if (!std::isfinite(value))
            return false;
    }
    return std::isfinite(time) && std::isfinite(easing);
}

} // namespace

// Overwrites any value already held under the label, so when two controls write the same label in
// one step, the later write is the one kept.
void MOrvelPlayer::StoreVariable(const string& label, float value)
{
    mVariableValues[label] = value;
}

void MOrvelPlayer::RemoveVariable(const string& label)
{
    // Only the first variable with the label is erased; returning right after erase avoids
    // advancing an iterator that the erase has invalidated.
    for (auto it = mVariables.begin(); it != mVariables.end(); ++it) {
        if (it->label == label) {
            mVariables.erase(it);
            return;
        }
    }
}

void MOrvelPlayer::RemoveVariables(const StringSet& labels)
{
    // An empty set would remove nothing, so the pass over mVariables is skipped.
    if (labels.empty())
        return;
    // One erase-remove pass with a set lookup per variable, so each variable is tested once
    // however many labels are given, and the survivors keep their order.
    mVariables.erase(std::remove_if(mVariables.begin(), mVariables.end(),
                                    [&labels](const Variable& variable) { return labels.count(variable.label) != 0; }),
                     mVariables.end());
}

void MOrvelPlayer::ProcessTransitionControl(float frames)
{
    for (TransitionEntry& entry : mTransitionControls) {
        // Sized for the most channels a transition control can have; only channel 0 is stored, and
        // the entries InitTransitionControl makes have one channel.
        float values[orvel::OPTransitionControl::MAX_CHANNELS];
        entry.control->Update(frames, values);
        StoreVariable(entry.label, values[0]);
    }
}

void MOrvelPlayer::ProcessMouthControl(float frames)
{
    for (MouthEntry& entry : mMouthControls) {
        // The mouth control yields two values: the first is stored under the entry's label, the
        // second under its talk label.
        float values[2];
        entry.control->Update(frames, values);
        StoreVariable(entry.label, values[0]);
        StoreVariable(entry.talkLabel, values[1]);
    }
}

void MOrvelPlayer::ProcessSelectorControl(float frames)
{
    for (SelectorEntry& entry : mSelectorControls) {
        // The selector yields a single value, stored under the selector's own label.
        float selected = 0.0f;
        entry.control->Update(frames, &selected);
        StoreVariable(entry.label, selected);
    }
}

void MOrvelPlayer::SkipTransitionControl()
{
    for (TransitionEntry& entry : mTransitionControls)
        entry.control->Skip();
}

void MOrvelPlayer::SkipMouthControl()
{
    for (MouthEntry& entry : mMouthControls)
        entry.control->Skip();
}

void MOrvelPlayer::SkipSelectorControl()
{
    for (SelectorEntry& entry : mSelectorControls)
        entry.control->Skip();
}

void MOrvelPlayer::SkipBasicControl()
{
    mCoordControl->Skip();
    mScaleControl->Skip();
    mRotControl->Skip();
    mColorControl->Skip();
}

void MOrvelPlayer::SkipVariableDiff()
{
    for (auto& entry : mVariableDiffs)
        entry.second->Skip();
}

void MOrvelPlayer::Skip()
{
    APILogScope scope(*this, apilog::Operation::Skip);
    // Settling runs in a fixed order: timeline and outer controls first; then bust, hair and
    // parts, which are reset rather than skipped; then the face families, the basic controls and
    // the variable differences.
    SkipTimeline();
    SkipOuterControl();
    ResetBustControl();
    ResetHairControl();
    ResetPartsControl();
    SkipEyeControl();
    SkipEyebrowControl();
    SkipMouthControl();
    SkipSelectorControl();
    SkipTransitionControl();
    SkipBasicControl();
    SkipVariableDiff();
}

void MOrvelPlayer::SetCoord(float x, float y, float time, float easing)
{
    APILogScope scope(*this, apilog::Operation::SetCoord, {x, y, time, easing});
    // A call with any non-finite argument is traced and dropped whole: no command is pushed, and
    // mCommandPending keeps its value.
    if (!isFiniteCall(time, easing, {x, y})) {
        DEBUG_PRINTF("SetCoord ignored: %f %f %f %f\n", static_cast<double>(x), static_cast<double>(y),
                     static_cast<double>(time), static_cast<double>(easing));
        return;
    }
    // The x and y pair reaches the two-channel coord control as one command, so both axes ease
    // together.
    mCommandPending = true;
    const float values[2] = {x, y};
    mCoordControl->PushCommand(values, time, orvel::easingToPower(easing), mQueuing);
}

void MOrvelPlayer::SetScale(float scale, float time, float easing)
{
    APILogScope scope(*this, apilog::Operation::SetScale, {scale, time, easing});
    // A scale of 0 would make the inverse scale infinite.
    if (!isFiniteCall(time, easing, {scale}) || scale == 0.0f) {
        DEBUG_PRINTF("SetScale ignored: %f %f %f\n", static_cast<double>(scale), static_cast<double>(time),
                     static_cast<double>(easing));
        return;
    }
    mCommandPending = true;
    // The one-channel scale control takes a pointer to the single value.
    mScaleControl->PushCommand(&scale, time, orvel::easingToPower(easing), mQueuing);
}

void MOrvelPlayer::SetRot(float rot, float time, float easing)
{
    APILogScope scope(*this, apilog::Operation::SetRot, {rot, time, easing});
    if (!isFiniteCall(time, easing, {rot})) {
        DEBUG_PRINTF("SetRot ignored: %f %f %f\n", static_cast<double>(rot), static_cast<double>(time),
                     static_cast<double>(easing));
        return;
    }
    mCommandPending = true;
    // The rotation control takes the angle by value rather than through an array.
    mRotControl->PushCommand(rot, time, orvel::easingToPower(easing), mQueuing);
}

void MOrvelPlayer::SetColor(std::uint32_t rgba, float time, float easing)
{
    APILogScope scope(*this, apilog::Operation::SetColor, {static_cast<std::int32_t>(rgba), time, easing});
    if (!isFiniteCall(time, easing, {})) {
        DEBUG_PRINTF("SetColor ignored: %f %f\n", static_cast<double>(time), static_cast<double>(easing));
        return;
    }
    mCommandPending = true;
    float channels[4];
    // Byte i of rgba becomes channel i, lowest byte first: 0x11223344 gives channels 68, 51, 34,
    // 17 (0x44, 0x33, 0x22, 0x11), each in 0 to 255.
    for (unsigned i = 0; i < 4; ++i)
        channels[i] = static_cast<float>((rgba >> (8 * i)) & 0xFFu);
    mColorControl->PushCommand(channels, time, orvel::easingToPower(easing), mQueuing);
}

void MOrvelPlayer::SetGrayscale(float rate, float time, float easing)
{
    APILogScope scope(*this, apilog::Operation::SetGrayscale, {rate, time, easing});
    if (!isFiniteCall(time, easing, {rate})) {
        DEBUG_PRINTF("SetGrayscale ignored: %f %f %f\n", static_cast<double>(rate), static_cast<double>(time),
                     static_cast<double>(easing));
        return;
    }
    // Unlike the calls above, this one leaves mCommandPending unchanged.
    mGrayscaleControl->PushCommand(&rate, time, orvel::easingToPower(easing), mQueuing);
}
