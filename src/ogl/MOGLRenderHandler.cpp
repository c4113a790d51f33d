/*
 * Forwards each render-pass operation to the motion device from GetDevice(), keeping only the
 * current texture itself. BeforeRender clears that texture, makes the device's frame clip current
 * and opens the shader's frame state. AfterRender flushes the device's batch, closes the shader
 * frame, then lets the device finish. SetTexture fills the current texture from the resource
 * handler's slots and RenderMesh draws with it, so a mesh is drawn only after a SetTexture in the
 * same frame.
 */
#include "ogl/MOGLRenderHandler.h"

#include "core/MotionRenderer/MMotionResourceHandler.h"
#include "ogl/MKVDTex.h"
#include "ogl/MMotionDevice.h"
#include "ogl/MOGLShader.h"

void MOGLRenderHandler::BeforeRender()
{
    // A texture deleted since the last frame must not be drawn with: the
    // pass sets one before every draw.
    mTexture = nullptr;
    SetClipRect(GetDevice()->BeforeRender());
    MOGLShader::StartDraw();
}

void MOGLRenderHandler::AfterRender()
{
    // Order matters: once EndDraw runs, the frame's vertex array is no longer bound, so the
    // pending batch must be drawn first.
    GetDevice()->Flush();
    MOGLShader::EndDraw();
    GetDevice()->AfterRender();
}

Rect MOGLRenderHandler::ProjectRect(const Rect& r)
{
    return GetDevice()->ProjectRect(r);
}

Rect MOGLRenderHandler::GetScreenBounds()
{
    return GetDevice()->GetScreenBounds();
}

void MOGLRenderHandler::BeginCreateMask(int ref)
{
    GetDevice()->BeginCreateMask(ref);
}

void MOGLRenderHandler::PrepareInnerMask(int ref)
{
    GetDevice()->PrepareInnerMask(ref);
}

void MOGLRenderHandler::PrepareOuterMask(int ref)
{
    GetDevice()->PrepareOuterMask(ref);
}

void MOGLRenderHandler::EndCreateMask(int ref)
{
    GetDevice()->EndCreateMask(ref);
}

void MOGLRenderHandler::ClearMask()
{
    GetDevice()->ClearMask();
}

void MOGLRenderHandler::SetAlphaMulAdd(bool enable, float mul, float add)
{
    GetDevice()->SetAlphaMulAdd(enable, mul, add);
}

void MOGLRenderHandler::SetTexture(int texId)
{
    // Another back end's texture in the slots is none for this one.
    mTexture = dynamic_cast<MKVDTex*>(GetResources()->GetTexture(texId));
    // A null result (an empty slot or a texture of another type) leaves mTexture null, so
    // RenderMesh skips until a usable texture is set.
    if (mTexture != nullptr)
        mTexture->ApplySamplerState();
}

void MOGLRenderHandler::SetFilter(int filterType, std::uint32_t filterColor)
{
    GetDevice()->SetFilter(filterType, filterColor);
}

void MOGLRenderHandler::SetBlendMode(int blend, float blendParam)
{
    GetDevice()->SetBlendMode(blend, blendParam);
}

void MOGLRenderHandler::SetBlendBounds(const Rect& bounds)
{
    GetDevice()->SetBlendBounds(bounds);
}

std::uint32_t MOGLRenderHandler::ConvertColor(std::uint32_t color)
{
    return GetDevice()->ConvertColor(color);
}

void MOGLRenderHandler::RenderMesh(int first, const Vec2f* points, std::size_t pointCount, float z,
                                   const std::uint32_t colors[4], float left, float top, float width, float height,
                                   int tw, int th, int drawFlags)
{
    // The device gets the GL texture held by the MKVDTex; all mesh arguments pass through
    // unchanged.
    if (mTexture == nullptr)
        return;
    GetDevice()->RenderMesh(mTexture->GetTexture(), first, points, pointCount, z, colors, left, top, width, height, tw,
                            th, drawFlags);
}

bool MOGLRenderHandler::GetMaskRegionClipping()
{
    return GetDevice()->GetMaskRegionClipping();
}

bool MOGLRenderHandler::GetTranslucentEmbedPass()
{
    return GetDevice()->GetTranslucentEmbedPass();
}

void MOGLRenderHandler::ApplyClipRect(const Rect& rounded)
{
    // The rounded rect goes to the device as its clip rect.
    GetDevice()->SetClipRect(rounded);
}
