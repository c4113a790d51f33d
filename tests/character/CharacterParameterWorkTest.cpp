// Clamps that set again, any number of times, the variables the table set:
// the motion player's parameters are updated once per frame step however
// many clamps name their variable.
#include <gtest/gtest.h>

#include <cstdint>

#include "CharacterFixture.h"

namespace {

using CharacterParameterWork = CharacterTest;

// 2,000 clamps of "v" and "w" over 2,000 parameters of each: every frame
// step set each variable once from the table and once more per clamp, each
// set updating all its parameters: 2 x 2,000 + 2,000 x 2 x 2,000 =
// 8,004,000 updates. Now each parameter once: 4,000.
TEST_F(CharacterParameterWork, ClampsOfOneVariableUpdateEachParameterOnce)
{
    const std::uint64_t clamps = 2000;
    const std::uint64_t perVariable = 2000;
    MotionBuilder& idle = archive.motion("chara", "idle", 60.0f);
    for (std::uint64_t i = 0; i < perVariable; ++i) {
        idle.parameter("v", -1.0f, 1.0f, static_cast<float>(i % 9 + 1));
        idle.parameter("w", 1.0f, -1.0f, static_cast<float>(i % 7 + 1));
    }
    for (std::uint64_t i = 0; i < clamps; ++i)
        clampControl(archive, 0, "v", "w", -1.0f, 1.0f);
    MOrvelPlayer& p = open();
    ASSERT_EQ(p.GetClampControls().size(), clamps);
    MMotionPlayer& motion = *p.GetMotionPlayer();
    ASSERT_EQ(motion.GetParameters().size(), 2 * perVariable);

    p.SetVariable("v", 0.6f, 0.0f, 0.0f);
    p.SetVariable("w", -0.7f, 0.0f, 0.0f);
    const std::uint64_t before = MotionPlayerProbe::ParameterUpdateWork(motion);
    p.ApplyVariables();
    EXPECT_EQ(MotionPlayerProbe::ParameterUpdateWork(motion) - before, 2 * perVariable);

    // Each parameter holds the clamped value, as the last set left it.
    for (const MMotionPlayer::Parameter& parameter : motion.GetParameters()) {
        MMotionPlayer::Parameter expected = parameter;
        MMotionPlayer::UpdateParameter(expected, motion.GetVariable(parameter.id), 0);
        ASSERT_EQ(parameter.index, expected.index) << parameter.id;
        ASSERT_EQ(parameter.flag, 0);
    }
    EXPECT_NE(motion.GetVariable("v"), 0.6f);
}

} // namespace
