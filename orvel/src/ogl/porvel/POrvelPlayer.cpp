/*
 * Turns each host call on a player into calls on the objects behind it: the AOrvelPlayer character
 * player for most state, the AMotionResource for textures and the AMotionRenderer for drawing. The
 * constructor first registers the player as live and takes a device reference. It then builds the
 * resource, the renderer and each decrypted archive, and last the character player from the first
 * archive. Any stop along the way leaves mCharaPlayer null, so IsComplete fails and the caller
 * releases the player. Clones share the resource, renderer and archives by reference and copy only
 * the character player. Host texts pass through hostText, so null reads as empty.
 */
#include "ogl/porvel/POrvelPlayer.h"

#include "foundation/DebugOutput.h"
#include "kvd/KVDObject.h"
#include "ogl/porvel/AKVDObject.h"
#include "ogl/porvel/AMotionRenderer.h"
#include "ogl/porvel/AMotionResource.h"
#include "ogl/porvel/AOrvelPlayer.h"
#include "ogl/porvel/LivePlayers.h"
#include "ogl/porvel/POrvelDevice.h"
#include "ogl/porvel/StructCryptFilter.h"
#include "ogl/porvel/StructCryptKey.h"

namespace {

using string = MOrvelPlayer::string;

// Host texts: a null pointer reads as the empty text (for StopTimeline that
// means every timeline).
const char* hostText(const char* text)
{
    return text != nullptr ? text : "";
}

// The character player, or null when it or its motion players could not be
// allocated (an incomplete one is deleted here).
AOrvelPlayer* CompleteOrNull(AOrvelPlayer* player)
{
    // Callers then test only for null, whether the character player or its motion player was the
    // part that failed.
    if (player != nullptr && player->GetMotionPlayer() == nullptr) {
        delete player;
        return nullptr;
    }
    return player;
}

} // namespace

POrvelPlayer::POrvelPlayer(POrvelDevice* device, unsigned count, const unsigned char** objects,
                           const unsigned* sizes)
    : mDevice(device)
{
    // These two steps come before anything can fail. The destructor always calls removeLivePlayer
    // and mDevice->Release, so every early return below stays balanced.
    addLivePlayer(this);
    mDevice->AddRef();
    // mResource and mRenderer start null from the header initializers. An early return therefore
    // leaves unset parts null, and the destructor releases only those that were made.
    mResource = new AMotionResource(mDevice->GetMotionDevice());
    if (mResource == nullptr) {
        DEBUG_PRINTF("no player made: no memory for its resource\n");
        return;
    }
    mRenderer = new AMotionRenderer(mResource);
    if (mRenderer == nullptr) {
        DEBUG_PRINTF("no player made: no memory for its renderer\n");
        return;
    }
    mArchives.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        StructCryptFilter filter(STRUCT_CRYPT_KEY);
        AKVDObject* archive = new AKVDObject(objects[i], sizes[i], KVD_ALLOC_PURGE_REFER, &filter);
        if (archive == nullptr) {
            DEBUG_PRINTF("no player made: no memory for archive %u of %u\n", i, count);
            return;
        }
        // Each archive is registered with the resource and kept in mArchives at the same index it
        // had in objects. ReloadTexturesFromObjects relies on that index to pair a new archive
        // with its old one.
        mResource->RegisterArchive(archive);
        mArchives.push_back(archive);
        archive->purgeStreams();
    }
    // mArchives[0] needs count >= 1, which CreatePlayerFromObjects ensures. This is the last step,
    // so a null result here is the only failure that comes after all other parts were made.
    mCharaPlayer = CompleteOrNull(new AOrvelPlayer(mResource, mRenderer, mArchives[0], 1));
    if (mCharaPlayer == nullptr) {
        DEBUG_PRINTF("no player made: no memory for its character player\n");
    }
}

// Copies the shared pointers, then takes one reference on each so that the destructor's releases
// balance. mRefCount is not in the list, so the clone starts with its own fresh count. It reads
// source.mCharaPlayer, so the source must be complete; NewPlayer and Clone hand out only complete
// players.
POrvelPlayer::POrvelPlayer(const POrvelPlayer& source)
    : IOrvelPlayer(source),
      mDevice(source.mDevice),
      mResource(source.mResource),
      mRenderer(source.mRenderer),
      mArchives(source.mArchives)
{
    addLivePlayer(this);
    mDevice->AddRef();
    mResource->AddRef();
    mRenderer->AddRef();
    for (AKVDObject* archive : mArchives) {
        archive->AddRef();
    }
    mCharaPlayer = CompleteOrNull(new AOrvelPlayer(*source.mCharaPlayer));
    if (mCharaPlayer == nullptr) {
        DEBUG_PRINTF("no clone made: no memory for its character player\n");
    }
}

// The character player goes first, since it was built on the renderer, resource and archives. The
// device reference is released after the resource that was made on its back end. That release may
// delete the device, which finalizes the back end. Removal from the live set comes last.
POrvelPlayer::~POrvelPlayer()
{
    delete mCharaPlayer;
    if (mRenderer != nullptr) {
        mRenderer->Release();
    }
    for (AKVDObject* archive : mArchives) {
        archive->Release();
    }
    if (mResource != nullptr) {
        mResource->Release();
    }
    mDevice->Release();
    removeLivePlayer(this);
}

int POrvelPlayer::AddRef()
{
    return mRefCount.AddRef();
}

int POrvelPlayer::Release()
{
    bool destroy = false;
    const int count = mRefCount.Release(destroy);
    if (destroy) {
        delete this;
    }
    return count;
}

int POrvelPlayer::GetRefCount()
{
    return mRefCount.Get();
}

// An incomplete clone is released, which returns its references on the shared objects and the
// device. The host gets null in that case.
IOrvelPlayer* POrvelPlayer::Clone()
{
    POrvelPlayer* clone = new POrvelPlayer(*this);
    if (clone == nullptr) {
        DEBUG_PRINTF("no clone made: no memory for the player\n");
        return nullptr;
    }
    if (!clone->IsComplete()) {
        clone->Release();
        return nullptr;
    }
    return clone;
}

// The live set is checked rather than the object's type, because a host's object may carry no type
// information. Only objects added by a POrvelPlayer constructor pass, so the static_cast reaches a
// POrvelPlayer. Null is never added, so null fails too, and so does this player; in each such case
// nothing is assigned.
void POrvelPlayer::AssignState(IOrvelPlayer* source)
{
    if (source == this || !isLivePlayer(source)) {
        DEBUG_PRINTF("AssignState: the source is %s\n",
                     source == nullptr ? "null" : (source == this ? "this player" : "not a player of this library"));
        return;
    }
    mCharaPlayer->AssignState(static_cast<POrvelPlayer*>(source)->mCharaPlayer);
}

unsigned POrvelPlayer::Show()
{
    return mCharaPlayer->Show();
}

unsigned POrvelPlayer::Hide()
{
    return mCharaPlayer->Hide();
}

bool POrvelPlayer::IsHidden()
{
    return mCharaPlayer->IsHidden();
}

void POrvelPlayer::SetTextureFilter(bool enabled)
{
    mResource->SetTextureFilter(enabled);
}

bool POrvelPlayer::GetTextureFilter()
{
    return mResource->GetTextureFilter();
}

unsigned POrvelPlayer::SetMeshDivisionRatio(float ratio)
{
    return mCharaPlayer->SetMeshDivisionRatio(ratio);
}

float POrvelPlayer::GetMeshDivisionRatio()
{
    return mCharaPlayer->GetMeshDivisionRatio();
}

void POrvelPlayer::SetQueuing(bool queuing)
{
    mCharaPlayer->SetQueuing(queuing);
}

bool POrvelPlayer::IsQueuing()
{
    return mCharaPlayer->IsQueuing();
}

void POrvelPlayer::SetTransformFlags(int flags)
{
    mCharaPlayer->SetTransformFlags(flags);
}

int POrvelPlayer::GetTransformFlags()
{
    return mCharaPlayer->GetTransformFlags();
}

void POrvelPlayer::SetHairScale(float scale)
{
    mCharaPlayer->SetHairScale(scale);
}

float POrvelPlayer::GetHairScale()
{
    return mCharaPlayer->GetHairScale();
}

void POrvelPlayer::SetPartsScale(float scale)
{
    mCharaPlayer->SetPartsScale(scale);
}

float POrvelPlayer::GetPartsScale()
{
    return mCharaPlayer->GetPartsScale();
}

void POrvelPlayer::SetBustScale(float scale)
{
    mCharaPlayer->SetBustScale(scale);
}

float POrvelPlayer::GetBustScale()
{
    return mCharaPlayer->GetBustScale();
}

void POrvelPlayer::SetCoord(float x, float y, float time, float easing)
{
    mCharaPlayer->SetCoord(x, y, time, easing);
}

void POrvelPlayer::GetCoord(float* x, float* y)
{
    // Either output may be null; only the non-null ones are written.
    const Vec2f coord = mCharaPlayer->GetCoord();
    if (x != nullptr) {
        *x = coord.x;
    }
    if (y != nullptr) {
        *y = coord.y;
    }
}

void POrvelPlayer::SetScale(float scale, float time, float easing)
{
    mCharaPlayer->SetScale(scale, time, easing);
}

float POrvelPlayer::GetScale()
{
    return mCharaPlayer->GetScale();
}

void POrvelPlayer::SetRot(float rot, float time, float easing)
{
    mCharaPlayer->SetRot(rot, time, easing);
}

float POrvelPlayer::GetRot()
{
    return mCharaPlayer->GetRot();
}

void POrvelPlayer::SetColor(unsigned rgba, float time, float easing)
{
    mCharaPlayer->SetColor(rgba, time, easing);
}

unsigned POrvelPlayer::GetColor()
{
    return mCharaPlayer->GetColor();
}

void POrvelPlayer::SetGrayscale(float rate, float time, float easing)
{
    mCharaPlayer->SetGrayscale(rate, time, easing);
}

float POrvelPlayer::GetGrayscale()
{
    return mCharaPlayer->GetGrayscale();
}

void POrvelPlayer::SetScaleNormalized(bool normalized)
{
    mCharaPlayer->SetScaleNormalized(normalized);
}

bool POrvelPlayer::IsScaleNormalized()
{
    return mCharaPlayer->IsScaleNormalized();
}

// Only the names below are known; any other name, including null read as empty, gives 0. The
// colour channels come from the packed GetColor value with red in the top byte: for 0x11223344,
// colorR gives 17 (0x11) and colorG gives 34 (0x22).
float POrvelPlayer::GetNamedValue(const char* name)
{
    const string key(hostText(name));
    if (key == "coordX" || key == "coordY") {
        float x = 0.0f;
        float y = 0.0f;
        // GetCoord is the player's own method, so both coordinates are read and the requested one
        // is returned.
        GetCoord(&x, &y);
        return key == "coordX" ? x : y;
    }
    if (key == "scale") {
        return GetScale();
    }
    if (key == "rot") {
        return GetRot();
    }
    if (key == "colorR") {
        return static_cast<float>((GetColor() >> 24) & 0xFFu);
    }
    if (key == "colorG") {
        return static_cast<float>((GetColor() >> 16) & 0xFFu);
    }
    return 0.0f;
}

unsigned POrvelPlayer::CountVariables()
{
    return mCharaPlayer->CountVariables();
}

const char* POrvelPlayer::GetVariableLabel(unsigned i)
{
    return mCharaPlayer->GetVariableLabel(i);
}

unsigned POrvelPlayer::CountVariableFrames(unsigned i)
{
    return mCharaPlayer->CountVariableFrames(i);
}

const char* POrvelPlayer::GetVariableFrameLabel(unsigned i, unsigned j)
{
    return mCharaPlayer->GetVariableFrameLabel(i, j);
}

float POrvelPlayer::GetVariableFrameValue(unsigned i, unsigned j)
{
    return mCharaPlayer->GetVariableFrameValue(i, j);
}

void POrvelPlayer::AddVariable(const char* label)
{
    mCharaPlayer->AddVariable(string(hostText(label)));
}

void POrvelPlayer::SetVariable(const char* label, float value, float time, float easing)
{
    mCharaPlayer->SetVariable(hostText(label), value, time, easing);
}

float POrvelPlayer::GetVariable(const char* label)
{
    return mCharaPlayer->GetVariable(hostText(label));
}

void POrvelPlayer::SetVariableDiff(const char* module, const char* label, float value, float time, float easing)
{
    mCharaPlayer->SetVariableDiff(hostText(module), hostText(label), value, time, easing);
}

float POrvelPlayer::GetVariableDiff(const char* module, const char* label)
{
    return mCharaPlayer->GetVariableDiff(hostText(module), hostText(label));
}

void POrvelPlayer::SetOuterForce(const char* target, float x, float y, float time, float easing)
{
    mCharaPlayer->SetOuterForce(hostText(target), x, y, time, easing);
}

void POrvelPlayer::GetOuterForce(const char* target, float* x, float* y)
{
    const Vec2f force = mCharaPlayer->GetOuterForce(hostText(target));
    if (x != nullptr) {
        *x = force.x;
    }
    if (y != nullptr) {
        *y = force.y;
    }
}

void POrvelPlayer::StartWind(float start, float end, float speed, float powerMin, float powerMax)
{
    mCharaPlayer->StartWind(start, end, speed, powerMin, powerMax);
}

void POrvelPlayer::StopWind()
{
    mCharaPlayer->StopWind();
}

unsigned POrvelPlayer::CountMainTimelines()
{
    return mCharaPlayer->CountMainTimelines();
}

const char* POrvelPlayer::GetMainTimelineLabel(unsigned i)
{
    return mCharaPlayer->GetMainTimelineLabel(i);
}

unsigned POrvelPlayer::CountDiffTimelines()
{
    return mCharaPlayer->CountDiffTimelines();
}

const char* POrvelPlayer::GetDiffTimelineLabel(unsigned i)
{
    return mCharaPlayer->GetDiffTimelineLabel(i);
}

unsigned POrvelPlayer::CountPlayingTimelines()
{
    return mCharaPlayer->CountPlayingTimelines();
}

const char* POrvelPlayer::GetPlayingTimelineLabel(unsigned i)
{
    return mCharaPlayer->GetPlayingTimelineLabel(i);
}

int POrvelPlayer::GetPlayingTimelineFlags(unsigned i)
{
    return mCharaPlayer->GetPlayingTimelineFlags(i);
}

bool POrvelPlayer::IsLoopTimeline(const char* label)
{
    return mCharaPlayer->IsLoopTimeline(string(hostText(label)));
}

float POrvelPlayer::GetTimelineTotalFrameCount(const char* label)
{
    return mCharaPlayer->GetTimelineTotalFrameCount(string(hostText(label)));
}

void POrvelPlayer::PlayTimeline(const char* label, int flags)
{
    mCharaPlayer->PlayTimeline(string(hostText(label)), flags);
}

bool POrvelPlayer::IsTimelinePlaying(const char* label)
{
    return mCharaPlayer->IsTimelinePlaying(string(hostText(label)));
}

void POrvelPlayer::StopTimeline(const char* label)
{
    mCharaPlayer->StopTimeline(string(hostText(label)));
}

void POrvelPlayer::SetTimelineBlendRatio(const char* label, float ratio, float time, float easing,
                                         bool stopWhenBlendDone)
{
    mCharaPlayer->SetTimelineBlendRatio(string(hostText(label)), ratio, time, easing, stopWhenBlendDone);
}

float POrvelPlayer::GetTimelineBlendRatio(const char* label)
{
    return mCharaPlayer->GetTimelineBlendRatio(string(hostText(label)));
}

void POrvelPlayer::FadeInTimeline(const char* label, float time, float easing)
{
    mCharaPlayer->FadeInTimeline(string(hostText(label)), time, easing);
}

void POrvelPlayer::FadeOutTimeline(const char* label, float time, float easing)
{
    mCharaPlayer->FadeOutTimeline(string(hostText(label)), time, easing);
}

bool POrvelPlayer::IsAnimating()
{
    return mCharaPlayer->IsAnimating();
}

void POrvelPlayer::Skip()
{
    mCharaPlayer->Skip();
}

void POrvelPlayer::Pass()
{
    mCharaPlayer->Pass();
}

void POrvelPlayer::Step()
{
    mCharaPlayer->Step();
}

void POrvelPlayer::CalcLayerFrameInfo(float frames)
{
    mCharaPlayer->CalcLayerFrameInfo(frames);
}

bool POrvelPlayer::IsModified()
{
    return mCharaPlayer->IsModified();
}

// The character player's Draw runs before the renderer's Render. The renderer is shared with
// clones, and its non-zero result becomes true.
bool POrvelPlayer::Render()
{
    mCharaPlayer->Draw();
    return mRenderer->Render() != 0;
}

void POrvelPlayer::SetStereovisionEnabled(bool enabled)
{
    mCharaPlayer->SetStereovisionEnabled(enabled);
}

bool POrvelPlayer::IsStereovisionEnabled()
{
    return mCharaPlayer->IsStereovisionEnabled();
}

void POrvelPlayer::SetStereovisionVolume(float volume)
{
    mCharaPlayer->SetStereovisionVolume(volume);
}

float POrvelPlayer::GetStereovisionVolume()
{
    return mCharaPlayer->GetStereovisionVolume();
}

void POrvelPlayer::SetStereovisionParallaxRatio(float ratio)
{
    mCharaPlayer->SetStereovisionParallaxRatio(ratio);
}

float POrvelPlayer::GetStereovisionParallaxRatio()
{
    return mCharaPlayer->GetStereovisionParallaxRatio();
}

// The int is converted to std::uint32_t, so a negative screen such as -1 is passed on as
// 4294967295.
void POrvelPlayer::SetStereovisionRenderScreen(int screen)
{
    mCharaPlayer->SetStereovisionRenderScreen(static_cast<std::uint32_t>(screen));
}

int POrvelPlayer::GetStereovisionRenderScreen()
{
    return static_cast<int>(mCharaPlayer->GetStereovisionRenderScreen());
}

// objects[i] is paired with mArchives[i]. An entry past the archives the player was made from ends
// the loop, and null entries are skipped. The return value is count as given, whatever was
// skipped: with 3 objects for a player made from 2 archives, the third is never read and 3 is
// returned. A count of 0 returns 0 without reading anything.
unsigned POrvelPlayer::ReloadTexturesFromObjects(unsigned count, const unsigned char** objects, const unsigned* sizes)
{
    if (objects == nullptr || sizes == nullptr) {
        DEBUG_PRINTF("ReloadTexturesFromObjects: objects %s, sizes %s: nothing reloaded\n",
                     objects == nullptr ? "null" : "given", sizes == nullptr ? "null" : "given");
        return 0;
    }
    for (unsigned i = 0; i < count; ++i) {
        if (i >= mArchives.size()) {
            DEBUG_PRINTF("ReloadTexturesFromObjects: archive %u of %u was not among the %u the player was made "
                         "from: skipped\n",
                         i, count, static_cast<unsigned>(mArchives.size()));
            break;
        }
        if (objects[i] == nullptr) {
            DEBUG_PRINTF("ReloadTexturesFromObjects: archive %u of %u is null: skipped\n", i, count);
            continue;
        }
        // Each archive goes to the textures registered for the one at its own
        // position, whatever came before it.
        StructCryptFilter filter(STRUCT_CRYPT_KEY);
        // A temporary archive on the stack, with its own filter, that lives only through its
        // ReloadTextures call. It is not registered and is not kept by the player.
        KVDObject archive(objects[i], sizes[i], KVD_ALLOC_PURGE_REFER, &filter);
        if (!mResource->ReloadTextures(mArchives[i], archive))
            DEBUG_PRINTF("ReloadTexturesFromObjects: archive %u of %u is not registered: skipped\n", i, count);
    }
    return count;
}

// The single archive is passed as an array of one, so it can only reach the character archive at
// index 0.
unsigned POrvelPlayer::ReloadTexturesFromObject(const unsigned char* object, unsigned size)
{
    return ReloadTexturesFromObjects(1, &object, &size);
}

bool POrvelPlayer::HasCharaProfile()
{
    return mCharaPlayer->HasCharaProfile();
}

float POrvelPlayer::GetCharaHeight()
{
    return mCharaPlayer->GetCharaHeight();
}

unsigned POrvelPlayer::CountPixelMarkers()
{
    return mCharaPlayer->CountPixelMarkers();
}

const char* POrvelPlayer::GetPixelMarkerName(unsigned i)
{
    return mCharaPlayer->GetPixelMarkerName(i);
}

float POrvelPlayer::GetPixelMarker(const char* name)
{
    return mCharaPlayer->GetPixelMarker(hostText(name));
}

void POrvelPlayer::SetOuterRot(float rot, float time, float easing)
{
    mCharaPlayer->SetOuterRot(rot, time, easing);
}

float POrvelPlayer::GetOuterRot()
{
    return mCharaPlayer->GetOuterRot();
}

void POrvelPlayer::StartRecordAPILog()
{
    mCharaPlayer->StartRecordAPILog();
}

void POrvelPlayer::StopRecordAPILog()
{
    mCharaPlayer->StopRecordAPILog();
}

bool POrvelPlayer::IsRecordingAPILog()
{
    return mCharaPlayer->IsRecordingAPILog();
}

void POrvelPlayer::StartReplayAPILog()
{
    mCharaPlayer->StartReplayAPILog();
}

void POrvelPlayer::StopReplayAPILog()
{
    mCharaPlayer->StopReplayAPILog();
}

bool POrvelPlayer::IsReplayingAPILog()
{
    return mCharaPlayer->IsReplayingAPILog();
}

void POrvelPlayer::ClearAPILog()
{
    mCharaPlayer->ClearAPILog();
}

const char* POrvelPlayer::GetAPILog()
{
    return mCharaPlayer->GetAPILog();
}

void POrvelPlayer::SetAPILog(const char* text)
{
    mCharaPlayer->SetAPILog(hostText(text));
}

unsigned POrvelPlayer::GetSuitableClearColor()
{
    return mCharaPlayer->GetSuitableClearColor();
}
