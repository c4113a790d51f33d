// An MSVC-built host, as far as one can be built here: compiled by clang for
// i686-pc-windows-msvc from orvel.h alone and linked by lld-link against the
// import library for MSVC hosts, without a C runtime. It calls every free
// function and every operation of both interfaces, so the link resolves
// every name such a host needs and the compiler lays the calls out through
// MSVC's tables. It is never run: the hosts of tests/windows-host run the
// DLL.
#include "orvel.h"

// The compiler refers to this whenever a program uses floating point; the
// C runtime, which this program does without, would define it.
extern "C" int _fltused = 0;

namespace {

// Returns null and allocates nothing. It and hostFree exist so the InitParam below can be filled
// with __cdecl function pointers of the types the header declares.
void* __cdecl hostAlloc(unsigned)
{
    return 0;
}

void __cdecl hostFree(void*) {}

// Does nothing to the bytes. Its address is what OrvelFilterTexture receives as the filter
// callback.
void __cdecl hostFilter(unsigned char*, unsigned) {}

// Volatile, so each store in keep is a side effect the compiler must keep. Routing every pointer
// result through keep gives each returned value a use.
volatile const void* kept;

void keep(const void* pointer)
{
    kept = pointer;
}

// Calls each device operation once, in the order of the device slots listed in kDeviceSlots.
// Integer and bool results are added into sum, each bool counting as 0 or 1, so every return value
// is consumed.
int playDevice(IOrvelDevice* device, const unsigned char* image, unsigned size, const float* matrix)
{
    int sum = 0;
    // Stays null unless a factory writes it. It is only handed to keep and is never called
    // through.
    IOrvelPlayer* player = 0;
    sum += device->AddRef();
    sum += device->Release();
    sum += device->GetRefCount();
    keep(device->GetInitParam());
    device->SetMaskMode(1);
    sum += device->GetMaskMode();
    device->SetMaskRegionClipping(true);
    sum += device->GetMaskRegionClipping();
    // &image and &size serve as one-element arrays matching the count of 1u.
    device->CreatePlayerFromObjects(1u, &image, &size, &player);
    device->CreatePlayerFromObject(image, size, &player);
    device->SetTranslucentEmbedPass(true);
    sum += device->GetTranslucentEmbedPass();
    device->RecoverContext();
    device->PreloadShaders();
    device->SetModelMatrix(matrix);
    device->SetViewMatrix(matrix);
    device->SetProjectionMatrix(matrix);
    device->SetScreenSize(2u, 2u);
    device->SetRenderTarget(2u, 2u, 2u);
    device->SetContextRecoveryMode(1);
    keep(player);
    return sum;
}

// Calls each player operation once, in the order of kPlayerSlots. Float results go into value and
// integer or bool results into sum, and both are folded into the returned float.
float playPlayer(IOrvelPlayer* player, const unsigned char* image, unsigned size)
{
    int sum = 0;
    float value = 0;
    sum += player->AddRef();
    sum += player->Release();
    sum += player->GetRefCount();
    // The clone is used as AssignState's target and is deleted at the end, so the destructor entry
    // is reached as well.
    IOrvelPlayer* clone = player->Clone();
    clone->AssignState(player);
    sum += player->Show();
    sum += player->Hide();
    sum += player->IsHidden();
    player->SetTextureFilter(true);
    sum += player->GetTextureFilter();
    sum += player->SetMeshDivisionRatio(0.5f);
    value += player->GetMeshDivisionRatio();
    player->SetQueuing(true);
    sum += player->IsQueuing();
    player->SetTransformFlags(1);
    sum += player->GetTransformFlags();
    player->SetHairScale(0.5f);
    value += player->GetHairScale();
    player->SetPartsScale(0.5f);
    value += player->GetPartsScale();
    player->SetBustScale(0.5f);
    value += player->GetBustScale();
    player->SetCoord(0.5f, 0.5f, 0.5f, 0.5f);
    // Both out pointers here point at value; only the call's shape matters.
    player->GetCoord(&value, &value);
    player->SetScale(0.5f, 0.5f, 0.5f);
    value += player->GetScale();
    player->SetRot(0.5f, 0.5f, 0.5f);
    value += player->GetRot();
    player->SetColor(2u, 0.5f, 0.5f);
    sum += player->GetColor();
    player->SetGrayscale(0.5f, 0.5f, 0.5f);
    value += player->GetGrayscale();
    player->SetScaleNormalized(true);
    sum += player->IsScaleNormalized();
    value += player->GetNamedValue("name");
    sum += player->CountVariables();
    keep(player->GetVariableLabel(2u));
    sum += player->CountVariableFrames(2u);
    keep(player->GetVariableFrameLabel(2u, 2u));
    value += player->GetVariableFrameValue(2u, 2u);
    player->AddVariable("name");
    player->SetVariable("name", 0.5f, 0.5f, 0.5f);
    value += player->GetVariable("name");
    player->SetVariableDiff("name", "name", 0.5f, 0.5f, 0.5f);
    value += player->GetVariableDiff("name", "name");
    player->SetOuterForce("name", 0.5f, 0.5f, 0.5f, 0.5f);
    player->GetOuterForce("name", &value, &value);
    player->StartWind(0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
    player->StopWind();
    sum += player->CountMainTimelines();
    keep(player->GetMainTimelineLabel(2u));
    sum += player->CountDiffTimelines();
    keep(player->GetDiffTimelineLabel(2u));
    sum += player->CountPlayingTimelines();
    keep(player->GetPlayingTimelineLabel(2u));
    sum += player->GetPlayingTimelineFlags(2u);
    sum += player->IsLoopTimeline("name");
    value += player->GetTimelineTotalFrameCount("name");
    player->PlayTimeline("name", 1);
    sum += player->IsTimelinePlaying("name");
    player->StopTimeline("name");
    player->SetTimelineBlendRatio("name", 0.5f, 0.5f, 0.5f, true);
    value += player->GetTimelineBlendRatio("name");
    player->FadeInTimeline("name", 0.5f, 0.5f);
    player->FadeOutTimeline("name", 0.5f, 0.5f);
    sum += player->IsAnimating();
    player->Skip();
    player->Pass();
    player->Step();
    player->CalcLayerFrameInfo(0.5f);
    sum += player->IsModified();
    sum += player->Render();
    player->SetStereovisionEnabled(true);
    sum += player->IsStereovisionEnabled();
    player->SetStereovisionVolume(0.5f);
    value += player->GetStereovisionVolume();
    player->SetStereovisionParallaxRatio(0.5f);
    value += player->GetStereovisionParallaxRatio();
    player->SetStereovisionRenderScreen(1);
    sum += player->GetStereovisionRenderScreen();
    sum += player->ReloadTexturesFromObjects(1u, &image, &size);
    sum += player->ReloadTexturesFromObject(image, size);
    sum += player->HasCharaProfile();
    value += player->GetCharaHeight();
    sum += player->CountPixelMarkers();
    keep(player->GetPixelMarkerName(2u));
    value += player->GetPixelMarker("name");
    player->SetOuterRot(0.5f, 0.5f, 0.5f);
    value += player->GetOuterRot();
    player->StartRecordAPILog();
    player->StopRecordAPILog();
    sum += player->IsRecordingAPILog();
    player->StartReplayAPILog();
    player->StopReplayAPILog();
    sum += player->IsReplayingAPILog();
    player->ClearAPILog();
    keep(player->GetAPILog());
    player->SetAPILog("name");
    sum += player->GetSuitableClearColor();
    // delete goes through the interface's virtual destructor, which is entry 0 of the table, the
    // entry checkDeletingDestructor drives.
    delete clone;
    return value + static_cast<float>(sum);
}

} // namespace

// extern "C" and __cdecl keep the name unmangled and fix the convention of the entry function.
extern "C" int __cdecl hostMain()
{
    // Both arrays are static, so they live in the image rather than on the stack. image is
    // zero-filled, and matrix is the 4x4 identity.
    static unsigned char image[16];
    static const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    keep(OrvelGetSDKVersion());
    keep(OrvelGetBuildDateTime());
    if (!OrvelCheckValidObject(image, sizeof image)) {
        return 1;
    }
    OrvelFilterTexture(image, sizeof image, hostFilter);
    glAsciiInitialize(640, 480);
    glAsciiPutString(0, 0, 1, "host");
    glAsciiPrintf(0, 1, 1, "%d", 1);
    glAsciiFinalize();

    // Aggregate initialisation fills the allocator first and the free function second, in the
    // order the struct declares them.
    IOrvelDevice::InitParam param = {hostAlloc, hostFree};
    IOrvelDevice* device = OrvelCreate(param);
    if (device == 0) {
        return 1;
    }
    IOrvelPlayer* player = 0;
    // The player that playPlayer exercises comes from the single-object factory. playDevice
    // creates its own players into a separate local.
    device->CreatePlayerFromObject(image, sizeof image, &player);
    int result = playDevice(device, image, sizeof image, matrix);
    if (player != 0) {
        // The float total is truncated toward zero when added to the int result.
        result += static_cast<int>(playPlayer(player, image, sizeof image));
        player->Release();
    }
    delete device;
    return result;
}
