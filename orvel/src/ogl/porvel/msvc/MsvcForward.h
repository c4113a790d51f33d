// The entries of the MSVC tables: free functions in MSVC's member-call
// convention (this in ECX, the callee pops the arguments), with the face as
// an explicit first argument. None lets an exception through to the host,
// which could not unwind it: an operation that throws answers 0 or null.
#pragma once

#if !defined(__i386__)
#error "the MSVC tables are built for 32-bit x86 only"
#endif

#include "ogl/porvel/msvc/MsvcFace.h"

#define ORVEL_THISCALL __attribute__((thiscall))

namespace msvc_face {

template <class Interface>
Interface* objectOf(MsvcFace* self)
{
    return static_cast<Interface*>(self->object);
}

// An operation called on the object behind the face, with the same
// arguments; its result back.
template <auto Operation, class Interface, class Result, class... Args>
Result ORVEL_THISCALL forward(MsvcFace* self, Args... args)
{
    try {
        return (objectOf<Interface>(self)->*Operation)(args...);
    } catch (...) {
        return Result();
    }
}

// Entry 0, MSVC's deleting destructor: flag bit 0 set destroys and frees the
// object as a delete through the other face does, whatever its count; clear,
// it runs the destructor alone. Returns the face, as MSVC's do.
template <class Interface>
MsvcFace* ORVEL_THISCALL destroy(MsvcFace* self, unsigned flags)
{
    Interface* object = objectOf<Interface>(self);
    try {
        if ((flags & 1) != 0) {
            delete object;
        } else {
            object->~Interface();
        }
    } catch (...) {
    }
    return self;
}

template <auto Operation, class Signature = decltype(Operation)>
constexpr void* forwarderOf = nullptr;

template <auto Operation, class Interface, class Result, class... Args>
constexpr auto forwarderOf<Operation, Result (Interface::*)(Args...)> = &forward<Operation, Interface, Result, Args...>;

// Table entries as MSVC reads them: code addresses. The word before entry 0
// is where MSVC looks for type information; it is null.
template <unsigned Count>
struct Table {
    const void* typeInformation;
    const void* entries[Count];
};

} // namespace msvc_face

#define ORVEL_MSVC_ENTRY(Function) reinterpret_cast<const void*>(Function)
#define ORVEL_MSVC_FORWARD(Interface, Operation) ORVEL_MSVC_ENTRY(msvc_face::forwarderOf<&Interface::Operation>)
