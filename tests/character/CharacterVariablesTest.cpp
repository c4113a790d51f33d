/*
 * Checks how the values a host sets become what the main motion player is given. Each value is
 * stored as set. On its way to the motion player it passes through the clamps, the mirror and the
 * added diffs, while the stored value stays untouched. Other tests cover how a label's binding
 * (none, immediate, transition, mouth or selector) decides whether a value is taken at once, eased
 * over frames or ignored. They also cover which clamp entries and which non-numeric host values
 * are refused with a trace line.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "CharacterFixture.h"
#include "support/TraceCapture.h"

namespace {

using CharacterVariables = CharacterTest;

TEST_F(CharacterVariables, ClampIsReadOnTheMotionPlayer)
{
    struct Case {
        int type;
        float lr, ud;
        float expectedLr, expectedUd;
    };
    // For type 1, (3,4) has length 5 and comes back as (3/5, 4/5) = (0.6, 0.8), while (1,1)
    // becomes 1/√2 = 0.70711 each. Type 0 gives the same for (1,1) but differs inside the square.
    const Case cases[] = {
        {0, 1.0f, 1.0f, 0.70711f, 0.70711f},
        {0, 0.25f, 0.25f, 0.27060f, 0.27060f},
        {0, 0.0f, 0.9f, 0.0f, 0.9f},  // one value in the middle: unchanged
        {1, 3.0f, 4.0f, 0.6f, 0.8f},
        {1, 0.3f, 0.4f, 0.3f, 0.4f},  // inside the circle: unchanged
        {1, 1.0f, 1.0f, 0.70711f, 0.70711f},
        {1, 5.0f, 0.0f, 1.0f, 0.0f},  // on an axis: cut to the edge
        {0, 0.0f, -7.0f, 0.0f, -1.0f},
        {7, 3.0f, 4.0f, 3.0f, 4.0f},  // unknown type: unchanged
    };
    clampControl(archive, 0, "t0_lr", "t0_ud", -1.0f, 1.0f);
    clampControl(archive, 1, "t1_lr", "t1_ud", -1.0f, 1.0f);
    clampControl(archive, 7, "t7_lr", "t7_ud", -1.0f, 1.0f);
    MOrvelPlayer& p = open();
    for (const Case& c : cases) {
        const std::string lr = "t" + std::to_string(c.type) + "_lr";
        const std::string ud = "t" + std::to_string(c.type) + "_ud";
        p.SetVariable(lr.c_str(), c.lr, 0.0f, 0.0f);
        p.SetVariable(ud.c_str(), c.ud, 0.0f, 0.0f);
        p.ApplyVariables();
        EXPECT_NEAR(applied(lr.c_str()), c.expectedLr, 1e-5f) << c.type << " " << c.lr << " " << c.ud;
        EXPECT_NEAR(applied(ud.c_str()), c.expectedUd, 1e-5f) << c.type << " " << c.lr << " " << c.ud;
        // The clamp changes only the value passed on. The player's own stored value stays the one
        // that was set.
        EXPECT_EQ(p.GetVariable(lr.c_str()), c.lr);
    }
}

TEST_F(CharacterVariables, MirrorNegatesMatchingLabelsAndOnlyTheClampsHorizontalValue)
{
    clampControl(archive, 0, "eye_lr", "eye_ud", -1.0f, 1.0f);
    mirrorMatch(archive, "_lr");
    mirrorMatch(archive, "eye");
    archive.section("mirror") = true;
    MOrvelPlayer& p = open();
    EXPECT_TRUE(p.IsMirrored());
    p.SetVariable("eye_lr", 1.0f, 0.0f, 0.0f);
    p.SetVariable("eye_ud", 1.0f, 0.0f, 0.0f);
    p.SetVariable("head_lr", 0.5f, 0.0f, 0.0f);
    p.SetVariable("mouth", 0.5f, 0.0f, 0.0f);
    p.ApplyVariables();
    // eye_lr is clamped to 0.70711 and then negated, while eye_ud keeps its sign though its label
    // matches "eye". Only the clamp's horizontal value turns.
    EXPECT_NEAR(applied("eye_lr"), -0.70711f, 1e-5f);
    EXPECT_NEAR(applied("eye_ud"), 0.70711f, 1e-5f);
    EXPECT_EQ(applied("head_lr"), -0.5f);
    EXPECT_EQ(applied("mouth"), 0.5f);
    // Matching a pattern is enough to count as mirrored, even where the value was not negated.
    EXPECT_TRUE(p.IsMirroredVariable("eye_ud"));
    EXPECT_FALSE(p.IsMirroredVariable("mouth"));

    // The host's mirror undoes the file's.
    p.SetMirror(true);
    // The two mirrors cancel, so nothing is mirrored any more and the values pass unnegated.
    EXPECT_FALSE(p.IsMirrored());
    EXPECT_FALSE(p.IsMirroredVariable("head_lr"));
    p.ApplyVariables();
    EXPECT_EQ(applied("head_lr"), 0.5f);
    EXPECT_NEAR(applied("eye_lr"), 0.70711f, 1e-5f);
}

TEST_F(CharacterVariables, ClampWithAnEmptyRangeIsSkippedAtLoad)
{
    clampControl(archive, 0, "a_lr", "a_ud", 2.0f, 2.0f);
    // The entry built with false is not kept either, leaving only the type 1 clamp of c.
    clampControl(archive, 0, "b_lr", "b_ud", -1.0f, 1.0f, false);
    clampControl(archive, 1, "c_lr", "c_ud", -1.0f, 1.0f);
    TraceCapture trace;
    MOrvelPlayer& p = open();
    ASSERT_EQ(p.GetClampControls().size(), 1u);
    EXPECT_EQ(p.GetClampControls()[0].var_lr, "c_lr");
    EXPECT_TRUE(trace.has("clamp of a_lr and a_ud skipped: range 2.000000 to 2.000000\n"));
    p.SetVariable("a_lr", 5.0f, 0.0f, 0.0f);
    p.ApplyVariables();
    // With its clamp skipped, 5 reaches the motion player unchanged.
    EXPECT_EQ(applied("a_lr"), 5.0f);
}

// A width or inverse width that overflows would turn the clamped values
// into infinities: such entries are skipped, and a pair outside the disc
// then reaches the motion player as it was set.
TEST_F(CharacterVariables, ClampWhoseWidthOrItsInverseOverflowsIsSkippedAtLoad)
{
    // The width 6e38 is beyond the float maximum of about 3.4e38.
    clampControl(archive, 1, "wide_lr", "wide_ud", -3e38f, 3e38f);
    // The width 1e-39 fits, but its inverse, 1e39, overflows.
    clampControl(archive, 1, "thin_lr", "thin_ud", 0.0f, 1e-39f);
    TraceCapture trace;
    MOrvelPlayer& p = open();
    EXPECT_TRUE(p.GetClampControls().empty());
    // One trace line for each skipped entry.
    EXPECT_EQ(trace.lines().size(), 2u);
    const float outside[][2] = {{3e38f, 3e38f}, {1.0f, -1.0f}};
    const char* const pairs[][2] = {{"wide_lr", "wide_ud"}, {"thin_lr", "thin_ud"}};
    for (int i = 0; i < 2; ++i) {
        p.SetVariable(pairs[i][0], outside[i][0], 0.0f, 0.0f);
        p.SetVariable(pairs[i][1], outside[i][1], 0.0f, 0.0f);
    }
    p.ApplyVariables();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(applied(pairs[i][0]), outside[i][0]) << pairs[i][0];
        EXPECT_EQ(applied(pairs[i][1]), outside[i][1]) << pairs[i][1];
    }
}

// A kept clamp brings every pair into its range, however narrow the range
// or far out its bounds and the values are; a range it cannot clamp with is skipped at load with
// its trace line. A type that does not clamp leaves the pair as it is.
TEST_F(CharacterVariables, AKeptClampBringsEveryPairIntoItsRange)
{
    constexpr float big = std::numeric_limits<float>::max();
    constexpr float denormal = std::numeric_limits<float>::denorm_min();
    struct Case {
        int type;
        float min, max;
        bool kept;
    };
    // Reversed bounds are kept and read as their minimum and maximum. 0 to 1e-40 is skipped
    // because its inverse, 1e40, overflows. -3e38 to 3e38 is skipped because its width does. Types
    // 2 and -1 are kept but do not clamp.
    const Case cases[] = {
        {0, -1.0f, 1.0f, true},
        {0, 0.0f, 1e-38f, true},
        {1, 0.0f, 1e-38f, true},
        {0, 1.0f, std::nextafter(1.0f, 2.0f), true},
        {0, -1e-30f, 1e-30f, true},
        {0, 1e38f, 3e38f, true},
        {1, 1e38f, 3e38f, true},
        {0, -big, -3e38f, true},
        {0, 3e38f, big, true},
        {0, denormal, 1.0f, true},
        {0, 1.0f, -1.0f, true},
        {1, 1.0f, -1.0f, true},
        {0, 0.0f, 1e-40f, false},
        {1, -3e38f, 3e38f, false},
        {2, -1.0f, 1.0f, true},
        {-1, 0.0f, 1e-38f, true},
    };
    const float inputs[][2] = {{10.0f, 10.0f}, {-10.0f, 3.0f}, {big, big}, {-big, big}, {0.75f, -1e30f}, {0.0f, 10.0f}, {-10.0f, 0.0f}};
    const auto name = [](std::size_t i, const char* axis) { return "c" + std::to_string(i) + axis; };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        clampControl(archive, cases[i].type, name(i, "_lr"), name(i, "_ud"), cases[i].min, cases[i].max);
    TraceCapture trace;
    MOrvelPlayer& p = open();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string lr = name(i, "_lr");
        const std::string ud = name(i, "_ud");
        // Kept clamps stay in load order, so the next kept one must carry this case's label. A
        // skipped case does not move the index.
        const bool found = kept < p.GetClampControls().size() && p.GetClampControls()[kept].var_lr == lr.c_str();
        EXPECT_EQ(found, c.kept) << lr;
        if (!found) {
            const std::string skipped = "clamp of " + lr + " and " + ud + " skipped";
            EXPECT_TRUE(std::any_of(trace.lines().begin(), trace.lines().end(),
                                    [&](const std::string& line) { return line.find(skipped) != std::string::npos; }))
                << lr;
            continue;
        }
        ++kept;
        // Bounds given high first, such as 1 to -1, still mean the range -1 to 1.
        const float low = std::min(c.min, c.max);
        const float high = std::max(c.min, c.max);
        for (const auto& input : inputs) {
            p.SetVariable(lr.c_str(), input[0], 0.0f, 0.0f);
            p.SetVariable(ud.c_str(), input[1], 0.0f, 0.0f);
            p.ApplyVariables();
            for (const std::string& label : {lr, ud}) {
                const float value = applied(label.c_str());
                const bool clamps = c.type == 0 || c.type == 1;
                // Where the type does not clamp, the value only has to stay finite, even for an
                // input of ±max.
                EXPECT_TRUE(clamps ? value >= low && value <= high : std::isfinite(value))
                    << label << " " << value << " from " << input[0] << ", " << input[1];
            }
        }
    }
    // No clamp was kept beyond the cases counted.
    EXPECT_EQ(kept, p.GetClampControls().size());
}

TEST_F(CharacterVariables, DiffsAddToTheAppliedValueOnly)
{
    MOrvelPlayer& p = open();
    p.SetVariable("v", 1.0f, 0.0f, 0.0f);
    p.SetVariableDiff("a", "v", 0.25f, 0.0f, 0.0f);
    p.SetVariableDiff("b", "v", 0.5f, 0.0f, 0.0f);
    // A diff for a label without a stored value reaches no motion player.
    p.SetVariableDiff("a", "w", 3.0f, 0.0f, 0.0f);
    p.ProcessVariableDiff(0.0f);
    p.ApplyVariables();
    // Both diffs add to the applied value: 1 + 0.25 + 0.5 = 1.75. The stored value stays 1.
    EXPECT_EQ(applied("v"), 1.75f);
    EXPECT_EQ(p.GetVariable("v"), 1.0f);
    EXPECT_EQ(p.GetVariableDiff("b", "v"), 0.5f);
    // A diff that was never set reads as 0.
    EXPECT_EQ(p.GetVariableDiff("c", "v"), 0.0f);
    EXPECT_EQ(applied("w"), 0.0f);

    // Eased diffs move with the per-frame step and settle with Skip.
    p.SetVariableDiff("a", "v", 1.25f, 4.0f, 0.0f);
    p.ProcessVariableDiff(2.0f);
    p.ApplyVariables();
    // Diff "a" eases from 0.25 to 1.25 over 4 frames, so after 2 frames it is at 0.75. The applied
    // value is 1 + 0.75 + 0.5 = 2.25.
    EXPECT_EQ(applied("v"), 2.25f);
    p.SkipVariableDiff();
    EXPECT_EQ(p.GetVariableDiff("a", "v"), 1.25f);
}

TEST_F(CharacterVariables, SetVariableDispatchesByBinding)
{
    transitionControl(archive, "blink");
    mouthControl(archive, "mouth", "talk", 1);
    immediateControl(archive, "cheek");
    MOrvelPlayer& p = open();

    // Unbound and immediate labels take the value at once, whatever the time.
    p.SetVariable("free", 3.0f, 30.0f, 0.0f);
    p.SetVariable("cheek", 2.0f, 30.0f, 0.0f);
    EXPECT_EQ(p.GetVariable("free"), 3.0f);
    EXPECT_EQ(p.GetVariable("cheek"), 2.0f);
    // Setting them still leaves a command pending.
    EXPECT_TRUE(p.IsCommandPending());

    // A transition eases.
    p.SetVariable("blink", 1.0f, 4.0f, 1.0f);
    p.ProcessTransitionControl(1.0f);
    // One frame of four with easing 1 gives 0.0625, the square of the linear 0.25.
    EXPECT_EQ(p.GetVariable("blink"), 0.0625f);

    // The mouth frame is truncated and set at once; the talk value eases.
    struct Case {
        float value;
        float frame;
    };
    // The frame is truncated toward zero, so 2.7 gives 2 and -2.7 gives -2. A value of 3e9 is
    // beyond the int range and ends at 2147483647.
    for (const Case& c : {Case{2.7f, 2.0f}, Case{-2.7f, -2.0f}, Case{3e9f, 2147483647.0f}}) {
        p.SetVariable("mouth", c.value, 10.0f, 0.0f);
        p.ProcessMouthControl(0.0f);
        EXPECT_EQ(p.GetVariable("mouth"), c.frame) << c.value;
    }
    p.SetVariable("talk", 1.0f, 2.0f, 0.0f);
    p.ProcessMouthControl(1.0f);
    // talk eases 0 to 1 over 2 frames and is at 0.5 after one.
    EXPECT_EQ(p.GetVariable("talk"), 0.5f);
}

TEST_F(CharacterVariables, HostValuesThatAreNoNumbersAreReportedAndIgnored)
{
    transitionControl(archive, "blink");
    MOrvelPlayer& p = open();
    p.SetVariable("blink", 1.0f, 0.0f, 0.0f);
    p.SetVariable("free", 1.0f, 0.0f, 0.0f);
    p.ProcessTransitionControl(0.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    TraceCapture trace;
    p.SetVariable("blink", 2.0f, nan, 0.0f);
    p.SetVariable("free", nan, 0.0f, 0.0f);
    p.SetVariable("blink", 2.0f, 1.0f, -inf);
    p.SetVariableDiff("m", "free", inf, 0.0f, 0.0f);
    p.SetCoord(nan, 0.0f, 0.0f, 0.0f);
    // One trace line for each of the five calls: a NaN time, a NaN value, an infinite easing, an
    // infinite diff and a NaN coord.
    EXPECT_EQ(trace.lines().size(), 5u);
    EXPECT_TRUE(trace.has("SetVariable blink ignored: value 2.000000, time nan, easing 0.000000\n"));
    p.ProcessTransitionControl(1.0f);
    EXPECT_EQ(p.GetVariable("blink"), 1.0f);
    EXPECT_EQ(p.GetVariable("free"), 1.0f);
    EXPECT_EQ(p.GetVariableDiff("m", "free"), 0.0f);
    // blink keeps its earlier 1, and the refused call left no animation running.
    EXPECT_FALSE(p.GetTransitionControls()[0].control->IsAnimating());
}

TEST_F(CharacterVariables, AddVariableMakesAnEasedVariableOfAFreeLabelOnly)
{
    archive.variable("declared", {{"open", 1.0f}});
    MOrvelPlayer& p = open();
    p.AddVariable("declared");
    p.AddVariable("face_cheek"); // a default immediate label
    // A declared label or one already bound as immediate gets no eased variable.
    EXPECT_TRUE(p.GetTransitionControls().empty());

    p.AddVariable("extra");
    ASSERT_EQ(p.GetTransitionControls().size(), 1u);
    p.SetVariable("extra", 8.0f, 4.0f, 0.0f);
    p.ProcessTransitionControl(1.0f);
    // The new transition eases 0 to 8 over 4 frames: 2 after one frame.
    EXPECT_EQ(p.GetVariable("extra"), 2.0f);
}

TEST_F(CharacterVariables, SelectorTakesOverItsOptionsTransitions)
{
    archive.variable("glasses", {});
    archive.variable("hat", {});
    archive.variable("wear", {});
    transitionControl(archive, "glasses");
    transitionControl(archive, "hat");
    selectorControl(archive, "wear", {{"glasses", 0.0f, 1.0f}, {"hat", 0.0f, 2.0f}, {"nothing", 0.0f, 1.0f}});
    // Built with false, this selector is not kept, so only "wear" is listed below.
    selectorControl(archive, "off", {{"hat", 0.0f, 1.0f}}, false);
    MOrvelPlayer& p = open();

    // Only "wear" is still counted among the declared variables.
    ASSERT_EQ(p.CountVariables(), 1u);
    EXPECT_STREQ(p.GetVariableLabel(0), "wear");
    ASSERT_EQ(p.GetSelectorControls().size(), 1u);
    // The third option names no transition, so it has no control.
    EXPECT_EQ(p.GetSelectorControls()[0].control->GetOptions()[2].control, nullptr);

    p.ProcessTransitionControl(0.0f);
    // With wear at 0, glasses stands at its option value 1 and hat at 0.
    EXPECT_EQ(p.GetVariable("glasses"), 1.0f);
    EXPECT_EQ(p.GetVariable("hat"), 0.0f);
    // Host values for a taken-over label are ignored.
    p.SetVariable("hat", 5.0f, 0.0f, 0.0f);
    p.SetVariable("wear", 1.0f, 10.0f, 0.0f);
    p.ProcessSelectorControl(5.0f);
    p.ProcessTransitionControl(5.0f);
    // The selector value is taken at once. Its options ease over the 10 frames, so after 5 frames
    // glasses is halfway from 1 to 0 and hat halfway from 0 to 2.
    EXPECT_EQ(p.GetVariable("wear"), 1.0f);
    EXPECT_EQ(p.GetVariable("glasses"), 0.5f);
    EXPECT_EQ(p.GetVariable("hat"), 1.0f);
    p.Skip();
    p.ProcessTransitionControl(0.0f);
    // Skip settles the options at their ends: 0 and 2.
    EXPECT_EQ(p.GetVariable("glasses"), 0.0f);
    EXPECT_EQ(p.GetVariable("hat"), 2.0f);
}

TEST_F(CharacterVariables, ImmediateAndInstantVariables)
{
    {
        // Without "immediateControl" the default labels are immediate and
        // instant unless a control bound them first.
        transitionControl(archive, "face_tears");
        MOrvelPlayer& p = open();
        const auto& map = p.GetControlMap();
        EXPECT_EQ(map.at("face_cheek").first, MOrvelPlayer::CONTROL_TYPE_IMMEDIATE);
        EXPECT_EQ(map.at("face_tears").first, MOrvelPlayer::CONTROL_TYPE_TRANSITION);
        EXPECT_EQ(map.at("face_eye_hi").first, MOrvelPlayer::CONTROL_TYPE_IMMEDIATE);
        // Two default labels are instant, and face_tears is not one of them, because the
        // transition bound it first.
        EXPECT_EQ(p.GetInstantVariables().size(), 2u);
        EXPECT_EQ(p.GetInstantVariables().count("face_tears"), 0u);
    }
    {
        ArchiveBuilder other;
        other.motion("chara", "idle", 60.0f);
        other.metadata("chara", "idle");
        other.section("immediateControl").toArray();
        immediateControl(other, "cheek", false);
        instantVariable(other, "blush");
        const std::vector<unsigned char> bytes = other.image();
        std::unique_ptr<KVDObject> archiveObject = openArchive(bytes);
        MOrvelPlayer p(&resources, nullptr, archiveObject.get(), 1);
        // An empty immediateControl array replaces the default labels, and the entry built with
        // false adds none. The only instant variable is the declared one.
        EXPECT_TRUE(p.GetControlMap().empty());
        ASSERT_EQ(p.GetInstantVariables().size(), 1u);
        EXPECT_EQ(p.GetInstantVariables().count("blush"), 1u);
    }
}

} // namespace
