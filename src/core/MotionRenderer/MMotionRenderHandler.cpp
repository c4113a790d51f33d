/*
 * Render either discards the appended records or runs BeforeRender, Flush (which sorts and calls
 * OnRender) and AfterRender in that order. SetClipRect keeps the exact rectangle while the back
 * end is given whole pixels.
 */
#include "core/MotionRenderer/MMotionRenderHandler.h"

#include <cmath>

#include "core/MotionRenderer/BlendModes.h"
#include "core/MotionRenderer/MMotionResourceHandler.h"

MMotionRenderHandler::MMotionRenderHandler(MMotionResourceHandler* resources)
    : mDevice(resources != nullptr ? resources->GetDevice() : nullptr), mResources(resources)
{
}

MMotionRenderHandler::~MMotionRenderHandler() = default;

int MMotionRenderHandler::Render()
{
    if (ShouldSkipRender()) {
        Discard();
        return 1;
    }
    BeforeRender();
    Flush();
    AfterRender();
    return 0;
}

void MMotionRenderHandler::SetClipRect(const Rect& r)
{
    mClipRect = r;
    ApplyClipRect(Rect(std::round(r.left), std::round(r.top), std::round(r.right), std::round(r.bottom)));
}

std::uint32_t getBlendGroup(std::uint32_t blend)
{
    return blend & static_cast<std::uint32_t>(BLEND_GROUP_MASK);
}
