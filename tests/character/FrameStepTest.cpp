/*
 * Tests that CalcLayerFrameInfo cuts each call's frames into sub-steps of at most 1.1, passes
 * zero-frame commands to the motion players, adds skipped calls' frames to the next processed
 * call, and ends the step on frames that are NaN or infinite. Each test adds controls to the
 * fixture's archive before open() and then drives the player with Set calls followed by
 * CalcLayerFrameInfo. It reads results through applied() or the player's getters. The last test
 * checks which controls keep IsAnimating true and how Step and Skip settle them.
 */
#include <cmath>
#include <limits>

#include "CharacterFixture.h"

namespace {

class FrameStep : public CharacterTest {};

TEST_F(FrameStep, ControlsMoveInSubStepsOfAtMostOnePointOneFrames)
{
    transitionControl(archive, "x");
    MOrvelPlayer& p = open();
    // With queuing on, the second SetVariable waits behind the first instead of replacing it,
    // which the sub-step trace below depends on.
    p.SetQueuing(true);
    p.SetVariable("x", 10.0f, 2.0f, 0.0f);
    p.SetVariable("x", 20.0f, 2.0f, 0.0f);
    // 1.1 -> 5.5; 1.1 ends the first command, the queued one starts with the
    // whole sub-step -> 15.5; 0.8 -> 19.5. One 3-frame update would give 20.
    p.CalcLayerFrameInfo(3.0f);
    EXPECT_NEAR(applied("x"), 19.5f, 1e-4f);
    EXPECT_NEAR(p.GetVariable("x"), 19.5f, 1e-4f);
}

TEST_F(FrameStep, CommandsOfNoDurationReachTheMotionPlayersInAZeroFrameCall)
{
    MOrvelPlayer& p = open();
    p.SetCoord(10.0f, 20.0f, 0.0f, 0.0f);
    p.CalcLayerFrameInfo(0.0f);
    EXPECT_EQ(p.GetCoord().x, 10.0f);
    EXPECT_EQ(p.GetCoord().y, 20.0f);

    p.SetColor(0x11223344u, 0.0f, 0.0f);
    p.CalcLayerFrameInfo(0.0f);
    EXPECT_EQ(p.GetColor(), 0x11223344u);

    // Grayscale sets no pending command: a 0-frame call runs no sub-step.
    p.SetGrayscale(1.0f, 0.0f, 0.0f);
    p.CalcLayerFrameInfo(0.0f);
    EXPECT_EQ(p.GetGrayscale(), 0.0f);
    p.CalcLayerFrameInfo(1.0f);
    EXPECT_EQ(p.GetGrayscale(), 1.0f);

    // Flag 0x2 scales the position with the character.
    p.SetTransformFlags(0x203);
    p.SetScale(2.0f, 0.0f, 0.0f);
    p.SetCoord(10.0f, 5.0f, 0.0f, 0.0f);
    p.CalcLayerFrameInfo(0.0f);
    EXPECT_EQ(p.GetScale(), 2.0f);
    // Scale 2 with flag 0x2 set doubles the coordinate (10, 5) to (20, 10), and the inverse scale
    // is 1 / 2.
    EXPECT_EQ(p.GetCoord().x, 20.0f);
    EXPECT_EQ(p.GetCoord().y, 10.0f);
    EXPECT_EQ(p.GetInvScale(), 0.5f);
}

TEST_F(FrameStep, SkippedCallsAddTheirFramesToTheNextProcessedOne)
{
    transitionControl(archive, "x");
    MOrvelPlayer& p = open();
    p.SetFrameSkip(3, 0);
    p.SetVariable("x", 10.0f, 6.0f, 0.0f);
    // SetFrameSkip(3, 0) leaves the first two calls without effect; the third processes all 3
    // frames, half of the 6-frame move from 0 to 10, so 5.
    const float expected[] = {0.0f, 0.0f, 5.0f};
    for (float value : expected) {
        p.CalcLayerFrameInfo(1.0f);
        EXPECT_NEAR(applied("x"), value, 1e-5f);
    }
}

TEST_F(FrameStep, FramesThatAreNoNumberOrTooLargeEndTheStep)
{
    transitionControl(archive, "x");
    MOrvelPlayer& p = open();
    p.SetVariable("x", 10.0f, 4.0f, 0.0f);
    // None of these frame counts may move the 4-frame transition, so x stays at 0.
    for (float frames : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()}) {
        p.CalcLayerFrameInfo(frames);
        EXPECT_EQ(applied("x"), 0.0f) << frames;
    }
    // rest - 1.1 == rest for this step: the sub-steps are counted.
    p.CalcLayerFrameInfo(1e30f);
    EXPECT_EQ(applied("x"), 10.0f);
    EXPECT_TRUE(std::isfinite(p.GetCoord().x));
    EXPECT_EQ(p.GetScale(), 1.0f);
}

TEST_F(FrameStep, SkipAndStepSettleTheControlsThatMakeTheCharacterBusy)
{
    transitionControl(archive, "x");
    KVDWriterValue once = timelineControl(archive, "once", -1.0f, 0.0f, 10.0f);
    timelineTrack(once, "x", {{0.0f, false, 0.0f, 0.0f}, {10.0f, false, 10.0f, 0.0f}});
    KVDWriterValue loop = timelineControl(archive, "loop", 0.0f, 10.0f, 10.0f);
    timelineTrack(loop, "x", {{0.0f, false, 0.0f, 0.0f}, {10.0f, false, 10.0f, 0.0f}});
    MOrvelPlayer& p = open();
    EXPECT_FALSE(p.IsAnimating());

    // A move over 8 frames keeps the character busy until Step brings it to its end.
    p.SetCoord(10.0f, 0.0f, 8.0f, 0.0f);
    EXPECT_TRUE(p.IsAnimating());
    p.Step();
    EXPECT_FALSE(p.IsAnimating());
    p.CalcLayerFrameInfo(0.0f);
    EXPECT_EQ(p.GetCoord().x, 10.0f);

    // A busy transition counts unless a playing timeline drives its label.
    p.SetVariable("x", 5.0f, 8.0f, 0.0f);
    EXPECT_TRUE(p.IsAnimating());
    // While "loop" drives x, the busy transition on x no longer counts.
    p.PlayTimeline("loop", 0);
    p.CalcLayerFrameInfo(1.0f);
    EXPECT_TRUE(p.IsTimelinePlaying("loop"));
    EXPECT_FALSE(p.IsAnimating());
    // Starting "once" makes the character busy again, although "loop" alone did not.
    p.PlayTimeline("once", 0);
    EXPECT_TRUE(p.IsAnimating());

    p.Skip();
    EXPECT_FALSE(p.IsTimelinePlaying("once"));
}

} // namespace
