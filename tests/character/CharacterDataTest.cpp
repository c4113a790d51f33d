/*
 * Checks what a player takes from the character data when it opens: the base motion it starts and
 * evaluates, the report for a version that is not a number, and a host scale of zero that is
 * refused.
 */
#include <gtest/gtest.h>

#include <limits>

#include "CharacterFixture.h"
#include "support/TraceCapture.h"

namespace {

using CharacterData = CharacterTest;

TEST_F(CharacterData, InitPlaysTheBaseMotionAndEvaluatesItsFirstFrame)
{
    archive.motion("chara", "walk", 30.0f).layer("mark", LAYER_TYPE_NODE).keyframe(0.0f, 2).coord(12.0f, 34.0f, 0.0f);
    archive.section("base")["motion"] = "walk";
    MOrvelPlayer& p = open();
    MMotionPlayer* main = p.GetMotionPlayer();
    EXPECT_EQ(main->GetCharaName(), "chara");
    EXPECT_EQ(main->GetMotionName(), "walk");
    // The layer stands where its first keyframe puts it only once a frame was evaluated.
    int id = 0;
    ASSERT_TRUE(main->FindLayerIndex("mark", &id, true));
    EXPECT_EQ(main->GetLayerState(id)->coord[0], 12.0f);
    EXPECT_EQ(main->GetLayerState(id)->coord[1], 34.0f);
}

TEST_F(CharacterData, AVersionThatIsNoNumberIsTooOld)
{
    // A NaN version fails every comparison, yet it must get the same too-old report as a version
    // below 1.0.
    archive.section("version") = std::numeric_limits<float>::quiet_NaN();
    TraceCapture trace;
    open();
    EXPECT_TRUE(trace.has("orvel file version too old. update OrvelTrelvo, export orvel file again."));
}

TEST_F(CharacterData, AHostScaleOfZeroIsRefusedLikeTheDatas)
{
    MOrvelPlayer& p = open();
    // Time 0 sets the scale to 2 at once, so a refused call afterwards has a known value to leave
    // in place.
    p.SetScale(2.0f, 0.0f, 0.0f);
    TraceCapture trace;
    p.SetScale(0.0f, 10.0f, 0.0f);
    EXPECT_TRUE(trace.has("SetScale ignored: 0.000000 10.000000 0.000000\n"));
    float scale = 0.0f;
    // Still 2 after 20 frames: the refused call started no easing toward 0.
    p.GetScaleControl()->Update(20.0f, &scale);
    EXPECT_EQ(scale, 2.0f);
}

} // namespace
