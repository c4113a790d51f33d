// The state object: construction, capability probe, matrices, viewport,
// scissor and clip, render targets, and teardown.
#include <cmath>
#include <limits>

#include "OglFixture.h"
#include "ogl/MOGLShader.h"

namespace orvel_test {
namespace {

// Reads one integer GL state value; the value starts at 0, so a query that writes nothing returns
// 0 rather than garbage.
GLint Integer(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// The expected lines are built from the base's own Support* answers, so the test holds on any
// driver and checks only the wording and the order of the five probe lines.
TEST_F(GlTest, ConstructionReportsTheProbeInItsOrder)
{
    // Created before the base so that the lines the constructor logs are collected.
    OglLines lines;
    MOGLBase* base = new MOGLBase();
    const std::string expected[] = {
        "suppoart dxt: " + std::to_string(base->SupportDXT1()) + "\n",
        "suppoart pvrtct: " + std::to_string(base->SupportPVRTC()) + "\n",
        "suppoart etc: " + std::to_string(base->SupportETC()) + "\n",
        "suppoart bptc: " + std::to_string(base->SupportBPTC()) + "\n",
        "suppoart astc: " + std::to_string(base->SupportASTC()) + "\n",
    };
    // There must be exactly five lines, and line i must carry the constructor's prefix followed by
    // expected[i], so a reordered probe fails.
    ASSERT_EQ(lines.lines().size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(lines.lines()[i].find("): MOGLBase::MOGLBase(): " + expected[i]), std::string::npos)
            << lines.lines()[i];
    // llvmpipe's compatibility context: S3TC, BPTC, luminance textures, swizzles.
    MOGLCapabilities caps = base->GetCapabilities();
    EXPECT_TRUE(caps.dxt1 && caps.dxt3 && caps.dxt5);
    EXPECT_TRUE(caps.legacyFormats);
    EXPECT_TRUE(caps.textureSwizzle);
    EXPECT_EQ(caps.maxTextureSize, Integer(GL_MAX_TEXTURE_SIZE));
    EXPECT_TRUE(lines.errors().empty());
    // Deleting the base must leave no pending GL error.
    delete base;
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
}

// Every case starts from capabilities with no flags set and probes only the listed names, so a
// flag can be true only because some name in that case set it.
TEST_F(OglTest, ExtensionNamesOnlyEverSetFlags)
{
    MOGLCapabilities none = {};
    none.maxTextureSize = 64;
    // In the expected aggregate, the first seven fields are pvrtc, etc, dxt1, dxt3, dxt5, bptc and
    // astc, as the IMG and ETC1 cases show, and only these seven are compared.
    struct Case {
        std::vector<const char*> names;
        MOGLCapabilities expected;
    } cases[] = {
        {{"GL_OES_compressed_ETC1_RGB8_texture", "GL_ARB_foo", "GL_EXT_bar"},
         {false, true, false, false, false, false, false, false, false, 64}},
        {{"GL_IMG_texture_compression_pvrtc", "GL_ARB_foo"}, {true, false, false, false, false, false, false, false, false, 64}},
        {{"GL_EXT_texture_compression_s3tc"}, {false, false, true, true, true, false, false, false, false, 64}},
        {{"GL_EXT_texture_compression_dxt1"}, {false, false, true, false, false, false, false, false, false, 64}},
        {{"GL_WEBGL_compressed_texture_s3tc", nullptr}, {false, false, true, true, true, false, false, false, false, 64}},
        {{"GL_WEBGL_compressed_texture_etc1", "GL_WEBKIT_WEBGL_compressed_texture_pvrtc"},
         {true, true, false, false, false, false, false, false, false, 64}},
        {{"GL_ARB_texture_compression_bptc", "GL_KHR_texture_compression_astc_ldr"},
         {false, false, false, false, false, true, true, false, false, 64}},
    };
    for (const Case& c : cases) {
        // Probing only ever sets flags, so the reset is needed; without it, flags from an earlier
        // case would carry into the next one.
        base().SetCapabilities(none);
        // The WebGL s3tc case passes nullptr, which must be ignored without clearing the flags the
        // name before it set.
        for (const char* name : c.names)
            base().ProbeExtension(name);
        MOGLCapabilities got = base().GetCapabilities();
        // The first name labels a failure; GL_ARB_foo and GL_EXT_bar must change nothing.
        EXPECT_EQ(got.pvrtc, c.expected.pvrtc) << c.names[0];
        EXPECT_EQ(got.etc, c.expected.etc) << c.names[0];
        EXPECT_EQ(got.dxt1, c.expected.dxt1) << c.names[0];
        EXPECT_EQ(got.dxt3, c.expected.dxt3) << c.names[0];
        EXPECT_EQ(got.dxt5, c.expected.dxt5) << c.names[0];
        EXPECT_EQ(got.bptc, c.expected.bptc) << c.names[0];
        EXPECT_EQ(got.astc, c.expected.astc) << c.names[0];
    }
}

TEST_F(OglTest, DefaultMatricesMapModelSpaceOntoTheScreen)
{
    // 800 x 600: the model rectangle of the whole screen projects onto it.
    base().SetScreenSize(800, 600);
    // The matrices are built from the size set just before, so the order of these two calls
    // matters.
    base().InitMatrices();
    base().SetViewportRect(Rect(0.0f, 0.0f, 800.0f, 600.0f));
    // With 800 x 600, the x scale is 2/800, so model x = -400 gives NDC -1, which is pixel 0, and
    // x = 400 gives pixel 800.
    const Rect screen = base().ProjectRect(Rect(-400.0f, -300.0f, 400.0f, 300.0f));
    EXPECT_FLOAT_EQ(screen.left, 0.0f);
    EXPECT_FLOAT_EQ(screen.top, 0.0f);
    EXPECT_FLOAT_EQ(screen.right, 800.0f);
    EXPECT_FLOAT_EQ(screen.bottom, 600.0f);
    // y grows downward: the top-left quarter stays at the top left.
    const Rect quarter = base().ProjectRect(Rect(-400.0f, -300.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(quarter.top, 0.0f);
    EXPECT_FLOAT_EQ(quarter.bottom, 300.0f);
    // The bounds are in model space with y downward, so the bottom edge is +300, not -300.
    const Rect bounds = base().GetScreenBounds();
    EXPECT_FLOAT_EQ(bounds.left, -400.0f);
    EXPECT_FLOAT_EQ(bounds.bottom, 300.0f);
    // The combined matrix goes to GL column by column: element (0, 3) is the
    // x translation, at index 12.
    const Mat4f& mvp = base().GetMVP();
    // 2/800 = 0.0025; the negative y scale at index 5 is what flips y downward.
    EXPECT_FLOAT_EQ(mvp.m[0], 2.0f / 800.0f);
    EXPECT_FLOAT_EQ(mvp.m[5], -2.0f / 600.0f);
    // The model origin sits at the screen centre, so there is no x translation.
    EXPECT_FLOAT_EQ(mvp.m[12], 0.0f);
}

TEST_F(OglTest, NoScreenSizeKeepsTheMatricesFinite)
{
    // The model matrix is set before InitMatrices and must survive it, as the check on m[0] below
    // shows.
    base().SetModelMatrix(mat4Scale(2.0f, 2.0f, 2.0f));
    // A zero width would put a division by zero in a 2/width scale; every MVP element must still
    // be finite.
    base().SetScreenSize(0, 600);
    base().InitMatrices();
    base().UpdateMVP();
    EXPECT_FLOAT_EQ(base().GetModelMatrix().m[0], 2.0f);
    for (float v : base().GetMVP().m)
        EXPECT_TRUE(std::isfinite(v));

    // NaN and huge rectangles reach GL as defined integers, without error.
    OglLines lines;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The rectangle runs left, top, right, bottom; its bottom of 10 becomes GL y 600 - 10 = 590,
    // the NaN top gives a zero height, and the 1e30 right still gives a positive width.
    base().SetViewportRect(Rect(0.0f, nan, 1e30f, 10.0f));
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[1], 600 - 10);  // y upward from the screen's bottom edge
    EXPECT_GT(viewport[2], 0);
    EXPECT_EQ(viewport[3], 0);
    // Clipping with NaN and huge edges must log no error and raise no GL error.
    base().SetClipRect(Rect(nan, -1e30f, 1e30f, nan));
    EXPECT_TRUE(lines.errors().empty());
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
}

TEST_F(OglTest, ClipRectangleScissorsOnlyInsideTheScreen)
{
    // The fixture's screen is 64 x 64 here; the box values below are clamped to that.
    base().SetScreenOrigin(0, 0);
    GLint box[4];
    // A clip equal to the whole screen leaves scissoring off.
    base().SetClipRect(Rect(0.0f, 0.0f, 64.0f, 64.0f));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));

    // Shrinking any one edge by a single pixel is enough to turn scissoring on.
    const Rect smaller[] = {{1, 0, 64, 64}, {0, 1, 64, 64}, {0, 0, 63, 64}, {0, 0, 64, 63}};
    for (const Rect& r : smaller) {
        base().SetClipRect(r);
        EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    }
    // GL's box has y upward: the top 10 rows are window rows 54..63.
    base().SetClipRect(Rect(-20.0f, 0.0f, 100.0f, 10.0f));
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], 0);
    EXPECT_EQ(box[1], 54);
    EXPECT_EQ(box[2], 64);
    EXPECT_EQ(box[3], 10);
    // Entirely off screen: nothing passes.
    base().SetClipRect(Rect(100.0f, 100.0f, 200.0f, 200.0f));
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[2], 0);
    EXPECT_EQ(box[3], 0);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
    // Leaves scissoring off for whatever draws next.
    base().SetScissorTest(false);
}

TEST_F(OglTest, RenderTextureIsDrawnIntoAndTheHostsBindingsComeBack)
{
    // The host's framebuffer is recorded so that unbinding the render texture can be checked to
    // return to it.
    const GLuint hostFramebuffer = static_cast<GLuint>(Integer(GL_FRAMEBUFFER_BINDING));
    base().SetSavedBindings(hostFramebuffer, hostFramebuffer, 0);
    // The fifth flag makes the texture a render target; the plain texture below passes false and
    // cannot be bound as one.
    MOGLTexture* target = base().CreateTexture(8, 4, 1, false, true, false, false, false, false);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->UpdateTexture());
    ASSERT_EQ(base().SetRenderTexture(target), GLenum(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, 8, 4);
    // Blue 300 is out of byte range; the readback expects it to reach GL as 255.
    base().SetClearColor(255, 128, 300, 64);
    base().Wipe();
    ASSERT_EQ(base().SetRenderTexture(nullptr), GLenum(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_EQ(static_cast<GLuint>(Integer(GL_FRAMEBUFFER_BINDING)), hostFramebuffer);

    // 8 x 4 texels at 4 bytes each is 128 bytes.
    std::vector<std::uint8_t> texels(8 * 4 * 4);
    glBindTexture(GL_TEXTURE_2D, target->GetTextureName());
    // Tight packing makes the readback layout match the vector exactly, texel after texel.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    for (size_t i = 0; i < texels.size(); i += 4) {
        ASSERT_EQ(texels[i + 0], 255);
        ASSERT_EQ(texels[i + 1], 128);
        ASSERT_EQ(texels[i + 2], 255);  // the clear colour's components stop at 255
        ASSERT_EQ(texels[i + 3], 64);
    }
    // A texture that is no render target is not bound as one.
    MOGLTexture* plain = base().CreateTexture(2, 2, 1, false, false, false, false, false, false);
    // Binding a texture that is not a render target fails, and the host framebuffer stays bound.
    EXPECT_NE(base().SetRenderTexture(plain), GLenum(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_EQ(static_cast<GLuint>(Integer(GL_FRAMEBUFFER_BINDING)), hostFramebuffer);
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlTest, TeardownDeletesEveryNameItMade)
{
    // The global is pointed at this base for the test and cleared after deletion.
    MOGLBase* base = new MOGLBase();
    gOGLBase = base;
    base->SetScreenSize(kWidth, kHeight);
    base->InitMatrices();
    base->SetViewportRect(Rect(0.0f, 0.0f, kWidth, kHeight));
    std::vector<GLuint> textures;
    std::vector<GLuint> framebuffers;
    std::vector<GLuint> renderbuffers;
    for (int i = 0; i < 3; ++i) {
        // Across three rounds the flags vary (the seventh on i == 1, and the plain texture's third
        // and sixth arguments), so teardown is checked on several kinds of texture.
        MOGLTexture* target = base->CreateTexture(16, 16, 1, false, true, false, i == 1, false, false);
        ASSERT_TRUE(target->UpdateTexture());
        ASSERT_EQ(base->SetRenderTexture(target), GLenum(GL_FRAMEBUFFER_COMPLETE));
        textures.push_back(target->GetTextureName());
        framebuffers.push_back(target->GetFramebufferName());
        renderbuffers.push_back(target->GetRenderbufferName());
        MOGLTexture* tex = base->CreateTexture(3, 5, i, false, false, i == 2, false, false, false);
        ASSERT_TRUE(tex->AttachTexture());
        textures.push_back(tex->GetTextureName());
    }
    base->SetRenderTexture(nullptr);
    // A frame draws, so the renderer's buffers and programs exist too.
    MOGLShader::StartDraw();
    MOGLTexture* tex = base->CreateTexture(1, 1, 1, false, false, false, false, false, false);
    auto quad = ModelQuad(-4, -4, 4, 4, 1, 1);
    base->GetSprite().DrawQuad(tex, 8, 0, quad.data(), base->GetMVP(), 0, false);
    MOGLShader::EndDraw();
    textures.push_back(tex->GetTextureName());
    const GLuint vertexArray = MOGLShader::VertexArray();
    // The vertex array must be live before deletion, or the check after deletion would prove
    // nothing.
    ASSERT_NE(vertexArray, 0u);
    ASSERT_TRUE(glIsVertexArray(vertexArray));

    // Deleting the base must release every texture, framebuffer and renderbuffer name collected
    // above, the vertex array, and the program info for the same 8 that DrawQuad used.
    delete base;
    gOGLBase = nullptr;
    for (GLuint name : textures)
        EXPECT_FALSE(glIsTexture(name)) << name;
    for (GLuint name : framebuffers)
        EXPECT_FALSE(glIsFramebuffer(name)) << name;
    for (GLuint name : renderbuffers)
        EXPECT_FALSE(glIsRenderbuffer(name)) << name;
    EXPECT_FALSE(glIsVertexArray(vertexArray));
    EXPECT_EQ(MOGLShader3DSprite2::GetProgramInfo(8), nullptr);
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace orvel_test
