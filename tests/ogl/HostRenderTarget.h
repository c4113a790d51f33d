// A host render target: an RGBA texture with a depth and stencil buffer, in
// a framebuffer of the host's.
#pragma once

#include <GL/glew.h>

namespace orvel_test {

// The class owns a colour texture, a depth-stencil renderbuffer and the framebuffer that joins
// them. Copying is deleted so no two objects delete the same names.
class HostRenderTarget {
public:
    HostRenderTarget(int width, int height)
    {
        glGenTextures(1, &mTexture);
        glBindTexture(GL_TEXTURE_2D, mTexture);
        // Passing nullptr only allocates the storage, with no pixels uploaded.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenRenderbuffers(1, &mRenderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, mRenderbuffer);
        // One renderbuffer holds both 24-bit depth and 8-bit stencil.
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        glGenFramebuffers(1, &mFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mTexture, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, mRenderbuffer);
        // The status is recorded rather than thrown, so callers must check complete().
        mComplete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glClearColor(0, 0, 0, 0);
        // The new framebuffer stays bound and starts as transparent black.
        glClear(GL_COLOR_BUFFER_BIT);
    }
    ~HostRenderTarget()
    {
        // The framebuffer is deleted first, before the attachments it refers to.
        glDeleteFramebuffers(1, &mFramebuffer);
        glDeleteRenderbuffers(1, &mRenderbuffer);
        glDeleteTextures(1, &mTexture);
    }
    HostRenderTarget(const HostRenderTarget&) = delete;
    HostRenderTarget& operator=(const HostRenderTarget&) = delete;

    bool complete() const { return mComplete; }
    GLuint texture() const { return mTexture; }
    GLuint framebuffer() const { return mFramebuffer; }
    GLuint renderbuffer() const { return mRenderbuffer; }

private:
    GLuint mTexture = 0;
    GLuint mRenderbuffer = 0;
    GLuint mFramebuffer = 0;
    bool mComplete = false;
};

}  // namespace orvel_test
