// Playback control: the character whose motions play, starting a motion by
// name (now, at the next frame, or once a character is known), motion lists
// selected by angle, the lookup across archives, and moving the time.
//
// Host values: a time or speed that is not finite is ignored; a null motion
// name is the empty name.
#include <cmath>
#include <cstring>

#include "Zantrel/ArchiveAccess.h"
#include "Zantrel/MMotionPlayer.h"
#include "foundation/ControlMath.h"
#include "foundation/DebugOutput.h"

// Starts motions by name and moves the time within the loaded motion. A request enters through
// Play or PlayArchiveNames, which may park it as a delayed play or as a pending secondary play.
// ResolveDelayPlay replays the delayed play, and the next main play releases the pending one.
// Otherwise PlayNow or PlayArchiveMotion finds the motion through FindMotion and passes it to
// StartFoundMotion, which loads one motion or enters motion-list mode. The archive path stores the
// addresses of the host's name texts in mNameTexts and mDelayText, so a repeated text is compared
// by address instead of copied, and FollowNameTexts drops those addresses whenever the resource
// manager or the archive change count moves.
void MMotionPlayer::Play(const char* motion, int flags)
{
    const motion::string name = motion != nullptr ? motion : "";
    // A delayed play stores only the name and flags. Clearing mDelayText.text sends
    // ResolveDelayPlay down the string path, and an empty name arms nothing.
    if ((flags & (PLAY_FLAG_DELAY | PLAY_FLAG_DELAY_ONLY)) != 0) {
        mDelayMotionName = name;
        mDelayText.text = nullptr;
        mDelayArmed = !name.empty();
        mDelayFlags = flags;
        return;
    }
    // A secondary play before any character is known is held, and only the last such name is kept.
    // The next play that reaches PlayNow replays it as secondary.
    if ((flags & PLAY_FLAG_SECONDARY) != 0 && mCharaName.empty()) {
        mPendingMotionName = name;
        return;
    }
    PlayNow(name, flags);
    // The held secondary play runs after the main one, so it is looked up under the character the
    // main play used.
    if (!mPendingMotionName.empty()) {
        const motion::string pending = mPendingMotionName;
        PlayNow(pending, PLAY_FLAG_SECONDARY);
        mPendingMotionName.clear();
    }
}

void MMotionPlayer::PlayNow(const motion::string& name, int flags)
{
    const motion::string& slot = (flags & PLAY_FLAG_SECONDARY) != 0 ? mMotionName : mMainMotionName;
    // Without RESTART or IF_STOPPED, asking again for the name already in the slot does nothing,
    // unless the last play failed and set mRepeatDisarmed.
    if ((flags & (PLAY_FLAG_RESTART | PLAY_FLAG_IF_STOPPED)) == 0 && slot == name && !mRepeatDisarmed)
        return;
    // IF_STOPPED without RESTART starts nothing while a motion is still playing.
    if ((flags & PLAY_FLAG_RESTART) == 0 && mPlaying && (flags & PLAY_FLAG_IF_STOPPED) != 0)
        return;
    // Join frames are captured before the lookup and before StartFoundMotion replaces
    // mArchiveRoot.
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
    // The stored names are replaced by copies here, so the cached text addresses no longer
    // describe them. PlayArchiveMotion sets them again after calling Play.
    mNameTexts.motion = nullptr;
    mNameTexts.mainMotion = nullptr;
    // mMotionName follows every successful play, while mMainMotionName changes only for a
    // non-secondary play.
    mMotionName = name;
    if ((flags & PLAY_FLAG_SECONDARY) == 0)
        mMainMotionName = name;
    StartFoundMotion(motion, flags);
}

void MMotionPlayer::StartFoundMotion(const KVDValue& motion, int flags)
{
    mArchiveRoot = motion.root();

    LayerState& adjust = mLayers[0].adjust;
    // Type 0 loads a single motion and type 1 a motion list. Any other type sets mArchiveRoot but
    // loads nothing.
    switch (checked::member(motion, "type").asInt()) {
    case 0:
        // Leaving list mode gives the list angle back to the root layer. Entering it moves the
        // wrapped layer angle into mMotionListAngle and zeroes the layer, so GetAngle reports the
        // same angle before and after.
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
        // An index of -1 means no entry of the previous list counts as current when
        // SelectMotionListEntry runs.
        mMotionListIndex = -1;
        SelectMotionListEntry(flags);
        break;
    default:
        break;
    }
}

void MMotionPlayer::SetChara(const motion::string& chara, int flags)
{
    // This follows the same holding rule as Play: a secondary character given before any character
    // waits in mPendingCharaName and is applied as secondary after the next main SetCharaNow.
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
    // A secondary call compares with the current character and a main call with the main one. An
    // unchanged name keeps the motions and the cached texts.
    if (chara == (secondary ? mCharaName : mMainCharaName))
        return;
    mNameTexts.chara = nullptr;
    mNameTexts.motion = nullptr;
    mNameTexts.mainMotion = nullptr;
    mCharaName = chara;
    if (!secondary)
        mMainCharaName = chara;
    // Both motion slots are emptied, so the next play of any name passes PlayNow's same-name check
    // and is looked up under the new character.
    mMotionName.clear();
    mMainMotionName.clear();
    mPlaying = false;
}

std::uint64_t MMotionPlayer::FollowNameTexts()
{
    const std::uint64_t changes = ArchiveChanges();
    // A text's address names it only while the archives stay as they were.
    if (mNameTexts.manager != mRoot->mResourceManager || mNameTexts.archiveChanges != changes) {
        // Every cached address, the chara text included, is dropped, so each text is compared by
        // content again before its address is trusted.
        mNameTexts = NameTexts();
        mNameTexts.manager = mRoot->mResourceManager;
        mNameTexts.archiveChanges = changes;
    }
    return changes;
}

const char* MMotionPlayer::KnownCharaText()
{
    FollowNameTexts();
    // The cached chara text is offered only when no secondary character waits and this player's
    // manager is the root's current one. Otherwise PlayArchiveMotion falls back to Play.
    if (!mPendingCharaName.empty() || mResourceManager == nullptr || mResourceManager != mRoot->mResourceManager)
        return nullptr;
    return mNameTexts.chara;
}

void MMotionPlayer::PlayArchiveNames(const char* chara, const char* motion, int flags)
{
    TreeReadCache& names = mRoot->mTreeReads;
    const std::uint64_t changes = FollowNameTexts();
    const std::size_t charaBytes = std::strlen(chara) + 1;
    // A different address, or a waiting secondary character, sets the main character again.
    // SetCharaNow returns early when the name is unchanged.
    if (!mPendingCharaName.empty() || mNameTexts.chara != chara) {
        names.CountNameBytes(3 * charaBytes);
        SetChara(motion::string(chara), 0);
        // The address is cached only when the text equals both the current and the main character
        // names, so KnownCharaText never offers a text that disagrees with mCharaName.
        const bool both = mPendingCharaName.empty() && mCharaName == chara && mMainCharaName == chara;
        mNameTexts.chara = both ? chara : nullptr;
    }

    if ((flags & (PLAY_FLAG_DELAY | PLAY_FLAG_DELAY_ONLY)) != 0) {
        // Play's delay, the name copied only when another text is delayed;
        // the names played stay as they are, and so do their texts.
        const bool kept = mDelayText.text != nullptr && mDelayText.manager == mRoot->mResourceManager &&
                          mDelayText.archiveChanges == changes && names.SameText(mDelayText.text, motion, changes);
        if (!kept) {
            names.CountNameBytes(std::strlen(motion) + 1);
            mDelayMotionName = motion;
        }
        mDelayText.manager = mRoot->mResourceManager;
        mDelayText.archiveChanges = changes;
        // The address is stored whether or not the name was copied, so ResolveDelayPlay can take
        // the archive path while the archives stay unchanged.
        mDelayText.text = motion;
        mDelayArmed = motion[0] != '\0';
        mDelayFlags = flags;
        return;
    }
    PlayArchiveMotion(motion, flags, changes);
}

void MMotionPlayer::PlayArchiveMotion(const char* motion, int flags, std::uint64_t changes)
{
    TreeReadCache& names = mRoot->mTreeReads;
    const bool secondary = (flags & PLAY_FLAG_SECONDARY) != 0;
    const char* chara = KnownCharaText();
    // Without a trusted chara text, with a waiting secondary motion, or for a secondary play with
    // no character yet, the request goes through Play. Afterwards the motion text is cached only
    // for each slot whose name now equals it.
    if (chara == nullptr || !mPendingMotionName.empty() || (secondary && mCharaName.empty())) {
        names.CountNameBytes(mCharaName.size() + 1 + 6 * (std::strlen(motion) + 1));
        Play(motion, flags);
        mNameTexts.motion = mMotionName == motion ? motion : nullptr;
        mNameTexts.mainMotion = mMainMotionName == motion ? motion : nullptr;
        return;
    }

    // PlayNow, the names compared and searched by their texts' addresses.
    const auto same = [&](const char* text, const motion::string& name) {
        if (text != nullptr)
            return names.SameText(text, motion, changes);
        // Read no further than the name: a name left empty by a failed play
        // costs nothing however long the text.
        names.CountNameBytes(name.size() + 1);
        return std::strncmp(name.c_str(), motion, name.size() + 1) == 0;
    };
    const bool slotSame =
        secondary ? same(mNameTexts.motion, mMotionName) : same(mNameTexts.mainMotion, mMainMotionName);
    // These are the same skip rules as in PlayNow, with the slot names compared through their
    // cached texts.
    if ((flags & (PLAY_FLAG_RESTART | PLAY_FLAG_IF_STOPPED)) == 0 && slotSame && !mRepeatDisarmed)
        return;
    if ((flags & PLAY_FLAG_RESTART) == 0 && mPlaying && (flags & PLAY_FLAG_IF_STOPPED) != 0)
        return;
    if ((flags & PLAY_FLAG_JOIN) != 0)
        CaptureJoinFrames();
    KVDValue found;
    // Passing the cached chara text makes FindMotion search through the root's tree-read cache.
    if (!CanBuildInStep() || !FindMotion(mCharaName, motion, chara, &found)) {
        mArchiveRoot = KVDValue();
        mPlaying = false;
        mRepeatDisarmed = true;
        return;
    }
    mRepeatDisarmed = false;
    // The string is copied only when the text differs from the cached one. The address is recorded
    // either way, so the next call with the same text is compared by address.
    const auto store = [&](const char*& text, motion::string& name) {
        if (text == nullptr || !names.SameText(text, motion, changes)) {
            names.CountNameBytes(std::strlen(motion) + 1);
            name = motion;
        }
        text = motion;
    };
    store(mNameTexts.motion, mMotionName);
    if (!secondary)
        store(mNameTexts.mainMotion, mMainMotionName);
    StartFoundMotion(found, flags);
    // The held secondary play runs after the main one, as in Play.
    if (!mPendingMotionName.empty()) {
        const motion::string pending = mPendingMotionName;
        PlayNow(pending, PLAY_FLAG_SECONDARY);
        mPendingMotionName.clear();
    }
}

bool MMotionPlayer::ResolveDelayPlay()
{
    if (!mDelayArmed)
        return false;
    DEBUG_PRINTF("play delay\n");
    const int flags = mDelayFlags;
    // The delay bits are removed so the replay runs at once instead of arming another delay.
    const int now = flags & ~(PLAY_FLAG_DELAY | PLAY_FLAG_DELAY_ONLY);
    const std::uint64_t changes = FollowNameTexts();
    // The archive path is used only if the delayed text was stored under the same manager and
    // change count. Otherwise the copied name is played through Play.
    if (mDelayText.text != nullptr && mDelayText.manager == mRoot->mResourceManager &&
        mDelayText.archiveChanges == changes) {
        PlayArchiveMotion(mDelayText.text, now, changes);
    } else {
        const motion::string name = mDelayMotionName;
        Play(name, now);
    }
    mDelayArmed = false;
    // Returns true only for a DELAY_ONLY request.
    return (flags & PLAY_FLAG_DELAY_ONLY) != 0;
}

bool MMotionPlayer::FindMotion(const motion::string& chara, const motion::string& motion, KVDValue* out)
{
    // Passing no chara text sends the lookup straight to the resource manager.
    return FindMotion(chara, motion.c_str(), nullptr, out);
}

bool MMotionPlayer::FindMotion(const motion::string& chara, const char* motion, const char* charaText, KVDValue* out)
{
    // With no resource manager nothing is searched, and the play fails as if the motion were not
    // found.
    if (mResourceManager != nullptr) {
        TreeReadCache& reads = mRoot->mTreeReads;
        const bool found =
            charaText != nullptr
                ? reads.FindMotion(*mResourceManager, charaText, motion, mArchiveRoot, out, ArchiveChanges())
                : mResourceManager->FindMotion(chara.c_str(), motion, out, mArchiveRoot);
        if (found)
            return true;
    }
    *out = KVDValue();
    // The line keeps DEBUG_MESSAGE_MAX characters: a name past them is not
    // read at every failed restart.
    constexpr int shown = static_cast<int>(DEBUG_MESSAGE_MAX);
    DEBUG_PRINTF("MMotionPlayer: motion not found '%.*s/%.*s'.\n", shown, chara.c_str(), shown, motion);
    return false;
}

void MMotionPlayer::SetTime(float frames)
{
    // Ignored while no motion archive is loaded. A negative time clamps to 0, and mFrameTime takes
    // the smaller of the last time and the new time: with mLastTime 10, SetTime(4) sets both to 4,
    // while SetTime(20) gives mTime 20 and mFrameTime 10.
    if (mArchiveRoot == KVDValue() || !std::isfinite(frames))
        return;
    mTime = frames > 0.0f ? frames : 0.0f;
    mFrameTime = mLastTime < mTime ? mLastTime : mTime;
    mHoldTime = true;
    mSeekPending = true;
}

float MMotionPlayer::GetLabelTime(const motion::string& label) const
{
    // A return of -1 means not found. Labels sit on tag frames of type 1, and the first match in
    // tag order wins.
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
    // The test is t >= 0, so a label at frame 0 is still reached.
    if (t >= 0.0f)
        SetTime(t);
}

void MMotionPlayer::SkipToSync()
{
    // Acts only while playing and while mLoopTime is negative.
    if (!mPlaying || mLoopTime >= 0.0f)
        return;
    // If no sync tag lies at or after mFrameTime, the time is set to mLastTime.
    float t = mLastTime;
    for (unsigned i = 0; i < mTagCount; ++i) {
        const KVDValue frame = checked::element(mTagFrames, i);
        if (checked::member(frame, "type").asInt() != 1)
            continue;
        const float time = checked::member(frame, "time").asFloat();
        // The first sync tag in tag order at or after mFrameTime is taken.
        if (time >= mFrameTime && checked::member(checked::member(frame, "content"), "sync").asBool()) {
            t = time;
            break;
        }
    }
    SetTime(t);
}

void MMotionPlayer::SetSpeed(float speed)
{
    // Any finite speed is stored, including zero and negative values.
    if (std::isfinite(speed))
        mSpeed = speed;
}
