#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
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
        EXPECT_TRUE(std::isnan(f) && std::signbit(f) == (nan[0] == '-')) << nan;
    }
    for (const char* bad : {"", "1.5x", "--1", "nan x"})
        EXPECT_FALSE(apilog::parseFloat(bad, &f)) << bad;
    std::int32_t i = 0;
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
    p.SetAPILog("CalcLayerFrameInfo 1x\r\nSetVariable x 3 0 0\r\nCalcLayerFrameInfo 2\r\nStep ");
    p.StartReplayAPILog();
    p.CalcLayerFrameInfo(1.0f);
    EXPECT_EQ(applied("x"), 3.0f);
    EXPECT_TRUE(p.IsReplayingAPILog());
    // A frame of NaN frames is a frame as recorded: it steps by nothing.
    p.SetAPILog("CalcLayerFrameInfo nan\r\nSetVariable x 4 0 0\r\nCalcLayerFrameInfo 2");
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

// Random sessions over every recorded operation, with labels of every kind
// a line can carry and numbers of every kind a call accepts, recorded and
// then replayed into a fresh player of the same character: both players end
// alike, they reported the same trace lines, and the replay kept its log.
class APILogRoundTrip : public CharacterTest {
protected:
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

    struct Session {
        std::mt19937 random;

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
            if (pick(3) == 0)
                return special[pick(std::size(special))];
            return std::uniform_real_distribution<float>(-40.0f, 40.0f)(random);
        }
        float frames()
        {
            return pick(8) == 0 ? number() : std::uniform_real_distribution<float>(0.0f, 3.0f)(random);
        }
        std::int32_t integer()
        {
            const std::int32_t special[] = {INT32_MIN, INT32_MAX, -1, 0x80};
            return pick(4) == 0 ? special[pick(std::size(special))] : static_cast<std::int32_t>(pick(8));
        }
    };

    // Reports the first line where the two lists part.
    static void expectSameLines(const std::vector<std::string>& replayed, const std::vector<std::string>& live)
    {
        for (std::size_t i = 0; i < std::max(replayed.size(), live.size()); ++i) {
            const std::string a = i < replayed.size() ? replayed[i] : "(none)";
            const std::string b = i < live.size() ? live[i] : "(none)";
            if (a != b) {
                ADD_FAILURE() << "line " << i << ": replayed " << a << ", live " << b;
                return;
            }
        }
    }

    // Plays a session on p; returns the number of frame calls.
    int play(MOrvelPlayer& p, unsigned seed)
    {
        Session s{std::mt19937(seed)};
        const auto label = [&] { return labels[s.pick(labels.size())]; };
        int frames = 0;
        for (int i = 0; i < 60; ++i) {
            switch (s.pick(18)) {
            case 0: p.SetVariable(label(), s.number(), s.number(), s.number()); break;
            case 1: p.SetVariableDiff(label(), label(), s.number(), s.number(), s.number()); break;
            case 2: p.SetCoord(s.number(), s.number(), s.number(), s.number()); break;
            case 3: p.SetScale(s.number(), s.number(), s.number()); break;
            case 4: p.SetRot(s.number(), s.number(), s.number()); break;
            case 5: p.SetColor(static_cast<std::uint32_t>(s.random()), s.number(), s.number()); break;
            case 6: p.SetGrayscale(s.number(), s.number(), s.number()); break;
            case 7: p.SetOuterForce(label(), s.number(), s.number(), s.number(), s.number()); break;
            case 8: p.SetOuterRot(s.number(), s.number(), s.number()); break;
            case 9: p.PlayTimeline(label(), s.integer()); break;
            case 10: p.StopTimeline(label()); break;
            case 11: p.SetTimelineBlendRatio(label(), s.number(), s.number(), s.number(), s.pick(2) == 0); break;
            case 12: p.FadeInTimeline(label(), s.number(), s.number()); break;
            case 13: p.FadeOutTimeline(label(), s.number(), s.number()); break;
            case 14: p.Skip(); break;
            case 15: p.Step(); break;
            case 16: p.Pass(); break;
            default: p.CalcLayerFrameInfo(s.frames()); ++frames; break;
            }
        }
        p.CalcLayerFrameInfo(s.frames());
        return frames + 1;
    }

    // Everything a session can change, one line per value, bit for bit.
    std::vector<std::string> state(const MOrvelPlayer& p) const
    {
        std::vector<std::string> out;
        const auto add = [&out](const std::string& name, double value) {
            char text[64];
            std::snprintf(text, sizeof text, "=%a", value);
            out.push_back(name + text);
        };
        const auto addControl = [&](const char* name, const orvel::OPTransitionControl& control) {
            float values[orvel::OPTransitionControl::MAX_CHANNELS];
            control.GetValues(values);
            for (unsigned i = 0; i < control.GetChannelCount(); ++i)
                add(name + std::to_string(i), values[i]);
            add(std::string(name) + " busy", control.IsAnimating());
        };
        for (const auto& [name, value] : p.GetVariableValues()) {
            add("variable " + std::string(name), value);
            add("applied " + std::string(name), applied(name.c_str()));
        }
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
        EXPECT_EQ(q.GetAPILog(), text);
    }
}

} // namespace
