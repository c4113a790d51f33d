/*
 * Tests the resource handler's texture slot table: first free slot, doubling, and deletion of held
 * textures. Slot allocation is also run while it fails through FailingPair memory hooks. Further
 * tests cover reloads walked per registered archive, frame-step, filter and random settings, and
 * the render handler's clip rect. The recording doubles name textures 0, 1, 2 ... in order of
 * making and count each deletion in a tally shared with the test.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RecordingRenderHandler.h"
#include "kvd/KVDObject.h"
#include "support/ArchiveBuilder.h"
#include "support/FailingPair.h"
#include "support/TraceCapture.h"

namespace {

using DrawFrameInfo = MMotionPlayer::DrawFrameInfo;

// The assertion text that OnDeleteTex traces for an id that names no held texture.
const std::string BAD_TEXTURE = "assert(mTexList.size() > u32(texId) && mTexList[u32(texId)] != NULL)";

// The table starts with 8 slots, and the ninth texture doubles it to 16. A freed slot is reused
// before any higher one: slot 3 comes back, then 9. A refused make returns -1 and takes no slot,
// so 10 is still next.
TEST(ResourceHandler, TexturesFillTheFirstFreeSlotAndTheListDoubles)
{
    RecordingResourceHandler handler(fakeDevice());
    EXPECT_EQ(handler.GetTextureSlotCount(), 8u);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(handler.OnLoadTex(KVDValue()), i);
    EXPECT_EQ(handler.GetTextureSlotCount(), 16u);

    handler.OnDeleteTex(3);
    EXPECT_EQ(handler.GetTexture(3), nullptr);
    EXPECT_EQ(handler.OnLoadTex(KVDValue()), 3);
    EXPECT_EQ(handler.OnLoadTex(KVDValue()), 9);

    // No texture made: no slot taken.
    handler.refuse = true;
    EXPECT_EQ(handler.OnLoadTex(KVDValue()), -1);
    handler.refuse = false;
    EXPECT_EQ(handler.OnLoadTex(KVDValue()), 10);
}

// Ids 2 (already deleted), -1, 8 (an empty slot past the four loaded) and 1000 each trace once
// without stopping and delete nothing.
TEST(ResourceHandler, DeletesEveryHeldTextureOnceAndRefusesIdsThatNameNone)
{
    // Copied out of the handler so the tally outlives it and shows what its destructor deleted.
    DeletionTally deletions;
    {
        RecordingResourceHandler handler(fakeDevice());
        deletions = handler.deletions;
        for (int i = 0; i < 4; ++i)
            handler.OnLoadTex(KVDValue());
        handler.OnDeleteTex(0);
        handler.OnDeleteTex(2);
        EXPECT_EQ(*deletions, (std::map<int, int>{{0, 1}, {2, 1}}));

        TraceCapture trace;
        for (int id : {2, -1, 8, 1000})
            handler.OnDeleteTex(id);
        EXPECT_EQ(trace.lines().size(), 4u);
        EXPECT_TRUE(trace.has(BAD_TEXTURE));
        EXPECT_TRUE(trace.stops().empty());
        EXPECT_EQ(*deletions, (std::map<int, int>{{0, 1}, {2, 1}}));
        EXPECT_NE(handler.GetTexture(1), nullptr);
        EXPECT_NE(handler.GetTexture(3), nullptr);
    }
    // Textures 1 and 3 were still held.
    EXPECT_EQ(*deletions, (std::map<int, int>{{0, 1}, {1, 1}, {2, 1}, {3, 1}}));
}

using orvel_test::FailingPair;

// Installs FailingPair as the allocation hooks around each test. TearDown turns failing off and
// checks that every hooked block was returned before removing the hooks.
class ResourceHandlerNoMemory : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pair can change only while no block taken through the table lives.
        ASSERT_EQ(liveHookBlocks(), 0u);
        ASSERT_TRUE(SetMemoryHooks(MemoryHooks{FailingPair::Alloc, FailingPair::Free}));
    }
    void TearDown() override
    {
        FailingPair::failSize = 0;
        EXPECT_EQ(liveHookBlocks(), 0u);
        EXPECT_TRUE(SetMemoryHooks(MemoryHooks{nullptr, nullptr}));
    }
};

// The texture name in a slot, or -1 when the slot is empty, so tests can tell slot positions from
// texture names.
int textureName(const MMotionResourceHandler& handler, int texId)
{
    const auto* texture = static_cast<const CountedTexture*>(handler.GetTexture(texId));
    return texture != nullptr ? texture->name() : -1;
}

// No slots at first, then no room to double: no texture is taken and none
// is lost, and the slots come as soon as the table gives blocks again.
TEST_F(ResourceHandlerNoMemory, SlotsThatCannotBeAllocatedTakeNoTextureAndLoseNone)
{
    // failSize is a byte size to refuse: 8 slots' worth here, 16 slots' worth when doubling.
    constexpr std::size_t SLOT = sizeof(MMotionTexture*);
    TraceCapture trace;
    DeletionTally deletions;
    {
        FailingPair::failSize = 8 * SLOT;
        RecordingResourceHandler handler(fakeDevice());
        deletions = handler.deletions;
        // The first table could not be allocated, so the handler starts with no slots, yet the
        // following loads still get slots 0 to 7.
        EXPECT_EQ(handler.GetTextureSlotCount(), 0u);
        EXPECT_EQ(handler.GetTexture(0), nullptr);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(handler.OnLoadTex(KVDValue()), i);
        EXPECT_EQ(handler.GetTextureSlotCount(), 8u);

        // Texture 8 is made, finds no slot and is deleted.
        FailingPair::failSize = 16 * SLOT;
        EXPECT_EQ(handler.OnLoadTex(KVDValue()), -1);
        EXPECT_EQ(*deletions, (std::map<int, int>{{8, 1}}));
        EXPECT_EQ(handler.GetTextureSlotCount(), 8u);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(textureName(handler, i), i);

        // The next load gets slot 8 in a 16-slot table, holding texture name 9 because name 8 was
        // spent on the texture that was deleted.
        EXPECT_EQ(handler.OnLoadTex(KVDValue()), 8);
        EXPECT_EQ(handler.GetTextureSlotCount(), 16u);
        EXPECT_EQ(textureName(handler, 8), 9);
        EXPECT_EQ(textureName(handler, 0), 0);
    }
    // By the end, names 0 to 9 have each been deleted exactly once: 0..7 and 9 by the destructor,
    // and 8 when it found no slot.
    std::map<int, int> once;
    for (int name = 0; name < 10; ++name)
        once[name] = 1;
    EXPECT_EQ(*deletions, once);
#if ORVEL_TRACE
    EXPECT_TRUE(trace.has("no memory for 8 texture slots\n"));
    EXPECT_TRUE(trace.has("no memory for 16 texture slots\n"));
#endif
}

// An opened archive with the given texture sources.
std::unique_ptr<KVDObject> archiveWith(const std::vector<std::string>& sources)
{
    // Each source is a 2x2 RGBA8 texture: 16 bytes, 4 per pixel.
    ArchiveBuilder builder;
    for (const std::string& name : sources)
        builder.source(name, textureNode(2, 2, "RGBA8", std::vector<unsigned char>(16, 0x7f)));
    builder.motion("chara", "idle", 10.0f);
    auto archive = std::make_unique<KVDObject>(builder.image(), nullptr);
    EXPECT_TRUE(archive->isOpen());
    return archive;
}

// An archive without sources between the two begins where the second does
// and takes none of its textures.
TEST(ResourceHandler, ReloadsRunThroughTheSlotsInRegistrationOrder)
{
    // Registration makes one texture per source, 3 + 0 + 2 = 5, in archive order.
    auto first = archiveWith({"face", "body", "hair"});
    auto empty = archiveWith({});
    auto second = archiveWith({"eye", "mouth"});
    RecordingResourceHandler handler(fakeDevice());
    handler.RegisterArchive(first.get());
    handler.RegisterArchive(empty.get());
    handler.RegisterArchive(second.get());
    ASSERT_EQ(handler.linearFilters.size(), 5u);

    // The nodes in the order registration loaded them.
    std::vector<KVDValue> nodes;
    // The expected nodes follow getKeys order, which must match the order in which registration
    // loaded them.
    for (KVDObject* archive : {first.get(), second.get()}) {
        const KVDValue sources = archive->root()["source"];
        std::vector<std::string> names;
        sources.getKeys(names);
        for (const std::string& name : names)
            nodes.push_back(sources[name]["texture"]);
    }

    int index = 0;
    // ReloadTextures moves the shared index past each archive's textures: 0 to 3, then 3 again for
    // the empty archive, then 5.
    handler.ReloadTextures(index, first.get());
    handler.ReloadTextures(index, empty.get());
    EXPECT_EQ(index, 3);
    handler.ReloadTextures(index, second.get());
    EXPECT_EQ(index, 5);
    ASSERT_EQ(handler.reloads.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(handler.reloads[i].first, i);
        EXPECT_EQ(handler.reloads[i].second, nodes[i]) << i;
    }

    // A slot without texture is passed over, the index still counts it.
    handler.reloads.clear();
    // Slot 1 is emptied; the reload skips it but still counts it, so the index ends at 3.
    handler.OnDeleteTex(1);
    index = 0;
    handler.ReloadTextures(index, first.get());
    EXPECT_EQ(index, 3);
    ASSERT_EQ(handler.reloads.size(), 2u);
    EXPECT_EQ(handler.reloads[0].first, 0);
    EXPECT_EQ(handler.reloads[1].first, 2);
}

TEST(ResourceHandler, SettingsAndRandomNumbers)
{
    RecordingResourceHandler handler(fakeDevice());
    EXPECT_EQ(handler.GetDevice(), fakeDevice());
    // The frame step starts at 1 and the texture filter at true.
    EXPECT_EQ(handler.GetFrameStep(), 1.0f);
    handler.SetFrameStep(0.5f);
    EXPECT_EQ(handler.GetFrameStep(), 0.5f);

    // The filter flag in force when a texture is made.
    EXPECT_TRUE(handler.GetTextureFilter());
    handler.OnLoadTex(KVDValue());
    handler.SetTextureFilter(false);
    handler.OnLoadTex(KVDValue());
    EXPECT_EQ(handler.linearFilters, (std::vector<bool>{true, false}));

    // Random stays in [0, 1) over 100 draws and gives more than one value.
    bool varied = false;
    const float first = handler.Random();
    for (int i = 0; i < 100; ++i) {
        const float r = handler.Random();
        EXPECT_GE(r, 0.0f);
        EXPECT_LT(r, 1.0f);
        varied = varied || r != first;
    }
    EXPECT_TRUE(varied);

    // The registry's own operations stay as inherited.
    EXPECT_EQ(handler.GetRenderManager(), nullptr);
}

TEST(ResourceHandler, ANullDeviceIsReported)
{
    TraceCapture trace;
    RecordingResourceHandler handler(nullptr);
#if ORVEL_ASSERTIONS
    // A null device ends in the assertion stop only when assertions are compiled in.
    EXPECT_EQ(trace.stops(), (std::vector<std::string>{"mDevice != NULL"}));
#endif
}

// The clip is stored exactly as given, while ApplyClipRect receives it rounded half away from
// zero. So 10.5 becomes 11, 20.4 becomes 20, 100.6 becomes 101, -0.5 becomes -1, -1.5 becomes -2
// and 3.49 becomes 3.
TEST(RenderHandler, TheClipIsStoredAsGivenAndAppliedRounded)
{
    RecordingResourceHandler resources(fakeDevice());
    RecordingRenderHandler handler(&resources);
    EXPECT_EQ(handler.GetDevice(), fakeDevice());
    EXPECT_EQ(handler.GetResources(), &resources);
    // Set before any frame.
    EXPECT_EQ(rectText(handler.GetClipRect()), "0,0,0,0");

    handler.SetClipRect(Rect(10.5f, 20.4f, 99.5f, 100.6f));
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"SetClipRect(11,20,100,101)"}));
    EXPECT_EQ(rectText(handler.GetClipRect()), "10.5,20.4,99.5,100.6");
    handler.calls.clear();
    handler.SetClipRect(Rect(-0.5f, -1.5f, 2.5f, 3.49f));
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"SetClipRect(-1,-2,3,3)"}));

    // In these two cases getBlendGroup drops the low byte: 0x10D gives 0x100 and 0x1F gives 0.
    EXPECT_EQ(getBlendGroup(0x10D), 0x100u);
    EXPECT_EQ(getBlendGroup(0x1F), 0u);
}

} // namespace
