// Construction, copying, state assignment and destruction of the character
// player, and its plain accessors.
#include "OrvelDriver/MOrvelPlayer.h"

#include "OrvelDriver/LabelFolding.h"
#include "controls/OPWindControl.h"
#include "foundation/DebugOutput.h"
#include "foundation/XorShift128Random.h"
#include "ogl/MMotionRenderer.h"

// One table of thread hooks shared by every player; the destructor calls destroy on each job's
// handle only when that hook is set.
MOrvelPlayer::ThreadFuncs MOrvelPlayer::sThreadFuncs;

MOrvelPlayer::MOrvelPlayer(MMotionResourceManager* resources, MMotionRenderManager* render, KVDObject* chara,
                           std::int32_t flags)
    : mCharaObject(chara)
{
    // Inside a constructor the call binds to this class's factory: the main
    // motion player is always a plain one.
    MMotionPlayer* player = MOrvelPlayer::CreateMotionPlayer(resources, render, string());
    // On failure the player holds no motion players and Init is not run.
    if (player == nullptr) {
        DEBUG_PRINTF("no memory for the main motion player\n");
        return;
    }
    // Flag bit 0 asks the main player for entity maps.
    if ((flags & 1) != 0)
        player->CreateEntityMaps();
    player->SetDoubleColor(true);
    mMotionPlayers.push_back(player);
    mMotionPlayer = player;
    Init();
}

// The renderer serves as both the resource manager and the render manager.
MOrvelPlayer::MOrvelPlayer(MMotionRenderer* renderer, KVDObject* chara, std::int32_t flags)
    : MOrvelPlayer(renderer, renderer, chara, flags)
{
}

MOrvelPlayer::MOrvelPlayer(const MOrvelPlayer& source) : mCharaObject(source.mCharaObject)
{
    // A source without motion players (its own failed) gives a copy without.
    for (const MMotionPlayer* player : source.mMotionPlayers) {
        MMotionPlayer* copy = source.CloneMotionPlayer(player);
        if (copy == nullptr) {
            DEBUG_PRINTF("no memory for a copy of motion player %u of %u\n",
                         static_cast<unsigned>(mMotionPlayers.size()),
                         static_cast<unsigned>(source.mMotionPlayers.size()));
            // Copies made before the failure are deleted, so the copy ends up with no motion
            // players.
            DeleteMotionPlayers();
            return;
        }
        mMotionPlayers.push_back(copy);
    }
    if (mMotionPlayers.empty())
        return;
    // The first clone becomes the main player, as in the constructor that builds one; the source's
    // state is assigned only after Init.
    mMotionPlayer = mMotionPlayers[0];
    Init();
    AssignState(&source);
}

MOrvelPlayer::~MOrvelPlayer()
{
    // Lists, motion players, thread jobs and then the basic controls are torn down in that order.
    ResetLists();
    DeleteMotionPlayers();
    for (const ThreadJob& job : mThreadJobs) {
        if (sThreadFuncs.destroy != nullptr)
            sThreadFuncs.destroy(job.handle);
    }
    DeleteBasicControls();
}

MMotionPlayer* MOrvelPlayer::CreateMotionPlayer(MMotionResourceManager* resources, MMotionRenderManager* render,
                                                const string& name)
{
    return new MMotionPlayer(resources, render, name);
}

// Copies the source player, passing null for both extra arguments.
MMotionPlayer* MOrvelPlayer::CloneMotionPlayer(const MMotionPlayer* source) const
{
    return new MMotionPlayer(*source, nullptr, nullptr);
}

void MOrvelPlayer::DeleteMotionPlayers()
{
    for (MMotionPlayer* player : mMotionPlayers)
        delete player;
    mMotionPlayers.clear();
    // mMotionPlayer points into the list, so it is cleared along with it.
    mMotionPlayer = nullptr;
}

void MOrvelPlayer::DeleteBasicControls()
{
    delete mWindControl;
    mWindControl = nullptr;
    delete mCoordControl;
    delete mScaleControl;
    delete mColorControl;
    delete mRotControl;
    delete mGrayscaleControl;
    for (orvel::OPTransitionControl*& control : mOuterForceControls) {
        delete control;
        control = nullptr;
    }
    delete mOuterRotControl;
    // Every pointer is nulled after its delete, so a second call deletes nothing twice.
    mCoordControl = mScaleControl = mColorControl = mGrayscaleControl = nullptr;
    mRotControl = mOuterRotControl = nullptr;
}

namespace {

template <class Control>
void copyControlState(const Control* from, Control* to)
{
    // The state is copied through Control::State rather than by copying control objects.
    typename Control::State state;
    from->SaveState(state);
    to->LoadState(state);
}

// The first entry of to with the label of each entry of from receives the
// state of that entry's control.
template <class Entries>
void copyStatesByLabel(const Entries& from, Entries& to)
{
    // Found by label, not searched, so that a copy of families that list
    // many entries takes time in proportion to them.
    MOrvelPlayer::Map<MOrvelPlayer::string, std::size_t> firstOf;
    for (std::size_t i = 0; i < to.size(); ++i)
        firstOf.insert({to[i].label, i});
    // Source labels absent from to are skipped; if a label repeats in from, each copy lands on the
    // same target entry and the last one wins.
    for (const auto& source : from) {
        const auto found = firstOf.find(source.label);
        if (found != firstOf.end())
            copyControlState(source.control, to[found->second].control);
    }
}

} // namespace

void MOrvelPlayer::AssignState(const MOrvelPlayer* source)
{
    // Assigning a player to itself changes nothing.
    if (source == this)
        return;
    mBustScale = source->mBustScale;
    mHairScale = source->mHairScale;
    mPartsScale = source->mPartsScale;
    mQueuing = source->mQueuing;
    mFrameSkip = source->mFrameSkip;
    mFrameSkipPhase = source->mFrameSkipPhase;
    mFrameSkipCounter = source->mFrameSkipCounter;
    mSkippedFrames = source->mSkippedFrames;
    mStereovisionVolume = source->mStereovisionVolume;
    mStereovisionEnabled = source->mStereovisionEnabled;
    mStereovisionParallaxRatio = source->mStereovisionParallaxRatio;
    mStereovisionRenderScreen = source->mStereovisionRenderScreen;
    mStereovisionScreenCount = source->mStereovisionScreenCount;
    mWindStart = source->mWindStart;
    mWindEnd = source->mWindEnd;
    mWindSpeed = source->mWindSpeed;
    mWindPowerMin = source->mWindPowerMin;
    mWindPowerMax = source->mWindPowerMax;
    // Set whatever the source's flag.
    mStereovisionDirty = true;

    mVariableValues = source->mVariableValues;
    mOrbitControls = source->mOrbitControls;

    // Keeps or re-creates the wind; the gusts in flight are not copied.
    StartWind(mWindStart, mWindEnd, mWindSpeed, mWindPowerMin, mWindPowerMax);

    copyControlState(source->mCoordControl, mCoordControl);
    copyControlState(source->mScaleControl, mScaleControl);
    copyControlState(source->mColorControl, mColorControl);
    copyControlState(source->mRotControl, mRotControl);
    copyControlState(source->mGrayscaleControl, mGrayscaleControl);
    for (int i = 0; i < OUTER_FORCE_COUNT; ++i)
        copyControlState(source->mOuterForceControls[i], mOuterForceControls[i]);
    copyControlState(source->mOuterRotControl, mOuterRotControl);

    copyStatesByLabel(source->mEyeControls, mEyeControls);
    copyStatesByLabel(source->mEyebrowControls, mEyebrowControls);
    copyStatesByLabel(source->mMouthControls, mMouthControls);
    copyStatesByLabel(source->mSelectorControls, mSelectorControls);
    copyStatesByLabel(source->mTransitionControls, mTransitionControls);

    AssignTimelines(*source);

    // Diffs this player already has keep their own state, and those the source lacks stay; only
    // labels missing here get a new control carrying the source's state.
    for (const auto& entry : source->mVariableDiffs) {
        if (mVariableDiffs.count(entry.first) != 0)
            continue;
        auto* control = new orvel::OPTransitionControl(1);
        if (control == nullptr)
            continue;
        copyControlState(entry.second, control);
        mVariableDiffs.emplace(entry.first, control);
    }
}

namespace {

// Deletes the control each entry owns and empties the list.
template <class List>
void deleteEntries(List& entries)
{
    for (auto& entry : entries)
        delete entry.control;
    entries.clear();
}

} // namespace

void MOrvelPlayer::ResetLists()
{
    // Controls in the labelled lists are deleted, while the clamp and orbit lists are only
    // cleared.
    mControlMap.clear();
    deleteEntries(mEyeControls);
    deleteEntries(mEyebrowControls);
    deleteEntries(mBustControls);
    deleteEntries(mHairControls);
    deleteEntries(mPartsControls);
    deleteEntries(mMouthControls);
    mClampControls.clear();
    deleteEntries(mTransitionControls);
    deleteEntries(mSelectorControls);
    mMirrorMatchList.clear();
    mMirroredLabels.clear();
    mUnmirroredLabels.clear();
    mOrbitControls.clear();
    for (auto& entry : mTimelines) {
        Timeline& timeline = entry.second;
        // Each timeline's track diffs are deleted before the tracks and blend that hold them.
        if (timeline.tracks != nullptr) {
            for (TimelineVariable& track : *timeline.tracks)
                delete track.diff;
        }
        delete timeline.tracks;
        delete timeline.blend;
    }
    mTimelines.clear();
    mPlayingTimelines.clear();
    mPlayingSet.clear();
    mDiffTracks.clear();
    // Runs after the timeline lists are emptied.
    TimelinesChanged();
    mStereovisions.clear();
    mVariables.clear();
    mVariableLabels.clear();
    mInstantVariables.clear();
    for (auto& entry : mVariableDiffs)
        delete entry.second;
    mVariableDiffs.clear();
    mVariableDiffSums.clear();
    mHasCharaProfile = false;
    mCharaHeight = 0.0f;
    mPixelMarkers.clear();
}

void MOrvelPlayer::DisposeRandom()
{
    releaseSharedRandom();
}

std::uint32_t MOrvelPlayer::Show()
{
    // Show, Hide and SetMeshDivisionRatio return the number of players reached, which is 0 when
    // construction failed.
    for (MMotionPlayer* player : mMotionPlayers)
        player->Show();
    return static_cast<std::uint32_t>(mMotionPlayers.size());
}

std::uint32_t MOrvelPlayer::Hide()
{
    for (MMotionPlayer* player : mMotionPlayers)
        player->Hide();
    return static_cast<std::uint32_t>(mMotionPlayers.size());
}

std::uint32_t MOrvelPlayer::SetMeshDivisionRatio(float ratio)
{
    for (MMotionPlayer* player : mMotionPlayers)
        player->SetMeshDivisionRatio(ratio);
    return static_cast<std::uint32_t>(mMotionPlayers.size());
}

void MOrvelPlayer::SetFrameSkip(std::uint32_t period, std::uint32_t phase)
{
    // The frame step takes its counter modulo the period.
    if (period == 0) {
        DEBUG_PRINTF("frame skip period 0 refused\n");
        return;
    }
    mFrameSkip = period;
    // For a period of 4 and a phase of 6, the phase becomes 2; the counter and the skipped frames
    // restart.
    mFrameSkipPhase = phase % period;
    mFrameSkipCounter = 0;
    mSkippedFrames = 0.0f;
}

bool MOrvelPlayer::HitTestLayer(const string& label, float x, float y)
{
    int layerId = 0;
    // Only the main player is tested; a missing label or a layer that is not a shape gives false.
    if (!mMotionPlayer->FindLayerIndex(label, &layerId, true) ||
        mMotionPlayer->GetLayerType(layerId) != LAYER_TYPE_SHAPE)
        return false;
    const ShapeParam* shape = mMotionPlayer->GetShapeParam(layerId);
    return shape != nullptr && shape->Contains(x, y);
}

void MOrvelPlayer::DrawPlayer(std::uint32_t index, MMotionRenderManager* target)
{
    // An index out of range draws nothing.
    if (index < mMotionPlayers.size())
        mMotionPlayers[index]->Draw(target);
}

void MOrvelPlayer::Zen2Han(std::string& label)
{
    labels::Zen2Han(label);
}

void MOrvelPlayer::Zen2Han(string& label)
{
    // The fold works on std::string, so the label goes through a copy, and that copy is assigned
    // back even when it is unchanged.
    std::string copy(label.data(), label.size());
    labels::Zen2Han(copy);
    label.assign(copy.data(), copy.size());
}
