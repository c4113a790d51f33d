#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "CharacterFixture.h"
#include "support/TraceCapture.h"

namespace {

// A base motion whose parameter "depth" spans 0 to 10; "flat" has no range
// and "huge" one whose width overflows a float. All three, and a label no
// parameter has, are named as stereovision variables.
class Stereovision : public CharacterTest {
protected:
    Stereovision()
    {
        archive.motion("chara", "stereo", 60.0f)
            .parameter("depth", 0.0f, 10.0f, 10.0f)
            .parameter("flat", 3.0f, 3.0f, 1.0f)
            .parameter("huge", -3e38f, 3e38f, 1.0f);
        archive.section("base")["motion"] = "stereo";
        for (const char* label : {"depth", "flat", "huge", "missing"})
            stereovisionVariable(archive, label);
    }

    float screen(std::size_t i, const char* label) const
    {
        return player->GetMotionPlayers()[i]->GetVariable(motion::string(label));
    }

    // The value goes through the per-frame hand-over, as the frame step does it.
    void apply(const char* label, float value)
    {
        player->SetVariable(label, value, 0.0f, 0.0f);
        player->ApplyVariables();
    }
};

// Fails to copy a motion player, as a factory whose allocation gives null.
class NoClonePlayer : public MOrvelPlayer {
public:
    using MOrvelPlayer::MOrvelPlayer;
    MMotionPlayer* CloneMotionPlayer(const MMotionPlayer*) const override { return nullptr; }
};

// Counts the copies made through the virtual slot.
class CountingPlayer : public MOrvelPlayer {
public:
    using MOrvelPlayer::MOrvelPlayer;
    MMotionPlayer* CloneMotionPlayer(const MMotionPlayer* source) const override
    {
        ++clones;
        return MOrvelPlayer::CloneMotionPlayer(source);
    }
    mutable int clones = 0;
};

TEST_F(Stereovision, EachScreenGetsItsWindowAndTheMirrorSwapsThem)
{
    TraceCapture trace;
    MOrvelPlayer& p = open();
    ASSERT_EQ(trace.lines().size(), 1u);
    EXPECT_NE(trace.lines()[0].find("stereovision variable huge skipped: range -3"), std::string::npos);
    // Each variable with a range is set to 0 when it is read; the others are not.
    EXPECT_EQ(p.GetVariableValues().count("depth"), 1u);
    EXPECT_EQ(p.GetVariableValues().count("flat"), 0u);

    p.SetStereovisionEnabled(true);
    p.ProcessStereovision();
    ASSERT_EQ(p.GetMotionPlayers().size(), 2u);

    // Volume 1, ratio 0.2, range 0..10: screen 0 shows 0.8 v + 2, screen 1 0.8 v.
    struct Case {
        bool mirror;
        float value;
        float first;
        float second;
    };
    const Case cases[] = {
        {false, 0.0f, 2.0f, 0.0f}, {false, 5.0f, 6.0f, 4.0f}, {false, 10.0f, 10.0f, 8.0f},
        {true, 0.0f, 0.0f, 2.0f},  {true, 10.0f, 8.0f, 10.0f},
    };
    for (const Case& c : cases) {
        p.SetMirror(c.mirror);
        apply("depth", c.value);
        EXPECT_NEAR(screen(0, "depth"), c.first, 1e-5f) << c.mirror << " " << c.value;
        EXPECT_NEAR(screen(1, "depth"), c.second, 1e-5f) << c.mirror << " " << c.value;
    }

    // Any other variable, with a range or without one, reaches both screens as it is.
    for (const char* label : {"flat", "huge", "tilt"}) {
        apply(label, 7.0f);
        EXPECT_EQ(screen(0, label), 7.0f) << label;
        EXPECT_EQ(screen(1, label), 7.0f) << label;
    }
}

TEST_F(CharacterTest, ARangeTooNarrowToInvertIsSkippedAndItsVariableReachesBothScreens)
{
    archive.motion("chara", "stereo", 60.0f).parameter("depth", 0.0f, 10.0f, 10.0f).parameter("tiny", 0.0f, 1e-39f, 1.0f);
    archive.section("base")["motion"] = "stereo";
    stereovisionVariable(archive, "depth");
    stereovisionVariable(archive, "tiny");
    TraceCapture trace;
    MOrvelPlayer& p = open();
    ASSERT_EQ(trace.lines().size(), 1u);
    EXPECT_NE(trace.lines()[0].find("stereovision variable tiny skipped"), std::string::npos);
    p.SetStereovisionEnabled(true);
    p.SetVariable("tiny", 7.0f, 0.0f, 0.0f);
    p.CalcLayerFrameInfo(1.0f);
    ASSERT_EQ(p.GetMotionPlayers().size(), 2u);
    for (MMotionPlayer* screen : p.GetMotionPlayers())
        EXPECT_EQ(screen->GetVariable(motion::string("tiny")), 7.0f);
}

TEST_F(Stereovision, ANewVolumeOrRatioTakesEffectAtTheNextProcessedFrame)
{
    MOrvelPlayer& p = open();
    p.SetStereovisionEnabled(true);
    p.ProcessStereovision();

    // Volume 0.5: k = 0.1, each screen sees 0.9 of the range.
    p.SetStereovisionVolume(0.5f);
    apply("depth", 10.0f);
    EXPECT_NEAR(screen(1, "depth"), 8.0f, 1e-5f);
    p.ProcessStereovision();
    apply("depth", 10.0f);
    EXPECT_NEAR(screen(0, "depth"), 10.0f, 1e-5f);
    EXPECT_NEAR(screen(1, "depth"), 9.0f, 1e-5f);
    apply("depth", 0.0f);
    EXPECT_NEAR(screen(0, "depth"), 1.0f, 1e-5f);

    // Ratio 0.5 at volume 0.5: k = 0.25.
    p.SetStereovisionParallaxRatio(0.5f);
    p.ProcessStereovision();
    apply("depth", 10.0f);
    EXPECT_NEAR(screen(0, "depth"), 10.0f, 1e-5f);
    EXPECT_NEAR(screen(1, "depth"), 7.5f, 1e-5f);

    // Numbers that are not finite would spoil every window.
    TraceCapture trace;
    p.SetStereovisionVolume(std::numeric_limits<float>::quiet_NaN());
    p.SetStereovisionParallaxRatio(std::numeric_limits<float>::infinity());
    EXPECT_TRUE(trace.has("stereovision volume nan ignored\n"));
    EXPECT_TRUE(trace.has("stereovision parallax ratio inf ignored\n"));
    EXPECT_EQ(p.GetStereovisionVolume(), 0.5f);
    EXPECT_EQ(p.GetStereovisionParallaxRatio(), 0.5f);
}

TEST_F(Stereovision, TheSecondScreenLivesFromTheProcessedFrameAfterOnToTheOneAfterOff)
{
    image = archive.image();
    object = openArchive(image);
    resources.RegisterArchive(object.get());
    CountingPlayer p(&resources, nullptr, object.get(), 1);
    p.ProcessStereovision();
    EXPECT_EQ(p.Show(), 1u);

    p.SetStereovisionEnabled(true);
    EXPECT_EQ(p.Show(), 1u);
    p.ProcessStereovision();
    EXPECT_EQ(p.clones, 1);
    EXPECT_EQ(p.Show(), 2u);
    EXPECT_EQ(p.Hide(), 2u);
    EXPECT_EQ(p.SetMeshDivisionRatio(0.5f), 2u);
    EXPECT_EQ(p.GetMotionPlayers()[1]->GetMotionName(), "stereo");
    p.ProcessStereovision();
    EXPECT_EQ(p.clones, 1);

    // A copy of the player starts with both screens.
    {
        MOrvelPlayer copy(p);
        EXPECT_EQ(copy.GetMotionPlayers().size(), 2u);
        EXPECT_TRUE(copy.IsStereovisionEnabled());
    }

    // Switched off, only the main player is set, also before the second goes.
    p.SetVariable("depth", 5.0f, 0.0f, 0.0f);
    p.ApplyVariables();
    p.SetStereovisionEnabled(false);
    p.SetVariable("depth", 10.0f, 0.0f, 0.0f);
    p.ApplyVariables();
    EXPECT_EQ(p.GetMotionPlayer()->GetVariable("depth"), 10.0f);
    EXPECT_NEAR(p.GetMotionPlayers()[1]->GetVariable("depth"), 4.0f, 1e-5f);
    EXPECT_EQ(p.Show(), 2u);
    p.ProcessStereovision();
    EXPECT_EQ(p.Show(), 1u);
}

TEST_F(CharacterTest, StereovisionWithoutItsVariablesStaysOnOneScreen)
{
    MOrvelPlayer& p = open();
    p.SetStereovisionEnabled(true);
    p.ProcessStereovision();
    EXPECT_EQ(p.GetMotionPlayers().size(), 1u);
    p.SetVariable("depth", 4.0f, 0.0f, 0.0f);
    p.ApplyVariables();
    EXPECT_EQ(applied("depth"), 4.0f);
}

TEST_F(Stereovision, ACopyThatFailsLeavesTheCharacterOnOneScreen)
{
    image = archive.image();
    object = openArchive(image);
    resources.RegisterArchive(object.get());
    NoClonePlayer p(&resources, nullptr, object.get(), 1);
    p.SetStereovisionEnabled(true);
    TraceCapture trace;
    p.ProcessStereovision();
    EXPECT_TRUE(trace.has("stereovision stays on one screen: the motion player could not be copied\n"));
    ASSERT_EQ(p.GetMotionPlayers().size(), 1u);

    // The main player keeps receiving screen 0's window (screen 1's when mirrored).
    p.SetVariable("depth", 10.0f, 0.0f, 0.0f);
    p.ApplyVariables();
    EXPECT_NEAR(p.GetMotionPlayer()->GetVariable("depth"), 10.0f, 1e-5f);
    p.SetMirror(true);
    p.SetVariable("depth", 10.0f, 0.0f, 0.0f);
    p.ApplyVariables();
    EXPECT_NEAR(p.GetMotionPlayer()->GetVariable("depth"), 8.0f, 1e-5f);
}

} // namespace
