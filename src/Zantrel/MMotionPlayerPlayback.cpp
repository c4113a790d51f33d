// Playback control: the character whose motions play, starting a motion by
// name (now, at the next frame, or once a character is known), motion lists
// selected by angle, the lookup across archives, and moving the time.
//
// Host values: a time or speed that is not finite is ignored; a null motion
// name is the empty name.
#include <cmath>

#include "Zantrel/ArchiveAccess.h"
#include "Zantrel/MMotionPlayer.h"
#include "foundation/ControlMath.h"
#include "foundation/DebugOutput.h"

void MMotionPlayer::Play(const char* motion, int flags)
{
    const motion::string name = motion != nullptr ? motion : "";
    if ((flags & (PLAY_FLAG_DELAY | PLAY_FLAG_DELAY_ONLY)) != 0) {
        mDelayMotionName = name;
        mDelayFlags = flags;
        return;
    }
    if ((flags & PLAY_FLAG_SECONDARY) != 0 && mCharaName.empty()) {
        mPendingMotionName = name;
        return;
    }
    PlayNow(name, flags);
    if (!mPendingMotionName.empty()) {
        const motion::string pending = mPendingMotionName;
        PlayNow(pending, PLAY_FLAG_SECONDARY);
        mPendingMotionName.clear();
    }
}

void MMotionPlayer::PlayNow(const motion::string& name, int flags)
{
    const motion::string& slot = (flags & PLAY_FLAG_SECONDARY) != 0 ? mMotionName : mMainMotionName;
    if ((flags & (PLAY_FLAG_RESTART | PLAY_FLAG_IF_STOPPED)) == 0 && slot == name && !mRepeatDisarmed)
        return;
    if ((flags & PLAY_FLAG_RESTART) == 0 && mPlaying && (flags & PLAY_FLAG_IF_STOPPED) != 0)
        return;
    if ((flags & PLAY_FLAG_JOIN) != 0)
        CaptureJoinFrames();

    KVDValue motion;
    // A step that has built what it may loads nothing more: the play fails
    // as for a motion not found.
    if (!CanBuildInStep() || !FindMotion(mCharaName, name, &motion)) {
        // The old motion stays in place, unadvanced, and the slot keeps its
        // name; playing that name again must start it.
        mArchiveRoot = KVDValue();
        mPlaying = false;
        mRepeatDisarmed = true;
        return;
    }
    mRepeatDisarmed = false;
    mMotionName = name;
    if ((flags & PLAY_FLAG_SECONDARY) == 0)
        mMainMotionName = name;
    mArchiveRoot = motion.root();

    LayerState& adjust = mLayers[0].adjust;
    switch (checked::member(motion, "type").asInt()) {
    case 0:
        if (mMotionListMode) {
            adjust.angle = mMotionListAngle;
            mMotionListAngle = 0.0f;
            MarkDirty();
        }
        mMotionListMode = false;
        LoadMotion(motion, flags);
        break;
    case 1:
        if (!mMotionListMode) {
            mMotionListAngle = wrapf(adjust.angle, 360.0f);
            adjust.angle = 0.0f;
            MarkDirty();
        }
        mMotionListMode = true;
        mMotionListDivision = checked::member(motion, "division");
        mMotionList = checked::member(motion, "motionList");
        mMotionListIndex = -1;
        SelectMotionListEntry(flags);
        break;
    default:
        break;
    }
}

void MMotionPlayer::SetChara(const motion::string& chara, int flags)
{
    if ((flags & PLAY_FLAG_SECONDARY) != 0 && mCharaName.empty()) {
        mPendingCharaName = chara;
        return;
    }
    SetCharaNow(chara, flags);
    if (!mPendingCharaName.empty()) {
        const motion::string pending = mPendingCharaName;
        SetCharaNow(pending, PLAY_FLAG_SECONDARY);
        mPendingCharaName.clear();
    }
}

void MMotionPlayer::SetCharaNow(const motion::string& chara, int flags)
{
    const bool secondary = (flags & PLAY_FLAG_SECONDARY) != 0;
    if (chara == (secondary ? mCharaName : mMainCharaName))
        return;
    mCharaName = chara;
    if (!secondary)
        mMainCharaName = chara;
    mMotionName.clear();
    mMainMotionName.clear();
    mPlaying = false;
}

bool MMotionPlayer::ResolveDelayPlay()
{
    if (mDelayMotionName.empty())
        return false;
    DEBUG_PRINTF("play delay\n");
    const motion::string name = mDelayMotionName;
    const int flags = mDelayFlags;
    Play(name, flags & ~(PLAY_FLAG_DELAY | PLAY_FLAG_DELAY_ONLY));
    mDelayMotionName.clear();
    return (flags & PLAY_FLAG_DELAY_ONLY) != 0;
}

bool MMotionPlayer::FindMotion(const motion::string& chara, const motion::string& motion, KVDValue* out)
{
    if (mResourceManager != nullptr && mResourceManager->FindMotion(chara.c_str(), motion.c_str(), out, mArchiveRoot))
        return true;
    *out = KVDValue();
    DEBUG_PRINTF("MMotionPlayer: motion not found '%s/%s'.\n", chara.c_str(), motion.c_str());
    return false;
}

void MMotionPlayer::SetTime(float frames)
{
    if (mArchiveRoot == KVDValue() || !std::isfinite(frames))
        return;
    mTime = frames > 0.0f ? frames : 0.0f;
    mFrameTime = mLastTime < mTime ? mLastTime : mTime;
    mHoldTime = true;
    mSeekPending = true;
}

float MMotionPlayer::GetLabelTime(const motion::string& label) const
{
    if (mMotion == KVDValue())
        return -1.0f;
    for (unsigned i = 0; i < mTagCount; ++i) {
        const KVDValue frame = checked::element(mTagFrames, i);
        if (checked::member(frame, "type").asInt() != 1)
            continue;
        const char* text = checked::text(checked::member(checked::member(frame, "content"), "label"));
        if (text != nullptr && label == text)
            return checked::member(frame, "time").asFloat();
    }
    return -1.0f;
}

void MMotionPlayer::SetTimeToLabel(const motion::string& label)
{
    const float t = GetLabelTime(label);
    if (t >= 0.0f)
        SetTime(t);
}

void MMotionPlayer::SkipToSync()
{
    if (!mPlaying || mLoopTime >= 0.0f)
        return;
    float t = mLastTime;
    for (unsigned i = 0; i < mTagCount; ++i) {
        const KVDValue frame = checked::element(mTagFrames, i);
        if (checked::member(frame, "type").asInt() != 1)
            continue;
        const float time = checked::member(frame, "time").asFloat();
        if (time >= mFrameTime && checked::member(checked::member(frame, "content"), "sync").asBool()) {
            t = time;
            break;
        }
    }
    SetTime(t);
}

void MMotionPlayer::SetSpeed(float speed)
{
    if (std::isfinite(speed))
        mSpeed = speed;
}
