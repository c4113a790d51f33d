// Reading the character data: the checks, the defaults, the basic controls
// and the sections of "metadata" in their fixed order.
#include <cmath>
#include <utility>
#include <vector>

#include "OrvelDriver/MOrvelPlayer.h"
#include "OrvelDriver/ValueRange.h"
#include "Zantrel/ArchiveAccess.h"
#include "kvd/KVDObject.h"
#include "foundation/DebugOutput.h"

namespace {

// Required keys: a missing one is reported by the container and reads as
// neutral, like a value of the wrong kind.
bool boolAt(const KVDValue& value, const char* key)
{
    // Each helper reads a required member through the checked accessor and converts it; stringAt
    // copies the text into the player's string type.
    return checked::member(value, key).asBool();
}

int intAt(const KVDValue& value, const char* key)
{
    return checked::member(value, key).asInt();
}

float floatAt(const KVDValue& value, const char* key)
{
    return checked::member(value, key).asFloat();
}

MOrvelPlayer::string stringAt(const KVDValue& value, const char* key)
{
    return MOrvelPlayer::string(checked::textOrEmpty(checked::member(value, key)));
}

// The labels of the default immediate variables, bound when the data has no
// "immediateControl".
const char* const DEFAULT_IMMEDIATE_LABELS[] = {"face_cheek", "face_tears", "face_eye_hi"};

} // namespace

void MOrvelPlayer::Init()
{
    // A player whose main motion player could not be allocated stays empty.
    if (mMotionPlayer == nullptr)
        return;
    // metadata stays default-constructed when there is no character object or it has no "metadata"
    // member.
    KVDValue metadata;
    const bool found =
        mCharaObject != nullptr && checked::findMember(mCharaObject->root(), "metadata", metadata);
    KVDValue format;
    // A bad format or version only prints a trace; the setup below still runs with whatever
    // metadata holds.
    if (!found || !checked::findMember(metadata, "format", format) ||
        std::string(checked::textOrEmpty(format)) != "orvel") {
        DEBUG_PRINTF("invalid orvel file.");
    } else {
        KVDValue version;
        // A missing version reads as 0.0 and counts as too old; only exactly 1.0 passes without a
        // trace.
        const float number = checked::findMember(metadata, "version", version) ? version.asFloat() : 0.0f;
        // A version that is no number counts as too old.
        if (!(number >= 1.0f))
            DEBUG_PRINTF("orvel file version too old. update OrvelTrelvo, export orvel file again.");
        else if (number > 1.0f)
            DEBUG_PRINTF("orvel file version too new. update OrvelDriver.");
    }

    // The API log state is reset before the Set calls below, each of which opens an APILogScope.
    mAPILogMode = 0;
    mAPILogDepth = 0;
    mTransformFlags = 0x201;
    mInvScale = 1.0f;
    mCharaScale = 1.0f;
    mBustScale = mHairScale = mPartsScale = 1.0f;
    // Must be false before the Set calls below pass it on; mCommandPending is cleared here, but
    // SetCoord, SetScale, SetRot and SetColor set it again, because their constant arguments are
    // finite.
    mQueuing = false;
    mCommandPending = false;
    mMirror = mHostMirror = mFileMirror = false;
    mFrameSkip = 1;
    mFrameSkipPhase = 0;
    mFrameSkipCounter = 0;
    mSkippedFrames = 0.0f;
    mSuitableClearColor = 0;
    mStereovisionVolume = 1.0f;
    mStereovisionEnabled = false;
    mStereovisionParallaxRatio = 0.2f;
    mStereovisionRenderScreen = 0;
    mStereovisionScreenCount = 2;
    mStereovisionDirty = true;
    mScaleNormalized = false;
    mWindStart = mWindEnd = mWindSpeed = mWindPowerMin = mWindPowerMax = 0.0f;

    // The controls must exist before the Set calls push their starting commands into them.
    CreateBasicControls();
    // The starting values are pushed with a time of 0; the scale of 1 passes the non-zero test in
    // SetScale.
    SetCoord(0.0f, 0.0f, 0.0f, 0.0f);
    SetScale(1.0f, 0.0f, 0.0f);
    SetRot(0.0f, 0.0f, 0.0f);
    SetColor(NEUTRAL_COLOR, 0.0f, 0.0f);
    SetGrayscale(0.0f, 0.0f, 0.0f);

    // The base chara and motion are set on the main motion player before InitProperties steps it
    // with Progress(0).
    const KVDValue base = checked::member(metadata, "base");
    mMotionPlayer->SetChara(stringAt(base, "chara"), 0);
    mMotionPlayer->Play(stringAt(base, "motion"), 0);

    InitProperties(metadata);
}

void MOrvelPlayer::CreateBasicControls()
{
    // Earlier basic controls are deleted first, so a second call replaces them.
    DeleteBasicControls();
    // The channel counts match what the Set calls push: 2 for x and y, 1 for scale, 4 for the
    // colour bytes, 1 for grayscale.
    mCoordControl = new orvel::OPTransitionControl(2);
    mScaleControl = new orvel::OPTransitionControl(1);
    mColorControl = new orvel::OPTransitionControl(4);
    mRotControl = new orvel::OPRotateControl;
    mGrayscaleControl = new orvel::OPTransitionControl(1);
    for (orvel::OPTransitionControl*& control : mOuterForceControls)
        control = new orvel::OPTransitionControl(2);
    mOuterRotControl = new orvel::OPRotateControl;
    for (Vec2f& force : mOuterForces)
        force = Vec2f(0.0f, 0.0f);
}

void MOrvelPlayer::InitProperties(KVDValue metadata)
{
    ResetLists();

    mFileMirror = boolAt(metadata, "mirror");
    // The file's mirror flag is stored before ApplyMirror runs and before the motion player is
    // stepped by zero frames.
    ApplyMirror();
    mMotionPlayer->Progress(0.0f);

    const float scale = floatAt(metadata, "scale");
    // Every scale of the character is divided by it.
    if (std::isfinite(scale) && scale != 0.0f) {
        mCharaScale = scale;
    } else {
        DEBUG_PRINTF("character scale %f ignored\n", static_cast<double>(scale));
        mCharaScale = 1.0f;
    }
    float s = 0.0f;
    // The scale control's current value is read with a zero step and is divided only when
    // normalisation is on: 2 with a character scale of 4 gives 0.5.
    mScaleControl->Update(0.0f, &s);
    if (mScaleNormalized)
        s /= mCharaScale;
    UpdateInvScale(s);

    // Optional sections are read only when present; the rest go through checked::member as
    // required keys.
    KVDValue section;
    if (checked::findMember(metadata, "variableList", section))
        InitVariableList(section);
    if (checked::findMember(metadata, "suitableClearColor", section))
        InitSuitableClearColor(section);
    InitBustControl(checked::member(metadata, "bustControl"));
    InitHairControl(checked::member(metadata, "hairControl"));
    InitPartsControl(checked::member(metadata, "partsControl"));
    InitEyeControl(checked::member(metadata, "eyeControl"));
    InitEyebrowControl(checked::member(metadata, "eyebrowControl"));
    InitMouthControl(checked::member(metadata, "mouthControl"));
    // Transition entries must exist before the selector section, which finds them by label.
    InitTransitionControl(checked::member(metadata, "transitionControl"));
    if (checked::findMember(metadata, "selectorControl", section))
        InitSelectorControl(section);
    // The default immediate labels come after every earlier binding, because each default is
    // skipped when its label is already bound.
    if (checked::findMember(metadata, "immediateControl", section))
        InitImmediateControl(section);
    else
        InitDefaultImmediateControl();
    InitClampControl(checked::member(metadata, "clampControl"));
    InitMirrorControl(checked::member(metadata, "mirrorControl"));
    // Read after the defaults, so the listed names join any defaults already in the set.
    if (checked::findMember(metadata, "instantVariableList", section))
        InitInstantVariableList(section);
    InitTimelineControl(checked::member(metadata, "timelineControl"));
    if (checked::findMember(metadata, "stereovisionControl", section))
        InitStereovisionControl(section);
    if (checked::findMember(metadata, "charaProfile", section))
        InitCharaProfile(section);
    if (checked::findMember(metadata, "orbitControl", section))
        InitOrbitControl(section);
}

// Maps a label to its family and its index in that family's list; because the first binding is
// kept, an eye label repeated in the mouth section stays bound to the eye.
void MOrvelPlayer::BindControl(const string& label, control_type_t type, std::uint32_t index)
{
    // An earlier section's binding of the label stays.
    mControlMap.insert({label, {type, index}});
}

void MOrvelPlayer::InitVariableList(KVDValue list)
{
    // Where each label's entry is, so that a repeated label is found without
    // a search through every declared variable.
    Map<string, std::size_t> declared;
    // Labels already in mVariables are indexed first, so a repeat across calls is merged too.
    for (std::size_t i = 0; i < mVariables.size(); ++i)
        declared.insert({mVariables[i].label, i});
    const unsigned count = checked::arraySize(list);
    for (unsigned i = 0; i < count; ++i) {
        const KVDValue element = checked::element(list, i);
        Variable variable;
        variable.label = stringAt(element, "label");
        const KVDValue frames = checked::member(element, "frameList");
        const unsigned frameCount = checked::arraySize(frames);
        // Frames are kept in data order as label and frame pairs.
        for (unsigned j = 0; j < frameCount; ++j) {
            const KVDValue frame = checked::element(frames, j);
            VariableFrame record;
            record.label = stringAt(frame, "label");
            record.frame = floatAt(frame, "frame");
            variable.frames.push_back(record);
        }
        // Every label read is recorded here, repeats included; the set holds each one once.
        mVariableLabels.insert(variable.label);
        // insert both tests and claims the label: a new label gets the index push_back is about to
        // give it, while a repeat's frames go to the end of the first entry, so [a: f1] then [a:
        // f2] become one a with f1, f2.
        const auto found = declared.insert({variable.label, mVariables.size()});
        if (found.second) {
            mVariables.push_back(std::move(variable));
        } else {
            Variable& existing = mVariables[found.first->second];
            existing.frames.insert(existing.frames.end(), variable.frames.begin(), variable.frames.end());
        }
    }
}

void MOrvelPlayer::InitSuitableClearColor(KVDValue color)
{
    // The components are not masked: one outside 0..255 spills over.
    const auto r = static_cast<std::uint32_t>(intAt(color, "r"));
    const auto g = static_cast<std::uint32_t>(intAt(color, "g"));
    const auto b = static_cast<std::uint32_t>(intAt(color, "b"));
    // The low byte stays 0: r 1, g 2, b 3 gives 0x01020300.
    mSuitableClearColor = r << 24 | g << 16 | b << 8;
}

void MOrvelPlayer::InitTransitionControl(KVDValue list)
{
    const unsigned count = checked::arraySize(list);
    for (unsigned i = 0; i < count; ++i) {
        const KVDValue element = checked::element(list, i);
        if (!boolAt(element, "enabled"))
            continue;
        TransitionEntry entry;
        entry.label = stringAt(element, "label");
        // Each transition entry is a one-channel control.
        entry.control = new orvel::OPTransitionControl(1);
        if (entry.control == nullptr)
            continue;
        BindControl(entry.label, CONTROL_TYPE_TRANSITION, static_cast<std::uint32_t>(mTransitionControls.size()));
        mTransitionControls.push_back(entry);
    }
}

void MOrvelPlayer::InitMouthControl(KVDValue list)
{
    const unsigned count = checked::arraySize(list);
    for (unsigned i = 0; i < count; ++i) {
        const KVDValue element = checked::element(list, i);
        if (!boolAt(element, "enabled"))
            continue;
        const std::int32_t beginFrame = intAt(element, "beginFrame");
        MouthEntry entry;
        entry.label = stringAt(element, "label");
        entry.talkLabel = stringAt(element, "talkLabel");
        entry.control = new orvel::OPMouthControl(beginFrame);
        if (entry.control == nullptr)
            continue;
        // Both labels map to the same index, so either one reaches this mouth entry; a talk label
        // that is already bound keeps its earlier binding.
        const auto index = static_cast<std::uint32_t>(mMouthControls.size());
        BindControl(entry.label, CONTROL_TYPE_MOUTH, index);
        BindControl(entry.talkLabel, CONTROL_TYPE_MOUTH, index);
        mMouthControls.push_back(entry);
    }
}

void MOrvelPlayer::InitSelectorControl(KVDValue list)
{
    // The first transition entry of each label, and the variables to drop,
    // are kept aside so that options naming many labels take time in
    // proportion to them rather than to them times the entries.
    Map<string, std::size_t> transitionOf;
    // insert keeps the first index of a repeated label.
    for (std::size_t i = 0; i < mTransitionControls.size(); ++i)
        transitionOf.insert({mTransitionControls[i].label, i});
    StringSet removed;
    const unsigned count = checked::arraySize(list);
    for (unsigned i = 0; i < count; ++i) {
        const KVDValue element = checked::element(list, i);
        // A disabled selector binds nothing, and its label is dropped from the declared variables.
        if (!boolAt(element, "enabled")) {
            removed.insert(stringAt(element, "label"));
            continue;
        }
        const string label = stringAt(element, "label");
        orvel::OPSelectorControl::OptionList options;
        const KVDValue optionList = checked::member(element, "optionList");
        const unsigned optionCount = checked::arraySize(optionList);
        for (unsigned j = 0; j < optionCount; ++j) {
            const KVDValue item = checked::element(optionList, j);
            // An option starts with no control and the given off and on values; it gets a control
            // only when its label names a transition entry.
            orvel::OPSelectorControl::Option option{nullptr, floatAt(item, "offValue"), floatAt(item, "onValue")};
            const string optionLabel = stringAt(item, "label");
            const auto found = transitionOf.find(optionLabel);
            if (found != transitionOf.end()) {
                // The transition control is shared with the selector and marked not settable, and
                // the variable for its label is dropped.
                TransitionEntry& transition = mTransitionControls[found->second];
                option.control = transition.control;
                transition.settable = false;
                removed.insert(optionLabel);
            }
            options.push_back(option);
        }
        SelectorEntry entry;
        entry.label = label;
        entry.control = new orvel::OPSelectorControl(options);
        BindControl(entry.label, CONTROL_TYPE_SELECTOR, static_cast<std::uint32_t>(mSelectorControls.size()));
        mSelectorControls.push_back(entry);
    }
    // All dropped labels are removed in one pass at the end; a label listed twice counts once.
    RemoveVariables(removed);
}

void MOrvelPlayer::InitImmediateControl(KVDValue list)
{
    const unsigned count = checked::arraySize(list);
    for (unsigned i = 0; i < count; ++i) {
        const KVDValue element = checked::element(list, i);
        // All enabled immediate labels share index 0.
        if (boolAt(element, "enabled"))
            BindControl(stringAt(element, "label"), CONTROL_TYPE_IMMEDIATE, 0);
    }
}

void MOrvelPlayer::InitDefaultImmediateControl()
{
    for (const char* label : DEFAULT_IMMEDIATE_LABELS) {
        const string name(label);
        // A label the data already bound in any family is left alone and is not added to
        // mInstantVariables.
        if (mControlMap.count(name) != 0)
            continue;
        BindControl(name, CONTROL_TYPE_IMMEDIATE, 0);
        mInstantVariables.insert(name);
    }
}

void MOrvelPlayer::InitClampControl(KVDValue list)
{
    const unsigned count = checked::arraySize(list);
    for (unsigned i = 0; i < count; ++i) {
        const KVDValue element = checked::element(list, i);
        if (!boolAt(element, "enabled"))
            continue;
        ClampControl clamp;
        clamp.type = intAt(element, "type");
        clamp.var_lr = stringAt(element, "var_lr");
        clamp.var_ud = stringAt(element, "var_ud");
        clamp.min = floatAt(element, "min");
        clamp.max = floatAt(element, "max");
        // The values are normalised by max - min.
        if (!isNormalisableRange(clamp.min, clamp.max)) {
            DEBUG_PRINTF("clamp of %s and %s skipped: range %f to %f\n", clamp.var_lr.c_str(), clamp.var_ud.c_str(),
                         static_cast<double>(clamp.min), static_cast<double>(clamp.max));
            continue;
        }
        mClampControls.push_back(clamp);
    }
}

void MOrvelPlayer::InitMirrorControl(KVDValue section)
{
    // A fragment listed again can add no match: it is kept once, so that the
    // first test of each label reads every distinct fragment once.
    StringSet listed(mMirrorMatchList.begin(), mMirrorMatchList.end());
    const KVDValue list = checked::member(section, "variableMatchList");
    const unsigned count = checked::arraySize(list);
    for (unsigned i = 0; i < count; ++i) {
        string fragment(checked::textOrEmpty(checked::element(list, i)));
        if (listed.insert(fragment).second)
            mMirrorMatchList.push_back(std::move(fragment));
    }
}

void MOrvelPlayer::InitInstantVariableList(KVDValue list)
{
    const unsigned count = checked::arraySize(list);
    for (unsigned i = 0; i < count; ++i)
        mInstantVariables.insert(string(checked::textOrEmpty(checked::element(list, i))));
}

void MOrvelPlayer::InitCharaProfile(KVDValue profile)
{
    mHasCharaProfile = true;
    mCharaHeight = floatAt(profile, "height");
    const KVDValue markers = checked::member(profile, "pixelMarker");
    // Markers are appended in the order memberNames gives, each with its value; GetPixelMarkerName
    // indexes that same order.
    for (const std::string& name : checked::memberNames(markers))
        mPixelMarkers.push_back(PixelMarker{string(name.c_str()), floatAt(markers, name.c_str())});
}

const char* MOrvelPlayer::GetPixelMarkerName(std::uint32_t i) const
{
    // An index past the end gives an empty string instead of reading outside the list.
    return i < mPixelMarkers.size() ? mPixelMarkers[i].name.c_str() : "";
}

float MOrvelPlayer::GetPixelMarker(const char* name) const
{
    // The first marker with the name wins and an unknown name gives 0; with normalisation on, a
    // value of 8 and a character scale of 2 give 4.
    for (const PixelMarker& marker : mPixelMarkers) {
        if (marker.name == name)
            return mScaleNormalized ? marker.value / mCharaScale : marker.value;
    }
    return 0.0f;
}
