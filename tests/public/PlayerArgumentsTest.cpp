// The exported player hands every operation's arguments to the character
// player as the host gave them (the table the hosts' session plays through
// each face of the library).
#include "orvel.h"

#include "host/PlayerArguments.h"
#include "ogl/porvel/StructCryptFilter.h"
#include "ogl/porvel/StructCryptKey.h"
#include "support/ArchiveBuilder.h"
#include "support/RedSquareCharacter.h"
#include "support/TraceCapture.h"
#include "support/gl/GlTest.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace {

class PlayerArgumentsTest : public orvel_test::GlTest {};

unsigned Seconds()
{
    return static_cast<unsigned>(std::time(nullptr));
}

TEST_F(PlayerArgumentsTest, EveryOperationsArgumentsReachTheCharacterPlayerAsGiven)
{
    TraceCapture quiet;
    ArchiveBuilder data;
    buildRedSquareCharacter(data);
    StructCryptFilter filter(STRUCT_CRYPT_KEY);
    const std::vector<unsigned char> bytes = data.image(&filter);
    IOrvelDevice* device = OrvelCreate(IOrvelDevice::InitParam{nullptr, nullptr});
    ASSERT_NE(device, nullptr);
    IOrvelPlayer* player = nullptr;
    device->CreatePlayerFromObject(bytes.data(), static_cast<unsigned>(bytes.size()), &player);
    ASSERT_NE(player, nullptr);

    PlayPlayerArguments(player, Seconds, [](const char* name, int value, int expected, const char* log) {
        EXPECT_EQ(value, expected) << name << (log != nullptr ? ", the log: " + std::string(log) : std::string());
    });

    EXPECT_EQ(player->Release(), 0);
    EXPECT_EQ(device->Release(), 0);
}

} // namespace
