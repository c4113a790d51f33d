/*
 * Probes the current context once, at construction, for compressed texture formats, texture
 * swizzle, legacy formats and the largest texture side, and keeps the model, view and projection
 * matrices with their product. Screen rectangles (y down) become window boxes for glViewport and
 * glScissor through the current screen height, so a frame sets screen size, viewport and the
 * host's scissor before SetClipRect. SetRenderTexture switches drawing to a texture's framebuffer
 * and back to the bindings stored by SetSavedBindings. Many setters only store values, and
 * UpdateMVP must follow any matrix change before GetMVP or ProjectRect see it.
 */
#include "ogl/MOGLBase.h"

#include <cstdio>
#include <cstring>

#include "foundation/DebugOutput.h"
#include "ogl/CapabilitySwitch.h"
#include "ogl/ContextFeatures.h"
#include "ogl/GlNumbers.h"
#include "ogl/MOGLShader.h"
#include "ogl/MOGLTexture.h"
#include "ogl/ShaderCache.h"
#include "ogl/WindowRect.h"

MOGLBase* gOGLBase = nullptr;

namespace {

// A substring test, so a name also matches when the listed text is only part of it.
bool contains(const char* text, const char* part)
{
    return std::strstr(text, part) != nullptr;
}

} // namespace

// Identity matrices give GetMVP and ProjectRect a defined result before InitMatrices runs.
MOGLBase::MOGLBase()
{
    mProjection = mat4Identity();
    mView = mat4Identity();
    mModel = mat4Identity();
    mMVP = mat4Identity();
    MOGLShader::ResetDrawState();

    // A null string is reported and replaced so the version parse and the extension probing still
    // run.
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (version == nullptr) {
        std::fputs("glGetString() return NULL. OpenGL is working?", stdout);
        version = "";
    }
    // OpenGL ES 3.0 requires ETC2 decoding, which also reads ETC1 data, so such a context counts
    // as ETC-capable without the extension.
    if (parseOpenGLESVersion(version) >= 3.0f)
        mSupportETC = true;

    // Extensions are listed by index with glGetStringi, the form a core profile accepts; each name
    // goes through ProbeExtension, which ignores null.
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    OGL_CHECK("glGetIntegerv");
    for (GLint i = 0; i < count; ++i) {
        const char* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        OGL_CHECK("glGetStringi");
        ProbeExtension(name);
        if (name != nullptr && (contains(name, "GL_ARB_texture_swizzle") || contains(name, "GL_EXT_texture_swizzle")))
            mTextureSwizzle = true;
    }

    // The texture formats of a core profile (no luminance or alpha-only
    // textures) and the limits of the sizes taken from archives.
    GLint major = 0;
    GLint minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    OGL_CHECK("glGetIntegerv");
    // Texture swizzle is core from OpenGL 3.3, so 3.3 or 4.1 set it here while 3.2 depends on the
    // extension names above.
    if (major > 3 || (major == 3 && minor >= 3))
        mTextureSwizzle = true;
    // Luminance and alpha-only formats are offered only where the context keeps fixed-function
    // state; the maximum texture size later bounds the alpha-mask buffer sides.
    mLegacyFormats = currentContextFeatures().fixedFunctionState;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &mMaxTextureSize);
    OGL_CHECK("glGetIntegerv");

    DEBUG_PRINTF("suppoart dxt: %d\n", mSupportDXT1);
    DEBUG_PRINTF("suppoart pvrtct: %d\n", mSupportPVRTC);
    DEBUG_PRINTF("suppoart etc: %d\n", mSupportETC);
    DEBUG_PRINTF("suppoart bptc: %d\n", mSupportBPTC);
    DEBUG_PRINTF("suppoart astc: %d\n", mSupportASTC);
}

// The alpha-mask buffers go through ReleaseTexture before the remaining list is destroyed, and
// shaders are disposed only after the textures.
MOGLBase::~MOGLBase()
{
    for (MOGLTexture*& buffer : mAlphaMaskBuffer) {
        ReleaseTexture(buffer);
        buffer = nullptr;
    }
    for (MOGLTexture* tex : mTextures)
        DestroyTexture(tex);
    mTextures.clear();
    mBlendBuffer = nullptr;
    MOGLShader::Dispose();
    OGLShader_DeleteAll();
}

// The order of names does not matter and one matching name is enough; either S3TC name sets all
// three DXT flags at once.
void MOGLBase::ProbeExtension(const char* name)
{
    if (name == nullptr)
        return;
    if (contains(name, "GL_OES_compressed_ETC1_RGB8_texture"))
        mSupportETC = true;
    if (contains(name, "GL_IMG_texture_compression_pvrtc"))
        mSupportPVRTC = true;
    if (contains(name, "GL_EXT_texture_compression_dxt1"))
        mSupportDXT1 = true;
    if (contains(name, "GL_EXT_texture_compression_s3tc") || contains(name, "GL_WEBGL_compressed_texture_s3tc")) {
        mSupportDXT1 = true;
        mSupportDXT3 = true;
        mSupportDXT5 = true;
    }
    if (contains(name, "GL_WEBGL_compressed_texture_etc1"))
        mSupportETC = true;
    if (contains(name, "GL_WEBKIT_WEBGL_compressed_texture_pvrtc"))
        mSupportPVRTC = true;
    if (contains(name, "GL_ARB_texture_compression_bptc"))
        mSupportBPTC = true;
    if (contains(name, "GL_KHR_texture_compression_astc_ldr"))
        mSupportASTC = true;
}

// Aggregate initialisation is positional, so this list must keep the order of the MOGLCapabilities
// fields.
MOGLCapabilities MOGLBase::GetCapabilities() const
{
    return {mSupportPVRTC, mSupportETC,    mSupportDXT1,    mSupportDXT3,   mSupportDXT5,
            mSupportBPTC,  mSupportASTC,   mLegacyFormats, mTextureSwizzle, mMaxTextureSize};
}

// Replaces every flag and the size limit together, so a test can hand back a probed set after
// changing one field.
void MOGLBase::SetCapabilities(const MOGLCapabilities& caps)
{
    mSupportPVRTC = caps.pvrtc;
    mSupportETC = caps.etc;
    mSupportDXT1 = caps.dxt1;
    mSupportDXT3 = caps.dxt3;
    mSupportDXT5 = caps.dxt5;
    mSupportBPTC = caps.bptc;
    mSupportASTC = caps.astc;
    mLegacyFormats = caps.legacyFormats;
    mTextureSwizzle = caps.textureSwizzle;
    mMaxTextureSize = caps.maxTextureSize;
}

// Builds a y-down pixel space centred on the origin: the model flips y, the camera sits at z 100
// looking at the origin with y up, and the orthographic box spans half the screen each way with z
// 0 inside its 1..1000 depth range. E.g. on an 800x600 screen the point (400, 300) reaches clip
// (1, -1), which ProjectRect places at the viewport's bottom-right corner.
void MOGLBase::InitMatrices()
{
    const unsigned w = GetScreenWidth();
    const unsigned h = GetScreenHeight();
    if (w == 0 || h == 0)
        return;
    const float halfW = static_cast<float>(w) / 2.0f;
    const float halfH = static_cast<float>(h) / 2.0f;
    mModel = mat4Scale(1.0f, -1.0f, 1.0f);
    mView = mat4LookAt(Vec3f(0.0f, 0.0f, 100.0f), Vec3f(0.0f, 0.0f, 0.0f), Vec3f(0.0f, 1.0f, 0.0f));
    mProjection = mat4Ortho(-halfW, halfW, -halfH, halfH, 1.0f, 1000.0f);
    UpdateMVP();
}

// Model is applied first, then view, then projection; the matrix setters do not refresh this
// product, so call it after them.
void MOGLBase::UpdateMVP()
{
    mMVP = (mProjection * mView) * mModel;
}

// Only stores the size; matrices, viewport and scissor keep theirs until InitMatrices,
// SetViewportRect or SetClipRect run again.
void MOGLBase::SetScreenSize(unsigned width, unsigned height)
{
    mScreenWidth = static_cast<float>(width);
    mScreenHeight = static_cast<float>(height);
}

void MOGLBase::SetScreenOrigin(int x, int y)
{
    mScreenX = x;
    mScreenY = y;
}

unsigned MOGLBase::GetScreenWidth() const
{
    return unsignedFromFloat(mScreenWidth);
}

unsigned MOGLBase::GetScreenHeight() const
{
    return unsignedFromFloat(mScreenHeight);
}

// The rectangle is kept in screen coordinates and converted with the current screen height, so a
// size change needs a fresh call.
void MOGLBase::SetViewportRect(const Rect& r)
{
    mViewportRect = r;
    const WindowBox box = windowBoxFromScreenRect(r, GetScreenHeight());
    glViewport(box.x, box.y, box.width, box.height);
    OGL_CHECK("glViewport");
}

// A rectangle the size of the viewport centred on the origin: an 800x600 viewport gives (-400,
// -300, 400, 300), the space InitMatrices sets up when viewport and screen match.
Rect MOGLBase::GetScreenBounds() const
{
    const float w = mViewportRect.Width();
    const float h = mViewportRect.Height();
    return Rect(-w / 2.0f, -h / 2.0f, w / 2.0f, h / 2.0f);
}

// Each corner goes through the MVP and the divide by w, then normalised coordinates become
// viewport pixels with y reversed for the y-down screen; the result is the box around all four.
// E.g. the normalised point (0, 0) of an 800x600 viewport at (0, 0) lands at (400, 300).
Rect MOGLBase::ProjectRect(const Rect& r) const
{
    const float corners[4][2] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
    const float vx = mViewportRect.left;
    const float vy = mViewportRect.top;
    const float vw = mViewportRect.Width();
    const float vh = mViewportRect.Height();
    Rect box(0.0f, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 4; ++i) {
        const Vec4f p = mMVP * Vec4f(corners[i][0], corners[i][1], 0.0f, 1.0f);
        const float sx = vw * (p.x / p.w + 1.0f) / 2.0f + vx;
        const float sy = vh * (-p.y / p.w + 1.0f) / 2.0f + vy;
        // The first corner seeds the box so the zero start never widens it.
        if (i == 0) {
            box = Rect(sx, sy, sx, sy);
            continue;
        }
        box.left = sx < box.left ? sx : box.left;
        box.top = sy < box.top ? sy : box.top;
        box.right = sx > box.right ? sx : box.right;
        box.bottom = sy > box.bottom ? sy : box.bottom;
    }
    return box;
}

void MOGLBase::SetClipRect(const Rect& clip)
{
    // The clip is cut to the screen rectangle placed at the screen origin.
    const Rect screen(static_cast<float>(mScreenX), static_cast<float>(mScreenY),
                      static_cast<float>(mScreenX) + static_cast<float>(GetScreenWidth()),
                      static_cast<float>(mScreenY) + static_cast<float>(GetScreenHeight()));
    const Rect s = clip & screen;
    mScissorRect = s;
    WindowBox box = windowBoxFromScreenRect(s, GetScreenHeight());
    // Exact comparison: a clip covering the whole screen leaves the library's scissor off, while
    // on an 800x600 screen at (0, 0) the clip (100, 100, 300, 300) turns it on.
    bool on = s.left != screen.left || s.top != screen.top || s.right != screen.right || s.bottom != screen.bottom;
    // A screen within the host's scissor box needs no scissor of its own,
    // unless the viewport reaches beyond the box.
    if (mHostScissorOn && !mInMaskBuffer) {
        if (on)
            box = windowBoxIntersection(box, mHostScissorBox);
        else if (!windowBoxContains(mHostScissorBox, windowBoxFromScreenRect(mViewportRect, GetScreenHeight()))) {
            box = mHostScissorBox;
            on = true;
        }
    }
    // The box is sent even when the test ends up off, so it is in place whenever the test is
    // turned on.
    glScissor(box.x, box.y, box.width, box.height);
    OGL_CHECK("glScissor");
    SetScissorTest(on);
}

void MOGLBase::SetScissorTest(bool on)
{
    setCapabilityEnabled(GL_SCISSOR_TEST, on);
}

GLenum MOGLBase::SetRenderTexture(MOGLTexture* tex)
{
    // Null returns to the bindings stored by SetSavedBindings and reports completeness without
    // asking GL.
    if (tex == nullptr) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mSavedDrawFramebuffer);
        OGL_CHECK("glBindFramebuffer");
        glBindFramebuffer(GL_READ_FRAMEBUFFER, mSavedReadFramebuffer);
        OGL_CHECK("glBindFramebuffer");
        glBindRenderbuffer(GL_RENDERBUFFER, mSavedRenderbuffer);
        OGL_CHECK("glBindRenderbuffer");
        return GL_FRAMEBUFFER_COMPLETE;
    }
    // Binding framebuffer 0 would draw the target's content onto the host's
    // window.
    if (tex->GetFramebufferName() == 0)
        return GL_FRAMEBUFFER_UNSUPPORTED;
    // GL_FRAMEBUFFER binds the target for both drawing and reading; the texture is attached at
    // level 0 as colour attachment 0.
    glBindRenderbuffer(GL_RENDERBUFFER, tex->GetRenderbufferName());
    OGL_CHECK("glBindRenderbuffer");
    glBindFramebuffer(GL_FRAMEBUFFER, tex->GetFramebufferName());
    OGL_CHECK("glBindFramebuffer");
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex->GetTextureName(), 0);
    OGL_CHECK("glFramebufferTexture2D");
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    OGL_CHECK("glTexParameteri");
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    OGL_CHECK("glTexParameteri");
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    OGL_CHECK("glTexParameteri");
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    OGL_CHECK("glTexParameteri");
    // An incomplete status is logged and returned; callers such as RenderIntoMaskBuffer decide
    // what follows.
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        OGL_CHECK("glCheckFramebufferStatus");
    return status;
}

// These are what SetRenderTexture(nullptr) restores, so they are set for the frame before any
// render texture is bound.
void MOGLBase::SetSavedBindings(GLuint drawFramebuffer, GLuint readFramebuffer, GLuint renderbuffer)
{
    mSavedDrawFramebuffer = drawFramebuffer;
    mSavedReadFramebuffer = readFramebuffer;
    mSavedRenderbuffer = renderbuffer;
}

// The box is in window coordinates and is read only by SetClipRect, and only outside mask buffers.
void MOGLBase::SetHostScissor(bool on, const int box[4])
{
    mHostScissorOn = on;
    mHostScissorBox = {box[0], box[1], box[2], box[3]};
}

// Only stored; nothing here passes it to GL.
void MOGLBase::SetAlphaTest(int func, int ref)
{
    mAlphaTestFunc = func;
    mAlphaTestRef = ref;
}

void MOGLBase::SetAlphaMulAdd(float mul, float add)
{
    mAlphaMul = mul;
    mAlphaAdd = add;
}

// Only the upper end is limited: 300 becomes 255.
void MOGLBase::SetClearColor(int r, int g, int b, int a)
{
    const int values[4] = {r, g, b, a};
    for (int i = 0; i < 4; ++i)
        mClearColor[i] = values[i] > 255 ? 255 : values[i];
}

// Components scale to 0..1, so 128 becomes about 0.502; glClear follows an enabled scissor test
// and leaves depth and stencil untouched.
void MOGLBase::Wipe()
{
    glClearColor(static_cast<float>(mClearColor[0]) / 255.0f, static_cast<float>(mClearColor[1]) / 255.0f,
                 static_cast<float>(mClearColor[2]) / 255.0f, static_cast<float>(mClearColor[3]) / 255.0f);
    OGL_CHECK("glClearColor");
    glClear(GL_COLOR_BUFFER_BIT);
    OGL_CHECK("glClear");
}
