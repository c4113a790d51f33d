// The GL state a frame and the debug text give back to the host, and the
// state they may leave changed: the lists in the README ("A frame may leave
// changed ...", "They may leave changed ...").
#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "DebugTextCalls.h"
#include "DeviceFixture.h"
#include "HostRenderTarget.h"
#include "ogl/BlendModes.h"
#include "orvel.h"

namespace orvel_test {
namespace {

GLboolean Enabled(GLenum cap)
{
    return glIsEnabled(cap);
}

// One GL state item as a few integers; what a frame does to it is compared
// on these.
struct StateItem {
    std::string name;
    std::function<std::vector<GLint>()> read;
};

StateItem Integers(const char* name, GLenum pname, int count = 1)
{
    return {name, [pname, count] {
                std::vector<GLint> v(4, 0);
                glGetIntegerv(pname, v.data());
                v.resize(static_cast<std::size_t>(count));
                return v;
            }};
}

StateItem Floats(const char* name, GLenum pname)
{
    return {name, [pname] {
                GLfloat f[4] = {0, 0, 0, 0};
                glGetFloatv(pname, f);
                std::vector<GLint> v;
                for (GLfloat x : f)
                    v.push_back(static_cast<GLint>(x * 255.0f + 0.5f));
                return v;
            }};
}

// The colour mask of one draw buffer.
StateItem ColourMask(const char* name, GLuint drawBuffer)
{
    return {name, [drawBuffer] {
                GLboolean mask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
                glGetBooleani_v(GL_COLOR_WRITEMASK, drawBuffer, mask);
                return std::vector<GLint>(mask, mask + 4);
            }};
}

StateItem Enable(const char* name, GLenum cap)
{
    return {name, [cap] { return std::vector<GLint>{Enabled(cap)}; }};
}

// The 2D texture (or, with GL_SAMPLER_BINDING, the sampler object) bound on
// a texture unit.
StateItem UnitBinding(const char* name, int unit, GLenum binding = GL_TEXTURE_BINDING_2D)
{
    return {name, [unit, binding] {
                GLint active = 0;
                glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
                glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
                GLint bound = 0;
                glGetIntegerv(binding, &bound);
                glActiveTexture(static_cast<GLenum>(active));
                return std::vector<GLint>{bound};
            }};
}

constexpr int kUnits = 8;

// What the README lets a frame leave changed, item by item, whichever unit
// was active when it began and whether or not it drew into a render target.
std::vector<StateItem> MayChange()
{
    return {
        Enable("GL_BLEND", GL_BLEND),
        Integers("stencil function", GL_STENCIL_FUNC),
        Integers("stencil reference", GL_STENCIL_REF),
        Integers("stencil value mask", GL_STENCIL_VALUE_MASK),
        Integers("stencil fail", GL_STENCIL_FAIL),
        Integers("stencil depth fail", GL_STENCIL_PASS_DEPTH_FAIL),
        Integers("stencil depth pass", GL_STENCIL_PASS_DEPTH_PASS),
        Integers("stencil write mask", GL_STENCIL_WRITEMASK),
        Integers("back stencil function", GL_STENCIL_BACK_FUNC),
        Integers("back stencil reference", GL_STENCIL_BACK_REF),
        Integers("back stencil value mask", GL_STENCIL_BACK_VALUE_MASK),
        Integers("back stencil fail", GL_STENCIL_BACK_FAIL),
        Integers("back stencil depth fail", GL_STENCIL_BACK_PASS_DEPTH_FAIL),
        Integers("back stencil depth pass", GL_STENCIL_BACK_PASS_DEPTH_PASS),
        Integers("back stencil write mask", GL_STENCIL_BACK_WRITEMASK),
        Floats("clear colour", GL_COLOR_CLEAR_VALUE),
        Integers("clear stencil", GL_STENCIL_CLEAR_VALUE),
        Integers("blend functions", GL_BLEND_SRC_RGB),
        Integers("blend functions", GL_BLEND_DST_RGB),
        Integers("blend functions", GL_BLEND_SRC_ALPHA),
        Integers("blend functions", GL_BLEND_DST_ALPHA),
        Integers("blend equations", GL_BLEND_EQUATION_RGB),
        Integers("blend equations", GL_BLEND_EQUATION_ALPHA),
        Integers("current program", GL_CURRENT_PROGRAM),
        Integers("active texture unit", GL_ACTIVE_TEXTURE),
        UnitBinding("texture of unit 0", 0),
        UnitBinding("texture of unit 1", 1),
        UnitBinding("texture of unit 2", 2),
    };
}

// The state the README says a frame sets aside and gives back: the depth
// test and function, the stencil test, face culling, the logic operation,
// rasterizer discard, primitive restart, the clip control, the colour mask
// of draw buffer 0, the alpha test and polygon stipple of the
// (compatibility) test context, and the sampler objects of units
// 0..units - 1.
std::vector<StateItem> SetAside(int units)
{
    std::vector<StateItem> items = {
        Enable("GL_DEPTH_TEST", GL_DEPTH_TEST),
        Integers("depth function", GL_DEPTH_FUNC),
        ColourMask("colour mask", 0),
        Enable("GL_STENCIL_TEST", GL_STENCIL_TEST),
        Enable("GL_CULL_FACE", GL_CULL_FACE),
        Integers("clip origin", GL_CLIP_ORIGIN),
        Integers("clip depth mode", GL_CLIP_DEPTH_MODE),
        Enable("GL_ALPHA_TEST", GL_ALPHA_TEST),
        Integers("alpha test function", GL_ALPHA_TEST_FUNC),
        Enable("GL_POLYGON_STIPPLE", GL_POLYGON_STIPPLE),
        Enable("GL_COLOR_LOGIC_OP", GL_COLOR_LOGIC_OP),
        Integers("logic operation", GL_LOGIC_OP_MODE),
        Enable("GL_RASTERIZER_DISCARD", GL_RASTERIZER_DISCARD),
        Enable("GL_PRIMITIVE_RESTART", GL_PRIMITIVE_RESTART),
        Integers("primitive restart index", GL_PRIMITIVE_RESTART_INDEX),
    };
    for (int unit = 0; unit < units; ++unit)
        items.push_back(UnitBinding(("sampler of unit " + std::to_string(unit)).c_str(), unit, GL_SAMPLER_BINDING));
    return items;
}

// The textures of the host's units beyond the library's 0, 1 and 2, which
// every frame gives back.
std::vector<StateItem> UnitsBeyondTheLibrarys()
{
    std::vector<StateItem> items;
    for (int unit = 3; unit < kUnits; ++unit)
        items.push_back(UnitBinding(("texture of unit " + std::to_string(unit)).c_str(), unit));
    return items;
}

// What the frame gives back as it found it: the README's bindings, boxes
// and enables, the textures of the host's units beyond the library's, and
// state the library never sets.
std::vector<StateItem> Restored()
{
    std::vector<StateItem> items = {
        Integers("draw framebuffer", GL_DRAW_FRAMEBUFFER_BINDING),
        Integers("read framebuffer", GL_READ_FRAMEBUFFER_BINDING),
        Integers("renderbuffer", GL_RENDERBUFFER_BINDING),
        Integers("vertex array", GL_VERTEX_ARRAY_BINDING),
        Integers("array buffer", GL_ARRAY_BUFFER_BINDING),
        Integers("element buffer", GL_ELEMENT_ARRAY_BUFFER_BINDING),
        Integers("pixel-unpack buffer", GL_PIXEL_UNPACK_BUFFER_BINDING),
        Integers("pixel-pack buffer", GL_PIXEL_PACK_BUFFER_BINDING),
        Integers("viewport", GL_VIEWPORT, 4),
        Integers("scissor box", GL_SCISSOR_BOX, 4),
        Enable("GL_SCISSOR_TEST", GL_SCISSOR_TEST),
        Integers("unpack alignment", GL_UNPACK_ALIGNMENT),
        Integers("unpack row length", GL_UNPACK_ROW_LENGTH),
        Integers("unpack skip pixels", GL_UNPACK_SKIP_PIXELS),
        Integers("unpack skip rows", GL_UNPACK_SKIP_ROWS),
        Integers("pack alignment", GL_PACK_ALIGNMENT),
        Integers("pack row length", GL_PACK_ROW_LENGTH),
        Integers("depth write mask", GL_DEPTH_WRITEMASK),
        Floats("depth clear value", GL_DEPTH_CLEAR_VALUE),
        Integers("cull face mode", GL_CULL_FACE_MODE),
        Integers("front face", GL_FRONT_FACE),
        Floats("blend colour", GL_BLEND_COLOR),
        ColourMask("colour mask of draw buffer 1", 1),
    };
    const std::vector<StateItem> setAside = SetAside(kUnits);
    items.insert(items.end(), setAside.begin(), setAside.end());
    const std::vector<StateItem> beyond = UnitsBeyondTheLibrarys();
    items.insert(items.end(), beyond.begin(), beyond.end());
    return items;
}

using Snapshot = std::vector<std::vector<GLint>>;

Snapshot Take(const std::vector<StateItem>& items)
{
    Snapshot s;
    for (const StateItem& item : items)
        s.push_back(item.read());
    return s;
}

// A host that turned depth test and face culling on (or off) once finds them
// so after every frame, whatever the frame drew.
TEST_F(DeviceTest, DepthTestAndFaceCullingComeBackAsTheFrameFoundThem)
{
    MOGLTexture* white = Texture(1, 1, {0xFFFFFFFFu}, true);
    for (bool on : {true, false, true}) {
        SCOPED_TRACE(on);
        for (GLenum cap : {GL_DEPTH_TEST, GL_CULL_FACE}) {
            if (on)
                glEnable(cap);
            else
                glDisable(cap);
        }
        OglLines quiet;
        BeginFrame();
        Quad(white, Rect(-8.0f, -8.0f, 8.0f, 8.0f));
        EndFrame();
        EXPECT_EQ(Enabled(GL_DEPTH_TEST), on ? GL_TRUE : GL_FALSE);
        EXPECT_EQ(Enabled(GL_CULL_FACE), on ? GL_TRUE : GL_FALSE);
        // Sprites are drawn in both windings and whatever the host's depth
        // buffer holds.
        EXPECT_EQ(At(host().ReadPixels(), 32, 32), 0xFFFFFFFFu);
    }
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
}

// Pixel-store parameters a host may set: its value and GL's initial one.
struct PixelStore {
    GLenum name;
    GLint host;
    GLint initial;
};
constexpr PixelStore kPixelStores[] = {
    {GL_UNPACK_ALIGNMENT, 8, 4}, {GL_UNPACK_ROW_LENGTH, 100, 0}, {GL_UNPACK_SKIP_PIXELS, 3, 0},
    {GL_UNPACK_SKIP_ROWS, 2, 0}, {GL_PACK_ALIGNMENT, 2, 4},      {GL_PACK_ROW_LENGTH, 70, 0},
};

// A host's GL state, unlike anything a frame sets, with its own texture and
// sampler object on every unit and hostUnit active; put back to GL's
// defaults when it goes.
class HostState {
public:
    HostState(GLuint framebuffer, int hostUnit)
    {
        glGenVertexArrays(1, &mVertexArray);
        glGenBuffers(4, mBuffers);
        glGenTextures(kUnits, mTextures);
        glGenSamplers(kUnits, mSamplers);
        glGenRenderbuffers(1, &mRenderbuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, mRenderbuffer);
        glBindVertexArray(mVertexArray);
        glUseProgram(0);
        glBindBuffer(GL_ARRAY_BUFFER, mBuffers[0]);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mBuffers[1]);
        for (int unit = 0; unit < kUnits; ++unit) {
            glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
            glBindTexture(GL_TEXTURE_2D, mTextures[unit]);
            glSamplerParameteri(mSamplers[unit], GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
            glBindSampler(static_cast<GLuint>(unit), mSamplers[unit]);
        }
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + hostUnit));
        glViewport(2, 4, 60, 56);
        glScissor(1, 2, 62, 60);
        glEnable(GL_SCISSOR_TEST);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        glFrontFace(GL_CW);
        glDepthMask(GL_FALSE);
        glClearDepth(0.25);
        glDepthFunc(GL_GEQUAL);
        glBlendColor(0.2f, 0.4f, 0.6f, 0.8f);
        glDisable(GL_BLEND);
        glBlendFuncSeparate(GL_CONSTANT_COLOR, GL_CONSTANT_ALPHA, GL_CONSTANT_ALPHA, GL_CONSTANT_COLOR);
        glBlendEquation(GL_MAX);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
        glColorMaski(1, GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_ALWAYS, 5, 0x0F);
        glStencilOp(GL_ZERO, GL_INCR, GL_DECR);
        glStencilMask(0x0F);
        glClearColor(0.2f, 0.4f, 0.6f, 0.8f);
        glClearStencil(9);
        for (const PixelStore& p : kPixelStores)
            glPixelStorei(p.name, p.host);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, mBuffers[2]);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, mBuffers[3]);
        glEnable(GL_COLOR_LOGIC_OP);
        glLogicOp(GL_COPY_INVERTED);
        glEnable(GL_RASTERIZER_DISCARD);
        glEnable(GL_PRIMITIVE_RESTART);
        glPrimitiveRestartIndex(0);
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_NOTEQUAL, 0.5f);
        glEnable(GL_POLYGON_STIPPLE);
    }
    ~HostState()
    {
        glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
        glDisable(GL_ALPHA_TEST);
        glAlphaFunc(GL_ALWAYS, 0.0f);
        glDisable(GL_POLYGON_STIPPLE);
        glDisable(GL_COLOR_LOGIC_OP);
        glLogicOp(GL_COPY);
        glDisable(GL_RASTERIZER_DISCARD);
        glDisable(GL_PRIMITIVE_RESTART);
        glPrimitiveRestartIndex(0);
        for (int unit = 0; unit < kUnits; ++unit)
            glBindSampler(static_cast<GLuint>(unit), 0);
        glDeleteSamplers(kUnits, mSamplers);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        for (const PixelStore& p : kPixelStores)
            glPixelStorei(p.name, p.initial);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_SCISSOR_TEST);
        glCullFace(GL_BACK);
        glFrontFace(GL_CCW);
        glDepthMask(GL_TRUE);
        glClearDepth(1.0);
        glDepthFunc(GL_LESS);
        glBlendFunc(GL_ONE, GL_ZERO);
        glBlendEquation(GL_FUNC_ADD);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDisable(GL_STENCIL_TEST);
        glStencilFunc(GL_ALWAYS, 0, 0xFF);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        glStencilMask(0xFF);
        glActiveTexture(GL_TEXTURE0);
        glBindVertexArray(0);
        glDeleteVertexArrays(1, &mVertexArray);
        glDeleteBuffers(4, mBuffers);
        glDeleteTextures(kUnits, mTextures);
        glDeleteRenderbuffers(1, &mRenderbuffer);
    }
    HostState(const HostState&) = delete;
    HostState& operator=(const HostState&) = delete;

private:
    GLuint mVertexArray = 0;
    GLuint mBuffers[4] = {0, 0, 0, 0};
    GLuint mTextures[kUnits] = {};
    GLuint mSamplers[kUnits] = {};
    GLuint mRenderbuffer = 0;
};

// Around frames with a stencil mask, an alpha mask and a blend-buffer
// effect, into a host render target or the host's framebuffer, and around
// frames that begin with a texture upload, an alpha mask or a blend-buffer
// effect, each with every texture unit active in turn: every item of GL
// state either comes back as it was or is one the README lets a frame leave
// changed.
TEST_F(DeviceTest, AFrameLeavesChangedOnlyTheStateTheReadmeLists)
{
    HostRenderTarget target(kWidth, kHeight);
    ASSERT_TRUE(target.complete());
    MOGLTexture* white = Texture(1, 1, {0xFFFFFFFFu}, true);
    MOGLTexture* black = Texture(1, 1, {0x000000FFu}, true);

    const auto alphaMask = [&] {
        device().SetMaskMode(MASK_MODE_ALPHA_BUFFER);
        device().BeginCreateMask(0);
        device().PrepareInnerMask(0);
        Quad(white, Rect(-32.0f, -32.0f, 0.0f, 32.0f));
        device().EndCreateMask(0);
        Quad(black, Rect(-32.0f, -32.0f, 32.0f, 32.0f));
        device().ClearMask();
    };
    const auto blendEffect = [&] {
        device().SetBlendMode(BLEND_MODE_LIGHTEN, 0.0f);
        device().SetBlendBounds(Rect(-16.0f, -16.0f, 16.0f, 16.0f));
        Quad(black, Rect(-16.0f, -16.0f, 16.0f, 16.0f));
        device().SetBlendMode(BLEND_MODE_NORMAL, 0.0f);
    };
    const auto everything = [&] {
        device().SetMaskMode(MASK_MODE_STENCIL);
        device().BeginCreateMask(0);
        device().PrepareInnerMask(0);
        Quad(white, Rect(-32.0f, 0.0f, 32.0f, 32.0f));
        device().EndCreateMask(1);
        Quad(white, Rect(-32.0f, -32.0f, 32.0f, 32.0f));
        device().ClearMask();
        alphaMask();
        blendEffect();
        Quad(white, Rect(-4.0f, -4.0f, 4.0f, 4.0f));
    };
    // A texture drawn for the first time is uploaded then.
    const auto upload = [&] { Quad(Texture(1, 1, {0xFFFFFFFFu}, true), Rect(-4.0f, -4.0f, 4.0f, 4.0f)); };
    struct FrameCase {
        const char* name;
        bool renderTarget;
        std::function<void()> draw;
        bool drawsEverything;
    };
    const FrameCase cases[] = {
        {"everything into a render target", true, everything, true},
        {"everything", false, everything, true},
        {"an upload first", false, upload, false},
        {"an alpha mask first", false, alphaMask, false},
        {"a blend-buffer effect first", false, blendEffect, false},
    };

    for (const FrameCase& c : cases) {
        for (int hostUnit = 0; hostUnit < kUnits; ++hostUnit) {
            SCOPED_TRACE(std::string(c.name) + ", unit " + std::to_string(hostUnit) + " active");
            glClearColor(0, 0, 0, 0);
            for (GLuint framebuffer : {target.framebuffer(), host().framebuffer()}) {
                glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
                glClear(GL_COLOR_BUFFER_BIT);
            }
            HostState hostState(host().framebuffer(), hostUnit);
            const std::vector<StateItem> restored = Restored();
            const std::vector<StateItem> mayChange = MayChange();
            const Snapshot restoredBefore = Take(restored);
            const Snapshot mayChangeBefore = Take(mayChange);

            OglLines lines;
            if (c.renderTarget)
                device().SetRenderTarget(target.texture(), target.framebuffer(), target.renderbuffer());
            const Rect clip = BeginFrame();
            c.draw();
            device().SetClipRect(clip);
            EndFrame();
            device().SetRenderTarget(0, 0, 0);
            EXPECT_TRUE(lines.errors().empty()) << lines.errors()[0];
            EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));

            const Snapshot restoredAfter = Take(restored);
            for (std::size_t i = 0; i < restored.size(); ++i)
                EXPECT_EQ(restoredAfter[i], restoredBefore[i]) << restored[i].name;
            // The host's state was set unlike anything a frame sets, so every
            // item of the list changes when the frame does all it can and the
            // host's unit is none of the library's: the list is no wider than
            // what a frame does.
            if (c.drawsEverything && hostUnit > 2) {
                const Snapshot mayChangeAfter = Take(mayChange);
                std::vector<std::string> changed;
                std::vector<std::string> listed;
                for (std::size_t i = 0; i < mayChange.size(); ++i) {
                    if (listed.empty() || listed.back() != mayChange[i].name)
                        listed.push_back(mayChange[i].name);
                    if (mayChangeAfter[i] != mayChangeBefore[i] &&
                        (changed.empty() || changed.back() != mayChange[i].name))
                        changed.push_back(mayChange[i].name);
                }
                EXPECT_EQ(changed, listed);
            }
            if (c.renderTarget) {
                // The frame drew into the target, not into the host's framebuffer.
                glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer());
                GLubyte centre[4] = {0, 0, 0, 0};
                glPixelStorei(GL_PACK_ALIGNMENT, 4);
                glPixelStorei(GL_PACK_ROW_LENGTH, 0);
                glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
                glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
                EXPECT_EQ(centre[0], 255);
                EXPECT_EQ(host().Pixel(32, 32), 0u);
            }
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, host().framebuffer());
}

// Around both debug-text calls, each with every texture unit active in
// turn: every item of GL state either comes back as it was or is one the
// README lets the debug text leave changed, and each of those changes when
// the host's unit is not unit 0.
TEST_F(DeviceTest, TheDebugTextLeavesChangedOnlyTheStateTheReadmeLists)
{
    const std::vector<std::string> listed = {"GL_BLEND", "current program", "active texture unit",
                                             "texture of unit 0"};
    OglLines lines;
    ASSERT_EQ(glAsciiInitialize(kWidth, kHeight), 0);
    for (const DebugTextCall& call : kDebugTextCalls) {
        for (int hostUnit = 0; hostUnit < kUnits; ++hostUnit) {
            SCOPED_TRACE(std::string(call.name) + ", unit " + std::to_string(hostUnit) + " active");
            HostState hostState(host().framebuffer(), hostUnit);
            glEnable(GL_BLEND);
            std::vector<StateItem> restored = Restored();
            std::vector<StateItem> mayChange;
            for (const StateItem& item : MayChange()) {
                if (std::find(listed.begin(), listed.end(), item.name) != listed.end())
                    mayChange.push_back(item);
                else
                    restored.push_back(item);
            }
            const Snapshot restoredBefore = Take(restored);
            const Snapshot mayChangeBefore = Take(mayChange);
            call.draw();
            EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
            const Snapshot restoredAfter = Take(restored);
            for (std::size_t i = 0; i < restored.size(); ++i)
                EXPECT_EQ(restoredAfter[i], restoredBefore[i]) << restored[i].name;
            if (hostUnit > 0) {
                const Snapshot mayChangeAfter = Take(mayChange);
                std::vector<std::string> changed;
                for (std::size_t i = 0; i < mayChange.size(); ++i) {
                    if (mayChangeAfter[i] != mayChangeBefore[i])
                        changed.push_back(mayChange[i].name);
                }
                EXPECT_EQ(changed, listed);
            }
            glDisable(GL_BLEND);
        }
    }
    glUseProgram(0);
    EXPECT_EQ(glAsciiFinalize(), 0);
    EXPECT_TRUE(lines.errors().empty()) << lines.errors()[0];
}

// Host state that would change the library's pixels, and frames that read
// each of the library's texture units: a plain layer reads unit 0, content
// through an alpha mask reads the mask on unit 1, a blend-buffer effect reads
// the screen under it on unit 2.
class HostDrawStateTest : public DeviceTest {
protected:
    static constexpr int kSamplerUnits = 3;

    void SetUp() override
    {
        DeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        mColours = Texture(2, 2, {0xFF0000FFu, 0x00FF00FFu, 0x0000FFFFu, 0xFFFFFFFFu}, true);
        mWhite = Texture(2, 2, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, true);
        mGrey = Texture(2, 2, {0x606060FFu, 0x606060FFu, 0x606060FFu, 0x606060FFu}, true);
        // A mip-mapped minifying filter leaves a texture without mip levels
        // incomplete (it samples as black); a linear magnifying filter blends
        // the texels of a sprite drawn larger than its texture.
        glGenSamplers(kSamplerUnits, mMipmapped);
        glGenSamplers(kSamplerUnits, mLinear);
        for (int i = 0; i < kSamplerUnits; ++i) {
            glSamplerParameteri(mMipmapped[i], GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
            glSamplerParameteri(mLinear[i], GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        }
    }

    void TearDown() override
    {
        ResetHostState();
        glDeleteSamplers(kSamplerUnits, mMipmapped);
        glDeleteSamplers(kSamplerUnits, mLinear);
        DeviceTest::TearDown();
    }

    static void ResetHostState()
    {
        for (int unit = 0; unit < kSamplerUnits; ++unit)
            glBindSampler(static_cast<GLuint>(unit), 0);
        glDisable(GL_COLOR_LOGIC_OP);
        glLogicOp(GL_COPY);
        glDisable(GL_RASTERIZER_DISCARD);
        glDisable(GL_PRIMITIVE_RESTART);
        glPrimitiveRestartIndex(0);
        glActiveTexture(GL_TEXTURE0);
        glDisable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDisable(GL_STENCIL_TEST);
        glStencilFunc(GL_ALWAYS, 0, 0xFF);
        glDisable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
        glDisable(GL_ALPHA_TEST);
        glAlphaFunc(GL_ALWAYS, 0.0f);
        glDisable(GL_POLYGON_STIPPLE);
        const std::vector<GLubyte> solid(128, 0xFF);
        glPolygonStipple(solid.data());
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }

    // The host's depth buffers (its framebuffer's and a render target's)
    // cleared to 0 and its stencil buffers to 0, so that a host's depth test
    // of GL_LESS or stencil test of GL_EQUAL 1 passes nothing.
    static void ClearDepthAndStencil(std::initializer_list<GLuint> framebuffers)
    {
        GLint bound = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
        glClearDepth(0.0);
        glClearStencil(0);
        for (GLuint framebuffer : framebuffers) {
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        }
        glClearDepth(1.0);
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    }

    // Every channel, whatever colour mask the host left.
    static void Clear()
    {
        GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glColorMask(mask[0], mask[1], mask[2], mask[3]);
    }

    // The colour buffer of a framebuffer as HostFramebuffer::ReadPixels
    // gives it: bottom row first, 0xRRGGBBAA words.
    std::vector<std::uint32_t> PixelsOf(GLuint framebuffer)
    {
        std::vector<GLubyte> bytes(static_cast<std::size_t>(kWidth) * kHeight * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, host().framebuffer());
        std::vector<std::uint32_t> pixels(bytes.size() / 4);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = (std::uint32_t(bytes[4 * i]) << 24) | (std::uint32_t(bytes[4 * i + 1]) << 16) |
                        (std::uint32_t(bytes[4 * i + 2]) << 8) | bytes[4 * i + 3];
        return pixels;
    }

    void PlainLayer(const Rect& r) { Quad(mColours, r); }
    // The colours through a mask of the top half of r.
    void AlphaMask(const Rect& r)
    {
        device().SetMaskMode(MASK_MODE_ALPHA_BUFFER);
        device().BeginCreateMask(0);
        device().PrepareInnerMask(0);
        Quad(mWhite, Rect(r.left, r.top, r.right, (r.top + r.bottom) / 2.0f));
        device().EndCreateMask(0);
        Quad(mColours, r);
        device().ClearMask();
    }
    // The colours through a stencil mask of the left half of r.
    void StencilMask(const Rect& r)
    {
        device().SetMaskMode(MASK_MODE_STENCIL);
        device().BeginCreateMask(0);
        device().PrepareInnerMask(0);
        Quad(mWhite, Rect(r.left, r.top, (r.left + r.right) / 2.0f, r.bottom));
        device().EndCreateMask(1);
        Quad(mColours, r);
        device().ClearMask();
    }
    // Grey lightens what lies under it.
    void BlendEffect(const Rect& r)
    {
        device().SetBlendMode(BLEND_MODE_LIGHTEN, 0.0f);
        device().SetBlendBounds(r);
        Quad(mGrey, r);
        device().SetBlendMode(BLEND_MODE_NORMAL, 0.0f);
    }

    GLuint mMipmapped[kSamplerUnits] = {};
    GLuint mLinear[kSamplerUnits] = {};

private:
    MOGLTexture* mColours = nullptr;
    MOGLTexture* mWhite = nullptr;
    MOGLTexture* mGrey = nullptr;
};

// Host state that would change the library's pixels: a frame of a plain
// layer, an alpha mask and a blend-buffer effect draws the same pixels as
// without it, and the host finds it as it left it (the README: the sampler
// objects of units 0, 1 and 2, the logic operation, rasterizer discard and
// primitive restart are set aside and given back).
TEST_F(HostDrawStateTest, HostStateThatWouldChangeTheLibrarysPixelsIsSetAsideAndGivenBack)
{
    const auto drawFrame = [&] {
        BeginFrame();
        PlainLayer(Rect(-32.0f, -32.0f, 0.0f, 32.0f));
        // Only the top right quarter shows.
        AlphaMask(Rect(0.0f, -32.0f, 32.0f, 32.0f));
        BlendEffect(Rect(-16.0f, -16.0f, 16.0f, 16.0f));
        EndFrame();
    };
    OglLines lines;
    Clear();
    drawFrame();
    const std::vector<std::uint32_t> expected = host().ReadPixels();
    EXPECT_EQ(At(expected, 4, 4), 0xFF0000FFu);
    EXPECT_EQ(At(expected, 60, 4), 0x00FF00FFu);
    EXPECT_EQ(At(expected, 60, 60), 0u);
    EXPECT_EQ(At(expected, 20, 20) >> 8, 0x60FF60u);
    EXPECT_EQ(At(expected, 44, 44) >> 8, 0x606060u);

    struct HostCase {
        const char* name;
        std::function<void()> set;
    };
    const auto bindSamplers = [&](std::vector<int> units) {
        return [this, units] {
            for (int unit : units)
                glBindSampler(static_cast<GLuint>(unit), mMipmapped[unit]);
        };
    };
    const HostCase cases[] = {
        {"a sampler on unit 0", bindSamplers({0})},
        {"a sampler on unit 1", bindSamplers({1})},
        {"a sampler on unit 2", bindSamplers({2})},
        {"a sampler on each of units 0, 1 and 2", bindSamplers({0, 1, 2})},
        {"a logic operation",
         [] {
             glEnable(GL_COLOR_LOGIC_OP);
             glLogicOp(GL_COPY_INVERTED);
         }},
        {"rasterizer discard", [] { glEnable(GL_RASTERIZER_DISCARD); }},
        {"primitive restart at index 0", [] { glEnable(GL_PRIMITIVE_RESTART); }},
    };
    const std::vector<StateItem> given = SetAside(kSamplerUnits);
    const Snapshot defaults = Take(given);
    for (const HostCase& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        c.set();
        const Snapshot before = Take(given);
        ASSERT_NE(before, defaults);
        drawFrame();
        const Snapshot after = Take(given);
        for (std::size_t i = 0; i < given.size(); ++i)
            EXPECT_EQ(after[i], before[i]) << given[i].name;
        ResetHostState();
        const std::vector<std::uint32_t> pixels = host().ReadPixels();
        std::size_t differing = 0;
        for (std::size_t i = 0; i < pixels.size(); ++i)
            differing += pixels[i] != expected[i] ? 1 : 0;
        EXPECT_EQ(differing, 0u);
    }
    EXPECT_TRUE(lines.errors().empty()) << lines.errors()[0];
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
}

// Host state that drops, moves or masks every pixel the library draws (a
// depth test and a stencil test that pass nothing, culling of both faces, a
// clip control of depth zero to one or with an upper left origin, a colour
// mask with every channel off or only some, and the compatibility context's
// alpha test and polygon stipple) around each kind of frame: each draws what
// it draws at GL's defaults, and the host finds its state as it left it.
TEST_F(HostDrawStateTest, EveryKindOfFrameDrawsWithoutTheHostsTestsClipControlAndColourMask)
{
    HostRenderTarget target(kWidth, kHeight);
    ASSERT_TRUE(target.complete());
    // Textures keep their pixels for the upload after a recovered context.
    device().SetContextRecoveryMode(CONTEXT_RECOVERY_KEEP_PIXELS);
    const Rect r(-24.0f, -24.0f, 24.0f, 20.0f);
    struct FrameKind {
        const char* name;
        bool intoTarget;
        bool recovered;
        std::function<void()> draw;
    };
    const FrameKind kinds[] = {
        {"a plain layer", false, false, [&] { PlainLayer(r); }},
        {"a stencil mask", false, false, [&] { StencilMask(r); }},
        {"an alpha-buffer mask", false, false, [&] { AlphaMask(r); }},
        {"a blend-buffer effect", false, false,
         [&] {
             PlainLayer(r);
             BlendEffect(Rect(-16.0f, -16.0f, 16.0f, 16.0f));
         }},
        {"into a host render target", true, false, [&] { PlainLayer(r); }},
        {"the upload after a recovered context", false, true, [&] { PlainLayer(r); }},
    };
    struct HostCase {
        const char* name;
        std::function<void()> set;
    };
    const HostCase cases[] = {
        {"a depth test of GL_LESS over depth 0",
         [] {
             glEnable(GL_DEPTH_TEST);
             glDepthFunc(GL_LESS);
         }},
        {"a stencil test of GL_EQUAL 1 over stencil 0",
         [] {
             glEnable(GL_STENCIL_TEST);
             glStencilFunc(GL_EQUAL, 1, 0xFF);
         }},
        {"culling of both faces",
         [] {
             glEnable(GL_CULL_FACE);
             glCullFace(GL_FRONT_AND_BACK);
         }},
        {"clip depth from zero to one", [] { glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE); }},
        {"an upper left clip origin", [] { glClipControl(GL_UPPER_LEFT, GL_NEGATIVE_ONE_TO_ONE); }},
        {"a colour mask with every channel off", [] { glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE); }},
        {"a colour mask with red and alpha off", [] { glColorMask(GL_FALSE, GL_TRUE, GL_TRUE, GL_FALSE); }},
        {"an alpha test that passes nothing",
         [] {
             glEnable(GL_ALPHA_TEST);
             glAlphaFunc(GL_NEVER, 0.0f);
         }},
        {"an empty polygon stipple",
         [] {
             const std::vector<GLubyte> empty(128, 0);
             glPolygonStipple(empty.data());
             glEnable(GL_POLYGON_STIPPLE);
         }},
    };
    const std::vector<StateItem> given = SetAside(kSamplerUnits);
    OglLines lines;
    for (const FrameKind& kind : kinds) {
        const auto drawFrame = [&] {
            for (GLuint framebuffer : {target.framebuffer(), host().framebuffer()}) {
                glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
                Clear();
            }
            ClearDepthAndStencil({target.framebuffer(), host().framebuffer()});
            if (kind.recovered)
                device().RecoverContext();
            if (kind.intoTarget)
                device().SetRenderTarget(target.texture(), target.framebuffer(), target.renderbuffer());
            const Rect clip = BeginFrame();
            kind.draw();
            device().SetClipRect(clip);
            EndFrame();
            device().SetRenderTarget(0, 0, 0);
        };
        const auto readBack = [&] { return PixelsOf(kind.intoTarget ? target.framebuffer() : host().framebuffer()); };
        drawFrame();
        const std::vector<std::uint32_t> expected = readBack();
        // Red in the top left quarter of the layer, flipped by nothing.
        ASSERT_EQ(At(expected, 32 - 20, 32 - 20), 0xFF0000FFu) << kind.name;
        for (const HostCase& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ", " + c.name);
            c.set();
            const Snapshot before = Take(given);
            drawFrame();
            const Snapshot after = Take(given);
            for (std::size_t i = 0; i < given.size(); ++i)
                EXPECT_EQ(after[i], before[i]) << given[i].name;
            ResetHostState();
            const std::vector<std::uint32_t> pixels = readBack();
            std::size_t differing = 0;
            for (std::size_t i = 0; i < pixels.size(); ++i)
                differing += pixels[i] != expected[i] ? 1 : 0;
            EXPECT_EQ(differing, 0u);
            EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
        }
    }
    device().SetContextRecoveryMode(CONTEXT_RECOVERY_NONE);
    EXPECT_TRUE(lines.errors().empty()) << lines.errors()[0];
}

// Random host states (samplers of either kind on any of units 0, 1 and 2,
// the switches, tests, clip control and colour mask a frame sets aside, any
// unit active)
// around random frames of plain layers, stencil and alpha masks and
// blend-buffer effects, some into a host render target: each frame draws
// what it draws at GL's defaults, and the host finds its state as it left
// it, the textures of the units beyond the library's among it.
TEST_F(HostDrawStateTest, RandomHostStatesAroundRandomFrames)
{
    HostRenderTarget target(kWidth, kHeight);
    ASSERT_TRUE(target.complete());
    std::mt19937 random(39);
    const auto chance = [&random] { return std::uniform_int_distribution<int>(0, 1)(random) == 1; };
    const auto between = [&random](int low, int high) {
        return static_cast<float>(std::uniform_int_distribution<int>(low, high)(random));
    };
    std::vector<StateItem> given = SetAside(kSamplerUnits);
    const std::vector<StateItem> beyond = UnitsBeyondTheLibrarys();
    given.insert(given.end(), beyond.begin(), beyond.end());
    OglLines lines;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<std::function<void()>> pieces;
        const int count = std::uniform_int_distribution<int>(1, 4)(random);
        for (int i = 0; i < count; ++i) {
            const float x = between(-40, 24);
            const float y = between(-40, 24);
            const Rect r(x, y, x + between(4, 40), y + between(4, 40));
            switch (std::uniform_int_distribution<int>(0, 3)(random)) {
            case 0:
                pieces.push_back([this, r] { PlainLayer(r); });
                break;
            case 1:
                pieces.push_back([this, r] { AlphaMask(r); });
                break;
            case 2:
                pieces.push_back([this, r] { StencilMask(r); });
                break;
            default:
                pieces.push_back([this, r] { BlendEffect(r); });
                break;
            }
        }
        const bool intoTarget = chance();
        const auto drawFrame = [&] {
            glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
            Clear();
            glBindFramebuffer(GL_FRAMEBUFFER, host().framebuffer());
            Clear();
            ClearDepthAndStencil({target.framebuffer(), host().framebuffer()});
            if (intoTarget)
                device().SetRenderTarget(target.texture(), target.framebuffer(), target.renderbuffer());
            const Rect clip = BeginFrame();
            for (const std::function<void()>& piece : pieces)
                piece();
            device().SetClipRect(clip);
            EndFrame();
            device().SetRenderTarget(0, 0, 0);
        };
        const auto readBack = [&] { return PixelsOf(intoTarget ? target.framebuffer() : host().framebuffer()); };
        drawFrame();
        const std::vector<std::uint32_t> expected = readBack();

        for (int unit = 0; unit < kSamplerUnits; ++unit) {
            if (chance())
                glBindSampler(static_cast<GLuint>(unit), chance() ? mMipmapped[unit] : mLinear[unit]);
        }
        if (chance()) {
            glEnable(GL_COLOR_LOGIC_OP);
            glLogicOp(chance() ? GL_XOR : GL_COPY_INVERTED);
        }
        if (chance())
            glEnable(GL_RASTERIZER_DISCARD);
        if (chance()) {
            glEnable(GL_PRIMITIVE_RESTART);
            glPrimitiveRestartIndex(static_cast<GLuint>(std::uniform_int_distribution<int>(0, 3)(random)));
        }
        if (chance()) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(chance() ? GL_LESS : GL_NEVER);
        }
        if (chance()) {
            glEnable(GL_STENCIL_TEST);
            glStencilFunc(chance() ? GL_EQUAL : GL_NEVER, 1, 0xFF);
        }
        if (chance()) {
            glEnable(GL_CULL_FACE);
            glCullFace(chance() ? GL_BACK : GL_FRONT_AND_BACK);
        }
        if (chance())
            glClipControl(chance() ? GL_UPPER_LEFT : GL_LOWER_LEFT, chance() ? GL_ZERO_TO_ONE : GL_NEGATIVE_ONE_TO_ONE);
        if (chance()) {
            GLboolean mask[4];
            for (GLboolean& channel : mask)
                channel = chance() ? GL_TRUE : GL_FALSE;
            glColorMask(mask[0], mask[1], mask[2], mask[3]);
        }
        if (chance()) {
            glEnable(GL_ALPHA_TEST);
            glAlphaFunc(GL_NEVER, 0.0f);
        }
        if (chance()) {
            const std::vector<GLubyte> empty(128, 0);
            glPolygonStipple(empty.data());
            glEnable(GL_POLYGON_STIPPLE);
        }
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + std::uniform_int_distribution<int>(0, 7)(random)));
        const Snapshot before = Take(given);
        drawFrame();
        const Snapshot after = Take(given);
        for (std::size_t i = 0; i < given.size(); ++i)
            EXPECT_EQ(after[i], before[i]) << given[i].name;
        ResetHostState();
        EXPECT_TRUE(readBack() == expected);
    }
    EXPECT_TRUE(lines.errors().empty()) << lines.errors()[0];
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
}

// Random viewports, host scissor boxes and clips around random frames on a
// host framebuffer larger than the screen: outside the viewport, and outside
// the host's scissor box when its test is on, every colour and stencil value
// stays as the host left it.
TEST_F(HostDrawStateTest, RandomViewportsAndScissorBoxesKeepEveryFrameWithinItsArea)
{
    constexpr int kHostWidth = 96;
    constexpr int kHostHeight = 80;
    constexpr GLubyte kHostStencil = 0x5A;
    constexpr std::uint32_t kHostColour = 0x336699FFu;
    HostFramebuffer big(kHostWidth, kHostHeight);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    std::mt19937 random(51);
    const auto between = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const auto model = [&] { return static_cast<float>(between(-40, 40)); };
    OglLines lines;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
        glClearStencil(kHostStencil);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        const GlBox viewport = {between(-24, 48), between(-24, 40), between(8, 96), between(8, 96)};
        // A third of the boxes hold the whole screen (the bottom left 64 x 64).
        const bool aroundScreen = between(0, 2) == 0;
        const GlBox scissor = {aroundScreen ? between(-8, 0) : between(-8, 90),
                             aroundScreen ? between(-8, 0) : between(-8, 76),
                             aroundScreen ? between(72, 96) : between(0, 96),
                             aroundScreen ? between(72, 80) : between(0, 80)};
        const bool scissorTest = between(0, 1) == 1;
        glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
        glScissor(scissor.x, scissor.y, scissor.width, scissor.height);
        if (scissorTest)
            glEnable(GL_SCISSOR_TEST);

        const Rect first = BeginFrame();
        for (int piece = between(1, 5); piece > 0; --piece) {
            float x = model();
            float y = model();
            const Rect r(x, y, x + static_cast<float>(between(4, 48)), y + static_cast<float>(between(4, 48)));
            switch (between(0, 4)) {
            case 0: PlainLayer(r); break;
            case 1: AlphaMask(r); break;
            case 2: StencilMask(r); break;
            case 3: BlendEffect(r); break;
            default:
                // A clip of the render pass's, in screen pixels.
                x = static_cast<float>(between(-16, 72));
                y = static_cast<float>(between(-16, 72));
                device().SetClipRect(Rect(x, y, x + static_cast<float>(between(0, 80)),
                                          y + static_cast<float>(between(0, 80))));
                break;
            }
        }
        device().SetClipRect(first);
        EndFrame();
        glDisable(GL_SCISSOR_TEST);

        const std::vector<std::uint8_t> stencil = big.ReadStencil();
        const std::vector<std::uint32_t> colour = big.ReadPixels();
        int stencilLost = 0;
        int colourDrawn = 0;
        for (int y = 0; y < kHostHeight; ++y) {
            for (int x = 0; x < kHostWidth; ++x) {
                if (viewport.Holds(x, y) && (!scissorTest || scissor.Holds(x, y)))
                    continue;
                const std::size_t i = static_cast<std::size_t>(y) * kHostWidth + x;
                stencilLost += stencil[i] != kHostStencil ? 1 : 0;
                colourDrawn += colour[i] != kHostColour ? 1 : 0;
            }
        }
        EXPECT_EQ(stencilLost, 0);
        EXPECT_EQ(colourDrawn, 0);
        EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
    }
    EXPECT_TRUE(lines.errors().empty()) << lines.errors()[0];
    glViewport(0, 0, kWidth, kHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, host().framebuffer());
}

}  // namespace
}  // namespace orvel_test
