/*
 * Tests the pendulum controls, through the player and directly through OPPendControl. Through the
 * player, hair and parts entries write the softClamp'ed outputs pend_ud, pend_lr and pend_lrm. The
 * direct tests use SaveState and LoadState to put the link ends where a case needs them before
 * calling Update. Together they check how ud_eft picks the link read for ud, how wind gusts push
 * the chain, how the bend grows on strong swings, how short arrays are read and how a non-finite
 * state is brought back to rest.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "CharacterFixture.h"
#include "controls/OPPendControl.h"
#include "controls/OPWindControl.h"
#include "foundation/ControlMath.h"
#include "foundation/XorShift128Random.h"
#include "support/TraceCapture.h"

using namespace orvel;

class PendPlayer : public CharacterTest {
protected:
    // at() throws for a label the player never wrote, so a missing output fails the test rather
    // than reading as 0.
    float out(const char* label) const { return player->GetVariableValues().at(MOrvelPlayer::string(label)); }
};

TEST_F(PendPlayer, UdEftChoosesTheLinkAndAnyOtherValueReadsAsZero)
{
    // Link 0's end sits 1 above its rest position, link 1's end 2 above.
    struct Case {
        int udEft;
        float ud;
        bool reported;
    };
    // ud is the negated height of the chosen link's end, so link 1, 2 above, gives softClamp(-2);
    // ud_eft 5 and -1 are traced and read as link 0, which gives softClamp(-1).
    for (const Case c : {Case{0, softClamp(-1.0f), false}, Case{1, softClamp(-2.0f), false},
                         Case{5, softClamp(-1.0f), true}, Case{-1, softClamp(-1.0f), true}}) {
        // A fresh archive per case, so each open() sees only this case's entry.
        archive = ArchiveBuilder();
        archive.motion("chara", "idle", 60.0f);
        archive.metadata("chara", "idle");
        PendEntryKeys keys;
        keys.udEft = c.udEft;
        KVDWriterValue entry = hairControl(archive, keys);
        entry["param"]["p"][0u] = vec3Object(0.0f, 9.0f, 0.0f);
        entry["param"]["p"][1u] = vec3Object(0.0f, 18.0f, 0.0f);
        TraceCapture trace;
        MOrvelPlayer& p = open();
        EXPECT_EQ(trace.has("pendulum of : ud_eft " + std::to_string(c.udEft) + " read as 0\n"), c.reported);
        p.ProcessHairControl(1.0f);
        EXPECT_FLOAT_EQ(out("pend_ud"), c.ud) << c.udEft;
        EXPECT_EQ(out("pend_lr"), 0.0f);
        EXPECT_EQ(out("pend_lrm"), 0.0f);
    }
}

TEST_F(PendPlayer, TheWindPushesTheChainAndStopsWithStopWind)
{
    PendEntryKeys keys;
    partsControl(archive, keys);
    MOrvelPlayer& p = open();
    // A fixed seed makes gust arrival repeatable; StartWind is retried with 0-frame wind updates
    // until one gust is active, giving up after 100000 tries.
    seedSharedRandom(5u);
    p.StartWind(0.0f, 100.0f, 0.001f, 1.0f, 1.0f);
    for (int i = 0; i < 100000 && p.GetWindControl()->CountActiveGusts() == 0; ++i) {
        p.StartWind(0.0f, 100.0f, 0.001f, 1.0f, 1.0f);
        p.ProcessWindControl(0.0f);
    }
    ASSERT_EQ(p.GetWindControl()->CountActiveGusts(), 1u);
    p.ProcessPartsControl(1.0f);
    EXPECT_EQ(out("pend_lr"), 0.0f);
    // The push is not scaled by frames: the 0-frame first update already
    // gave the first link's end x velocity 1, the next frame 1 more, and it
    // moves by 2.
    p.ProcessPartsControl(1.0f);
    EXPECT_FLOAT_EQ(out("pend_lrm"), softClamp(2.0f));
    EXPECT_GT(out("pend_lr"), 0.0f);

    p.StopWind();
    // After StopWind and Skip, two updates bring every output back to 0.
    p.Skip();
    p.ProcessPartsControl(1.0f);
    p.ProcessPartsControl(1.0f);
    EXPECT_EQ(out("pend_lr"), 0.0f);
    EXPECT_EQ(out("pend_lrm"), 0.0f);
}

TEST(PendControl, AStrongUpDownSwingGrowsTheWobbleByFramesOver32)
{
    OPPendControl::Params params;
    params.length[0] = params.length[1] = 10.0f;
    params.scaleY[0] = params.scaleY[1] = 100.0f;
    params.bendSpeed = 0.5f;
    params.bendVolume = 2.0f;
    OPPendControl control(params);
    OPPendControl::State state;
    control.SaveState(state);
    // y decreases upward here, so both ends are lifted 5 above rest.
    state.p[0].y -= 5.0f; // held up: ud = softClamp (-500), beyond 28
    state.p[1].y -= 5.0f;
    control.LoadState(state);
    float lr0 = 0.0f, lr1 = 0.0f, ud = 0.0f;
    control.Update(0.0f, 0.0f, &lr0, &lr1, &ud, 0.0f, 1.0f, 0.0f);
    for (int step = 1; step <= 40; ++step) {
        control.Update(0.0f, 0.0f, &lr0, &lr1, &ud, 1.0f, 1.0f, 0.0f);
        ASSERT_GT(std::fabs(ud), 28.0f);
        control.SaveState(state);
        // While |ud| stays above 28, bendS grows by 1 / 32 a frame and reaches its cap of 1 at
        // step 32; the two lr outputs always cancel.
        EXPECT_FLOAT_EQ(state.bendS, std::fmin(step / 32.0f, 1.0f)) << step;
        EXPECT_FLOAT_EQ(lr1 + lr0, 0.0f);
    }
}

TEST_F(PendPlayer, ShortArraysReadAsZeroAndANonFiniteStateReturnsToRest)
{
    PendEntryKeys keys;
    // This gravity makes the state non-finite after the first update; the one-value length, the
    // scalar scale_x, the empty bp and the plain number in pv are all read as shown below.
    keys.gravity = 3e38f;
    KVDWriterValue entry = hairControl(archive, keys);
    entry["length"] = floatArray({10.0f});
    entry["scale_x"] = 1.0f;
    entry["param"]["bp"] = floatArray({});
    entry["param"]["pv"][0u] = 2.0f;
    MOrvelPlayer& p = open();
    ASSERT_EQ(p.GetHairControls().size(), 1u);
    OPPendControl::State state = p.GetHairControls()[0].state;
    EXPECT_EQ(state.bp[0].y, 0.0f);
    EXPECT_EQ(state.pv[0].x, 0.0f);
    EXPECT_EQ(state.p[1].y, 20.0f);

    TraceCapture trace;
    p.ProcessHairControl(1.0f);
    // Three updates give zero outputs, yet the return to rest is traced only once.
    for (int i = 0; i < 3; ++i) {
        p.ProcessHairControl(2.0f);
        EXPECT_EQ(out("pend_lr"), 0.0f);
        EXPECT_EQ(out("pend_lrm"), 0.0f);
        EXPECT_EQ(out("pend_ud"), 0.0f);
    }
    EXPECT_EQ(trace.lines().size(), 1u);
    EXPECT_TRUE(trace.has("pendulum of  returned to rest: its state is not finite\n"));
}

TEST(PendControl, TheFirstLinkIsASpringPastItsLength)
{
    OPPendControl::Params params;
    params.length[0] = params.length[1] = 10.0f;
    params.scaleX[0] = params.scaleX[1] = 1.0f;
    params.scaleY[0] = params.scaleY[1] = 1.0f;
    params.bRate = 0.5f;
    OPPendControl control(params);
    OPPendControl::State state;
    control.SaveState(state);
    // The first end pulled out to (9, 12), 15 from the anchor; the second
    // hangs 10 below it.
    state.p[0] = Vec3f(9.0f, 12.0f, 0.0f);
    state.p[1] = Vec3f(7.5f, 20.0f, 0.0f);
    control.LoadState(state);
    float lr0 = 0.0f, lr1 = 0.0f, ud = 0.0f;
    control.Update(0.0f, 0.0f, &lr0, &lr1, &ud, 0.0f, 1.0f, 0.0f);
    // The 0-frame update moves nothing and reports the first end's x of 9.
    EXPECT_FLOAT_EQ(lr0, softClamp(9.0f));
    // One frame: velocity (15 - 10) * 0.5 along (-0.6, -0.8), so the end
    // moves to (7.5, 10), 7.5 right of its rest position (0, 10).
    control.Update(0.0f, 0.0f, &lr0, &lr1, &ud, 1.0f, 1.0f, 0.0f);
    control.SaveState(state);
    // The first link stretches 15 - 10 = 5 past its length; 5 * 0.5 = 2.5 along (-0.6, -0.8) gives
    // velocity (-1.5, -2).
    EXPECT_NEAR(state.pv[0].x, -1.5f, 1e-5f);
    EXPECT_NEAR(state.pv[0].y, -2.0f, 1e-5f);
    EXPECT_NEAR(lr0, softClamp(7.5f), 1e-5f);
    EXPECT_NEAR(ud, 0.0f, 1e-5f);
    // The second end, now exactly 10 below the first, did not move.
    EXPECT_NEAR(lr1, softClamp(7.5f), 1e-5f);
}
