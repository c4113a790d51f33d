// The blend buffer: the screen under a blend-buffer draw is captured from the
// right place, effects that capture nothing fall back to the normal program,
// the capture rectangle's snapping and growth, and the effect uniforms.
#include "DeviceFixture.h"
#include "HostRenderTarget.h"
#include "ogl/BlendModes.h"

namespace orvel_test {
namespace {

// Screen pixel (x, y), y down: red x, green y.
std::vector<std::uint32_t> Gradient(int width, int height)
{
    std::vector<std::uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            pixels[static_cast<size_t>(height - 1 - y) * width + x] =
                (static_cast<std::uint32_t>(x) << 24) | (static_cast<std::uint32_t>(y) << 16) | 0xFFu;
    }
    return pixels;
}

// Off centre: screen (28, 68) to (148, 218).
const Rect kBounds(-100.0f, -60.0f, 20.0f, 90.0f);

class BlendBufferTest : public DeviceTest256 {
protected:
    void DrawOverGradient(int blendWord, float param, MOGLTexture* tex, const Rect& bounds, const Rect& quad)
    {
        host().WritePixels(Gradient(kWidth, kHeight));
        BeginFrame();
        device().SetBlendMode(blendWord, param);
        device().SetBlendBounds(bounds);
        Quad(tex, quad);
        device().SetBlendMode(BLEND_MODE_NORMAL, 0.0f);
        EndFrame();
    }

    // With a framebuffer bound that gives the blend buffer nothing to copy:
    // a lighten effect over kBounds captures nothing, and a frame draws its
    // quad of tex.
    void DrawUncapturedLighten(MOGLTexture* tex)
    {
        gOGLBase->SetBlendBounds(kBounds);
        EXPECT_FALSE(gOGLBase->CaptureBlendRegion(BLEND_MODE_LIGHTEN, 0.0f));
        BeginFrame();
        device().SetBlendMode(BLEND_MODE_LIGHTEN, 0.0f);
        device().SetBlendBounds(kBounds);
        Quad(tex, kBounds);
        device().SetBlendMode(BLEND_MODE_NORMAL, 0.0f);
        EndFrame();
    }

    std::vector<float> Uniform(const char* name, int count)
    {
        GLint program = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        std::vector<float> values(4, -1.0f);
        glGetUniformfv(static_cast<GLuint>(program), glGetUniformLocation(static_cast<GLuint>(program), name),
                       values.data());
        values.resize(static_cast<size_t>(count));
        return values;
    }
};

TEST_F(BlendBufferTest, LightenWithBlackLeavesTheScreenAsItWas)
{
    MOGLTexture* black = Texture(1, 1, {0x000000FFu}, true);
    OglLines lines;
    DrawOverGradient(BLEND_MODE_LIGHTEN, 0.0f, black, kBounds, kBounds);
    EXPECT_TRUE(host().ReadPixels() == Gradient(kWidth, kHeight));
    EXPECT_EQ(gOGLCounters.drawCalls, 1u);
    const Rect& cap = gOGLBase->GetCaptureRect();
    EXPECT_EQ(cap.left, 28.0f);
    EXPECT_EQ(cap.top, 68.0f);
    EXPECT_EQ(cap.right, 148.0f);
    EXPECT_EQ(cap.bottom, 218.0f);
    // The captured screen sits on unit 2; unit 0 is active again.
    EXPECT_EQ(GlInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    glActiveTexture(GL_TEXTURE2);
    EXPECT_EQ(static_cast<GLuint>(GlInteger(GL_TEXTURE_BINDING_2D)), gOGLBase->GetBlendBuffer()->GetTextureName());
    glActiveTexture(GL_TEXTURE0);
    EXPECT_TRUE(lines.errors().empty());
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
}

// Under any viewport of the host the effect reads the screen under the
// sprite: a lighten of black changes nothing, a difference of white inverts
// red and green exactly where the sprite lies. The model square (-64, -64) to
// (64, 64) covers the middle half of the viewport each way.
TEST_F(BlendBufferTest, EffectsReadTheScreenUnderTheSpriteWhateverTheViewport)
{
    struct Case {
        const char* name;
        GLint viewport[4];  // GL box: x, y upward, width, height
        int left, top, right, bottom;  // the sprite on screen, y down
    };
    const Case cases[] = {
        {"full", {0, 0, 256, 256}, 64, 64, 192, 192},
        {"letterbox", {0, 64, 256, 128}, 64, 96, 192, 160},
        {"pillarbox", {64, 0, 128, 256}, 96, 64, 160, 192},
        {"offset", {0, 0, 256, 128}, 64, 160, 192, 224},
    };
    MOGLTexture* black = Texture(1, 1, {0x000000FFu}, true);
    MOGLTexture* white = Texture(1, 1, {0xFFFFFFFFu}, true);
    const Rect square(-64.0f, -64.0f, 64.0f, 64.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        glViewport(c.viewport[0], c.viewport[1], c.viewport[2], c.viewport[3]);
        OglLines lines;
        DrawOverGradient(BLEND_MODE_LIGHTEN, 0.0f, black, square, square);
        EXPECT_TRUE(host().ReadPixels() == Gradient(kWidth, kHeight));

        DrawOverGradient(BLEND_MODE_DIFFERENCE, 0.0f, white, square, square);
        const std::vector<std::uint32_t> pixels = host().ReadPixels();
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                // |dest - 1| per channel: 255 - x, 255 - y, 255 - 0.
                const std::uint32_t expected =
                    inside ? (std::uint32_t(255 - x) << 24) | (std::uint32_t(255 - y) << 16) | 0xFFFFu
                           : (std::uint32_t(x) << 24) | (std::uint32_t(y) << 16) | 0xFFu;
                if (!NearColor(At(pixels, x, y), expected))
                    ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_TRUE(lines.errors().empty()) << lines.errors()[0];
    }
    glViewport(0, 0, kWidth, kHeight);
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
}

// A second colour attachment of one colour on a framebuffer, as a host with
// several attachments has; taken off again, with the read buffer back on
// attachment 0, when it goes.
class SecondAttachment {
public:
    SecondAttachment(GLuint framebuffer, int width, int height, std::uint32_t rgba) : mFramebuffer(framebuffer)
    {
        const std::vector<std::uint32_t> texels(static_cast<size_t>(width) * height, rgba);
        std::vector<GLubyte> bytes;
        for (std::uint32_t t : texels) {
            for (int shift = 24; shift >= 0; shift -= 8)
                bytes.push_back(static_cast<GLubyte>(t >> shift));
        }
        glGenTextures(1, &mTexture);
        glBindTexture(GL_TEXTURE_2D, mTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        Attach(mTexture);
    }
    ~SecondAttachment()
    {
        Attach(0);
        glDeleteTextures(1, &mTexture);
    }
    SecondAttachment(const SecondAttachment&) = delete;
    SecondAttachment& operator=(const SecondAttachment&) = delete;

private:
    void Attach(GLuint texture)
    {
        GLint bound = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, mFramebuffer);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, texture, 0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(bound));
    }

    GLuint mFramebuffer;
    GLuint mTexture = 0;
};

// The read buffer of a framebuffer.
GLint ReadBufferOf(GLuint framebuffer)
{
    GLint bound = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    const GLint readBuffer = GlInteger(GL_READ_BUFFER);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(bound));
    return readBuffer;
}

// Colour attachment 0 of a framebuffer, bottom row first, 0xRRGGBBAA words;
// the framebuffer's read buffer is left as it was.
std::vector<std::uint32_t> AttachmentZero(GLuint framebuffer, int width, int height)
{
    GLint bound = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    const GLint readBuffer = GlInteger(GL_READ_BUFFER);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    std::vector<GLubyte> bytes(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    glReadBuffer(static_cast<GLenum>(readBuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(bound));
    std::vector<std::uint32_t> pixels(bytes.size() / 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (std::uint32_t(bytes[4 * i]) << 24) | (std::uint32_t(bytes[4 * i + 1]) << 16) |
                    (std::uint32_t(bytes[4 * i + 2]) << 8) | bytes[4 * i + 3];
    return pixels;
}

// A host's framebuffer and a host render target, each with a second colour
// attachment of yellow, and the read buffer the host left on them on
// attachment 0, on attachment 1 or on none: every blend-buffer effect reads
// the colour buffer the frame draws into (attachment 0, the one draw buffer),
// so it draws the pixels it draws with the read buffer on attachment 0; the
// host finds its read buffer as it left it, and no GL error is raised.
TEST_F(BlendBufferTest, EffectsReadTheBufferTheFrameDrawsWhateverReadBufferTheHostLeft)
{
    HostRenderTarget target(kWidth, kHeight);
    ASSERT_TRUE(target.complete());
    glBindFramebuffer(GL_FRAMEBUFFER, host().framebuffer());
    SecondAttachment hostYellow(host().framebuffer(), kWidth, kHeight, 0xFFFF00FFu);
    SecondAttachment targetYellow(target.framebuffer(), kWidth, kHeight, 0xFFFF00FFu);
    MOGLTexture* grey = Texture(1, 1, {0x606060FFu}, true);
    std::vector<GLubyte> gradient;
    for (std::uint32_t p : Gradient(kWidth, kHeight)) {
        for (int shift = 24; shift >= 0; shift -= 8)
            gradient.push_back(static_cast<GLubyte>(p >> shift));
    }
    OglLines lines;
    for (bool intoTarget : {false, true}) {
        const GLuint framebuffer = intoTarget ? target.framebuffer() : host().framebuffer();
        for (int mode = BLEND_MODE_LINEAR_DODGE; mode <= BLEND_MODE_BLUR; ++mode) {
            const float param = mode == BLEND_MODE_MOSAIC ? -8.0f : mode == BLEND_MODE_BLUR ? 7.0f : 0.0f;
            const auto drawFrame = [&](GLenum readBuffer) {
                if (intoTarget) {
                    glBindTexture(GL_TEXTURE_2D, target.texture());
                    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                                    gradient.data());
                    device().SetRenderTarget(target.texture(), target.framebuffer(), target.renderbuffer());
                } else {
                    host().WritePixels(Gradient(kWidth, kHeight));
                }
                glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
                glReadBuffer(readBuffer);
                glBindFramebuffer(GL_READ_FRAMEBUFFER, host().framebuffer());
                BeginFrame();
                device().SetBlendMode(mode, param);
                device().SetBlendBounds(kBounds);
                Quad(grey, kBounds);
                device().SetBlendMode(BLEND_MODE_NORMAL, 0.0f);
                EndFrame();
                device().SetRenderTarget(0, 0, 0);
                EXPECT_EQ(ReadBufferOf(framebuffer), GLint(readBuffer));
                EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
                return AttachmentZero(framebuffer, kWidth, kHeight);
            };
            char name[64];
            std::snprintf(name, sizeof name, "mode %#x%s", mode, intoTarget ? " into a render target" : "");
            SCOPED_TRACE(name);
            const std::vector<std::uint32_t> expected = drawFrame(GL_COLOR_ATTACHMENT0);
            // Lighten of grey over the gradient (60, 100, 0) at screen (60, 100).
            if (mode == BLEND_MODE_LIGHTEN) {
                EXPECT_TRUE(NearColor(At(expected, 60, 100), 0x606460FFu));
            }
            for (GLenum readBuffer : {GLenum(GL_COLOR_ATTACHMENT1), GLenum(GL_NONE)}) {
                SCOPED_TRACE(readBuffer == GL_NONE ? "read buffer GL_NONE" : "read buffer on attachment 1");
                const std::vector<std::uint32_t> pixels = drawFrame(readBuffer);
                int differing = 0;
                for (size_t i = 0; i < pixels.size(); ++i)
                    differing += pixels[i] != expected[i] ? 1 : 0;
                EXPECT_EQ(differing, 0);
            }
        }
    }
    // A frame that writes no colour buffer (draw buffer 0 is GL_NONE, or an
    // attachment without an image) has nothing to read back: the effect
    // captures nothing, and draws nothing.
    for (GLenum drawBuffer : {GLenum(GL_NONE), GLenum(GL_COLOR_ATTACHMENT2)}) {
        SCOPED_TRACE(drawBuffer == GL_NONE ? "draw buffer GL_NONE" : "draw buffer on an empty attachment");
        host().WritePixels(Gradient(kWidth, kHeight));
        glDrawBuffer(drawBuffer);
        glReadBuffer(GL_NONE);
        DrawUncapturedLighten(grey);
        EXPECT_EQ(GlInteger(GL_READ_BUFFER), GL_NONE);
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        EXPECT_TRUE(host().ReadPixels() == Gradient(kWidth, kHeight));
    }
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(lines.errors().empty()) << lines.errors()[0];
}

TEST_F(BlendBufferTest, AnEffectThatCapturesNothingDrawsTheNormalProgram)
{
    MOGLTexture* content = Texture(1, 1, {0xCC663380u});
    OGLShader_SetParam(0, 42.0f);
    DrawOverGradient(BLEND_MODE_DIFFERENCE, 0.0f, content, Rect(300.0f, 300.0f, 400.0f, 400.0f),
                     Rect(-128.0f, -128.0f, 128.0f, 128.0f));
    EXPECT_EQ(OGLShader_GetParam(0), 42.0f);
    // Normal alpha blending: c = s a + d (1 - a), alpha = a + da (1 - a).
    const float a = 128.0f / 255.0f;
    const std::vector<std::uint32_t> pixels = host().ReadPixels();
    for (int y = 0; y < kHeight; y += 5) {
        for (int x = 0; x < kWidth; x += 5) {
            const auto mix = [&](float s, float d) {
                return static_cast<std::uint32_t>(std::lround(s * a + d * (1.0f - a)));
            };
            const std::uint32_t expected = (mix(204.0f, static_cast<float>(x)) << 24) |
                                           (mix(102.0f, static_cast<float>(y)) << 16) | (mix(51.0f, 0.0f) << 8) | 0xFFu;
            ASSERT_TRUE(NearColor(At(pixels, x, y), expected)) << x << "," << y;
        }
    }
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
}

TEST_F(BlendBufferTest, MosaicAndBlurCapturesAndUniforms)
{
    MOGLTexture* black = Texture(1, 1, {0x000000FFu}, true);
    // Mosaic with cells of 8: the capture snaps outward to multiples of 8.
    DrawOverGradient(BLEND_MODE_MOSAIC, -8.0f, black, kBounds, kBounds);
    Rect cap = gOGLBase->GetCaptureRect();
    EXPECT_EQ(cap.left, 24.0f);
    EXPECT_EQ(cap.top, 64.0f);
    EXPECT_EQ(cap.right, 152.0f);
    EXPECT_EQ(cap.bottom, 224.0f);
    // 16 x 20 cells; offsets (24 - 28) / -8 / 128 and (64 - 68) / -8 / 160.
    EXPECT_EQ(Uniform("u_texMosaicParam", 4), (std::vector<float>{16.0f, 20.0f, 0.5f / 128.0f, 0.5f / 160.0f}));
    EXPECT_EQ(Uniform("u_texSizeDest", 2), (std::vector<float>{128.0f, 160.0f}));
    EXPECT_EQ(Uniform("u_texCoordDest", 2), (std::vector<float>{24.0f, 256.0f - 64.0f - 160.0f}));

    // Blur pass 7: vertical (7 >= 5), kernel 7 mod 5 = 2, two rows more above
    // and below.
    DrawOverGradient(BLEND_MODE_BLUR, 7.0f, black, kBounds, kBounds);
    cap = gOGLBase->GetCaptureRect();
    EXPECT_EQ(cap.left, 28.0f);
    EXPECT_EQ(cap.top, 66.0f);
    EXPECT_EQ(cap.right, 148.0f);
    EXPECT_EQ(cap.bottom, 220.0f);
    EXPECT_EQ(OGLShader_GetParam(0), 16.0f);
    EXPECT_EQ(Uniform("u_texBlurParam", 4), (std::vector<float>{0.0f, 1.0f / 154.0f, 0.0f, 0.0f}));
    // A blur of black over a gradient in its own direction: every row is the
    // mean of its neighbours, so the picture stays (within rounding).
    const std::vector<std::uint32_t> pixels = host().ReadPixels();
    EXPECT_TRUE(NearColor(At(pixels, 100, 150), 0x649600FFu));
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
}

TEST_F(BlendBufferTest, AMultisampledFramebufferIsNotCopiedFrom)
{
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    if (maxSamples < 4)
        GTEST_SKIP() << "no multisampled renderbuffers";
    HostFramebufferOptions options;
    options.samples = 4;
    HostFramebuffer multisampled(kWidth, kHeight, options);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    MOGLTexture* content = Texture(1, 1, {0xFF0000FFu}, true);
    OglLines lines;
    DrawUncapturedLighten(content);
    // Drawn with the normal program instead: red, without GL errors.
    EXPECT_EQ(multisampled.Pixel(60, 100), 0xFF0000FFu);
    EXPECT_EQ(multisampled.Pixel(10, 10), 0x0000FFFFu);
    EXPECT_TRUE(lines.errors().empty()) << lines.errors()[0];
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
    glBindFramebuffer(GL_FRAMEBUFFER, host().framebuffer());
}

// A host framebuffer whose colour buffer holds integers, which no copy into
// the blend buffer takes: the effect captures nothing, and its layer is
// drawn with the normal program, without a GL error.
TEST_F(BlendBufferTest, AnIntegerColourAttachmentIsNotCopiedFrom)
{
    struct Format {
        const char* name;
        GLenum internalFormat;
        GLenum format;
        GLenum type;
    };
    const Format formats[] = {
        {"GL_RGBA8UI", GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE},
        {"GL_RGBA8I", GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE},
        {"GL_RGB10_A2UI", GL_RGB10_A2UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV},
        {"GL_R32I", GL_R32I, GL_RED_INTEGER, GL_INT},
    };
    MOGLTexture* grey = Texture(1, 1, {0x606060FFu}, true);
    OglLines lines;
    for (const Format& f : formats) {
        SCOPED_TRACE(f.name);
        GLuint texture = 0;
        GLuint framebuffer = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(f.internalFormat), kWidth, kHeight, 0, f.format, f.type,
                     nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        DrawUncapturedLighten(grey);
        EXPECT_EQ(gOGLCounters.drawCalls, 1u);
        EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
        glBindFramebuffer(GL_FRAMEBUFFER, host().framebuffer());
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture);
    }
    EXPECT_TRUE(lines.errors().empty()) << lines.errors()[0];
}

TEST_F(OglTest, CaptureRectanglesAndTheBufferThatHoldsThem)
{
    // An 800 x 600 screen (larger than the framebuffer: only the rectangles
    // are looked at).
    base().SetScreenSize(800, 600);
    base().InitMatrices();
    base().SetViewportRect(Rect(0.0f, 0.0f, 800.0f, 600.0f));
    // 200 x 100 pixels need a 256 x 128 buffer; 100 x 50 fit in it.
    base().SetBlendBounds(Rect(-400.0f, -300.0f, -200.0f, -200.0f));
    ASSERT_TRUE(base().CaptureBlendRegion(BLEND_MODE_LIGHTEN, 0.0f));
    MOGLTexture* buffer = base().GetBlendBuffer();
    EXPECT_EQ(buffer->GetWidth(), 256);
    EXPECT_EQ(buffer->GetHeight(), 128);
    base().SetBlendBounds(Rect(-400.0f, -300.0f, -300.0f, -250.0f));
    ASSERT_TRUE(base().CaptureBlendRegion(BLEND_MODE_LIGHTEN, 0.0f));
    EXPECT_EQ(base().GetBlendBuffer(), buffer);
    // Mosaic parameter 4: cells of ceil(800 / 4) = 200.
    base().SetBlendBounds(Rect(-390.0f, -290.0f, -310.0f, -250.0f));
    ASSERT_TRUE(base().CaptureBlendRegion(BLEND_MODE_MOSAIC, 4.0f));
    EXPECT_EQ(base().GetCaptureRect().right, 200.0f);
    EXPECT_EQ(base().GetCaptureRect().bottom, 200.0f);
    // Edges a hair inside a pixel round outward; beyond the screen is cut.
    base().SetBlendBounds(Rect(-399.5f, -300.0001f, 500.0f, -289.99995f));
    ASSERT_TRUE(base().CaptureBlendRegion(BLEND_MODE_LIGHTEN, 0.0f));
    EXPECT_EQ(base().GetCaptureRect().left, 0.0f);
    EXPECT_EQ(base().GetCaptureRect().top, 0.0f);
    EXPECT_EQ(base().GetCaptureRect().right, 800.0f);
    EXPECT_EQ(base().GetCaptureRect().bottom, 10.0f);
    // Bounds that are no rectangle (NaN) stand for the whole screen.
    base().SetBlendBounds(Rect(0.0f, 0.0f, std::nanf(""), 10.0f));
    ASSERT_TRUE(base().CaptureBlendRegion(BLEND_MODE_LIGHTEN, 0.0f));
    EXPECT_EQ(base().GetCaptureRect().right, 800.0f);
    EXPECT_EQ(base().GetCaptureRect().bottom, 600.0f);
    // Nothing on screen, or zero sized: nothing captured.
    for (const Rect& r : {Rect(500.0f, 0.0f, 600.0f, 10.0f), Rect(0.0f, 0.0f, 0.0f, 10.0f)}) {
        base().SetBlendBounds(r);
        EXPECT_FALSE(base().CaptureBlendRegion(BLEND_MODE_LIGHTEN, 0.0f)) << r.left << "," << r.right;
    }
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace orvel_test
