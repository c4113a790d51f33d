/*
 * Ties the renderer's lifetime to its resource: construction takes one reference on it and
 * destruction gives it back, so the resource outlives every renderer on it.
 */
#include "ogl/porvel/AMotionRenderer.h"

#include "ogl/porvel/AMotionResource.h"

AMotionRenderer::AMotionRenderer(AMotionResource* resource) : MOGLRenderHandler(resource), mResource(resource)
{
    mResource->AddRef();
}

AMotionRenderer::~AMotionRenderer()
{
    mResource->Release();
}

int AMotionRenderer::AddRef()
{
    return mRefCount.AddRef();
}

int AMotionRenderer::Release()
{
    bool destroy = false;
    const int count = mRefCount.Release(destroy);
    if (destroy) {
        delete this;
    }
    return count;
}
