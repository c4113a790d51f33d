/*
 * Adds a reference count to the resource handler; Release deletes the handler itself when RefCount
 * reports the last reference gone.
 */
#include "ogl/porvel/AMotionResource.h"

AMotionResource::AMotionResource(MMotionDevice* device) : MOGLResourceHandler(device) {}

AMotionResource::~AMotionResource() = default;

int AMotionResource::AddRef()
{
    return mRefCount.AddRef();
}

int AMotionResource::Release()
{
    bool destroy = false;
    const int count = mRefCount.Release(destroy);
    if (destroy) {
        delete this;
    }
    return count;
}
