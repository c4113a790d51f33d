/*
 * Builds the one library device and passes its settings to the OpenGL back end. The constructor
 * records itself in gCurrentDevice and installs the host's allocation pair through SetMemoryHooks.
 * It then initializes and fetches the MMotionDevice singleton, so the back end is made while the
 * new pair is in force. Each player made here takes a device reference. The destructor, which
 * releases and finalizes the back end and disposes shared statics, therefore runs only after the
 * host and every player have released the device. Most setters and getters pass straight to
 * mMotionDevice without checks; only the matrix setters refuse null.
 */
#include "ogl/porvel/POrvelDevice.h"

#include <cstdio>

#include "OrvelDriver/MOrvelPlayer.h"
#include "Zantrel/MMotionPlayer.h"
#include "foundation/DebugOutput.h"
#include "foundation/MemoryHooks.h"
#include "ogl/MMotionDevice.h"
#include "ogl/porvel/POrvelPlayer.h"

namespace {

// The device made last; only a construction reads it, to report a second
// device.
POrvelDevice* gCurrentDevice = nullptr;

} // namespace

// A second device made while one lives prints an error and hits ORVEL_ASSERT. Where that assert
// does not stop the program, construction goes on and gCurrentDevice points at the newer device.
POrvelDevice::POrvelDevice(const InitParam& param)
    : mMotionDevice(nullptr), mInitParam(param)
{
    if (gCurrentDevice != nullptr) {
        std::printf("ERR: IOrvelDevice has already initialized.\n");
        ORVEL_ASSERT(gCurrentDevice == nullptr);
    }
    gCurrentDevice = this;

    // A half-given pair resets the table to the C runtime's. The table keeps
    // its pair while blocks taken through it are alive (a first device's back
    // end and players), so that every block goes back to the pair that gave it.
    MemoryHooks hooks = {nullptr, nullptr};
    // Both functions must be non-null to be used. For example, allocFunc given with freeFunc null
    // leaves hooks at {nullptr, nullptr}.
    if (param.allocFunc != nullptr && param.freeFunc != nullptr) {
        hooks.allocFunc = param.allocFunc;
        hooks.freeFunc = param.freeFunc;
    }
    // When SetMemoryHooks refuses, the device is still made. Blocks taken from now on come from
    // the pair already in force.
    if (!SetMemoryHooks(hooks)) {
        std::printf("ERR: IOrvelDevice keeps the allocation functions in force: blocks taken through them are "
                    "still alive.\n");
    }

    // The back end gets value-initialized parameters; nothing of the host's InitParam reaches it.
    const MMotionDevice::InitParam motionParam = {};
    MMotionDevice::Initialize(motionParam);
    // GetInstance can give null. OrvelCreate checks for that through GetMotionDevice, and every
    // forwarding method below relies on the check, since none of them tests mMotionDevice.
    mMotionDevice = MMotionDevice::GetInstance();
}

// Runs when Release brings the count to zero. The back-end reference is released before Finalize,
// and gCurrentDevice is cleared so that a later device is made without the error. The player and
// mesh statics are disposed last.
POrvelDevice::~POrvelDevice()
{
    if (mMotionDevice != nullptr) {
        mMotionDevice->Release();
    }
    MMotionDevice::Finalize();
    gCurrentDevice = nullptr;
    MOrvelPlayer::DisposeRandom();
    MMotionPlayer::DisposeDefaultMesh();
}

int POrvelDevice::AddRef()
{
    return mRefCount.AddRef();
}

// RefCount reports through destroy whether the count reached zero. The object then deletes itself,
// so a caller must not touch it after a Release that returns that count.
int POrvelDevice::Release()
{
    bool destroy = false;
    const int count = mRefCount.Release(destroy);
    if (destroy) {
        delete this;
    }
    return count;
}

int POrvelDevice::GetRefCount()
{
    return mRefCount.Get();
}

const IOrvelDevice::InitParam* POrvelDevice::GetInitParam()
{
    return &mInitParam;
}

void POrvelDevice::SetMaskMode(int mode)
{
    mMotionDevice->SetMaskMode(mode);
}

int POrvelDevice::GetMaskMode()
{
    return mMotionDevice->GetMaskMode();
}

void POrvelDevice::SetMaskRegionClipping(bool enabled)
{
    mMotionDevice->SetMaskRegionClipping(enabled);
}

bool POrvelDevice::GetMaskRegionClipping()
{
    return mMotionDevice->GetMaskRegionClipping();
}

// *out is cleared before any check, so each refusal leaves the host holding null. A zero count is
// refused because the player reads the first archive. Each archive pointer is checked, but sizes
// are passed on as given.
void POrvelDevice::CreatePlayerFromObjects(unsigned count, const unsigned char** objects, const unsigned* sizes,
                                           IOrvelPlayer** out)
{
    if (out == nullptr) {
        DEBUG_PRINTF("no player made: no place for it (out is null)\n");
        return;
    }
    *out = nullptr;
    if (count == 0 || objects == nullptr || sizes == nullptr) {
        DEBUG_PRINTF("no player made: %u archives, objects %s, sizes %s\n", count,
                     objects == nullptr ? "null" : "given", sizes == nullptr ? "null" : "given");
        return;
    }
    for (unsigned i = 0; i < count; ++i) {
        if (objects[i] == nullptr) {
            DEBUG_PRINTF("no player made: archive %u of %u is null\n", i, count);
            return;
        }
    }
    *out = NewPlayer(count, objects, sizes);
}

// The single archive is passed as an array of one; &object and &size stay valid for the whole
// call.
void POrvelDevice::CreatePlayerFromObject(const unsigned char* object, unsigned size, IOrvelPlayer** out)
{
    CreatePlayerFromObjects(1, &object, &size, out);
}

// A player that stopped part-way is released rather than deleted. Release gives back the device
// reference and whatever parts were acquired, and the host sees null.
IOrvelPlayer* POrvelDevice::NewPlayer(unsigned count, const unsigned char** objects, const unsigned* sizes)
{
    POrvelPlayer* player = new POrvelPlayer(this, count, objects, sizes);
    if (player == nullptr) {
        DEBUG_PRINTF("no player made from %u archives: no memory for it\n", count);
        return nullptr;
    }
    if (!player->IsComplete()) {
        player->Release();
        return nullptr;
    }
    return player;
}

void POrvelDevice::SetTranslucentEmbedPass(bool enabled)
{
    mMotionDevice->SetTranslucentEmbedPass(enabled);
}

bool POrvelDevice::GetTranslucentEmbedPass()
{
    return mMotionDevice->GetTranslucentEmbedPass();
}

void POrvelDevice::RecoverContext()
{
    mMotionDevice->RecoverContext();
}

void POrvelDevice::PreloadShaders()
{
    mMotionDevice->PreloadShaders();
}

// A null matrix is logged and the back end is not called. The same rule holds for the view and
// projection setters.
void POrvelDevice::SetModelMatrix(const float* m)
{
    if (m == nullptr) {
        DEBUG_PRINTF("null model matrix ignored\n");
        return;
    }
    mMotionDevice->SetModelMatrix(m);
}

void POrvelDevice::SetViewMatrix(const float* m)
{
    if (m == nullptr) {
        DEBUG_PRINTF("null view matrix ignored\n");
        return;
    }
    mMotionDevice->SetViewMatrix(m);
}

void POrvelDevice::SetProjectionMatrix(const float* m)
{
    if (m == nullptr) {
        DEBUG_PRINTF("null projection matrix ignored\n");
        return;
    }
    mMotionDevice->SetProjectionMatrix(m);
}

// The plain form always passes origin 0, 0; SetScreenSizeAndOrigin makes the same back-end call
// with the origin it is given.
void POrvelDevice::SetScreenSize(unsigned width, unsigned height)
{
    mMotionDevice->SetScreenSize(width, height, 0, 0);
}

void POrvelDevice::SetRenderTarget(unsigned texture, unsigned framebuffer, unsigned renderbuffer)
{
    mMotionDevice->SetRenderTarget(texture, framebuffer, renderbuffer);
}

void POrvelDevice::SetContextRecoveryMode(int mode)
{
    mMotionDevice->SetContextRecoveryMode(mode);
}

void POrvelDevice::SetScreenSizeAndOrigin(unsigned width, unsigned height, int x, int y)
{
    mMotionDevice->SetScreenSize(width, height, x, y);
}
