// The exported factory of the one device.
#include "orvel.h"

#include <new>

#include "foundation/DebugOutput.h"
#include "ogl/porvel/POrvelDevice.h"

ORVEL_API IOrvelDevice* ORVEL_CALL OrvelCreate(const IOrvelDevice::InitParam& param)
{
    POrvelDevice* device = new (std::nothrow) POrvelDevice(param);
    if (device == nullptr) {
        return nullptr;
    }
    // Without the back end (the allocation functions gave nothing) every
    // operation would fail: the host gets no device.
    if (device->GetMotionDevice() == nullptr) {
        DEBUG_PRINTF("no device: the OpenGL back end could not be made\n");
        device->Release();
        return nullptr;
    }
    return device;
}
