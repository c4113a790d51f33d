/*
 * Exercises the eased value controls by pushing commands and reading the values that updates write
 * back. Most tests drive a one-channel OPTransitionControl through the step and push helpers,
 * checking easing curves, queued and restarted commands, Skip, non-numeric input and saved state.
 * Other tests cover OPRotateControl's angle wrapping, OPMouthControl's two outputs and
 * truncateToInt's clamping. The selector tests show that OPSelectorControl only pushes commands to
 * its options' controls, which move when the owner updates them.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "controls/EasedProgress.h"
#include "controls/OPMouthControl.h"
#include "controls/OPRotateControl.h"
#include "controls/OPSelectorControl.h"
#include "controls/OPTransitionControl.h"

using namespace orvel;

namespace {

// Quiet NaN and infinity are fed in as durations, targets, powers and frame steps to check that
// bad input is ignored or contained.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Update writes every channel, so the zeroed buffer is sized for the largest channel count; only
// channel 0 is returned.
float step(OPTransitionControl& control, float frames)
{
    float value[OPTransitionControl::MAX_CHANNELS] = {};
    control.Update(frames, value);
    return value[0];
}

// The local copy of value serves as a one-channel target array for PushCommand.
void push(OPTransitionControl& control, float value, float duration, float power = 1.0f, bool queue = false)
{
    control.PushCommand(&value, duration, power, queue);
}

TEST(EasedControls, EasingArgumentBecomesTheExponent)
{
    // Easing e at or above 0 gives power e + 1, and below 0 gives 1 / (1 - e): -1 gives 0.5 and -3
    // gives 0.25.
    EXPECT_EQ(easingToPower(0.0f), 1.0f);
    EXPECT_EQ(easingToPower(1.0f), 2.0f);
    EXPECT_EQ(easingToPower(-1.0f), 0.5f);
    EXPECT_EQ(easingToPower(3.0f), 4.0f);
    EXPECT_EQ(easingToPower(-3.0f), 0.25f);
}

TEST(EasedControls, OneFrameUpdatesFollowThePowerCurve)
{
    struct Case {
        float easing;
        float values[4];
    };
    // 10 x (k/4)^p for k = 1..4.
    const Case cases[] = {
        {0.0f, {2.5f, 5.0f, 7.5f, 10.0f}},
        {1.0f, {0.625f, 2.5f, 5.625f, 10.0f}},
        {-1.0f, {5.0f, 7.0710678f, 8.6602540f, 10.0f}},
    };
    for (const Case& c : cases) {
        OPTransitionControl control(1);
        // With easing 1 (power 2), frame 2 gives 10 x (2/4)^2 = 2.5.
        push(control, 10.0f, 4.0f, easingToPower(c.easing));
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(step(control, 1.0f), c.values[k], 1e-5f) << "easing " << c.easing << " frame " << k + 1;
            // Animation stays on for frames 1 to 3 and stops in the update that reaches progress
            // 1.
            EXPECT_EQ(control.IsAnimating(), k < 3);
        }
        // Updates after the end keep the target exactly.
        EXPECT_EQ(step(control, 1.0f), 10.0f);
    }
}

TEST(EasedControls, AQueuedCommandStartsInTheSameCallWithTheWholeStep)
{
    OPTransitionControl control(1);
    push(control, 10.0f, 2.0f, 1.0f, true);
    push(control, 20.0f, 2.0f, 1.0f, true);
    // The first command ends within the 3 frames, and the queued second one starts in the same
    // call and finishes at 20.
    EXPECT_EQ(step(control, 3.0f), 20.0f);
    EXPECT_FALSE(control.IsAnimating());

    // 0 frames only starts a waiting command.
    push(control, 30.0f, 4.0f);
    EXPECT_EQ(step(control, 0.0f), 20.0f);
    EXPECT_TRUE(control.IsAnimating());
    // From 20 toward 30 over 4 frames, 2 frames is halfway: 25.
    EXPECT_EQ(step(control, 2.0f), 25.0f);
}

TEST(EasedControls, PushRules)
{
    // Duration 0 while queuing clears the queue and sets the value at once.
    OPTransitionControl control(1);
    push(control, 10.0f, 2.0f, 1.0f, true);
    push(control, 20.0f, 2.0f, 1.0f, true);
    push(control, 7.0f, 0.0f, 1.0f, true);
    EXPECT_FALSE(control.IsAnimating());
    EXPECT_EQ(step(control, 1.0f), 7.0f);

    // 0 -> 10 over 4 frames, one frame in: 3 frames left.
    OPTransitionControl running(1);
    push(running, 10.0f, 4.0f);
    EXPECT_EQ(step(running, 1.0f), 2.5f);
    push(running, 10.0f, 8.0f);              // longer than the rest: ignored
    EXPECT_EQ(step(running, 1.0f), 5.0f);
    push(running, 10.0f, 1.0f);              // shorter: restarts from 5
    // The restart runs from 5 to 10 over 1 frame, so half a frame gives 7.5.
    EXPECT_EQ(step(running, 0.5f), 7.5f);
    EXPECT_EQ(step(running, 0.5f), 10.0f);
}

TEST(EasedControls, SkipJumpsToTheLastQueuedTarget)
{
    OPTransitionControl control(2);
    const float a[2] = {1.0f, 2.0f}, b[2] = {3.0f, 4.0f}, c[2] = {5.0f, 6.0f};
    control.PushCommand(a, 10.0f, 1.0f, true);
    control.PushCommand(b, 10.0f, 1.0f, true);
    control.PushCommand(c, 10.0f, 1.0f, true);
    // Skip drops the waiting commands and lands on the last queued target, c.
    control.Skip();
    EXPECT_FALSE(control.IsAnimating());
    float out[2];
    control.Update(1.0f, out);
    EXPECT_EQ(out[0], 5.0f);
    EXPECT_EQ(out[1], 6.0f);

    // A running command ends at its target.
    OPRotateControl rotate;
    rotate.PushCommand(1.0f, 10.0f, 1.0f, false);
    float angle;
    rotate.Update(1.0f, &angle);
    // After 1 of 10 frames, Skip ends the running command at its target of 1.
    rotate.Skip();
    EXPECT_FALSE(rotate.IsAnimating());
    EXPECT_EQ(rotate.GetValue(), 1.0f);
}

TEST(EasedControls, RotationTurnsTheShorterWayAndStaysInRange)
{
    OPRotateControl control;
    control.PushCommand(0.1f, 0.0f, 1.0f, false);
    // 6.2 lies 6.1 forward of 0.1 but only about 0.18 backward, so the target becomes 6.2 - 2 pi,
    // about -0.083.
    control.PushCommand(6.2f, 2.0f, 1.0f, false);
    float value = 0.0f;
    control.Update(1.0f, &value);
    // Halfway from 0.1 to 6.2 - 2 pi: through 0 backwards, not forwards.
    EXPECT_FLOAT_EQ(value, 0.1f + (6.2f - 6.2831855f - 0.1f) * 0.5f);
    EXPECT_NEAR(value, 0.0084072f, 1e-6f);
    // The same angle again, slower than what is left: ignored (the running
    // target is 6.2 - 2 pi, the same angle once wrapped).
    control.PushCommand(6.2f, 10.0f, 1.0f, false);
    control.Update(1.0f, &value);
    // The second frame ends the turn, and the output wraps into [0, 2 pi) as 6.2.
    EXPECT_FLOAT_EQ(value, 6.2f);
    EXPECT_FALSE(control.IsAnimating());

    // Angles are wrapped when pushed.
    control.PushCommand(7.0f, 0.0f, 1.0f, false);
    // 7 wraps to about 0.717 once pushed with duration 0.
    EXPECT_FLOAT_EQ(control.GetValue(), 7.0f - 6.2831855f);
    for (float v = 0.0f; v < 40.0f; v += 1.0f) {
        // Queued targets run from -30 to 36.3, well outside one turn in both directions.
        control.PushCommand(v * 1.7f - 30.0f, 3.0f, 1.0f, true);
    }
    for (int i = 0; i < 200; ++i) {
        control.Update(0.7f, &value);
        // Every output, even in the middle of a turn, must stay in [0, 2 pi).
        ASSERT_GE(value, 0.0f);
        ASSERT_LT(value, 6.2831855f);
    }
}

TEST(EasedControls, MouthFrameAndTalkValueAreIndependent)
{
    // out[0] carries the frame 3 given to the constructor. out[1] is the talk value eased from 0
    // to 1 over 2 frames, so it is 0.5 after 1 frame.
    OPMouthControl mouth(3);
    mouth.PushCommand(1.0f, 2.0f, 1.0f, false);
    float out[2];
    mouth.Update(1.0f, out);
    EXPECT_EQ(out[0], 3.0f);
    EXPECT_EQ(out[1], 0.5f);
    // SetFrame changes only out[0], and Skip ends the talk value at its target of 1.
    mouth.SetFrame(5);
    mouth.Skip();
    mouth.Update(0.0f, out);
    EXPECT_EQ(out[0], 5.0f);
    EXPECT_EQ(out[1], 1.0f);
}

TEST(EasedControls, FloatToIntClampsToTheIntRange)
{
    EXPECT_EQ(truncateToInt(2.7f), 2);
    EXPECT_EQ(truncateToInt(-2.7f), -2);
    // Values beyond the int range saturate instead of wrapping.
    EXPECT_EQ(truncateToInt(3e9f), INT_MAX);
    EXPECT_EQ(truncateToInt(-3e9f), INT_MIN);
    // 2147483520 is the largest float below 2^31, so it must convert exactly and not be clamped.
    EXPECT_EQ(truncateToInt(2147483520.0f), 2147483520);
    EXPECT_EQ(truncateToInt(kNaN), 0);
    EXPECT_EQ(truncateToInt(kInf), INT_MAX);
}

TEST(EasedControls, CommandsThatAreNoNumbersAreIgnored)
{
    OPTransitionControl control(1);
    // Duration 0 sets 4 at once; each later push has a NaN duration, a NaN target or an infinite
    // power and must change nothing.
    push(control, 4.0f, 0.0f);
    push(control, 1.0f, kNaN);
    push(control, kNaN, 2.0f);
    push(control, 1.0f, 2.0f, kInf);
    EXPECT_FALSE(control.IsAnimating());
    EXPECT_EQ(step(control, 1.0f), 4.0f);

    OPRotateControl rotate;
    // An infinite angle is dropped, so the value stays at its initial 0.
    rotate.PushCommand(kInf, 0.0f, 1.0f, false);
    OPMouthControl mouth(0);
    mouth.PushCommand(1.0f, kNaN, 1.0f, false);
    EXPECT_FALSE(rotate.IsAnimating());
    EXPECT_EQ(rotate.GetValue(), 0.0f);
    EXPECT_FALSE(mouth.IsAnimating());
}

TEST(EasedControls, StepsThatGiveNoProgressKeepTheCommandAlive)
{
    // A duration so small that its rate is infinite: a 0-frame update would
    // make the progress NaN and the command would never end.
    OPTransitionControl tiny(1);
    push(tiny, 10.0f, 1e-45f);
    EXPECT_EQ(step(tiny, 0.0f), 0.0f);
    // One whole frame ends the command at its target.
    EXPECT_EQ(step(tiny, 1.0f), 10.0f);
    EXPECT_FALSE(tiny.IsAnimating());

    // A negative or NaN step cannot take the progress below the start,
    // where a fractional power gives NaN.
    OPTransitionControl control(1);
    push(control, 10.0f, 4.0f, 0.5f);
    // A negative step leaves the value at the start, 0.
    EXPECT_EQ(step(control, -2.0f), 0.0f);
    EXPECT_EQ(step(control, kNaN), 0.0f);
    // Power 0.5: 10 x (1/4)^0.5 = 5.
    EXPECT_EQ(step(control, 1.0f), 5.0f);
}

// Both controls are set to 0 at once. Each option entry holds a control, its value when not
// selected and its value when selected; the third option has no control.
struct SelectorFixture {
    SelectorFixture()
    {
        const float zero = 0.0f;
        a.PushCommand(&zero, 0.0f, 1.0f, false);
        b.PushCommand(&zero, 0.0f, 1.0f, false);
        options.push_back({&a, 0.0f, 1.0f});
        options.push_back({&b, 0.0f, 1.0f});
        options.push_back({nullptr, 0.0f, 1.0f});
    }
    OPTransitionControl a{1};
    OPTransitionControl b{1};
    OPSelectorControl::OptionList options;
};

TEST(EasedControls, SelectorMovesEachOptionOverItsShareOfTheTime)
{
    SelectorFixture f;
    OPSelectorControl selector(f.options);
    // Construction selects option 0 at once.
    EXPECT_EQ(step(f.a, 0.0f), 1.0f);
    EXPECT_EQ(step(f.b, 0.0f), 0.0f);

    // Over 10 frames, 5 frames move a down from 1 to 0.5 and b up from 0 to 0.5.
    selector.Select(1, 10.0f, 1.0f);
    EXPECT_EQ(step(f.a, 5.0f), 0.5f);
    EXPECT_EQ(step(f.b, 5.0f), 0.5f);
    // Halfway there, option 1 is given half of the new duration; option 0,
    // still moving, is sent back to on over its share.
    selector.Select(1, 10.0f, 1.0f);
    // b has 0.5 left over a 5-frame share, so 2.5 frames give 0.75.
    EXPECT_EQ(step(f.b, 2.5f), 0.75f);
    EXPECT_EQ(step(f.b, 2.5f), 1.0f);
    EXPECT_FALSE(f.b.IsAnimating());
    // An option already at its value is left alone.
    selector.Select(1, 10.0f, 1.0f);
    EXPECT_FALSE(f.b.IsAnimating());
}

TEST(EasedControls, SelectorQueueWaitsForTheRunningSelection)
{
    SelectorFixture f;
    OPSelectorControl selector(f.options);
    selector.PushCommand(1.0f, 4.0f, 1.0f, true);
    selector.PushCommand(0.0f, 4.0f, 1.0f, true);
    float selected = -1.0f;
    // The selected index reads 1 as soon as the first selection starts.
    selector.Update(2.0f, &selected);
    EXPECT_EQ(selected, 1.0f);
    // The options' controls move when their owner updates them.
    EXPECT_EQ(step(f.b, 2.0f), 0.5f);
    // At 4 of 4 frames the first selection ends, and the queued one starts in the same call.
    selector.Update(2.0f, &selected);
    // The first selection ended; the second started with the whole step.
    EXPECT_EQ(selected, 0.0f);
    // Skip ends at the last queued selection, 0, so a is on and b is off at once.
    selector.Skip();
    EXPECT_EQ(step(f.a, 0.0f), 1.0f);
    EXPECT_EQ(step(f.b, 0.0f), 0.0f);
    EXPECT_FALSE(selector.IsAnimating());
    // A truncated value selects; duration 0 sets the options at once.
    selector.PushCommand(1.9f, 0.0f, 1.0f, false);
    EXPECT_EQ(selector.GetSelected(), 1);
    EXPECT_EQ(step(f.b, 0.0f), 1.0f);
}

TEST(EasedControls, SelectorOptionWithEqualValuesIsSetAtOnce)
{
    OPTransitionControl a(1);
    const float two = 2.0f;
    a.PushCommand(&two, 0.0f, 1.0f, false);
    OPSelectorControl::OptionList options;
    // Equal values for off and on make the option jump to 5 without animating.
    options.push_back({&a, 5.0f, 5.0f});
    OPSelectorControl selector(options);
    EXPECT_EQ(step(a, 0.0f), 5.0f);
    EXPECT_FALSE(a.IsAnimating());
}

TEST(EasedControls, SelectorStateLeavesTheOptionsBehind)
{
    SelectorFixture f;
    OPSelectorControl source(f.options);
    source.PushCommand(1.0f, 4.0f, 1.0f, false);
    float selected;
    source.Update(1.0f, &selected);

    OPTransitionControl own(1);
    OPSelectorControl::OptionList ownOptions;
    ownOptions.push_back({&own, 0.0f, 1.0f});
    OPSelectorControl copy(ownOptions);
    OPSelectorControl::State state;
    source.SaveState(state);
    copy.LoadState(state);
    // LoadState takes the selection and its running state from source, while the copy keeps its
    // own single option.
    EXPECT_EQ(copy.GetSelected(), 1);
    EXPECT_TRUE(copy.IsAnimating());
    ASSERT_EQ(copy.GetOptions().size(), 1u);
    EXPECT_EQ(copy.GetOptions()[0].control, &own);
}

TEST(EasedControls, StateRoundTripContinuesTheCommand)
{
    OPTransitionControl source(1);
    push(source, 10.0f, 4.0f, 1.0f, true);
    push(source, 20.0f, 4.0f, 1.0f, true);
    // Two of 4 frames bring the first command to 5.
    step(source, 2.0f);
    OPTransitionControl copy(1);
    OPTransitionControl::State state;
    source.SaveState(state);
    copy.LoadState(state);
    // The loaded copy continues from 5, and one more frame gives 7.5.
    EXPECT_EQ(step(copy, 1.0f), 7.5f);
    // The 5 frames end the first command and run the queued 10-to-20 command to its end.
    EXPECT_EQ(step(copy, 5.0f), 20.0f);
    // SaveState leaves the source at 5, unchanged.
    EXPECT_EQ(step(source, 0.0f), 5.0f);
}

} // namespace
