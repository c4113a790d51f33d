/*
 * Drives the library's sprite drawing through one global device. Initialize makes gMotionDevice,
 * and gOGLBase when none exists; GetInstance and Release count references, and Finalize frees both
 * while one reference remains. A frame runs in three steps: BeforeRender sets aside the host's
 * framebuffers, viewport, scissor and draw state, and may bind a render target; the library then
 * draws; AfterRender flushes and gives all of it back. RenderMesh turns a grid of points into one
 * triangle strip, and AppendBatch joins consecutive strips that share a texture and draw flags
 * through degenerate triangles, which Flush then draws. The blend, filter, alpha, clip and mask
 * setters flush any pending batch before their change takes effect.
 */
#include "ogl/MMotionDevice.h"

#include "foundation/DebugOutput.h"
#include "foundation/Matrix.h"
#include "ogl/BlendModes.h"
#include "ogl/CapabilitySwitch.h"
#include "ogl/GlNumbers.h"
#include "ogl/MOGLBase.h"
#include "ogl/MOGLShader.h"
#include "ogl/MOGLTexture.h"
#include "ogl/OGLCounters.h"
#include "ogl/ShaderCache.h"
#include "ogl/WindowRect.h"

MMotionDevice* gMotionDevice = nullptr;

namespace {

// Reads the name a binding query returns, as an unsigned GL name.
GLuint boundName(GLenum binding)
{
    GLint name = 0;
    glGetIntegerv(binding, &name);
    OGL_CHECK("glGetIntegerv");
    return static_cast<GLuint>(name);
}

// Whether the framebuffer being drawn has stencil bits.
bool drawFramebufferHasStencil()
{
    // The default framebuffer names its stencil buffer GL_STENCIL, while a framebuffer object
    // names the attachment point.
    const GLenum attachment = boundName(GL_DRAW_FRAMEBUFFER_BINDING) == 0 ? GL_STENCIL : GL_STENCIL_ATTACHMENT;
    GLint type = GL_NONE;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                          &type);
    OGL_CHECK("glGetFramebufferAttachmentParameteriv");
    // Nothing attached means no stencil bits, and there is no size to ask for.
    if (type == GL_NONE)
        return false;
    GLint bits = 0;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE,
                                          &bits);
    OGL_CHECK("glGetFramebufferAttachmentParameteriv");
    return bits > 0;
}

// Copies the 16 floats in order, so the caller's element layout is kept as given.
Mat4f matrixOf(const float m[16])
{
    Mat4f result;
    for (int i = 0; i < 16; ++i)
        result.m[i] = m[i];
    return result;
}

} // namespace

void MMotionDevice::Initialize(const InitParam&)
{
    // A second Initialize is refused and traced; the existing device and base stay.
    if (gMotionDevice != nullptr) {
        OGL_ERROR_PRINTF("MMotionDevice already initialized.\n");
        return;
    }
    MOGLBase* madeBase = nullptr;
    // A base is made only when there is none. madeBase remembers it so that a failed device
    // allocation undoes only that one.
    if (gOGLBase == nullptr) {
        MOGLBase* base = new MOGLBase();
        if (base == nullptr)
            return;
        GLint width = 0;
        GLint height = 0;
        // The screen size is taken from the bound renderbuffer when there is one; otherwise it
        // stays 0 by 0 until SetScreenSize.
        if (boundName(GL_RENDERBUFFER_BINDING) != 0) {
            glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
            OGL_CHECK("glGetRenderbufferParameteriv");
            glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
            OGL_CHECK("glGetRenderbufferParameteriv");
            DEBUG_PRINTF("FrameBuffer Size=(%d,%d)\n", width, height);
        }
        base->SetScreenOrigin(0, 0);
        // A zero or negative size becomes 0.
        base->SetScreenSize(width > 0 ? static_cast<unsigned>(width) : 0u, height > 0 ? static_cast<unsigned>(height) : 0u);
        base->InitMatrices();
        base->SetAlphaMulAddEnabled(false);
        gOGLBase = base;
        madeBase = base;
    }
    gMotionDevice = new MMotionDevice();
    if (gMotionDevice == nullptr) {
        DEBUG_PRINTF("no motion device: no memory for it\n");
        // Finalize frees the base only along with a device: the base made
        // here goes now, and a later Initialize makes a new one.
        if (madeBase != nullptr) {
            delete madeBase;
            gOGLBase = nullptr;
        }
    }
}

void MMotionDevice::Finalize()
{
    if (gMotionDevice == nullptr)
        return;
    // Only a device held by exactly one reference is torn down; any other count is traced and
    // leaves both objects in place.
    if (gMotionDevice->mRefCount != 1) {
        OGL_ERROR_PRINTF("unbalanced motion device ref count (%d, must be 1)\n", gMotionDevice->mRefCount);
        return;
    }
    // The base is deleted whether Initialize made it or not.
    delete gOGLBase;
    gOGLBase = nullptr;
    delete gMotionDevice;
    gMotionDevice = nullptr;
}

MMotionDevice* MMotionDevice::GetInstance()
{
    if (gMotionDevice == nullptr) {
        OGL_ERROR_PRINTF("MMotionDevice has not been initialized yet\n");
        DEBUG_PRINTF("MMotionDevice has not been initialized yet\n");
        return nullptr;
    }
    // Each successful call adds a reference, which the caller balances with Release.
    gMotionDevice->AddRef();
    return gMotionDevice;
}

MMotionDevice::MMotionDevice()
{
    DEBUG_PRINTF("MMotionDevice construct\n");
}

MMotionDevice::~MMotionDevice()
{
    DEBUG_PRINTF("MMotionDevice destruct\n");
}

int MMotionDevice::AddRef()
{
    DEBUG_PRINTF("MMotionDevice inc ref count(%d)\n", mRefCount + 1);
    return ++mRefCount;
}

int MMotionDevice::Release()
{
    DEBUG_PRINTF("MMotionDevice dec ref count(%d)\n", mRefCount - 1);
    const int count = --mRefCount;
    // The last Release deletes the device and clears the global when the global points at it, so
    // GetInstance then reports no device.
    if (count == 0) {
        if (gMotionDevice == this)
            gMotionDevice = nullptr;
        delete this;
    }
    return count;
}

// Empties the pending batch and sets its texture and flags back to none, so the next AppendBatch
// starts a fresh batch.
void MMotionDevice::ResetBatch()
{
    mBatchVertices.clear();
    mBatchIndices.clear();
    mBatchTexture = nullptr;
    mBatchDrawFlags = 0;
}

Rect MMotionDevice::BeforeRender()
{
    // A batch left over from before the frame is dropped, not drawn.
    ResetBatch();
    MOGLBase* base = gOGLBase;
    base->UpdateMVP();

    // Saved so AfterRender can bind exactly these again, even when a render target replaces them
    // below.
    mHostDrawFramebuffer = boundName(GL_DRAW_FRAMEBUFFER_BINDING);
    mHostReadFramebuffer = boundName(GL_READ_FRAMEBUFFER_BINDING);
    mHostRenderbuffer = boundName(GL_RENDERBUFFER_BINDING);
    // The library's textures go on its own units, never on the one the host
    // left active, and are read there without the host's sampler objects.
    // Strips come in both windings and carry no depth; the library's masks
    // have a stencil test of their own.
    mHostDrawState.SetAside(HostDrawState::MAX_UNITS);
    GLuint draw = mHostDrawFramebuffer;
    GLuint read = mHostReadFramebuffer;
    GLuint renderbuffer = mHostRenderbuffer;
    // A render target replaces both framebuffers and the renderbuffer for the frame: after
    // SetRenderTarget(t, f, r), draw and read are f and the renderbuffer is r.
    if (mRenderTargetTexture != 0) {
        // On unit 0, which SetAside leaves active.
        glBindTexture(GL_TEXTURE_2D, mRenderTargetTexture);
        OGL_CHECK("glBindTexture");
        glBindFramebuffer(GL_FRAMEBUFFER, mRenderTargetFramebuffer);
        OGL_CHECK("glBindFramebuffer");
        glBindRenderbuffer(GL_RENDERBUFFER, mRenderTargetRenderbuffer);
        OGL_CHECK("glBindRenderbuffer");
        draw = mRenderTargetFramebuffer;
        read = mRenderTargetFramebuffer;
        renderbuffer = mRenderTargetRenderbuffer;
    }
    // The base is told what is bound for drawing: the render target's names when one is set,
    // otherwise the host's.
    base->SetSavedBindings(draw, read, renderbuffer);
    // Queried after the bindings above, so it describes the framebuffer actually drawn into.
    base->SetStencilAvailable(drawFramebufferHasStencil());

    const unsigned screenHeight = base->GetScreenHeight();
    // The host's viewport and scissor are saved for AfterRender and also handed to the base,
    // turned into screen rectangles using the screen height.
    glGetIntegerv(GL_VIEWPORT, mSavedViewport);
    OGL_CHECK("glGetIntegerv");
    Rect r = screenRectFromWindowBox(mSavedViewport, screenHeight);
    base->SetViewportRect(r);
    mSavedScissorTest = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    glGetIntegerv(GL_SCISSOR_BOX, mSavedScissorBox);
    OGL_CHECK("glGetIntegerv");
    base->SetHostScissor(mSavedScissorTest, mSavedScissorBox);
    // With the host's scissor test on, the returned rectangle is the scissor box rather than the
    // viewport.
    if (mSavedScissorTest)
        r = screenRectFromWindowBox(mSavedScissorBox, screenHeight);
    // Forgets the cached program, so the first draw binds its program again rather than trusting
    // what was current before the host ran.
    MOGLShader::ResetProgramCache();
    return r;
}

void MMotionDevice::AfterRender()
{
    // Pending strips are drawn while the library's bindings are still in place, before any of the
    // host's return.
    Flush();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mHostDrawFramebuffer);
    OGL_CHECK("glBindFramebuffer");
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mHostReadFramebuffer);
    OGL_CHECK("glBindFramebuffer");
    glBindRenderbuffer(GL_RENDERBUFFER, mHostRenderbuffer);
    OGL_CHECK("glBindRenderbuffer");
    glViewport(mSavedViewport[0], mSavedViewport[1], mSavedViewport[2], mSavedViewport[3]);
    OGL_CHECK("glViewport");
    // The scissor box is restored even when the test was off, since BeforeRender read it either
    // way.
    glScissor(mSavedScissorBox[0], mSavedScissorBox[1], mSavedScissorBox[2], mSavedScissorBox[3]);
    OGL_CHECK("glScissor");
    setCapabilityEnabled(GL_SCISSOR_TEST, mSavedScissorTest);
    // Switches off the base's copy of the host scissor.
    gOGLBase->SetHostScissor(false, mSavedScissorBox);
    // Given back last, after the framebuffers, viewport and scissor.
    mHostDrawState.GiveBack();
}

void MMotionDevice::RenderMesh(MOGLTexture* tex, int, const Vec2f* points, std::size_t pointCount, float z,
                               const std::uint32_t cornerColors[4], float left, float top, float width, float height,
                               int tw, int th, int drawFlags)
{
    // A null texture or null colours are dropped, and so is a grid outside 1..MAX_GRID_CELLS in
    // either direction, with a trace.
    if (tex == nullptr || cornerColors == nullptr)
        return;
    if (tw > MAX_GRID_CELLS || th > MAX_GRID_CELLS) {
        DEBUG_PRINTF("assert(w < 256 && h < 256)");
        return;
    }
    if (tw < 1 || th < 1) {
        DEBUG_PRINTF("assert(tw > 0 && th > 0)");
        return;
    }
    // A grid of tw by th cells has (tw + 1) by (th + 1) points; tw = 2, th = 1 needs 6 points, in
    // 2 rows of 3.
    const int w = tw + 1;
    const int h = th + 1;
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    if (points == nullptr || pointCount < count) {
        DEBUG_PRINTF("assert(points hold (tw + 1) x (th + 1))");
        return;
    }
    if (mBuildingMask)
        drawFlags |= DRAW_FLAG_NO_MODULATE;
    const float texHeight = static_cast<float>(tex->GetHeight());
    // Per-point colours come from the four corners through expandCornerColors and are read below
    // by point index.
    expandCornerColors(cornerColors, mCornerColors, tw, th);

    float u[MAX_GRID_CELLS + 1];
    float v[MAX_GRID_CELLS + 1];
    // u steps evenly from left to left + width. v is flipped against the texture height: top = 0
    // and height = H on a texture H high gives v = H for row 0 down to 0 for row th.
    for (int i = 0; i < w; ++i)
        u[i] = static_cast<float>(i) * width / static_cast<float>(w - 1) + left;
    for (int j = 0; j < h; ++j)
        v[j] = texHeight - (static_cast<float>(j) * height / static_cast<float>(h - 1) + top);

    // Sized once and written in place: no growth checks per vertex or index.
    mVertices.resize(count, boost::container::default_init);
    SpriteVertex* vertex = mVertices.data();
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i, ++vertex) {
            const std::size_t k = static_cast<std::size_t>(j) * w + i;
            const std::uint32_t c = mCornerColors[k];
            *vertex = {points[k].x, points[k].y, z, u[i], v[j], {0.0f, 0.0f},
                       static_cast<float>(c >> 24), static_cast<float>((c >> 16) & 255),
                       static_cast<float>((c >> 8) & 255), static_cast<float>(c & 255)};
        }
    }
    // Each of the h - 1 rows of cells takes 2w indices, and each row after the first starts with 2
    // repeated ones. With w = 3, h = 3 that is 2*3 - 4 + 2*3*2 = 14 = 6 + 2 + 6.
    mIndices.resize(static_cast<std::size_t>(2 * h - 4 + 2 * w * (h - 1)), boost::container::default_init);
    std::uint16_t* index = mIndices.data();
    for (int k = 0; k < h - 1; ++k) {
        const int row = k * w;
        if (k > 0) {
            // Repeating the previous index and then the new row's first index makes zero-area
            // triangles, which join the rows into one strip.
            index[0] = index[-1];
            index[1] = static_cast<std::uint16_t>(row);
            index += 2;
        }
        for (int i = 0; i < w; ++i, index += 2) {
            index[0] = static_cast<std::uint16_t>(row + i);
            // Each column adds its point in this row and then the point below, alternating along
            // the row.
            index[1] = static_cast<std::uint16_t>(row + i + w);
        }
    }
    AppendBatch(tex, drawFlags, mVertices, mIndices);
}

void MMotionDevice::AppendBatch(MOGLTexture* tex, int drawFlags, VertexList& vertices, IndexList& indices)
{
    // A different texture or set of flags cannot share a draw, so the pending batch is drawn
    // first.
    if (drawFlags != mBatchDrawFlags || tex != mBatchTexture)
        Flush();
    // 16-bit indices name at most 65,536 vertices.
    if (!mBatchVertices.empty() && mBatchVertices.size() + vertices.size() > MAX_BATCH_VERTICES)
        Flush();
    // Empty input, or a mesh too large for a batch on its own, is dropped. The inputs are emptied
    // on every path out of this method.
    if (vertices.empty() || indices.empty() || vertices.size() > MAX_BATCH_VERTICES) {
        vertices.clear();
        indices.clear();
        return;
    }
    if (mBatchVertices.empty()) {
        mBatchTexture = tex;
        mBatchDrawFlags = drawFlags;
        mBatchVertices.assign(vertices.begin(), vertices.end());
        mBatchIndices.assign(indices.begin(), indices.end());
    } else {
        // New vertices are numbered after the ones already pending, so each incoming index is
        // offset by the current count.
        const std::uint16_t base = static_cast<std::uint16_t>(mBatchVertices.size());
        mBatchVertices.insert(mBatchVertices.end(), vertices.begin(), vertices.end());
        // The degenerate join: the last index again, then the first new one.
        const std::uint16_t last = mBatchIndices.back();
        const std::size_t start = mBatchIndices.size();
        // Two join indices, then the incoming ones. A batch ending in 7, with base 12 and incoming
        // indices 0, 3, ..., gets 7, 12, 12, 15, ... appended.
        mBatchIndices.resize(start + 2 + indices.size(), boost::container::default_init);
        std::uint16_t* out = mBatchIndices.data() + start;
        out[0] = last;
        out[1] = static_cast<std::uint16_t>(indices.front() + base);
        out += 2;
        for (std::uint16_t index : indices)
            *out++ = static_cast<std::uint16_t>(index + base);
    }
    vertices.clear();
    indices.clear();
}

void MMotionDevice::Flush()
{
    if (mBatchVertices.empty())
        return;
    MOGLBase* base = gOGLBase;
    // Without a base or a texture the batch is not drawn; ResetBatch below discards it.
    if (base != nullptr && mBatchTexture != nullptr) {
        const Mat4f mvp = base->GetMVP();
        int programNo = 0;
        int blendNo = 0;
        // SelectProgram chooses the program and blend numbers from the texture, flags, blend and
        // filter settings.
        base->SelectProgram(mBatchTexture, mBatchDrawFlags, mBlendMode, mBlendParam, mFilterType, programNo, blendNo);
        // Outside StartDraw/EndDraw the host's vertex array is bound: the draw
        // gets a bracket of its own rather than writing into the host's buffers.
        const bool bracket = !MOGLShader::InFrame();
        if (bracket)
            MOGLShader::StartDraw();
        base->GetSprite().DrawStrip(mBatchTexture, programNo, blendNo, mBatchVertices.data(),
                                    static_cast<int>(mBatchVertices.size()), mBatchIndices.data(),
                                    static_cast<int>(mBatchIndices.size()), mvp, mFilterColor, false);
        if (bracket)
            MOGLShader::EndDraw();
    }
    // The batch is emptied even when nothing was drawn.
    ResetBatch();
}

void MMotionDevice::SetBlendMode(int blendMode, float blendParam)
{
    // A NaN parameter would never compare equal and would force a flush on every call;
    // finiteOrZero maps it to 0 first.
    blendParam = finiteOrZero(blendParam);
    if (blendMode == mBlendMode && blendParam == mBlendParam)
        return;
    Flush();
    mBlendMode = blendMode;
    mBlendParam = blendParam;
}

void MMotionDevice::SetFilter(int filterType, std::uint32_t filterColor)
{
    // Flushes on every call, even when the values are unchanged.
    Flush();
    mFilterType = filterType;
    mFilterColor = filterColor;
}

void MMotionDevice::SetAlphaMulAdd(bool enable, float mul, float add)
{
    MOGLBase* base = gOGLBase;
    mul = finiteOrZero(mul);
    add = finiteOrZero(add);
    // The pending batch is drawn with the values it was made under.
    if (enable != base->IsAlphaMulAddEnabled() ||
        (enable && (mul != base->GetAlphaMul() || add != base->GetAlphaAdd())))
        Flush();
    base->SetAlphaMulAddEnabled(enable);
    if (enable)
        base->SetAlphaMulAdd(mul, add);
}

void MMotionDevice::SetClipRect(const Rect& r)
{
    // Clip and blend bounds apply when a batch is drawn, so the sprites already pending are drawn
    // under the old ones.
    Flush();
    gOGLBase->SetClipRect(r);
}

void MMotionDevice::SetBlendBounds(const Rect& r)
{
    Flush();
    gOGLBase->SetBlendBounds(r);
}

void MMotionDevice::BeginCreateMask(int ref)
{
    Flush();
    // While the mask is built, every mesh gets DRAW_FLAG_NO_MODULATE (see RenderMesh).
    mBuildingMask = true;
    gOGLBase->BeginCreateMask(ref);
}

void MMotionDevice::EndCreateMask(int ref)
{
    Flush();
    gOGLBase->EndCreateMask(ref);
    // The flag is cleared only after the base has ended the mask.
    mBuildingMask = false;
}

void MMotionDevice::PrepareInnerMask(int ref)
{
    Flush();
    gOGLBase->PrepareInnerMask(ref);
}

void MMotionDevice::PrepareOuterMask(int ref)
{
    Flush();
    gOGLBase->PrepareOuterMask(ref);
}

void MMotionDevice::ClearMask()
{
    Flush();
    gOGLBase->ClearMask();
}

Rect MMotionDevice::ProjectRect(const Rect& r) const
{
    return gOGLBase->ProjectRect(r);
}

Rect MMotionDevice::GetScreenBounds() const
{
    return gOGLBase->GetScreenBounds();
}

void MMotionDevice::SetMaskMode(int mode)
{
    // Unlike the mask calls above, the mode is passed on without a flush.
    gOGLBase->SetMaskMode(mode);
}

int MMotionDevice::GetMaskMode() const
{
    return gOGLBase->GetMaskMode();
}

void MMotionDevice::SetModelMatrix(const float m[16])
{
    // No flush here: strips already pending are drawn with whatever MVP the base holds when Flush
    // runs.
    gOGLBase->SetModelMatrix(matrixOf(m));
}

void MMotionDevice::SetViewMatrix(const float m[16])
{
    gOGLBase->SetViewMatrix(matrixOf(m));
}

void MMotionDevice::SetProjectionMatrix(const float m[16])
{
    gOGLBase->SetProjectionMatrix(matrixOf(m));
}

void MMotionDevice::SetScreenSize(unsigned width, unsigned height, int x, int y)
{
    gOGLBase->SetScreenSize(width, height);
    gOGLBase->SetScreenOrigin(x, y);
    // InitMatrices runs after both the size and the origin are set.
    gOGLBase->InitMatrices();
}

void MMotionDevice::SetRenderTarget(GLuint texture, GLuint framebuffer, GLuint renderbuffer)
{
    // A zero texture leaves the host's framebuffers in use at the next BeforeRender.
    mRenderTargetTexture = texture;
    mRenderTargetFramebuffer = framebuffer;
    mRenderTargetRenderbuffer = renderbuffer;
}

void MMotionDevice::SetContextRecoveryMode(int mode)
{
    mContextRecoveryMode = mode;
    // The base is set to keep pixels only in CONTEXT_RECOVERY_KEEP_PIXELS mode.
    gOGLBase->SetKeepPixels(mode == CONTEXT_RECOVERY_KEEP_PIXELS);
}

void MMotionDevice::RecoverContext()
{
    // Only the two recovery modes act; in any other mode the lost context's objects are left as
    // they are.
    if (mContextRecoveryMode != CONTEXT_RECOVERY_KEEP_PIXELS && mContextRecoveryMode != CONTEXT_RECOVERY_RELOAD)
        return;
    // Shaders, textures and MOGLShader's context objects are forgotten, so they are made again in
    // the new context.
    OGLShader_DeleteAll();
    gOGLBase->InvalidateTextures();
    MOGLShader::ForgetContextObjects();
}

void MMotionDevice::PreloadShaders()
{
    // Precompiling is limited to the same two modes.
    if (mContextRecoveryMode != CONTEXT_RECOVERY_KEEP_PIXELS && mContextRecoveryMode != CONTEXT_RECOVERY_RELOAD)
        return;
    OGLShader_Precompile();
}
