/*
 * Forwards AddRef and Release to the RefCount; Release is the only way an object ends.
 */
#include "ogl/porvel/AKVDObject.h"

AKVDObject::AKVDObject(const unsigned char* data, unsigned size, int allocType, KVDFilter* filter)
    : KVDObject(data, size, allocType, filter)
{
}

AKVDObject::~AKVDObject() = default;

int AKVDObject::AddRef()
{
    return mRefCount.AddRef();
}

int AKVDObject::Release()
{
    bool destroy = false;
    const int count = mRefCount.Release(destroy);
    // The count is held in a local, so returning it after the delete reads no freed member.
    if (destroy) {
        delete this;
    }
    return count;
}
