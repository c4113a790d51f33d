// Stereovision: the character drawn twice, once per eye, from the main
// motion player and a copy of it. The variables the character data names
// are given a different window of their range on each screen, so that the
// parts they move shift against each other.
#include <cmath>

#include "OrvelDriver/MOrvelPlayer.h"
#include "OrvelDriver/ValueRange.h"
#include "Zantrel/ArchiveAccess.h"
#include "foundation/DebugOutput.h"

void MOrvelPlayer::InitStereovisionControl(KVDValue section)
{
    const KVDValue list = checked::member(section, "variableMatchList");
    const unsigned count = checked::arraySize(list);
    for (unsigned i = 0; i < count; ++i) {
        const string label(checked::textOrEmpty(checked::element(list, i)));
        float minValue = 0.0f;
        float maxValue = 0.0f;
        if (!mMotionPlayer->GetVariableRange(label, &minValue, &maxValue))
            continue;
        // The windows are computed over the range's width and its inverse.
        if (!isNormalisableRange(minValue, maxValue)) {
            DEBUG_PRINTF("stereovision variable %s skipped: range %f to %f\n", label.c_str(),
                         static_cast<double>(minValue), static_cast<double>(maxValue));
            continue;
        }
        Stereovision record;
        record.minValue = minValue;
        record.maxValue = maxValue;
        mStereovisions.insert({label, record});
        SetVariable(label, 0.0f, 0.0f, 0.0f);
    }
    UpdateStereovision();
}

void MOrvelPlayer::SetStereovisionVolume(float volume)
{
    if (!std::isfinite(volume)) {
        DEBUG_PRINTF("stereovision volume %f ignored\n", static_cast<double>(volume));
        return;
    }
    if (volume != mStereovisionVolume) {
        mStereovisionVolume = volume;
        mStereovisionDirty = true;
    }
}

void MOrvelPlayer::SetStereovisionParallaxRatio(float ratio)
{
    if (!std::isfinite(ratio)) {
        DEBUG_PRINTF("stereovision parallax ratio %f ignored\n", static_cast<double>(ratio));
        return;
    }
    if (ratio != mStereovisionParallaxRatio) {
        mStereovisionParallaxRatio = ratio;
        mStereovisionDirty = true;
    }
}

void MOrvelPlayer::ProcessStereovision()
{
    if (mStereovisionEnabled && mMotionPlayers.size() == 1 && !mStereovisions.empty()) {
        // Through the virtual slot, so that a derived player makes its own kind.
        MMotionPlayer* copy = CloneMotionPlayer(mMotionPlayer);
        if (copy != nullptr)
            mMotionPlayers.push_back(copy);
        else
            DEBUG_PRINTF("stereovision stays on one screen: the motion player could not be copied\n");
    } else if (!mStereovisionEnabled && mMotionPlayers.size() == 2) {
        delete mMotionPlayers[1];
        mMotionPlayers.pop_back();
    }
    if (mStereovisionEnabled && mStereovisionDirty) {
        UpdateStereovision();
        mStereovisionDirty = false;
    }
}

void MOrvelPlayer::UpdateStereovision()
{
    const float k = mStereovisionParallaxRatio * mStereovisionVolume;
    const std::uint32_t screens = mStereovisionScreenCount;
    for (auto& entry : mStereovisions) {
        Stereovision& record = entry.second;
        record.screens.clear();
        const float range = record.maxValue - record.minValue;
        const float spread = range * k;
        const float rest = (1.0f - k) * range;
        // Screen i shows [low, low + rest]; the first screen's window lies highest.
        for (std::uint32_t i = 0; i < screens; ++i) {
            const float a = static_cast<float>(screens - 1 - i);
            const float low = a * spread / static_cast<float>(screens - 1) + record.minValue;
            const float scale = (1.0f / range) * ((low + rest) - low);
            const float offset = low - record.minValue * scale;
            record.screens.emplace_back(scale, offset);
        }
    }
}

void MOrvelPlayer::SetStereovisionVariable(const string& label, float value)
{
    const auto found = mStereovisions.find(label);
    if (found == mStereovisions.end()) {
        for (MMotionPlayer* player : mMotionPlayers)
            player->SetVariable(label, value, 0);
        return;
    }
    const Vector<std::pair<float, float>>& windows = found->second.screens;
    const std::size_t count = windows.size();
    for (std::size_t screen = 0; screen < count; ++screen) {
        const std::size_t target = mMirror ? count - 1 - screen : screen;
        // Before the second screen exists, or when it could not be made,
        // only the main player receives its window.
        if (target < mMotionPlayers.size())
            mMotionPlayers[target]->SetVariable(label, windows[screen].first * value + windows[screen].second, 0);
    }
}
