#pragma once

#include "core/MotionRenderer/MMotionRenderHandler.h"
#include "core/MotionRenderer/MMotionResourceHandler.h"

// The resource and the render handler in one object on one device: players
// made on it draw through its own render part.
class MMotionRenderer : public MMotionResourceHandler, public MMotionRenderHandler {
public:
    // The resource part on the device, then the render part on it.
    explicit MMotionRenderer(MMotionDevice* device);
    // The render part goes first, then the resource part with its textures.
    ~MMotionRenderer() override;

    MMotionRenderManager* GetRenderManager() override;

    using MMotionResourceHandler::operator new;
    using MMotionResourceHandler::operator delete;
};
