// The frame step of the character: frame skip, the once-per-step updates,
// the control sub-steps, the hand-over to the motion players and the
// physical controls after them; the basic controls; Step, Pass and the busy
// query.
#include <algorithm>
#include <cmath>

#include "OrvelDriver/MOrvelPlayer.h"
#include "foundation/DebugOutput.h"

namespace {

// Controls are integrated in steps of at most this many frames.
constexpr float kSubStep = 1.1f;

std::uint32_t colorChannel(float value)
{
    return static_cast<std::uint32_t>(std::min(std::max(value, 0.0f), 255.0f));
}

} // namespace

void MOrvelPlayer::CalcLayerFrameInfo(float frames)
{
    APILogScope scope(*this, apilog::Operation::CalcLayerFrameInfo, {frames});
    if (mAPILogMode == 2) {
        ParseAPILog();
        if (mAPILogMode == 2)
            frames = mAPILogReplayFrames;
    }
    Progress(frames);
}

void MOrvelPlayer::Progress(float frames)
{
    if (!std::isfinite(frames)) {
        DEBUG_PRINTF("Progress: frames %f stepped as 0\n", static_cast<double>(frames));
        frames = 0.0f;
    }
    mFrameSkipCounter = (mFrameSkipCounter + 1) % mFrameSkip;
    if (mFrameSkipCounter != mFrameSkipPhase) {
        mSkippedFrames += frames;
        return;
    }
    float t = frames + mSkippedFrames;
    mSkippedFrames = 0.0f;
    // Two huge finite steps can add up to infinity.
    if (!std::isfinite(t)) {
        DEBUG_PRINTF("Progress: frames %f stepped as 0\n", static_cast<double>(t));
        t = 0.0f;
    }

    ProcessStereovision();
    ProcessOrbitControl(t);
    ProcessTimeline(t);
    ProcessVariableDiff(t);

    // Counted, so that a step too large for rest - 1.1 to change rest still
    // ends; the last allowed sub-step takes all that is left.
    float rest = t;
    for (unsigned count = 0; (rest > 0.0f || mCommandPending) && count < MAX_SUB_STEPS; ++count) {
        mCommandPending = false;
        const float step = count + 1 == MAX_SUB_STEPS ? rest : std::min(rest, kSubStep);
        ProcessEyeControl(step);
        ProcessEyebrowControl(step);
        ProcessMouthControl(step);
        ProcessSelectorControl(step);
        ProcessTransitionControl(step);
        ProcessBasicControl(step);
        ProcessWindControl(step);
        rest -= step;
    }

    ApplyVariables();
    for (MMotionPlayer* player : mMotionPlayers)
        player->Progress(t);

    if (t != 0.0f) {
        ProcessOuterControl(t);
        ProcessBustControl(t);
        ProcessHairControl(t);
        ProcessPartsControl(t);
    }
}

void MOrvelPlayer::UpdateInvScale(float scale)
{
    // An eased scale passing through 0 (or too close to it for the inverse)
    // would place every marker at infinity and drop the swinging parts back
    // to rest: the last finite inverse stays until the scale moves away.
    const float inverse = 1.0f / (mCharaScale * scale);
    if (std::isfinite(inverse))
        mInvScale = inverse;
}

void MOrvelPlayer::ProcessBasicControl(float frames)
{
    float coord[orvel::OPTransitionControl::MAX_CHANNELS] = {};
    mCoordControl->Update(frames, coord);
    float color[orvel::OPTransitionControl::MAX_CHANNELS] = {};
    mColorControl->Update(frames, color);
    const std::uint32_t rgba = colorChannel(color[0]) | colorChannel(color[1]) << 8 |
                               colorChannel(color[2]) << 16 | colorChannel(color[3]) << 24;

    float scale[orvel::OPTransitionControl::MAX_CHANNELS] = {};
    mScaleControl->Update(frames, scale);
    float s = scale[0];
    if (mScaleNormalized)
        s = s / mCharaScale;
    UpdateInvScale(s);

    float r = 0.0f;
    mRotControl->Update(frames, &r);

    float x = coord[0];
    float y = coord[1];
    if ((mTransformFlags & 0x2) != 0) {
        x *= s;
        y *= s;
    }
    for (MMotionPlayer* player : mMotionPlayers) {
        player->SetColor(rgba);
        player->SetCoord(x, y);
        player->SetZoom(s, s);
        player->SetAngleRad(r);
    }

    float gray = 0.0f;
    mGrayscaleControl->Update(frames, &gray);
    gray = std::max(std::min(gray, 1.0f), 0.0f);
    int type = 0;
    std::uint32_t value = 0;
    if (gray > 0.0f) {
        type = 5;
        value = static_cast<std::uint32_t>(gray * 255.0f);
    }
    for (MMotionPlayer* player : mMotionPlayers)
        player->SetFilter(type, value);
}

float MOrvelPlayer::GetGrayscale() const
{
    int type = 0;
    std::uint32_t color = 0;
    mMotionPlayer->GetFilter(&type, &color);
    return type == 5 ? static_cast<float>(color & 0xFFu) / 255.0f : 0.0f;
}

void MOrvelPlayer::Step()
{
    APILogScope scope(*this, apilog::Operation::Step);
    StepTimelines();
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

void MOrvelPlayer::Pass()
{
    APILogScope scope(*this, apilog::Operation::Pass);
    PassTimelines();
}

void MOrvelPlayer::Draw()
{
    if (mMotionPlayers.empty())
        return;
    const std::size_t last = mMotionPlayers.size() - 1;
    MMotionPlayer* player = mMotionPlayers[mStereovisionRenderScreen < last ? mStereovisionRenderScreen : last];
    if (player != nullptr)
        player->Draw(nullptr);
}

bool MOrvelPlayer::IsAnimating() const
{
    if (mCoordControl->IsAnimating() || mScaleControl->IsAnimating() || mRotControl->IsAnimating() ||
        mOuterRotControl->IsAnimating())
        return true;

    // Labels a playing timeline drives are busy by the timeline's account.
    StringSet driven;
    for (const string& label : mPlayingTimelines) {
        const auto found = mTimelines.find(label);
        if (found == mTimelines.end())
            continue;
        const Timeline& timeline = found->second;
        if (timeline.blend != nullptr && timeline.blend->IsAnimating())
            return true;
        if (timeline.tracks == nullptr || timeline.loopBegin < 0.0f)
            return true;
        for (const TimelineVariable& track : *timeline.tracks)
            driven.insert(track.label);
    }
    const auto busy = [&driven](const auto& entries) {
        for (const auto& entry : entries) {
            if (entry.control->IsAnimating() && driven.count(entry.label) == 0)
                return true;
        }
        return false;
    };
    if (busy(mSelectorControls) || busy(mTransitionControls) || busy(mEyeControls) || busy(mEyebrowControls))
        return true;
    for (const MouthEntry& entry : mMouthControls) {
        if (entry.control->IsAnimating() && driven.count(entry.label) == 0 && driven.count(entry.talkLabel) == 0)
            return true;
    }
    return false;
}
