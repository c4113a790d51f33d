// The character player: one object per character on screen. It owns the
// motion players that draw the character, the controls that animate it, the
// character's variables, timelines and operation log, and the state read
// from the character data ("metadata") of its archive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "OrvelDriver/APILogLine.h"
#include "Zantrel/MMotionPlayer.h"
#include "Zantrel/MotionString.h"
#include "controls/OPEyeControl.h"
#include "controls/OPEyebrowControl.h"
#include "controls/OPBustControl.h"
#include "controls/OPMouthControl.h"
#include "controls/OPPendControl.h"
#include "controls/OPRotateControl.h"
#include "controls/OPSelectorControl.h"
#include "controls/OPTransitionControl.h"
#include "foundation/DebugOutput.h"
#include "foundation/MotionAllocator.h"
#include "foundation/Vector.h"
#include "kvd/KVDValue.h"

class KVDObject;
class MMotionRenderManager;
class MMotionRenderer;
class MMotionResourceManager;
namespace orvel {
class OPWindControl;
}

class MOrvelPlayer {
public:
    using string = motion::string;
    template <class T>
    using Vector = MotionVector<T>;
    template <class Key, class Value>
    using Map = std::map<Key, Value, std::less<Key>, motion::allocator<std::pair<const Key, Value>>>;
    using StringSet = std::set<string, std::less<string>, motion::allocator<string>>;
    using StringList = std::list<string, motion::allocator<string>>;

    // The control family that drives a variable label (values 3 and above 9
    // do not occur).
    enum control_type_t : std::int32_t {
        CONTROL_TYPE_BUST = 0,
        CONTROL_TYPE_HAIR = 1,
        CONTROL_TYPE_PARTS = 2,
        CONTROL_TYPE_EYE = 4,
        CONTROL_TYPE_EYEBROW = 5,
        CONTROL_TYPE_MOUTH = 6,
        CONTROL_TYPE_TRANSITION = 7,
        CONTROL_TYPE_SELECTOR = 8,
        CONTROL_TYPE_IMMEDIATE = 9,
    };

    struct VariableFrame {
        string label;
        float frame = 0.0f;
    };
    struct Variable {
        string label;
        Vector<VariableFrame> frames;
    };
    struct PixelMarker {
        string name;
        float value = 0.0f;
    };
    // A pair of variables clamped into the unit disc (type 0, smooth warp)
    // or cut to the unit circle (type 1), over the range min..max.
    struct ClampControl {
        std::int32_t type = 0;
        float min = 0.0f;
        float max = 0.0f;
        string var_lr;
        string var_ud;
    };
    struct MouthEntry {
        orvel::OPMouthControl* control = nullptr; // owned
        string label;                             // receives the mouth frame
        string talkLabel;                         // receives the talk value
    };
    struct TransitionEntry {
        orvel::OPTransitionControl* control = nullptr; // owned, one channel
        string label;
        bool settable = true; // false once a selector option took the control over
    };
    struct SelectorEntry {
        orvel::OPSelectorControl* control = nullptr; // owned
        string label;                                // receives the selected index
    };
    struct OrbitEntry {
        string label;
        bool first = true;
        float time = 0.0f;
        float interval = 0.0f;
        bool tween = false;
        Vector<float> frames;
    };
    struct TimelineFrame {
        float time = 0.0f;
        bool empty = true;
        float value = 0.0f;
        float easing = 0.0f;
    };
    struct TimelineVariable {
        string label;
        bool instant = false;
        Vector<TimelineFrame> frames;
        orvel::OPTransitionControl* diff = nullptr; // owned; made for additive play
        float value = 0.0f;
    };
    struct Timeline {
        Vector<TimelineVariable>* tracks = nullptr; // owned; null until loaded
        orvel::OPTransitionControl* blend = nullptr; // owned; null until loaded
        std::int32_t flags = 0;
        bool looped = false;
        KVDValue object;
        float loopBegin = 0.0f;
        float loopEnd = 0.0f;
        float lastTime = 0.0f;
        float time = 0.0f;
        float blendRatio = 1.0f;
        float stopWhenBlended = 0.0f;
        Vector<std::uint32_t> keyIndices;
    };
    struct Stereovision {
        float minValue = 0.0f;
        float maxValue = 0.0f;
        Vector<std::pair<float, float>> screens; // {scale, offset} per screen
    };
    struct ThreadJob {
        std::int32_t handle = 0;
        MMotionPlayer* player = nullptr; // not owned
        float frames = 0.0f;
    };
    // The host's thread functions, shared by all players.
    struct ThreadFuncs {
        bool installed = false;
        std::int32_t (*create)(const char* name) = nullptr;
        void (*destroy)(std::int32_t handle) = nullptr;
        void (*start)(std::int32_t handle, void (*function)(void*), void* argument) = nullptr;
        void (*wait)(std::int32_t handle) = nullptr;
    };

    static void* operator new(std::size_t size) noexcept { return hookAlloc(size); }
    static void operator delete(void* block) noexcept { hookFree(block); }

    // When the table gives no memory for the main motion player (or, for a
    // copy, for any copy of a motion player), GetMotionPlayer() is null: the
    // player holds nothing and may only be destroyed.
    MOrvelPlayer(MMotionResourceManager* resources, MMotionRenderManager* render, KVDObject* chara,
                 std::int32_t flags);
    // One object serves as both managers: its resource part and its render
    // part (both null when renderer is null).
    MOrvelPlayer(MMotionRenderer* renderer, KVDObject* chara, std::int32_t flags);
    // Every motion player of source is copied through source's own
    // CloneMotionPlayer slot, so a derived source makes copies of its kind.
    MOrvelPlayer(const MOrvelPlayer& source);
    MOrvelPlayer& operator=(const MOrvelPlayer&) = delete;
    virtual ~MOrvelPlayer();
    virtual MMotionPlayer* CreateMotionPlayer(MMotionResourceManager* resources, MMotionRenderManager* render,
                                              const string& name);
    virtual MMotionPlayer* CloneMotionPlayer(const MMotionPlayer* source) const;

    // Copies the run-time state of another player of the same character data.
    void AssignState(const MOrvelPlayer* source);
    // Empties every list and map read from the character data.
    void ResetLists();

    // Frees the controls' shared random generator; the next use makes a new one.
    static void DisposeRandom();

    // Plain accessors.
    std::uint32_t Show();
    std::uint32_t Hide();
    bool IsHidden() const { return !mMotionPlayer->IsVisible(); }
    std::uint32_t SetMeshDivisionRatio(float ratio);
    float GetMeshDivisionRatio() const { return mMotionPlayer->GetMeshDivisionRatio(); }
    void SetQueuing(bool queuing) { mQueuing = queuing; }
    bool IsQueuing() const { return mQueuing; }
    void SetTransformFlags(std::int32_t flags) { mTransformFlags = flags; }
    std::int32_t GetTransformFlags() const { return mTransformFlags; }
    void SetBustScale(float scale) { mBustScale = scale; }
    float GetBustScale() const { return mBustScale; }
    void SetHairScale(float scale) { mHairScale = scale; }
    float GetHairScale() const { return mHairScale; }
    void SetPartsScale(float scale) { mPartsScale = scale; }
    float GetPartsScale() const { return mPartsScale; }
    void SetScaleNormalized(bool normalized) { mScaleNormalized = normalized; }
    bool IsScaleNormalized() const { return mScaleNormalized; }
    // A period of 0 is refused (traced; the old period stays); the phase is
    // taken modulo the period, so that one call of each period does work.
    void SetFrameSkip(std::uint32_t period, std::uint32_t phase);
    std::uint32_t GetFrameSkip() const { return mFrameSkip; }
    std::uint32_t GetFrameSkipPhase() const { return mFrameSkipPhase; }
    // Whether (x, y) lies in the hit region of the shape layer of that label
    // (searched in all players of the main tree); false for any other layer.
    bool HitTestLayer(const string& label, float x, float y);
    // Submits the draw list of motion player index to target (null: that
    // player's own render manager); an index past the last player submits
    // nothing.
    void DrawPlayer(std::uint32_t index, MMotionRenderManager* target);

    // Folds full-width forms of a timeline label to ASCII, in place.
    static void Zen2Han(std::string& label);
    static void Zen2Han(string& label);

    // Character data.
    void Init();
    void InitProperties(KVDValue metadata);
    void InitVariableList(KVDValue list);
    void InitSuitableClearColor(KVDValue color);
    void InitTransitionControl(KVDValue list);
    void InitMouthControl(KVDValue list);
    void InitSelectorControl(KVDValue list);
    void InitImmediateControl(KVDValue list);
    void InitDefaultImmediateControl();
    // An entry over a range whose width or its inverse is not finite is
    // skipped with a trace line.
    void InitClampControl(KVDValue list);
    void InitMirrorControl(KVDValue section);
    void InitInstantVariableList(KVDValue list);
    void InitCharaProfile(KVDValue profile);

    // Character profile and display hints.
    bool HasCharaProfile() const { return mHasCharaProfile; }
    float GetCharaHeight() const { return mCharaHeight; }
    std::uint32_t CountPixelMarkers() const { return static_cast<std::uint32_t>(mPixelMarkers.size()); }
    const char* GetPixelMarkerName(std::uint32_t i) const;
    float GetPixelMarker(const char* name) const;
    std::uint32_t GetSuitableClearColor() const { return mSuitableClearColor; }

    // Stereovision: a second motion player, copied from the main one, draws
    // the other eye's screen; the variables named by "stereovisionControl"
    // get a value window of their own on each screen.
    void InitStereovisionControl(KVDValue section);
    // The second screen is made or deleted at the next processed frame.
    void SetStereovisionEnabled(bool enabled) { mStereovisionEnabled = enabled; }
    bool IsStereovisionEnabled() const { return mStereovisionEnabled; }
    // A new volume or ratio takes effect at the next processed frame; one
    // that is not finite is reported and ignored.
    void SetStereovisionVolume(float volume);
    float GetStereovisionVolume() const { return mStereovisionVolume; }
    void SetStereovisionParallaxRatio(float ratio);
    float GetStereovisionParallaxRatio() const { return mStereovisionParallaxRatio; }
    void SetStereovisionRenderScreen(std::uint32_t screen) { mStereovisionRenderScreen = screen; }
    std::uint32_t GetStereovisionRenderScreen() const { return mStereovisionRenderScreen; }
    // At the start of every processed frame: makes or deletes the second
    // screen's motion player, then recomputes the windows when dirty. When
    // the copy cannot be made the character stays on one screen (reported).
    void ProcessStereovision();
    void UpdateStereovision();
    // SetMotionVariable while stereovision is on: a stereovision variable
    // goes to each existing screen through that screen's window (swapped
    // when mirrored), any other to every motion player.
    void SetStereovisionVariable(const string& label, float value);

    // Declared variables.
    std::uint32_t CountVariables() const { return static_cast<std::uint32_t>(mVariables.size()); }
    const char* GetVariableLabel(std::uint32_t i) const;
    std::uint32_t CountVariableFrames(std::uint32_t i) const;
    const char* GetVariableFrameLabel(std::uint32_t i, std::uint32_t j) const;
    float GetVariableFrameValue(std::uint32_t i, std::uint32_t j) const;

    // Variables. Values, times and easings that are not finite are reported
    // and ignored.
    void AddVariable(const string& label);
    void AddTransitionVariable(const string& label, float value);
    void SetVariable(const char* label, float value, float time, float easing);
    void SetVariable(const string& label, float value, float time, float easing);
    float GetVariable(const char* label) const;
    float GetVariable(const string& label) const;
    void SetVariableDiff(const char* module, const char* label, float value, float time, float easing);
    void SetVariableDiff(const string& module, const string& label, float value, float time, float easing);
    float GetVariableDiff(const char* module, const char* label) const;
    float GetVariableDiff(const string& module, const string& label) const;
    void SetMirror(bool mirror);
    bool GetMirror() const { return mHostMirror; }
    void ApplyMirror();
    bool IsMirroredVariable(const string& label);
    void ProcessVariableDiff(float frames);
    void ApplyVariables();
    void ProcessClampControl();
    void AddVariableDiffs(const string& label, float* value) const;
    // Adds the tracks of the playing additive timelines, times their blend.
    void AddTimelineDiffs(const string& label, float* value) const;
    void SetMotionVariable(const string& label, float value);
    // Hands a control's output to the variable table.
    void StoreVariable(const string& label, float value);
    void RemoveVariable(const string& label);

    // Eased command controls.
    void ProcessTransitionControl(float frames);
    void ProcessMouthControl(float frames);
    void ProcessSelectorControl(float frames);
    void SkipTransitionControl();
    void SkipMouthControl();
    void SkipSelectorControl();
    void SkipBasicControl();
    void SkipVariableDiff();
    // Every control jumps to the end of its commands.
    void Skip();

    // Basic controls: position, scale, rotation, colour and grayscale of the
    // whole character, eased.
    void SetCoord(float x, float y, float time, float easing);
    void SetScale(float scale, float time, float easing);
    void SetRot(float rot, float time, float easing);
    void SetColor(std::uint32_t rgba, float time, float easing);
    void SetGrayscale(float rate, float time, float easing);
    // What the last processed frame gave the main motion player.
    Vec2f GetCoord() const { return mMotionPlayer->GetCoord(); }
    float GetScale() const { return mMotionPlayer->GetZoom(); }
    float GetRot() const { return mMotionPlayer->GetAngleRad(); }
    std::uint32_t GetColor() const { return mMotionPlayer->GetColor(); }
    float GetGrayscale() const;

    // The frame step. Frames that are not finite are reported and stepped
    // as 0; a step is integrated in at most MAX_SUB_STEPS sub-steps, the last
    // one taking whatever time is left.
    enum { MAX_SUB_STEPS = 4096 };
    void CalcLayerFrameInfo(float frames);
    void Progress(float frames);
    void ProcessBasicControl(float frames);
    // mInvScale := 1 / (mCharaScale x scale) when that is finite.
    void UpdateInvScale(float scale);
    // Timelines jump to their end (Step) or hand over (Pass); the other
    // controls settle as Skip settles them.
    void Step();
    void Pass();
    bool IsAnimating() const;
    bool IsModified() { return mMotionPlayer->IsModified(); }
    // Submits the draw list of the screen being rendered (the last motion
    // player when there are fewer) to that player's render manager.
    void Draw();

    // Operation log: mode 0 off, 1 record, 2 replay.
    void StartRecordAPILog() { mAPILogMode = 1; }
    void StopRecordAPILog() { mAPILogMode = 0; }
    void StartReplayAPILog();
    void StopReplayAPILog() { mAPILogMode = 0; }
    bool IsRecordingAPILog() const { return mAPILogMode == 1; }
    bool IsReplayingAPILog() const { return mAPILogMode == 2; }
    void ClearAPILog();
    const char* GetAPILog();
    void SetAPILog(const char* text);
    // Runs the logged operations up to the next frame line.
    void ParseAPILog();
    // Runs one call read from the log (not a frame line).
    void ReplayAPICall(const apilog::Call& call);

    // Timelines. Every label is folded (Zen2Han) on a copy before it is used.
    // A timeline whose loop end is not above its loop begin is played as one
    // that does not loop (reported when it loads).
    void InitTimelineControl(KVDValue list);
    void InitTimeline(Timeline& timeline);
    void InitTimelinePlay(Timeline& timeline, std::int32_t flags);
    void PlayTimeline(const string& label, std::int32_t flags);
    void StopTimeline(const string& label);
    // Calls whose numbers are not finite are reported and ignored.
    void SetTimelineBlendRatio(const string& label, float ratio, float time, float easing, bool stopWhenBlended);
    void FadeInTimeline(const string& label, float time, float easing);
    void FadeOutTimeline(const string& label, float time, float easing);
    // Sends the key in force at time on every track.
    void ApplyTimelineFrame(Timeline& timeline, float time);
    // Sends the keys passed between the timeline's time and time.
    void AdvanceTimeline(Timeline& timeline, float time, bool inclusive);
    void UpdateTimelineBlend(Timeline& timeline, float frames);
    // Once per processed frame step; frames that are not finite are reported
    // and change nothing.
    void ProcessTimeline(float frames);
    void SkipTimeline();
    void StepTimelines();
    void PassTimelines();
    std::uint32_t CountMainTimelines() const { return static_cast<std::uint32_t>(mMainTimelineLabels.size()); }
    const char* GetMainTimelineLabel(std::uint32_t i) const;
    std::uint32_t CountDiffTimelines() const { return static_cast<std::uint32_t>(mDiffTimelineLabels.size()); }
    const char* GetDiffTimelineLabel(std::uint32_t i) const;
    std::uint32_t CountPlayingTimelines() const { return static_cast<std::uint32_t>(mPlayingTimelines.size()); }
    const char* GetPlayingTimelineLabel(std::uint32_t i) const;
    std::int32_t GetPlayingTimelineFlags(std::uint32_t i) const;
    bool IsTimelinePlaying(const string& label) const;
    // Loop and last times are read on the first play: before it these two
    // answer false and 0, as GetTimelineBlendRatio does.
    bool IsLoopTimeline(const string& label) const;
    float GetTimelineTotalFrameCount(const string& label) const;
    float GetTimelineBlendRatio(const string& label) const;
    // The record of a label (folded first), null when there is none.
    const Timeline* FindTimeline(const string& label) const;

    // Eye, eyebrow and orbit controls.
    struct EyeEntry {
        orvel::OPEyeControl* control = nullptr; // owned
        string label;
    };
    struct EyebrowEntry {
        orvel::OPEyebrowControl* control = nullptr; // owned
        string label;
    };
    // A graph may hold at most this many edges, joins and join values; an
    // entry with more is skipped (the route search is quadratic in them).
    enum { MAX_GRAPH_EDGES = 256, MAX_GRAPH_NODES = 256, MAX_GRAPH_NODE_VALUES = 256 };
    void InitEyeControl(KVDValue list);
    void InitEyebrowControl(KVDValue list);
    void ProcessEyeControl(float frames);
    void ProcessEyebrowControl(float frames);
    void SkipEyeControl();
    void SkipEyebrowControl();
    // Entries without values or without a positive, finite interval are
    // skipped with a trace line.
    void InitOrbitControl(KVDValue list);
    void ProcessOrbitControl(float frames);
    const Vector<EyeEntry>& GetEyeControls() const { return mEyeControls; }
    const Vector<EyebrowEntry>& GetEyebrowControls() const { return mEyebrowControls; }
    const Vector<OrbitEntry>& GetOrbitControls() const { return mOrbitControls; }

    // Bust and pendulum controls, and the wind and outer forces they feel.
    struct BustEntry {
        orvel::OPBustControl* control = nullptr; // owned
        bool first = true;
        orvel::OPBustControl::State state; // as read from "param"; the rest state
        string baseLayer;
        string var_lr;
        string var_ud;
        float prevX = 0.0f; // marker position of the last step
        float prevY = 0.0f;
        bool reportedNonFinite = false;
    };
    struct PendEntry {
        orvel::OPPendControl* control = nullptr; // owned
        bool first = true;
        orvel::OPPendControl::State state;
        string baseLayer;
        string var_lr;
        string var_lrm;
        string var_ud;
        float prevX = 0.0f;
        float prevY = 0.0f;
        bool reportedNonFinite = false;
    };
    enum : std::uint32_t { OUTER_FORCE_BUST = 0, OUTER_FORCE_HAIR = 1, OUTER_FORCE_PARTS = 2 };

    void InitBustControl(KVDValue list);
    void InitHairControl(KVDValue list);
    void InitPartsControl(KVDValue list);
    static orvel::OPBustControl* LoadBustParam(KVDValue entry);
    // An "ud_eft" other than 0 or 1 is reported and read as 0.
    static orvel::OPPendControl* LoadPendParam(KVDValue entry);
    static void LoadBustState(KVDValue param, orvel::OPBustControl::State& state);
    static void LoadPendState(KVDValue param, orvel::OPPendControl::State& state);
    static Vec3f ReadVec3(KVDValue object);
    // The position of a point shape layer, turned by the outer rotation and
    // converted as mTransformFlags choose; false (x, y untouched) for any
    // other layer.
    bool GetLayerPosition(const string& label, float* x, float* y);
    // The same for a layer id of FindPositionLayer (-1: no layer).
    bool GetLayerPosition(int layerId, float* x, float* y);
    int FindPositionLayer(const string& label) const;
    // Once per processed frame step after the motion players, only for a
    // non-zero step: ProcessOuterControl, then bust, hair, parts.
    void ProcessBustControl(float frames);
    void ProcessHairControl(float frames);
    void ProcessPartsControl(float frames);
    void ResetBustControl();
    void ResetHairControl();
    void ResetPartsControl();

    // Non-finite arguments act as StopWind.
    void StartWind(float start, float end, float speed, float powerMin, float powerMax);
    void StopWind();
    // target "bust", "hair" or "parts"; any other (or null) changes nothing.
    void SetOuterForce(const char* target, float x, float y, float time, float easing);
    void SetOuterForce(const string& target, float x, float y, float time, float easing);
    Vec2f GetOuterForce(const char* target) const;
    Vec2f GetOuterForce(const string& target) const;
    void SetOuterRot(float rot, float time, float easing);
    float GetOuterRot() const;
    // In every sub-step of the frame step, after the basic controls.
    void ProcessWindControl(float frames);
    void ProcessOuterControl(float frames);
    void SkipOuterControl();
    const orvel::OPWindControl* GetWindControl() const { return mWindControl; }
    // The marker offset a family has drifted by (OUTER_FORCE_BUST ...).
    Vec2f GetOuterOffset(std::uint32_t family) const;
    const Vector<BustEntry>& GetBustControls() const { return mBustControls; }
    const Vector<PendEntry>& GetHairControls() const { return mHairControls; }
    const Vector<PendEntry>& GetPartsControls() const { return mPartsControls; }

    // Read access for the other parts of the player and for tests.
    MMotionPlayer* GetMotionPlayer() const { return mMotionPlayer; }
    const Vector<MMotionPlayer*>& GetMotionPlayers() const { return mMotionPlayers; }
    bool IsMirrored() const { return mMirror; }
    bool IsCommandPending() const { return mCommandPending; }
    const Map<string, float>& GetVariableValues() const { return mVariableValues; }
    const Map<string, std::pair<control_type_t, std::uint32_t>>& GetControlMap() const { return mControlMap; }
    const StringSet& GetInstantVariables() const { return mInstantVariables; }
    const Vector<ClampControl>& GetClampControls() const { return mClampControls; }
    const Vector<TransitionEntry>& GetTransitionControls() const { return mTransitionControls; }
    const Vector<MouthEntry>& GetMouthControls() const { return mMouthControls; }
    const Vector<SelectorEntry>& GetSelectorControls() const { return mSelectorControls; }
    orvel::OPTransitionControl* GetCoordControl() const { return mCoordControl; }
    orvel::OPTransitionControl* GetScaleControl() const { return mScaleControl; }
    orvel::OPTransitionControl* GetColorControl() const { return mColorControl; }
    orvel::OPRotateControl* GetRotControl() const { return mRotControl; }
    orvel::OPTransitionControl* GetGrayscaleControl() const { return mGrayscaleControl; }
    float GetCharaScale() const { return mCharaScale; }
    float GetInvScale() const { return mInvScale; }

protected:
    static ThreadFuncs sThreadFuncs;

private:
    enum { OUTER_FORCE_COUNT = 3 }; // bust, hair, parts

    // Created on entry by every logged operation: only the outermost one,
    // and only while recording, writes its line (before its effect).
    class APILogScope {
    public:
        APILogScope(MOrvelPlayer& player, apilog::Operation operation,
                    std::initializer_list<apilog::Argument> arguments = {});
        ~APILogScope() { --mPlayer.mAPILogDepth; }
        APILogScope(const APILogScope&) = delete;
        APILogScope& operator=(const APILogScope&) = delete;

    private:
        MOrvelPlayer& mPlayer;
    };
    enum { API_LOG_LINE_SIZE = 1024 };

    void CreateBasicControls();
    void DeleteBasicControls();
    // Deletes every motion player; GetMotionPlayer() is null afterwards.
    void DeleteMotionPlayers();
    // The entry of a (module, label) pair, made with value 0 when missing.
    orvel::OPTransitionControl* VariableDiffControl(const string& module, const string& label);
    void BindControl(const string& label, control_type_t type, std::uint32_t index);

    // Timelines.
    Timeline* LookupTimeline(const string& folded);
    // Sends frame index of the track as a command that lasts until one frame
    // before the next frame; the last frame, with no next one, at once.
    void SendTimelineKey(const Timeline& timeline, TimelineVariable& track, std::size_t index, float time);
    void RemovePlayingTimelines(const Vector<string>& labels);
    // AssignState's part: the source's playing timelines continue here.
    void AssignTimelines(const MOrvelPlayer& source);

    // The diff tracks of the playing additive timelines, by label, in the
    // order AddTimelineDiffs adds them (play order, then track order), so
    // that a sum reads only its own label's tracks. Rebuilt on the first use
    // after the playing timelines, their flags or their tracks change.
    struct DiffTrackTerm {
        const Timeline* timeline;
        const TimelineVariable* track;
    };
    struct DiffTrackGroup {
        Vector<DiffTrackTerm> terms;
        // The last clamp pass's sum over the terms, from a start value of
        // these bits: clamps naming one label share it.
        std::uint64_t pass = 0;
        std::uint32_t startBits = 0;
        float sum = 0.0f;
    };
    void TimelinesChanged() { mDiffTracksStale = true; }
    DiffTrackGroup* DiffTracksOf(const string& label) const;
    void AddDiffTerms(const DiffTrackGroup& group, float* value) const;
    // A clamped variable's value before the clamp: the stored value (0 when
    // none) with its timeline and module diffs.
    float ClampInput(const string& label);
    // The layer of a label, searched once per pass (found keeps the answers).
    int PositionLayerOf(const string& label, Map<string, int>& found) const;
    // Removes the first declared variable of each label (labels are unique
    // in mVariables), in one pass.
    void RemoveVariables(const StringSet& labels);

    void InitPendControl(Vector<PendEntry>& target, KVDValue list, control_type_t kind);
    void ProcessPendControl(Vector<PendEntry>& entries, float scale, const Vec2f& force, float frames);
    void ResetPendControl(Vector<PendEntry>& entries);
    // The gravity direction's angle: the character's rotation plus the outer one.
    float SwingAngle() const;

    // Bust and pendulum controls, wind.
    Vector<BustEntry> mBustControls;
    Vector<PendEntry> mHairControls;
    Vector<PendEntry> mPartsControls;
    orvel::OPWindControl* mWindControl = nullptr; // owned

    // Motion players.
    KVDObject* mCharaObject = nullptr;
    MMotionPlayer* mMotionPlayer = nullptr;
    Vector<MMotionPlayer*> mMotionPlayers;
    Vector<ThreadJob> mThreadJobs;

    // Scale and frame step.
    float mCharaScale = 1.0f;
    float mInvScale = 1.0f;
    bool mScaleNormalized = false;
    float mBustScale = 1.0f;
    float mHairScale = 1.0f;
    float mPartsScale = 1.0f;
    bool mQueuing = false;
    bool mCommandPending = false;
    std::uint32_t mFrameSkip = 1;
    std::uint32_t mFrameSkipPhase = 0;
    std::uint32_t mFrameSkipCounter = 0;
    float mSkippedFrames = 0.0f;
    std::int32_t mTransformFlags = 0x201;
    std::uint32_t mSuitableClearColor = 0;

    // Variables.
    Vector<Variable> mVariables;
    Map<string, std::pair<control_type_t, std::uint32_t>> mControlMap;
    Map<string, float> mVariableValues;
    StringSet mVariableLabels;
    StringSet mInstantVariables;
    Map<string, float> mVariableDiffSums;
    Map<std::pair<string, string>, orvel::OPTransitionControl*> mVariableDiffs; // owned

    // Control families.
    Vector<MouthEntry> mMouthControls;
    Vector<TransitionEntry> mTransitionControls;
    Vector<SelectorEntry> mSelectorControls;
    Vector<ClampControl> mClampControls;
    Vector<OrbitEntry> mOrbitControls;
    float mWindStart = 0.0f;
    float mWindEnd = 0.0f;
    float mWindSpeed = 0.0f;
    float mWindPowerMin = 0.0f;
    float mWindPowerMax = 0.0f;

    // Basic controls, owned.
    orvel::OPTransitionControl* mCoordControl = nullptr;
    orvel::OPTransitionControl* mScaleControl = nullptr;
    orvel::OPTransitionControl* mColorControl = nullptr;
    orvel::OPRotateControl* mRotControl = nullptr;
    orvel::OPTransitionControl* mGrayscaleControl = nullptr;
    orvel::OPTransitionControl* mOuterForceControls[OUTER_FORCE_COUNT] = {};
    orvel::OPRotateControl* mOuterRotControl = nullptr;
    Vec2f mOuterForces[OUTER_FORCE_COUNT] = {{0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}};

    // Mirror.
    bool mMirror = false;
    bool mHostMirror = false;
    bool mFileMirror = false;
    Vector<string> mMirrorMatchList;
    StringSet mMirroredLabels;
    StringSet mUnmirroredLabels;

    // Timelines.
    Map<string, Timeline> mTimelines;
    Vector<string> mPlayingTimelines;
    Vector<string> mMainTimelineLabels;
    Vector<string> mDiffTimelineLabels;

    // Stereovision.
    bool mStereovisionEnabled = false;
    float mStereovisionVolume = 1.0f;
    float mStereovisionParallaxRatio = 0.2f;
    std::uint32_t mStereovisionRenderScreen = 0;
    std::uint32_t mStereovisionScreenCount = 2;
    bool mStereovisionDirty = true;
    Map<string, Stereovision> mStereovisions;

    // Eye and eyebrow controls.
    Vector<EyeEntry> mEyeControls;
    Vector<EyebrowEntry> mEyebrowControls;

    // Character profile.
    bool mHasCharaProfile = false;
    float mCharaHeight = 0.0f;
    Vector<PixelMarker> mPixelMarkers;

    // Operation log.
    std::int32_t mAPILogMode = 0;
    Vector<string> mAPILog;
    string mAPILogText;
    std::uint32_t mAPILogDepth = 0;
    std::size_t mAPILogReplayPos = 0; // an index: SetAPILog may replace the lines mid-replay
    float mAPILogReplayFrames = 0.0f;

    // Diff sums of the variables and clamps.
    mutable Map<string, DiffTrackGroup> mDiffTracks;
    mutable bool mDiffTracksStale = true;
    std::uint64_t mClampPass = 0;
    // Work counts tests read: label lookups in the diff index, terms added,
    // and tracks entered by its rebuilds.
    mutable std::uint64_t mDiffLookups = 0;
    mutable std::uint64_t mDiffTermsAdded = 0;
    mutable std::uint64_t mDiffTracksIndexed = 0;
    mutable std::uint64_t mPositionLookups = 0; // layer searches of the swinging controls
    // The labels of mPlayingTimelines, so that a play or a query finds a
    // label without reading the whole list.
    StringSet mPlayingSet;
    friend struct CharacterPlayerProbe;
};
