// The library's graphics device (one per process, gMotionDevice, reference
// counted): brackets every frame, saving and restoring the host's
// framebuffer, renderbuffer, viewport and scissor state and setting aside
// the host's state that would change its pixels; turns each layer's
// mesh into a textured, coloured triangle strip; joins consecutive strips of
// one texture and draw flags into a batch and draws it with the program and
// blend that MOGLBase selects. It also holds the settings the host makes
// through its device.
#pragma once

#include <GL/glew.h>

#include <boost/container/vector.hpp>
#include <cstddef>
#include <cstdint>

#include "foundation/MemoryHooks.h"
#include "foundation/Rect.h"
#include "foundation/Vector.h"
#include "foundation/VectorAllocator.h"
#include "ogl/CornerColors.h"
#include "ogl/HostDrawState.h"
#include "ogl/SpriteVertex.h"

class MOGLTexture;

enum : int {
    CONTEXT_RECOVERY_NONE = 0,
    CONTEXT_RECOVERY_KEEP_PIXELS = 1,
    CONTEXT_RECOVERY_RELOAD = 2,
};

class MMotionDevice : public HookAllocated {
public:
    struct InitParam {
        std::uint32_t reserved;
    };

    typedef boost::container::vector<SpriteVertex, VectorAllocator<SpriteVertex>> VertexList;
    typedef boost::container::vector<std::uint16_t, VectorAllocator<std::uint16_t>> IndexList;

    // A batch never holds more vertices than 16-bit indices can name.
    static constexpr std::size_t MAX_BATCH_VERTICES = 65536;
    // Grid cells of one mesh per side: 1..254 (at most 255 x 255 vertices).
    static constexpr int MAX_GRID_CELLS = 254;

    static void Initialize(const InitParam& param);
    static void Finalize();
    static MMotionDevice* GetInstance();

    int AddRef();
    int Release();
    int GetRefCount() const { return mRefCount; }

    // The frame: BeforeRender returns the host's scissor box when its scissor
    // test is on, else its viewport, as a screen rectangle (y down).
    // AfterRender draws what is batched and restores the host's state.
    Rect BeforeRender();
    void AfterRender();

    // One layer's mesh: (tw + 1) x (th + 1) points, row by row, at least
    // pointCount of them; texture coordinates from the source rectangle in
    // texels; corner colours 0xRRGGBBAA. Refused without a texture, with a
    // grid outside 1..254 cells a side, or with too few points.
    void RenderMesh(MOGLTexture* tex, int unused, const Vec2f* points, std::size_t pointCount, float z,
                    const std::uint32_t cornerColors[4], float left, float top, float width, float height, int tw,
                    int th, int drawFlags);
    void AppendBatch(MOGLTexture* tex, int drawFlags, VertexList& vertices, IndexList& indices);
    void Flush();

    // State of the following draws; each draws the pending batch first when
    // the draw would change.
    void SetBlendMode(int blendMode, float blendParam);
    void SetFilter(int filterType, std::uint32_t filterColor);
    void SetAlphaMulAdd(bool enable, float mul, float add);
    void SetClipRect(const Rect& r);
    void SetBlendBounds(const Rect& r);
    void BeginCreateMask(int ref);
    void EndCreateMask(int ref);
    void PrepareInnerMask(int ref);
    void PrepareOuterMask(int ref);
    void ClearMask();

    Rect ProjectRect(const Rect& r) const;
    Rect GetScreenBounds() const;
    std::uint32_t ConvertColor(std::uint32_t color) const { return color; }

    // Settings of the host's device.
    void SetMaskMode(int mode);
    int GetMaskMode() const;
    void SetMaskRegionClipping(bool on) { mMaskRegionClipping = on; }
    bool GetMaskRegionClipping() const { return mMaskRegionClipping; }
    void SetTranslucentEmbedPass(bool on) { mTranslucentEmbedPass = on; }
    bool GetTranslucentEmbedPass() const { return mTranslucentEmbedPass; }
    void SetModelMatrix(const float m[16]);
    void SetViewMatrix(const float m[16]);
    void SetProjectionMatrix(const float m[16]);
    void SetScreenSize(unsigned width, unsigned height, int x, int y);
    void SetScreenSize(unsigned width, unsigned height) { SetScreenSize(width, height, 0, 0); }
    void SetRenderTarget(GLuint texture, GLuint framebuffer, GLuint renderbuffer);
    void SetContextRecoveryMode(int mode);
    void RecoverContext();
    void PreloadShaders();

    // The pending batch.
    std::size_t GetBatchVertexCount() const { return mBatchVertices.size(); }
    const IndexList& GetBatchIndices() const { return mBatchIndices; }

    virtual ~MMotionDevice();

private:
    MMotionDevice();
    MMotionDevice(const MMotionDevice&) = delete;
    MMotionDevice& operator=(const MMotionDevice&) = delete;

    void ResetBatch();

    int mRefCount = 1;
    ColorList mCornerColors;
    VertexList mVertices;
    IndexList mIndices;
    VertexList mBatchVertices;
    IndexList mBatchIndices;
    MOGLTexture* mBatchTexture = nullptr;
    int mBatchDrawFlags = 0;
    int mBlendMode = 0;
    float mBlendParam = 0.0f;
    int mFilterType = 0;
    std::uint32_t mFilterColor = 0;
    bool mBuildingMask = false;
    bool mMaskRegionClipping = false;
    bool mTranslucentEmbedPass = false;
    GLint mSavedViewport[4] = {0, 0, 0, 0};
    GLint mSavedScissorBox[4] = {0, 0, 0, 0};
    bool mSavedScissorTest = false;
    // The host's sampler objects, tests, switches and clip control that
    // would change what the frame draws, set aside for the frame.
    HostDrawState mHostDrawState;
    // The host's bindings, handed back at the end of the frame.
    GLuint mHostDrawFramebuffer = 0;
    GLuint mHostReadFramebuffer = 0;
    GLuint mHostRenderbuffer = 0;
    GLuint mRenderTargetTexture = 0;
    GLuint mRenderTargetFramebuffer = 0;
    GLuint mRenderTargetRenderbuffer = 0;
    int mContextRecoveryMode = CONTEXT_RECOVERY_NONE;
};

// The device singleton, from MMotionDevice::Initialize to its Finalize or
// the Release that destroys it.
extern MMotionDevice* gMotionDevice;
