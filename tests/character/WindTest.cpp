/*
 * Tests OPWindControl on its own and through MOrvelPlayer. Spawning a gust is random, so the tests
 * seed the shared generator and repeat Start plus a zero Update until the wanted gust count
 * appears. They then check where gusts push, how they travel and when they stop. The player tests
 * cover how StartWind handles its arguments (speed sign, character scale, rejected values), gusts
 * kept across restarts, the wind carried into copies, and the outer force and rotation applied by
 * ProcessOuterControl.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CharacterFixture.h"
#include "controls/OPWindControl.h"
#include "foundation/XorShift128Random.h"

using namespace orvel;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Spawn attempts (one per Start + Update (0), nothing moves) until the wind
// has the given number of gusts.
bool spawnUntil(OPWindControl& wind, unsigned gusts, float powerA, float powerB, float speed)
{
    // Gives up after 100000 attempts, and the result tells whether exactly the wanted count was
    // reached.
    for (int attempt = 0; attempt < 100000 && wind.CountActiveGusts() < gusts; ++attempt) {
        wind.Start(powerA, powerB, speed);
        wind.Update(0.0f);
    }
    return wind.CountActiveGusts() == gusts;
}

} // namespace

TEST(WindControl, AGustPushesStrictlyWithinTwiceItsPowerWithTheSignOfTheSpeed)
{
    // A fixed seed makes the attempts, and so the spawned gust, the same on every run.
    seedSharedRandom(7u);
    struct Case {
        float end;
        float sign;
    };
    for (const Case c : {Case{100.0f, 1.0f}, Case{-100.0f, -1.0f}}) {
        OPWindControl wind(0.0f, c.end);
        // A gust of power 3 pushes with 3 wherever |x| < 6 and with 0 from 6 on; the sign of the
        // speed follows the direction from start to end.
        ASSERT_TRUE(spawnUntil(wind, 1, 3.0f, 3.0f, 1.0f));
        EXPECT_EQ(wind.GetSpeed(), c.sign);
        EXPECT_EQ(wind.ForceAt(0.0f), 3.0f * c.sign);
        EXPECT_EQ(wind.ForceAt(5.99f), 3.0f * c.sign);
        EXPECT_EQ(wind.ForceAt(-5.99f), 3.0f * c.sign);
        EXPECT_EQ(wind.ForceAt(6.0f), 0.0f);
        EXPECT_EQ(wind.ForceAt(-6.0f), 0.0f);
    }
}

TEST(WindControl, GustsTravelAndStopPastTheEnd)
{
    seedSharedRandom(7u);
    OPWindControl wind(0.0f, 10.0f);
    ASSERT_TRUE(spawnUntil(wind, 1, 0.25f, 0.25f, 2.0f));
    EXPECT_EQ(wind.ForceAt(0.0f), 0.25f);
    // Later gusts have power 0 and push nowhere.
    wind.Start(0.0f, 0.0f, 2.0f);
    // At speed 2, five steps of 1 bring the gust to the end at 10, where it still pushes; the
    // sixth step carries it past and it is gone.
    for (int i = 0; i < 5; ++i)
        wind.Update(1.0f);
    // At 10: not past the end.
    EXPECT_EQ(wind.ForceAt(10.0f), 0.25f);
    EXPECT_EQ(wind.ForceAt(9.8f), 0.25f);
    wind.Update(1.0f);
    EXPECT_EQ(wind.ForceAt(10.0f), 0.0f);
    EXPECT_EQ(wind.ForceAt(12.0f), 0.0f);
}

TEST(WindControl, FullSlotsTakeNoNewGustAndHostileStepsEnd)
{
    seedSharedRandom(11u);
    OPWindControl wind(0.0f, 1000.0f);
    // GUST_COUNT gusts of power 3 fill every slot.
    ASSERT_TRUE(spawnUntil(wind, OPWindControl::GUST_COUNT, 3.0f, 3.0f, 1.0f));
    // A gust of power 5 would reach x = 8.
    for (int attempt = 0; attempt < 5000; ++attempt) {
        // Each attempt would spawn a power-5 gust if a slot were free; the force at 8 staying 0
        // shows that none was taken.
        wind.Start(5.0f, 5.0f, 1.0f);
        wind.Update(0.0f);
    }
    EXPECT_EQ(wind.CountActiveGusts(), unsigned(OPWindControl::GUST_COUNT));
    EXPECT_EQ(wind.ForceAt(8.0f), 0.0f);
    EXPECT_EQ(wind.ForceAt(5.0f), 3.0f);

    // Non-finite steps change nothing; a huge one ends and carries every
    // gust past the end.
    wind.Update(kNaN);
    wind.Update(kInf);
    EXPECT_EQ(wind.ForceAt(5.0f), 3.0f);
    wind.Update(1e30f);
    EXPECT_EQ(wind.ForceAt(5.0f), 0.0f);
    // No gusts are left, and a huge negative step only has to return.
    wind.Update(-1e30f);
}

class WindPlayer : public CharacterTest {};

TEST_F(WindPlayer, StartWindSwapsANegativeSpeedAndDividesByTheCharacterScale)
{
    // Scale 2 halves the positions and the speed given to StartWind.
    archive.section("scale") = 2.0f;
    MOrvelPlayer& p = open();
    // Start 10, end -10, speed -2: the negative speed swaps the ends to -10 and 10 and turns the
    // speed to 2, and dividing by 2 gives -5, 5 and 1.
    p.StartWind(10.0f, -10.0f, -2.0f, 1.0f, 3.0f);
    const OPWindControl* wind = p.GetWindControl();
    ASSERT_NE(wind, nullptr);
    EXPECT_EQ(wind->GetGustStart(), -5.0f);
    EXPECT_EQ(wind->GetGustEnd(), 5.0f);
    EXPECT_EQ(wind->GetSpeed(), 1.0f);
    EXPECT_TRUE(wind->IsActive());
}

TEST_F(WindPlayer, DegenerateOrNonFiniteStartWindRemovesTheWind)
{
    MOrvelPlayer& p = open();
    struct Case {
        float start, end, speed, powerMin, powerMax;
    };
    const Case cases[] = {
        {5.0f, 5.0f, 1.0f, 1.0f, 2.0f},   {0.0f, 10.0f, 0.0f, 1.0f, 2.0f},  {0.0f, 10.0f, 1.0f, 0.0f, 0.0f},
        {kNaN, 10.0f, 1.0f, 1.0f, 2.0f},  {0.0f, kNaN, 1.0f, 1.0f, 2.0f},   {0.0f, 10.0f, kNaN, 1.0f, 2.0f},
        {0.0f, 10.0f, 1.0f, kNaN, 2.0f},  {0.0f, 10.0f, 1.0f, 1.0f, kNaN},  {-kInf, kInf, 1.0f, 1.0f, 2.0f},
        {0.0f, 10.0f, -kInf, 1.0f, 2.0f},
    };
    for (const Case& c : cases) {
        // A valid wind comes first, so that the removal by the case can be seen.
        p.StartWind(0.0f, 10.0f, 1.0f, 1.0f, 2.0f);
        ASSERT_NE(p.GetWindControl(), nullptr);
        // Equal ends, zero speed, zero powers, NaN in any argument, and infinite ends or speed
        // each remove the wind.
        p.StartWind(c.start, c.end, c.speed, c.powerMin, c.powerMax);
        EXPECT_EQ(p.GetWindControl(), nullptr) << c.start << " " << c.end << " " << c.speed;
    }
    p.StartWind(0.0f, 10.0f, 1.0f, 1.0f, 2.0f);
    p.StopWind();
    EXPECT_EQ(p.GetWindControl(), nullptr);
}

TEST_F(WindPlayer, TheGustsStayWhileTheEndsStayAndCopiesFollowTheSource)
{
    seedSharedRandom(3u);
    MOrvelPlayer& p = open();
    p.StartWind(0.0f, 100.0f, 1.0f, 2.0f, 2.0f);
    // Restarts with the same arguments until exactly one gust exists.
    for (int i = 0; i < 100000 && p.GetWindControl()->CountActiveGusts() == 0; ++i) {
        p.StartWind(0.0f, 100.0f, 1.0f, 2.0f, 2.0f);
        p.ProcessWindControl(0.0f);
    }
    ASSERT_EQ(p.GetWindControl()->CountActiveGusts(), 1u);
    // The same ends with another speed and other powers keep the gust, but moving the end to 50
    // clears it.
    p.StartWind(0.0f, 100.0f, 5.0f, 1.0f, 4.0f);
    EXPECT_EQ(p.GetWindControl()->CountActiveGusts(), 1u);
    p.StartWind(0.0f, 50.0f, 5.0f, 1.0f, 4.0f);
    EXPECT_EQ(p.GetWindControl()->CountActiveGusts(), 0u);

    // The copy constructor carries the wind, its end of 50 included.
    MOrvelPlayer copy(p);
    ASSERT_NE(copy.GetWindControl(), nullptr);
    EXPECT_EQ(copy.GetWindControl()->GetGustEnd(), 50.0f);
    // A copy's own wind with other ends is replaced by the source's.
    copy.StartWind(0.0f, 20.0f, 5.0f, 1.0f, 4.0f);
    copy.AssignState(&p);
    EXPECT_EQ(copy.GetWindControl()->GetGustEnd(), 50.0f);
    // A stopped wind stays stopped in copies.
    p.StopWind();
    copy.AssignState(&p);
    EXPECT_EQ(copy.GetWindControl(), nullptr);
}

// A force on bust adds force × step to its offset on each ProcessOuterControl, so (1, 0.5) per
// frame gives (3, 1.5) after three frames. A NaN step adds nothing, and Skip clears the offset.
TEST_F(WindPlayer, AnOuterForceIsADriftUntilSkip)
{
    MOrvelPlayer& p = open();
    p.SetOuterForce("bust", 1.0f, 0.5f, 0.0f, 0.0f);
    EXPECT_TRUE(p.IsCommandPending());
    for (int step = 1; step <= 3; ++step) {
        p.ProcessOuterControl(1.0f);
        EXPECT_EQ(p.GetOuterOffset(MOrvelPlayer::OUTER_FORCE_BUST), Vec2f(float(step), 0.5f * step));
    }
    EXPECT_EQ(p.GetOuterForce("bust"), Vec2f(1.0f, 0.5f));
    EXPECT_EQ(p.GetOuterOffset(MOrvelPlayer::OUTER_FORCE_HAIR), Vec2f(0.0f, 0.0f));
    p.ProcessOuterControl(kNaN);
    EXPECT_EQ(p.GetOuterOffset(MOrvelPlayer::OUTER_FORCE_BUST), Vec2f(3.0f, 1.5f));

    // Targets are exact and case-sensitive; a null one is ignored.
    p.SetOuterForce("Bust", 7.0f, 7.0f, 0.0f, 0.0f);
    // The trailing space makes "hair " miss the hair target.
    p.SetOuterForce(MOrvelPlayer::string("hair "), 7.0f, 7.0f, 0.0f, 0.0f);
    EXPECT_EQ(p.GetOuterForce("Bust"), Vec2f(0.0f, 0.0f));
    EXPECT_EQ(p.GetOuterForce("hair"), Vec2f(0.0f, 0.0f));
    p.ProcessOuterControl(1.0f);
    p.Skip();
    EXPECT_EQ(p.GetOuterOffset(MOrvelPlayer::OUTER_FORCE_BUST), Vec2f(0.0f, 0.0f));
    // Both null calls must be ignored; the cast picks the const char* overload.
    p.SetOuterForce(nullptr, 1.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(p.GetOuterForce(static_cast<const char*>(nullptr)), Vec2f(0.0f, 0.0f));
}

TEST_F(WindPlayer, TheOuterRotationWrapsAndTurnsPointMarkersAboutTheCharacter)
{
    // "mark" is a point shape, while "box" has shape 2 and is not one, so GetLayerPosition refuses
    // it.
    MotionBuilder& idle = archive.motion("chara", "idle", 60.0f);
    idle.layer("mark", LAYER_TYPE_SHAPE);
    idle.layer("box", LAYER_TYPE_SHAPE).node()["shape"] = 2;
    MOrvelPlayer& p = open();
    MMotionPlayer* main = p.GetMotionPlayer();
    main->LoadMotionTree(motionOf(*object, "chara", "idle"));
    int id = 0;
    ASSERT_TRUE(main->FindLayerIndex("mark", &id, true));
    // The position the frame evaluation gives a point shape.
    main->GetShapeParam(id)->values[0] = 20.0f;
    main->GetShapeParam(id)->values[1] = 0.0f;
    // The character stands at (10, 0).
    main->SetCoord(10.0f, 0.0f);

    float x = -1.0f, y = -1.0f;
    ASSERT_TRUE(p.GetLayerPosition("mark", &x, &y));
    EXPECT_EQ(x, 20.0f);
    EXPECT_EQ(y, 0.0f);
    // A quarter turn about (10, 0) takes (20, 0) to (10, 10).
    p.SetOuterRot(1.5707964f, 0.0f, 0.0f);
    p.ProcessOuterControl(1.0f);
    ASSERT_TRUE(p.GetLayerPosition("mark", &x, &y));
    EXPECT_NEAR(x, 10.0f, 1e-5f);
    EXPECT_NEAR(y, 10.0f, 1e-5f);

    x = y = -1.0f;
    EXPECT_FALSE(p.GetLayerPosition("box", &x, &y));
    EXPECT_FALSE(p.GetLayerPosition("missing", &x, &y));
    // Refused lookups leave the outputs as they were.
    EXPECT_EQ(x, -1.0f);
    EXPECT_EQ(y, -1.0f);

    p.SetOuterRot(7.0f, 0.0f, 0.0f);
    p.ProcessOuterControl(1.0f);
    // 7 exceeds one full turn and wraps by 2π to about 0.7168.
    EXPECT_FLOAT_EQ(p.GetOuterRot(), 7.0f - 6.2831855f);
}
