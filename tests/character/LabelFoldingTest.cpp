#include "OrvelDriver/LabelFolding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/CapturedLines.h"

namespace {

// The compiler's own UTF-8 for a u8 literal, as a std::string.
std::string utf8(const char8_t* text)
{
    return std::string(reinterpret_cast<const char*>(text));
}

std::string bytes(std::initializer_list<unsigned> values)
{
    std::string out;
    for (unsigned v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

std::string folded(std::string label)
{
    labels::Zen2Han(label);
    return label;
}

// The whole full-width block U+FF01..U+FF5E as the compiler encodes it; the
// i-th character must fold to the ASCII character 0x21 + i.
const char8_t kFullWidthBlock[] =
    u8"！＂＃＄％＆＇（）＊＋，－．／０１２３４５６７８９：；＜＝＞？＠ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ"
    u8"［＼］＾＿｀ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚ｛｜｝～";

TEST(LabelFolding, FullWidthBlockFoldsToAscii)
{
    const std::string block = utf8(kFullWidthBlock);
    ASSERT_EQ(block.size(), 94u * 3u);
    std::string ascii;
    for (unsigned i = 0; i < 94; ++i)
        ascii.push_back(static_cast<char>(0x21 + i));

    CapturedLines captured;
    for (unsigned i = 0; i < 94; ++i)
        EXPECT_EQ(folded(block.substr(3 * i, 3)), ascii.substr(i, 1)) << "U+" << std::hex << 0xFF01 + i;
    EXPECT_EQ(folded(block), ascii);
    EXPECT_TRUE(captured.lines().empty());
}

TEST(LabelFolding, FoldsOnlyTheFullWidthForms)
{
    struct Case {
        std::string label;
        std::string expected;
    };
    const Case cases[] = {
        {utf8(u8"ＡＢＣ１２３！"), "ABC123!"},
        {"Walk_01 loop", "Walk_01 loop"},
        {"", ""},
        {utf8(u8"\uFF01"), "!"},
        {utf8(u8"\uFF5E"), "~"},
        // Neighbours of the block and other wide or half-width forms stay.
        {utf8(u8"\u3000"), utf8(u8"\u3000")},
        {utf8(u8"\uFF00"), utf8(u8"\uFF00")},
        {utf8(u8"\uFF5F"), utf8(u8"\uFF5F")},
        {utf8(u8"\uFF61\uFFE5\uFFFF"), utf8(u8"\uFF61\uFFE5\uFFFF")},
        {utf8(u8"\U0001F600"), utf8(u8"\U0001F600")},
        {utf8(u8"笑顔\U0001F600ＡＢ_\u00E9"), utf8(u8"笑顔\U0001F600AB_\u00E9")},
        // Five- and six-byte forms pass through.
        {bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), bytes({0xF8, 0x88, 0x80, 0x80, 0x80})},
        {bytes({0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}), bytes({0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF})},
        // The label's length bounds the folding, not a zero byte inside it.
        {std::string("a\0\xEF\xBC\xA1", 5), std::string("a\0A", 3)},
        // Accepted although not valid UTF-8: a stray continuation byte
        // stands for its low six bits, and overlong forms are re-encoded in
        // their shortest form.
        {bytes({'a', 0xA1}), "a!"},
        {bytes({0x80}), std::string(1, '\0')},
        {bytes({0xC1, 0x81}), "A"},
        {bytes({0xF0, 0x8F, 0xBC, 0xA1}), "A"},
    };
    CapturedLines captured;
    for (const Case& c : cases)
        EXPECT_EQ(folded(c.label), c.expected) << testing::PrintToString(c.label);
    EXPECT_TRUE(captured.lines().empty());
}

TEST(LabelFolding, UndecodableLabelIsTracedAndKept)
{
    const std::string cases[] = {
        utf8(u8"ラベル") + bytes({0xE3}),
        bytes({0xE3, 0x81}),
        bytes({'a', 0xFD, 0xBF, 0xBF}),
        utf8(u8"Ａ") + bytes({0xE3, 0x41, 0x81}),
        bytes({0xC3, 0xC3, 0xA9}),
        bytes({0xFE, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}),
        bytes({0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}),
    };
    for (const std::string& label : cases) {
        SCOPED_TRACE(testing::PrintToString(label));
        CapturedLines captured;
        EXPECT_EQ(folded(label), label);
        ASSERT_EQ(captured.lines().size(), 1u);
        EXPECT_TRUE(captured.has("MOrvelPlayer::Zen2Han(): utf8 decode failed: " + label + "\n"))
            << captured.lines()[0];
    }
}

// Decoding a u8 literal character by character gives the code points of the
// same text as a U literal, and encoding each gives its bytes back.
TEST(LabelFolding, DecodeAndEncodeAgreeWithTheCompiler)
{
    const std::string text = utf8(u8"A\u007F\u0080\u00E9\u07FF\u0800\u3042\uFF21\uFFFF\U00010000\U0001F600\U0010FFFF");
    const std::u32string expected = U"A\u007F\u0080\u00E9\u07FF\u0800\u3042\uFF21\uFFFF\U00010000\U0001F600\U0010FFFF";
    const std::vector<unsigned char> heap(text.begin(), text.end());

    std::size_t at = 0;
    for (char32_t want : expected) {
        SCOPED_TRACE(static_cast<std::uint32_t>(want));
        int length = 0;
        std::uint32_t codePoint = 0;
        ASSERT_TRUE(labels::utf8Decode(heap.data() + at, heap.size() - at, &length, &codePoint));
        EXPECT_EQ(codePoint, static_cast<std::uint32_t>(want));

        char out[labels::UTF8_MAX_LENGTH];
        int written = 0;
        EXPECT_EQ(labels::utf8Encode(&codePoint, &written, out), length);
        EXPECT_EQ(written, length);
        EXPECT_EQ(std::string(out, static_cast<std::size_t>(written)), text.substr(at, static_cast<std::size_t>(length)));
        at += static_cast<std::size_t>(length);
    }
    EXPECT_EQ(at, text.size());
}

// The longer forms, worked out by hand from the bit layout: a lead byte
// with n leading ones, then continuation bytes of six bits each.
TEST(LabelFolding, FiveAndSixByteForms)
{
    struct Case {
        std::uint32_t codePoint;
        std::string form;
    };
    const Case cases[] = {
        {0x1FFFFF, bytes({0xF7, 0xBF, 0xBF, 0xBF})},
        {0x200000, bytes({0xF8, 0x88, 0x80, 0x80, 0x80})},
        {0x3FFFFFF, bytes({0xFB, 0xBF, 0xBF, 0xBF, 0xBF})},
        {0x4000000, bytes({0xFC, 0x84, 0x80, 0x80, 0x80, 0x80})},
        {0x7FFFFFFF, bytes({0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePoint);
        char out[labels::UTF8_MAX_LENGTH];
        int written = 0;
        labels::utf8Encode(&c.codePoint, &written, out);
        EXPECT_EQ(std::string(out, static_cast<std::size_t>(written)), c.form);

        const std::vector<unsigned char> heap(c.form.begin(), c.form.end());
        int length = 0;
        std::uint32_t codePoint = 0;
        ASSERT_TRUE(labels::utf8Decode(heap.data(), heap.size(), &length, &codePoint));
        EXPECT_EQ(length, static_cast<int>(c.form.size()));
        EXPECT_EQ(codePoint, c.codePoint);
    }
}

TEST(LabelFolding, DecodeAcceptsStrayAndOverlongForms)
{
    struct Case {
        std::string form;
        int length;
        std::uint32_t codePoint;
    };
    const Case cases[] = {
        {bytes({0x80, 0x80}), 1, 0x00},
        {bytes({0xBF}), 1, 0x3F},
        {bytes({0xC0, 0x80}), 2, 0x00},
        {bytes({0xE0, 0x80, 0xAF}), 3, 0x2F},
        {bytes({0xFC, 0x80, 0x80, 0x80, 0x80, 0x80}), 6, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.form));
        const std::vector<unsigned char> heap(c.form.begin(), c.form.end());
        int length = 0;
        std::uint32_t codePoint = 0xFFFFFFFF;
        ASSERT_TRUE(labels::utf8Decode(heap.data(), heap.size(), &length, &codePoint));
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(codePoint, c.codePoint);
    }
}

// Each refused sequence is followed in memory by continuation bytes, so a
// decoder that looked past the bytes it was given would succeed; the copies
// of exactly the given size let the address sanitizer see any such read.
TEST(LabelFolding, DecodeRefusesBadAndCutSequencesWithinTheirBytes)
{
    const std::string cases[] = {
        "",
        bytes({0xC3}),
        bytes({0xE3}),
        bytes({0xE3, 0x81}),
        bytes({0xF0, 0x9F, 0x98}),
        bytes({0xFD, 0xBF, 0xBF, 0xBF, 0xBF}),
        bytes({0xC3, 0x41}),
        bytes({0xE3, 0xC3, 0x81}),
        bytes({0xF0, 0x9F, 0x98, 0x00}),
        bytes({0xFE, 0x80, 0x80, 0x80, 0x80, 0x80}),
        bytes({0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}),
    };
    for (const std::string& form : cases) {
        SCOPED_TRACE(testing::PrintToString(form));
        std::vector<unsigned char> padded(form.begin(), form.end());
        padded.insert(padded.end(), 8, 0x80);
        const std::vector<unsigned char> exact(form.begin(), form.end());
        int length = -1;
        std::uint32_t codePoint = 0x1234;
        EXPECT_FALSE(labels::utf8Decode(padded.data(), form.size(), &length, &codePoint));
        EXPECT_FALSE(labels::utf8Decode(exact.data(), exact.size(), &length, &codePoint));
        EXPECT_EQ(length, -1);
        EXPECT_EQ(codePoint, 0x1234u);
    }
}

// Code points from 0x80000000 up get a six-byte form whose lead byte the
// decoder refuses, so they never come back as something else.
TEST(LabelFolding, CodePointsAboveThirtyOneBitsDoNotRoundTrip)
{
    for (std::uint32_t codePoint : {0x80000000u, 0xFFFFFFFFu}) {
        char out[labels::UTF8_MAX_LENGTH];
        int written = 0;
        ASSERT_EQ(labels::utf8Encode(&codePoint, &written, out), 6);
        int length = 0;
        std::uint32_t decoded = 0;
        EXPECT_FALSE(labels::utf8Decode(reinterpret_cast<const unsigned char*>(out), 6, &length, &decoded));
    }
}

} // namespace
