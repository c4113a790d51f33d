// A character archive whose particle motion list holds a value of another
// kind in a name slot, played and drawn through the exported player: the
// slot reads as the empty text, as the release library reads it, and
// nothing stops.
#include "orvel.h"

#include "support/ArchiveBuilder.h"
#include "support/TraceCapture.h"
#include "support/gl/GlTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int LAYER_TYPE_OBJECT = 0;
constexpr int LAYER_TYPE_PARTICLE = 4;

// "idle" of "chara" emits a particle a frame at the top left corner; its
// motion list entry is [chara, "spark"], and "spark" of the character "" is
// a red square of 16 x 16 pixels there.
std::vector<unsigned char> emitterCharacter(const KVDWriterValue& chara)
{
    ArchiveBuilder data;
    data.root()["spec"] = "win";
    data.source("face", solidTextureNode(16, 16, 0xFF0000FF));
    data.icon("face", "body", 0, 0, 16, 16, 0.0f, 0.0f);
    MotionBuilder& spark = data.motion("", "spark", 60.0f);
    LayerBuilder& body = spark.layer("body", LAYER_TYPE_OBJECT);
    for (float time : {0.0f, 60.0f})
        body.keyframe(time, 2).source("face", "body");
    spark.priority(0.0f, {0});
    MotionBuilder& idle = data.motion("chara", "idle", 60.0f);
    LayerBuilder& emitter = idle.layer("emitter", LAYER_TYPE_PARTICLE);
    KVDWriterValue entry;
    entry[0] = chara;
    entry[1] = "spark";
    emitter.node()["particleMotionList"].add(entry);
    emitter.node()["particleMaxNum"] = 4;
    emitter.keyframe(0.0f, 2).particles(0, 60.0f, 60.0f);
    idle.priority(0.0f, {0});
    data.metadata("chara", "idle");
    return data.image();
}

class PlayerArchiveKinds : public orvel_test::GlTest {
protected:
    // The host's pixels after three frames of the character over black.
    std::vector<std::uint32_t> Frames(const std::vector<unsigned char>& bytes)
    {
        IOrvelDevice* device = OrvelCreate(IOrvelDevice::InitParam{nullptr, nullptr});
        EXPECT_NE(device, nullptr);
        device->SetScreenSize(kWidth, kHeight);
        IOrvelPlayer* player = nullptr;
        device->CreatePlayerFromObject(bytes.data(), static_cast<unsigned>(bytes.size()), &player);
        EXPECT_NE(player, nullptr);
        std::vector<std::uint32_t> pixels;
        if (player != nullptr) {
            player->Show();
            host().WritePixels(std::vector<std::uint32_t>(kWidth * kHeight, 0x000000FFu));
            for (int frame = 0; frame < 3; ++frame) {
                player->CalcLayerFrameInfo(1.0f);
                player->Render();
            }
            pixels = host().ReadPixels();
            EXPECT_EQ(player->Release(), 0);
        }
        EXPECT_EQ(device->Release(), 0);
        return pixels;
    }
};

TEST_F(PlayerArchiveKinds, AParticleNameSlotOfAnotherKindDrawsAsTheEmptyText)
{
    TraceCapture quiet;
    KVDWriterValue empty;
    empty = "";
    const std::vector<std::uint32_t> expected = Frames(emitterCharacter(empty));
    EXPECT_EQ(std::count(expected.begin(), expected.end(), 0xFF0000FFu), 16 * 16);
    KVDWriterValue number;
    number = 42;
    KVDWriterValue list;
    list[0] = "spark";
    for (const KVDWriterValue& other : {number, list}) {
        const std::vector<std::uint32_t> pixels = Frames(emitterCharacter(other));
        EXPECT_TRUE(pixels == expected);
    }
    EXPECT_EQ(quiet.stops(), std::vector<std::string>{});
}

} // namespace
