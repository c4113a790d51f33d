// A host's whole session through the exported header alone, shared by the
// host programs of every platform: the Linux host (tests/host) and the
// 32-bit Windows hosts built by MinGW and for the MSVC ABI
// (tests/windows-host). It includes orvel.h and GLEW's header and needs
// nothing else, no standard library either, since the MSVC-ABI host is
// linked without a C or C++ runtime. It runs in the current OpenGL context,
// with GLEW initialised by the platform's host.
#pragma once

#include "orvel.h"

// The platform's heap, behind the host's allocation pair that the session
// counts.
struct HostHeap {
    void* (*alloc)(unsigned size);
    void (*release)(void* block);
};

// What a session saw: each observation named (a name and, for the parts of
// one observation, a part), either checked against the value it must have
// or only noted, for comparison between runs (the same session through
// another face of the library must note the same). A sink, when set, is
// given each observation as it is made, so that a host that stops midway
// has told how far it came. It needs no constructor, so that a host without
// a C++ runtime can keep one in static storage; Clear() empties it.
class HostReport {
public:
    enum { kCapacity = 1200 };
    struct Entry {
        const char* name;
        const char* part;
        int value;
        int expected;
        bool checked;
    };
    typedef void (*Sink)(const HostReport& report, const Entry& entry);

    void Clear() { mCount = 0; }
    void SetSink(Sink sink) { mSink = sink; }
    void Check(const char* name, int value, int expected) { Add(name, 0, value, expected, true); }
    void Check(const char* name, const char* part, int value, int expected) { Add(name, part, value, expected, true); }
    void Note(const char* name, int value) { Add(name, 0, value, 0, false); }

    int count() const { return mCount; }
    const Entry& entry(int i) const { return mEntries[i]; }
    bool failed(const Entry& entry) const { return entry.checked && entry.value != entry.expected; }
    int failures() const;

private:
    void Add(const char* name, const char* part, int value, int expected, bool checked);

    Entry mEntries[kCapacity];
    int mCount;
    Sink mSink;
};

// What the platform's host offers the session.
struct HostOptions {
    // A second device while one lives: the library reports it on its trace
    // and error output and goes on. Configurations with assertions stop
    // there instead, so their hosts leave it out.
    bool secondDevice;
    // A player of the library's other face, made by a device of that face
    // from the archive with the allocation pair given, or null; a host that
    // reaches no other face leaves both null. Its release takes the other
    // face's device with it.
    IOrvelPlayer* (*otherFacePlayer)(const unsigned char* archive, unsigned size, const IOrvelDevice::InitParam& param);
    void (*releaseOtherFace)(IOrvelPlayer* player);
    // The calendar clock, in seconds since 1970 as the C runtime's time
    // gives them, which seed the library's gusts.
    unsigned (*seconds)();
};

// Plays the session on the enciphered red-square character archive
// (tests/support/RedSquareCharacter.h) in a framebuffer of the session's own.
void PlayHostSession(const unsigned char* archive, unsigned size, const HostHeap& heap, const HostOptions& options,
                     HostReport& report);
