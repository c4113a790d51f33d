// The motion device: the host's state around a frame, meshes as strips and
// their batches, the blend buffer under a draw, refusals, the singleton.
#include <cmath>
#include <cstddef>
#include <limits>

#include "DeviceFixture.h"
#include "ogl/BlendModes.h"
#include "support/FailingPair.h"

namespace orvel_test {
namespace {

// Reads a four-value GL state such as GL_VIEWPORT or GL_SCISSOR_BOX, in GL's order of x, y, width
// and height.
std::array<GLint, 4> Box(GLenum name)
{
    std::array<GLint, 4> box{};
    glGetIntegerv(name, box.data());
    return box;
}

TEST_F(DeviceTest, AFrameHandsBackEveryBindingOfTheHost)
{
    // The host: draws into A, reads from B (all red), its own renderbuffer,
    // vertex array, array buffer and element buffer.
    const GLuint a = host().framebuffer();
    // B is all red, so any read from the read framebuffer during the frame would show up as red in
    // A.
    HostFramebuffer b(kWidth, kHeight);
    b.WritePixels(std::vector<std::uint32_t>(kWidth * kHeight, 0xFF0000FFu));
    GLuint renderbuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    GLuint vertexArray = 0;
    GLuint buffers[2] = {0, 0};
    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(2, buffers);
    MOGLTexture* white = Texture(1, 1, {0xFFFFFFFFu}, true);
    MOGLTexture* black = Texture(1, 1, {0x000000FFu}, true);

    // One pass with the host's scissor test on and one with it off; the clip BeginFrame returns
    // and the state handed back must follow each.
    for (bool scissor : {true, false}) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, a);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, b.framebuffer());
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        glBindVertexArray(vertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        glViewport(0, 0, 64, 64);
        glScissor(4, 8, 40, 20);
        if (scissor)
            glEnable(GL_SCISSOR_TEST);
        else
            glDisable(GL_SCISSOR_TEST);
        // The clear runs with the scissor test off so all of A starts as transparent black; the
        // host's scissor setting is then put back.
        glClearColor(0, 0, 0, 0);
        glDisable(GL_SCISSOR_TEST);
        glClear(GL_COLOR_BUFFER_BIT);
        if (scissor)
            glEnable(GL_SCISSOR_TEST);

        OglLines lines;
        // BeginFrame returns the clip in screen pixels with y down: the host's scissor box when
        // its test is on, else the whole 64 x 64 viewport.
        const Rect clip = BeginFrame();
        // GL's box (4, 8, 40, 20) has y upward: rows 36..55 from the top.
        const Rect expected = scissor ? Rect(4.0f, 36.0f, 44.0f, 56.0f) : Rect(0.0f, 0.0f, 64.0f, 64.0f);
        EXPECT_EQ(clip.left, expected.left);
        EXPECT_EQ(clip.top, expected.top);
        EXPECT_EQ(clip.right, expected.right);
        EXPECT_EQ(clip.bottom, expected.bottom);

        // The inner item covers model y 0..32, screen rows 32..63, so the white quad that follows
        // lands only there.
        device().SetMaskMode(MASK_MODE_STENCIL);
        device().BeginCreateMask(0);
        device().PrepareInnerMask(0);
        Quad(white, Rect(-32.0f, 0.0f, 32.0f, 32.0f));
        device().EndCreateMask(1);
        Quad(white, Rect(-32.0f, -32.0f, 32.0f, 32.0f));  // only the masked bottom half
        device().ClearMask();
        // A lighten draw of black over screen (10, 40)-(30, 50): the screen
        // under it is A's own, never B's red.
        device().SetBlendMode(BLEND_MODE_LIGHTEN, 0.0f);
        device().SetBlendBounds(Rect(-22.0f, 8.0f, -2.0f, 18.0f));
        Quad(black, Rect(-22.0f, 8.0f, -2.0f, 18.0f));
        device().SetBlendMode(BLEND_MODE_NORMAL, 0.0f);
        // A normal white quad over screen (0, 0)-(4, 4) in the top left, which pixel (1, 1)
        // checks.
        Quad(white, Rect(-32.0f, -32.0f, -28.0f, -28.0f));
        device().SetClipRect(clip);
        EndFrame();

        // Every binding, both boxes and the scissor switch set before the frame must read the same
        // after it.
        EXPECT_EQ(static_cast<GLuint>(GlInteger(GL_DRAW_FRAMEBUFFER_BINDING)), a);
        EXPECT_EQ(static_cast<GLuint>(GlInteger(GL_READ_FRAMEBUFFER_BINDING)), b.framebuffer());
        EXPECT_EQ(static_cast<GLuint>(GlInteger(GL_RENDERBUFFER_BINDING)), renderbuffer);
        EXPECT_EQ(static_cast<GLuint>(GlInteger(GL_VERTEX_ARRAY_BINDING)), vertexArray);
        EXPECT_EQ(static_cast<GLuint>(GlInteger(GL_ARRAY_BUFFER_BINDING)), buffers[0]);
        EXPECT_EQ(static_cast<GLuint>(GlInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING)), buffers[1]);
        EXPECT_EQ(Box(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 64, 64}));
        EXPECT_EQ(Box(GL_SCISSOR_BOX), (std::array<GLint, 4>{4, 8, 40, 20}));
        EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), scissor ? GL_TRUE : GL_FALSE);
        EXPECT_TRUE(lines.errors().empty()) << lines.errors()[0];
        EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));

        const std::vector<std::uint32_t> pixels = host().ReadPixels();
        const auto inClip = [&](int x, int y) {
            return x >= expected.left && x < expected.right && y >= expected.top && y < expected.bottom;
        };
        // Pixel (20, 45) is in the masked half and under the lighten quad: lightening white with
        // black keeps it white, and with the scissor on it lies within 4..44 by 36..56.
        EXPECT_EQ(At(pixels, 20, 45), inClip(20, 45) ? 0xFFFFFFFFu : 0u) << "lighten over A's white";
        EXPECT_EQ(At(pixels, 20, 20), 0u) << "outside the mask";
        // Pixel (1, 1) is under the small quad; with the scissor on, x 1 is left of 4 and stays
        // black.
        EXPECT_EQ(At(pixels, 1, 1), inClip(1, 1) ? 0xFFFFFFFFu : 0u);
        EXPECT_EQ(At(pixels, 2, 60), inClip(2, 60) ? 0xFFFFFFFFu : 0u) << "the masked half, inside the clip";
    }
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteBuffers(2, buffers);
    glDeleteRenderbuffers(1, &renderbuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, host().framebuffer());
}

TEST_F(DeviceTest, MeshesOfOneTextureAreOneStrip)
{
    MOGLTexture* white = Texture(1, 1, {0xFFFFFFFFu});
    BeginFrame();
    Quad(white, Rect(-30.0f, -30.0f, -20.0f, -20.0f));
    Quad(white, Rect(10.0f, 10.0f, 20.0f, 20.0f));
    // Each one-cell mesh is 0, 2, 1, 3; the join repeats the last index and
    // the first of the next mesh.
    const std::vector<std::uint16_t> joined = {0, 2, 1, 3, 3, 4, 4, 6, 5, 7};
    // Both quads use one texture, so they share one pending batch, whose indices are read before
    // EndFrame flushes it.
    EXPECT_EQ(std::vector<std::uint16_t>(device().GetBatchIndices().begin(), device().GetBatchIndices().end()),
              joined);
    EndFrame();
    // Two quads, one strip, one draw call.
    EXPECT_EQ(gOGLCounters.drawCalls, 1u);
    const std::vector<std::uint32_t> pixels = host().ReadPixels();
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Model -30..-20 on the 64-pixel screen with its origin at the centre is pixels 2..12;
            // model 10..20 is 42..52.
            const bool first = x >= 2 && x < 12 && y >= 2 && y < 12;
            const bool second = x >= 42 && x < 52 && y >= 42 && y < 52;
            ASSERT_EQ(At(pixels, x, y), first || second ? 0xFFFFFFFFu : 0u) << x << "," << y;
        }
    }

    // A 2 x 2 grid: one strip over both row pairs.
    BeginFrame();
    // Nine points of a 3 x 3 grid, row by row: point i sits at (i % 3, i / 3).
    Vec2f grid[9];
    for (int i = 0; i < 9; ++i)
        grid[i] = Vec2f(static_cast<float>(i % 3), static_cast<float>(i / 3));
    const std::uint32_t colors[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    device().RenderMesh(white, 0, grid, 9, 0.0f, colors, 0.0f, 0.0f, 1.0f, 1.0f, 2, 2, 0);
    // The first row pair runs 0,3,1,4,2,5; the strip repeats 5 and 3 to join the second pair
    // through degenerate triangles, then runs 3,6,4,7,5,8.
    EXPECT_EQ(std::vector<std::uint16_t>(device().GetBatchIndices().begin(), device().GetBatchIndices().end()),
              (std::vector<std::uint16_t>{0, 3, 1, 4, 2, 5, 5, 3, 3, 6, 4, 7, 5, 8}));
    EndFrame();
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
}

TEST_F(DeviceTest, BatchesStayWithinSixteenBitIndices)
{
    // Two meshes of 200 x 200 cells: 40,401 vertices each, 80,802 together.
    MOGLTexture* white = Texture(1, 1, {0xFFFFFFFFu});
    const int cells = 200;
    const int side = cells + 1;
    const std::uint32_t colors[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    BeginFrame();
    for (float left : {-30.0f, 2.0f}) {
        std::vector<Vec2f> points;
        for (int j = 0; j < side; ++j) {
            for (int i = 0; i < side; ++i)
                points.emplace_back(left + 28.0f * i / cells, -30.0f + 60.0f * j / cells);
        }
        device().RenderMesh(white, 0, points.data(), points.size(), 0.0f, colors, 0.0f, 0.0f, 1.0f, 1.0f, cells,
                            cells, 0);
    }
    EndFrame();
    // Together the meshes have 80,802 vertices, more than the 65,536 a 16-bit index can reach, so
    // the second mesh goes into a second batch and a second draw.
    EXPECT_EQ(gOGLCounters.drawCalls, 2u);
    const std::vector<std::uint32_t> pixels = host().ReadPixels();
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const bool inside = y >= 2 && y < 62 && ((x >= 2 && x < 30) || (x >= 34 && x < 62));
            ASSERT_EQ(At(pixels, x, y), inside ? 0xFFFFFFFFu : 0u) << x << "," << y;
        }
    }
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
}

TEST_F(DeviceTest, MeshesFromBadDataAreRefused)
{
    MOGLTexture* white = Texture(1, 1, {0xFFFFFFFFu});
    const Vec2f points[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const std::uint32_t colors[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    OglLines lines;
    BeginFrame();
    // Each case names the assertion line it must log; the null texture is refused without a line.
    struct Case {
        MOGLTexture* tex;
        std::size_t points;
        int tw;
        int th;
        const char* line;
    } cases[] = {
        {white, 4, 0, 1, "assert(tw > 0 && th > 0)"},
        {white, 4, 1, -5, "assert(tw > 0 && th > 0)"},
        {white, 4, 255, 1, "assert(w < 256 && h < 256)"},
        {white, 4, 1, 100000, "assert(w < 256 && h < 256)"},
        {white, 3, 1, 1, "assert(points hold (tw + 1) x (th + 1))"},
        {white, 4, 2, 1, "assert(points hold (tw + 1) x (th + 1))"},
        {nullptr, 4, 1, 1, nullptr},
    };
    for (const Case& c : cases) {
        const size_t before = lines.lines().size();
        device().RenderMesh(c.tex, 0, points, c.points, 0.0f, colors, 0.0f, 0.0f, 1.0f, 1.0f, c.tw, c.th, 0);
        // Every refusal leaves the batch without vertices.
        EXPECT_EQ(device().GetBatchVertexCount(), 0u) << c.tw << "x" << c.th;
        if (c.line != nullptr)
            EXPECT_TRUE(lines.has(c.line)) << c.line;
        else
            EXPECT_EQ(lines.lines().size(), before);
    }
    // Blend parameters that are no numbers are drawn as 0.
    device().SetBlendMode(BLEND_MODE_BLUR, std::numeric_limits<float>::quiet_NaN());
    device().SetBlendMode(BLEND_MODE_MOSAIC, -std::numeric_limits<float>::infinity());
    device().SetBlendBounds(Rect(std::nanf(""), 0.0f, 10.0f, 10.0f));
    Quad(white, Rect(-32.0f, -32.0f, 32.0f, 32.0f));
    EndFrame();
    // The NaN and infinite blend parameters still draw the quad in one call and log nothing.
    EXPECT_EQ(gOGLCounters.drawCalls, 1u);
    EXPECT_TRUE(lines.errors().empty());
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
}

TEST_F(DeviceTest, ABatchLeftAfterTheFrameIsDrawnInABracketOfItsOwn)
{
    // A host driving the device directly closes the sprite frame before the
    // device's: the pending batch must neither be lost nor touch the host's
    // vertex array.
    GLuint vertexArray = 0;
    GLuint elements = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glGenBuffers(1, &elements);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, elements);
    // The host's element buffer holds known indices, so a write of the device's indices into it
    // would show.
    const std::uint16_t hostIndices[3] = {7, 8, 9};
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof hostIndices, hostIndices, GL_STATIC_DRAW);
    MOGLTexture* white = Texture(1, 1, {0xFFFFFFFFu});
    BeginFrame();
    Quad(white, Rect(-32.0f, -32.0f, 32.0f, 32.0f));
    // Ending the sprite draw first leaves the quad pending; AfterRender must still draw it and put
    // the host's bindings back.
    MOGLShader::EndDraw();
    device().AfterRender();
    EXPECT_EQ(host().Pixel(10, 10), 0xFFFFFFFFu);
    EXPECT_EQ(static_cast<GLuint>(GlInteger(GL_VERTEX_ARRAY_BINDING)), vertexArray);
    EXPECT_EQ(static_cast<GLuint>(GlInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING)), elements);
    std::uint16_t kept[3] = {0, 0, 0};
    // The host's indices are unchanged.
    glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, sizeof kept, kept);
    EXPECT_EQ(kept[0], 7);
    EXPECT_EQ(kept[2], 9);
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteBuffers(1, &elements);
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
}

TEST_F(DeviceTest, TheSingletonCountsItsReferences)
{
    OglLines lines;
    // A second Initialize while the fixture's device lives logs an error and does not make a new
    // device.
    MMotionDevice::Initialize(MMotionDevice::InitParam{0});
    EXPECT_TRUE(lines.hasError("MMotionDevice already initialized.\n"));
    MMotionDevice* held = MMotionDevice::GetInstance();
    EXPECT_EQ(held, &device());
    // The fixture holds one reference; after the second Initialize and GetInstance the count reads
    // 2 and the increase is logged.
    EXPECT_EQ(held->GetRefCount(), 2);
    EXPECT_TRUE(lines.has("MMotionDevice inc ref count(2)\n"));
    // Finalize with a reference still held keeps both objects usable.
    MOGLBase* base = gOGLBase;
    // Finalize at a count of 2 logs the imbalance and leaves the device and the base in place.
    MMotionDevice::Finalize();
    EXPECT_TRUE(lines.hasError("unbalanced motion device ref count (2, must be 1)\n"));
    EXPECT_EQ(gMotionDevice, held);
    EXPECT_EQ(gOGLBase, base);
    // Release returns the new count.
    EXPECT_EQ(held->Release(), 1);
    EXPECT_TRUE(lines.has("MMotionDevice dec ref count(1)\n"));
    // At a count of 1 Finalize destroys the device and clears both globals.
    MMotionDevice::Finalize();
    EXPECT_TRUE(lines.has("MMotionDevice destruct\n"));
    EXPECT_EQ(gMotionDevice, nullptr);
    EXPECT_EQ(gOGLBase, nullptr);
    // GetInstance without a device returns null and logs the not-initialized line both as an error
    // and as a plain line.
    EXPECT_EQ(MMotionDevice::GetInstance(), nullptr);
    EXPECT_TRUE(lines.hasError("MMotionDevice has not been initialized yet\n"));
    EXPECT_TRUE(lines.has("MMotionDevice has not been initialized yet\n"));

    // The screen comes from the renderbuffer bound at creation.
    GLuint renderbuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 40, 30);
    // The device reads the screen size from the renderbuffer bound when it is created: 40 x 30
    // here.
    MMotionDevice::Initialize(MMotionDevice::InitParam{0});
    EXPECT_TRUE(lines.has("FrameBuffer Size=(40,30)\n"));
    EXPECT_TRUE(lines.has("MMotionDevice construct\n"));
    EXPECT_EQ(gOGLBase->GetScreenWidth(), 40u);
    EXPECT_EQ(gOGLBase->GetScreenHeight(), 30u);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(1, &renderbuffer);
}

TEST_F(DeviceTest, AfterARecoveredContextFramesDrawAgain)
{
    MOGLTexture* white = Texture(1, 1, {0xFFFFFFFFu});
    BeginFrame();
    Quad(white, Rect(-32.0f, -32.0f, 32.0f, 32.0f));
    EndFrame();
    const GLuint vertexArray = MOGLShader::VertexArray();
    // Mode 0: nothing happens.
    device().RecoverContext();
    EXPECT_EQ(MOGLShader::VertexArray(), vertexArray);
    // Mode 0 also keeps the compiled program info.
    EXPECT_NE(MOGLShader3DSprite2::GetProgramInfo(8), nullptr);

    // Mode 1 keeps the CPU images of textures uploaded from now on.
    device().SetContextRecoveryMode(CONTEXT_RECOVERY_KEEP_PIXELS);
    white = Texture(1, 1, {0xFFFFFFFFu});
    BeginFrame();
    Quad(white, Rect(-32.0f, -32.0f, 32.0f, 32.0f));
    EndFrame();
    // In keep-pixels mode recovery drops the shader vertex array and program info and marks the
    // texture dirty; the next frame rebuilds them and uploads white again from its kept image.
    device().RecoverContext();
    EXPECT_EQ(MOGLShader::VertexArray(), 0u);
    EXPECT_EQ(MOGLShader3DSprite2::GetProgramInfo(8), nullptr);
    EXPECT_TRUE(white->IsDirty());
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    OglLines lines;
    BeginFrame();
    Quad(white, Rect(-32.0f, -32.0f, 32.0f, 32.0f));
    EndFrame();
    EXPECT_TRUE(lines.errors().empty());
    EXPECT_NE(MOGLShader::VertexArray(), 0u);
    EXPECT_EQ(host().Pixel(5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
}


TEST_F(GlTest, ADeviceThatCannotBeAllocatedLeavesNoStateBehind)
{
    ASSERT_EQ(gMotionDevice, nullptr);
    ASSERT_EQ(gOGLBase, nullptr);
    // The pair can change only while no block taken through the table lives.
    ASSERT_EQ(liveHookBlocks(), 0u);
    // The hook pair can fail an allocation of one chosen size.
    ASSERT_TRUE(SetMemoryHooks(MemoryHooks{FailingPair::Alloc, FailingPair::Free}));
    {
        OglLines lines;
        // Setting failSize to the device's size makes that allocation fail; it reads 0 afterwards,
        // which shows the allocation was tried.
        FailingPair::failSize = sizeof(MMotionDevice);
        MMotionDevice::Initialize(MMotionDevice::InitParam{0});
        EXPECT_EQ(FailingPair::failSize, 0u);
        EXPECT_TRUE(lines.has("no motion device: no memory for it\n"));
        EXPECT_EQ(MMotionDevice::GetInstance(), nullptr);
        EXPECT_EQ(gOGLBase, nullptr);
        // No hook block is left live and no base exists, so the failed Initialize left nothing
        // partly built.
        EXPECT_EQ(liveHookBlocks(), 0u);

        // The table gives again: a device and a base of its own, as at first.
        MMotionDevice::Initialize(MMotionDevice::InitParam{0});
        ASSERT_NE(gMotionDevice, nullptr);
        EXPECT_NE(gOGLBase, nullptr);
        MMotionDevice::Finalize();
        EXPECT_EQ(gMotionDevice, nullptr);
        EXPECT_EQ(gOGLBase, nullptr);
    }
    EXPECT_EQ(liveHookBlocks(), 0u);
    // Null hooks go back to the default allocation once no hook block is live.
    EXPECT_TRUE(SetMemoryHooks(MemoryHooks{nullptr, nullptr}));
}

}  // namespace
}  // namespace orvel_test
