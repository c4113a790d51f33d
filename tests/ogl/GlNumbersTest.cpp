// Version text, float-to-int conversions, texture formats and sampler tables:
// the pure helpers of the back end.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "ogl/GlNumbers.h"
#include "ogl/TextureFormats.h"
#include "ogl/WindowRect.h"

namespace {

// parseOpenGLESVersion reads the number only when it follows "OpenGL ES " directly. It gives 0
// when that prefix has no number after it, and -1 when the prefix is absent. An overlong number is
// capped at 999999.
TEST(GlNumbers, OpenGLESVersionIsReadWithinTheText)
{
    struct Case {
        const char* text;
        float version;
    } cases[] = {
        {"OpenGL ES 3.0 Mesa", 3.0f}, {"OpenGL ES 2.0", 2.0f}, {"OpenGL ES 3.2", 3.2f},
        {"OpenGL ES", 0.0f},                 // ends where the number would start
        {"OpenGL ES-CM 1.1", 0.0f},          // no number right after the space
        {"4.5 (Compatibility Profile) Mesa", -1.0f},
        {"", -1.0f},
        {"OpenGL ES 99999999999999999999999", 999999.0f},
    };
    // Streaming the text labels each failure with the case that caused it.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(parseOpenGLESVersion(c.text), c.version) << c.text;
    // A null pointer reads like a text without the prefix: -1.
    EXPECT_FLOAT_EQ(parseOpenGLESVersion(nullptr), -1.0f);
    // A locale with a decimal comma does not change the reading.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr) {
        EXPECT_FLOAT_EQ(parseOpenGLESVersion("OpenGL ES 3.1"), 3.1f);
        // LC_NUMERIC is process-wide, so it is put back to "C" for the tests that run after this
        // one.
        std::setlocale(LC_NUMERIC, "C");
    }
}

// glIntFromFloat maps NaN to 0, clamps the infinities to plus or minus 2^30 (1073741824) and
// truncates finite values toward zero: -2.7 gives -2 and 31.9 gives 31. glSizeFromFloat sends
// negatives and NaN to 0. unsignedFromFloat saturates at 0xFFFFFFFF and floors at 0.
TEST(GlNumbers, FloatsBecomeDefinedIntegers)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(glIntFromFloat(nan), 0);
    EXPECT_EQ(glIntFromFloat(inf), 1 << 30);
    EXPECT_EQ(glIntFromFloat(-inf), -(1 << 30));
    EXPECT_EQ(glIntFromFloat(-2.7f), -2);
    EXPECT_EQ(glIntFromFloat(31.9f), 31);
    EXPECT_EQ(glSizeFromFloat(-5.0f), 0);
    EXPECT_EQ(glSizeFromFloat(nan), 0);
    EXPECT_EQ(unsignedFromFloat(1e20f), 0xFFFFFFFFu);
    EXPECT_EQ(unsignedFromFloat(-1.0f), 0u);
    EXPECT_EQ(unsignedFromFloat(800.0f), 800u);
}

// The part of a viewport within a host's scissor box, as a stencil mask's
// clear and the frame's scissor take it; host boxes may lie anywhere.
TEST(WindowRect, TheIntersectionOfTwoBoxesIsWhatBothHold)
{
    // Boxes are x, y, width, height. In the first row, a spans x 20..84 and y 10..74, and b spans
    // 30..90 and 16..76. Their overlap is x 30..84 and y 16..74, giving width 54 and height 58.
    struct Case {
        WindowBox a;
        WindowBox b;
        WindowBox expected;
    } cases[] = {
        {{20, 10, 64, 64}, {30, 16, 60, 60}, {30, 16, 54, 58}},
        {{0, 0, 64, 64}, {4, 6, 40, 30}, {4, 6, 40, 30}},
        {{24, 12, 64, 64}, {0, 0, 96, 80}, {24, 12, 64, 64}},
        // Apart or only touching: nothing.
        {{0, 0, 10, 10}, {10, 0, 5, 5}, {10, 0, 0, 5}},
        {{0, 0, 10, 10}, {20, 30, 5, 5}, {20, 30, 0, 0}},
        {{0, 0, 0, 0}, {0, 0, 64, 64}, {0, 0, 0, 0}},
        // Edges past the top of int do not wrap.
        {{100, 100, 0x7FFFFFFF, 0x7FFFFFFF}, {0, 0, 0x7FFFFFFF, 50}, {100, 100, 0x7FFFFFFF - 100, 0}},
        {{100, 100, 0x7FFFFFFF, 0x7FFFFFFF},
         {-5, 0, 0x7FFFFFFF, 0x7FFFFFFF},
         {100, 100, 0x7FFFFFFF - 105, 0x7FFFFFFF - 100}},
    };
    for (const Case& c : cases) {
        // Both argument orders must give the same box.
        for (int order = 0; order < 2; ++order) {
            const WindowBox got = order == 0 ? windowBoxIntersection(c.a, c.b) : windowBoxIntersection(c.b, c.a);
            EXPECT_EQ(got.x, c.expected.x);
            EXPECT_EQ(got.y, c.expected.y);
            EXPECT_EQ(got.width, c.expected.width);
            EXPECT_EQ(got.height, c.expected.height);
        }
        // What both hold lies in each, whole.
        EXPECT_TRUE(windowBoxContains(c.a, c.expected) || c.expected.width == 0 || c.expected.height == 0);
        EXPECT_TRUE(windowBoxContains(c.b, c.expected) || c.expected.width == 0 || c.expected.height == 0);
    }
    // 96 by 80 does not fit in 80 by 72.
    EXPECT_FALSE(windowBoxContains({0, 0, 80, 72}, {0, 0, 96, 80}));
    // The inner box's right edge, 1 + 0x7FFFFFFF, lies past the top of int. The expected false
    // shows the sum is not allowed to wrap to a small value.
    EXPECT_FALSE(windowBoxContains({0, 0, 0x7FFFFFFF, 80}, {1, 0, 0x7FFFFFFF, 80}));
}

// Channels 0 is RGB and 1 is RGBA; 2 is alpha only, with luminance. Luminance wins over packed16
// on ordinary textures, but render targets ignore it and get RGB. Packed16 picks 565, or 4444 or
// 5551 by alpha4444. The bgra flag changes only the upload format.
TEST(TextureFormats, TablesOfOrdinaryTexturesAndRenderTargets)
{
    struct Case {
        int channels;
        bool renderTarget, luminance, packed16, alpha4444, bgra;
        // Field order is bytesPerPixel, internalFormat, uploadFormat, targetFormat, pixelType.
        // Only render targets have a nonzero targetFormat, and packed ones carry a sized format in
        // the upload slot.
        TextureFormat expected;
    } cases[] = {
        {0, false, true, true, false, false, {1, GL_LUMINANCE, GL_LUMINANCE, 0, GL_UNSIGNED_BYTE}},
        {1, false, true, false, false, false, {2, GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, 0, GL_UNSIGNED_BYTE}},
        {2, false, true, false, false, false, {1, GL_ALPHA, GL_ALPHA, 0, GL_UNSIGNED_BYTE}},
        {0, false, false, true, false, false, {2, GL_RGB, GL_RGB, 0, GL_UNSIGNED_SHORT_5_6_5}},
        {1, false, false, true, true, false, {2, GL_RGBA, GL_RGBA, 0, GL_UNSIGNED_SHORT_4_4_4_4}},
        {1, false, false, true, false, false, {2, GL_RGBA, GL_RGBA, 0, GL_UNSIGNED_SHORT_5_5_5_1}},
        {0, false, false, false, false, false, {3, GL_RGB, GL_RGB, 0, GL_UNSIGNED_BYTE}},
        {1, false, false, false, false, false, {4, GL_RGBA, GL_RGBA, 0, GL_UNSIGNED_BYTE}},
        // Red and blue exchanged: only the upload format says so.
        {1, false, false, false, false, true, {4, GL_RGBA, GL_BGRA, 0, GL_UNSIGNED_BYTE}},
        {0, false, false, false, false, true, {3, GL_RGB, GL_BGR, 0, GL_UNSIGNED_BYTE}},
        {1, false, false, true, true, true, {2, GL_RGBA, GL_BGRA, 0, GL_UNSIGNED_SHORT_4_4_4_4}},
        // Render targets.
        {0, true, true, false, false, false, {3, GL_RGB, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE}},
        {1, true, false, false, false, true, {4, GL_RGBA, GL_BGRA, GL_RGBA, GL_UNSIGNED_BYTE}},
        {0, true, false, true, true, false, {2, GL_RGBA, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4}},
        {0, true, false, true, false, false, {2, GL_RGB, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5}},
        {1, true, false, true, false, false, {2, GL_RGBA, GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1}},
    };
    // The row index is streamed into every expectation to name the failing case.
    int row = 0;
    for (const Case& c : cases) {
        const TextureFormat f = textureFormatFor(c.channels, c.renderTarget, c.luminance, c.packed16, c.alpha4444, c.bgra);
        EXPECT_EQ(f.bytesPerPixel, c.expected.bytesPerPixel) << row;
        EXPECT_EQ(f.internalFormat, c.expected.internalFormat) << row;
        EXPECT_EQ(f.uploadFormat, c.expected.uploadFormat) << row;
        EXPECT_EQ(f.targetFormat, c.expected.targetFormat) << row;
        EXPECT_EQ(f.pixelType, c.expected.pixelType) << row;
        // In every row BGRA stays an upload format, never an internal one.
        EXPECT_NE(f.internalFormat, GLenum(GL_BGRA)) << row;
        ++row;
    }
}

TEST(TextureFormats, CoreProfileSubstitutesAndSamplerTables)
{
    // s is reused across calls. The ASSERTs stop the test before fields of a failed lookup are
    // read.
    SwizzledFormat s;
    // Alpha becomes R8, whose red feeds alpha while red reads zero.
    ASSERT_TRUE(swizzledFormatFor(GL_ALPHA, s));
    EXPECT_EQ(s.internalFormat, GLenum(GL_R8));
    EXPECT_EQ(s.swizzle[3], GL_RED);
    EXPECT_EQ(s.swizzle[0], GL_ZERO);
    // Luminance-alpha is uploaded as RG with alpha taken from green.
    ASSERT_TRUE(swizzledFormatFor(GL_LUMINANCE_ALPHA, s));
    EXPECT_EQ(s.uploadFormat, GLenum(GL_RG));
    EXPECT_EQ(s.swizzle[3], GL_GREEN);
    // RGBA needs no substitute, so the lookup reports false.
    EXPECT_FALSE(swizzledFormatFor(GL_RGBA, s));

    // Even selectors give nearest and odd ones linear, over 0..5.
    const GLenum filters[] = {GL_NEAREST, GL_LINEAR, GL_NEAREST, GL_LINEAR, GL_NEAREST, GL_LINEAR};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(filterForSelector(i), filters[i]) << i;
    // A negative selector falls back to nearest, as an unknown wrap selector falls back to clamp.
    EXPECT_EQ(filterForSelector(-3), GLenum(GL_NEAREST));
    EXPECT_EQ(wrapForSelector(0), GLenum(GL_CLAMP_TO_EDGE));
    EXPECT_EQ(wrapForSelector(1), GLenum(GL_REPEAT));
    EXPECT_EQ(wrapForSelector(2), GLenum(GL_MIRRORED_REPEAT));
    EXPECT_EQ(wrapForSelector(9), GLenum(GL_CLAMP_TO_EDGE));
}

}  // namespace
