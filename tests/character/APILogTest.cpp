/*
 * Tests how a player records its API calls as text lines and replays them frame by frame, along
 * with the apilog helpers that split, join, read and write that text. A recorded call becomes a
 * line: a word, fields separated by single blanks, then "\r\n". Replay reads the lines given to
 * SetAPILog and runs one recorded frame for each host CalcLayerFrameInfo. The APILogRoundTrip
 * fixture draws seeded random sessions of LoggedCalls, records them on one player, replays the
 * text into another, and compares state() snapshots and CapturedLines traces. The locale tests
 * repeat this under ScopedLocale for every TEST_LOCALES and HOST_LOCALES entry.
 */
#include <algorithm>
#include <charconv>
#include <clocale>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "CharacterFixture.h"
#include "OrvelDriver/APILogText.h"
#include "support/CapturedLines.h"
#include "support/ScopedLocale.h"

namespace {

// Adds nothing to CharacterTest; it groups the tests that build a character in the fixture's
// archive and open a player on it.
class APILog : public CharacterTest {};

TEST_F(APILog, OnlyTheOutermostOperationWritesItsLine)
{
    KVDWriterValue tl = timelineControl(archive, "tl", 0.0f, 10.0f, 10.0f);
    timelineTrack(tl, "x", {{0.0f, false, 0.0f, 0.0f}, {10.0f, false, 10.0f, 0.0f}});
    MOrvelPlayer& p = open();
    // Before recording starts, the log is empty.
    EXPECT_STREQ(p.GetAPILog(), "");
    // Calls made while not recording leave no line.
    p.SetCoord(1.0f, 2.0f, 0.0f, 0.0f); // not recording
    p.StartRecordAPILog();
    p.SetVariable("eye", 0.5f, 10.0f, 0.0f);
    p.CalcLayerFrameInfo(1.0f);
    // Floats are written with six decimals when that reads back exactly, and each line, the last
    // included, ends in "\r\n".
    EXPECT_STREQ(p.GetAPILog(), "SetVariable eye 0.500000 10.000000 0.000000\r\nCalcLayerFrameInfo 1.000000\r\n");

    // ClearAPILog also ends recording, as the next expectation checks.
    p.ClearAPILog();
    EXPECT_FALSE(p.IsRecordingAPILog());
    p.StartRecordAPILog();
    // The colour is written as a signed 32-bit integer: 0xFF0000FF is 4278190335, and 4278190335 -
    // 2^32 = -16776961.
    p.SetColor(0xFF0000FFu, 0.0f, 0.0f);
    p.FadeInTimeline("tl", 2.0f, 0.0f); // its PlayTimeline and blend write nothing
    // An empty label still leaves the blank after the word, so the line reads "StopTimeline " with
    // a trailing blank.
    p.StopTimeline("");
    p.SetOuterForce("hair", 1.0f, -2.0f, 3.0f, 0.0f);
    // The bool field is written as 1.
    p.SetTimelineBlendRatio("tl", 0.5f, 1.0f, 0.0f, true);
    // Operations without fields are written as their word and one blank.
    p.Skip();
    p.Step();
    p.Pass();
    // A 1100-byte label overflows the log, so its line becomes "BufferOverflow" in place of the
    // call.
    p.SetVariable(std::string(1100, 'a').c_str(), 1.0f, 0.0f, 0.0f);
    p.StopRecordAPILog();
    // Made after StopRecordAPILog, so it adds nothing to the expected text.
    p.SetScale(2.0f, 0.0f, 0.0f);
    EXPECT_STREQ(p.GetAPILog(), "SetColor -16776961 0.000000 0.000000\r\n"
                                "FadeInTimeline tl 2.000000 0.000000\r\n"
                                "StopTimeline \r\n"
                                "SetOuterForce hair 1.000000 -2.000000 3.000000 0.000000\r\n"
                                "SetTimelineBlendRatio tl 0.500000 1.000000 0.000000 1\r\n"
                                "Skip \r\n"
                                "Step \r\n"
                                "Pass \r\n"
                                "BufferOverflow\r\n");
    // Recording again appends.
    p.StartRecordAPILog();
    p.SetRot(0.25f, 0.0f, 0.0f);
    // Searched with find because the earlier lines still come first in the log.
    EXPECT_NE(std::string(p.GetAPILog()).find("BufferOverflow\r\nSetRot 0.250000 0.000000 0.000000\r\n"),
              std::string::npos);
}

// Splits text into lines, folding each run of '\r' and '\n' into one break, and joins lines back.
TEST(APILogText, SplitLinesTreatsEveryRunOfLineEndsAsOneSeparator)
{
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    // A leading break yields an empty first line, a trailing run adds no line, and a lone "\n"
    // yields one empty line.
    const Case cases[] = {
        {"a\n\nb", {"a", "b"}},
        {"\r\nA", {"", "A"}},
        {"a\rb\r\n", {"a", "b"}},
        {"", {}},
        {"\n", {""}},
    };
    for (const Case& c : cases) {
        // Starting from a non-empty vector checks that splitLines replaces the contents and does
        // not append.
        std::vector<std::string> lines{"stale"};
        apilog::splitLines(c.text, lines);
        EXPECT_EQ(lines, c.lines) << c.text;
    }
    std::string joined;
    // joinLines writes the separator after every line, the last included, so {"a", ""} gives
    // "a\r\n\r\n".
    apilog::joinLines(std::vector<std::string>{"a", ""}, joined, "\r\n");
    EXPECT_EQ(joined, "a\r\n\r\n");
}

// Numbers read as "%f" reads them, and every float is written so that it
// reads back bit for bit, in "%f" wherever that is exact.
TEST(APILogText, NumbersReadWholeAndWriteBackExactly)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* token;
        float value;
    } floats[] = {{"-1.5e2", -150.0f}, {"inf", inf}, {"-inf", -inf}, {"1e39", inf}, {"-0", -0.0f}};
    for (const auto& c : floats) {
        float f = 0.0f;
        EXPECT_TRUE(apilog::parseFloat(c.token, &f)) << c.token;
        EXPECT_EQ(std::memcmp(&f, &c.value, sizeof f), 0) << c.token;
    }
    float f = 0.0f;
    for (const char* nan : {"nan", "-nan"}) {
        EXPECT_TRUE(apilog::parseFloat(nan, &f));
        // The sign of a NaN is kept from the text.
        EXPECT_TRUE(std::isnan(f) && std::signbit(f) == (nan[0] == '-')) << nan;
    }
    // Refused: empty text, trailing bytes, doubled signs, mixed exponent signs, and hexadecimal
    // forms with a comma or a bad exponent.
    for (const char* bad : {"", "1.5x", "--1", "nan x", "1e+-5", "0x1p+-1", "0x1,8p+-3", "0x1.8p+-3", "0x1p-+1"})
        EXPECT_FALSE(apilog::parseFloat(bad, &f)) << bad;
    std::int32_t i = 0;
    // The full int32 range is taken; one past INT32_MAX, overflow, trailing letters and decimals
    // are refused.
    EXPECT_TRUE(apilog::parseInt("-2147483648", &i));
    EXPECT_EQ(i, INT32_MIN);
    for (const char* bad : {"", "2147483648", "99999999999", "12abc", "1.0"})
        EXPECT_FALSE(apilog::parseInt(bad, &i)) << bad;

    const struct {
        float value;
        const char* text;
    } written[] = {{0.5f, "0.500000"}, {-0.0f, "-0.000000"}, {1e30f, "1000000015047466219876688855040.000000"},
                   {inf, "inf"}, {-inf, "-inf"}, {std::numeric_limits<float>::quiet_NaN(), "nan"},
                   {-std::numeric_limits<float>::quiet_NaN(), "-nan"}, {0.1234567f, "0.1234567"},
                   {-1e-7f, "-1e-07"}, {std::numeric_limits<float>::denorm_min(), "1e-45"}};
    for (const auto& c : written) {
        char buffer[apilog::FLOAT_TEXT_SIZE];
        EXPECT_EQ(apilog::formatFloat(c.value, buffer), c.text);
    }
}

// Names the locale in a trace, together with whether it was set for every category or only for
// numbers.
std::string describe(const HostLocale& locale)
{
    return std::string(locale.name) + (locale.category == LC_ALL ? " (LC_ALL)" : " (LC_NUMERIC)");
}

// What an earlier build wrote for each value in the host's locale: "%f",
// or the shortest "%.Ng" that strtof reads back.
std::vector<std::string> writtenAsEarlier(const std::vector<float>& values)
{
    std::vector<std::string> texts;
    for (const float value : values) {
        char text[64];
        // Starts from "%f"; with no digit count yet, the loop below first checks whether that text
        // reads back.
        std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
        const auto readsBack = [&text, value] {
            const float read = std::strtof(text, nullptr);
            return std::memcmp(&read, &value, sizeof read) == 0;
        };
        // Tries 1 to 9 significant digits in turn. For 0.1234567f, "%f" gives 0.123457, which
        // reads as another float, and "%.7g" is the first that reads back. Nine digits suffice for
        // any float.
        for (int digits = 1; digits <= 9 && !readsBack(); ++digits)
            std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        texts.push_back(text);
    }
    return texts;
}

// Replaces every '.' with the separator and resumes past the inserted bytes. "1.5" with "," gives
// "1,5", and a whole log has each of its points replaced.
std::string withSeparator(std::string text, std::string_view separator)
{
    for (std::size_t at = text.find('.'); at != std::string::npos; at = text.find('.', at + separator.size()))
        text.replace(at, 1, separator);
    return text;
}

// Numbers are written as the C locale writes them, byte for byte, and read
// back bit for bit, whatever locale the host set; what an earlier build
// wrote in a host of another decimal separator reads as the same number.
TEST(APILogText, NumbersAreWrittenAndReadAsInTheCLocaleWhateverTheHostsLocale)
{
    // Edge values: both zeros, the smallest subnormal and normal, tiny and large magnitudes, and
    // ±max.
    std::vector<float> values = {0.0f,
                                 -0.0f,
                                 std::numeric_limits<float>::denorm_min(),
                                 std::numeric_limits<float>::min(),
                                 1e-5f,
                                 0.026f,
                                 -1e-7f,
                                 0.1234567f,
                                 1.5f,
                                 -40.0f,
                                 1e30f,
                                 std::numeric_limits<float>::max(),
                                 -std::numeric_limits<float>::max()};
    // A fixed seed keeps the four thousand-odd values the same on every run.
    std::mt19937 random(3);
    for (int i = 0; i < 2000; ++i) {
        // Random bit patterns cover every exponent; patterns that are not finite are dropped.
        const std::uint32_t bits = static_cast<std::uint32_t>(random());
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value))
            values.push_back(value);
        // Values in -40..40 as well, the range sessions mostly use.
        values.push_back(std::uniform_real_distribution<float>(-40.0f, 40.0f)(random));
    }
    // Index 0 is the C locale's text, which the log writes today.
    std::vector<std::vector<std::string>> earlier;
    // Each locale writes every value as the C library prints it there; the first entry gives the
    // text the log must write.
    for (const TestLocale& locale : TEST_LOCALES) {
        ScopedLocale writer;
        ASSERT_TRUE(writer.set(LC_ALL, locale.name));
        earlier.push_back(writtenAsEarlier(values));
        // The same digits with the locale's separator in place of the point.
        for (std::size_t i = 0; i < values.size(); ++i)
            ASSERT_EQ(earlier.back()[i], withSeparator(earlier[0][i], locale.decimalPoint));
    }
    // Under each host locale, formatFloat must give the C text byte for byte, and parseFloat must
    // read every locale's text back to the same bits.
    for (const HostLocale& locale : HOST_LOCALES) {
        SCOPED_TRACE(describe(locale));
        ScopedLocale host;
        ASSERT_TRUE(host.set(locale.category, locale.name));
        for (std::size_t i = 0; i < values.size(); ++i) {
            char buffer[apilog::FLOAT_TEXT_SIZE];
            ASSERT_EQ(apilog::formatFloat(values[i], buffer), earlier[0][i]);
            for (const std::vector<std::string>& texts : earlier) {
                float read = 1.0f;
                ASSERT_TRUE(apilog::parseFloat(texts[i], &read)) << texts[i];
                ASSERT_EQ(std::memcmp(&read, &values[i], sizeof read), 0) << texts[i];
            }
        }
        std::int32_t integer = 0;
        EXPECT_TRUE(apilog::parseInt("-2147483648", &integer));
        EXPECT_EQ(integer, INT32_MIN);
        // Integers never take a separator, whatever the host: the comma and the U+066B forms are
        // refused.
        for (const char* separated : {"1,0", "1\xD9\xAB" "0"})
            EXPECT_FALSE(apilog::parseInt(separated, &integer)) << separated;
    }
}

// A number reads as the C library read it in the locale an earlier build
// wrote it in: as in the C locale, else as with a decimal comma, else as
// with U+066B; what none of them read whole is refused. Random texts of the
// pieces numbers are made of, separators, grouping marks and stray bytes.
TEST(APILogText, ANumberReadsAsTheHostThatWroteItReadIt)
{
    // Digits, separators, grouping marks, lone bytes of a two-byte separator, exponent and sign
    // characters, hexadecimal and special words, and blanks.
    const char* const pieces[] = {"0", "1", "5", "9", "38", "45", ".", ",", "\xD9\xAB", "\xD9", "\xAB",
                                  "\xD9\xAC", "e", "E", "-", "+", "x", "p", "a", "inf", "nan", "0x", "(", ")", " "};
    std::mt19937 random(11);
    // The longest tokens read, with the separator at either end.
    const std::string longest(apilog::MAX_NUMBER - 2, '1');
    std::vector<std::string> texts = {longest + "\xD9\xAB", "\xD9\xAB" + longest, longest + "0,", ",0" + longest};
    // 20000 texts of one to eight pieces, reproducible through seed 11.
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        for (int n = std::uniform_int_distribution<int>(1, 8)(random); n > 0; --n)
            text += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)];
        texts.push_back(text);
    }
    struct Read {
        bool whole = false;
        float value = 0.0f;
    };
    std::vector<Read> expected(texts.size());
    // The first locale, in TEST_LOCALES order, whose strtof consumes a whole non-empty text sets
    // its expected value; later locales do not replace it.
    for (const TestLocale& locale : TEST_LOCALES) {
        ScopedLocale writer;
        ASSERT_TRUE(writer.set(LC_ALL, locale.name));
        for (std::size_t i = 0; i < texts.size(); ++i) {
            char* end = nullptr;
            const float value = std::strtof(texts[i].c_str(), &end);
            if (!expected[i].whole && !texts[i].empty() && end == texts[i].c_str() + texts[i].size())
                expected[i] = {true, value};
        }
    }
    for (const HostLocale& locale : HOST_LOCALES) {
        SCOPED_TRACE(describe(locale));
        ScopedLocale host;
        ASSERT_TRUE(host.set(locale.category, locale.name));
        for (std::size_t i = 0; i < texts.size(); ++i) {
            float read = 1.0f;
            // parseFloat must accept exactly the texts some locale read whole, and must refuse the
            // rest.
            ASSERT_EQ(apilog::parseFloat(texts[i], &read), expected[i].whole) << texts[i];
            if (!expected[i].whole)
                continue;
            // NaN payloads are the C library's own; the sign is the text's.
            if (std::isnan(expected[i].value))
                ASSERT_TRUE(std::isnan(read) && std::signbit(read) == std::signbit(expected[i].value)) << texts[i];
            else
                ASSERT_EQ(std::memcmp(&read, &expected[i].value, sizeof read), 0) << texts[i];
        }
    }
}

// Checks that replay steps by the recorded frame counts, not by what the host passes.
TEST_F(APILog, AReplayRunsEachRecordedFrameWithItsOwnFrameCount)
{
    transitionControl(archive, "x");
    MOrvelPlayer& p = open();
    p.StartRecordAPILog();
    p.SetVariable("x", 10.0f, 4.0f, 1.0f);
    // These follow 10·(n/4)² for n = 1 to 4: 0.625, 2.5, 5.625, 10.
    const float values[] = {0.625f, 2.5f, 5.625f, 10.0f};
    for (float value : values) {
        p.CalcLayerFrameInfo(1.0f);
        EXPECT_NEAR(applied("x"), value, 1e-5f);
    }
    const std::string text = p.GetAPILog();

    // The recording player is dropped before open() is called for the replay.
    CharacterTest::player.reset();
    MOrvelPlayer& q = open();
    q.SetAPILog(text.c_str());
    q.StartReplayAPILog();
    for (float value : values) {
        // The host passes 7 frames, yet each replayed frame steps by the recorded 1, so the values
        // match those above.
        q.CalcLayerFrameInfo(7.0f);
        EXPECT_TRUE(q.IsReplayingAPILog());
        EXPECT_NEAR(applied("x"), value, 1e-5f);
    }
    // A fifth host frame finds no lines left, so replay ends with x still at 10.
    q.CalcLayerFrameInfo(7.0f);
    EXPECT_FALSE(q.IsReplayingAPILog());
    EXPECT_EQ(applied("x"), 10.0f);
}

TEST_F(APILog, LinesThatDoNotReadWholeAreReportedAndChangeNothing)
{
    transitionControl(archive, "x");
    KVDWriterValue tl = timelineControl(archive, "tl", 0.0f, 10.0f, 10.0f);
    timelineTrack(tl, "x", {{0.0f, false, 0.0f, 0.0f}, {10.0f, false, 10.0f, 0.0f}});
    MOrvelPlayer& p = open();
    // The first frame settles the player before any state is compared.
    p.CalcLayerFrameInfo(0.0f);
    // Replays a single line: after ParseAPILog, with no frame line following, the replay has
    // ended.
    const auto replay = [&p](const std::string& line) {
        p.SetAPILog(line.c_str());
        p.StartReplayAPILog();
        p.ParseAPILog();
        EXPECT_FALSE(p.IsReplayingAPILog());
    };
    // Refused cases: a label over 255 bytes, too few fields, trailing bytes on a number, NaN where
    // it is not taken, comma-joined or doubly separated numbers, grouping marks, a torn separator
    // byte, integer overflow, too few SetCoord fields, unknown words, the overflow marker, format
    // directives and blanks only.
    const std::string hostile[] = {
        "SetVariable " + std::string(300, 'x') + "1 5 0 0",
        "SetVariable x 5 0",
        "SetVariable x 5 0 0x",
        "SetVariable x 5 nan 0",
        "SetVariable x 5,0,0 0 0",
        "SetVariable x 5\xD9\xAB" "0\xD9\xAB" "0 0 0", // two Arabic decimal separators
        "SetVariable x 1\xD9\xAC" "234\xD9\xAB" "5 0 0", // and a grouping one
        "SetVariable x 5\xD9 0 0",
        "SetColor 99999999999 0 0",
        "SetCoord 1 2 3",
        "Unknown 1 2 3",
        "BufferOverflow",
        "%s%s%s%n",
        "   ",
    };
    // A refused line must leave no pending command and no variable changed.
    for (const std::string& line : hostile) {
        const auto before = p.GetVariableValues();
        replay(line);
        EXPECT_FALSE(p.IsCommandPending()) << line;
        EXPECT_EQ(p.GetVariableValues(), before) << line;
    }
    // A frame line that is no number is skipped, and the next one counts.
    p.SetAPILog("CalcLayerFrameInfo 1x\r\nSetVariable x 3 0 0\r\nCalcLayerFrameInfo 2\r\nStep ");
    p.StartReplayAPILog();
    // One host frame skips the bad frame line, applies x = 3 and ends at "CalcLayerFrameInfo 2";
    // "Step " is left, so replay goes on.
    p.CalcLayerFrameInfo(1.0f);
    EXPECT_EQ(applied("x"), 3.0f);
    EXPECT_TRUE(p.IsReplayingAPILog());
    // A frame of NaN frames is a frame as recorded: it steps by nothing.
    p.SetAPILog("CalcLayerFrameInfo nan\r\nSetVariable x 4 0 0\r\nCalcLayerFrameInfo 2");
    p.StartReplayAPILog();
    p.CalcLayerFrameInfo(1.0f);
    // x stays 3 because the NaN frame ends this host frame before the SetVariable x 4 line runs.
    EXPECT_EQ(applied("x"), 3.0f);
    EXPECT_TRUE(p.IsReplayingAPILog());

    // A line with more fields than its operation takes does not parse.
    replay("SetVariable x 1 0 0 4");
    EXPECT_FALSE(p.IsCommandPending());
    p.CalcLayerFrameInfo(0.0f);
    EXPECT_EQ(applied("x"), 3.0f);
    // A huge rotation is taken (it wraps).
    replay("SetRot 1e30 0 0");
    EXPECT_TRUE(p.IsCommandPending());
    p.CalcLayerFrameInfo(1.0f);
    EXPECT_TRUE(std::isfinite(p.GetRot()));

    // An empty StopTimeline label stops every timeline.
    p.PlayTimeline("tl", 0);
    ASSERT_TRUE(p.IsTimelinePlaying("tl"));
    replay("StopTimeline ");
    EXPECT_FALSE(p.IsTimelinePlaying("tl"));
}

// A label holding a blank would replay as other fields; such lines are
// refused, while what recording writes replays field for field.
TEST_F(APILog, LabelsWithBlanksAreRecordedButNotReplayed)
{
    transitionControl(archive, "eye");
    // Two timelines on "eye", one named with a blank, so that a misread "StopTimeline tl 1" would
    // stop "tl".
    for (const char* name : {"tl", "tl 1"}) {
        KVDWriterValue tl = timelineControl(archive, name, -1.0f, 0.0f, 10.0f);
        timelineTrack(tl, "eye", {{0.0f, false, 0.0f, 0.0f}, {10.0f, true, 0.0f, 0.0f}});
    }
    MOrvelPlayer& p = open();
    p.StartRecordAPILog();
    // Labels with blanks and a tab are recorded byte for byte, as the expected text shows: "eye "
    // yields two blanks in a row.
    p.SetVariable("eye 2", 0.5f, 10.0f, 0.0f);
    p.SetVariable("eye ", 0.25f, 0.0f, 0.0f);
    p.SetVariable(" eye", 0.25f, 0.0f, 0.0f);
    p.SetVariableDiff("m", "eye\t1", 0.5f, 0.0f, 0.0f);
    p.StopTimeline("tl 1");
    p.StopRecordAPILog();
    const std::string text = p.GetAPILog();
    EXPECT_EQ(text, "SetVariable eye 2 0.500000 10.000000 0.000000\r\n"
                    "SetVariable eye  0.250000 0.000000 0.000000\r\n"
                    "SetVariable  eye 0.250000 0.000000 0.000000\r\n"
                    "SetVariableDiff m eye\t1 0.500000 0.000000 0.000000\r\n"
                    "StopTimeline tl 1\r\n");

    CharacterTest::player.reset();
    MOrvelPlayer& q = open();
    // q is given a state of its own before the replay, so that an unchanged state shows that no
    // line acted.
    q.SetVariable("eye", 7.0f, 0.0f, 0.0f);
    q.PlayTimeline("tl", 0);
    q.CalcLayerFrameInfo(0.0f);
    const auto values = q.GetVariableValues();
    {
        CapturedLines trace;
        q.SetAPILog(text.c_str());
        q.StartReplayAPILog();
        q.ParseAPILog();
        // Each of the five lines is refused and reported once, the StopTimeline one among them.
        EXPECT_EQ(trace.lines().size(), 5u);
        EXPECT_TRUE(trace.has("OrvelPlayer: Unhandled API Log: StopTimeline tl 1\n"));
    }
    EXPECT_FALSE(q.IsReplayingAPILog());
    EXPECT_FALSE(q.IsCommandPending());
    EXPECT_EQ(q.GetVariableValues(), values);
    // No diff was set and "tl" still plays, so "StopTimeline tl 1" was not read as a stop of "tl".
    EXPECT_EQ(q.GetVariableDiff("m", "eye"), 0.0f);
    EXPECT_TRUE(q.IsTimelinePlaying("tl"));

    // What recording writes for ordinary labels, bare words included.
    const char* const good[] = {"SetVariable eye 3 0 0", "Skip ", "Step", "StopTimeline tl", "StopTimeline "};
    for (const char* line : good) {
        q.SetAPILog(line);
        q.StartReplayAPILog();
        CapturedLines trace;
        q.ParseAPILog();
        EXPECT_TRUE(trace.lines().empty()) << line;
    }
    // Refused: a trailing blank, a doubled blank, a leading blank, a field after a word that takes
    // none, and a doubled blank before a frame count. Each is one reported line.
    const char* const refused[] = {"SetVariable eye 3 0 0 ", "SetVariable eye  3 0 0", " SetVariable eye 3 0 0",
                                   "Skip now", "Pass  ", "CalcLayerFrameInfo 1 2", "CalcLayerFrameInfo  1"};
    for (const char* line : refused) {
        q.SetAPILog(line);
        q.StartReplayAPILog();
        CapturedLines trace;
        q.ParseAPILog();
        EXPECT_EQ(trace.lines().size(), 1u) << line;
    }
}

TEST_F(APILog, ReplacingTheLinesMidReplayStartsThemAfresh)
{
    transitionControl(archive, "x");
    MOrvelPlayer& p = open();
    p.SetAPILog("SetVariable x 1 0 0\r\nCalcLayerFrameInfo 1\r\nSetVariable x 2 0 0\r\nCalcLayerFrameInfo 1\r\n"
                "SetVariable x 3 0 0\r\nCalcLayerFrameInfo 1");
    p.StartReplayAPILog();
    // Two host frames run the first two recorded frames, leaving x at 2.
    p.CalcLayerFrameInfo(1.0f);
    p.CalcLayerFrameInfo(1.0f);
    EXPECT_EQ(applied("x"), 2.0f);
    // New text mid-replay ends the replay, and its line never acts.
    p.SetAPILog("SetVariable x 7 0 0");
    EXPECT_FALSE(p.IsReplayingAPILog());
    p.SetAPILog(""); // no line: the mode stays
    p.StartReplayAPILog();
    p.CalcLayerFrameInfo(0.0f);
    EXPECT_FALSE(p.IsReplayingAPILog());
    // Had "SetVariable x 7" survived the empty text, this replay would set x to 7.
    p.StartReplayAPILog();
    p.CalcLayerFrameInfo(0.0f);
    EXPECT_EQ(applied("x"), 2.0f); // the empty text replaced the lines too
}

// Random sessions over every recorded operation, with labels of every kind
// a line can carry and numbers of every kind a call accepts, recorded and
// then replayed into a fresh player of the same character: both players end
// alike, they reported the same trace lines, and the replay kept its log.
class APILogRoundTrip : public CharacterTest {
protected:
    // Builds the character every round-trip test shares: transition controls "x" and "hat", a
    // mouth control, a selector, a clamp, and timelines "loop" on "x" and "once" on "talk".
    APILogRoundTrip()
    {
        transitionControl(archive, "x");
        transitionControl(archive, "hat");
        mouthControl(archive, "mouth", "talk", 1);
        selectorControl(archive, "wear", {{"hat", 0.0f, 1.0f}});
        clampControl(archive, 0, "x", "hat", -1.0f, 1.0f);
        KVDWriterValue loop = timelineControl(archive, "loop", 0.0f, 10.0f, 10.0f);
        timelineTrack(loop, "x", {{0.0f, false, 0.0f, 0.0f}, {10.0f, false, 10.0f, 1.0f}});
        KVDWriterValue once = timelineControl(archive, "once", -1.0f, 0.0f, 20.0f, true);
        timelineTrack(once, "talk", {{0.0f, false, 1.0f, 0.0f}, {20.0f, true, 0.0f, 0.0f}});
    }

    // Labels without blanks of at most 255 bytes: bound and unbound ones,
    // full-width and broken UTF-8, other bytes, format directives, numbers.
    const std::vector<MOrvelPlayer::string> labels{
        "x", "hat", "talk", "mouth", "wear", "loop", "once", "\xef\xbd\x8c\xef\xbd\x8f\xef\xbd\x8f\xef\xbd\x90", "",
        "%s%n", "nan", "-1.5", MOrvelPlayer::string(255, 'a'), "\xff\xfe", "\xe3", "bust", "hair", "parts", "Bust"};

    // Draws every random value of a session from one seeded generator, so a seed fixes the whole
    // session.
    struct Session {
        std::mt19937 random;

        // Uniform in 0..count-1; count must be at least 1.
        std::size_t pick(std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random); }
        float number()
        {
            constexpr float big = std::numeric_limits<float>::max();
            const float special[] = {std::numeric_limits<float>::quiet_NaN(),
                                     -std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(),
                                     big,
                                     -big,
                                     1e30f,
                                     -0.0f,
                                     0.0f,
                                     std::numeric_limits<float>::denorm_min(),
                                     -1e-7f,
                                     0.1234567f};
            // One draw in three is a special value, the rest uniform in -40..40.
            if (pick(3) == 0)
                return special[pick(std::size(special))];
            return std::uniform_real_distribution<float>(-40.0f, 40.0f)(random);
        }
        float frames()
        {
            // One frame count in eight is any number, NaN, infinities and negatives included; the
            // rest lie in 0..3.
            return pick(8) == 0 ? number() : std::uniform_real_distribution<float>(0.0f, 3.0f)(random);
        }
        std::int32_t integer()
        {
            const std::int32_t special[] = {INT32_MIN, INT32_MAX, -1, 0x80};
            // One integer in four is an edge value, the rest 0..7.
            return pick(4) == 0 ? special[pick(std::size(special))] : static_cast<std::int32_t>(pick(8));
        }
    };

    // Reports the first line where the two lists part.
    static void expectSameLines(const std::vector<std::string>& replayed, const std::vector<std::string>& live)
    {
        // A list that runs out shows "(none)", so a length mismatch is reported at the first
        // missing line.
        for (std::size_t i = 0; i < std::max(replayed.size(), live.size()); ++i) {
            const std::string a = i < replayed.size() ? replayed[i] : "(none)";
            const std::string b = i < live.size() ? live[i] : "(none)";
            if (a != b) {
                ADD_FAILURE() << "line " << i << ": replayed " << a << ", live " << b;
                return;
            }
        }
    }

    // One recorded operation as the test makes it: its word, its labels and
    // the call.
    struct LoggedCall {
        // The word checks each line's start and counts frames; the labels decide whether replay
        // must refuse the line.
        std::string word;
        std::vector<MOrvelPlayer::string> labels;
        std::function<void(MOrvelPlayer&)> perform;
    };

    static LoggedCall frame(float frames)
    {
        return {"CalcLayerFrameInfo", {}, [frames](MOrvelPlayer& p) { p.CalcLayerFrameInfo(frames); }};
    }

    // 60 random recorded operations, then a frame; labels from label ().
    static std::vector<LoggedCall> randomSession(Session& s, const std::function<MOrvelPlayer::string()>& label)
    {
        std::vector<LoggedCall> calls;
        for (int i = 0; i < 60; ++i) {
            // Cases 0 to 16 are named operations and 17 falls to a frame, so about one call in
            // eighteen is a frame.
            const std::size_t operation = s.pick(18);
            // Every value is drawn before the switch, whatever the operation, so unused draws
            // still advance the generator.
            const MOrvelPlayer::string a = label();
            const MOrvelPlayer::string b = label();
            const float v[4] = {s.number(), s.number(), s.number(), s.number()};
            const std::int32_t integer = s.integer();
            // The colour takes all 32 random bits, so values above INT32_MAX are included.
            const auto color = static_cast<std::uint32_t>(s.random());
            const bool stop = s.pick(2) == 0;
            const float frames = s.frames();
            switch (operation) {
            case 0:
                calls.push_back({"SetVariable", {a}, [=](MOrvelPlayer& p) { p.SetVariable(a, v[0], v[1], v[2]); }});
                break;
            case 1:
                calls.push_back(
                    {"SetVariableDiff", {a, b}, [=](MOrvelPlayer& p) { p.SetVariableDiff(a, b, v[0], v[1], v[2]); }});
                break;
            case 2:
                calls.push_back({"SetCoord", {}, [=](MOrvelPlayer& p) { p.SetCoord(v[0], v[1], v[2], v[3]); }});
                break;
            case 3: calls.push_back({"SetScale", {}, [=](MOrvelPlayer& p) { p.SetScale(v[0], v[1], v[2]); }}); break;
            case 4: calls.push_back({"SetRot", {}, [=](MOrvelPlayer& p) { p.SetRot(v[0], v[1], v[2]); }}); break;
            case 5: calls.push_back({"SetColor", {}, [=](MOrvelPlayer& p) { p.SetColor(color, v[0], v[1]); }}); break;
            case 6:
                calls.push_back({"SetGrayscale", {}, [=](MOrvelPlayer& p) { p.SetGrayscale(v[0], v[1], v[2]); }});
                break;
            case 7:
                // The expected label is a.c_str(), cut at its first NUL, as the operation receives
                // it.
                calls.push_back({"SetOuterForce", {a.c_str()}, [=](MOrvelPlayer& p) {
                                     p.SetOuterForce(a, v[0], v[1], v[2], v[3]);
                                 }});
                break; // a C string
            case 8:
                calls.push_back({"SetOuterRot", {}, [=](MOrvelPlayer& p) { p.SetOuterRot(v[0], v[1], v[2]); }});
                break;
            case 9: calls.push_back({"PlayTimeline", {a}, [=](MOrvelPlayer& p) { p.PlayTimeline(a, integer); }}); break;
            case 10: calls.push_back({"StopTimeline", {a}, [=](MOrvelPlayer& p) { p.StopTimeline(a); }}); break;
            case 11:
                calls.push_back({"SetTimelineBlendRatio", {a}, [=](MOrvelPlayer& p) {
                                     p.SetTimelineBlendRatio(a, v[0], v[1], v[2], stop);
                                 }});
                break;
            case 12:
                calls.push_back({"FadeInTimeline", {a}, [=](MOrvelPlayer& p) { p.FadeInTimeline(a, v[0], v[1]); }});
                break;
            case 13:
                calls.push_back({"FadeOutTimeline", {a}, [=](MOrvelPlayer& p) { p.FadeOutTimeline(a, v[0], v[1]); }});
                break;
            case 14: calls.push_back({"Skip", {}, [](MOrvelPlayer& p) { p.Skip(); }}); break;
            case 15: calls.push_back({"Step", {}, [](MOrvelPlayer& p) { p.Step(); }}); break;
            case 16: calls.push_back({"Pass", {}, [](MOrvelPlayer& p) { p.Pass(); }}); break;
            default: calls.push_back(frame(frames)); break;
            }
        }
        // A closing frame ensures the last calls run inside a frame on replay.
        calls.push_back(frame(s.frames()));
        return calls;
    }

    static int frameCalls(const std::vector<LoggedCall>& calls)
    {
        return static_cast<int>(std::count_if(
            calls.begin(), calls.end(), [](const LoggedCall& call) { return call.word == "CalcLayerFrameInfo"; }));
    }

    // Plays a session on p; returns the number of frame calls.
    int play(MOrvelPlayer& p, unsigned seed)
    {
        Session s{std::mt19937(seed)};
        // Each label is picked from the fixture's list.
        const std::vector<LoggedCall> calls = randomSession(s, [&] { return labels[s.pick(labels.size())]; });
        for (const LoggedCall& call : calls)
            call.perform(p);
        return frameCalls(calls);
    }

    // Whether a line carries the label so that replay reads it back: at most
    // 255 bytes, and no byte that "%s" stops at or that ends a line or a text.
    static bool carried(const MOrvelPlayer::string& label)
    {
        static constexpr char uncarried[] = " \t\n\v\f\r"; // and its terminating NUL
        // sizeof counts the NUL, so all seven bytes are searched. "tl 1" and a 256-byte label are
        // not carried; "" and "%s%n" are.
        return label.size() <= 255 && label.find_first_of(uncarried, 0, sizeof uncarried) == MOrvelPlayer::string::npos;
    }

    // Records the calls on one player and replays its text into a fresh one.
    // The text holds one line per call, each beginning with the call's word;
    // the replay reports exactly the lines of calls whose labels the format
    // cannot carry, and ends as a player that made only the other calls.
    void expectReplayedAsCarried(const std::vector<LoggedCall>& calls)
    {
        std::string text;
        {
            MOrvelPlayer& p = open();
            const CapturedLines quiet;
            p.StartRecordAPILog();
            for (const LoggedCall& call : calls)
                call.perform(p);
            text = p.GetAPILog();
        }
        std::vector<std::string> lines;
        // Any '\r' or '\n' must start "\r\n". A label with line ends therefore still has to leave
        // one line per call.
        for (std::size_t pos = 0; pos < text.size();) {
            const std::size_t end = text.find_first_of("\r\n", pos);
            ASSERT_NE(end, std::string::npos) << text;
            ASSERT_EQ(text.compare(end, 2, "\r\n"), 0) << text;
            lines.push_back(text.substr(pos, end - pos));
            pos = end + 2;
        }
        ASSERT_EQ(lines.size(), calls.size()) << text;
        std::vector<std::string> refused;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            // A prefix test: the line must begin with the word and one blank, even when the call
            // takes no fields.
            EXPECT_EQ(lines[i].rfind(calls[i].word + " ", 0), 0u) << lines[i];
            // Refused lines are expected in the report, without the prefix the trace adds.
            if (!std::all_of(calls[i].labels.begin(), calls[i].labels.end(), carried))
                refused.push_back("Unhandled API Log: " + lines[i] + "\n");
        }

        std::vector<std::string> expected;
        std::vector<std::string> expectedTrace;
        {
            // The reference player makes only the carried calls; its trace is the non-refusal
            // trace the replay must match.
            MOrvelPlayer& r = open();
            CapturedLines trace;
            for (const LoggedCall& call : calls) {
                if (std::all_of(call.labels.begin(), call.labels.end(), carried))
                    call.perform(r);
            }
            expected = state(r);
            expectedTrace = trace.lines();
        }
        MOrvelPlayer& q = open();
        CapturedLines trace;
        q.SetAPILog(text.c_str());
        q.StartReplayAPILog();
        // One host frame per recorded frame; 0.5 plays no part, since each replayed frame steps by
        // its recorded count.
        for (int i = 0; i < frameCalls(calls); ++i)
            q.CalcLayerFrameInfo(0.5f);
        EXPECT_TRUE(q.IsReplayingAPILog());
        expectSameLines(state(q), expected);
        std::vector<std::string> reported;
        std::vector<std::string> others;
        // Reports are cut from "Unhandled API Log: " on, so they compare with refused whatever
        // prefix the trace puts before them.
        for (const std::string& line : trace.lines()) {
            const std::size_t at = line.find("Unhandled API Log: ");
            if (at == std::string::npos)
                others.push_back(line);
            else
                reported.push_back(line.substr(at));
        }
        expectSameLines(reported, refused);
        expectSameLines(others, expectedTrace);
        // One frame past the recorded ones ends the replay.
        q.CalcLayerFrameInfo(0.5f);
        EXPECT_FALSE(q.IsReplayingAPILog());
    }

    // Frames after a third and two thirds of the calls too, so that a
    // session has three frames at least.
    static void withThreeFrames(std::vector<LoggedCall>& calls)
    {
        const std::size_t third = calls.size() / 3;
        // The later insert goes first, so the earlier index stays valid. With 61 calls, third is
        // 20: frame(1.0f) goes at 40 and then frame(0.75f) at 20, putting the frames at 20 and 41.
        calls.insert(calls.begin() + static_cast<std::ptrdiff_t>(2 * third), frame(1.0f));
        calls.insert(calls.begin() + static_cast<std::ptrdiff_t>(third), frame(0.75f));
    }

    // A recorded session: its text, the state after each frame, its trace.
    struct Recording {
        std::string text;
        std::vector<std::vector<std::string>> frames;
        std::vector<std::string> trace;
    };

    Recording record(const std::vector<LoggedCall>& calls)
    {
        Recording recording;
        MOrvelPlayer& p = open();
        CapturedLines trace;
        p.StartRecordAPILog();
        for (const LoggedCall& call : calls) {
            call.perform(p);
            // A snapshot after each frame call lets replay be checked frame by frame.
            if (call.word == "CalcLayerFrameInfo")
                recording.frames.push_back(state(p));
        }
        p.StopRecordAPILog();
        recording.text = p.GetAPILog();
        recording.trace = trace.lines();
        return recording;
    }

    // Replays text into a fresh player one host frame at a time: each frame
    // ends in the state of the recorded one, with the recording's trace, and
    // the replay lasts exactly the recorded frames.
    void expectReplayedFrameByFrame(const std::string& text, const Recording& recorded)
    {
        MOrvelPlayer& q = open();
        CapturedLines trace;
        q.SetAPILog(text.c_str());
        q.StartReplayAPILog();
        for (std::size_t i = 0; i < recorded.frames.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            q.CalcLayerFrameInfo(0.5f);
            ASSERT_TRUE(q.IsReplayingAPILog());
            expectSameLines(state(q), recorded.frames[i]);
        }
        expectSameLines(trace.lines(), recorded.trace);
        q.CalcLayerFrameInfo(0.5f);
        EXPECT_FALSE(q.IsReplayingAPILog());
    }

    // Everything a session can change, one line per value, bit for bit.
    std::vector<std::string> state(const MOrvelPlayer& p) const
    {
        std::vector<std::string> out;
        const auto add = [&out](const std::string& name, double value) {
            // Hexadecimal digits, alike in every locale.
            char text[64] = "=";
            *std::to_chars(text + 1, text + sizeof text - 1, value, std::chars_format::hex).ptr = '\0';
            out.push_back(name + text);
        };
        const auto addControl = [&](const char* name, const orvel::OPTransitionControl& control) {
            float values[orvel::OPTransitionControl::MAX_CHANNELS];
            control.GetValues(values);
            for (unsigned i = 0; i < control.GetChannelCount(); ++i)
                add(name + std::to_string(i), values[i]);
            add(std::string(name) + " busy", control.IsAnimating());
        };
        // Bools and integers pass through double too; the hexadecimal form keeps every bit of any
        // value.
        for (const auto& [name, value] : p.GetVariableValues()) {
            add("variable " + std::string(name), value);
            add("applied " + std::string(name), applied(name.c_str()));
        }
        // Diffs are looked up for every pair of labels, and only the nonzero ones are listed.
        for (const MOrvelPlayer::string& module : labels) {
            for (const MOrvelPlayer::string& name : labels) {
                if (p.GetVariableDiff(module, name) != 0.0f)
                    add("diff " + std::string(module) + " " + std::string(name), p.GetVariableDiff(module, name));
            }
        }
        addControl("coord", *p.GetCoordControl());
        addControl("scale", *p.GetScaleControl());
        addControl("color", *p.GetColorControl());
        addControl("grayscale", *p.GetGrayscaleControl());
        for (const auto& entry : p.GetTransitionControls())
            addControl(entry.label.c_str(), *entry.control);
        add("rot", p.GetRotControl()->GetValue());
        add("outer rot", p.GetOuterRot());
        for (const char* family : {"bust", "hair", "parts"}) {
            add(std::string("outer x ") + family, p.GetOuterForce(family).x);
            add(std::string("outer y ") + family, p.GetOuterForce(family).y);
        }
        for (std::uint32_t i = 0; i < 3; ++i) {
            add("offset x " + std::to_string(i), p.GetOuterOffset(i).x);
            add("offset y " + std::to_string(i), p.GetOuterOffset(i).y);
        }
        add("mouth", p.GetMouthControls()[0].control->GetFrame());
        add("selected", p.GetSelectorControls()[0].control->GetSelected());
        // Playing timelines are listed by index with their flags, time and blend ratio.
        for (std::uint32_t i = 0; i < p.CountPlayingTimelines(); ++i) {
            const MOrvelPlayer::string name = p.GetPlayingTimelineLabel(i);
            const MOrvelPlayer::Timeline* timeline = p.FindTimeline(name);
            add("playing " + std::string(name), p.GetPlayingTimelineFlags(i));
            add("time " + std::string(name), timeline->time);
            add("blend " + std::string(name), timeline->blendRatio);
        }
        add("coord applied x", p.GetCoord().x);
        add("coord applied y", p.GetCoord().y);
        add("scale applied", p.GetScale());
        add("rot applied", p.GetRot());
        add("color applied", p.GetColor());
        add("grayscale applied", p.GetGrayscale());
        add("pending", p.IsCommandPending());
        add("animating", p.IsAnimating());
        return out;
    }
};

TEST_F(APILogRoundTrip, AReplayedSessionEndsAsTheRecordedOneDid)
{
    // Twenty-four seeds, each a session of about sixty calls recorded and replayed.
    for (unsigned seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(seed);
        std::string text;
        std::vector<std::string> live;
        int frames = 0;
        std::vector<std::string> liveTrace;
        {
            MOrvelPlayer& p = open();
            CapturedLines trace;
            p.StartRecordAPILog();
            frames = play(p, seed);
            p.StopRecordAPILog();
            text = p.GetAPILog();
            live = state(p);
            liveTrace = trace.lines();
        }
        MOrvelPlayer& q = open();
        CapturedLines trace;
        q.SetAPILog(text.c_str());
        q.StartReplayAPILog();
        for (int i = 0; i < frames; ++i)
            q.CalcLayerFrameInfo(0.5f); // each call steps by its recorded frames
        EXPECT_TRUE(q.IsReplayingAPILog());
        expectSameLines(state(q), live);
        expectSameLines(trace.lines(), liveTrace);
        // Replay leaves the log text as it was given.
        EXPECT_EQ(q.GetAPILog(), text);
    }
}

// A session recorded while the host has one locale replays, frame by frame,
// while it has another: the text is the C locale's whatever the locale.
TEST_F(APILogRoundTrip, ASessionRecordedInOneLocaleReplaysFrameByFrameInAnother)
{
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        Session s{std::mt19937(seed)};
        std::vector<LoggedCall> calls = randomSession(s, [&] { return labels[s.pick(labels.size())]; });
        withThreeFrames(calls);
        Recording inC;
        {
            // The text recorded in the C locale is the reference for every host locale.
            ScopedLocale c;
            ASSERT_TRUE(c.set(LC_ALL, "C"));
            inC = record(calls);
        }
        for (const HostLocale& recording : HOST_LOCALES) {
            Recording recorded;
            {
                ScopedLocale host;
                ASSERT_TRUE(host.set(recording.category, recording.name));
                recorded = record(calls);
            }
            // The text does not depend on the locale in force while recording.
            EXPECT_EQ(recorded.text, inC.text) << "recorded in " << describe(recording);
            for (const HostLocale& replaying : HOST_LOCALES) {
                SCOPED_TRACE("recorded in " + describe(recording) + ", replayed in " + describe(replaying));
                ScopedLocale host;
                ASSERT_TRUE(host.set(replaying.category, replaying.name));
                // Each recording is replayed in every host locale, its own included.
                expectReplayedFrameByFrame(recorded.text, recorded);
            }
        }
    }
}

// A host with another decimal separator wrote its numbers with it in place
// of the point with an earlier build: such a log replays in every locale as
// the session it recorded.
TEST_F(APILogRoundTrip, ALogAnEarlierBuildWroteInAnotherDecimalSeparatorReplaysFrameByFrame)
{
    // Labels holding a '.' are left out, because withSeparator changes every '.' in the text,
    // labels included, and "-1.5" would become another label.
    std::vector<MOrvelPlayer::string> pointless;
    std::copy_if(labels.begin(), labels.end(), std::back_inserter(pointless),
                 [](const MOrvelPlayer::string& label) { return label.find('.') == MOrvelPlayer::string::npos; });
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        Session s{std::mt19937(seed)};
        std::vector<LoggedCall> calls = randomSession(s, [&] { return pointless[s.pick(pointless.size())]; });
        withThreeFrames(calls);
        Recording inC;
        {
            ScopedLocale c;
            ASSERT_TRUE(c.set(LC_ALL, "C"));
            inC = record(calls);
        }
        for (const TestLocale& writer : TEST_LOCALES) {
            // The whole C text with each '.' replaced, as an earlier build in that locale wrote
            // it.
            const std::string earlier = withSeparator(inC.text, writer.decimalPoint);
            for (const HostLocale& locale : HOST_LOCALES) {
                SCOPED_TRACE(std::string("written in ") + writer.name + ", replayed in " + describe(locale));
                ScopedLocale host;
                ASSERT_TRUE(host.set(locale.category, locale.name));
                expectReplayedFrameByFrame(earlier, inC);
            }
        }
    }
}

// Every recorded operation that takes a label, with labels that hold line
// ends, blanks, a NUL, too many bytes, or whole log lines: each call stays
// one line, replay refuses just that line, and the calls around it replay.
TEST_F(APILogRoundTrip, ALabelALineCannotCarryIsRefusedAloneAndNeverReplaysAsOtherCalls)
{
    using Perform = std::function<void(MOrvelPlayer&, const MOrvelPlayer::string&)>;
    const struct {
        const char* word;
        const char* fitting; // a label the operation acts on
        Perform perform;
        // For such operations, the expected label stops at its first NUL.
        bool cString = false; // the operation takes its label as a C string
    } operations[] = {
        {"SetVariable", "x",
         [](MOrvelPlayer& p, const MOrvelPlayer::string& l) { p.SetVariable(l, 0.25f, 0.0f, 0.0f); }},
        {"SetVariableDiff", "x",
         [](MOrvelPlayer& p, const MOrvelPlayer::string& l) {
             // SetVariableDiff appears twice, so that the hostile label is tried as each of its
             // two labels.
             p.SetVariableDiff(MOrvelPlayer::string("m"), l, 0.5f, 2.0f, 0.0f);
         }},
        {"SetVariableDiff", "m",
         [](MOrvelPlayer& p, const MOrvelPlayer::string& l) {
             p.SetVariableDiff(l, MOrvelPlayer::string("x"), 0.5f, 2.0f, 0.0f);
         }},
        {"SetOuterForce", "hair",
         [](MOrvelPlayer& p, const MOrvelPlayer::string& l) { p.SetOuterForce(l, 1.0f, 2.0f, 0.0f, 0.0f); }, true},
        {"PlayTimeline", "once", [](MOrvelPlayer& p, const MOrvelPlayer::string& l) { p.PlayTimeline(l, 1); }},
        {"StopTimeline", "loop", [](MOrvelPlayer& p, const MOrvelPlayer::string& l) { p.StopTimeline(l); }},
        {"SetTimelineBlendRatio", "loop",
         [](MOrvelPlayer& p, const MOrvelPlayer::string& l) { p.SetTimelineBlendRatio(l, 0.5f, 2.0f, 0.0f, true); }},
        {"FadeInTimeline", "once",
         [](MOrvelPlayer& p, const MOrvelPlayer::string& l) { p.FadeInTimeline(l, 2.0f, 0.0f); }},
        {"FadeOutTimeline", "loop",
         [](MOrvelPlayer& p, const MOrvelPlayer::string& l) { p.FadeOutTimeline(l, 2.0f, 0.0f); }},
    };
    for (const auto& operation : operations) {
        const MOrvelPlayer::string fitting = operation.fitting;
        // The fitting label alone as a control case, then line ends before whole log lines, a
        // blank, a tab, exactly 256 bytes, a NUL before a line, and labels that are whole log
        // lines.
        const MOrvelPlayer::string hostile[] = {
            fitting,
            fitting + "\rSetCoord 100 200 0 0",
            fitting + "\nPlayTimeline once 1",
            fitting + "\r\nCalcLayerFrameInfo 30",
            fitting + "\n\nSkip ",
            fitting + " 1",
            fitting + "\t1",
            fitting + MOrvelPlayer::string(256 - fitting.size(), 'a'),
            fitting + MOrvelPlayer::string("\0\r\nStep ", 8),
            "SetVariable x 0.25 0 0\r\nCalcLayerFrameInfo 30\r\n",
            "x 0.25 0 0\r\nSetCoord 100 200 0 0\r\nPlayTimeline loop 1\r\nCalcLayerFrameInfo 30",
        };
        for (const MOrvelPlayer::string& label : hostile) {
            SCOPED_TRACE(std::string(operation.word) + " " + std::string(label));
            const Perform perform = operation.perform;
            // The hostile call sits between a frame that plays "loop" and a SetVariable on "hat"
            // with a frame, so the calls around it must replay.
            expectReplayedAsCarried({
                {"PlayTimeline", {"loop"}, [](MOrvelPlayer& p) { p.PlayTimeline("loop", 0); }},
                frame(1.0f),
                {operation.word,
                 {operation.cString ? MOrvelPlayer::string(label.c_str()) : label},
                 [perform, label](MOrvelPlayer& p) { perform(p, label); }},
                {"SetVariable", {"hat"}, [](MOrvelPlayer& p) { p.SetVariable("hat", 0.5f, 0.0f, 0.0f); }},
                frame(1.0f),
            });
        }
    }
}

// Random labels from an alphabet of blanks, line ends, NULs, numbers, whole
// log lines and encoded forms, through random recorded operations.
TEST_F(APILogRoundTrip, AReplayMakesOnlyTheRecordedCallsWhoseLabelsItsLinesCarry)
{
    const std::string_view pieces[] = {"x", "loop", "once", "hair", "talk", " ", "\t", "\r", "\n", "\r\n",
                                       std::string_view("\0", 1), "\v", "\f", "1", "-0.5", "nan",
                                       "CalcLayerFrameInfo 30", "SetCoord 100 200 0 0", "PlayTimeline loop 1",
                                       "Skip ", "\xc0\x8a", "\xef\xbd\x8c"};
    for (unsigned seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(seed);
        Session s{std::mt19937(seed)};
        const auto label = [&s, &pieces] {
            MOrvelPlayer::string text;
            // One label in eight is 254 to 257 'a's, on either side of the 255-byte limit.
            if (s.pick(8) == 0)
                return MOrvelPlayer::string(254 + s.pick(4), 'a');
            // Otherwise zero to four pieces, so a label can be empty.
            for (std::size_t n = s.pick(5); n > 0; --n)
                text += pieces[s.pick(std::size(pieces))];
            return text;
        };
        expectReplayedAsCarried(randomSession(s, label));
    }
}

// A timeline's label from the character data folds into one with a line
// end; AssignState plays the timeline on a recording player.
TEST_F(APILogRoundTrip, ALabelFoldedIntoALineEndIsRefusedWhenAssignStateRecordsIt)
{
    // Overlong forms of a line feed and of blanks fold to those characters.
    const char* const written = "t\xc0\x8aSetCoord\xc0\xa0" "100\xc0\xa0" "200\xc0\xa0" "0";
    // The archive holds the timeline under the overlong label.
    KVDWriterValue tl = timelineControl(archive, written, -1.0f, 0.0f, 20.0f);
    timelineTrack(tl, "x", {{0.0f, false, 1.0f, 0.0f}, {20.0f, true, 0.0f, 0.0f}});
    std::string text;
    {
        MOrvelPlayer& p = open();
        // A second player on the same resources, whose playing timeline AssignState copies.
        MOrvelPlayer source(&resources, nullptr, object.get(), 1);
        source.PlayTimeline(written, 0);
        ASSERT_TRUE(source.IsTimelinePlaying(written));
        p.StartRecordAPILog();
        p.AssignState(&source);
        p.CalcLayerFrameInfo(1.0f);
        text = p.GetAPILog();
    }
    // The folded line end reaches the text as a blank, so the call stays one line. AssignState
    // writes an empty StopTimeline before it and a SetVariable after it.
    EXPECT_EQ(text,
              "StopTimeline \r\nPlayTimeline t SetCoord 100 200 0 1\r\nSetVariable x 1.000000 19.000000 0.000000\r\n"
              "CalcLayerFrameInfo 1.000000\r\n");

    MOrvelPlayer& q = open();
    CapturedLines trace;
    q.SetAPILog(text.c_str());
    q.StartReplayAPILog();
    // The first host frame runs the recorded frame; the second finds no lines and ends replay.
    q.CalcLayerFrameInfo(1.0f);
    q.CalcLayerFrameInfo(1.0f);
    EXPECT_FALSE(q.IsReplayingAPILog());
    // Only the PlayTimeline line is refused.
    EXPECT_EQ(trace.lines().size(), 1u);
    EXPECT_TRUE(trace.has("OrvelPlayer: Unhandled API Log: PlayTimeline t SetCoord 100 200 0 1\n"));
    // The coordinate stays at 0, so the text inside the label was never read as a SetCoord.
    EXPECT_EQ(q.GetCoord().x, 0.0f);
    EXPECT_EQ(q.GetCoord().y, 0.0f);
}

} // namespace
