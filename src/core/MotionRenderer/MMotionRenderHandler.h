#pragma once

#include <cstddef>
#include <cstdint>

#include "core/MotionRenderer/MMotionRenderManager.h"
#include "foundation/Rect.h"
#include "foundation/Vector.h"

class MMotionDevice;
class MMotionResourceHandler;

// The render manager on a graphics device: Render brackets a frame around
// Flush, and OnRender, the render pass, draws the sorted list with masks,
// clips, blend modes and blur passes through the operations below, whose
// bodies the back end gives.
class MMotionRenderHandler : public MMotionRenderManager {
public:
    using MeshChain = MMotionPlayer::MeshChain;

    // The device is taken from resources (which may be null: no device).
    explicit MMotionRenderHandler(MMotionResourceHandler* resources);
    ~MMotionRenderHandler() override;

    // The frame: skipped (the records are dropped, 1 returned) when
    // ShouldSkipRender answers true; otherwise BeforeRender, Flush,
    // AfterRender, and 0.
    int Render();
    // The render pass over the sorted draw list.
    void OnRender() override;

    MMotionDevice* GetDevice() const { return mDevice; }
    MMotionResourceHandler* GetResources() const { return mResources; }

    // The clip in force, screen pixels, as last given to SetClipRect.
    Rect GetClipRect() const { return mClipRect; }
    // Stores r and makes r, each edge rounded to the nearest integer (halves
    // away from zero), the scissor.
    void SetClipRect(const Rect& r);

    // Sets the three flags from clip and maskClip and, when their
    // combination is valid, makes it the clip.
    void UpdateClip(const Rect& clip, const Rect& maskClip, bool* clipIsValid, bool* maskClipIsValid,
                    bool* totalClipIsValid);
    // The union (model space) of the inner masks of the chain from mask on;
    // false when nothing was added.
    bool GetMaskRegion(Rect* out, const DrawFrameInfo* mask) const;
    // The union (model space) of the meshes of the run of drawn records from
    // first on that share mask; false when nothing was added.
    bool GetMaskedRegion(Rect* out, const DrawList& list, std::uint32_t first, const DrawFrameInfo* mask) const;
    // Draws record in the blur mode in passes of 9, 6, 3, 2 and 1 pixels of
    // radius, each drawn twice (horizontal and vertical).
    void RenderBlur(std::uint32_t blend, float blendParam, const std::uint32_t colors[4], const DrawFrameInfo* record);

    // The back end.
    virtual bool ShouldSkipRender() = 0;
    // Opens the frame and sets the clip to the whole target.
    virtual void BeforeRender() = 0;
    // Draws what is batched and restores the host's state.
    virtual void AfterRender() = 0;
    // The screen bounding box of a model-space rectangle.
    virtual Rect ProjectRect(const Rect& r) = 0;
    // The screen in model space.
    virtual Rect GetScreenBounds() = 0;
    // Masks: drawing between Prepare and End writes the mask; later drawing
    // is limited by it until ClearMask.
    virtual void BeginCreateMask(int ref) = 0;
    virtual void PrepareInnerMask(int ref) = 0;
    virtual void PrepareOuterMask(int ref) = 0;
    virtual void EndCreateMask(int ref) = 0;
    virtual void ClearMask() = 0;
    // The alpha test of mask drawing.
    virtual void SetAlphaMulAdd(bool enable, float mul, float add) = 0;
    virtual void SetTexture(int texId) = 0;
    virtual void SetFilter(int filterType, std::uint32_t filterColor) = 0;
    virtual void SetBlendMode(int blend, float blendParam) = 0;
    // Model-space bounds of the next blend-buffer draw.
    virtual void SetBlendBounds(const Rect& bounds) = 0;
    virtual std::uint32_t ConvertColor(std::uint32_t color) = 0;
    // One mesh of (tw + 1) x (th + 1) points (pointCount of them), row by
    // row; corner colours 0xRRGGBBAA; the source rectangle in texels.
    virtual void RenderMesh(int first, const Vec2f* points, std::size_t pointCount, float z,
                            const std::uint32_t colors[4], float left, float top, float width, float height, int tw,
                            int th, int drawFlags) = 0;
    // The device's settings that the pass follows.
    virtual bool GetMaskRegionClipping() = 0;
    virtual bool GetTranslucentEmbedPass() = 0;

protected:
    // Makes the rounded rectangle the scissor.
    virtual void ApplyClipRect(const Rect& rounded) = 0;

private:
    struct PassState;

    void BuildMask(PassState& state, std::uint32_t index);
    void DrawMaskRecord(PassState& state, const DrawFrameInfo* record);
    void ChangeClip(PassState& state, const Rect* clipRect);
    void DrawMesh(const DrawFrameInfo* record, const std::uint32_t colors[4], int drawFlags);

    MMotionDevice* mDevice;
    MMotionResourceHandler* mResources;
    Rect mClipRect{0.0f, 0.0f, 0.0f, 0.0f};
    bool mMaskWorkReported = false;
};

// The blend group of a blend word: 0x100 marks the blend-buffer modes.
std::uint32_t getBlendGroup(std::uint32_t blend);

// The bounding box of the mesh's points, cached in the mesh until its
// points change; the empty union value for no mesh or no points.
Rect getMeshBounds(MMotionPlayer::MeshChain* mesh);
