// The resource and the render handler in one object on one device, with the
// OpenGL back end's texture and drawing bodies: players made on it draw
// through its own render part.
#pragma once

#include "ogl/MOGLRenderHandler.h"
#include "ogl/MOGLResourceHandler.h"

class MMotionRenderer : public MOGLResourceHandler, public MOGLRenderHandler {
public:
    // The resource part on the device, then the render part on it.
    explicit MMotionRenderer(MMotionDevice* device);
    MMotionRenderer(const MMotionRenderer&) = delete;
    MMotionRenderer& operator=(const MMotionRenderer&) = delete;
    // The render part goes first, then the resource part with its textures.
    ~MMotionRenderer() override;

    // The render part.
    MMotionRenderManager* GetRenderManager() override;

    using MOGLResourceHandler::operator new;
    using MOGLResourceHandler::operator delete;
};
