// The character's variables: where each value comes from (set at once, eased
// by a control, added by modules and timelines), mirroring, clamped pairs and
// the per-frame hand-over to the motion players.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "OrvelDriver/MOrvelPlayer.h"
#include "controls/EasedProgress.h"
#include "foundation/DebugOutput.h"

namespace {

// Pi as a float, for the angles of the clamp warp.
constexpr float CLAMP_PI = 3.1415927f;

bool isFiniteCall(float value, float time, float easing)
{
    return std::isfinite(value) && std::isfinite(time) && std::isfinite(easing);
}

} // namespace

const char* MOrvelPlayer::GetVariableLabel(std::uint32_t i) const
{
    return i < mVariables.size() ? mVariables[i].label.c_str() : "";
}

std::uint32_t MOrvelPlayer::CountVariableFrames(std::uint32_t i) const
{
    return i < mVariables.size() ? static_cast<std::uint32_t>(mVariables[i].frames.size()) : 0;
}

const char* MOrvelPlayer::GetVariableFrameLabel(std::uint32_t i, std::uint32_t j) const
{
    if (i >= mVariables.size() || j >= mVariables[i].frames.size())
        return "";
    return mVariables[i].frames[j].label.c_str();
}

float MOrvelPlayer::GetVariableFrameValue(std::uint32_t i, std::uint32_t j) const
{
    if (i >= mVariables.size() || j >= mVariables[i].frames.size())
        return 0.0f;
    return mVariables[i].frames[j].frame;
}

// A label that already has a control binding or is in mVariableLabels is left alone, so repeated
// calls add one variable at most.
void MOrvelPlayer::AddVariable(const string& label)
{
    if (mControlMap.count(label) == 0 && mVariableLabels.count(label) == 0)
        AddTransitionVariable(label, 0.0f);
}

// The binding index is the position the entry is about to take, so BindControl must run before the
// push_back.
void MOrvelPlayer::AddTransitionVariable(const string& label, float value)
{
    TransitionEntry entry;
    entry.control = new orvel::OPTransitionControl(1);
    if (entry.control == nullptr)
        return;
    entry.label = label;
    BindControl(label, CONTROL_TYPE_TRANSITION, static_cast<std::uint32_t>(mTransitionControls.size()));
    mTransitionControls.push_back(entry);
    // The vector holds a copy of the entry, but both copies share the control, so this zero-time
    // command sets the start value of the stored one.
    entry.control->PushCommand(&value, 0.0f, 1.0f, false);
}

void MOrvelPlayer::SetVariable(const char* label, float value, float time, float easing)
{
    // A null label is taken as the empty label.
    SetVariable(string(label != nullptr ? label : ""), value, time, easing);
}

// An unbound label, or one bound as immediate, is stored at once and time and easing are dropped;
// a bound one gets a command on its control, and a binding index past its table is ignored.
void MOrvelPlayer::SetVariable(const string& label, float value, float time, float easing)
{
    APILogScope scope(*this, apilog::Operation::SetVariable, {label, value, time, easing});
    // A NaN time is not <= 0 and would queue a command that never ends.
    if (!isFiniteCall(value, time, easing)) {
        DEBUG_PRINTF("SetVariable %s ignored: value %f, time %f, easing %f\n", label.c_str(),
                     static_cast<double>(value), static_cast<double>(time), static_cast<double>(easing));
        return;
    }
    // Set for every call that passes the check, before the routing, including calls that end up
    // changing nothing.
    mCommandPending = true;
    const float power = orvel::easingToPower(easing);
    const auto binding = mControlMap.find(label);
    if (binding == mControlMap.end()) {
        StoreVariable(label, value);
        return;
    }
    const std::uint32_t index = binding->second.second;
    switch (binding->second.first) {
    case CONTROL_TYPE_IMMEDIATE:
        StoreVariable(label, value);
        break;
    case CONTROL_TYPE_EYE:
        if (index < mEyeControls.size())
            mEyeControls[index].control->PushCommand(value, time, power, mQueuing);
        break;
    case CONTROL_TYPE_EYEBROW:
        if (index < mEyebrowControls.size())
            mEyebrowControls[index].control->PushCommand(value, time, power, mQueuing);
        break;
    case CONTROL_TYPE_SELECTOR:
        if (index < mSelectorControls.size())
            mSelectorControls[index].control->PushCommand(value, time, power, mQueuing);
        break;
    case CONTROL_TYPE_MOUTH:
        if (index < mMouthControls.size()) {
            MouthEntry& entry = mMouthControls[index];
            // A mouth entry answers to two labels: its own label sets the frame at once from the
            // truncated value, while its talk label eases.
            if (label == entry.label)
                entry.control->SetFrame(orvel::truncateToInt(value));
            else if (label == entry.talkLabel)
                entry.control->PushCommand(value, time, power, mQueuing);
        }
        break;
    case CONTROL_TYPE_TRANSITION:
        // Transition variables that are not settable ignore the call.
        if (index < mTransitionControls.size() && mTransitionControls[index].settable)
            mTransitionControls[index].control->PushCommand(&value, time, power, mQueuing);
        break;
    default:
        // Bust, hair and parts outputs belong to their simulation.
        break;
    }
}

float MOrvelPlayer::GetVariable(const char* label) const
{
    return GetVariable(string(label != nullptr ? label : ""));
}

float MOrvelPlayer::GetVariable(const string& label) const
{
    // Stored values take precedence; any other label is asked of the main motion player.
    const auto found = mVariableValues.find(label);
    if (found != mVariableValues.end())
        return found->second;
    return mMotionPlayer->GetVariable(label);
}

// One control per module and label pair, made on first use; later calls return the same control.
orvel::OPTransitionControl* MOrvelPlayer::VariableDiffControl(const string& module, const string& label)
{
    const auto key = std::make_pair(module, label);
    const auto found = mVariableDiffs.find(key);
    if (found != mVariableDiffs.end())
        return found->second;
    auto* control = new orvel::OPTransitionControl(1);
    if (control != nullptr)
        mVariableDiffs.emplace(key, control);
    return control;
}

void MOrvelPlayer::SetVariableDiff(const char* module, const char* label, float value, float time, float easing)
{
    SetVariableDiff(string(module != nullptr ? module : ""), string(label != nullptr ? label : ""), value, time,
                    easing);
}

void MOrvelPlayer::SetVariableDiff(const string& module, const string& label, float value, float time,
                                   float easing)
{
    APILogScope scope(*this, apilog::Operation::SetVariableDiff, {module, label, value, time, easing});
    if (!isFiniteCall(value, time, easing)) {
        DEBUG_PRINTF("SetVariableDiff %s %s ignored: value %f, time %f, easing %f\n", module.c_str(), label.c_str(),
                     static_cast<double>(value), static_cast<double>(time), static_cast<double>(easing));
        return;
    }
    orvel::OPTransitionControl* control = VariableDiffControl(module, label);
    if (control != nullptr)
        control->PushCommand(&value, time, orvel::easingToPower(easing), mQueuing);
}

float MOrvelPlayer::GetVariableDiff(const char* module, const char* label) const
{
    return GetVariableDiff(string(module != nullptr ? module : ""), string(label != nullptr ? label : ""));
}

float MOrvelPlayer::GetVariableDiff(const string& module, const string& label) const
{
    // An unknown pair gives 0 without making a control, so a query never adds one.
    const auto found = mVariableDiffs.find(std::make_pair(module, label));
    if (found == mVariableDiffs.end())
        return 0.0f;
    float value = 0.0f;
    found->second->GetValues(&value);
    return value;
}

void MOrvelPlayer::SetMirror(bool mirror)
{
    mHostMirror = mirror;
    ApplyMirror();
}

void MOrvelPlayer::ApplyMirror()
{
    // The file's and the host's mirror flags cancel each other when both are set.
    mMirror = mFileMirror != mHostMirror;
    mMotionPlayer->SetFlip(mMirror, false);
    Skip();
}

// Caches each label's answer in one of two sets; a label is mirrored when any entry of
// mMirrorMatchList occurs in it as a substring.
bool MOrvelPlayer::IsMirroredVariable(const string& label)
{
    // Checked before the caches, so answers cached while mirroring was on are not used while it is
    // off.
    if (!mMirror)
        return false;
    if (mMirroredLabels.count(label) != 0)
        return true;
    if (mUnmirroredLabels.count(label) != 0)
        return false;
    for (const string& match : mMirrorMatchList) {
        if (label.find(match) != string::npos) {
            mMirroredLabels.insert(label);
            return true;
        }
    }
    mUnmirroredLabels.insert(label);
    return false;
}

// Sums the diffs of all modules per label: 0.2 from one module and -0.5 from another on the same
// label give -0.3. The sums are rebuilt on each call.
void MOrvelPlayer::ProcessVariableDiff(float frames)
{
    mVariableDiffSums.clear();
    for (auto& entry : mVariableDiffs) {
        float value = 0.0f;
        entry.second->Update(frames, &value);
        mVariableDiffSums[entry.first.second] += value;
    }
}

void MOrvelPlayer::AddVariableDiffs(const string& label, float* value) const
{
    const auto found = mVariableDiffSums.find(label);
    if (found != mVariableDiffSums.end())
        *value += found->second;
}

// Rebuilds the index only when it is marked stale. The terms point into the timelines' track
// vectors, and they follow the playing list's order.
MOrvelPlayer::DiffTrackGroup* MOrvelPlayer::DiffTracksOf(const string& label) const
{
    if (mDiffTracksStale) {
        mDiffTracks.clear();
        for (const string& playing : mPlayingTimelines) {
            const auto found = mTimelines.find(playing);
            if (found == mTimelines.end())
                continue;
            const Timeline& timeline = found->second;
            if ((timeline.flags & 0x2) == 0 || timeline.tracks == nullptr)
                continue;
            for (const TimelineVariable& track : *timeline.tracks) {
                if (!track.frames.empty() && !track.instant) {
                    mDiffTracks[track.label].terms.push_back(DiffTrackTerm{&timeline, &track});
                    ++mDiffTracksIndexed;
                }
            }
        }
        mDiffTracksStale = false;
    }
    ++mDiffLookups;
    const auto found = mDiffTracks.find(label);
    return found != mDiffTracks.end() ? &found->second : nullptr;
}

void MOrvelPlayer::AddDiffTerms(const DiffTrackGroup& group, float* value) const
{
    for (const DiffTrackTerm& term : group.terms)
        *value += term.track->value * term.timeline->blendRatio;
    mDiffTermsAdded += group.terms.size();
}

void MOrvelPlayer::AddTimelineDiffs(const string& label, float* value) const
{
    if (const DiffTrackGroup* group = DiffTracksOf(label))
        AddDiffTerms(*group, value);
}

void MOrvelPlayer::ApplyVariables()
{
    // The clamps set again variables the table set, any number of times:
    // each motion player updates its parameters once, at the end.
    for (MMotionPlayer* player : mMotionPlayers)
        player->BeginVariables();
    // Each stored value gets the timeline and module diffs, is negated when mirrored and is sent;
    // the clamps below may send some of these labels again.
    for (const auto& entry : mVariableValues) {
        float value = entry.second;
        AddTimelineDiffs(entry.first, &value);
        AddVariableDiffs(entry.first, &value);
        if (IsMirroredVariable(entry.first))
            value = -value;
        SetMotionVariable(entry.first, value);
    }
    ProcessClampControl();
    for (MMotionPlayer* player : mMotionPlayers)
        player->EndVariables();
}

void MOrvelPlayer::SetMotionVariable(const string& label, float value)
{
    // Without stereovision only the main player, also while a second screen
    // still waits for its deletion.
    if (mStereovisionEnabled)
        SetStereovisionVariable(label, value);
    else
        mMotionPlayer->SetVariable(label, value, 0);
}

// What a clamp sees: the stored value, or 0, plus the timeline and module diffs, before any
// mirroring.
float MOrvelPlayer::ClampInput(const string& label)
{
    const auto stored = mVariableValues.find(label);
    float value = stored != mVariableValues.end() ? stored->second : 0.0f;
    if (DiffTrackGroup* group = DiffTracksOf(label)) {
        // Nothing a clamp does changes the values or the tracks: within one
        // pass, one start value of a label always gives the same sum.
        std::uint32_t bits = 0;
        // The start value is compared by its bits, so equal floats match exactly, -0 and 0 count
        // as different, and a NaN start can still match itself.
        std::memcpy(&bits, &value, sizeof bits);
        if (group->pass == mClampPass && group->startBits == bits) {
            value = group->sum;
        } else {
            AddDiffTerms(*group, &value);
            group->pass = mClampPass;
            group->startBits = bits;
            group->sum = value;
        }
    }
    AddVariableDiffs(label, &value);
    return value;
}

// Each pair is mapped onto [-1, 1]: with min -30 and max 30 an lr of 15 gives (15 + 30) / 60 * 2 -
// 1 = 0.5. It is shaped and mapped back into the range.
void MOrvelPlayer::ProcessClampControl()
{
    // A new pass number makes every sum cached by ClampInput in an earlier call stale.
    ++mClampPass;
    for (const ClampControl& clamp : mClampControls) {
        float lr = ClampInput(clamp.var_lr);
        float ud = ClampInput(clamp.var_ud);

        const float range = clamp.max - clamp.min;
        float x = (lr - clamp.min) / range * 2.0f - 1.0f;
        float y = (ud - clamp.min) / range * 2.0f - 1.0f;
        if (x != 0.0f && y != 0.0f) {
            if (clamp.type == 0) {
                // The warp rounds the square into the disc; a point beyond
                // the square (overflowed ones too) is first brought onto its
                // edge, where the sine of the warp would fold it back.
                x = std::min(std::max(x, -1.0f), 1.0f);
                y = std::min(std::max(y, -1.0f), 1.0f);
                float g = std::fabs(x / y);
                if (g > 1.0f)
                    g = 1.0f / g;
                // k puts the point's edge of the square on the circle: the corner (1, 1) gets g =
                // 1 and k = 0.707, giving r = 1 and f = 1, so it ends at (0.707, 0.707).
                const float k = 1.0f / std::sqrt(g * g + 1.0f);
                x *= k;
                y *= k;
                const float r = std::sqrt(x * x + y * y);
                const float s = std::sin(r * CLAMP_PI / 2.0f) / r;
                const float c = std::cos(g * CLAMP_PI / 2.0f);
                const float f = (s - 1.0f) * (1.0f - c) + 1.0f;
                x *= f;
                y *= f;
            } else if (clamp.type == 1 && std::sqrt(x * x + y * y) > 1.0f) {
                // A point outside the circle keeps its angle on the circle: (0.9, 0.9) becomes
                // about (0.707, 0.707).
                const float a = std::atan2(y, x);
                x = std::cos(a);
                y = std::sin(a);
            }
        } else if (clamp.type == 0 || clamp.type == 1) {
            // On an axis both shapes reach the square's edge, and a value
            // within it stays as it is.
            x = std::min(std::max(x, -1.0f), 1.0f);
            y = std::min(std::max(y, -1.0f), 1.0f);
        }
        lr = (x + 1.0f) / 2.0f * range + clamp.min;
        ud = (y + 1.0f) / 2.0f * range + clamp.min;
        // Only the left-right value is negated for mirroring, and after the clamp; the up-down
        // value never is.
        if (IsMirroredVariable(clamp.var_lr))
            lr = -lr;
        SetMotionVariable(clamp.var_lr, lr);
        SetMotionVariable(clamp.var_ud, ud);
    }
}
