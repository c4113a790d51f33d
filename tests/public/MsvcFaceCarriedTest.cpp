// The library's own devices and players, their clones included, each carry
// a face for MSVC-built hosts while they live: the faces the MSVC tables map
// to and from (those tables are tested in the 32-bit x86 tree, which has no
// OpenGL for real objects).
#include "orvel.h"

#include "ogl/porvel/StructCryptFilter.h"
#include "ogl/porvel/StructCryptKey.h"
#include "ogl/porvel/msvc/MsvcFace.h"
#include "support/ArchiveBuilder.h"
#include "support/RedSquareCharacter.h"
#include "support/TraceCapture.h"
#include "support/gl/GlTest.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class MsvcFaceCarriedTest : public orvel_test::GlTest {};

TEST_F(MsvcFaceCarriedTest, DevicesPlayersAndClonesCarryTheirOwnFaceWhileTheyLive)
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
    IOrvelPlayer* clone = player->Clone();
    ASSERT_NE(clone, nullptr);

    const void* objects[] = {device, player, clone};
    std::vector<const MsvcFace*> faces;
    for (const void* object : objects) {
        const MsvcFace* face = findMsvcFace(object);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->object, object);
        EXPECT_TRUE(isLiveMsvcFace(face));
        faces.push_back(face);
    }
    EXPECT_NE(faces[1], faces[2]);

    EXPECT_EQ(clone->Release(), 0);
    EXPECT_FALSE(isLiveMsvcFace(faces[2]));
    EXPECT_EQ(findMsvcFace(clone), nullptr);
    EXPECT_EQ(player->Release(), 0);
    EXPECT_EQ(device->Release(), 0);
    EXPECT_FALSE(isLiveMsvcFace(faces[0]));
    EXPECT_FALSE(isLiveMsvcFace(faces[1]));
}

} // namespace
