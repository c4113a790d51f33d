// The archive registry and texture owner that a player and its clones
// share: the OpenGL resource handler with a reference count, allocated
// through the allocation table.
#pragma once

#include "ogl/MOGLResourceHandler.h"
#include "ogl/porvel/RefCount.h"

class AMotionResource : public MOGLResourceHandler {
public:
    // The count starts at 1.
    explicit AMotionResource(MMotionDevice* device);
    AMotionResource(const AMotionResource&) = delete;
    AMotionResource& operator=(const AMotionResource&) = delete;

    // Returns the new count.
    int AddRef();
    // Returns the new count; the last reference destroys the object, which
    // frees its textures (the back end must still be alive).
    int Release();
    int GetRefCount() const { return mRefCount.Get(); }

protected:
    // Only Release destroys an object, so a holder cannot delete it under
    // the others.
    ~AMotionResource() override;

private:
    RefCount mRefCount;
};
