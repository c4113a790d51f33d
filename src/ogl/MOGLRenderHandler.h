// The render pass on the OpenGL back end: every operation a thin call into
// the motion device, textures taken from the resource handler's slots.
#pragma once

#include "core/MotionRenderer/MMotionRenderHandler.h"

class MKVDTex;

class MOGLRenderHandler : public MMotionRenderHandler {
public:
    // resources is never null; its device draws.
    explicit MOGLRenderHandler(MMotionResourceHandler* resources) : MMotionRenderHandler(resources) {}

    bool ShouldSkipRender() override { return false; }
    // The device opens the frame; its clip (the host's scissor box or
    // viewport) becomes the frame's first clip.
    void BeforeRender() override;
    // The batch is drawn while the frame's vertex array is still bound, then
    // the host's state comes back.
    void AfterRender() override;
    Rect ProjectRect(const Rect& r) override;
    Rect GetScreenBounds() override;
    void BeginCreateMask(int ref) override;
    void PrepareInnerMask(int ref) override;
    void PrepareOuterMask(int ref) override;
    void EndCreateMask(int ref) override;
    void ClearMask() override;
    void SetAlphaMulAdd(bool enable, float mul, float add) override;
    // The texture of that slot becomes current, with its sampler state; an
    // id that names no texture (-1 among them) leaves none.
    void SetTexture(int texId) override;
    void SetFilter(int filterType, std::uint32_t filterColor) override;
    void SetBlendMode(int blend, float blendParam) override;
    void SetBlendBounds(const Rect& bounds) override;
    std::uint32_t ConvertColor(std::uint32_t color) override;
    // Draws nothing without a current texture.
    void RenderMesh(int first, const Vec2f* points, std::size_t pointCount, float z, const std::uint32_t colors[4],
                    float left, float top, float width, float height, int tw, int th, int drawFlags) override;
    bool GetMaskRegionClipping() override;
    bool GetTranslucentEmbedPass() override;

    MKVDTex* GetCurrentTexture() const { return mTexture; }

protected:
    void ApplyClipRect(const Rect& rounded) override;

private:
    MKVDTex* mTexture = nullptr;
};
