// Players made by the device from enciphered character archives: named
// values, state assignment, garbage archives, texture reloads and parts that
// cannot be allocated.
#include "orvel.h"

#include "ogl/MOGLBase.h"
#include "ogl/porvel/AKVDObject.h"
#include "ogl/porvel/AMotionPlayer.h"
#include "ogl/porvel/AMotionRenderer.h"
#include "ogl/porvel/AMotionResource.h"
#include "ogl/porvel/AOrvelPlayer.h"
#include "ogl/porvel/POrvelPlayer.h"

#include "ogl/porvel/StructCryptFilter.h"
#include "ogl/porvel/StructCryptKey.h"
#include "support/ArchiveBuilder.h"
#include "support/FailingPair.h"
#include "support/RedSquareCharacter.h"
#include "support/TraceCapture.h"
#include "support/gl/GlTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

// The red-square character, enciphered as hosts receive it.
std::vector<unsigned char> RedSquareCharacter()
{
    ArchiveBuilder data;
    buildRedSquareCharacter(data);
    StructCryptFilter filter(STRUCT_CRYPT_KEY);
    return data.image(&filter);
}

// Archive images, held, as a host hands them in.
class ArchiveSet {
public:
    explicit ArchiveSet(std::vector<std::vector<unsigned char>> images) : mImages(std::move(images))
    {
        for (const std::vector<unsigned char>& image : mImages) {
            mObjects.push_back(image.data());
            mSizes.push_back(static_cast<unsigned>(image.size()));
        }
    }
    unsigned count() const { return static_cast<unsigned>(mImages.size()); }
    IOrvelPlayer* CreatePlayer(IOrvelDevice* device)
    {
        IOrvelPlayer* player = nullptr;
        device->CreatePlayerFromObjects(count(), mObjects.data(), mSizes.data(), &player);
        return player;
    }
    unsigned Reload(IOrvelPlayer* player)
    {
        return player->ReloadTexturesFromObjects(count(), mObjects.data(), mSizes.data());
    }

private:
    std::vector<std::vector<unsigned char>> mImages;
    std::vector<const unsigned char*> mObjects;
    std::vector<unsigned> mSizes;
};

class PlayerTest : public orvel_test::GlTest {
protected:
    // Draws the player over black: the face and the eye each cover their
    // 16 x 16 pixels in these colours.
    void ExpectDrawn(IOrvelPlayer* player, std::uint32_t face, std::uint32_t eye)
    {
        host().WritePixels(std::vector<std::uint32_t>(kWidth * kHeight, 0x000000FFu));
        player->CalcLayerFrameInfo(1.0f);
        EXPECT_FALSE(player->Render());
        const std::vector<std::uint32_t> pixels = host().ReadPixels();
        EXPECT_EQ(pixels[static_cast<std::size_t>(kHeight - 9) * kWidth + 8], face);
        EXPECT_EQ(pixels[static_cast<std::size_t>(kHeight - 9) * kWidth + 40], eye);
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), face), 16 * 16);
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), eye), 16 * 16);
    }
};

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


// A "win" RGBA8 texture of 16 x 16 pixels of one colour 0xRRGGBB (stored
// B, G, R, A, opaque).
KVDWriterValue Solid16(std::uint32_t rgb)
{
    std::vector<unsigned char> pixels;
    for (int i = 0; i < 16 * 16; ++i)
        pixels.insert(pixels.end(), {static_cast<unsigned char>(rgb), static_cast<unsigned char>(rgb >> 8),
                                     static_cast<unsigned char>(rgb >> 16), 0xFF});
    return textureNode(16, 16, "RGBA8", pixels);
}

struct SolidSource {
    const char* name;
    std::uint32_t rgb;
};

// An archive of 16 x 16 sources of one colour each, every source with an icon
// of its own name. With character data, its idle motion shows icon "face" of
// source "face" in the screen's top-left 16 x 16 pixels and icon "eye" of
// source "eye" at x 32..47 beside it, from whichever archive holds them (this
// one first).
std::vector<unsigned char> SolidArchive(bool character, const std::vector<SolidSource>& sources)
{
    ArchiveBuilder data;
    data.root()["spec"] = "win";
    for (const SolidSource& source : sources) {
        data.source(source.name, Solid16(source.rgb));
        data.icon(source.name, source.name, 0, 0, 16, 16, 0.0f, 0.0f);
    }
    if (character) {
        MotionBuilder& idle = data.motion("chara", "idle", 10.0f, -1.0f);
        idle.layer("face", 0).keyframe(0.0f, 3).source("face", "face").coord(-32.0f, -32.0f, 0.0f);
        idle.layer("eye", 0).keyframe(0.0f, 3).source("eye", "eye").coord(0.0f, -32.0f, 0.0f);
        idle.priority(0.0f, {0, 1});
        data.metadata("chara", "idle");
    }
    StructCryptFilter filter(STRUCT_CRYPT_KEY);
    return data.image(&filter);
}

// Character archive A {face, body} and archive B {face, eye}: the character
// shows A's face (the first archive's "face" comes first) and B's eye; A's
// body and B's face are registered but never drawn. A null entry reloads
// nothing, and every other entry goes to the textures of the archive the
// player registered at the same position.
TEST_F(PlayerTest, ReloadMatchesEachArchiveToItsOwnPositionAndNullEntriesChangeNothing)
{
    TraceCapture quiet;
    IOrvelDevice* device = OrvelCreate(IOrvelDevice::InitParam{nullptr, nullptr});
    ASSERT_NE(device, nullptr);
    device->SetScreenSize(kWidth, kHeight);
    ArchiveSet archives({SolidArchive(true, {{"face", 0xFF0000u}, {"body", 0x00FF00u}}),
                         SolidArchive(false, {{"face", 0x00FF00u}, {"eye", 0x0000FFu}})});
    IOrvelPlayer* player = archives.CreatePlayer(device);
    ASSERT_NE(player, nullptr);
    player->Show();
    ExpectDrawn(player, 0xFF0000FFu, 0x0000FFFFu);

    // {null, B'}: B's face and eye take B''s colours, A's stay.
    const std::vector<unsigned char> b2 = SolidArchive(false, {{"face", 0xFFFFFFu}, {"eye", 0xFFFF00u}});
    const unsigned char* nullThenB[] = {nullptr, b2.data()};
    const unsigned sizesB[] = {0u, static_cast<unsigned>(b2.size())};
    EXPECT_EQ(player->ReloadTexturesFromObjects(2, nullThenB, sizesB), 2u);
    ExpectDrawn(player, 0xFF0000FFu, 0xFFFF00FFu);

    // {A', null}: A's face takes A''s colour, B's eye stays.
    const std::vector<unsigned char> a2 = SolidArchive(true, {{"face", 0xFF00FFu}, {"body", 0x00FFFFu}});
    const unsigned char* aThenNull[] = {a2.data(), nullptr};
    const unsigned sizesA[] = {static_cast<unsigned>(a2.size()), 0u};
    EXPECT_EQ(player->ReloadTexturesFromObjects(2, aThenNull, sizesA), 2u);
    ExpectDrawn(player, 0xFF00FFFFu, 0xFFFF00FFu);

    EXPECT_EQ(player->Release(), 0);
    EXPECT_EQ(device->Release(), 0);
}

// An archive without texture sources first (the character data alone), in
// the middle and last: each archive's sources go to the textures registered
// for it, whatever the archives before it hold, both when new pixels are
// handed in and after a context loss in the mode that keeps no pixels.
TEST_F(PlayerTest, ArchivesWithoutSourcesTakeNoOtherArchivesTextures)
{
    TraceCapture quiet;
    IOrvelDevice* device = OrvelCreate(IOrvelDevice::InitParam{nullptr, nullptr});
    ASSERT_NE(device, nullptr);
    device->SetScreenSize(kWidth, kHeight);
    device->SetContextRecoveryMode(2);

    struct Case {
        const char* name;
        std::vector<std::vector<const char*>> archives;  // the sources of each; the first is the character's
    };
    const Case cases[] = {
        {"first", {{}, {"face", "eye"}}},
        {"in the middle", {{"face"}, {}, {"eye"}}},
        {"last", {{"face", "eye"}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The archives with the face and the eye in these colours.
        const auto images = [&](std::uint32_t face, std::uint32_t eye) {
            std::vector<std::vector<unsigned char>> made;
            for (const std::vector<const char*>& names : c.archives) {
                std::vector<SolidSource> sources;
                for (const char* name : names)
                    sources.push_back({name, std::string(name) == "face" ? face : eye});
                made.push_back(SolidArchive(made.empty(), sources));
            }
            return made;
        };
        ArchiveSet first(images(0xFF0000u, 0x0000FFu));
        ArchiveSet second(images(0xFFFFFFu, 0xFFFF00u));
        IOrvelPlayer* player = first.CreatePlayer(device);
        ASSERT_NE(player, nullptr);
        player->Show();
        ExpectDrawn(player, 0xFF0000FFu, 0x0000FFFFu);
        EXPECT_EQ(second.Reload(player), second.count());
        ExpectDrawn(player, 0xFFFFFFFFu, 0xFFFF00FFu);
        device->RecoverContext();
        EXPECT_EQ(first.Reload(player), first.count());
        ExpectDrawn(player, 0xFF0000FFu, 0x0000FFFFu);
        EXPECT_EQ(player->Release(), 0);
    }
    EXPECT_EQ(device->Release(), 0);
}

// The active unit, then the 2D texture of each of the first 8 units.
std::vector<GLint> TextureUnits()
{
    std::vector<GLint> state(9, 0);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &state[0]);
    for (int unit = 0; unit < 8; ++unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &state[static_cast<std::size_t>(unit) + 1]);
    }
    glActiveTexture(static_cast<GLenum>(state[0]));
    return state;
}

// Making a player uploads its textures, a reload uploads them again and the
// overlay uploads its font, all outside any frame: whichever unit the host
// left active, every unit keeps the host's texture and that unit stays active.
TEST_F(PlayerTest, UploadsOutsideAFrameLeaveTheHostsTextureUnitsAsTheyWere)
{
    TraceCapture quiet;
    IOrvelDevice* device = OrvelCreate(IOrvelDevice::InitParam{nullptr, nullptr});
    ASSERT_NE(device, nullptr);
    const std::vector<unsigned char> bytes = RedSquareCharacter();
    const unsigned size = static_cast<unsigned>(bytes.size());
    GLuint textures[8] = {};
    glGenTextures(8, textures);
    for (int hostUnit = 0; hostUnit < 8; ++hostUnit) {
        SCOPED_TRACE(hostUnit);
        for (int unit = 0; unit < 8; ++unit) {
            glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
            glBindTexture(GL_TEXTURE_2D, textures[unit]);
        }
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + hostUnit));
        const std::vector<GLint> before = TextureUnits();

        IOrvelPlayer* player = nullptr;
        device->CreatePlayerFromObject(bytes.data(), size, &player);
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(TextureUnits(), before);
        EXPECT_EQ(player->ReloadTexturesFromObject(bytes.data(), size), 1u);
        EXPECT_EQ(TextureUnits(), before);
        glAsciiInitialize(kWidth, kHeight);
        EXPECT_EQ(TextureUnits(), before);
        glAsciiFinalize();
        EXPECT_EQ(player->Release(), 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glDeleteTextures(8, textures);
    EXPECT_EQ(device->Release(), 0);
}

using orvel_test::FailingPair;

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
    // Each part in the order it is made; a part as large as one made before
    // it is the next request of that size.
    const std::size_t parts[] = {sizeof(POrvelPlayer), sizeof(AMotionResource), sizeof(AMotionRenderer),
                                 sizeof(AKVDObject),   sizeof(AOrvelPlayer),    sizeof(MMotionPlayer)};
    for (std::size_t i = 0; i < std::size(parts); ++i) {
        const std::size_t size = parts[i];
        FailingPair::failSize = size;
        FailingPair::skip = static_cast<int>(std::count(parts, parts + i, size));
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

namespace {

// How the red square of CoveredCharacter is cut.
enum class Cover { STENCIL_MASK, ALPHA_MASK, CLIP };

// An enciphered character whose base motion draws a red square cut by a mask
// or a clip, on a 64 x 64 screen whose centre is 0, 0. Its parameter "depth"
// (0 to 10) is a stereovision variable that moves nothing.
// - STENCIL_MASK: the hidden masking object "hole", 16 x 16 at the screen's
//   top-left corner, over the red object "red", 32 x 32 at the same place:
//   16 x 16 red pixels, 32 x 32 unmasked.
// - ALPHA_MASK: "hole" is 32 x 32, opaque in its left half and clear in its
//   right: 16 x 32 red pixels, 32 x 32 unmasked.
// - CLIP: the clip layer "frame" at -16, -16 (the 32 x 32 around it: the
//   screen's top-left quarter) over "red", 48 x 48 from the screen's corner:
//   32 x 32 red pixels, 48 x 48 unclipped.
std::vector<unsigned char> CoveredCharacter(Cover cover)
{
    constexpr int OBJECT = 0;
    constexpr int CLIP = 7;
    constexpr int HIDDEN = 6;
    ArchiveBuilder data;
    data.root()["spec"] = "win";
    const int redSize = cover == Cover::CLIP ? 48 : 32;
    data.source("red", solidTextureNode(redSize, redSize, 0xFF0000FFu));
    data.icon("red", "red", 0, 0, redSize, redSize, 0.0f, 0.0f);
    const int holeSize = cover == Cover::ALPHA_MASK ? 32 : 16;
    std::vector<unsigned char> hole;
    for (int y = 0; y < holeSize; ++y) {
        for (int x = 0; x < holeSize; ++x) {
            const unsigned char alpha = cover == Cover::ALPHA_MASK && x >= holeSize / 2 ? 0x00 : 0xFF;
            hole.insert(hole.end(), {0xFF, 0xFF, 0xFF, alpha});
        }
    }
    data.source("hole", textureNode(holeSize, holeSize, "RGBA8", hole));
    data.icon("hole", "hole", 0, 0, holeSize, holeSize, 0.0f, 0.0f);

    MotionBuilder& scene = data.motion("chara", "scene", 16.0f, 0.0f);
    scene.parameter("depth", 0.0f, 10.0f, 10.0f);
    LayerBuilder& outer = cover == Cover::CLIP ? scene.layer("frame", CLIP) : scene.layer("hole", OBJECT);
    outer.transformOrder(0, 3, 2, 1);
    for (float time : {0.0f, 16.0f}) {
        if (cover == Cover::CLIP)
            outer.keyframe(time, 2).coord(-16.0f, -16.0f, 0.0f);
        else
            outer.keyframe(time, 2).source("hole", "hole").blend(HIDDEN).coord(-32.0f, -32.0f, 0.0f);
    }
    if (cover != Cover::CLIP)
        outer.node()["stencilType"] = 1;
    LayerBuilder& red = outer.child("red", OBJECT).transformOrder(0, 3, 2, 1);
    const float at = cover == Cover::CLIP ? -16.0f : 0.0f;
    for (float time : {0.0f, 16.0f})
        red.keyframe(time, 2).source("red", "red").coord(at, at, 0.0f);
    scene.priority(0.0f, {0, 1}).priority(16.0f, {0, 1});
    data.metadata("chara", "scene");
    stereovisionVariable(data, "depth");
    StructCryptFilter filter(STRUCT_CRYPT_KEY);
    return data.image(&filter);
}

// A player with stereovision on, stepped once, then cloned: each screen of
// the clone, drawn before the clone's first step, shows the red pixels its
// source's shows (and the numbers worked out above).
TEST_F(PlayerTest, AStereoCloneDrawnBeforeItsFirstStepShowsItsSourcesMasksAndClipsOnBothScreens)
{
    TraceCapture quiet;
    struct Case {
        const char* name;
        Cover cover;
        int maskMode;
        long red;
    };
    const Case cases[] = {
        {"stencil mask", Cover::STENCIL_MASK, MASK_MODE_STENCIL, 16 * 16},
        {"alpha mask", Cover::ALPHA_MASK, MASK_MODE_ALPHA_BUFFER, 16 * 32},
        {"clip", Cover::CLIP, MASK_MODE_STENCIL, 32 * 32},
    };
    const auto redDrawn = [this](IOrvelPlayer* player, int screen) {
        host().WritePixels(std::vector<std::uint32_t>(kWidth * kHeight, 0x000000FFu));
        player->SetStereovisionRenderScreen(screen);
        EXPECT_FALSE(player->Render());
        const std::vector<std::uint32_t> pixels = host().ReadPixels();
        return static_cast<long>(std::count(pixels.begin(), pixels.end(), 0xFF0000FFu));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> bytes = CoveredCharacter(c.cover);
        IOrvelDevice* device = OrvelCreate(IOrvelDevice::InitParam{nullptr, nullptr});
        ASSERT_NE(device, nullptr);
        device->SetScreenSize(kWidth, kHeight);
        device->SetMaskMode(c.maskMode);
        IOrvelPlayer* source = nullptr;
        device->CreatePlayerFromObject(bytes.data(), static_cast<unsigned>(bytes.size()), &source);
        ASSERT_NE(source, nullptr);
        source->Show();
        source->SetStereovisionEnabled(true);
        source->CalcLayerFrameInfo(1.0f);
        EXPECT_EQ(source->Show(), 2u) << "the second screen is made at the step";
        for (int screen : {0, 1})
            EXPECT_EQ(redDrawn(source, screen), c.red) << "source, screen " << screen;

        IOrvelPlayer* clone = source->Clone();
        ASSERT_NE(clone, nullptr);
        for (int screen : {0, 1})
            EXPECT_EQ(redDrawn(clone, screen), c.red) << "clone, screen " << screen;
        EXPECT_EQ(clone->Show(), 2u);

        EXPECT_EQ(clone->Release(), 0);
        EXPECT_EQ(source->Release(), 0);
        EXPECT_EQ(device->Release(), 0);
    }
    EXPECT_TRUE(quiet.stops().empty());
}

} // namespace
