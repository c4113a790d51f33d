#include <gtest/gtest.h>

#include <cmath>

#include "MotionPlayerFixture.h"
#include "support/TraceCapture.h"

namespace {

// A (60 frames, with a sync frame at 20 and labels), B, C and a looping L.
std::vector<unsigned char> playbackArchive()
{
    ArchiveBuilder builder;
    builder.motion("chara", "A", 60.0f).tag(0, "start").tag(20, "sync", true).tag(40, "late", true).tag(60, "end");
    builder.motion("chara", "B", 30.0f);
    builder.motion("chara", "C", 40.0f);
    builder.motion("chara", "L", 50.0f, 10.0f).tag(20, "sync", true);
    builder.motion("other", "A", 70.0f);
    builder.root()["object"]["chara"]["motion"]["odd"]["type"] = 7;
    return builder.image();
}

class MotionPlayback : public testing::Test {
protected:
    void SetUp() override { manager.RegisterArchive(archive.get()); }

    std::unique_ptr<KVDObject> archive = openArchive(playbackArchive());
    StubResourceManager manager;
    PlayerPtr player = makePlayer(manager);
};

TEST_F(MotionPlayback, RepeatRestartAndStartWhenStopped)
{
    // A fresh load rewinds the time: SetTime(5) marks whether a play reloaded.
    player->Play("A", 0);
    EXPECT_TRUE(player->IsMotionPlaying());
    EXPECT_EQ(player->GetMotionName(), "A");
    player->SetTime(5.0f);
    player->Play("A", 0);
    EXPECT_EQ(player->GetTime(), 5.0f);
    player->Play("A", PLAY_FLAG_RESTART);
    EXPECT_EQ(player->GetTime(), 0.0f);

    player->SetTime(5.0f);
    player->Play("A", PLAY_FLAG_IF_STOPPED);
    EXPECT_EQ(player->GetTime(), 5.0f);
    player->Stop();
    player->Play("A", PLAY_FLAG_IF_STOPPED);
    EXPECT_EQ(player->GetTime(), 0.0f);
    EXPECT_TRUE(player->IsMotionPlaying());
    player->SetTime(5.0f);
    player->Play("A", PLAY_FLAG_IF_STOPPED | PLAY_FLAG_RESTART);
    EXPECT_EQ(player->GetTime(), 0.0f);

    // A type that is neither timeline nor list names the motion, loads nothing.
    player->Play("odd", 0);
    EXPECT_EQ(player->GetMotionName(), "odd");
    EXPECT_EQ(player->GetLastTime(), 60.0f);
    EXPECT_TRUE(player->IsMotionPlaying());
}

TEST_F(MotionPlayback, FailedLookupStopsKeepsTheNameAndDoesNotBlockItsReplay)
{
    player->Play("A", 0);
    {
        TraceCapture trace;
        player->Play("missing", 0);
        EXPECT_TRUE(trace.has("MMotionPlayer: motion not found 'chara/missing'.\n"));
    }
    EXPECT_FALSE(player->IsMotionPlaying());
    EXPECT_EQ(player->GetMotionName(), "A");
    // The lookup failed: SetTime has no motion to act on.
    player->SetTime(9.0f);
    EXPECT_EQ(player->GetTime(), 0.0f);

    player->Play("A", 0);
    EXPECT_TRUE(player->IsMotionPlaying());
    player->SetTime(9.0f);
    EXPECT_EQ(player->GetTime(), 9.0f);
    // Once A plays again, a plain repeat is again no restart.
    player->Play("A", 0);
    EXPECT_EQ(player->GetTime(), 9.0f);
}

TEST_F(MotionPlayback, DelayedPlaysKeepTheLastRequest)
{
    player->Play("A", 0);
    player->Play("B", PLAY_FLAG_DELAY);
    player->Play("C", PLAY_FLAG_DELAY_ONLY);
    EXPECT_EQ(player->GetMotionName(), "A");
    {
        TraceCapture trace;
        EXPECT_TRUE(player->ResolveDelayPlay());
        EXPECT_TRUE(trace.has("play delay\n"));
    }
    EXPECT_EQ(player->GetMotionName(), "C");
    EXPECT_EQ(player->GetLastTime(), 40.0f);
    EXPECT_FALSE(player->ResolveDelayPlay());

    player->Play("B", PLAY_FLAG_DELAY);
    EXPECT_FALSE(player->ResolveDelayPlay());
    EXPECT_EQ(player->GetMotionName(), "B");
}

TEST_F(MotionPlayback, SecondarySlotWaitsForACharacter)
{
    PlayerPtr blank(new MMotionPlayer(&manager, nullptr, motion::string()));
    blank->Play("B", PLAY_FLAG_SECONDARY);
    EXPECT_FALSE(blank->IsMotionPlaying());
    blank->SetChara("chara", 0);
    EXPECT_FALSE(blank->IsMotionPlaying());
    blank->Play("A", 0);
    // A in the main slot, then the pending B in the secondary one.
    EXPECT_EQ(blank->GetMotionName(), "B");
    EXPECT_EQ(blank->GetLastTime(), 30.0f);
    blank->Play("A", 0); // still A in the main slot: a repeat
    EXPECT_EQ(blank->GetMotionName(), "B");

    // The same main character changes nothing; another stops and forgets.
    player->Play("A", 0);
    player->SetChara("chara", 0);
    EXPECT_TRUE(player->IsMotionPlaying());
    player->SetChara("other", 0);
    EXPECT_FALSE(player->IsMotionPlaying());
    EXPECT_EQ(player->GetMotionName(), "");
    player->Play("A", 0);
    EXPECT_EQ(player->GetLastTime(), 70.0f);
    EXPECT_EQ(player->GetMainCharaName(), "other");
}

TEST_F(MotionPlayback, TimeLabelsSyncAndSpeed)
{
    player->Play("A", 0);
    player->SetTime(-5.0f);
    EXPECT_EQ(player->GetTime(), 0.0f);
    player->SetTime(100.0f);
    EXPECT_EQ(player->GetTime(), 100.0f);
    player->SetTime(std::nanf(""));
    player->SetTime(INFINITY);
    EXPECT_EQ(player->GetTime(), 100.0f);

    EXPECT_EQ(player->GetLabelTime("late"), 40.0f);
    EXPECT_EQ(player->GetLabelTime("nowhere"), -1.0f);
    player->SetTimeToLabel("sync");
    EXPECT_EQ(player->GetTime(), 20.0f);
    player->SetTimeToLabel("nowhere");
    EXPECT_EQ(player->GetTime(), 20.0f);
    // The first sync frame at or after the frame time; none left: the end.
    player->SetTime(21.0f);
    player->SkipToSync();
    EXPECT_EQ(player->GetTime(), 40.0f);
    player->SetTime(41.0f);
    player->SkipToSync();
    EXPECT_EQ(player->GetTime(), 60.0f);
    player->SetTime(0.0f);
    player->SkipToSync();
    EXPECT_EQ(player->GetTime(), 20.0f);
    // A looping motion has no sync to skip to.
    player->Play("L", 0);
    player->SkipToSync();
    EXPECT_EQ(player->GetTime(), 0.0f);

    player->SetSpeed(2.0f);
    player->SetSpeed(std::nanf(""));
    player->SetSpeed(-INFINITY);
    EXPECT_EQ(player->GetSpeed(), 2.0f);
}

} // namespace
