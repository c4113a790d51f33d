/*
 * Tests the bust swing control and its helpers. It checks how a step is split into sub-steps, how
 * tiny outputs are zeroed by the dead zone, and the player's bust_lr and bust_ud outputs against
 * hand-computed or reference physics. It also checks recovery from a non-finite state, how
 * transform flags move a layer's marker position, and the inverse scale when the scale passes
 * through zero. Player tests write a bust entry into the fixture's archive, open the player, step
 * ProcessBustControl and read the outputs by label.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "CharacterFixture.h"
#include "controls/DeadZone.h"
#include "controls/OPBustControl.h"
#include "controls/SubSteps.h"
#include "foundation/ControlMath.h"
#include "support/TraceCapture.h"

using namespace orvel;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// One callback of forEachSubStep: the sub-step's length in frames and the fraction of the whole
// step reached at its end.
struct SubStep {
    float frames;
    float fraction;
};

// Collects every forEachSubStep callback in call order, so a case can compare the whole sequence.
std::vector<SubStep> subSteps(float frames)
{
    std::vector<SubStep> steps;
    forEachSubStep(frames, [&](float step, float fraction) { steps.push_back({step, fraction}); });
    return steps;
}

} // namespace

TEST(SwingSubSteps, AtMostOnePointOneFramesWithTheMarkerFraction)
{
    struct Case {
        float frames;
        std::vector<SubStep> expected;
    };
    // Worked case: 2.5 frames splits into 1.1, 1.1 and 0.3, with fractions 1.1/2.5 = 0.44, 2.2/2.5
    // = 0.88 and 1.0. Zero, negligible, negative and NaN lengths produce no sub-steps.
    const Case cases[] = {
        {2.5f, {{1.1f, 0.44f}, {1.1f, 0.88f}, {0.3f, 1.0f}}},
        {1.1f, {{1.1f, 1.0f}}},
        {1.0f, {{1.0f, 1.0f}}},
        {0.0f, {}},
        {1e-8f, {}},
        {-1.0f, {}},
        {kNaN, {}},
    };
    for (const Case& c : cases) {
        const std::vector<SubStep> steps = subSteps(c.frames);
        ASSERT_EQ(steps.size(), c.expected.size()) << c.frames;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            EXPECT_NEAR(steps[i].frames, c.expected[i].frames, 1e-6f) << c.frames;
            EXPECT_NEAR(steps[i].fraction, c.expected[i].fraction, 1e-6f) << c.frames;
        }
    }
    // A huge or infinite step is cut short; its last sub-step reaches the marker.
    for (float frames : {1e30f, kInf, 5000.0f}) {
        const std::vector<SubStep> steps = subSteps(frames);
        // The sub-step count is capped at MAX_SUB_STEPS, yet the last callback still reports
        // fraction 1.0.
        ASSERT_EQ(steps.size(), unsigned(MAX_SUB_STEPS)) << frames;
        EXPECT_EQ(steps.back().fraction, 1.0f);
        EXPECT_NEAR(steps.front().frames, 1.1f, 1e-6f);
    }
}

TEST(SwingDeadZone, TinyOutputsBecomeZeroTogether)
{
    struct Case {
        float in[3];
        bool zeroed;
    };
    // All components within 0.01 are zeroed together, and the bound is inclusive since -0.01 and
    // 0.01 count. One component outside, such as 0.02, -0.0101 or 0.5, leaves all three untouched.
    const Case cases[] = {
        {{0.004f, 0.02f, 0.0f}, false}, {{0.004f, 0.009f, 0.0f}, true}, {{-0.01f, 0.01f, 0.0f}, true},
        {{0.0f, -0.0101f, 0.0f}, false}, {{0.004f, 0.009f, 0.5f}, false},
    };
    for (const Case& c : cases) {
        float v[3] = {c.in[0], c.in[1], c.in[2]};
        deadZone3(&v[0], &v[1], &v[2]);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(v[i], c.zeroed ? 0.0f : c.in[i]);
        // The two-component form has the same expectation only when the third input is zero.
        if (c.in[2] == 0.0f) {
            float a = c.in[0], b = c.in[1];
            deadZone2(&a, &b);
            EXPECT_EQ(a, c.zeroed ? 0.0f : c.in[0]);
            EXPECT_EQ(b, c.zeroed ? 0.0f : c.in[1]);
        }
    }
}

class BustPlayer : public CharacterTest {
protected:
    float out(const char* label) const { return player->GetVariableValues().at(MOrvelPlayer::string(label)); }
};

TEST_F(BustPlayer, AReleasedMassFollowsSemiImplicitEuler)
{
    BustEntryKeys keys;
    keys.spring = 0.5f;
    KVDWriterValue entry = bustControl(archive, keys);
    entry["param"]["p"] = vec3Object(3.0f, 2.0f, 0.0f);
    MOrvelPlayer& p = open();
    ASSERT_EQ(p.GetBustControls().size(), 1u);
    EXPECT_EQ(p.GetControlMap().at("bust_lr").first, MOrvelPlayer::CONTROL_TYPE_BUST);

    // The marker stays at (0, 0): the anchor too. Textbook semi-implicit
    // Euler, velocity first, then the position with the new velocity.
    float mx = 3.0f, my = 2.0f, vx = 0.0f, vy = 0.0f;
    // Step 0 reports the initial offset without integrating. Step 1 gives vx = 0.5 * -3 = -1.5 and
    // mx = 1.5. Step 2 gives vx = -2.25 and mx = -0.75.
    for (int step = 0; step < 12; ++step) {
        p.ProcessBustControl(1.0f);
        if (step > 0) {
            vx += 0.5f * (0.0f - mx);
            vy += 0.5f * (0.0f - my);
            mx += vx;
            my += vy;
        }
        float lr = softClamp(mx), ud = softClamp(my);
        // Reproduces the inclusive 0.01 dead zone on the clamped outputs.
        if (std::fabs(lr) <= 0.01f && std::fabs(ud) <= 0.01f)
            lr = ud = 0.0f;
        EXPECT_FLOAT_EQ(out("bust_lr"), lr) << step;
        EXPECT_FLOAT_EQ(out("bust_ud"), ud) << step;
    }

    // Skip restores the rest state and zeroes the outputs; the next step
    // reports the rest state again.
    p.Skip();
    EXPECT_EQ(out("bust_lr"), 0.0f);
    EXPECT_EQ(out("bust_ud"), 0.0f);
    p.ProcessBustControl(1.0f);
    EXPECT_FLOAT_EQ(out("bust_lr"), softClamp(3.0f));
    EXPECT_FLOAT_EQ(out("bust_ud"), softClamp(2.0f));
}

TEST_F(BustPlayer, ABustAtRestOutputsZero)
{
    BustEntryKeys keys;
    keys.gravity = 0.2f;
    keys.spring = 0.5f;
    KVDWriterValue entry = bustControl(archive, keys);
    // p sits 0.4 above op, matching ofs, and the outputs stay zero for every step length,
    // including the sub-stepped 2.5.
    entry["param"]["op"] = vec3Object(1.0f, 2.0f, 0.0f);
    entry["param"]["p"] = vec3Object(1.0f, 2.4f, 0.0f);
    entry["param"]["ofs"] = 0.4f;
    MOrvelPlayer& p = open();
    for (float frames : {1.0f, 1.0f, 2.5f, 0.7f}) {
        p.ProcessBustControl(frames);
        EXPECT_EQ(out("bust_lr"), 0.0f);
        EXPECT_EQ(out("bust_ud"), 0.0f);
    }
}

TEST_F(BustPlayer, SubStepsFollowTheMarkerInterpolatedFromTheLastStep)
{
    BustEntryKeys keys;
    keys.gravity = 0.3f;
    keys.spring = 0.4f;
    keys.friction = 0.1f;
    bustControl(archive, keys);
    MOrvelPlayer& p = open();
    // Runs the same gravity, spring and friction outside the player, so the expected outputs come
    // from the same update rule.
    OPBustControl reference(0.3f, 0.4f, 0.1f, 1.0f, 1.0f);
    float lr = 0.0f, ud = 0.0f;

    p.ProcessBustControl(1.0f);
    // First step: the marker is at 0 and the step is one frame long.
    reference.Update(0.0f, 0.0f, &lr, &ud, 0.0f, 1.0f, 0.0f);
    // The bust's marker drifts by 4 per frame: it is at 10 after 2.5 frames.
    p.SetOuterForce("bust", 4.0f, 0.0f, 0.0f, 0.0f);
    p.ProcessOuterControl(2.5f);
    p.ProcessBustControl(2.5f);
    // The three sub-steps match the 2.5-frame case above. The marker is interpolated by fraction:
    // 10 × 0.44 = 4.4, 10 × 0.88 = 8.8, then 10.
    reference.Update(4.4f, 0.0f, &lr, &ud, 1.1f, 1.0f, 0.0f);
    reference.Update(8.8f, 0.0f, &lr, &ud, 1.1f, 1.0f, 0.0f);
    reference.Update(10.0f, 0.0f, &lr, &ud, 0.3f, 1.0f, 0.0f);
    EXPECT_NEAR(out("bust_lr"), lr, 1e-4f);
    EXPECT_NEAR(out("bust_ud"), ud, 1e-4f);

    // A step that runs no update leaves the outputs alone.
    p.ProcessBustControl(-1.0f);
    EXPECT_NEAR(out("bust_lr"), lr, 1e-4f);
}

TEST_F(BustPlayer, ANonFiniteStateReturnsToRestReportedOnce)
{
    BustEntryKeys keys;
    // A gravity near the float maximum makes the two-frame step overflow. The state becomes
    // non-finite, is reset to rest and the outputs become zero.
    keys.gravity = 3e38f;
    keys.spring = 0.5f;
    KVDWriterValue entry = bustControl(archive, keys);
    entry["param"]["p"] = vec3Object(3.0f, 0.0f, 0.0f);
    MOrvelPlayer& p = open();
    TraceCapture trace;
    p.ProcessBustControl(1.0f);
    EXPECT_FLOAT_EQ(out("bust_lr"), softClamp(3.0f));
    for (int i = 0; i < 3; ++i) {
        p.ProcessBustControl(2.0f);
        EXPECT_EQ(out("bust_lr"), 0.0f);
        EXPECT_EQ(out("bust_ud"), 0.0f);
        // Back at rest: the next step is the first again.
        p.ProcessBustControl(1.0f);
        EXPECT_FLOAT_EQ(out("bust_lr"), softClamp(3.0f));
    }
    // Three resets produce only one trace line, so the report is not repeated.
    EXPECT_EQ(trace.lines().size(), 1u);
    EXPECT_TRUE(trace.has("bust of  returned to rest: its state is not finite\n"));
}

TEST_F(BustPlayer, TheMarkerPositionFollowsTheTransformFlags)
{
    // A scale of 2 makes the inverse scale 0.5, used by every case below.
    archive.motion("chara", "idle", 60.0f).layer("mark", LAYER_TYPE_SHAPE);
    archive.section("scale") = 2.0f;
    MOrvelPlayer& p = open();
    MMotionPlayer* main = p.GetMotionPlayer();
    main->LoadMotionTree(motionOf(*object, "chara", "idle"));
    int id = 0;
    ASSERT_TRUE(main->FindLayerIndex("mark", &id, true));
    main->GetShapeParam(id)->values[0] = 20.0f;
    main->GetShapeParam(id)->values[1] = 4.0f;
    main->SetCoord(10.0f, 0.0f);
    ASSERT_EQ(p.GetInvScale(), 0.5f);
    struct Case {
        std::int32_t flags;
        float x, y;
    };
    // 0x200 scales about the origin, 0x100 about the character coordinate.
    for (const Case c : {Case{0x201, 10.0f, 2.0f}, Case{0x100, 15.0f, 2.0f}, Case{0x300, 10.0f, 1.0f},
                         Case{0x0, 20.0f, 4.0f}}) {
        // The marker is at (20, 4) and the coordinate at (10, 0). 0x200 gives (10, 2). 0x100 gives
        // 10 + (20 - 10) × 0.5 = 15. 0x300 gives (10, 1), the result of applying the origin
        // scaling first. The low bit in 0x201 changes nothing.
        p.SetTransformFlags(c.flags);
        float x = 0.0f, y = 0.0f;
        ASSERT_TRUE(p.GetLayerPosition("mark", &x, &y));
        EXPECT_EQ(x, c.x) << c.flags;
        EXPECT_EQ(y, c.y) << c.flags;
    }
}

TEST_F(BustPlayer, AScaleEasedThroughZeroKeepsTheLastFiniteInverse)
{
    archive.motion("chara", "idle", 60.0f).layer("mark", LAYER_TYPE_SHAPE);
    BustEntryKeys keys;
    keys.baseLayer = "mark";
    keys.gravity = 0.2f;
    keys.spring = 0.5f;
    bustControl(archive, keys);
    MOrvelPlayer& p = open();
    TraceCapture trace;
    p.CalcLayerFrameInfo(1.0f);
    // From 1 to -1 over 2 frames: the first frame lands on the scale 0.
    p.SetScale(-1.0f, 2.0f, 0.0f);
    const float inverses[] = {1.0f, -1.0f, -1.0f};
    for (float inverse : inverses) {
        p.CalcLayerFrameInfo(1.0f);
        EXPECT_EQ(p.GetInvScale(), inverse);
        // Starting at NaN makes the finiteness check prove that both coordinates were written.
        float x = kNaN, y = kNaN;
        ASSERT_TRUE(p.GetLayerPosition("mark", &x, &y));
        EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
    }
    // Passing through zero scale must not emit any trace line.
    EXPECT_TRUE(trace.lines().empty());
}
