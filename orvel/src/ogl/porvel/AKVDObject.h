// An opened archive that players share: a container object with a
// reference count, allocated through the allocation table.
#pragma once

#include "foundation/MemoryHooks.h"
#include "kvd/KVDObject.h"
#include "ogl/porvel/RefCount.h"

class AKVDObject : public KVDObject, public HookAllocated {
public:
    // Opens the image as the container object does; the count starts at 1.
    AKVDObject(const unsigned char* data, unsigned size, int allocType, KVDFilter* filter);

    // Returns the new count.
    int AddRef();
    // Returns the new count; the last reference destroys the object.
    int Release();

protected:
    // Only Release destroys an object, so a holder cannot delete it under
    // the others.
    ~AKVDObject() override;

private:
    RefCount mRefCount;
};
