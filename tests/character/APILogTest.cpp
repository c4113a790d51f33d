#include <string>
#include <vector>

#include "CharacterFixture.h"
#include "OrvelDriver/APILogText.h"
#include "support/CapturedLines.h"

namespace {

class APILog : public CharacterTest {};

TEST_F(APILog, OnlyTheOutermostOperationWritesItsLine)
{
    KVDWriterValue tl = timelineControl(archive, "tl", 0.0f, 10.0f, 10.0f);
    timelineTrack(tl, "x", {{0.0f, false, 0.0f, 0.0f}, {10.0f, false, 10.0f, 0.0f}});
    MOrvelPlayer& p = open();
    EXPECT_STREQ(p.GetAPILog(), "");
    p.SetCoord(1.0f, 2.0f, 0.0f, 0.0f); // not recording
    p.StartRecordAPILog();
    p.SetVariable("eye", 0.5f, 10.0f, 0.0f);
    p.CalcLayerFrameInfo(1.0f);
    EXPECT_STREQ(p.GetAPILog(), "SetVariable eye 0.500000 10.000000 0.000000\r\nCalcLayerFrameInfo 1.000000\r\n");

    p.ClearAPILog();
    EXPECT_FALSE(p.IsRecordingAPILog());
    p.StartRecordAPILog();
    p.SetColor(0xFF0000FFu, 0.0f, 0.0f);
    p.FadeInTimeline("tl", 2.0f, 0.0f); // its PlayTimeline and blend write nothing
    p.StopTimeline("");
    p.SetOuterForce("hair", 1.0f, -2.0f, 3.0f, 0.0f);
    p.SetTimelineBlendRatio("tl", 0.5f, 1.0f, 0.0f, true);
    p.Skip();
    p.Step();
    p.Pass();
    p.SetVariable(std::string(1100, 'a').c_str(), 1.0f, 0.0f, 0.0f);
    p.StopRecordAPILog();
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
    EXPECT_NE(std::string(p.GetAPILog()).find("BufferOverflow\r\nSetRot 0.250000 0.000000 0.000000\r\n"),
              std::string::npos);
}

TEST(APILogText, SplitLinesTreatsEveryRunOfLineEndsAsOneSeparator)
{
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a\n\nb", {"a", "b"}},
        {"\r\nA", {"", "A"}},
        {"a\rb\r\n", {"a", "b"}},
        {"", {}},
        {"\n", {""}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines{"stale"};
        apilog::splitLines(c.text, lines);
        EXPECT_EQ(lines, c.lines) << c.text;
    }
    std::string joined;
    apilog::joinLines(std::vector<std::string>{"a", ""}, joined, "\r\n");
    EXPECT_EQ(joined, "a\r\n\r\n");
}

TEST(APILogText, NumbersMustFillTheirTokenAndFit)
{
    float f = 0.0f;
    EXPECT_TRUE(apilog::parseFloat("-1.5e2", &f));
    EXPECT_EQ(f, -150.0f);
    for (const char* bad : {"", "1.5x", "inf", "nan", "1e39", "--1"})
        EXPECT_FALSE(apilog::parseFloat(bad, &f)) << bad;
    std::int32_t i = 0;
    EXPECT_TRUE(apilog::parseInt("-2147483648", &i));
    EXPECT_EQ(i, INT32_MIN);
    for (const char* bad : {"", "2147483648", "99999999999", "12abc", "1.0"})
        EXPECT_FALSE(apilog::parseInt(bad, &i)) << bad;
}

TEST_F(APILog, AReplayRunsEachRecordedFrameWithItsOwnFrameCount)
{
    transitionControl(archive, "x");
    MOrvelPlayer& p = open();
    p.StartRecordAPILog();
    p.SetVariable("x", 10.0f, 4.0f, 1.0f);
    const float values[] = {0.625f, 2.5f, 5.625f, 10.0f};
    for (float value : values) {
        p.CalcLayerFrameInfo(1.0f);
        EXPECT_NEAR(applied("x"), value, 1e-5f);
    }
    const std::string text = p.GetAPILog();

    CharacterTest::player.reset();
    MOrvelPlayer& q = open();
    q.SetAPILog(text.c_str());
    q.StartReplayAPILog();
    for (float value : values) {
        q.CalcLayerFrameInfo(7.0f);
        EXPECT_TRUE(q.IsReplayingAPILog());
        EXPECT_NEAR(applied("x"), value, 1e-5f);
    }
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
    p.CalcLayerFrameInfo(0.0f);
    const auto replay = [&p](const std::string& line) {
        p.SetAPILog(line.c_str());
        p.StartReplayAPILog();
        p.ParseAPILog();
        EXPECT_FALSE(p.IsReplayingAPILog());
    };
    const std::string hostile[] = {
        "SetVariable " + std::string(300, 'x') + "1 5 0 0",
        "SetVariable x 5 0",
        "SetVariable x 5 0 0x",
        "SetVariable x 5 nan 0",
        "SetColor 99999999999 0 0",
        "SetCoord 1 2 3",
        "Unknown 1 2 3",
        "BufferOverflow",
        "%s%s%s%n",
        "   ",
    };
    for (const std::string& line : hostile) {
        const auto before = p.GetVariableValues();
        replay(line);
        EXPECT_FALSE(p.IsCommandPending()) << line;
        EXPECT_EQ(p.GetVariableValues(), before) << line;
    }
    // A frame line that is no number is skipped, and the next one counts.
    p.SetAPILog("CalcLayerFrameInfo inf\r\nSetVariable x 3 0 0\r\nCalcLayerFrameInfo 2\r\nStep ");
    p.StartReplayAPILog();
    p.CalcLayerFrameInfo(1.0f);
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
    for (const char* name : {"tl", "tl 1"}) {
        KVDWriterValue tl = timelineControl(archive, name, -1.0f, 0.0f, 10.0f);
        timelineTrack(tl, "eye", {{0.0f, false, 0.0f, 0.0f}, {10.0f, true, 0.0f, 0.0f}});
    }
    MOrvelPlayer& p = open();
    p.StartRecordAPILog();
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
    q.SetVariable("eye", 7.0f, 0.0f, 0.0f);
    q.PlayTimeline("tl", 0);
    q.CalcLayerFrameInfo(0.0f);
    const auto values = q.GetVariableValues();
    {
        CapturedLines trace;
        q.SetAPILog(text.c_str());
        q.StartReplayAPILog();
        q.ParseAPILog();
        EXPECT_EQ(trace.lines().size(), 5u);
        EXPECT_TRUE(trace.has("OrvelPlayer: Unhandled API Log: StopTimeline tl 1\n"));
    }
    EXPECT_FALSE(q.IsReplayingAPILog());
    EXPECT_FALSE(q.IsCommandPending());
    EXPECT_EQ(q.GetVariableValues(), values);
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
    p.CalcLayerFrameInfo(1.0f);
    p.CalcLayerFrameInfo(1.0f);
    EXPECT_EQ(applied("x"), 2.0f);
    p.SetAPILog("SetVariable x 7 0 0");
    EXPECT_FALSE(p.IsReplayingAPILog());
    p.SetAPILog(""); // no line: the mode stays
    p.StartReplayAPILog();
    p.CalcLayerFrameInfo(0.0f);
    EXPECT_FALSE(p.IsReplayingAPILog());
    p.StartReplayAPILog();
    p.CalcLayerFrameInfo(0.0f);
    EXPECT_EQ(applied("x"), 2.0f); // the empty text replaced the lines too
}

} // namespace
