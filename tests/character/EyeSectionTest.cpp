#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "CharacterFixture.h"
#include "support/TraceCapture.h"

namespace {

using EyeSection = CharacterTest;

// Edges [0, 10] and [20, 30] joined at {10, 20}.
const FrameGraphSpec kTwoStretches{{{0, 10}, {20, 30}}, {{10, 20}}};
// Never blinks on its own within a test.
const BlinkSpec kNoBlink{0, 8, 5.0f, 5.0f, 10.0f, false};

TEST_F(EyeSection, EntriesAreBoundAndDriveTheirVariablesAlongTheGraph)
{
    eyeControl(archive, "eye", kNoBlink, kTwoStretches);
    eyeControl(archive, "unused", kNoBlink, kTwoStretches, false);
    eyebrowControl(archive, "brow", 5, kTwoStretches);
    transitionControl(archive, "brow");               // read later: the eyebrow keeps it
    MOrvelPlayer& p = open();

    ASSERT_EQ(p.GetEyeControls().size(), 1u);
    ASSERT_EQ(p.GetEyebrowControls().size(), 1u);
    const auto& bindings = p.GetControlMap();
    EXPECT_EQ(bindings.at("eye"), std::make_pair(MOrvelPlayer::CONTROL_TYPE_EYE, 0u));
    EXPECT_EQ(bindings.at("brow"), std::make_pair(MOrvelPlayer::CONTROL_TYPE_EYEBROW, 0u));
    EXPECT_EQ(bindings.count("unused"), 0u);

    // The eye starts at its begin frame.
    p.ProcessEyeControl(0.0f);
    EXPECT_EQ(p.GetVariable("eye"), 0.0f);

    p.SetVariable("brow", 25.0f, 10.0f, 0.0f);
    p.SetVariable("eye", 25.0f, 10.0f, 0.0f);
    const float expected[] = {6, 7, 8, 9, 21};
    for (float value : expected) {
        p.ProcessEyebrowControl(1.0f);
        EXPECT_FLOAT_EQ(p.GetVariable("brow"), value);
    }
    // From 0: 0 -> 10 | 20 -> 25, length 15 over 10 frames.
    p.ProcessEyeControl(2.0f);
    EXPECT_FLOAT_EQ(p.GetVariable("eye"), 3.0f);

    // Skip settles both at the ends of their routes.
    p.Skip();
    p.ProcessEyeControl(0.0f);
    p.ProcessEyebrowControl(0.0f);
    EXPECT_EQ(p.GetVariable("eye"), 25.0f);
    EXPECT_EQ(p.GetVariable("brow"), 25.0f);
    EXPECT_FALSE(p.GetEyeControls()[0].control->IsAnimating());
    EXPECT_FALSE(p.GetEyebrowControls()[0].control->IsAnimating());
}

TEST_F(EyeSection, ACopyTakesTheLookMotionByLabel)
{
    eyeControl(archive, "eye", kNoBlink, kTwoStretches);
    eyebrowControl(archive, "brow", 5, kTwoStretches);
    MOrvelPlayer& p = open();
    p.SetVariable("eye", 25.0f, 10.0f, 0.0f);
    p.SetVariable("brow", 0.0f, 10.0f, 0.0f);
    p.ProcessEyeControl(1.0f);
    p.ProcessEyebrowControl(1.0f);

    MOrvelPlayer copy(p);
    ASSERT_TRUE(copy.GetEyeControls()[0].control->IsAnimating());
    ASSERT_TRUE(copy.GetEyebrowControls()[0].control->IsAnimating());
    for (MOrvelPlayer* player : {&p, &copy}) {
        player->ProcessEyeControl(1.0f);
        player->ProcessEyebrowControl(1.0f);
    }
    EXPECT_EQ(copy.GetVariable("eye"), p.GetVariable("eye"));
    EXPECT_EQ(copy.GetVariable("brow"), p.GetVariable("brow"));
    EXPECT_FLOAT_EQ(copy.GetVariable("brow"), 4.0f);
}

TEST_F(EyeSection, BadEntriesAreReadSafely)
{
    // A blink without frames to run in: no blinking, one trace line.
    eyeControl(archive, "still", BlinkSpec{0, 8, 0.0f, 0.0f, 0.0f, true}, kTwoStretches);
    // A short edge reads its missing end as 0; an "edge" that is no array
    // has no edges.
    KVDWriterValue shortEdges = eyebrowControl(archive, "short", 5, FrameGraphSpec{});
    KVDWriterValue edge;
    edge[0u] = 7;
    shortEdges["edge"].add(edge);
    KVDWriterValue notArray = eyebrowControl(archive, "text", 5, kTwoStretches);
    notArray["edge"] = "edges";
    // Too many edges for the route search: skipped.
    FrameGraphSpec crowded;
    for (int i = 0; i <= MOrvelPlayer::MAX_GRAPH_EDGES; ++i)
        crowded.edges.push_back({2 * i, 2 * i + 1});
    eyebrowControl(archive, "crowded", 0, crowded);
    FrameGraphSpec joined{{{0, 10}}, {std::vector<int>(MOrvelPlayer::MAX_GRAPH_NODE_VALUES + 1, 3)}};
    eyeControl(archive, "joined", kNoBlink, joined);
    // Empty joins hold no value but cost every search step: counted too.
    FrameGraphSpec hollow{{{0, 10}}, std::vector<std::vector<int>>(MOrvelPlayer::MAX_GRAPH_NODES + 1)};
    eyeControl(archive, "hollow", kNoBlink, hollow);

    TraceCapture trace;
    MOrvelPlayer& p = open();
    EXPECT_TRUE(trace.has("eye still does not blink: blink frame count 0.000000\n"));
    EXPECT_TRUE(trace.has("control crowded skipped: more than 256 edges, 256 joins or 256 join values\n"));
    EXPECT_TRUE(trace.has("control joined skipped: more than 256 edges, 256 joins or 256 join values\n"));
    EXPECT_TRUE(trace.has("control hollow skipped: more than 256 edges, 256 joins or 256 join values\n"));
    ASSERT_EQ(p.GetEyeControls().size(), 1u);
    EXPECT_FALSE(p.GetEyeControls()[0].control->IsBlinkEnabled());
    ASSERT_EQ(p.GetEyebrowControls().size(), 2u);
    const auto& shortEdge = p.GetEyebrowControls()[0].control->GetGraph().GetEdges();
    ASSERT_EQ(shortEdge.size(), 1u);
    EXPECT_EQ(shortEdge[0].from, 7.0f);
    EXPECT_EQ(shortEdge[0].to, 0.0f);
    EXPECT_TRUE(p.GetEyebrowControls()[1].control->GetGraph().GetEdges().empty());

    // Every value reaches its target, by a jump where there is no route.
    for (const char* label : {"still", "short", "text", "crowded"})
        p.SetVariable(label, 3.0f, 10.0f, 0.0f);
    for (int i = 0; i < 30; ++i) {
        p.ProcessEyeControl(1.0f);
        p.ProcessEyebrowControl(1.0f);
    }
    EXPECT_EQ(p.GetVariable("still"), 3.0f);
    EXPECT_EQ(p.GetVariable("short"), 3.0f);
    EXPECT_EQ(p.GetVariable("text"), 3.0f);
    EXPECT_EQ(p.GetVariable("crowded"), 3.0f); // unbound: set at once
}

} // namespace
