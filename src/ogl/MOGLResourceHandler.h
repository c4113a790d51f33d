// The archive registry on the OpenGL back end: the textures of the
// registered archives are MKVDTex objects.
#pragma once

#include "core/MotionRenderer/MMotionResourceHandler.h"

class MOGLResourceHandler : public MMotionResourceHandler {
public:
    explicit MOGLResourceHandler(MMotionDevice* device) : MMotionResourceHandler(device) {}

protected:
    // A new MKVDTex from the node, filtered GL_LINEAR (1) both ways when
    // linear, else GL_NEAREST (0); null when it could not be allocated.
    MMotionTexture* CreateTexture(KVDValue texture, bool linearFilter) override;
    void ReloadTexture(MMotionTexture* texture, KVDValue node) override;
};
