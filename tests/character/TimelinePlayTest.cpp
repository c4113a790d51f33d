// Timelines played as absolute keys: the playing list, label folding, the key
// in force and its duration, the loop wrap and the end of a timeline.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "CharacterFixture.h"
#include "support/TraceCapture.h"

namespace {

// NaN means "no such timeline or entry" in the helpers below, so any EXPECT_EQ against it fails
// instead of passing by chance.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

using Timelines = CharacterTest;

// Reads the current time of the timeline that FindTimeline resolves for label; a null result gives
// NaN rather than a dereference.
float timeOf(const MOrvelPlayer& p, const char* label)
{
    const MOrvelPlayer::Timeline* timeline = p.FindTimeline(label);
    return timeline != nullptr ? timeline->time : kNaN;
}

// The value the first channel of the transition entry of a label holds now.
float transitionValue(MOrvelPlayer& p, const char* label)
{
    // Takes the first entry whose label compares equal; a label with no entry gives NaN.
    for (const MOrvelPlayer::TransitionEntry& entry : p.GetTransitionControls()) {
        if (entry.label == label) {
            float value = 0.0f;
            // Only one float is passed, so only the first channel is read.
            entry.control->GetValues(&value);
            return value;
        }
    }
    return kNaN;
}

// Key times 0, 10 and 20 make the last time 20. So x reads 0 for steps 1 to 9 and 10 from step 10
// on, and the timeline stops once its time reaches 20, which steps 20 and 21 both see.
TEST_F(Timelines, AbsoluteKeysHoldUntilTheNextAndTheTimelineEndsAtItsLastTime)
{
    // lastTime < 0: the largest key time, 20.
    KVDWriterValue tl = timelineControl(archive, "tl", -1.0f, 0.0f, -1.0f);
    timelineTrack(tl, "x", {{0.0f, false, 0.0f, 0.0f}, {10.0f, false, 10.0f, 0.0f}, {20.0f, true, 0.0f, 0.0f}});
    MOrvelPlayer& p = open();
    // The total frame count is known only for a loaded timeline, so it reads 0 until PlayTimeline.
    EXPECT_EQ(p.GetTimelineTotalFrameCount("tl"), 0.0f); // not loaded yet
    p.PlayTimeline("tl", 0);
    EXPECT_EQ(p.GetTimelineTotalFrameCount("tl"), 20.0f);
    EXPECT_FALSE(p.IsLoopTimeline("tl"));
    EXPECT_EQ(p.GetVariable("x"), 0.0f);
    for (int k = 1; k <= 21; ++k) {
        p.ProcessTimeline(1.0f);
        EXPECT_EQ(p.GetVariable("x"), k < 10 ? 0.0f : 10.0f) << "time " << k;
        EXPECT_EQ(p.IsTimelinePlaying("tl"), k < 20) << "time " << k;
    }
}

// A play without flag 0x1 stops the others, and with it they keep playing; replaying a label keeps
// its index, resets its time to 0 and replaces its flags.
TEST_F(Timelines, PlayingListKeepsOrderAndOneEntryPerLabel)
{
    for (const char* label : {"a", "b", "c"}) {
        KVDWriterValue tl = timelineControl(archive, label, -1.0f, 0.0f, 100.0f);
        timelineTrack(tl, label, {{0.0f, false, 1.0f, 0.0f}, {100.0f, true, 0.0f, 0.0f}});
    }
    MOrvelPlayer& p = open();
    p.PlayTimeline("a", 0);
    // Five frames move a to time 5, so the later replay can be seen to set it back to 0.
    p.ProcessTimeline(5.0f);
    p.PlayTimeline("b", 0x1);
    p.PlayTimeline("a", 0x1 | 0x2); // a replay restarts in its place
    ASSERT_EQ(p.CountPlayingTimelines(), 2u);
    EXPECT_STREQ(p.GetPlayingTimelineLabel(0), "a");
    EXPECT_STREQ(p.GetPlayingTimelineLabel(1), "b");
    EXPECT_EQ(timeOf(p, "a"), 0.0f);
    EXPECT_EQ(p.GetPlayingTimelineFlags(0), 0x3);
    EXPECT_EQ(p.GetPlayingTimelineFlags(1), 0x1);
    // An index past the end gives an empty label and flags 0.
    EXPECT_STREQ(p.GetPlayingTimelineLabel(2), "");
    EXPECT_EQ(p.GetPlayingTimelineFlags(2), 0);

    p.StopTimeline("a");
    EXPECT_FALSE(p.IsTimelinePlaying("a"));
    // An empty label asks whether any timeline plays, and b still does.
    EXPECT_TRUE(p.IsTimelinePlaying(""));
    // Flag 0 stops b, which leaves c alone in the list.
    p.PlayTimeline("c", 0);
    ASSERT_EQ(p.CountPlayingTimelines(), 1u);
    EXPECT_STREQ(p.GetPlayingTimelineLabel(0), "c");

    // An unknown label is reported; without 0x1 the others are stopped all the same.
    TraceCapture trace;
    p.PlayTimeline("nope", 0);
    EXPECT_TRUE(trace.has("PlayTimeline(): timeline label not found'nope'."));
    // The failed play still stopped c, so nothing plays.
    EXPECT_FALSE(p.IsTimelinePlaying(""));
    p.PlayTimeline("c", 0);
    // An empty label stops every playing timeline.
    p.StopTimeline("");
    EXPECT_EQ(p.CountPlayingTimelines(), 0u);
}

// Main timelines keep every entry, the duplicate folded label included, but a lookup resolves to
// the first one; additive timelines are listed apart as diff timelines.
TEST_F(Timelines, LabelsAreFoldedWhenStoredAndLookedUp)
{
    timelineControl(archive, "tl", -1.0f, 0.0f, 10.0f);
    timelineControl(archive, "\xEF\xBD\x81", 0.0f, 5.0f, 10.0f);      // full-width a, loops
    timelineControl(archive, "a", -1.0f, 0.0f, 10.0f);                 // same folded label: the first stays
    timelineControl(archive, "\xEF\xBD\x84", -1.0f, 0.0f, 10.0f, true); // full-width d, additive
    MOrvelPlayer& p = open();
    // Three main entries: the additive one is counted only among the diff timelines.
    ASSERT_EQ(p.CountMainTimelines(), 3u);
    EXPECT_STREQ(p.GetMainTimelineLabel(0), "tl");
    EXPECT_STREQ(p.GetMainTimelineLabel(1), "\xEF\xBD\x81"); // as written in the data
    EXPECT_STREQ(p.GetMainTimelineLabel(2), "a");
    EXPECT_STREQ(p.GetMainTimelineLabel(3), "");
    ASSERT_EQ(p.CountDiffTimelines(), 1u);
    EXPECT_STREQ(p.GetDiffTimelineLabel(0), "\xEF\xBD\x84");
    EXPECT_STREQ(p.GetDiffTimelineLabel(1), "");

    p.PlayTimeline("\xEF\xBD\x94\xEF\xBD\x8C", 0); // full-width tl
    EXPECT_TRUE(p.IsTimelinePlaying("tl"));
    // The playing list holds the label as stored, not as passed.
    EXPECT_STREQ(p.GetPlayingTimelineLabel(0), "tl");
    p.PlayTimeline("a", 0x1);
    // A lookup of the folded label "a" resolves to the first stored entry, the one that loops.
    EXPECT_TRUE(p.IsLoopTimeline("\xEF\xBD\x81"));
    p.PlayTimeline("d", 0x1);
    EXPECT_TRUE(p.IsTimelinePlaying("\xEF\xBD\x84"));
    p.StopTimeline("\xEF\xBD\x94\xEF\xBD\x8C");
    EXPECT_FALSE(p.IsTimelinePlaying("tl"));
}

// After a step to 12 the key of time 10 is in force, and its value rises from 0 by 1 per frame to
// 17 over 17 frames. The last key of b, passed with no next frame, is applied at once.
TEST_F(Timelines, AKeyLastsUntilOneFrameBeforeTheNextAndTheLastKeyIsSentAtOnce)
{
    transitionControl(archive, "x");
    transitionControl(archive, "y");
    KVDWriterValue a = timelineControl(archive, "a", -1.0f, 0.0f, 40.0f);
    timelineTrack(a, "x", {{0.0f, true, 0.0f, 0.0f}, {10.0f, false, 17.0f, 0.0f}, {30.0f, true, 0.0f, 0.0f}});
    // The last frame is a key: passing it finds no next frame.
    KVDWriterValue b = timelineControl(archive, "b", -1.0f, 0.0f, 10.0f);
    timelineTrack(b, "y", {{0.0f, false, 1.0f, 0.0f}, {10.0f, false, 5.0f, 0.0f}});
    MOrvelPlayer& p = open();
    p.PlayTimeline("a", 0);
    p.ProcessTimeline(12.0f); // the key of time 10 lasts 30 - 12 - 1 = 17 frames
    for (int k = 1; k <= 17; ++k) {
        p.ProcessTransitionControl(1.0f);
        EXPECT_NEAR(transitionValue(p, "x"), static_cast<float>(k), 1e-4f) << "frame " << k;
    }
    // After the 17th frame the control has reached its value and stops animating.
    EXPECT_FALSE(p.GetTransitionControls()[0].control->IsAnimating());

    p.PlayTimeline("b", 0);
    // Eleven frames pass the last time 10, so b both stops and sends its key at 10.
    p.ProcessTimeline(11.0f);
    EXPECT_FALSE(p.IsTimelinePlaying("b"));
    // A zero step spends no frames, yet the value already reads 5.
    p.ProcessTransitionControl(0.0f);
    EXPECT_EQ(transitionValue(p, "y"), 5.0f);
}

// Keys that one advance passes on its way are sent in order, so that a
// timeline ends at the same value however it is stepped, skipped or passed.
TEST_F(Timelines, AnAdvanceSendsEveryKeyItPasses)
{
    // Keys send 1, 2 and 3 at times 0, 10 and 30; the entry at 60 is the last time.
    KVDWriterValue tl = timelineControl(archive, "tl", -1.0f, 0.0f, 60.0f);
    timelineTrack(tl, "x",
                  {{0.0f, false, 1.0f, 0.0f}, {10.0f, false, 2.0f, 0.0f}, {30.0f, false, 3.0f, 0.0f},
                   {60.0f, true, 0.0f, 0.0f}});
    // Keys less than a frame apart, all passed by one frame.
    KVDWriterValue close = timelineControl(archive, "close", -1.0f, 0.0f, 1.0f);
    timelineTrack(close, "y",
                  {{0.0f, false, 1.0f, 0.0f}, {0.25f, false, 2.0f, 0.0f}, {0.5f, false, 3.0f, 0.0f},
                   {1.0f, true, 0.0f, 0.0f}});
    // Lambdas without captures convert to the plain function pointer held here.
    struct Case {
        const char* name;
        void (*end)(MOrvelPlayer&);
    };
    const Case cases[] = {
        {"frame by frame", [](MOrvelPlayer& p) { for (int k = 0; k < 55; ++k) p.ProcessTimeline(1.0f); }},
        {"one long step", [](MOrvelPlayer& p) { p.ProcessTimeline(55.0f); }},
        {"skip", [](MOrvelPlayer& p) { p.Skip(); }},
        {"step", [](MOrvelPlayer& p) { p.Step(); }},
        {"pass", [](MOrvelPlayer& p) { p.Pass(); }},
    };
    for (const Case& c : cases) {
        MOrvelPlayer& p = open();
        p.PlayTimeline("tl", 0);
        // Five frames put the key at 0 in force and leave the keys at 10 and 30 ahead, whichever
        // way the timeline is then ended.
        for (int k = 0; k < 5; ++k)
            p.ProcessTimeline(1.0f);
        ASSERT_EQ(p.GetVariable("x"), 1.0f) << c.name;
        // Each way must pass both keys, end with x at 3 and leave the timeline stopped.
        c.end(p);
        EXPECT_EQ(p.GetVariable("x"), 3.0f) << c.name;
        EXPECT_FALSE(p.IsTimelinePlaying("tl")) << c.name;
    }
    MOrvelPlayer& p = open();
    p.PlayTimeline("close", 0);
    // One frame passes the keys at 0.25 and 0.5 together, and y ends at 3 only if they are sent in
    // time order.
    p.ProcessTimeline(1.0f);
    EXPECT_EQ(p.GetVariable("y"), 3.0f);
}

// The loop spans 10 to 40, which is 30 frames, and the last time is 50. After 35 frames the key at
// 12 gives x 7, and the second step lands at 35 + step, taken back by whole loop lengths into [10,
// 40).
TEST_F(Timelines, LoopWrapsToItsBeginAndSendsTheKeysAgain)
{
    KVDWriterValue tl = timelineControl(archive, "tl", 10.0f, 40.0f, 50.0f);
    timelineTrack(tl, "x", {{0.0f, false, 0.0f, 0.0f}, {12.0f, false, 7.0f, 0.0f}, {38.0f, false, 3.0f, 0.0f}});
    MOrvelPlayer& p = open();
    struct Case {
        float second;  // step after a first one of 35 frames
        float time, x; // where it ends
    };
    // Worked examples: 35 + 100 = 135, less four loop lengths, gives 15, which is past the key at
    // 12, so x is 7. 35 + 5 = 40 wraps to 10, where the key at 0 is in force.
    const Case cases[] = {
        {10.0f, 15.0f, 7.0f},
        {5.0f, 10.0f, 0.0f},   // lands on the loop end: wrapped
        {4.0f, 39.0f, 3.0f},   // the key at 38 is passed
        {65.0f, 10.0f, 0.0f},  // two whole passes
        {100.0f, 15.0f, 7.0f}, // three passes and a bit
        {-3.0f, 35.0f, 7.0f},  // a negative step does not move a loop
    };
    for (const Case& c : cases) {
        // Each replay restarts tl from 0, so every case starts from the same state after 35
        // frames.
        p.PlayTimeline("tl", 0);
        EXPECT_TRUE(p.IsLoopTimeline("tl"));
        // A looping timeline reports a total frame count of 0.
        EXPECT_EQ(p.GetTimelineTotalFrameCount("tl"), 0.0f);
        p.ProcessTimeline(35.0f);
        EXPECT_EQ(p.GetVariable("x"), 7.0f);
        EXPECT_FALSE(p.FindTimeline("tl")->looped);
        p.ProcessTimeline(c.second);
        EXPECT_EQ(timeOf(p, "tl"), c.time) << "step " << c.second;
        EXPECT_EQ(p.GetVariable("x"), c.x) << "step " << c.second;
        // looped turns on only when a step reaches the loop end, which here takes a step of at
        // least 5.
        EXPECT_EQ(p.FindTimeline("tl")->looped, c.second >= 5.0f) << "step " << c.second;
        EXPECT_TRUE(p.IsTimelinePlaying("tl"));
    }

    // A step far beyond the float spacing of the loop still ends inside it.
    p.PlayTimeline("tl", 0);
    // At 1e30 float values are spaced far wider than the 30-frame loop, yet the time must still
    // land in [10, 40).
    p.ProcessTimeline(1e30f);
    EXPECT_GE(timeOf(p, "tl"), 10.0f);
    EXPECT_LT(timeOf(p, "tl"), 40.0f);
}

// Equal, reversed, NaN and infinite loop ends each give one InitTimeline trace line and a plain
// timeline that plays once to its last time 20.
TEST_F(Timelines, ALoopWithoutLengthIsPlayedOnceAndReported)
{
    struct Case {
        float loopBegin, loopEnd;
    };
    const Case cases[] = {{10.0f, 10.0f}, {10.0f, 5.0f}, {0.0f, kNaN}, {0.0f, kInf}};
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        // Labels t0 to t3 follow the case order.
        KVDWriterValue tl = timelineControl(archive, "t" + std::to_string(i), cases[i].loopBegin, cases[i].loopEnd, 20.0f);
        timelineTrack(tl, "x", {{0.0f, false, 1.0f, 0.0f}, {5.0f, false, 2.0f, 0.0f}, {20.0f, true, 0.0f, 0.0f}});
    }
    MOrvelPlayer& p = open();
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const std::string name = "t" + std::to_string(i);
        const MOrvelPlayer::string label(name.c_str());
        TraceCapture trace;
        p.PlayTimeline(label, 0);
        ASSERT_EQ(trace.lines().size(), 1u) << name;
        EXPECT_NE(trace.lines()[0].find("InitTimeline(): timeline " + name + ": loop "), std::string::npos);
        EXPECT_FALSE(p.IsLoopTimeline(label));
        EXPECT_EQ(p.GetTimelineTotalFrameCount(label), 20.0f);
        // At 15 the key at 5 gives x 2; the next 15 frames pass the last time 20 and stop the
        // timeline.
        p.ProcessTimeline(15.0f);
        EXPECT_EQ(p.GetVariable("x"), 2.0f);
        EXPECT_TRUE(p.IsTimelinePlaying(label));
        p.ProcessTimeline(15.0f);
        EXPECT_FALSE(p.IsTimelinePlaying(label)) << name;
    }
}

// NaN, both infinities and 0 each leave the time at 3 and x at 1. Every one but 0 writes a trace
// line with the number formatted as std::to_string formats it.
TEST_F(Timelines, StepsThatAreNoNumbersOrZeroChangeNothing)
{
    KVDWriterValue tl = timelineControl(archive, "tl", 0.0f, 10.0f, 10.0f);
    timelineTrack(tl, "x", {{0.0f, false, 1.0f, 0.0f}, {5.0f, false, 2.0f, 0.0f}, {10.0f, true, 0.0f, 0.0f}});
    MOrvelPlayer& p = open();
    p.PlayTimeline("tl", 0);
    p.ProcessTimeline(3.0f);
    for (float frames : {kNaN, kInf, -kInf, 0.0f}) {
        TraceCapture trace;
        p.ProcessTimeline(frames);
        EXPECT_EQ(timeOf(p, "tl"), 3.0f) << frames;
        EXPECT_EQ(trace.has("ProcessTimeline(): timeline step of " + std::to_string(frames) + " frames ignored\n"),
                  frames != 0.0f)
            << frames;
    }
    EXPECT_EQ(p.GetVariable("x"), 1.0f);
}

// a, b and c have last time 60, with a key at 70 beyond it. One step of 61 ends all three, while
// the loop, played between a and b, keeps playing.
TEST_F(Timelines, TimelinesThatEndInOneStepAllStop)
{
    for (const char* label : {"a", "b", "c"}) {
        // Landing at 61 puts the key of 50 in force.
        KVDWriterValue tl = timelineControl(archive, label, -1.0f, 0.0f, 60.0f);
        timelineTrack(tl, label, {{0.0f, false, 1.0f, 0.0f}, {50.0f, false, 2.0f, 0.0f}, {70.0f, true, 0.0f, 0.0f}});
    }
    KVDWriterValue loop = timelineControl(archive, "loop", 0.0f, 10.0f, 10.0f);
    timelineTrack(loop, "l", {{0.0f, false, 1.0f, 0.0f}, {10.0f, true, 0.0f, 0.0f}});
    MOrvelPlayer& p = open();
    p.PlayTimeline("a", 0);
    p.PlayTimeline("loop", 0x1);
    p.PlayTimeline("b", 0x1);
    p.PlayTimeline("c", 0x1);
    // A step of 61 passes the key at 50, so each of a, b and c leaves its own variable at 2 as it
    // stops.
    p.ProcessTimeline(61.0f);
    ASSERT_EQ(p.CountPlayingTimelines(), 1u);
    EXPECT_STREQ(p.GetPlayingTimelineLabel(0), "loop");
    for (const char* label : {"a", "b", "c"})
        EXPECT_EQ(p.GetVariable(label), 2.0f) << label;
}

} // namespace
