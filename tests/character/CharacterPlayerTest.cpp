/*
 * Checks the character player's lifecycle against archives built per test: how it is built and
 * reports its data, how it is copied or takes over another player's state, its lists, profile,
 * scale and frame skip, settling with Skip, hit tests, label folding and drawing. A subclass
 * counts the calls of the two factory slots, so the tests can see which object creates or clones
 * the motion players. Most tests open through the fixture. Others build their own archive and
 * register it with the resource manager themselves. The last test swaps in failing memory hooks to
 * check that a motion player which cannot be allocated leaves an empty player and frees every
 * block.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "CharacterFixture.h"
#include "core/MotionRenderer/MMotionRenderManager.h"
#include "motion/RecordingRenderHandler.h"
#include "support/FailingPair.h"
#include "support/TraceCapture.h"

namespace {

using CharacterPlayer = CharacterTest;

// Counts the calls of the two factory slots.
class CountingPlayer : public MOrvelPlayer {
public:
    using MOrvelPlayer::MOrvelPlayer;
    // Only the base part is copied, so a copy starts both counters at zero and counts only its own
    // calls.
    CountingPlayer(const CountingPlayer& source) : MOrvelPlayer(source) {}

    // During MOrvelPlayer's own constructor a virtual call reaches MOrvelPlayer's slot, not this
    // one, so a count here shows only calls made after construction.
    MMotionPlayer* CreateMotionPlayer(MMotionResourceManager* resources, MMotionRenderManager* render,
                                      const string& name) override
    {
        ++creates;
        return MOrvelPlayer::CreateMotionPlayer(resources, render, name);
    }
    // Const, as the base declares it, so it counts through a mutable field.
    MMotionPlayer* CloneMotionPlayer(const MMotionPlayer* source) const override
    {
        ++clones;
        return MOrvelPlayer::CloneMotionPlayer(source);
    }

    mutable int creates = 0;
    mutable int clones = 0;
};

TEST_F(CharacterPlayer, ConstructionMakesAPlainMainPlayerAndTheDefaults)
{
    image = archive.image();
    object = openArchive(image);
    resources.RegisterArchive(object.get());
    TraceCapture trace;
    // Built directly rather than through open(), so the object is a CountingPlayer. A zero count
    // below therefore shows that construction did not reach the override.
    CountingPlayer p(&resources, nullptr, object.get(), 1);
    EXPECT_EQ(p.creates, 0);
    ASSERT_EQ(p.GetMotionPlayers().size(), 1u);
    EXPECT_EQ(p.GetMotionPlayer(), p.GetMotionPlayers()[0]);
    EXPECT_TRUE(p.GetMotionPlayer()->HasOwnEntityMaps());
    EXPECT_TRUE(p.GetMotionPlayer()->GetDoubleColor());
    // A valid archive produces no trace lines at all.
    EXPECT_TRUE(trace.lines().empty());

    float coord[2], scale, color[4], gray, rot;
    p.GetCoordControl()->GetValues(coord);
    p.GetScaleControl()->GetValues(&scale);
    p.GetColorControl()->GetValues(color);
    p.GetGrayscaleControl()->GetValues(&gray);
    rot = p.GetRotControl()->GetValue();
    EXPECT_EQ(coord[0], 0.0f);
    EXPECT_EQ(coord[1], 0.0f);
    EXPECT_EQ(scale, 1.0f);
    // Channel i is byte i of 0x808080FF.
    EXPECT_EQ(color[0], 255.0f);
    // 0x80 is 128, for byte 1 and byte 3 alike.
    EXPECT_EQ(color[1], 128.0f);
    EXPECT_EQ(color[3], 128.0f);
    EXPECT_EQ(gray, 0.0f);
    EXPECT_EQ(rot, 0.0f);
    // Defaults a host sees before it sets anything: transform flags 0x201, a frame skip of 1 and
    // an inverse scale of 1.
    EXPECT_EQ(p.GetTransformFlags(), 0x201);
    EXPECT_EQ(p.GetFrameSkip(), 1u);
    EXPECT_EQ(p.GetInvScale(), 1.0f);

    // Without the entity-map flag the main player has none of its own.
    MOrvelPlayer plain(&resources, nullptr, object.get(), 0);
    EXPECT_FALSE(plain.GetMotionPlayer()->HasOwnEntityMaps());
}

TEST_F(CharacterPlayer, InitReportsTheKindAndVersionAndGoesOn)
{
    struct Case {
        const char* format;  // null: no "format"
        float version;       // < 0: no "version"
        const char* message; // null: none
    };
    // Versions below 1.0, including a missing one, read as too old and those above as too new. A
    // format other than "orvel", or none at all, reads as invalid.
    const Case cases[] = {
        {"orvel", 1.0f, nullptr},
        {"orvel", 0.99f, "orvel file version too old. update OrvelTrelvo, export orvel file again."},
        {"orvel", 1.01f, "orvel file version too new. update OrvelDriver."},
        {"orvel", -1.0f, "orvel file version too old. update OrvelTrelvo, export orvel file again."},
        {"motion", 1.0f, "invalid orvel file."},
        {nullptr, 1.0f, "invalid orvel file."},
    };
    for (const Case& c : cases) {
        ArchiveBuilder data;
        data.motion("chara", "idle", 60.0f);
        KVDWriterValue& metadata = data.metadata("chara", "idle");
        transitionControl(data, "x");
        KVDWriterValue rebuilt;
        if (c.format != nullptr)
            rebuilt["format"] = c.format;
        if (c.version >= 0.0f)
            rebuilt["version"] = c.version;
        // Copies every section out of the built metadata, so only format and version differ
        // between cases and the transition control is always there to count.
        for (const char* key : {"base", "mirror", "scale", "bustControl", "hairControl", "partsControl",
                                "eyeControl", "eyebrowControl", "mouthControl", "transitionControl",
                                "clampControl", "timelineControl", "mirrorControl"})
            rebuilt[key] = metadata[key];
        data.root()["metadata"] = rebuilt;
        const std::vector<unsigned char> bytes = data.image();
        std::unique_ptr<KVDObject> chara = openArchive(bytes);
        // Registered for this case only and unregistered before chara is destroyed at the end of
        // the iteration, so no later player looks motions up in a freed archive.
        resources.RegisterArchive(chara.get());
        {
            TraceCapture trace;
            MOrvelPlayer p(&resources, nullptr, chara.get(), 1);
            if (c.message == nullptr) {
                EXPECT_TRUE(trace.lines().empty()) << c.version;
            } else {
                ASSERT_EQ(trace.lines().size(), 1u) << c.message;
                // A report is a single line carrying the Init prefix.
                EXPECT_NE(trace.lines()[0].find("MOrvelPlayer::Init(): "), std::string::npos);
                EXPECT_TRUE(trace.has(c.message)) << trace.lines()[0];
            }
            // The sections are read all the same.
            EXPECT_EQ(p.GetTransitionControls().size(), 1u);
        }
        resources.UnregisterArchive(chara.get());
    }
}

// No metadata at all: Init reports it and leaves no declared variables, only the three default
// immediate labels, and a character scale of 1.
TEST_F(CharacterPlayer, AMissingCharacterDataReadsAsEmpty)
{
    ArchiveBuilder data;
    data.motion("chara", "idle", 60.0f);
    const std::vector<unsigned char> bytes = data.image();
    std::unique_ptr<KVDObject> chara = openArchive(bytes);
    TraceCapture trace;
    MOrvelPlayer p(&resources, nullptr, chara.get(), 1);
    EXPECT_TRUE(trace.has("invalid orvel file."));
    EXPECT_EQ(p.CountVariables(), 0u);
    EXPECT_EQ(p.GetControlMap().size(), 3u); // the default immediate labels
    EXPECT_EQ(p.GetCharaScale(), 1.0f);
}

TEST_F(CharacterPlayer, CopyMidCommandContinuesWhereTheSourceIs)
{
    transitionControl(archive, "x");
    // x eases linearly from 0 to 10 over 4 frames, so two steps of 1 bring it to 10 × 2/4 = 5.
    MOrvelPlayer& source = open();
    source.SetVariable("x", 10.0f, 4.0f, 0.0f);
    source.ProcessTransitionControl(1.0f);
    source.ProcessTransitionControl(1.0f);
    MOrvelPlayer copy(source);
    EXPECT_EQ(copy.GetVariable("x"), 5.0f);
    // The copy carries on with the same command: 10 × 3/4 = 7.5. The source stays at 5, and each
    // player has its own motion player.
    copy.ProcessTransitionControl(1.0f);
    EXPECT_EQ(copy.GetVariable("x"), 7.5f);
    EXPECT_EQ(source.GetVariable("x"), 5.0f);
    EXPECT_NE(copy.GetMotionPlayer(), source.GetMotionPlayer());
}

TEST_F(CharacterPlayer, CopiesTheMotionPlayersThroughTheSourcesFactory)
{
    image = archive.image();
    object = openArchive(image);
    CountingPlayer source(&resources, nullptr, object.get(), 1);
    // The copy asks the source's clone slot, so the source counts the clone and the copy counts
    // neither a clone nor a create.
    CountingPlayer copy(source);
    EXPECT_EQ(source.clones, 1);
    EXPECT_EQ(copy.clones, 0);
    EXPECT_EQ(copy.creates, 0);
    ASSERT_EQ(copy.GetMotionPlayers().size(), 1u);
    EXPECT_EQ(copy.GetMotionPlayer(), copy.GetMotionPlayers()[0]);
}

TEST_F(CharacterPlayer, AssignStateCopiesMatchingLabelsAndLeavesTheRest)
{
    transitionControl(archive, "a");
    transitionControl(archive, "b");
    mouthControl(archive, "mouth", "talk", 0);
    selectorControl(archive, "sel", {{"a", 0.0f, 1.0f}});
    MOrvelPlayer& source = open();

    ArchiveBuilder otherData;
    otherData.motion("chara", "idle", 60.0f);
    otherData.metadata("chara", "idle");
    transitionControl(otherData, "b");
    transitionControl(otherData, "c");
    transitionControl(otherData, "a");
    mouthControl(otherData, "mouth", "talk", 0);
    selectorControl(otherData, "sel", {{"a", 0.0f, 1.0f}});
    const std::vector<unsigned char> bytes = otherData.image();
    std::unique_ptr<KVDObject> otherObject = openArchive(bytes);
    // Same labels as the source's archive but in another order, plus a "c" the source lacks. State
    // must be matched by label, not by position.
    MOrvelPlayer target(&resources, nullptr, otherObject.get(), 1);

    source.SetQueuing(true);
    source.SetBustScale(2.0f);
    source.SetTransformFlags(0x203);
    source.SetVariable("b", 8.0f, 4.0f, 0.0f);
    source.SetVariable("talk", 1.0f, 2.0f, 0.0f);
    source.SetVariable("mouth", 3.0f, 0.0f, 0.0f);
    source.SetVariable("sel", 0.0f, 4.0f, 0.0f);
    source.SetVariableDiff("m", "b", 2.0f, 0.0f, 0.0f);
    source.SetCoord(4.0f, 8.0f, 4.0f, 0.0f);
    source.ProcessTransitionControl(1.0f);
    source.ProcessMouthControl(1.0f);
    source.ProcessSelectorControl(1.0f);
    float sourceCoord[2];
    // The coord eases from (0,0) toward (8,4) over 4 frames, so after one frame the source stands
    // at (2,1).
    source.GetCoordControl()->Update(1.0f, sourceCoord);
    // The target's own diff for "c" has no counterpart in the source. It must survive the
    // assignment.
    target.SetVariableDiff("m", "c", 1.0f, 0.0f, 0.0f);

    target.AssignState(&source);
    EXPECT_TRUE(target.IsQueuing());
    EXPECT_EQ(target.GetBustScale(), 2.0f);
    EXPECT_EQ(target.GetTransformFlags(), 0x201); // not copied
    EXPECT_EQ(target.GetVariableValues(), source.GetVariableValues());

    target.ProcessTransitionControl(1.0f);
    target.ProcessMouthControl(1.0f);
    // b continues the source's command. The source was 1 frame into 8 over 4 frames, and one more
    // frame gives 8 × 2/4 = 4. "c" had no command and stays 0.
    EXPECT_EQ(target.GetVariable("b"), 4.0f);
    EXPECT_EQ(target.GetVariable("c"), 0.0f);
    // talk continues too: 0.5 after the source's frame, then 1.0 after the target's. The mouth
    // frame 3 was set at once.
    EXPECT_EQ(target.GetVariable("talk"), 1.0f);
    EXPECT_EQ(target.GetVariable("mouth"), 3.0f);
    // The diff for "b" came from the source and the diff for "c" was kept.
    EXPECT_EQ(target.GetVariableDiff("m", "b"), 2.0f);
    EXPECT_EQ(target.GetVariableDiff("m", "c"), 1.0f);
    float coord[2];
    target.GetCoordControl()->Update(1.0f, coord);
    // The coord also continues: one frame further than the source's (2,1) gives (4,2) of the way
    // to (8,4).
    EXPECT_EQ(coord[0], 2.0f);
    EXPECT_EQ(coord[1], 4.0f);

    // The selector's state came over; its option still drives this player's
    // own "a", which outlives the source.
    player.reset();
    // Still animating after the source is destroyed, so nothing in the target points into it.
    EXPECT_TRUE(target.GetSelectorControls()[0].control->IsAnimating());
    target.ProcessSelectorControl(3.0f);
    target.Skip();
    target.ProcessTransitionControl(0.0f);
    EXPECT_EQ(target.GetVariable("a"), 1.0f);

    // Assigning a player its own state does nothing.
    target.SetQueuing(false);
    // A self-assignment must not reset anything: the queuing flag set just before stays false.
    target.AssignState(&target);
    EXPECT_FALSE(target.IsQueuing());
}

TEST_F(CharacterPlayer, ResetListsKeepsTheValues)
{
    transitionControl(archive, "x");
    archive.variable("x", {{"open", 1.0f}});
    clampControl(archive, 0, "l", "u", -1.0f, 1.0f);
    MOrvelPlayer& p = open();
    p.SetVariable("x", 2.0f, 0.0f, 0.0f);
    p.SetVariableDiff("m", "x", 1.0f, 0.0f, 0.0f);
    p.ProcessTransitionControl(0.0f);
    // The controls, declared variables and diffs all go, but the stored value of x, 2, is kept.
    p.ResetLists();
    EXPECT_TRUE(p.GetControlMap().empty());
    EXPECT_TRUE(p.GetTransitionControls().empty());
    EXPECT_TRUE(p.GetClampControls().empty());
    EXPECT_EQ(p.CountVariables(), 0u);
    EXPECT_EQ(p.GetVariableDiff("m", "x"), 0.0f);
    EXPECT_EQ(p.GetVariable("x"), 2.0f);
}

TEST_F(CharacterPlayer, DeclaredVariablesMergeTheirFrames)
{
    // A second entry for "eye" appends its frames to the first rather than adding a variable. That
    // gives 2 variables and 3 frames for eye: open, half, shut.
    archive.variable("eye", {{"open", 0.0f}, {"half", 5.0f}});
    archive.variable("mouth", {});
    archive.variable("eye", {{"shut", 10.0f}});
    MOrvelPlayer& p = open();
    ASSERT_EQ(p.CountVariables(), 2u);
    EXPECT_STREQ(p.GetVariableLabel(0), "eye");
    ASSERT_EQ(p.CountVariableFrames(0), 3u);
    EXPECT_STREQ(p.GetVariableFrameLabel(0, 2), "shut");
    EXPECT_EQ(p.GetVariableFrameValue(0, 1), 5.0f);
    // Indices past the end give an empty label, no frames and a value of 0 instead of failing.
    EXPECT_STREQ(p.GetVariableLabel(2), "");
    EXPECT_EQ(p.CountVariableFrames(2), 0u);
    EXPECT_STREQ(p.GetVariableFrameLabel(0, 3), "");
    EXPECT_EQ(p.GetVariableFrameValue(5, 0), 0.0f);
}

TEST_F(CharacterPlayer, ProfileAndClearColor)
{
    archive.section("suitableClearColor")["r"] = 0x12;
    archive.section("suitableClearColor")["g"] = 0x34;
    archive.section("suitableClearColor")["b"] = 0x56;
    archive.section("charaProfile")["height"] = 180.0f;
    archive.section("charaProfile")["pixelMarker"]["head"] = 40.0f;
    archive.section("scale") = 2.0f;
    MOrvelPlayer& p = open();
    // r, g and b are packed high to low above a zero low byte: 0x12, 0x34, 0x56 give 0x12345600.
    EXPECT_EQ(p.GetSuitableClearColor(), 0x12345600u);
    EXPECT_TRUE(p.HasCharaProfile());
    EXPECT_EQ(p.GetCharaHeight(), 180.0f);
    ASSERT_EQ(p.CountPixelMarkers(), 1u);
    EXPECT_STREQ(p.GetPixelMarkerName(0), "head");
    EXPECT_STREQ(p.GetPixelMarkerName(1), "");
    EXPECT_EQ(p.GetPixelMarker("head"), 40.0f);
    // A file scale of 2 gives an inverse scale of 0.5. With normalising on, the head marker
    // becomes 40 × 0.5 = 20.
    EXPECT_EQ(p.GetInvScale(), 0.5f);
    p.SetScaleNormalized(true);
    EXPECT_EQ(p.GetPixelMarker("head"), 20.0f);
    // A marker that is not in the profile reads as 0.
    EXPECT_EQ(p.GetPixelMarker("feet"), 0.0f);
}

TEST_F(CharacterPlayer, AZeroScaleIsIgnored)
{
    archive.section("scale") = 0.0f;
    TraceCapture trace;
    MOrvelPlayer& p = open();
    // The zero is reported and replaced, so both scale and inverse stay 1 rather than becoming 0
    // or infinite.
    EXPECT_TRUE(trace.has("character scale 0.000000 ignored\n"));
    EXPECT_EQ(p.GetCharaScale(), 1.0f);
    EXPECT_EQ(p.GetInvScale(), 1.0f);
}

TEST_F(CharacterPlayer, FrameSkipRefusesPeriodZeroAndWrapsThePhase)
{
    MOrvelPlayer& p = open();
    p.SetFrameSkip(3, 7);
    EXPECT_EQ(p.GetFrameSkip(), 3u);
    // The phase wraps into the period: 7 mod 3 = 1.
    EXPECT_EQ(p.GetFrameSkipPhase(), 1u);
    TraceCapture trace;
    p.SetFrameSkip(0, 0);
    EXPECT_TRUE(trace.has("frame skip period 0 refused\n"));
    // The refused call keeps both the earlier period and the earlier phase.
    EXPECT_EQ(p.GetFrameSkip(), 3u);
    EXPECT_EQ(p.GetFrameSkipPhase(), 1u);
}

TEST_F(CharacterPlayer, AccessorsReachEveryMotionPlayer)
{
    MOrvelPlayer& p = open();
    EXPECT_TRUE(p.IsHidden()); // until the host shows it
    // Each call returns 1 here, where the player has a single motion player.
    EXPECT_EQ(p.Show(), 1u);
    EXPECT_FALSE(p.IsHidden());
    EXPECT_EQ(p.Hide(), 1u);
    EXPECT_TRUE(p.IsHidden());
    EXPECT_EQ(p.SetMeshDivisionRatio(0.5f), 1u);
    EXPECT_EQ(p.GetMeshDivisionRatio(), 0.5f);
}

TEST_F(CharacterPlayer, SkipSettlesEveryFamilyAndTheBasicControls)
{
    transitionControl(archive, "x");
    mouthControl(archive, "mouth", "talk", 0);
    MOrvelPlayer& p = open();
    // Every command runs for 10 frames, so only Skip can bring them to their targets by the checks
    // below.
    p.SetVariable("x", 3.0f, 10.0f, 0.0f);
    p.SetVariable("talk", 2.0f, 10.0f, 0.0f);
    p.SetScale(2.0f, 10.0f, 0.0f);
    p.SetRot(1.0f, 10.0f, 0.0f);
    p.SetColor(0x10203040u, 10.0f, 0.0f);
    p.SetGrayscale(1.0f, 10.0f, 0.0f);
    p.Skip();
    // Zero-length steps write the settled targets into the stored values.
    p.ProcessTransitionControl(0.0f);
    p.ProcessMouthControl(0.0f);
    EXPECT_EQ(p.GetVariable("x"), 3.0f);
    EXPECT_EQ(p.GetVariable("talk"), 2.0f);
    float scale, color[4], gray;
    p.GetScaleControl()->GetValues(&scale);
    p.GetColorControl()->GetValues(color);
    EXPECT_EQ(scale, 2.0f);
    EXPECT_EQ(p.GetRotControl()->GetValue(), 1.0f);
    // Byte 0 of 0x10203040 is 0x40 = 64 and byte 3 is 0x10 = 16, in the same byte order as the
    // default colour.
    EXPECT_EQ(color[0], 64.0f);
    EXPECT_EQ(color[3], 16.0f);
    // The grayscale is not settled.
    EXPECT_TRUE(p.GetGrayscaleControl()->IsAnimating());
    p.GetGrayscaleControl()->GetValues(&gray);
    EXPECT_EQ(gray, 0.0f);
}

TEST(CharacterHitTest, OnlyShapeLayersAreHit)
{
    ArchiveBuilder data;
    MotionBuilder& idle = data.motion("chara", "idle", 60.0f);
    idle.layer("body", LAYER_TYPE_NODE).child("hit", LAYER_TYPE_SHAPE).node()["shape"] = 2;
    // The base motion names none, so Init builds no layers.
    data.metadata("chara", "none");
    const std::vector<unsigned char> bytes = data.image();
    std::unique_ptr<KVDObject> chara = openArchive(bytes);
    StubResourceManager resources;
    resources.RegisterArchive(chara.get());
    MOrvelPlayer p(&resources, nullptr, chara.get(), 1);
    MMotionPlayer* main = p.GetMotionPlayer();
    // Before the motion tree is loaded there is no layer to find, so the hit test fails rather
    // than reading a missing layer.
    EXPECT_FALSE(p.HitTestLayer("hit", 5.0f, 5.0f)); // no layers yet
    main->LoadMotionTree(motionOf(*chara, "chara", "idle"));
    int id = 0;
    ASSERT_TRUE(main->FindLayerIndex("hit", &id, true));
    // The region the frame evaluation gives the shape.
    main->GetShapeParam(id)->SetRect(0.0f, 0.0f, 10.0f, 10.0f);
    EXPECT_TRUE(p.HitTestLayer("hit", 5.0f, 5.0f));
    // The rect includes its left and top edges (0,0) but not its right edge x = 10.
    EXPECT_TRUE(p.HitTestLayer("hit", 0.0f, 0.0f));
    EXPECT_FALSE(p.HitTestLayer("hit", 10.0f, 5.0f));
    // body exists but is a node layer. Only a shape layer can be hit.
    EXPECT_FALSE(p.HitTestLayer("body", 5.0f, 5.0f));
    EXPECT_FALSE(p.HitTestLayer("missing", 5.0f, 5.0f));
}

TEST(CharacterLabels, FoldingWorksOnTheLibrarysStrings)
{
    // Full-width letters and digits fold to their ASCII forms, and the underscore is kept. The
    // same call works on the library's strings and on std::string.
    motion::string label(reinterpret_cast<const char*>(u8"ＷＡＬＫ_１"));
    MOrvelPlayer::Zen2Han(label);
    EXPECT_EQ(label, "WALK_1");
    std::string plain(reinterpret_cast<const char*>(u8"！"));
    MOrvelPlayer::Zen2Han(plain);
    EXPECT_EQ(plain, "!");
}

} // namespace

namespace {

// OnRender does nothing, so submitted entries stay in the draw list until Flush or Discard clears
// it.
class CollectingRenderManager : public MMotionRenderManager {
public:
    void OnRender() override {}
};

// A character whose idle motion draws one textured layer.
std::vector<unsigned char> drawnCharacterImage()
{
    ArchiveBuilder data;
    // A 64 × 32 RGBA8 texture takes 64 × 32 × 4 = 8192 bytes, all 0xFF. The icon covers all of it.
    data.source("face", textureNode(64, 32, "RGBA8", std::vector<unsigned char>(64 * 32 * 4, 0xFF)));
    data.icon("face", "body", 0, 0, 64, 32, 0.0f, 0.0f);
    MotionBuilder& idle = data.motion("chara", "idle", 10.0f, -1.0f);
    idle.layer("body", LAYER_TYPE_OBJECT).keyframe(0.0f, 3).source("face", "body").coord(0.0f, 0.0f, 0.0f);
    // Priority entry 0 at frame 0 puts the one layer into the draw list.
    idle.priority(0.0f, {0});
    data.metadata("chara", "idle");
    return data.image();
}

} // namespace

TEST(CharacterDraw, SubmitsTheRenderedScreensDrawList)
{
    const std::vector<unsigned char> bytes = drawnCharacterImage();
    std::unique_ptr<KVDObject> chara = openArchive(bytes);
    StubResourceManager resources;
    resources.RegisterArchive(chara.get());
    CollectingRenderManager render;
    MOrvelPlayer p(&resources, &render, chara.get(), 1);
    p.Show();
    // One frame step fills the main motion player's draw list with the single layer, but nothing
    // is submitted yet.
    p.CalcLayerFrameInfo(1.0f);
    ASSERT_EQ(p.GetMotionPlayer()->GetDrawList().size(), 1u);
    // A render screen beyond the motion players draws the last one.
    p.SetStereovisionRenderScreen(5);
    p.Draw();
    ASSERT_EQ(render.GetDrawList().size(), 1u);
    // Draw submits the motion player's own entries, not copies of them, and marks them ready.
    EXPECT_EQ(render.GetDrawList()[0], p.GetMotionPlayer()->GetDrawList()[0]);
    EXPECT_TRUE(render.GetDrawList()[0]->readyToDraw);
    render.Flush();
    EXPECT_TRUE(render.GetDrawList().empty());
}

TEST(CharacterDraw, DrawPlayerPicksThePlayerAndTheTarget)
{
    const std::vector<unsigned char> bytes = drawnCharacterImage();
    std::unique_ptr<KVDObject> chara = openArchive(bytes);
    RecordingResourceHandler resources(fakeDevice());
    RecordingRenderHandler render(&resources);
    resources.RegisterArchive(chara.get());
    {
        MOrvelPlayer p(&resources, &render, chara.get(), 1);
        ASSERT_NE(p.GetMotionPlayer(), nullptr);
        p.Show();
        p.CalcLayerFrameInfo(1.0f);
        ASSERT_EQ(p.GetMotionPlayer()->GetDrawList().size(), 1u);

        CollectingRenderManager other;
        // With a manager given, the entries go there and the player's own render manager gets
        // nothing.
        p.DrawPlayer(0, &other);
        ASSERT_EQ(other.GetDrawList().size(), 1u);
        EXPECT_EQ(other.GetDrawList()[0], p.GetMotionPlayer()->GetDrawList()[0]);
        EXPECT_TRUE(render.GetDrawList().empty());
        other.Discard();
        // No such player: nothing anywhere.
        p.DrawPlayer(1, &other);
        // Index 1 and 0xFFFFFFFF are both past the single player. Neither call submits anything,
        // even with a null manager.
        p.DrawPlayer(0xFFFFFFFFu, nullptr);
        EXPECT_TRUE(other.GetDrawList().empty());
        EXPECT_TRUE(render.GetDrawList().empty());
        // Null: the player's own render manager.
        p.DrawPlayer(0, nullptr);
        // Rendering the recorded list reports 0 and draws the layer as one mesh.
        EXPECT_EQ(render.Render(), 0);
        EXPECT_EQ(render.meshes.size(), 1u);
    }
    // Unregistered while chara is still alive.
    resources.UnregisterArchive(chara.get());

    // Without a renderer the player has no managers; it still steps.
    MOrvelPlayer bare(static_cast<MMotionRenderer*>(nullptr), chara.get(), 1);
    ASSERT_NE(bare.GetMotionPlayer(), nullptr);
    EXPECT_EQ(bare.GetMotionPlayer()->GetResourceManager(), nullptr);
    EXPECT_EQ(bare.GetMotionPlayer()->GetRenderManager(), nullptr);
    bare.CalcLayerFrameInfo(1.0f);
    // With no managers, stepping and drawing must still go through without touching a render
    // manager.
    bare.DrawPlayer(0, nullptr);
}

namespace {

using orvel_test::FailingPair;

// Arms the failing pair for blocks of a motion player's size. As the trace lines below show, skip
// 1 lets the first such block through and fails the second, and the size reads 0 afterwards.
void failMotionPlayerAllocation(int skip)
{
    FailingPair::failSize = sizeof(MMotionPlayer);
    FailingPair::skip = skip;
}

} // namespace

// When the main motion player, or the copy of any motion player, cannot be
// allocated, the player is left without motion players (which its owner
// checks) and holding nothing: reading its data, copying and destroying it
// touch no motion player, and every block taken for it comes back.
TEST(CharacterNoMemory, AMotionPlayerThatCannotBeAllocatedLeavesAnEmptyPlayer)
{
    // The pair can change only while no block taken through the table lives:
    // the shared objects that earlier players made go first, as when a host
    // destroys its device.
    MOrvelPlayer::DisposeRandom();
    MMotionPlayer::DisposeDefaultMesh();
    // No hooked block may be alive when the hooks are installed.
    ASSERT_EQ(liveHookBlocks(), 0u);
    ASSERT_TRUE(SetMemoryHooks(MemoryHooks{FailingPair::Alloc, FailingPair::Free}));
    {
        ArchiveBuilder data;
        data.motion("chara", "idle", 60.0f).parameter("depth", 0.0f, 10.0f, 10.0f);
        data.metadata("chara", "idle");
        transitionControl(data, "x");
        stereovisionVariable(data, "depth");
        const std::vector<unsigned char> bytes = data.image();
        std::unique_ptr<KVDObject> chara = openArchive(bytes);
        StubResourceManager resources;
        resources.RegisterArchive(chara.get());
        TraceCapture trace;

        // The archive and resources are already in place, so any difference afterwards comes from
        // the player alone.
        const std::size_t blocksBefore = liveHookBlocks();
        failMotionPlayerAllocation(0);
        {
            MOrvelPlayer p(&resources, nullptr, chara.get(), 1);
            EXPECT_EQ(p.GetMotionPlayer(), nullptr);
            EXPECT_TRUE(p.GetMotionPlayers().empty());
            // Init on a player without motion players builds no controls: no coord control and no
            // transition list.
            p.Init();
            EXPECT_EQ(p.GetCoordControl(), nullptr);
            EXPECT_TRUE(p.GetTransitionControls().empty());
            const MOrvelPlayer copy(p);
            EXPECT_EQ(copy.GetMotionPlayer(), nullptr);
        }
        // Every block taken for the failed player, and for its copy, has come back.
        EXPECT_EQ(liveHookBlocks(), blocksBefore);
#if ORVEL_TRACE
        EXPECT_TRUE(trace.has("no memory for the main motion player\n"));
#endif

        // A source on two screens: the copy of either of its motion players fails.
        MOrvelPlayer source(&resources, nullptr, chara.get(), 1);
        ASSERT_NE(source.GetMotionPlayer(), nullptr);
        // Turning stereovision on and processing it adds a second motion player, one per screen.
        source.SetStereovisionEnabled(true);
        source.ProcessStereovision();
        ASSERT_EQ(source.GetMotionPlayers().size(), 2u);
        const std::size_t blocksWithSource = liveHookBlocks();
        for (int failing : {0, 1}) {
            failMotionPlayerAllocation(failing);
            {
                const MOrvelPlayer copy(source);
                EXPECT_EQ(copy.GetMotionPlayer(), nullptr) << failing;
                EXPECT_TRUE(copy.GetMotionPlayers().empty()) << failing;
            }
            // Whichever copy fails, the blocks of the one already copied are freed too.
            EXPECT_EQ(liveHookBlocks(), blocksWithSource) << failing;
#if ORVEL_TRACE
            EXPECT_TRUE(trace.has("no memory for a copy of motion player " + std::to_string(failing) + " of 2\n"));
#endif
        }
        // Both armings were used up, so the next copy allocates normally.
        EXPECT_EQ(FailingPair::failSize, 0u);

        // The table gives again: the copy is whole.
        const MOrvelPlayer copy(source);
        EXPECT_EQ(copy.GetMotionPlayers().size(), 2u);
        EXPECT_EQ(copy.GetMotionPlayer(), copy.GetMotionPlayers()[0]);
        EXPECT_EQ(copy.GetTransitionControls().size(), 1u);
    }
    // The players made shared objects under the hooks. They must be freed before the live count
    // can reach 0 and the hooks can be removed.
    MOrvelPlayer::DisposeRandom();
    EXPECT_EQ(liveHookBlocks(), 0u);
    EXPECT_TRUE(SetMemoryHooks(MemoryHooks{nullptr, nullptr}));
}
