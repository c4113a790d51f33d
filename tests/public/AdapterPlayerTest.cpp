// The character player adapter's factories and the motion player adapter's
// own generator: time-seeded when new or copied from a plain motion player,
// continued when copied from an adapter, so that a copy of a copy draws the
// same numbers as its source.
#include "ogl/porvel/AKVDObject.h"
#include "ogl/porvel/AMotionPlayer.h"
#include "ogl/porvel/AOrvelPlayer.h"

#include "foundation/XorShift128Random.h"
#include "motion/MotionPlayerFixture.h"
#include "support/ArchiveBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <vector>

namespace {

std::vector<float> draws(MMotionPlayer& player, int n)
{
    std::vector<float> values;
    for (int i = 0; i < n; ++i)
        values.push_back(player.Random());
    return values;
}

// What a generator seeded with the calendar second gives first.
std::vector<float> timeSequence(std::time_t seconds, int n)
{
    XorShift128Random reference(static_cast<std::uint32_t>(seconds));
    std::vector<float> values;
    for (int i = 0; i < n; ++i)
        values.push_back(reference.NextFloat());
    return values;
}

// Makes a player within one calendar second (tries again across a second
// boundary) and checks that its first numbers are that second's sequence.
template <class Make>
void expectTimeSeeded(Make make)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::time_t before = std::time(nullptr);
        PlayerPtr player(make());
        const std::time_t after = std::time(nullptr);
        ASSERT_NE(player, nullptr);
        if (before != after)
            continue;
        EXPECT_EQ(draws(*player, 4), timeSequence(before, 4));
        return;
    }
    FAIL() << "no attempt stayed within one second";
}

// A character archive opened as the public player opens it, and a resource
// manager whose own random numbers are all 0.5 (so the base generator of a
// motion player is seeded 0x80000000, never the time).
class AdapterPlayer : public ::testing::Test {
protected:
    AdapterPlayer()
    {
        builder.motion("chara", "idle", 60.0f);
        builder.metadata("chara", "idle");
        image = builder.image();
        archive.object =
            new AKVDObject(image.data(), static_cast<unsigned>(image.size()), KVD_ALLOC_PURGE_REFER, nullptr);
        resources.RegisterArchive(archive.object);
    }

    // Released after the resource manager that registered it is gone.
    struct ArchiveRef {
        AKVDObject* object = nullptr;
        ~ArchiveRef() { object->Release(); }
    };

    ArchiveBuilder builder;
    std::vector<unsigned char> image;
    ArchiveRef archive;
    StubResourceManager resources;
};

TEST_F(AdapterPlayer, ANewOrPlainCopiedMotionPlayerDrawsFromATimeSeededGenerator)
{
    expectTimeSeeded([&] { return new AMotionPlayer(&resources, nullptr, motion::string("chara")); });
    PlayerPtr plain = makePlayer(resources);
    expectTimeSeeded([&] { return new AMotionPlayer(*plain); });
}

TEST_F(AdapterPlayer, ACopyOfAnAdapterContinuesItsSequence)
{
    PlayerPtr source(new AMotionPlayer(&resources, nullptr, motion::string("chara")));
    draws(*source, 3);
    PlayerPtr copy(new AMotionPlayer(*source));
    // Drawn one after the other: the two generators are separate.
    EXPECT_EQ(draws(*copy, 5), draws(*source, 5));
}

TEST_F(AdapterPlayer, BothFactorySlotsMakeAdaptersAndTheMainPlayerStaysPlain)
{
    AOrvelPlayer player(&resources, nullptr, archive.object, 1);
    ASSERT_EQ(player.GetMotionPlayers().size(), 1u);
    EXPECT_EQ(dynamic_cast<AMotionPlayer*>(player.GetMotionPlayer()), nullptr);

    MOrvelPlayer& slots = player;
    PlayerPtr made(slots.CreateMotionPlayer(&resources, nullptr, motion::string("x")));
    EXPECT_NE(dynamic_cast<AMotionPlayer*>(made.get()), nullptr);
    PlayerPtr cloned(slots.CloneMotionPlayer(player.GetMotionPlayer()));
    EXPECT_NE(dynamic_cast<AMotionPlayer*>(cloned.get()), nullptr);
    EXPECT_EQ(slots.CloneMotionPlayer(nullptr), nullptr);
}

TEST_F(AdapterPlayer, CloningACloneCopiesTheGenerators)
{
    AOrvelPlayer first(&resources, nullptr, archive.object, 1);
    AOrvelPlayer clone(first);
    ASSERT_EQ(clone.GetMotionPlayers().size(), first.GetMotionPlayers().size());
    for (MMotionPlayer* player : clone.GetMotionPlayers())
        EXPECT_NE(dynamic_cast<AMotionPlayer*>(player), nullptr);
    draws(*clone.GetMotionPlayer(), 2);

    AOrvelPlayer again(clone);
    ASSERT_EQ(again.GetMotionPlayers().size(), clone.GetMotionPlayers().size());
    for (std::size_t i = 0; i < again.GetMotionPlayers().size(); ++i) {
        ASSERT_NE(dynamic_cast<AMotionPlayer*>(again.GetMotionPlayers()[i]), nullptr);
        EXPECT_EQ(draws(*again.GetMotionPlayers()[i], 4), draws(*clone.GetMotionPlayers()[i], 4));
    }
}

} // namespace
