/*
 * Creates the process-wide headless OpenGL context and the offscreen framebuffer that tests draw
 * into. The HeadlessGl constructor runs once, through Get's function-local static. It opens a
 * surfaceless EGL display, picks an RGBA8 pbuffer-capable config, makes a 3.2 compatibility
 * context current without a surface, and initialises GLEW; any failing step records a message and
 * leaves mOk false. MakeCurrent switches between that context and a core context created lazily on
 * the same display and config. HostFramebuffer owns a colour renderbuffer and a depth or
 * depth-stencil renderbuffer; its read and write helpers put back the framebuffer bindings they
 * change.
 */
#include "support/gl/HeadlessGl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace orvel_test {

namespace {

// Config filter: pbuffer-capable, renders desktop OpenGL, at least 8 bits per colour channel;
// eglChooseConfig below keeps only the first match.
const EGLint kConfigAttributes[] = {
    EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
    EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
    EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
    EGL_NONE,
};

const EGLint kContextAttributes[] = {
    EGL_CONTEXT_MAJOR_VERSION, 3,
    EGL_CONTEXT_MINOR_VERSION, 2,
    EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
    EGL_NONE,
};

// Same version with the core profile, requested only by MakeCurrent(GlProfile::Core).
const EGLint kCoreContextAttributes[] = {
    EGL_CONTEXT_MAJOR_VERSION, 3,
    EGL_CONTEXT_MINOR_VERSION, 2,
    EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
    EGL_NONE,
};

}  // namespace

// Constructed once, on the first call; a failed construction is not retried, so every later caller
// sees the same ok() and error().
HeadlessGl& HeadlessGl::Get()
{
    static HeadlessGl instance;
    return instance;
}

HeadlessGl::HeadlessGl()
{
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        mError = "eglGetPlatformDisplayEXT is missing";
        return;
    }
    // The surfaceless platform needs no window system, so the display is opened without one.
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        mError = "no surfaceless EGL display";
        return;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        mError = "eglBindAPI(EGL_OPENGL_API) failed";
        return;
    }
    EGLConfig config;
    EGLint count = 0;
    // config is used only when eglChooseConfig succeeded and reported at least one match.
    if (!eglChooseConfig(display, kConfigAttributes, &config, 1, &count) || count < 1) {
        mError = "no EGL config with EGL_PBUFFER_BIT";
        return;
    }
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, kContextAttributes);
    if (context == EGL_NO_CONTEXT) {
        mError = "no OpenGL 3.2 compatibility context";
        return;
    }
    // No draw or read surface: all drawing goes to framebuffer objects such as HostFramebuffer.
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        mError = "eglMakeCurrent failed";
        return;
    }
    // Stored only once the context is current; MakeCurrent creates the core context from this same
    // display and config.
    mDisplay = display;
    mConfig = config;
    mCompatibility = context;
    // As a host does. Debian's GLEW is built for GLX: with no X display it
    // reports that after loading the context's entry points.
    glewExperimental = GL_TRUE;
    GLenum status = glewInit();
    if (status != GLEW_OK && status != GLEW_ERROR_NO_GLX_DISPLAY) {
        mError = "glewInit failed";
        return;
    }
    // Drops any error left by the calls above, so the first test starts with an empty queue.
    TakeGlError();
    // A status check alone cannot show that loading worked, since GLEW_ERROR_NO_GLX_DISPLAY is
    // accepted, so a sample of the needed entry points is tested for null.
    if (!glGenFramebuffers || !glCreateShader || !glGenVertexArrays || !glBlendFuncSeparate ||
        !glGetStringi || !glBindFragDataLocation) {
        mError = "OpenGL entry points missing after glewInit";
        return;
    }
    mOk = true;
    mError = "";
}

bool HeadlessGl::MakeCurrent(GlProfile profile)
{
    // After a failed start-up there is no display or config to make a context from.
    if (!mOk)
        return false;
    EGLContext context = mCompatibility;
    if (profile == GlProfile::Core) {
        // The core context is made on the first request and then kept; a failed attempt leaves
        // mCore null, so the next request tries again.
        if (mCore == nullptr) {
            mCore = eglCreateContext(mDisplay, mConfig, EGL_NO_CONTEXT, kCoreContextAttributes);
            if (mCore == EGL_NO_CONTEXT) {
                mCore = nullptr;
                mError = "no OpenGL 3.2 core context";
                return false;
            }
        }
        context = mCore;
    }
    if (!eglMakeCurrent(mDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        mError = "eglMakeCurrent failed";
        return false;
    }
    // GLEW's entry points are the same in both contexts (Mesa dispatches by
    // the current context); only the errors of the switch are dropped.
    TakeGlError();
    return true;
}

// With samples 0 the multisample storage call gives ordinary storage. The renderbuffer binding
// ends at 0, while the new framebuffer stays bound to GL_FRAMEBUFFER (read and draw) with a
// viewport covering it, such as 64 x 64 for GlTest.
HostFramebuffer::HostFramebuffer(int width, int height, HostFramebufferOptions options)
    : mWidth(width), mHeight(height), mSamples(options.samples)
{
    const GLenum depthFormat = options.depthStencil ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT24;
    glGenRenderbuffers(1, &mColor);
    glBindRenderbuffer(GL_RENDERBUFFER, mColor);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, options.samples, GL_RGBA8, width, height);
    glGenRenderbuffers(1, &mDepthStencil);
    glBindRenderbuffer(GL_RENDERBUFFER, mDepthStencil);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, options.samples, depthFormat, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &mFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, mColor);
    // The depth-stencil attachment point is used when the format has stencil, and the depth point
    // otherwise.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, options.depthStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                              GL_RENDERBUFFER, mDepthStencil);
    glViewport(0, 0, width, height);
}

HostFramebuffer::~HostFramebuffer()
{
    // The default framebuffer is bound before deletion, leaving GL_FRAMEBUFFER at 0.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &mFramebuffer);
    glDeleteRenderbuffers(1, &mDepthStencil);
    glDeleteRenderbuffers(1, &mColor);
}

// Saves the read and draw bindings, reads this framebuffer (resolved first if multisampled),
// restores the bindings, then packs each byte quadruple high byte first: R 0x11, G 0x22, B 0x33, A
// 0x44 gives 0x11223344. Index y * width + x counts y from the bottom row.
std::vector<std::uint32_t> HostFramebuffer::ReadPixels() const
{
    std::vector<unsigned char> bytes(static_cast<size_t>(mWidth) * mHeight * 4);
    GLint previousRead = 0;
    GLint previousDraw = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
    // Multisampled colour is resolved into a plain framebuffer first.
    GLuint resolved = 0;
    GLuint resolvedColor = 0;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mFramebuffer);
    // A blit into a temporary single-sample RGBA8 renderbuffer of the same size resolves the
    // samples; the temporaries are deleted after the read.
    if (mSamples > 0) {
        glGenRenderbuffers(1, &resolvedColor);
        glBindRenderbuffer(GL_RENDERBUFFER, resolvedColor);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, mWidth, mHeight);
        glGenFramebuffers(1, &resolved);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved);
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolvedColor);
        glBlitFramebuffer(0, 0, mWidth, mHeight, 0, 0, mWidth, mHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, resolved);
    }
    // Tight rows: row n starts at byte n * width * 4.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, mWidth, mHeight, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
    if (resolved != 0) {
        glDeleteFramebuffers(1, &resolved);
        glDeleteRenderbuffers(1, &resolvedColor);
    }
    std::vector<std::uint32_t> pixels(static_cast<size_t>(mWidth) * mHeight);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const unsigned char* p = &bytes[i * 4];
        pixels[i] = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
    }
    return pixels;
}

// Reads this framebuffer directly, with no resolve. Alignment 1 is needed because one-byte rows of
// width 63 would otherwise be padded to 64 under the default 4. The previous alignment and read
// binding are put back afterwards.
std::vector<std::uint8_t> HostFramebuffer::ReadStencil() const
{
    std::vector<std::uint8_t> values(static_cast<size_t>(mWidth) * mHeight);
    GLint previousRead = 0;
    GLint previousAlignment = 4;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    glGetIntegerv(GL_PACK_ALIGNMENT, &previousAlignment);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mFramebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, mWidth, mHeight, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, values.data());
    glPixelStorei(GL_PACK_ALIGNMENT, previousAlignment);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
    return values;
}

// Reads the whole buffer to return one pixel; y counts from the bottom, so Pixel(0, 0) is the
// bottom-left pixel.
std::uint32_t HostFramebuffer::Pixel(int x, int y) const
{
    return ReadPixels()[static_cast<size_t>(y) * mWidth + x];
}

// Splits each word back into R, G, B and A bytes, uploads them to a temporary texture and blits
// that over this framebuffer. A short vector leaves the remaining pixels 0 (transparent black);
// extra words are ignored.
void HostFramebuffer::WritePixels(const std::vector<std::uint32_t>& pixels)
{
    std::vector<unsigned char> bytes(static_cast<size_t>(mWidth) * mHeight * 4);
    for (size_t i = 0; i < bytes.size() / 4 && i < pixels.size(); ++i) {
        bytes[i * 4 + 0] = static_cast<unsigned char>(pixels[i] >> 24);
        bytes[i * 4 + 1] = static_cast<unsigned char>(pixels[i] >> 16);
        bytes[i * 4 + 2] = static_cast<unsigned char>(pixels[i] >> 8);
        bytes[i * 4 + 3] = static_cast<unsigned char>(pixels[i]);
    }
    GLint previousRead = 0;
    GLint previousDraw = 0;
    GLint previousTexture = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    GLuint texture = 0;
    GLuint source = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, mWidth, mHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    glGenFramebuffers(1, &source);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mFramebuffer);
    // The scissor test applies to blits, so it is turned off for the copy and re-enabled only if
    // it was on.
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, mWidth, mHeight, 0, 0, mWidth, mHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
    glDeleteFramebuffers(1, &source);
    // The previous texture is rebound on the current active unit before the temporary texture is
    // deleted.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    glDeleteTextures(1, &texture);
}

GLenum TakeGlError()
{
    // Keeps the first error and then calls glGetError until GL_NO_ERROR, at most 64 more times, so
    // the drain loop has a fixed bound.
    GLenum first = glGetError();
    if (first != GL_NO_ERROR) {
        for (int guard = 0; guard < 64 && glGetError() != GL_NO_ERROR; ++guard) {
        }
    }
    return first;
}

}  // namespace orvel_test
