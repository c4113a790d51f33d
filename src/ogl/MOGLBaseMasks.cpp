// MOGLBase's masks (stencil buffer, or two alpha-mask render textures) and
// the blend buffer.
#include <cmath>

#include "foundation/DebugOutput.h"
#include "ogl/BlendModes.h"
#include "ogl/GlNumbers.h"
#include "ogl/MOGLBase.h"
#include "ogl/MOGLShader.h"
#include "ogl/MOGLTexture.h"
#include "ogl/OGLCounters.h"
#include "ogl/WindowRect.h"

namespace {

// Stencil values are 8 bits: INCR stops at 255.
constexpr int STENCIL_TOP = 255;

// Clamped to the 8-bit stencil range: -3 gives 0 and 300 gives 255.
GLint stencilRef(int ref)
{
    return ref < 0 ? 0 : ref > STENCIL_TOP ? STENCIL_TOP : ref;
}

// Draw buffer 0's only: the one buffer the library writes. The host's masks
// of further draw buffers stay as it set them.
void setColorMask(bool on)
{
    const GLboolean v = on ? GL_TRUE : GL_FALSE;
    glColorMaski(0, v, v, v, v);
    OGL_CHECK("glColorMaski");
}

// The largest power of two not above a screen side, and not above the
// largest texture.
int maskBufferSide(float screenSide, int maxTextureSize)
{
    // A side of 800 rounds up to 1024, which is above it and halves to 512; with a largest texture
    // of 256 the loop halves again to 256. A side that is already a power of two, such as 1024,
    // stays.
    const int s = glIntFromFloat(screenSide);
    int p = nextPowerOfTwo(s);
    if (p > s)
        p /= 2;
    while (p > maxTextureSize && p > 0)
        p /= 2;
    return p;
}

// The colour buffer that draw buffer 0 of the bound draw framebuffer
// writes, as a read buffer; GL_NONE when it writes none, which for a
// framebuffer object includes an attachment without an image, and when it
// holds integers, which no copy into the blend buffer's format takes. Of a
// window's two buffers written together, the back one is read.
GLenum drawnColourBuffer(GLint drawFramebuffer)
{
    GLint drawBuffer = GL_NONE;
    glGetIntegerv(GL_DRAW_BUFFER0, &drawBuffer);
    OGL_CHECK("glGetIntegerv");
    if (drawBuffer == GL_NONE)
        return GL_NONE;
    if (drawFramebuffer != 0) {
        GLint type = GL_NONE;
        glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, static_cast<GLenum>(drawBuffer),
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        OGL_CHECK("glGetFramebufferAttachmentParameteriv");
        if (type == GL_NONE)
            return GL_NONE;
        GLint components = GL_NONE;
        glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, static_cast<GLenum>(drawBuffer),
                                              GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE, &components);
        OGL_CHECK("glGetFramebufferAttachmentParameteriv");
        return components == GL_INT || components == GL_UNSIGNED_INT ? GL_NONE : static_cast<GLenum>(drawBuffer);
    }
    // glReadBuffer takes no GL_FRONT_AND_BACK, so that case is resolved to one buffer, the front
    // one for a single-buffered window.
    if (drawBuffer != GL_FRONT_AND_BACK)
        return static_cast<GLenum>(drawBuffer);
    GLboolean doubleBuffered = GL_FALSE;
    glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
    OGL_CHECK("glGetBooleanv");
    return doubleBuffered == GL_TRUE ? GL_BACK : GL_FRONT;
}

} // namespace

unsigned blurPassOf(float blendParam)
{
    return static_cast<unsigned>(glIntFromFloat(blendParam));
}

void MOGLBase::SetMaskMode(int mode)
{
    // Values at or below stencil mean stencil and any above mean alpha buffer, so 7 selects the
    // alpha buffer.
    mRequestedMaskMode = mode <= MASK_MODE_STENCIL ? MASK_MODE_STENCIL : MASK_MODE_ALPHA_BUFFER;
    UpdateMaskMode();
}

void MOGLBase::SetStencilAvailable(bool available)
{
    // Takes effect through UpdateMaskMode, so a mask already active keeps its mode.
    mStencilAvailable = available;
    UpdateMaskMode();
}

void MOGLBase::UpdateMaskMode()
{
    // A mask keeps its mode until it is cleared.
    if (mMaskState != MASK_STATE_NONE)
        return;
    // A stencil request falls back to the alpha buffer while no stencil buffer exists; an
    // alpha-buffer request passes unchanged.
    mMaskMode = mRequestedMaskMode == MASK_MODE_STENCIL && !mStencilAvailable ? MASK_MODE_ALPHA_BUFFER
                                                                                : mRequestedMaskMode;
}

void MOGLBase::BeginCreateMask(int ref)
{
    ++gOGLCounters.maskBuilds;
    if (mMaskMode == MASK_MODE_ALPHA_BUFFER) {
        // Clip rectangle, GL viewport, screen origin and size are saved because the mask buffer
        // replaces them; TouchAlphaMaskBuffer sizes the buffers from the saved screen size, so the
        // saves come first.
        mMaskSavedClipRect = mScissorRect;
        glGetIntegerv(GL_VIEWPORT, mMaskSavedViewport);
        OGL_CHECK("glGetIntegerv");
        mMaskSavedScreenX = static_cast<float>(mScreenX);
        mMaskSavedScreenY = static_cast<float>(mScreenY);
        mMaskSavedScreenWidth = mScreenWidth;
        mMaskSavedScreenHeight = mScreenHeight;
        TouchAlphaMaskBuffer();
        // No target is switched yet: the first PrepareInnerMask, PrepareOuterMask or EndCreateMask
        // decides what the buffer is cleared to.
        mMaskState = MASK_STATE_BEGUN;
        return;
    }
    // The stencil is cleared to the clamped reference, the level the inner and outer steps then
    // compare against.
    glClearStencil(stencilRef(ref));
    OGL_CHECK("glClearStencil");
    // The write mask first: the host's would mask the clear.
    glStencilMask(0xFF);
    OGL_CHECK("glStencilMask");
    ClearStencilWhereDrawn();
    glEnable(GL_STENCIL_TEST);
    OGL_CHECK("glEnable");
    // With depth function GL_NEVER every fragment that passes the stencil test fails depth, so the
    // depth-fail operation does the writing while neither depth nor colour changes.
    glStencilOp(GL_KEEP, GL_REPLACE, GL_REPLACE);
    OGL_CHECK("glStencilOp");
    glEnable(GL_DEPTH_TEST);
    OGL_CHECK("glEnable");
    glDepthFunc(GL_NEVER);
    OGL_CHECK("glDepthFunc");
    setColorMask(false);
    // Stored only, through SetAlphaTest: the build uses threshold 64, and EndCreateMask and
    // ClearMask return it to 0.
    SetAlphaTest(GL_GREATER, 64);
    mMaskState = MASK_STATE_STENCIL_BUILD;
}

void MOGLBase::PrepareInnerMask(int ref)
{
    if (mMaskMode == MASK_MODE_ALPHA_BUFFER) {
        if (mMaskState == MASK_STATE_NONE || mMaskState == MASK_STATE_APPLY)
            return;  // no mask is being built
        // The first item group draws into buffer 0 cleared to 0, so only what the items cover
        // shows.
        if (mMaskState == MASK_STATE_BEGUN) {
            mMaskState = MASK_STATE_INNER;
            RenderIntoMaskBuffer(0.0f, "PrepareInnerMask");
            return;
        }
        // A later inner group leaves the mask framebuffer, swaps the buffers so the result so far
        // becomes buffer 1, and starts buffer 0 cleared to 0 again.
        SetRenderTexture(nullptr);
        MOGLTexture* previous = mAlphaMaskBuffer[0];
        mAlphaMaskBuffer[0] = mAlphaMaskBuffer[1];
        mAlphaMaskBuffer[1] = previous;
        RenderIntoMaskBuffer(0.0f, "PrepareInnerMask");
        mMaskState = MASK_STATE_INNER_NEXT;
        return;
    }
    if (ref >= STENCIL_TOP) {
        // One more level would saturate: the mask keeps the items it has.
        if (!mStencilLevelsReported) {
            mStencilLevelsReported = true;
            OGL_ERROR_PRINTF("mask: inner items beyond %d stencil levels are left out\n", STENCIL_TOP);
        }
        glStencilFunc(GL_EQUAL, STENCIL_TOP, 0xFF);
        OGL_CHECK("glStencilFunc");
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        OGL_CHECK("glStencilOp");
        return;
    }
    // Covered pixels at the reference level go up by one, so with ref 2 a covered pixel at 2
    // becomes 3; the depth-fail slot increments too because the build's depth test always fails.
    glStencilFunc(GL_EQUAL, stencilRef(ref), 0xFF);
    OGL_CHECK("glStencilFunc");
    glStencilOp(GL_KEEP, GL_INCR, GL_INCR);
    OGL_CHECK("glStencilOp");
}

void MOGLBase::PrepareOuterMask(int ref)
{
    if (mMaskMode == MASK_MODE_ALPHA_BUFFER) {
        if (mMaskState == MASK_STATE_NONE || mMaskState == MASK_STATE_APPLY)
            return;
        // Only a first group clears the buffer, to 1 so everything shows and items hide; after an
        // inner group the outer items draw into the current buffer without a clear.
        if (mMaskState == MASK_STATE_BEGUN)
            RenderIntoMaskBuffer(1.0f, "PrepareOuterMask");
        mMaskState = MASK_STATE_OUTER;
        return;
    }
    // Covered pixels at the reference level go down by one, 3 becoming 2; GL_DECR stops at 0.
    glStencilFunc(GL_EQUAL, stencilRef(ref), 0xFF);
    OGL_CHECK("glStencilFunc");
    glStencilOp(GL_KEEP, GL_DECR, GL_DECR);
    OGL_CHECK("glStencilOp");
}

void MOGLBase::EndCreateMask(int ref)
{
    if (mMaskMode == MASK_MODE_ALPHA_BUFFER) {
        if (mMaskState == MASK_STATE_NONE || mMaskState == MASK_STATE_APPLY)
            return;
        // A mask without items shows everything, not what an earlier mask left.
        if (mMaskState == MASK_STATE_BEGUN)
            RenderIntoMaskBuffer(1.0f, "EndCreateMask");
        // APPLY marks the buffer finished; further Prepare and End calls do nothing until
        // ClearMask.
        RestoreMaskScreen();
        mMaskState = MASK_STATE_APPLY;
        return;
    }
    // Writes stop and only pixels at exactly the reference pass: after BeginCreateMask(0),
    // PrepareInnerMask(0) and EndCreateMask(1), items show only where an inner item raised the
    // value from 0 to 1.
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    OGL_CHECK("glStencilOp");
    glStencilFunc(GL_EQUAL, stencilRef(ref), 0xFF);
    OGL_CHECK("glStencilFunc");
    glDisable(GL_DEPTH_TEST);
    OGL_CHECK("glDisable");
    setColorMask(true);
    SetAlphaTest(GL_GREATER, 0);
    mMaskState = MASK_STATE_STENCIL_APPLY;
}

void MOGLBase::ClearMask()
{
    if (mMaskMode == MASK_MODE_ALPHA_BUFFER) {
        // Cleared while items were still drawn into a buffer: back to the screen.
        if (mMaskState >= MASK_STATE_BEGUN && mMaskState <= MASK_STATE_OUTER)
            RestoreMaskScreen();
    } else {
        // Both tests the build enabled go off and the build's colour mask and alpha threshold are
        // undone, whether or not the mask was ended.
        glDisable(GL_STENCIL_TEST);
        OGL_CHECK("glDisable");
        glDisable(GL_DEPTH_TEST);
        OGL_CHECK("glDisable");
        setColorMask(true);
        SetAlphaTest(GL_GREATER, 0);
    }
    // The state is reset first so UpdateMaskMode can apply a mode or stencil change made while the
    // mask was active.
    mMaskState = MASK_STATE_NONE;
    UpdateMaskMode();
}

void MOGLBase::ClearStencilWhereDrawn()
{
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    OGL_CHECK("glGetIntegerv");
    GLint scissor[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_SCISSOR_BOX, scissor);
    OGL_CHECK("glGetIntegerv");
    // The area is the viewport, cut by the scissor box when that test is on: viewport (0, 0, 800,
    // 600) with box (100, 100, 200, 200) clears only that box.
    const bool scissorOn = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    WindowBox area = {viewport[0], viewport[1], viewport[2], viewport[3]};
    if (scissorOn)
        area = windowBoxIntersection(area, {scissor[0], scissor[1], scissor[2], scissor[3]});
    glScissor(area.x, area.y, area.width, area.height);
    OGL_CHECK("glScissor");
    // The test is on just for the clear; the box and the test's state are put back after it.
    if (!scissorOn) {
        glEnable(GL_SCISSOR_TEST);
        OGL_CHECK("glEnable");
    }
    glClear(GL_STENCIL_BUFFER_BIT);
    OGL_CHECK("glClear");
    glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
    OGL_CHECK("glScissor");
    if (!scissorOn) {
        glDisable(GL_SCISSOR_TEST);
        OGL_CHECK("glDisable");
    }
}

void MOGLBase::RenderIntoMaskBuffer(float level, const char* caller)
{
    MOGLTexture* t = mAlphaMaskBuffer[0];
    GLenum status = GL_FRAMEBUFFER_UNSUPPORTED;
    // The buffer must exist and report UpdateTexture success before it is bound; otherwise the
    // status stays unsupported.
    if (t != nullptr && t->UpdateTexture())
        status = SetRenderTexture(t);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        OGL_ERROR_PRINTF("MOGLBase::%s(): SetRenderTexture() failed: ret=%d\n", caller, static_cast<int>(status));
        // The items must not land on the host's framebuffer instead.
        setColorMask(false);
        mMaskTargetMissing = true;
        mInMaskBuffer = false;
        return;
    }
    // Set before SetClipRect below so the host's scissor box is ignored inside the buffer.
    mInMaskBuffer = true;
    const float tw = static_cast<float>(t->GetWidth());
    const float th = static_cast<float>(t->GetHeight());
    const float sw = mMaskSavedScreenWidth;
    const float sh = mMaskSavedScreenHeight;
    // The saved viewport is a window box of the saved screen, so it converts back with the saved
    // height.
    const Rect v = screenRectFromWindowBox(mMaskSavedViewport, unsignedFromFloat(sh));
    const Rect& c = mMaskSavedClipRect;
    // Origin and size change before viewport and clip because those conversions read them.
    SetScreenOrigin(0, 0);
    SetScreenSize(t->GetWidth(), t->GetHeight());
    // Scaled from the saved screen to the buffer: an 800x600 screen into a 512x512 buffer turns
    // clip (100, 150, 400, 300) into (64, 128, 256, 256).
    SetViewportRect(Rect(v.left * tw / sw, v.top * th / sh, v.right * tw / sw, v.bottom * th / sh));
    SetClipRect(Rect(tw * c.left / sw, th * c.top / sh, tw * c.right / sw, th * c.bottom / sh));
    // Scissor off so the clear fills the whole buffer; it is then turned on whatever SetClipRect
    // chose, leaving the clip box to bound the items.
    glDisable(GL_SCISSOR_TEST);
    OGL_CHECK("glDisable");
    // The level fills all four channels; Wipe sets its own clear colour, so it does not inherit
    // this one.
    glClearColor(level, level, level, level);
    OGL_CHECK("glClearColor");
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    OGL_CHECK("glClear");
    glEnable(GL_SCISSOR_TEST);
    OGL_CHECK("glEnable");
}

void MOGLBase::RestoreMaskScreen()
{
    // Bindings first, then origin and size, because the viewport conversion reads the restored
    // height, and the clip last with mInMaskBuffer cleared so the host's scissor box applies
    // again.
    SetRenderTexture(nullptr);
    mInMaskBuffer = false;
    // A missing target had turned colour writes off; they return here.
    if (mMaskTargetMissing) {
        mMaskTargetMissing = false;
        setColorMask(true);
    }
    SetScreenOrigin(glIntFromFloat(mMaskSavedScreenX), glIntFromFloat(mMaskSavedScreenY));
    SetScreenSize(unsignedFromFloat(mMaskSavedScreenWidth), unsignedFromFloat(mMaskSavedScreenHeight));
    SetViewportRect(screenRectFromWindowBox(mMaskSavedViewport, GetScreenHeight()));
    SetClipRect(mMaskSavedClipRect);
}

void MOGLBase::TouchAlphaMaskBuffer()
{
    // Sides come from the saved screen size, so an 800x600 screen gives 512x512.
    const int pw = maskBufferSide(mMaskSavedScreenWidth, mMaxTextureSize);
    const int ph = maskBufferSide(mMaskSavedScreenHeight, mMaxTextureSize);
    // Both buffers are kept only when both exist at these sizes; otherwise both are released and
    // made again, as when a screen growing from 800 to 1100 wide moves the buffers from 512 to
    // 1024 wide.
    if (pw == mAlphaMaskSize[0] && ph == mAlphaMaskSize[1] && mAlphaMaskBuffer[0] != nullptr &&
        mAlphaMaskBuffer[1] != nullptr)
        return;
    mAlphaMaskSize[0] = pw;
    mAlphaMaskSize[1] = ph;
    for (int i = 0; i < 2; ++i) {
        ReleaseTexture(mAlphaMaskBuffer[i]);
        mAlphaMaskBuffer[i] = nullptr;
        // A zero side makes no texture; the null buffer is reported and RenderIntoMaskBuffer
        // treats it as a missing target.
        if (pw > 0 && ph > 0)
            mAlphaMaskBuffer[i] = CreateTexture(pw, ph, 1, false, true, false, true, false, false);
        if (mAlphaMaskBuffer[i] == nullptr)
            DEBUG_PRINTF("assert(mAlphaMaskBuffer[i])");
    }
}

bool MOGLBase::TouchBlendBuffer(int width, int height)
{
    const int pw = nextPowerOfTwo(width);
    const int ph = nextPowerOfTwo(height);
    // The buffer only grows: an existing 512x256 serves a 300x200 request, but a 100x1000 request
    // then gives exactly 128x1024.
    if (mBlendBuffer != nullptr && mBlendBufferSize[0] >= pw && mBlendBufferSize[1] >= ph)
        return true;
    // The size is stored before creation and a failure leaves the pointer null, so the next call
    // tries again.
    mBlendBufferSize[0] = pw;
    mBlendBufferSize[1] = ph;
    ReleaseTexture(mBlendBuffer);
    mBlendBuffer = CreateTexture(pw, ph, 1, false, true, false, false, false, false);
    if (mBlendBuffer == nullptr) {
        DEBUG_PRINTF("assert(mBlendBuffer)");
        return false;
    }
    mBlendBuffer->UpdateTexture();
    return true;
}

bool MOGLBase::CaptureBlendRegion(int blendWord, float blendParam)
{
    blendParam = finiteOrZero(blendParam);
    // The area the viewport covers, wherever the host put it: projected
    // bounds are in the same screen coordinates.
    const Rect screen = mViewportRect;
    const float vw = screen.Width();
    const float vh = screen.Height();
    Rect capture = screen;
    // Valid blend bounds, projected, replace the whole viewport.
    if (mBlendBounds.IsValid())
        capture = ProjectRect(mBlendBounds);

    const int mode = blendWord & BLEND_MODE_MASK;
    if (mode == BLEND_MODE_MOSAIC) {
        const float longer = vw > vh ? vw : vh;
        // A negative parameter is the cell size itself, -8 giving 8 pixels; otherwise the longer
        // viewport side is divided by the parameter (at least 1) and rounded up, so 800x600 with
        // 100 gives 8. The capture then grows outward to whole cells.
        const float cell = blendParam < 0.0f ? -blendParam : std::ceil(longer / (blendParam > 1.0f ? blendParam : 1.0f));
        if (cell > 0.0f && std::isfinite(cell)) {
            capture.left = std::floor(capture.left / cell) * cell;
            capture.top = std::floor(capture.top / cell) * cell;
            capture.right = std::ceil(capture.right / cell) * cell;
            capture.bottom = std::ceil(capture.bottom / cell) * cell;
        }
    } else if (mode == BLEND_MODE_BLUR) {
        // Passes 0 to 4 widen left and right, later passes top and bottom, by the entry of the
        // pass modulo 5: pass 3 by 4 pixels sideways, pass 7 by 2 vertically.
        static const float kGrowth[5] = {1.0f, 2.0f, 2.0f, 4.0f, 6.0f};
        const unsigned n = blurPassOf(blendParam);
        const float e = kGrowth[n % 5];
        if (n < 5) {
            capture.left -= e;
            capture.right += e;
        } else {
            capture.top -= e;
            capture.bottom += e;
        }
    }

    // Rounding outward to whole pixels forgives float error below 1/8192: a right edge of
    // 100.00005 stays 100 and a left edge of 9.99995 becomes 10.
    const float epsilon = 1.0f / 8192.0f;
    capture.left = std::floor(capture.left + epsilon);
    capture.top = std::floor(capture.top + epsilon);
    capture.right = std::ceil(capture.right - epsilon);
    capture.bottom = std::ceil(capture.bottom - epsilon);
    // Snapping and growth may pass the viewport, so the capture is cut back to it.
    capture &= screen;
    // Written so that NaN edges fail too.
    if (!(capture.Width() > 0.0f && capture.Height() > 0.0f))
        return false;

    // A multisampled framebuffer cannot be copied from.
    GLint sampleBuffers = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    OGL_CHECK("glGetIntegerv");
    if (sampleBuffers != 0)
        return false;

    if (!TouchBlendBuffer(glIntFromFloat(capture.Width()), glIntFromFloat(capture.Height())))
        return false;
    return CaptureBlendBuffer(capture);
}

bool MOGLBase::CaptureBlendBuffer(const Rect& r)
{
    if (mBlendBuffer == nullptr || !mBlendBuffer->UpdateTexture())
        return false;
    // The copy reads the colour buffer being drawn, whatever framebuffer and
    // read buffer the host left for reading.
    GLint draw = 0;
    GLint read = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    OGL_CHECK("glGetIntegerv");
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    OGL_CHECK("glGetIntegerv");
    const GLenum source = drawnColourBuffer(draw);
    if (source == GL_NONE)
        return false;
    // The draw framebuffer is bound for reading only when it differs, and the host's read binding
    // returns after the copy.
    if (read != draw) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(draw));
        OGL_CHECK("glBindFramebuffer");
    }
    // The read buffer belongs to the bound framebuffer, so it is queried after the rebind and
    // restored before the host's read framebuffer returns.
    GLint hostReadBuffer = GL_NONE;
    glGetIntegerv(GL_READ_BUFFER, &hostReadBuffer);
    OGL_CHECK("glGetIntegerv");
    const bool switchBuffer = static_cast<GLenum>(hostReadBuffer) != source;
    if (switchBuffer) {
        glReadBuffer(source);
        OGL_CHECK("glReadBuffer");
    }
    const WindowBox box = windowBoxFromScreenRect(r, GetScreenHeight());
    glCopyTexImage2D(GL_TEXTURE_2D, 0, mBlendBuffer->GetInternalFormat(), box.x, box.y, box.width, box.height, 0);
    OGL_CHECK("glCopyTexImage2D");
    if (switchBuffer) {
        glReadBuffer(static_cast<GLenum>(hostReadBuffer));
        OGL_CHECK("glReadBuffer");
    }
    if (read != draw) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
        OGL_CHECK("glBindFramebuffer");
    }
    // Recorded only after a copy, as the screen rectangle the buffer's contents came from.
    mCaptureRect = r;
    return true;
}
