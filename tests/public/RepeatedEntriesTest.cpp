// Characters whose archives name again what the format names once draw what
// the same characters naming everything once draw.
#include "orvel.h"

#include "ogl/porvel/StructCryptFilter.h"
#include "ogl/porvel/StructCryptKey.h"
#include "support/ArchiveBuilder.h"
#include "support/RepeatedEntriesCharacter.h"
#include "support/TraceCapture.h"
#include "support/gl/GlTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

class RepeatedEntriesTest : public orvel_test::GlTest {
protected:
    // The pixels of each of three frames of the character, over black.
    std::vector<std::vector<std::uint32_t>> Frames(const std::function<void(ArchiveBuilder&)>& build)
    {
        ArchiveBuilder data;
        build(data);
        StructCryptFilter filter(STRUCT_CRYPT_KEY);
        const std::vector<unsigned char> bytes = data.image(&filter);
        std::vector<std::vector<std::uint32_t>> frames;
        IOrvelDevice* device = OrvelCreate(IOrvelDevice::InitParam{nullptr, nullptr});
        EXPECT_NE(device, nullptr);
        if (device == nullptr)
            return frames;
        device->SetScreenSize(kWidth, kHeight);
        IOrvelPlayer* player = nullptr;
        device->CreatePlayerFromObject(bytes.data(), static_cast<unsigned>(bytes.size()), &player);
        EXPECT_NE(player, nullptr);
        if (player != nullptr) {
            player->Show();
            for (int frame = 0; frame < 3; ++frame) {
                host().WritePixels(std::vector<std::uint32_t>(kWidth * kHeight, 0x000000FFu));
                player->CalcLayerFrameInfo(1.0f);
                EXPECT_FALSE(player->Render());
                frames.push_back(host().ReadPixels());
            }
            EXPECT_EQ(player->Release(), 0);
        }
        EXPECT_EQ(device->Release(), 0);
        return frames;
    }
};

std::size_t lit(const std::vector<std::uint32_t>& pixels)
{
    return static_cast<std::size_t>(
        std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p != 0x000000FFu; }));
}

// The translucent sprites of a tree as deep as it nests, twice over with
// particles: drawn once each, however often the draw orders name them.
TEST_F(RepeatedEntriesTest, DrawOrdersThatNameLayersAgainDrawEachLayerOnce)
{
    TraceCapture quiet;
    for (bool particles : {false, true}) {
        SCOPED_TRACE(particles ? "particles" : "motion layers");
        const auto once = Frames([&](ArchiveBuilder& data) { buildNestedOrderCharacter(data, {1, 0, particles}); });
        ASSERT_EQ(once.size(), 3u);
        EXPECT_GT(lit(once.back()), 0u);
        for (int repeats : {2, 3}) {
            const auto repeated =
                Frames([&](ArchiveBuilder& data) { buildNestedOrderCharacter(data, {repeats, 0, particles}); });
            EXPECT_TRUE(repeated == once) << "named " << repeats << " times";
        }
    }
}

// The composite's mask is the 16 x 16 pixels its member's quads cover, so
// the red shows there alone, whether its list names the member once or
// 5,000 times, and with 40 composites over one member.
TEST_F(RepeatedEntriesTest, ACompositeListThatNamesAMemberAgainMasksAsTheListThatNamesItOnce)
{
    TraceCapture quiet;
    const auto once = Frames([](ArchiveBuilder& data) { buildCompositeListCharacter(data, {200, 1, 1}); });
    ASSERT_EQ(once.size(), 3u);
    for (const auto& frame : once) {
        EXPECT_EQ(std::count(frame.begin(), frame.end(), 0xFF0000FFu), 16 * 16);
        EXPECT_EQ(lit(frame), 16u * 16u);
    }
    for (CompositeListSpec spec : {CompositeListSpec{200, 5000, 1}, CompositeListSpec{200, 1, 40}}) {
        const auto repeated = Frames([&](ArchiveBuilder& data) { buildCompositeListCharacter(data, spec); });
        EXPECT_TRUE(repeated == once) << spec.names << " names, " << spec.composites << " composites";
    }
}

} // namespace
