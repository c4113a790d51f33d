// Timelines played additively and faded through their blend ratio, and the
// timeline parts of Skip, Step and Pass and of the state assignment.
#include <gtest/gtest.h>

#include <limits>

#include "CharacterFixture.h"
#include "support/TraceCapture.h"

namespace {

// A quiet NaN, used both as the "no such control" result of transitionValue and as invalid input
// to the fade and blend calls. It compares unequal to every number, so a check against a real
// value fails instead of passing on a default.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

using TimelineBlend = CharacterTest;

// Scans the player's transition controls in order and reads one float from the first whose label
// matches. When no label matches it returns NaN, so a lookup of a missing control cannot pass as
// 0.
float transitionValue(const MOrvelPlayer& p, const char* label)
{
    for (const MOrvelPlayer::TransitionEntry& entry : p.GetTransitionControls()) {
        if (entry.label == label) {
            float value = 0.0f;
            entry.control->GetValues(&value);
            return value;
        }
    }
    return kNaN;
}

TEST_F(TimelineBlend, DiffTrackFadesInOverTheStoredValueAndFadesOutToAStop)
{
    // +4 is in force from time 0: the key lasts max(1 - 0 - 1, 0) = 0 frames.
    KVDWriterValue tl = timelineControl(archive, "tl", -1.0f, 0.0f, 100.0f, true);
    timelineTrack(tl, "y", {{0.0f, false, 4.0f, 0.0f}, {1.0f, false, 4.0f, 0.0f}, {100.0f, true, 0.0f, 0.0f}});
    MOrvelPlayer& p = open();
    // The stored value 1 is the base that the diff track adds onto when variables are applied.
    p.SetVariable("y", 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(p.GetTimelineBlendRatio("tl"), 0.0f); // not loaded yet
    p.FadeInTimeline("tl", 10.0f, 0.0f);
    // Fading in starts the timeline with flags 0x3, and 0x2 is the bit plainTimelineDiffs requires
    // before it adds a timeline's tracks.
    EXPECT_EQ(p.GetPlayingTimelineFlags(0), 0x3);
    for (int k = 1; k <= 10; ++k) {
        p.ProcessTimeline(1.0f);
        p.ApplyVariables();
        // The ratio climbs k/10 over the ten frames, so y = 1 + 4 × k/10. For example, frame 5
        // gives 1 + 2 = 3 and frame 10 gives 5.
        EXPECT_NEAR(applied("y"), 1.0f + 0.4f * static_cast<float>(k), 1e-5f) << "frame " << k;
    }
    EXPECT_EQ(p.GetTimelineBlendRatio("tl"), 1.0f);
    // The diff only reaches the applied value; the stored variable stays at 1.
    EXPECT_EQ(p.GetVariable("y"), 1.0f);

    // Fading in again while it plays only eases the ratio.
    p.FadeInTimeline("tl", 0.0f, 0.0f);
    // Ten frames of 1 have been processed, and the second fade-in leaves that time in place rather
    // than restarting at 0.
    EXPECT_EQ(p.FindTimeline("tl")->time, 10.0f);

    p.FadeOutTimeline("tl", 4.0f, 0.0f);
    for (int k = 1; k <= 4; ++k) {
        p.ProcessTimeline(1.0f);
        p.ApplyVariables();
        EXPECT_EQ(p.IsTimelinePlaying("tl"), k < 4) << "frame " << k;
        // The ratio falls as 1 − k/4, so y = 1 + 4(1 − k/4) = 5 − k. At frame 4 the timeline stops
        // and y drops back to the stored 1, not to 5 − 4.
        EXPECT_NEAR(applied("y"), k < 4 ? 5.0f - static_cast<float>(k) : 1.0f, 1e-5f) << "frame " << k;
    }
}

TEST_F(TimelineBlend, AnAbsoluteTimelineNeverUpdatesItsBlend)
{
    KVDWriterValue tl = timelineControl(archive, "tl", -1.0f, 0.0f, 100.0f);
    timelineTrack(tl, "x", {{0.0f, false, 1.0f, 0.0f}, {100.0f, true, 0.0f, 0.0f}});
    timelineControl(archive, "idle", -1.0f, 0.0f, 100.0f);
    MOrvelPlayer& p = open();
    p.SetTimelineBlendRatio("idle", 0.5f, 0.0f, 0.0f, true); // never played: ignored
    EXPECT_EQ(p.GetTimelineBlendRatio("idle"), 0.0f);

    // Played with flags 0, so bit 0x2 is absent. Twenty frames of a 10-frame fade-out then leave
    // it playing at ratio 1.
    p.PlayTimeline("tl", 0);
    p.FadeOutTimeline("tl", 10.0f, 0.0f);
    for (int k = 0; k < 20; ++k)
        p.ProcessTimeline(1.0f);
    EXPECT_TRUE(p.IsTimelinePlaying("tl"));
    EXPECT_EQ(p.GetTimelineBlendRatio("tl"), 1.0f);

    p.FadeOutTimeline("tl", 0.0f, 0.0f);
    p.ProcessTimeline(0.0f); // a step of no frames does not even stop a finished fade
    EXPECT_TRUE(p.IsTimelinePlaying("tl"));
    // The zero-length fade set on the previous line takes effect only on a step of at least one
    // frame.
    p.ProcessTimeline(1.0f);
    EXPECT_FALSE(p.IsTimelinePlaying("tl"));

    // Numbers that are no numbers are reported and change nothing.
    TraceCapture trace;
    // The NaN fade-in is rejected before the timeline starts, so it is still not playing.
    p.FadeInTimeline("tl", kNaN, 0.0f);
    EXPECT_FALSE(p.IsTimelinePlaying("tl"));
    p.PlayTimeline("tl", 0);
    // The NaN ratio is rejected, so the following step neither fades nor stops the timeline.
    p.SetTimelineBlendRatio("tl", kNaN, 0.0f, 0.0f, true);
    p.ProcessTimeline(1.0f);
    EXPECT_TRUE(p.IsTimelinePlaying("tl"));
    // The expected trace lines print the rejected numbers with %f formatting, so "nan" and
    // "0.000000" must match exactly.
    EXPECT_TRUE(trace.has("FadeInTimeline tl ignored: time nan, easing 0.000000\n"));
    EXPECT_TRUE(trace.has("SetTimelineBlendRatio tl ignored: ratio nan, time 0.000000, easing 0.000000\n"));
}

TEST_F(TimelineBlend, SkipEndsTimelinesAndSettlesTheBlendOfLoops)
{
    KVDWriterValue a = timelineControl(archive, "a", -1.0f, 0.0f, 30.0f);
    timelineTrack(a, "x", {{0.0f, false, 1.0f, 0.0f}, {10.0f, false, 2.0f, 0.0f}, {30.0f, false, 3.0f, 0.0f}});
    KVDWriterValue b = timelineControl(archive, "b", -1.0f, 0.0f, 30.0f);
    timelineTrack(b, "w", {{0.0f, false, 1.0f, 0.0f}, {20.0f, false, 2.0f, 0.0f}, {30.0f, true, 0.0f, 0.0f}});
    KVDWriterValue loop = timelineControl(archive, "loop", 0.0f, 10.0f, 10.0f, true);
    timelineTrack(loop, "y", {{0.0f, false, 1.0f, 0.0f}, {10.0f, true, 0.0f, 0.0f}});
    MOrvelPlayer& p = open();
    p.PlayTimeline("a", 0);
    p.PlayTimeline("loop", 0x1 | 0x2);
    p.PlayTimeline("b", 0x1);
    // This is a 10-frame move toward 0.5, so after the 5 frames below it is only halfway there
    // when Skip runs.
    p.SetTimelineBlendRatio("loop", 0.5f, 10.0f, 0.0f, false);
    p.ProcessTimeline(5.0f);
    // Skip drops the two non-looping timelines a and b and leaves only the loop playing.
    p.Skip();
    ASSERT_EQ(p.CountPlayingTimelines(), 1u);
    EXPECT_STREQ(p.GetPlayingTimelineLabel(0), "loop");
    EXPECT_EQ(p.GetVariable("x"), 3.0f); // the last frame, a key, is in force at the end
    EXPECT_EQ(p.GetVariable("w"), 2.0f); // the key passed on the way; the empty frame landed on sends nothing
    // Skip also ends the loop's pending blend animation, and the next line checks that it landed
    // on the 0.5 target.
    EXPECT_FALSE(p.FindTimeline("loop")->blend->IsAnimating());
    p.ProcessTimeline(1.0f);
    EXPECT_EQ(p.GetTimelineBlendRatio("loop"), 0.5f);
}

TEST_F(TimelineBlend, StepRunsALoopOnceAroundAndEndsTheOthers)
{
    KVDWriterValue loop = timelineControl(archive, "loop", 12.0f, 40.0f, 50.0f);
    // The key at 12, which is the loop start, holds 7, so jumping there sets x = 7.
    timelineTrack(loop, "x", {{0.0f, false, 5.0f, 0.0f}, {12.0f, false, 7.0f, 0.0f}, {38.0f, false, 3.0f, 0.0f}});
    KVDWriterValue a = timelineControl(archive, "a", -1.0f, 0.0f, 10.0f);
    timelineTrack(a, "y", {{0.0f, false, 1.0f, 0.0f}, {10.0f, false, 2.0f, 0.0f}});
    KVDWriterValue fading = timelineControl(archive, "fading", 0.0f, 10.0f, 10.0f);
    timelineTrack(fading, "z", {{0.0f, false, 1.0f, 0.0f}, {10.0f, true, 0.0f, 0.0f}});
    MOrvelPlayer& p = open();
    p.PlayTimeline("loop", 0);
    p.PlayTimeline("a", 0x1);
    p.PlayTimeline("fading", 0x1);
    p.FadeOutTimeline("fading", 100.0f, 0.0f); // a loop that stops when blended ends now
    // Five frames in, x still carries the key from time 0.
    p.ProcessTimeline(5.0f);
    EXPECT_EQ(p.GetVariable("x"), 5.0f);

    // Step moves the loop to its start at 12 and marks it looped. Timeline a ends on its last key,
    // so y = 2.
    p.StepTimelines();
    ASSERT_EQ(p.CountPlayingTimelines(), 1u);
    const MOrvelPlayer::Timeline* t = p.FindTimeline("loop");
    EXPECT_TRUE(t->looped);
    EXPECT_EQ(t->time, 12.0f);
    EXPECT_EQ(p.GetVariable("x"), 7.0f);
    EXPECT_EQ(p.GetVariable("y"), 2.0f);

    // From time 12 plus 30 frames gives 42, which is past the loop end of 40. It wraps to 12 + (42
    // − 40) = 14.
    p.ProcessTimeline(30.0f); // 42: wrapped to 14
    p.StepTimelines();        // looped already: stays where it is
    EXPECT_EQ(p.FindTimeline("loop")->time, 14.0f);
}

TEST_F(TimelineBlend, PassHandsTheRemainingKeysToTheControls)
{
    transitionControl(archive, "x");
    instantVariable(archive, "cheek");
    instantVariable(archive, "tears");
    KVDWriterValue a = timelineControl(archive, "a", -1.0f, 0.0f, 20.0f);
    timelineTrack(a, "x", {{0.0f, false, 1.0f, 0.0f}, {10.0f, false, 5.0f, 0.0f}, {20.0f, true, 0.0f, 0.0f}});
    KVDWriterValue d = timelineControl(archive, "d", -1.0f, 0.0f, 100.0f, true);
    timelineTrack(d, "y", {{0.0f, false, 4.0f, 0.0f}, {100.0f, true, 0.0f, 0.0f}});
    timelineTrack(d, "cheek", {{0.0f, false, 1.0f, 0.0f}, {50.0f, false, 2.0f, 0.0f}, {100.0f, true, 0.0f, 0.0f}});
    KVDWriterValue loop = timelineControl(archive, "loop", 0.0f, 10.0f, 10.0f);
    timelineTrack(loop, "l", {{0.0f, false, 1.0f, 0.0f}, {5.0f, false, 2.0f, 0.0f}, {10.0f, true, 0.0f, 0.0f}});
    // Played with 0x4: its instant track is ignored, by Pass as well.
    KVDWriterValue i = timelineControl(archive, "i", -1.0f, 0.0f, 100.0f);
    timelineTrack(i, "tears", {{0.0f, false, 1.0f, 0.0f}, {5.0f, false, 9.0f, 0.0f}, {100.0f, true, 0.0f, 0.0f}});
    MOrvelPlayer& p = open();
    p.PlayTimeline("a", 0);
    p.PlayTimeline("d", 0x1 | 0x2);
    p.PlayTimeline("loop", 0x1);
    p.PlayTimeline("i", 0x1 | 0x4);
    // At time 2, a's key at 10 and d's cheek key at 50 are still ahead.
    p.ProcessTimeline(2.0f);

    // Pass ends a and keeps the diff, looping and 0x4 timelines in their playing order.
    p.PassTimelines();
    ASSERT_EQ(p.CountPlayingTimelines(), 3u);
    EXPECT_STREQ(p.GetPlayingTimelineLabel(0), "d");
    EXPECT_STREQ(p.GetPlayingTimelineLabel(1), "loop");
    EXPECT_STREQ(p.GetPlayingTimelineLabel(2), "i");
    // After the pass, d reports 0x7, gaining 0x4 over the 0x3 it was played with.
    EXPECT_EQ(p.GetPlayingTimelineFlags(0), 0x7);
    // d's instant cheek track is handed its remaining key, 2 at time 50.
    EXPECT_EQ(p.GetVariable("cheek"), 2.0f);
    // tears stays 0 because timeline i was played with 0x4, so its key of 9 is never sent.
    EXPECT_EQ(p.GetVariable("tears"), 0.0f);
    // The key of time 10 goes to the control with its time as the duration.
    p.ProcessTransitionControl(5.0f);
    // The transition runs over 10 frames toward 5, so after 5 frames it is at 2.5, and after 10
    // frames at 5.
    EXPECT_FLOAT_EQ(transitionValue(p, "x"), 2.5f);
    p.ProcessTransitionControl(5.0f);
    EXPECT_EQ(transitionValue(p, "x"), 5.0f);

    // A fading timeline is passed over; the fade of 20 frames stops it.
    p.PassTimelines();
    EXPECT_EQ(p.CountPlayingTimelines(), 3u);
    for (int k = 1; k <= 20; ++k) {
        p.ProcessTimeline(1.0f);
        EXPECT_EQ(p.IsTimelinePlaying("d"), k < 20) << "frame " << k;
    }
    // Once the fade finishes, d's ratio is 0 and it no longer plays.
    EXPECT_EQ(p.GetTimelineBlendRatio("d"), 0.0f);
}

TEST_F(TimelineBlend, ACopyContinuesTheSourcesTimelines)
{
    // The diff transitions are not copied: this track's is at +4 at once.
    KVDWriterValue d = timelineControl(archive, "d", -1.0f, 0.0f, 100.0f, true);
    timelineTrack(d, "y", {{0.0f, false, 4.0f, 0.0f}, {1.0f, false, 4.0f, 0.0f}, {100.0f, true, 0.0f, 0.0f}});
    KVDWriterValue a = timelineControl(archive, "a", -1.0f, 0.0f, 20.0f);
    timelineTrack(a, "x", {{0.0f, false, 1.0f, 0.0f}, {3.0f, false, 2.0f, 0.0f}, {20.0f, true, 0.0f, 0.0f}});
    timelineControl(archive, "other", -1.0f, 0.0f, 20.0f);
    MOrvelPlayer& p = open();
    p.SetVariable("y", 1.0f, 0.0f, 0.0f);
    p.FadeInTimeline("d", 10.0f, 1.0f);
    p.PlayTimeline("a", 0x1);
    p.FadeOutTimeline("a", 50.0f, 0.0f); // absolute: the fade never runs, a plays on
    // At time 4, a has passed its key of 2 at time 3.
    p.ProcessTimeline(4.0f);

    // The copy is taken mid-fade, with d's ratio partway up.
    MOrvelPlayer copy(p);
    ASSERT_EQ(copy.CountPlayingTimelines(), 2u);
    for (std::uint32_t i = 0; i < 2; ++i) {
        EXPECT_STREQ(copy.GetPlayingTimelineLabel(i), p.GetPlayingTimelineLabel(i));
        EXPECT_EQ(copy.GetPlayingTimelineFlags(i), p.GetPlayingTimelineFlags(i));
        const MOrvelPlayer::Timeline* from = p.FindTimeline(p.GetPlayingTimelineLabel(i));
        const MOrvelPlayer::Timeline* to = copy.FindTimeline(copy.GetPlayingTimelineLabel(i));
        EXPECT_EQ(to->time, from->time);
        EXPECT_EQ(to->stopWhenBlended, from->stopWhenBlended);
    }
    // The copy already holds a's applied key value without processing a step.
    EXPECT_EQ(copy.GetVariable("x"), 2.0f);
    for (int k = 0; k < 3; ++k) {
        p.ProcessTimeline(1.0f);
        copy.ProcessTimeline(1.0f);
        p.ApplyVariables();
        copy.ApplyVariables();
        // Both players step in lockstep, so their blend ratios must match. y read through the
        // copy's motion player must also equal the value the fixture's player applied.
        EXPECT_EQ(copy.GetTimelineBlendRatio("d"), p.GetTimelineBlendRatio("d"));
        EXPECT_EQ(copy.GetMotionPlayer()->GetVariable(motion::string("y")), applied("y"));
    }

    // Timelines that do not play in the source stop.
    copy.PlayTimeline("other", 0x1);
    p.StopTimeline("a");
    // AssignState makes the copy's playing list follow p's. It stops other, which only the copy
    // played, and a, which p stopped.
    copy.AssignState(&p);
    ASSERT_EQ(copy.CountPlayingTimelines(), 1u);
    EXPECT_STREQ(copy.GetPlayingTimelineLabel(0), "d");
}

} // namespace
