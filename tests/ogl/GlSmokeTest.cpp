// Proves that the headless context renders: a quad written only into the
// stencil buffer masks a full-screen fill, and the pixels read back show it.
#include "support/gl/GlTest.h"

namespace orvel_test {
namespace {

// GLSL 150 is the language of GL 3.2, the minimum the version test accepts.
const char* kVertexSource =
    "#version 150\n"
    "in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
const char* kFragmentSource =
    "#version 150\n"
    "uniform vec4 color;\n"
    "out vec4 fragColor;\n"
    "void main() { fragColor = color; }\n";

// A failed compile is recorded as a test failure, but the shader is still returned, so the link
// check in SetUp reports it too.
GLuint Compile(GLenum type, const char* source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    EXPECT_TRUE(ok);
    return shader;
}

class GlSmokeTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        // Without a working context from the base fixture, no GL calls are made.
        if (HasFatalFailure()) {
            return;
        }
        mProgram = glCreateProgram();
        GLuint vs = Compile(GL_VERTEX_SHADER, kVertexSource);
        GLuint fs = Compile(GL_FRAGMENT_SHADER, kFragmentSource);
        glAttachShader(mProgram, vs);
        glAttachShader(mProgram, fs);
        // Attribute and fragment-output locations take effect only at link time, so they are bound
        // before glLinkProgram.
        glBindAttribLocation(mProgram, 0, "position");
        glBindFragDataLocation(mProgram, 0, "fragColor");
        glLinkProgram(mProgram);
        // Deleting attached shaders only flags them; the program keeps them until it is deleted.
        glDeleteShader(vs);
        glDeleteShader(fs);
        GLint linked = 0;
        glGetProgramiv(mProgram, GL_LINK_STATUS, &linked);
        ASSERT_TRUE(linked);
        glGenVertexArrays(1, &mVao);
        glBindVertexArray(mVao);
        glGenBuffers(1, &mVbo);
        glBindBuffer(GL_ARRAY_BUFFER, mVbo);
        glEnableVertexAttribArray(0);
        // Attribute 0 reads tightly packed vec2 floats from mVbo at offset 0. The VAO records this
        // once for every Quad call.
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    }

    void TearDown() override
    {
        // The VAO is unbound before its buffer and itself are deleted.
        glBindVertexArray(0);
        glDeleteBuffers(1, &mVbo);
        glDeleteVertexArrays(1, &mVao);
        glDeleteProgram(mProgram);
        GlTest::TearDown();
    }

    // Corners are in clip space, in triangle-strip order: bottom-left, bottom-right, top-left,
    // top-right. rgba holds red in the top byte, so 0xFF0000FF is (1, 0, 0, 1).
    void Quad(float left, float bottom, float right, float top, std::uint32_t rgba)
    {
        const float corners[] = {left, bottom, right, bottom, left, top, right, top};
        glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STREAM_DRAW);
        glUseProgram(mProgram);
        glUniform4f(glGetUniformLocation(mProgram, "color"), (rgba >> 24) / 255.0f,
                    ((rgba >> 16) & 0xFF) / 255.0f, ((rgba >> 8) & 0xFF) / 255.0f, (rgba & 0xFF) / 255.0f);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    GLuint mProgram = 0;
    GLuint mVao = 0;
    GLuint mVbo = 0;
};

TEST_F(GlSmokeTest, StencilMaskLimitsTheFill)
{
    // Mask: the left half, written into the stencil buffer only.
    glEnable(GL_STENCIL_TEST);
    // With GL_ALWAYS every fragment passes, and the GL_REPLACE on depth pass writes reference 1.
    glStencilFunc(GL_ALWAYS, 1, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    Quad(-1, -1, 0, 1, 0xFFFFFFFFu);

    // Fill: the whole screen in red, passing only where the mask is set.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Only pixels whose stencil equals 1 take the red fill, and GL_KEEP leaves the mask unchanged.
    glStencilFunc(GL_EQUAL, 1, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    Quad(-1, -1, 1, 1, 0xFF0000FFu);
    glDisable(GL_STENCIL_TEST);
    ASSERT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));

    const std::vector<std::uint32_t> pixels = host().ReadPixels();
    int red = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::uint32_t expected = x < kWidth / 2 ? 0xFF0000FFu : 0x00000000u;
            // The count of red pixels is a second check, independent of the per-pixel ASSERT.
            red += pixels[y * kWidth + x] == 0xFF0000FFu;
            ASSERT_EQ(pixels[y * kWidth + x], expected) << "at " << x << "," << y;
        }
    }
    // The left half of a kWidth by kHeight frame: for example, 64 by 64 gives 2048.
    EXPECT_EQ(red, kWidth * kHeight / 2);
}

TEST_F(GlSmokeTest, ContextIsDesktopCompatibility32OrLater)
{
    GLint major = 0;
    GLint minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // The version becomes major * 10 + minor, so 3.2 gives 32 and 4.1 gives 41.
    EXPECT_GE(major * 10 + minor, 32);
    // Luminance textures exist only in the compatibility profile.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const unsigned char texel[4] = {1, 2, 3, 4};
    // A GL_LUMINANCE upload raises an error outside the compatibility profile.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, 1, 1, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, texel);
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
    glDeleteTextures(1, &texture);
}

}  // namespace
}  // namespace orvel_test
