// Frames in a context without sampler objects (OpenGL 3.2 without
// GL_ARB_sampler_objects): GLEW's flags say neither exists and its sampler
// entry points are counting stubs, as a host's GLEW leaves them in such a
// context. Mesa always has sampler objects, so the context is the test's own
// stand-in: every kind of frame must draw what it draws with them, and call
// no sampler function nor read a sampler binding.
#include <dlfcn.h>

#include <functional>
#include <string>
#include <vector>

#include "DeviceFixture.h"
#include "ogl/BlendModes.h"
#include "orvel.h"

namespace {

int gSamplerBindingReads = 0;
int gSamplerCalls = 0;

}  // namespace

// The library's reads of GL state come here first: GL_SAMPLER_BINDING is a
// read a context without sampler objects refuses.
extern "C" void GLAPIENTRY glGetIntegerv(GLenum pname, GLint* data)
{
    using Real = void(GLAPIENTRY*)(GLenum, GLint*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "glGetIntegerv"));
    if (pname == GL_SAMPLER_BINDING)
        ++gSamplerBindingReads;
    real(pname, data);
}

namespace orvel_test {
namespace {

template <class Entry>
struct CountingStub;

template <class Result, class... Args>
struct CountingStub<Result(GLAPIENTRY*)(Args...)> {
    static Result GLAPIENTRY Call(Args...)
    {
        ++gSamplerCalls;
        return Result();
    }
};

// GLEW as a host initialised it in a context without sampler objects, while
// it lives: neither flag set, every sampler entry point a stub that counts
// its calls and does nothing. GLEW's own values come back when it goes.
class NoSamplerObjects {
public:
    NoSamplerObjects()
    {
        mVersion33 = __GLEW_VERSION_3_3;
        mSamplerObjects = __GLEW_ARB_sampler_objects;
        __GLEW_VERSION_3_3 = GL_FALSE;
        __GLEW_ARB_sampler_objects = GL_FALSE;
        Stub(__glewBindSampler);
        Stub(__glewBindSamplers);
        Stub(__glewCreateSamplers);
        Stub(__glewDeleteSamplers);
        Stub(__glewGenSamplers);
        Stub(__glewGetSamplerParameterIiv);
        Stub(__glewGetSamplerParameterIuiv);
        Stub(__glewGetSamplerParameterfv);
        Stub(__glewGetSamplerParameteriv);
        Stub(__glewIsSampler);
        Stub(__glewSamplerParameterIiv);
        Stub(__glewSamplerParameterIuiv);
        Stub(__glewSamplerParameterf);
        Stub(__glewSamplerParameterfv);
        Stub(__glewSamplerParameteri);
        Stub(__glewSamplerParameteriv);
    }
    ~NoSamplerObjects()
    {
        __GLEW_VERSION_3_3 = mVersion33;
        __GLEW_ARB_sampler_objects = mSamplerObjects;
        for (const std::function<void()>& restore : mRestore)
            restore();
    }
    NoSamplerObjects(const NoSamplerObjects&) = delete;
    NoSamplerObjects& operator=(const NoSamplerObjects&) = delete;

private:
    template <class Entry>
    void Stub(Entry& entry)
    {
        const Entry saved = entry;
        entry = &CountingStub<Entry>::Call;
        mRestore.push_back([&entry, saved] { entry = saved; });
    }

    GLboolean mVersion33 = GL_FALSE;
    GLboolean mSamplerObjects = GL_FALSE;
    std::vector<std::function<void()>> mRestore;
};

class SamplerlessFrameTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        // Textures keep their pixels, so that a recovered context loads them again.
        device().SetContextRecoveryMode(CONTEXT_RECOVERY_KEEP_PIXELS);
        mColours = Texture(2, 2, {0xFF0000FFu, 0x00FF00FFu, 0x0000FFFFu, 0xFFFFFFFFu}, true);
        mWhite = Texture(1, 1, {0xFFFFFFFFu}, true);
        mGrey = Texture(1, 1, {0x606060FFu}, true);
        glGenTextures(1, &mTargetTexture);
        glBindTexture(GL_TEXTURE_2D, mTargetTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &mTargetFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, mTargetFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mTargetTexture, 0);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        glBindFramebuffer(GL_FRAMEBUFFER, host().framebuffer());
    }

    void TearDown() override
    {
        glAsciiFinalize();
        glBindFramebuffer(GL_FRAMEBUFFER, host().framebuffer());
        glDeleteFramebuffers(1, &mTargetFramebuffer);
        glDeleteTextures(1, &mTargetTexture);
        DeviceTest::TearDown();
    }

    void Frame(const std::function<void()>& draw)
    {
        const Rect clip = BeginFrame();
        draw();
        device().SetClipRect(clip);
        EndFrame();
    }

    void PlainLayer() { Quad(mColours, Rect(-32.0f, -32.0f, 0.0f, 32.0f)); }
    void StencilMask()
    {
        device().SetMaskMode(MASK_MODE_STENCIL);
        device().BeginCreateMask(0);
        device().PrepareInnerMask(0);
        Quad(mWhite, Rect(-32.0f, 0.0f, 32.0f, 32.0f));
        device().EndCreateMask(1);
        Quad(mColours, Rect(-32.0f, -32.0f, 32.0f, 32.0f));
        device().ClearMask();
    }
    void AlphaMask()
    {
        device().SetMaskMode(MASK_MODE_ALPHA_BUFFER);
        device().BeginCreateMask(0);
        device().PrepareInnerMask(0);
        Quad(mWhite, Rect(0.0f, -32.0f, 32.0f, 0.0f));
        device().EndCreateMask(0);
        Quad(mColours, Rect(0.0f, -32.0f, 32.0f, 32.0f));
        device().ClearMask();
        device().SetMaskMode(MASK_MODE_STENCIL);
    }
    void BlendEffect()
    {
        PlainLayer();
        device().SetBlendMode(BLEND_MODE_LIGHTEN, 0.0f);
        device().SetBlendBounds(Rect(-16.0f, -16.0f, 16.0f, 16.0f));
        Quad(mGrey, Rect(-16.0f, -16.0f, 16.0f, 16.0f));
        device().SetBlendMode(BLEND_MODE_NORMAL, 0.0f);
    }

    struct FrameKind {
        const char* name;
        std::function<void()> run;
        GLuint readFramebuffer;  // where its pixels land
    };

    std::vector<FrameKind> Kinds()
    {
        const GLuint onHost = host().framebuffer();
        return {
            {"a plain layer", [this] { Frame([this] { PlainLayer(); }); }, onHost},
            {"a stencil mask", [this] { Frame([this] { StencilMask(); }); }, onHost},
            {"an alpha-buffer mask", [this] { Frame([this] { AlphaMask(); }); }, onHost},
            {"a blend-buffer effect", [this] { Frame([this] { BlendEffect(); }); }, onHost},
            {"a host render target",
             [this] {
                 device().SetRenderTarget(mTargetTexture, mTargetFramebuffer, 0);
                 Frame([this] {
                     PlainLayer();
                     AlphaMask();
                 });
                 device().SetRenderTarget(0, 0, 0);
             },
             mTargetFramebuffer},
            {"after a recovered context",
             [this] {
                 device().RecoverContext();
                 Frame([this] {
                     StencilMask();
                     BlendEffect();
                 });
             },
             onHost},
            {"debug text",
             [] {
                 glAsciiInitialize(kWidth, kHeight);
                 glAsciiPutString(1.0f, 1.0f, 2.0f, "42");
                 glAsciiFinalize();
             },
             onHost},
        };
    }

    // Runs the frame over black, with a logic operation and unit 4 active
    // as the host's own state, and reads back where it drew (a render
    // target's pixels copied to the host's framebuffer).
    std::vector<std::uint32_t> Draw(const FrameKind& kind)
    {
        for (GLuint framebuffer : {mTargetFramebuffer, host().framebuffer()}) {
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        glActiveTexture(GL_TEXTURE4);
        glEnable(GL_COLOR_LOGIC_OP);
        glLogicOp(GL_COPY_INVERTED);
        kind.run();
        EXPECT_EQ(Enabled(GL_COLOR_LOGIC_OP), GLboolean(GL_TRUE));
        glDisable(GL_COLOR_LOGIC_OP);
        glLogicOp(GL_COPY);
        glActiveTexture(GL_TEXTURE0);
        if (kind.readFramebuffer != host().framebuffer()) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, kind.readFramebuffer);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, host().framebuffer());
            glBlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            glBindFramebuffer(GL_FRAMEBUFFER, host().framebuffer());
        }
        return host().ReadPixels();
    }

    static GLboolean Enabled(GLenum cap) { return glIsEnabled(cap); }

private:
    MOGLTexture* mColours = nullptr;
    MOGLTexture* mWhite = nullptr;
    MOGLTexture* mGrey = nullptr;
    GLuint mTargetTexture = 0;
    GLuint mTargetFramebuffer = 0;
};

// Every kind of frame reads the sampler bindings where the context has
// sampler objects; without them it draws the same pixels, reads none and
// calls no sampler function.
TEST_F(SamplerlessFrameTest, EveryKindOfFrameDrawsTheSameWithoutSamplerObjectsAndTouchesNone)
{
    OglLines lines;
    for (const FrameKind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        gSamplerBindingReads = 0;
        gSamplerCalls = 0;
        const std::vector<std::uint32_t> withSamplers = Draw(kind);
        EXPECT_GT(gSamplerBindingReads, 0) << "the frame reads the sampler bindings where they exist";
        std::size_t drawn = 0;
        for (std::uint32_t pixel : withSamplers)
            drawn += pixel != 0 ? 1 : 0;
        EXPECT_GT(drawn, 0u);

        std::vector<std::uint32_t> without;
        {
            NoSamplerObjects noSamplers;
            gSamplerBindingReads = 0;
            gSamplerCalls = 0;
            without = Draw(kind);
            EXPECT_EQ(gSamplerBindingReads, 0) << "sampler bindings read";
            EXPECT_EQ(gSamplerCalls, 0) << "sampler functions called";
        }
        std::size_t differing = 0;
        for (std::size_t i = 0; i < without.size(); ++i)
            differing += without[i] != withSamplers[i] ? 1 : 0;
        EXPECT_EQ(differing, 0u);
    }
    EXPECT_TRUE(lines.errors().empty()) << lines.errors()[0];
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace orvel_test
