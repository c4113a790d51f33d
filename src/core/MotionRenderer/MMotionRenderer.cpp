/*
 * Joins resource and render handlers on one device; its render manager is its own render part.
 */
#include "core/MotionRenderer/MMotionRenderer.h"

MMotionRenderer::MMotionRenderer(MMotionDevice* device) : MMotionResourceHandler(device), MMotionRenderHandler(this) {}

MMotionRenderer::~MMotionRenderer() = default;

MMotionRenderManager* MMotionRenderer::GetRenderManager()
{
    return static_cast<MMotionRenderHandler*>(this);
}
