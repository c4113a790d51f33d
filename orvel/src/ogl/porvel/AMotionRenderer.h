// The renderer that a player and its clones share: the OpenGL render
// handler on a shared resource, with a reference count, allocated through
// the allocation table. It holds one reference on its resource.
#pragma once

#include "ogl/MOGLRenderHandler.h"
#include "ogl/porvel/RefCount.h"

class AMotionResource;

class AMotionRenderer : public MOGLRenderHandler {
public:
    // resource is never null; it gains a reference. The count starts at 1.
    explicit AMotionRenderer(AMotionResource* resource);
    AMotionRenderer(const AMotionRenderer&) = delete;
    AMotionRenderer& operator=(const AMotionRenderer&) = delete;

    // Returns the new count.
    int AddRef();
    // Returns the new count; the last reference destroys the object, which
    // gives back its reference on the resource.
    int Release();
    int GetRefCount() const { return mRefCount.Get(); }

protected:
    ~AMotionRenderer() override;

private:
    AMotionResource* mResource;
    RefCount mRefCount;
};
