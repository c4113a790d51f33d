// Each step of the bust and pendulum controls searches the player tree once
// for each layer their entries name, however many entries name it: a search
// walks every player of the tree.
#include <gtest/gtest.h>

#include "CharacterFixture.h"
#include "CharacterPlayerProbe.h"

namespace {

using SwingLayerLookup = CharacterTest;

TEST_F(SwingLayerLookup, EntriesNamingOneLayerShareItsSearch)
{
    const int entries = 500;
    archive.motion("chara", "idle", 60.0f).layer("mark", LAYER_TYPE_SHAPE);
    BustEntryKeys bust;
    bust.baseLayer = "mark";
    bust.gravity = 0.2f;
    bust.spring = 0.5f;
    PendEntryKeys pend;
    pend.baseLayer = "mark";
    pend.gravity = 0.2f;
    for (int i = 0; i < entries; ++i) {
        bustControl(archive, bust);
        hairControl(archive, pend);
        partsControl(archive, pend);
    }
    bust.baseLayer = "missing";
    bustControl(archive, bust);
    MOrvelPlayer& p = open();
    p.CalcLayerFrameInfo(1.0f);
    const std::uint64_t before = CharacterPlayerProbe::PositionLookups(p);
    p.CalcLayerFrameInfo(1.0f);
    // Bust: "mark" and "missing"; hair: "mark"; parts: "mark". Searching for
    // every entry would take 3 x 500 + 1.
    EXPECT_EQ(CharacterPlayerProbe::PositionLookups(p) - before, 4u);
    // The entries still swing from the layer they share.
    float x = 0.0f, y = 0.0f;
    ASSERT_TRUE(p.GetLayerPosition("mark", &x, &y));
    EXPECT_FALSE(p.GetLayerPosition("missing", &x, &y));
}

} // namespace
