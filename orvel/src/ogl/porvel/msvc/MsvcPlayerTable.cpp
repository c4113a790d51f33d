// The player's table for MSVC hosts, in the interface's slot order, and the
// forwarders that map players to faces and back.
#if defined(__i386__)

#include "foundation/DebugOutput.h"
#include "ogl/porvel/msvc/MsvcForward.h"

namespace msvc_face {

namespace {

// Clones the player behind the face and hands the copy out through msvcHandOut, which looks up the
// copy's own face, so the host gets a pointer distinct from self. A null from Clone comes back as
// null, and so does a copy that carries no face: msvcHandOut releases that copy first.
IOrvelPlayer* ORVEL_THISCALL clone(MsvcFace* self)
{
    // The try wraps the hand-out as well as Clone, so no exception from either step can reach the
    // MSVC host.
    try {
        return msvcHandOut(objectOf<IOrvelPlayer>(self)->Clone());
    } catch (...) {
        // Null is the only failure the host can see here, whichever step threw.
        return nullptr;
    }
}

// An MSVC host names the source by its MSVC face; a pointer of any other
// kind (the other face included) is refused here.
void ORVEL_THISCALL assignState(MsvcFace* self, IOrvelPlayer* source)
{
    // msvcObjectOf accepts only a registered live face whose table is the player table. A device
    // face, the player's other face, a face of a destroyed player and null all give null.
    IOrvelPlayer* player = msvcObjectOf(source);
    // A null source goes on to AssignState as null. Only a non-null pointer that is not a live
    // player face is refused, and then the target player is left unchanged.
    if (source != nullptr && player == nullptr) {
        // The entry returns void, so this debug print is the only trace of a refused source.
        DEBUG_PRINTF("AssignState: the source is not a player face for MSVC hosts\n");
        return;
    }
    try {
        // self is used as given, unlike source: the host reached this entry through the table of
        // the face it passed.
        objectOf<IOrvelPlayer>(self)->AssignState(player);
    } catch (...) {
    }
}

// A host calls entry n for slot n of IOrvelPlayer as MSVC lays it out: the deleting destructor
// first, then the operations in declaration order. Inserting, dropping or swapping a line here
// makes the host call a different operation. The list holds 100 entries, one destructor and 99
// operations. Clone and AssignState have hand-written entries because their player pointers must
// be translated between faces; every other entry passes its arguments and result through
// unchanged.
const Table<100> kPlayerTable = {nullptr, {
    ORVEL_MSVC_ENTRY(&destroy<IOrvelPlayer>),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, AddRef),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, Release),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, GetRefCount),
    ORVEL_MSVC_ENTRY(&clone),
    ORVEL_MSVC_ENTRY(&assignState),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, Show),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, Hide),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, IsHidden),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, SetTextureFilter),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, GetTextureFilter),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, SetMeshDivisionRatio),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, GetMeshDivisionRatio),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, SetQueuing),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, IsQueuing),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, SetTransformFlags),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, GetTransformFlags),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, SetHairScale),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, GetHairScale),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, SetPartsScale),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, GetPartsScale),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, SetBustScale),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, GetBustScale),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, SetCoord),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, GetCoord),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, SetScale),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, GetScale),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, SetRot),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, GetRot),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, SetColor),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, GetColor),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, SetGrayscale),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, GetGrayscale),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, SetScaleNormalized),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, IsScaleNormalized),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, GetNamedValue),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, CountVariables),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, GetVariableLabel),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, CountVariableFrames),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, GetVariableFrameLabel),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, GetVariableFrameValue),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, AddVariable),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, SetVariable),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, GetVariable),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, SetVariableDiff),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, GetVariableDiff),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, SetOuterForce),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, GetOuterForce),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, StartWind),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, StopWind),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, CountMainTimelines),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, GetMainTimelineLabel),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, CountDiffTimelines),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, GetDiffTimelineLabel),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, CountPlayingTimelines),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, GetPlayingTimelineLabel),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, GetPlayingTimelineFlags),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, IsLoopTimeline),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, GetTimelineTotalFrameCount),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, PlayTimeline),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, IsTimelinePlaying),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, StopTimeline),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, SetTimelineBlendRatio),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, GetTimelineBlendRatio),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, FadeInTimeline),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, FadeOutTimeline),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, IsAnimating),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, Skip),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, Pass),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, Step),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, CalcLayerFrameInfo),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, IsModified),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, Render),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, SetStereovisionEnabled),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, IsStereovisionEnabled),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, SetStereovisionVolume),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, GetStereovisionVolume),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, SetStereovisionParallaxRatio),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, GetStereovisionParallaxRatio),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, SetStereovisionRenderScreen),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, GetStereovisionRenderScreen),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, ReloadTexturesFromObjects),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, ReloadTexturesFromObject),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, HasCharaProfile),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, GetCharaHeight),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, CountPixelMarkers),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, GetPixelMarkerName),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, GetPixelMarker),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, SetOuterRot),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, GetOuterRot),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, StartRecordAPILog),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, StopRecordAPILog),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, IsRecordingAPILog),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, StartReplayAPILog),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, StopReplayAPILog),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, IsReplayingAPILog),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, ClearAPILog),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, GetAPILog),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, SetAPILog),
    ORVEL_MSVC_FORWARD(IOrvelPlayer, GetSuitableClearColor),
}};

} // namespace

} // namespace msvc_face

// msvcFaceOf writes this address into a face before handing it out, and msvcObjectOf compares a
// returned face's table with it. It must therefore be the same address on every call, which the
// single static table gives.
template <>
const void* const* msvcTable<IOrvelPlayer>()
{
    // Returning entries rather than the Table leaves the null typeInformation word just before
    // entry 0.
    return msvc_face::kPlayerTable.entries;
}

#endif
