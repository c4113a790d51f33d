/*
 * Builds both handler parts on one device and returns its own render part as manager.
 */
#include "ogl/MMotionRenderer.h"

MMotionRenderer::MMotionRenderer(MMotionDevice* device) : MOGLResourceHandler(device), MOGLRenderHandler(this) {}

MMotionRenderer::~MMotionRenderer() = default;

MMotionRenderManager* MMotionRenderer::GetRenderManager()
{
    return static_cast<MMotionRenderHandler*>(this);
}
