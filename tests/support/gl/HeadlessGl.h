// A real OpenGL context for the rendering tests and for the programs that
// stand in for a host: Mesa's software renderer through EGL on the
// surfaceless platform, a desktop OpenGL 3.2 compatibility context, GLEW
// initialised as a host does it, and an offscreen framebuffer (RGBA8 colour,
// DEPTH24_STENCIL8) bound as the host's framebuffer.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <vector>

namespace orvel_test {

enum class GlProfile { Compatibility, Core };

// The process-wide context, made current on first use and kept until exit.
// Tests that fail to get one report why instead of crashing. A core-profile
// 3.2 context (no luminance textures, no client arrays) is made on the first
// request for it; it shares nothing with the compatibility context.
class HeadlessGl {
public:
    static HeadlessGl& Get();
    bool ok() const { return mOk; }
    const char* error() const { return mError; }

    // Makes the context of the profile current; false (with error() telling
    // why) when there is none.
    bool MakeCurrent(GlProfile profile);

private:
    HeadlessGl();
    bool mOk = false;
    const char* mError = "not initialised";
    void* mDisplay = nullptr;
    void* mConfig = nullptr;
    void* mCompatibility = nullptr;
    void* mCore = nullptr;
};

// What the host's framebuffer has besides RGBA8 colour.
struct HostFramebufferOptions {
    bool depthStencil = true;  // DEPTH24_STENCIL8, else a depth buffer only
    int samples = 0;           // multisampled storage when above 0
};

// An offscreen framebuffer standing in for the host's; bound (for drawing and
// reading) when made.
class HostFramebuffer {
public:
    HostFramebuffer(int width, int height, HostFramebufferOptions options = HostFramebufferOptions());
    ~HostFramebuffer();
    HostFramebuffer(const HostFramebuffer&) = delete;
    HostFramebuffer& operator=(const HostFramebuffer&) = delete;

    GLuint framebuffer() const { return mFramebuffer; }
    int width() const { return mWidth; }
    int height() const { return mHeight; }
    // The colour buffer read back bottom row first, one 0xRRGGBBAA word a pixel.
    std::vector<std::uint32_t> ReadPixels() const;
    std::uint32_t Pixel(int x, int y) const;
    // The stencil buffer read back bottom row first, one byte a pixel; of a
    // framebuffer without samples.
    std::vector<std::uint8_t> ReadStencil() const;
    // Replaces the colour buffer (bottom row first, 0xRRGGBBAA words);
    // bindings are left as they were.
    void WritePixels(const std::vector<std::uint32_t>& pixels);

private:
    int mWidth;
    int mHeight;
    int mSamples;
    GLuint mFramebuffer = 0;
    GLuint mColor = 0;
    GLuint mDepthStencil = 0;
};

// The first OpenGL error pending, 0 (GL_NO_ERROR) when none; clears them all.
GLenum TakeGlError();

}  // namespace orvel_test
