// The second face of the library's devices and players, for hosts built by
// MSVC: a host holds the face's address and calls through its first word,
// a table laid out as MSVC lays out the interface (one entry for the
// destructor, every operation __thiscall). The table's forwarders find the
// object behind the face and call it. The tables exist on 32-bit x86 only;
// elsewhere a face is never handed out.
#pragma once

#include "foundation/DebugOutput.h"
#include "orvel.h"

struct MsvcFace {
    const void* const* table;
    // The object, as its interface.
    void* object;
};

// The face a device or a player carries as a member, registered while the
// object lives, so that faces and objects map both ways and a face given
// back by a host can be told from any other pointer. A copy of the object
// makes a face of its own.
class MsvcFaceHolder {
public:
    explicit MsvcFaceHolder(IOrvelDevice* object);
    explicit MsvcFaceHolder(IOrvelPlayer* object);
    MsvcFaceHolder(const MsvcFaceHolder&) = delete;
    MsvcFaceHolder& operator=(const MsvcFaceHolder&) = delete;
    ~MsvcFaceHolder();

private:
    MsvcFace mFace;
};

// The table the MSVC face of an Interface calls through (32-bit x86 only).
template <class Interface>
const void* const* msvcTable();

// The face of object, or null for null and for an object without one.
MsvcFace* findMsvcFace(const void* object);

// True while face is the face of a live object of this library.
bool isLiveMsvcFace(const void* face);

// What an MSVC host receives for object: its face, typed as the host sees
// it. Null for null and for an object that carries no face.
template <class Interface>
Interface* msvcFaceOf(Interface* object)
{
    MsvcFace* face = findMsvcFace(object);
    if (face == nullptr) {
        return nullptr;
    }
    face->table = msvcTable<Interface>();
    return reinterpret_cast<Interface*>(face);
}

// A new object (count 1) for an MSVC host: its face. An object without a
// face is released, and the host gets null.
template <class Interface>
Interface* msvcHandOut(Interface* object)
{
    if (object == nullptr) {
        return nullptr;
    }
    Interface* face = msvcFaceOf(object);
    if (face == nullptr) {
        DEBUG_PRINTF("nothing handed out: the new object has no face for MSVC hosts\n");
        object->Release();
    }
    return face;
}

// The object behind a face an MSVC host hands back: null for null and for
// anything that is not the face of a live Interface of this library.
template <class Interface>
Interface* msvcObjectOf(Interface* hostFace)
{
    if (!isLiveMsvcFace(hostFace)) {
        return nullptr;
    }
    const MsvcFace* face = reinterpret_cast<MsvcFace*>(hostFace);
    if (face->table != msvcTable<Interface>()) {
        return nullptr;
    }
    return static_cast<Interface*>(face->object);
}

// OrvelCreate for MSVC hosts: the device's MSVC face. Exported under MSVC's
// name of OrvelCreate (scripts/msvc-names).
extern "C" IOrvelDevice* ORVEL_CALL OrvelCreateForMsvc(const IOrvelDevice::InitParam& param);
