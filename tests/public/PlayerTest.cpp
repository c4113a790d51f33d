// A host's view of a player: made by the device from an enciphered character
// archive, cloned, stepped and drawn into the host's framebuffer, with the
// reference counts of the player and of the device it keeps alive.
#include "orvel.h"

#include "ogl/porvel/AKVDObject.h"
#include "ogl/porvel/AMotionPlayer.h"
#include "ogl/porvel/AMotionRenderer.h"
#include "ogl/porvel/AMotionResource.h"
#include "ogl/porvel/AOrvelPlayer.h"
#include "ogl/porvel/POrvelPlayer.h"

#include "ogl/porvel/StructCryptFilter.h"
#include "ogl/porvel/StructCryptKey.h"
#include "support/ArchiveBuilder.h"
#include "support/TraceCapture.h"
#include "support/gl/HeadlessGl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr int LAYER_TYPE_OBJECT = 0;

// A character (hidden until shown) whose idle motion draws one opaque red 16 x 16 sprite at the
// origin, enciphered as hosts receive it.
std::vector<unsigned char> RedSquareCharacter()
{
    ArchiveBuilder data;
    data.root()["spec"] = "win";
    // Texels of this platform are stored B, G, R, A.
    std::vector<unsigned char> pixels;
    for (int i = 0; i < 16 * 16; ++i)
        pixels.insert(pixels.end(), {0x00, 0x00, 0xFF, 0xFF});
    data.source("face", textureNode(16, 16, "RGBA8", pixels));
    data.icon("face", "body", 0, 0, 16, 16, 0.0f, 0.0f);
    MotionBuilder& idle = data.motion("chara", "idle", 10.0f, -1.0f);
    idle.layer("body", LAYER_TYPE_OBJECT).keyframe(0.0f, 3).source("face", "body").coord(0.0f, 0.0f, 0.0f);
    idle.priority(0.0f, {0});
    data.metadata("chara", "idle");
    StructCryptFilter filter(STRUCT_CRYPT_KEY);
    return data.image(&filter);
}

class PlayerTest : public orvel_test::GlTest {};

// A host's allocation pair that counts what passes through it.
struct CountingPair {
    static inline int allocs = 0;
    static inline int frees = 0;
    static void* Alloc(unsigned size)
    {
        ++allocs;
        return std::malloc(size);
    }
    static void Free(void* block)
    {
        if (block != nullptr)
            ++frees;
        std::free(block);
    }
};

// The host's bindings and boxes that a frame must leave as it found them.
std::vector<GLint> HostState()
{
    std::vector<GLint> state;
    for (GLenum name : {GL_FRAMEBUFFER_BINDING, GL_RENDERBUFFER_BINDING, GL_ARRAY_BUFFER_BINDING,
                        GL_ELEMENT_ARRAY_BUFFER_BINDING, GL_VERTEX_ARRAY_BINDING}) {
        GLint value = 0;
        glGetIntegerv(name, &value);
        state.push_back(value);
    }
    for (GLenum name : {GL_VIEWPORT, GL_SCISSOR_BOX}) {
        GLint box[4] = {};
        glGetIntegerv(name, box);
        state.insert(state.end(), box, box + 4);
    }
    return state;
}

TEST_F(PlayerTest, AClonePlaysAndDrawsAfterItsSourceAndTheHostsDeviceAreReleased)
{
    TraceCapture quiet;
    const std::vector<unsigned char> bytes = RedSquareCharacter();
    CountingPair::allocs = CountingPair::frees = 0;
    IOrvelDevice* device = OrvelCreate(IOrvelDevice::InitParam{&CountingPair::Alloc, &CountingPair::Free});
    ASSERT_NE(device, nullptr);
    device->SetScreenSize(kWidth, kHeight);

    IOrvelPlayer* player = reinterpret_cast<IOrvelPlayer*>(1);
    device->CreatePlayerFromObject(bytes.data(), static_cast<unsigned>(bytes.size()), &player);
    ASSERT_NE(player, nullptr);

    std::vector<int> counts;
    counts.push_back(player->GetRefCount()); // 1
    counts.push_back(device->GetRefCount()); // the host's and the player's: 2
    IOrvelPlayer* clone = player->Clone();
    ASSERT_NE(clone, nullptr);
    counts.push_back(clone->GetRefCount());  // 1
    counts.push_back(device->GetRefCount()); // 3
    counts.push_back(player->AddRef());      // 2
    counts.push_back(player->Release());     // 1
    counts.push_back(player->Release());     // 0: the source is gone
    counts.push_back(device->GetRefCount()); // 2
    counts.push_back(device->Release());     // 1: the clone keeps the device
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 1, 3, 2, 1, 0, 2, 1}));

    host().WritePixels(std::vector<std::uint32_t>(kWidth * kHeight, 0x000000FFu));
    clone->Show();
    clone->CalcLayerFrameInfo(1.0f);
    glViewport(0, 0, kWidth, kHeight);
    glScissor(1, 2, 3, 4);
    const std::vector<GLint> state = HostState();
    EXPECT_FALSE(clone->Render());
    EXPECT_EQ(HostState(), state);
    // The sprite's pixels: read back bottom row first, so row 0 is the bottom.
    const std::vector<std::uint32_t> pixels = host().ReadPixels();
    int red = 0;
    int other = 0;
    int left = kWidth, right = -1, bottom = kHeight, top = -1;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::uint32_t pixel = pixels[static_cast<std::size_t>(y * kWidth + x)];
            if (pixel == 0xFF0000FFu) {
                ++red;
                left = std::min(left, x);
                right = std::max(right, x);
                bottom = std::min(bottom, y);
                top = std::max(top, y);
            } else if (pixel != 0x000000FFu) {
                ++other;
            }
        }
    }
    EXPECT_EQ(red, 16 * 16);
    EXPECT_EQ(other, 0);
    // Model (0, 0) is the screen's centre and model y points down: the
    // square covers screen columns 32..47 and screen rows 32..47 from the
    // top, which are rows 16..31 counted from the bottom.
    EXPECT_EQ((std::vector<int>{left, right, bottom, top}), (std::vector<int>{32, 47, 16, 31}));

    EXPECT_EQ(clone->Release(), 0);
    EXPECT_GT(CountingPair::allocs, 0);
    EXPECT_EQ(CountingPair::allocs, CountingPair::frees);
    EXPECT_TRUE(quiet.stops().empty());
}

TEST_F(PlayerTest, NamedValuesReadTheTopTwoColourBytesAndUnknownNamesGiveZero)
{
    TraceCapture quiet;
    const std::vector<unsigned char> bytes = RedSquareCharacter();
    IOrvelDevice* device = OrvelCreate(IOrvelDevice::InitParam{nullptr, nullptr});
    ASSERT_NE(device, nullptr);
    IOrvelPlayer* player = nullptr;
    device->CreatePlayerFromObject(bytes.data(), static_cast<unsigned>(bytes.size()), &player);
    ASSERT_NE(player, nullptr);

    player->SetColor(0x11223344u, 0.0f, 0.0f);
    player->CalcLayerFrameInfo(0.0f);
    EXPECT_EQ(player->GetNamedValue("colorR"), 17.0f);
    EXPECT_EQ(player->GetNamedValue("colorG"), 34.0f);
    EXPECT_EQ(player->GetNamedValue("colorr"), 0.0f);
    EXPECT_EQ(player->GetNamedValue("unknown"), 0.0f);
    EXPECT_EQ(player->GetNamedValue(nullptr), 0.0f);
    player->SetCoord(3.0f, -5.0f, 0.0f, 0.0f);
    player->CalcLayerFrameInfo(0.0f);
    EXPECT_EQ(player->GetNamedValue("coordX"), 3.0f);
    EXPECT_EQ(player->GetNamedValue("coordY"), -5.0f);

    // Another player takes the state; a source that is not a player of
    // ours (here not even a player object) is refused unread.
    IOrvelPlayer* other = nullptr;
    device->CreatePlayerFromObject(bytes.data(), static_cast<unsigned>(bytes.size()), &other);
    ASSERT_NE(other, nullptr);
    player->SetHairScale(0.25f);
    const float hairScale = other->GetHairScale();
    ASSERT_NE(hairScale, 0.25f);
    int notAPlayer = 0;
    other->AssignState(reinterpret_cast<IOrvelPlayer*>(&notAPlayer));
    other->AssignState(other);
    other->AssignState(nullptr);
    EXPECT_EQ(other->GetHairScale(), hairScale);
    other->AssignState(player);
    EXPECT_EQ(other->GetHairScale(), 0.25f);
    EXPECT_EQ(other->Release(), 0);

    // A host that hands no place gets no crash.
    player->GetCoord(nullptr, nullptr);
    player->StopTimeline(nullptr);

    EXPECT_EQ(player->Release(), 0);
    EXPECT_EQ(device->Release(), 0);
    EXPECT_TRUE(quiet.stops().empty());
}

} // namespace

namespace {

TEST_F(PlayerTest, ArchivesThatAreNotImagesMakeAPlayerThatDrawsNothing)
{
    TraceCapture quiet;
    IOrvelDevice* device = OrvelCreate(IOrvelDevice::InitParam{nullptr, nullptr});
    ASSERT_NE(device, nullptr);
    const std::vector<unsigned char> bytes = RedSquareCharacter();
    const std::vector<unsigned char> garbage(64, 0xA5);
    const std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2));
    for (const std::vector<unsigned char>* image : {&garbage, &cut}) {
        const std::vector<unsigned char> before = *image;
        IOrvelPlayer* player = nullptr;
        device->CreatePlayerFromObject(image->data(), static_cast<unsigned>(image->size()), &player);
        ASSERT_NE(player, nullptr);
        host().WritePixels(std::vector<std::uint32_t>(kWidth * kHeight, 0x000000FFu));
        player->Show();
        player->PlayTimeline("idle", 0);
        player->CalcLayerFrameInfo(1.0f);
        EXPECT_FALSE(player->Render());
        EXPECT_EQ(host().ReadPixels(), std::vector<std::uint32_t>(kWidth * kHeight, 0x000000FFu));
        EXPECT_EQ(player->ReloadTexturesFromObject(image->data(), static_cast<unsigned>(image->size())), 1u);
        EXPECT_EQ(player->Release(), 0);
        EXPECT_EQ(*image, before);
    }
    EXPECT_EQ(device->Release(), 0);
}

} // namespace

namespace {

TEST_F(PlayerTest, ReloadingFromTheArchivesOfCreationRedrawsAndExtraArchivesAreSkipped)
{
    TraceCapture quiet;
    IOrvelDevice* device = OrvelCreate(IOrvelDevice::InitParam{nullptr, nullptr});
    ASSERT_NE(device, nullptr);
    device->SetScreenSize(kWidth, kHeight);
    const std::vector<unsigned char> chara = RedSquareCharacter();
    ArchiveBuilder extra;
    extra.root()["spec"] = "win";
    extra.source("other", textureNode(1, 1, "RGBA8", {0xFF, 0x00, 0x00, 0xFF}));
    StructCryptFilter filter(STRUCT_CRYPT_KEY);
    const std::vector<unsigned char> second = extra.image(&filter);

    const unsigned char* objects[] = {chara.data(), second.data(), chara.data()};
    const unsigned sizes[] = {static_cast<unsigned>(chara.size()), static_cast<unsigned>(second.size()),
                              static_cast<unsigned>(chara.size())};
    IOrvelPlayer* player = nullptr;
    device->CreatePlayerFromObjects(2, objects, sizes, &player);
    ASSERT_NE(player, nullptr);

    // One more archive than the player was made from: the extra one is
    // passed over, the count handed in is answered.
    EXPECT_EQ(player->ReloadTexturesFromObjects(3, objects, sizes), 3u);
    EXPECT_EQ(player->ReloadTexturesFromObjects(2, nullptr, sizes), 0u);

    host().WritePixels(std::vector<std::uint32_t>(kWidth * kHeight, 0x000000FFu));
    player->Show();
    player->CalcLayerFrameInfo(1.0f);
    EXPECT_FALSE(player->Render());
    const std::vector<std::uint32_t> pixels = host().ReadPixels();
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0xFF0000FFu), 16 * 16);

    EXPECT_EQ(player->Release(), 0);
    EXPECT_EQ(device->Release(), 0);
}

} // namespace

namespace {

// Fails the first allocation of failSize bytes, serves the others.
struct FailingPair {
    static inline std::size_t failSize = 0;
    static inline int live = 0;
    static void* Alloc(unsigned size)
    {
        if (size == failSize) {
            failSize = 0;
            return nullptr;
        }
        ++live;
        return std::malloc(size);
    }
    static void Free(void* block)
    {
        if (block != nullptr)
            --live;
        std::free(block);
    }
};

// Each part of a player in turn cannot be allocated: no player is given
// (or, for a clone, no clone), and every reference and block taken so far
// is given back.
TEST_F(PlayerTest, APartThatCannotBeAllocatedGivesNoPlayerAndGivesBackEverything)
{
    TraceCapture quiet;
    const std::vector<unsigned char> bytes = RedSquareCharacter();
    FailingPair::failSize = 0;
    IOrvelDevice* device = OrvelCreate(IOrvelDevice::InitParam{&FailingPair::Alloc, &FailingPair::Free});
    ASSERT_NE(device, nullptr);
    // A first player makes what the library keeps for all players.
    IOrvelPlayer* first = nullptr;
    device->CreatePlayerFromObject(bytes.data(), static_cast<unsigned>(bytes.size()), &first);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Release(), 0);
    const int liveBefore = FailingPair::live;
    for (std::size_t size : {sizeof(POrvelPlayer), sizeof(AMotionResource), sizeof(AMotionRenderer),
                             sizeof(AKVDObject), sizeof(AOrvelPlayer), sizeof(MMotionPlayer)}) {
        FailingPair::failSize = size;
        IOrvelPlayer* player = reinterpret_cast<IOrvelPlayer*>(1);
        device->CreatePlayerFromObject(bytes.data(), static_cast<unsigned>(bytes.size()), &player);
        EXPECT_EQ(player, nullptr) << size;
        EXPECT_EQ(device->GetRefCount(), 1) << size;
        EXPECT_EQ(FailingPair::live, liveBefore) << size;
    }
    IOrvelPlayer* player = nullptr;
    device->CreatePlayerFromObject(bytes.data(), static_cast<unsigned>(bytes.size()), &player);
    ASSERT_NE(player, nullptr);
    const int liveWithPlayer = FailingPair::live;
    for (std::size_t size : {sizeof(POrvelPlayer), sizeof(AOrvelPlayer), sizeof(AMotionPlayer)}) {
        FailingPair::failSize = size;
        EXPECT_EQ(player->Clone(), nullptr) << size;
        EXPECT_EQ(device->GetRefCount(), 2) << size;
        EXPECT_EQ(FailingPair::live, liveWithPlayer) << size;
    }
    FailingPair::failSize = 0;
    EXPECT_EQ(player->Release(), 0);
    EXPECT_EQ(FailingPair::live, liveBefore);
    EXPECT_EQ(device->Release(), 0);
#if ORVEL_TRACE
    // Each failure above took the path it was meant to.
    for (const char* line : {"no player made from 1 archives: no memory for it\n",
                             "no player made: no memory for its resource\n",
                             "no player made: no memory for its renderer\n",
                             "no player made: no memory for archive 0 of 1\n",
                             "no player made: no memory for its character player\n",
                             "no clone made: no memory for the player\n",
                             "no clone made: no memory for its character player\n",
                             "no memory for the main motion player\n",
                             "no memory for a copy of motion player 0 of 1\n"})
        EXPECT_TRUE(quiet.has(line)) << line;
#endif
}

} // namespace
