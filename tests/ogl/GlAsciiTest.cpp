// The debug text overlay: where glyphs land and what they write, the
// 256-character limit, skipped bytes, texts that are not formats, and the
// overlay's lifecycle.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "DebugTextCalls.h"
#include "OglFixture.h"
#include "orvel.h"
#include "ogl/GlAsciiFont.h"
#include "ogl/esShader.h"

namespace orvel_test {
namespace {

GLuint Bound(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return static_cast<GLuint>(value);
}

// The colour buffer filled with one colour.
void Fill(HostFramebuffer& host, std::uint32_t color)
{
    host.WritePixels(std::vector<std::uint32_t>(static_cast<size_t>(host.width()) * host.height(), color));
}

// Pixel (i, j) of glyph c, j counted from its top: white or transparent.
std::uint32_t GlyphPixel(unsigned char c, int i, int j)
{
    static unsigned char bits[GLASCII_FONT_BYTES];
    glAsciiFontBitmap(bits);
    return bits[(8 * (c / 16) + j) * 16 + c % 16] & (0x80 >> i) ? 0xFFFFFFFFu : 0u;
}

class GlAsciiTest : public GlTest {
protected:
    void TearDown() override
    {
        glAsciiFinalize();
        GlTest::TearDown();
    }

    // Screen pixel (x, y), y down.
    std::uint32_t At(const std::vector<std::uint32_t>& pixels, int x, int y) const
    {
        return pixels[static_cast<size_t>(kHeight - 1 - y) * kWidth + x];
    }

    // Cells (column, row) of 8 x 8 pixels each hold the glyph given, or are red.
    void ExpectCells(const std::vector<std::pair<std::pair<int, int>, unsigned char>>& glyphs)
    {
        const std::vector<std::uint32_t> pixels = host().ReadPixels();
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                std::uint32_t expected = 0xFF0000FFu;
                for (const auto& g : glyphs) {
                    if (x / 8 == g.first.first && y / 8 == g.first.second)
                        expected = GlyphPixel(g.second, x % 8, y % 8);
                }
                ASSERT_EQ(At(pixels, x, y), expected) << x << "," << y;
            }
        }
    }
};

TEST_F(GlAsciiTest, GlyphsFillTheirCellsOnly)
{
    // The host's vertex array and buffers come back after each draw.
    GLuint vertexArray = 0;
    GLuint buffers[2] = {0, 0};
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glEnable(GL_BLEND);

    OglLines lines;
    EXPECT_EQ(glAsciiInitialize(kWidth, kHeight), 0);
    Fill(host(), 0xFF0000FFu);
    EXPECT_EQ(glAsciiPutString(1.0f, 2.0f, 1.0f, "A"), 0);
    ExpectCells({{{1, 2}, 'A'}});
    // Glyph pixels of a printable character stay in the upper left 6 x 7.
    for (int j = 0; j < 8; ++j) {
        for (int i = 0; i < 8; ++i) {
            if (i >= 6 || j >= 7) {
                EXPECT_EQ(GlyphPixel('A', i, j), 0u) << i << "," << j;
            }
        }
    }

    // Bytes of 128 and above take no cell.
    Fill(host(), 0xFF0000FFu);
    glAsciiPutString(0.0f, 0.0f, 1.0f, "A\xE9" "B");
    ExpectCells({{{0, 0}, 'A'}, {{1, 0}, 'B'}});

    // The text is drawn as it is; only Printf formats.
    Fill(host(), 0xFF0000FFu);
    glAsciiPutString(0.0f, 7.0f, 1.0f, "%s%n");
    glAsciiPrintf(4.0f, 1.0f, 1.0f, "%d%%", 42);
    ExpectCells({{{0, 7}, '%'}, {{1, 7}, 's'}, {{2, 7}, '%'}, {{3, 7}, 'n'}, {{4, 1}, '4'}, {{5, 1}, '2'},
                 {{6, 1}, '%'}});

    EXPECT_EQ(Bound(GL_VERTEX_ARRAY_BINDING), vertexArray);
    EXPECT_EQ(Bound(GL_ARRAY_BUFFER_BINDING), buffers[0]);
    EXPECT_EQ(Bound(GL_ELEMENT_ARRAY_BUFFER_BINDING), buffers[1]);
    EXPECT_TRUE(lines.errors().empty()) << lines.errors()[0];
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteBuffers(2, buffers);
}

// A host with its own unpack state (alignment, row length, skips and a
// pixel-unpack buffer): the font is uploaded whole and the host finds its
// state as it left it. Finalising with another program current deletes the
// overlay's program and shaders without an error.
TEST_F(GlAsciiTest, TheHostsUnpackStateNeitherChangesNorSpoilsTheFont)
{
    GLuint unpackBuffer = 0;
    glGenBuffers(1, &unpackBuffer);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpackBuffer);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, 64, nullptr, GL_STATIC_DRAW);
    const std::pair<GLenum, GLint> host[] = {{GL_UNPACK_ALIGNMENT, 1},
                                             {GL_UNPACK_ROW_LENGTH, 100},
                                             {GL_UNPACK_SKIP_PIXELS, 3},
                                             {GL_UNPACK_SKIP_ROWS, 2}};
    for (const auto& p : host)
        glPixelStorei(p.first, p.second);

    OglLines lines;
    EXPECT_EQ(glAsciiInitialize(kWidth, kHeight), 0);
    for (const auto& p : host) {
        GLint value = 0;
        glGetIntegerv(p.first, &value);
        EXPECT_EQ(value, p.second) << std::hex << p.first;
    }
    EXPECT_EQ(Bound(GL_PIXEL_UNPACK_BUFFER_BINDING), unpackBuffer);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glDeleteBuffers(1, &unpackBuffer);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);

    Fill(this->host(), 0xFF0000FFu);
    glAsciiPutString(1.0f, 2.0f, 1.0f, "A");
    ExpectCells({{{1, 2}, 'A'}});
    EXPECT_TRUE(lines.errors().empty()) << lines.errors()[0];

    OglLines finalizing;
    const GLuint other = esLoadProgram("vs", "fs",
                                       "#version 150\nin vec4 p;\nvoid main() { gl_Position = p; }\n",
                                       "#version 150\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
    ASSERT_NE(other, 0u);
    glUseProgram(other);
    EXPECT_EQ(glAsciiFinalize(), 0);
    glUseProgram(0);
    glDeleteProgram(other);
    EXPECT_TRUE(finalizing.errors().empty()) << finalizing.errors()[0];
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
}

// Host state that would spoil or move the glyphs (a sampler object with a
// mip-mapped minifying filter on unit 0, which leaves the font incomplete, a
// logic operation, rasterizer discard, primitive restart at index 0, a depth
// test of GL_LESS over depth 0.3, back-face culling, a stencil test of
// GL_EQUAL 1 over stencil 0, a clip control of depth zero to one or of an
// upper left origin, a colour mask with every channel off or only red, a
// viewport of its own, an alpha test and polygon stipple that pass nothing):
// both calls draw the text as without it, and the host finds it as it left
// it.
TEST_F(GlAsciiTest, HostStateThatWouldSpoilTheGlyphsIsSetAsideAndGivenBack)
{
    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    const std::vector<GLubyte> emptyStipple(128, 0);
    const std::vector<GLubyte> solidStipple(128, 0xFF);
    struct HostCase {
        const char* name;
        std::function<void()> set;
        std::function<void()> reset;
    };
    const auto capability = [](GLenum cap) {
        return std::pair<std::function<void()>, std::function<void()>>([cap] { glEnable(cap); },
                                                                       [cap] { glDisable(cap); });
    };
    const auto logicOp = capability(GL_COLOR_LOGIC_OP);
    const auto discard = capability(GL_RASTERIZER_DISCARD);
    const auto restart = capability(GL_PRIMITIVE_RESTART);
    const auto depth = capability(GL_DEPTH_TEST);
    const auto stencil = capability(GL_STENCIL_TEST);
    const auto cull = capability(GL_CULL_FACE);
    const auto alpha = capability(GL_ALPHA_TEST);
    const HostCase cases[] = {
        {"a sampler on unit 0", [&] { glBindSampler(0, sampler); }, [] { glBindSampler(0, 0); }},
        {"a logic operation", logicOp.first, logicOp.second},
        {"rasterizer discard", discard.first, discard.second},
        {"primitive restart at index 0", restart.first, restart.second},
        {"a depth test of GL_LESS over depth 0.3", depth.first, depth.second},
        {"a stencil test of GL_EQUAL 1 over stencil 0", stencil.first, stencil.second},
        {"back-face culling", cull.first, cull.second},
        {"clip depth from zero to one", [] { glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE); },
         [] { glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE); }},
        {"an upper left clip origin", [] { glClipControl(GL_UPPER_LEFT, GL_NEGATIVE_ONE_TO_ONE); },
         [] { glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE); }},
        {"a colour mask with every channel off", [] { glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE); },
         [] { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); }},
        {"a colour mask with red off", [] { glColorMask(GL_FALSE, GL_TRUE, GL_TRUE, GL_TRUE); },
         [] { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); }},
        {"a viewport of 2, 3, 59, 57", [] { glViewport(2, 3, 59, 57); }, [] { glViewport(0, 0, kWidth, kHeight); }},
        {"an alpha test that passes nothing", alpha.first, alpha.second},
        {"an empty polygon stipple",
         [&] {
             glPolygonStipple(emptyStipple.data());
             glEnable(GL_POLYGON_STIPPLE);
         },
         [&] {
             glDisable(GL_POLYGON_STIPPLE);
             glPolygonStipple(solidStipple.data());
         }},
    };
    // The state each case changes, read as the host sees it.
    const auto hostState = [] {
        std::vector<GLint> v;
        for (GLenum cap : {GL_COLOR_LOGIC_OP, GL_RASTERIZER_DISCARD, GL_PRIMITIVE_RESTART, GL_DEPTH_TEST,
                           GL_STENCIL_TEST, GL_CULL_FACE, GL_ALPHA_TEST, GL_POLYGON_STIPPLE})
            v.push_back(glIsEnabled(cap));
        for (GLenum name : {GL_SAMPLER_BINDING, GL_LOGIC_OP_MODE, GL_DEPTH_FUNC, GL_STENCIL_FUNC, GL_STENCIL_REF,
                            GL_CULL_FACE_MODE, GL_CLIP_ORIGIN, GL_CLIP_DEPTH_MODE, GL_ALPHA_TEST_FUNC})
            v.push_back(static_cast<GLint>(Bound(name)));
        GLboolean mask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        v.insert(v.end(), mask, mask + 4);
        GLint viewport[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, viewport);
        v.insert(v.end(), viewport, viewport + 4);
        return v;
    };
    OglLines lines;
    EXPECT_EQ(glAsciiInitialize(kWidth, kHeight), 0);
    glLogicOp(GL_COPY_INVERTED);
    glPrimitiveRestartIndex(0);
    glDepthFunc(GL_LESS);
    glStencilFunc(GL_EQUAL, 1, 0xFF);
    glCullFace(GL_BACK);
    glAlphaFunc(GL_NEVER, 0.0f);
    glClearDepth(0.3);
    glClearStencil(0);
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    for (const DebugTextCall& call : kDebugTextCalls) {
        for (const HostCase& c : cases) {
            SCOPED_TRACE(std::string(call.name) + ", " + c.name);
            Fill(host(), 0xFF0000FFu);
            c.set();
            const std::vector<GLint> before = hostState();
            call.draw();
            EXPECT_EQ(hostState(), before);
            c.reset();
            ExpectCells({{{1, 2}, 'A'}});
        }
    }
    EXPECT_EQ(Bound(GL_LOGIC_OP_MODE), GLuint(GL_COPY_INVERTED));
    glLogicOp(GL_COPY);
    glDepthFunc(GL_LESS);
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
    glAlphaFunc(GL_ALWAYS, 0.0f);
    glClearDepth(1.0);
    glDeleteSamplers(1, &sampler);
    EXPECT_TRUE(lines.errors().empty()) << lines.errors()[0];
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlAsciiTest, NothingIsDrawnWithoutTextScreenOrOverlay)
{
    Fill(host(), 0xFF0000FFu);
    OglLines lines;
    glAsciiPutString(0.0f, 0.0f, 1.0f, "A");  // not initialised
    glAsciiInitialize(kWidth, kHeight);
    glAsciiPutString(0.0f, 0.0f, 1.0f, nullptr);
    glAsciiPrintf(0.0f, 0.0f, 1.0f, nullptr);
    glAsciiPutString(0.0f, 0.0f, 1.0f, "");
    glAsciiInitialize(0, kHeight);
    glAsciiPutString(0.0f, 0.0f, 1.0f, "A");
    glAsciiInitialize(kWidth, 0);
    glAsciiPutString(0.0f, 0.0f, 1.0f, "A");
    ExpectCells({});
    // A second size changes the layout: the overlay draws into a 32 x 32
    // viewport at the bottom left, where cell (1, 1) is 40 pixels from the top.
    glAsciiInitialize(kWidth / 2, kHeight / 2);
    glAsciiPutString(1.0f, 1.0f, 1.0f, "A");
    const std::vector<std::uint32_t> pixels = host().ReadPixels();
    for (int j = 0; j < 8; ++j) {
        for (int i = 0; i < 8; ++i)
            ASSERT_EQ(At(pixels, 8 + i, 40 + j), GlyphPixel('A', i, j)) << i << "," << j;
    }
    EXPECT_EQ(At(pixels, 8, 8), 0xFF0000FFu);
    EXPECT_EQ(glAsciiFinalize(), 0);
    EXPECT_EQ(glAsciiFinalize(), 0);
    Fill(host(), 0xFF0000FFu);
    glAsciiPutString(0.0f, 0.0f, 1.0f, "A");
    ExpectCells({});
    EXPECT_TRUE(lines.errors().empty()) << lines.errors()[0];
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
}

TEST_F(CoreGlTest, TheOverlayDrawsInACoreProfile)
{
    OglLines lines;
    glAsciiInitialize(kWidth, kHeight);
    glAsciiPutString(2.0f, 3.0f, 1.0f, "B");
    const std::vector<std::uint32_t> pixels = host().ReadPixels();
    for (int j = 0; j < 8; ++j) {
        for (int i = 0; i < 8; ++i)
            ASSERT_EQ(pixels[static_cast<size_t>(kHeight - 1 - (24 + j)) * kWidth + 16 + i], GlyphPixel('B', i, j));
    }
    glAsciiFinalize();
    EXPECT_TRUE(lines.errors().empty()) << lines.errors()[0];
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
}

class GlAsciiWideTest : public SizedGlTest<300, 8> {
protected:
    void TearDown() override
    {
        glAsciiFinalize();
        SizedGlTest<300, 8>::TearDown();
    }
};

TEST_F(GlAsciiWideTest, AtMost256CharactersAreDrawn)
{
    glAsciiInitialize(kWidth, kHeight);
    host().WritePixels(std::vector<std::uint32_t>(kWidth * kHeight, 0xFF0000FFu));
    // Cells of one pixel (scale 1/8): each shows the centre texel of '#'.
    const std::string text(300, '#');
    glAsciiPutString(0.0f, 0.0f, 0.125f, text.c_str());
    const std::vector<std::uint32_t> pixels = host().ReadPixels();
    const std::vector<std::uint32_t>::size_type topRow = static_cast<size_t>(kHeight - 1) * kWidth;
    for (int x = 0; x < kWidth; ++x)
        ASSERT_EQ(pixels[topRow + x], x < 256 ? GlyphPixel('#', 4, 4) : 0xFF0000FFu) << x;
    EXPECT_EQ(GlyphPixel('#', 4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(pixels[topRow - kWidth], 0xFF0000FFu);
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace orvel_test
