/*
 * Sets up the test fixtures. OpenHostFramebuffer checks the shared context, resets its state, then
 * creates, binds and clears a host framebuffer. CoreGlTest does the same in the core context, and
 * on tear-down frees what it made, resets state and makes the compatibility context current again.
 */
#include "support/gl/GlTest.h"

namespace orvel_test {

HostFramebuffer* OpenHostFramebuffer(int width, int height)
{
    HeadlessGl& gl = HeadlessGl::Get();
    EXPECT_TRUE(gl.ok()) << gl.error();
    if (!gl.ok())
        return nullptr;
    // Reset comes before the framebuffer is made, so the framebuffer binding and viewport it sets
    // are the ones the test sees.
    RestoreContextDefaults();
    HostFramebuffer* host = new HostFramebuffer(width, height);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    glClearColor(0, 0, 0, 0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    return host;
}

void CoreGlTest::SetUp()
{
    HeadlessGl& gl = HeadlessGl::Get();
    ASSERT_TRUE(gl.ok()) << gl.error();
    ASSERT_TRUE(gl.MakeCurrent(GlProfile::Core)) << gl.error();
    RestoreContextDefaults();
    // A core profile draws only with a vertex-array object bound: the host's.
    glGenVertexArrays(1, &mVertexArray);
    glBindVertexArray(mVertexArray);
    mHost = new HostFramebuffer(kWidth, kHeight);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    glClearColor(0, 0, 0, 0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void CoreGlTest::TearDown()
{
    delete mHost;
    mHost = nullptr;
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &mVertexArray);
    RestoreContextDefaults();
    // SizedGlTest never selects a profile, so it relies on the compatibility context being current
    // again here.
    HeadlessGl::Get().MakeCurrent(GlProfile::Compatibility);
}

}  // namespace orvel_test
