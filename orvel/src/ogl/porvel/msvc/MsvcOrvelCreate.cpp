// The factory an MSVC host calls: the same device, handed out as its MSVC
// face.
#if defined(__i386__)

#include "ogl/porvel/msvc/MsvcFace.h"

extern "C" IOrvelDevice* ORVEL_CALL OrvelCreateForMsvc(const IOrvelDevice::InitParam& param)
{
    try {
        return msvcHandOut(OrvelCreate(param));
    } catch (...) {
        return nullptr;
    }
}

#endif
