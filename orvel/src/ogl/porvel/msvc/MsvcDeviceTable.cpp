// The device's table for MSVC hosts, in the interface's slot order, and the
// forwarders that hand out players' faces.
#if defined(__i386__)

#include "ogl/porvel/msvc/MsvcForward.h"

namespace msvc_face {

namespace {

// Runs one of the device's player factories, which stores the new player in
// *out, and hands the player to the MSVC host as its face: null when the
// factory throws.
template <class Factory>
void createPlayer(IOrvelPlayer** out, Factory factory)
{
    try {
        factory();
        if (out != nullptr) {
            *out = msvcHandOut(*out);
        }
    } catch (...) {
        if (out != nullptr) {
            *out = nullptr;
        }
    }
}

void ORVEL_THISCALL createPlayerFromObjects(MsvcFace* self, unsigned count, const unsigned char** objects,
                                            const unsigned* sizes, IOrvelPlayer** out)
{
    createPlayer(out, [&] { objectOf<IOrvelDevice>(self)->CreatePlayerFromObjects(count, objects, sizes, out); });
}

void ORVEL_THISCALL createPlayerFromObject(MsvcFace* self, const unsigned char* object, unsigned size,
                                           IOrvelPlayer** out)
{
    createPlayer(out, [&] { objectOf<IOrvelDevice>(self)->CreatePlayerFromObject(object, size, out); });
}

const Table<21> kDeviceTable = {nullptr, {
    ORVEL_MSVC_ENTRY(&destroy<IOrvelDevice>),
    ORVEL_MSVC_FORWARD(IOrvelDevice, AddRef),
    ORVEL_MSVC_FORWARD(IOrvelDevice, Release),
    ORVEL_MSVC_FORWARD(IOrvelDevice, GetRefCount),
    ORVEL_MSVC_FORWARD(IOrvelDevice, GetInitParam),
    ORVEL_MSVC_FORWARD(IOrvelDevice, SetMaskMode),
    ORVEL_MSVC_FORWARD(IOrvelDevice, GetMaskMode),
    ORVEL_MSVC_FORWARD(IOrvelDevice, SetMaskRegionClipping),
    ORVEL_MSVC_FORWARD(IOrvelDevice, GetMaskRegionClipping),
    ORVEL_MSVC_ENTRY(&createPlayerFromObjects),
    ORVEL_MSVC_ENTRY(&createPlayerFromObject),
    ORVEL_MSVC_FORWARD(IOrvelDevice, SetTranslucentEmbedPass),
    ORVEL_MSVC_FORWARD(IOrvelDevice, GetTranslucentEmbedPass),
    ORVEL_MSVC_FORWARD(IOrvelDevice, RecoverContext),
    ORVEL_MSVC_FORWARD(IOrvelDevice, PreloadShaders),
    ORVEL_MSVC_FORWARD(IOrvelDevice, SetModelMatrix),
    ORVEL_MSVC_FORWARD(IOrvelDevice, SetViewMatrix),
    ORVEL_MSVC_FORWARD(IOrvelDevice, SetProjectionMatrix),
    ORVEL_MSVC_FORWARD(IOrvelDevice, SetScreenSize),
    ORVEL_MSVC_FORWARD(IOrvelDevice, SetRenderTarget),
    ORVEL_MSVC_FORWARD(IOrvelDevice, SetContextRecoveryMode),
}};

} // namespace

} // namespace msvc_face

template <>
const void* const* msvcTable<IOrvelDevice>()
{
    return msvc_face::kDeviceTable.entries;
}

#endif
