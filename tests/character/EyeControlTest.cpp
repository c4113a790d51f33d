#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "controls/OPEyeControl.h"
#include "controls/OPEyebrowControl.h"
#include "controls/OPGraph.h"
#include "foundation/XorShift128Random.h"

using namespace orvel;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

struct LineSpec {
    float from;
    float to;
};

OPGraph graphOf(const std::vector<LineSpec>& edges, const std::vector<std::vector<float>>& nodes)
{
    OPGraph graph;
    for (const LineSpec& edge : edges)
        graph.AddEdge(edge.from, edge.to);
    for (const std::vector<float>& values : nodes) {
        OPGraph::Node node;
        for (float value : values)
            node.push_back(value);
        graph.AddNode(node);
    }
    return graph;
}

// Edges [0, 10] and [20, 30] joined at {10, 20}.
OPGraph twoStretches()
{
    return graphOf({{0, 10}, {20, 30}}, {{10, 20}});
}

float step(OPEyebrowControl& control, float frames)
{
    float value = kNaN;
    control.Update(frames, &value);
    return value;
}

float step(OPEyeControl& control, float frames)
{
    float value = kNaN;
    control.Update(frames, &value);
    return value;
}

OPEyeControl::Param blinkParam(int begin, int end, float intervalMin, float intervalMax, float frameCount,
                               bool enabled = true)
{
    OPEyeControl::Param param;
    param.beginFrame = begin;
    param.endFrame = end;
    param.blinkIntervalMin = intervalMin;
    param.blinkIntervalMax = intervalMax;
    param.blinkFrameCount = frameCount;
    param.blinkEnabled = enabled ? 1.0f : 0.0f;
    param.graph = graphOf({{0, 100}}, {});
    return param;
}

TEST(EyeGraph, FindsTheFirstShortestRouteOrAJump)
{
    struct Case {
        const char* name;
        OPGraph graph;
        float from, to;
        std::vector<LineSpec> lines;
        float length;
    };
    const Case cases[] = {
        {"across one join", twoStretches(), 5, 25, {{5, 10}, {20, 25}}, 10},
        {"backward through a join beats forward through two",
         graphOf({{0, 10}, {20, 30}, {40, 50}}, {{10, 20}, {30, 40}, {0, 50}}), 5, 45, {{5, 0}, {50, 45}}, 10},
        {"one edge", twoStretches(), 8, 2, {{8, 2}}, 6},
        {"target on no edge", twoStretches(), 5, 15, {{15, 15}}, 0},
        {"start on no edge", twoStretches(), 15, 5, {{5, 5}}, 0},
        {"no join between the edges", graphOf({{0, 10}, {20, 30}}, {}), 5, 25, {{25, 25}}, 0},
        {"a join inside the start's edge", graphOf({{0, 10}, {20, 30}}, {{5, 20}}), 2, 25, {{2, 5}, {20, 25}}, 8},
        {"route of 99999 or more", graphOf({{0, 100000}, {200000, 300000}}, {{100000, 200000}}), 0, 200000,
         {{200000, 200000}}, 0},
        {"negative frames route like others", graphOf({{-5, -1}, {3, 9}}, {{-1, 3}}), -3, 5, {{-3, -1}, {3, 5}}, 4},
        {"a join value on no edge is a dead end", graphOf({{0, 10}, {20, 30}}, {{10, 15}, {10, 20}}), 5, 25,
         {{25, 25}}, 0},
    };
    for (const Case& c : cases) {
        OPGraph graph;
        graph.Assign(c.graph);
        OPGraph::LineList out;
        out.push_back(OPGraph::Line{-7, -7}); // replaced
        graph.FindPath(c.from, c.to, out);
        ASSERT_EQ(out.size(), c.lines.size()) << c.name;
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].from, c.lines[i].from) << c.name << " line " << i;
            EXPECT_EQ(out[i].to, c.lines[i].to) << c.name << " line " << i;
        }
        EXPECT_EQ(graph.GetPathLength(), c.length) << c.name;
    }
}

TEST(EyeGraph, SearchIsBoundedOnACrowdedGraph)
{
    // Every edge joins every other at both ends: many routes, ten passes.
    std::vector<LineSpec> edges;
    std::vector<float> ends;
    for (int i = 0; i < 40; ++i) {
        edges.push_back({10.0f * i, 10.0f * i + 5.0f});
        ends.push_back(10.0f * i);
        ends.push_back(10.0f * i + 5.0f);
    }
    OPGraph graph = graphOf(edges, {ends});
    OPGraph::LineList out;
    graph.FindPath(1.0f, 392.0f, out);
    EXPECT_LE(graph.GetPaths().size(), static_cast<std::size_t>(OPGraph::MAX_PASSES));
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back().to, 392.0f);
}

TEST(EyePathMotion, FollowsTheRouteAndJumpsAtTheJoin)
{
    OPEyebrowControl control(twoStretches(), 5.0f);
    control.PushCommand(25.0f, 10.0f, 1.0f, false);
    // The update that reaches the join also advances the next line.
    const float expected[] = {6, 7, 8, 9, 21, 22, 23, 24, 25};
    for (float value : expected) {
        EXPECT_FLOAT_EQ(step(control, 1.0f), value);
    }
    EXPECT_FALSE(control.IsAnimating());

    OPEyebrowControl fast(twoStretches(), 5.0f);
    fast.PushCommand(25.0f, 10.0f, 1.0f, false);
    EXPECT_EQ(step(fast, 5.0f), 25.0f);
    EXPECT_FALSE(fast.IsAnimating());

    // Off every edge: a jump at the next update.
    OPEyebrowControl off(twoStretches(), 5.0f);
    off.PushCommand(15.0f, 10.0f, 1.0f, false);
    EXPECT_EQ(step(off, 1.0f), 15.0f);
    EXPECT_FALSE(off.IsAnimating());
}

TEST(EyePathMotion, OneLineFollowsThePowerCurve)
{
    OPEyebrowControl control(twoStretches(), 0.0f);
    control.PushCommand(10.0f, 4.0f, 2.0f, false);
    for (int k = 1; k <= 4; ++k)
        EXPECT_NEAR(step(control, 1.0f), 10.0f * std::pow(k / 4.0f, 2.0f), 1e-4f) << k;
    EXPECT_FALSE(control.IsAnimating());
}

TEST(EyePathMotion, CrossingAWholeLineInOneUpdateKeepsANumber)
{
    // 0 -> 1, jump, 10 -> 20 (length 11) over 10 frames with power 2: 5
    // frames overshoot the first line to 2.75, so the distance counted on it
    // is 1 - 2.75 = -1.75. The next line starts from the eased progress
    // -sqrt(1.75 / 11) and moves by (0.5 - sqrt(1.75 / 11))^2 x 11 + 1.75.
    OPEyebrowControl control(graphOf({{0, 1}, {10, 20}}, {{1, 10}}), 0.0f);
    control.PushCommand(20.0f, 10.0f, 2.0f, false);
    float previous = step(control, 5.0f);
    EXPECT_NEAR(previous, 10.0f + std::pow(0.5f - std::sqrt(1.75f / 11.0f), 2.0f) * 11.0f + 1.75f, 1e-4f);
    EXPECT_TRUE(control.IsAnimating());
    for (int i = 0; i < 10; ++i) {
        const float value = step(control, 1.0f);
        ASSERT_TRUE(std::isfinite(value)) << i;
        EXPECT_GE(value, previous) << i;
        previous = value;
    }
    EXPECT_EQ(previous, 20.0f);
    EXPECT_FALSE(control.IsAnimating());
}

TEST(EyePathMotion, StepsThatAreNoNumberOrTooLarge)
{
    OPEyebrowControl control(twoStretches(), 5.0f);
    control.PushCommand(25.0f, 10.0f, 2.0f, false);
    EXPECT_EQ(step(control, kNaN), 5.0f); // starts the command, moves nothing
    EXPECT_TRUE(control.IsAnimating());
    EXPECT_EQ(step(control, kInf), 25.0f);
    EXPECT_FALSE(control.IsAnimating());

    // Negative steps ease backwards and keep a number.
    OPEyebrowControl back(twoStretches(), 5.0f);
    back.PushCommand(25.0f, 100.0f, 0.5f, false);
    step(back, 3.0f);
    for (float frames : {-1.0f, -50.0f, -1e30f})
        EXPECT_TRUE(std::isfinite(step(back, frames))) << frames;
    back.Skip();
    EXPECT_EQ(step(back, 1.0f), 25.0f);
}

TEST(EyePathMotion, PushAndSkipRules)
{
    // The route's own end again, longer than what is left: ignored.
    OPEyebrowControl control(twoStretches(), 5.0f);
    control.PushCommand(25.0f, 10.0f, 1.0f, false);
    EXPECT_FLOAT_EQ(step(control, 1.0f), 6.0f);
    control.PushCommand(25.0f, 50.0f, 1.0f, false);
    EXPECT_FLOAT_EQ(step(control, 1.0f), 7.0f);
    // Shorter: a new route from where the value is.
    // 7 -> 10 | 20 -> 25 over 1 frame: half a frame reaches the join with 1
    // to spare, which the next line does not get (it is counted back), while
    // the next line takes the half frame again.
    control.PushCommand(25.0f, 1.0f, 1.0f, false);
    EXPECT_FLOAT_EQ(step(control, 0.5f), 24.0f);
    // Duration 0 while queuing: at once, everything waiting dropped.
    control.PushCommand(2.0f, 5.0f, 1.0f, true);
    control.PushCommand(3.0f, 0.0f, 1.0f, true);
    EXPECT_FALSE(control.IsAnimating());
    EXPECT_EQ(step(control, 1.0f), 3.0f);

    // Skip: the last queued target, else the end of the running route.
    control.PushCommand(8.0f, 5.0f, 1.0f, true);
    control.PushCommand(28.0f, 5.0f, 1.0f, true);
    control.Skip();
    EXPECT_FALSE(control.IsAnimating());
    EXPECT_EQ(step(control, 1.0f), 28.0f);
    control.PushCommand(2.0f, 10.0f, 1.0f, false);
    step(control, 1.0f);
    control.Skip();
    EXPECT_EQ(step(control, 1.0f), 2.0f);
}

TEST(EyeBlink, BlinksOverItsFrameCountAndPausesAtTheInterval)
{
    OPEyeControl eye(blinkParam(0, 8, 5, 5, 10));
    const float expected[] = {0, 0, 0, 0, 2, 4, 6, 8, 6, 4, 2, 0, 0, 0, 0, 2};
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_FLOAT_EQ(step(eye, 1.0f), expected[i]) << "update " << i + 1;
}

TEST(EyeBlink, ThePauseIsDrawnFromTheSharedGenerator)
{
    seedSharedRandom(7u);
    OPEyeControl eye(blinkParam(0, 8, 3, 9, 10));
    XorShift128Random reference(7u);
    const float pause = 6.0f * reference.NextFloat() + 3.0f;
    int openUpdates = 0;
    while (step(eye, 1.0f) == 0.0f && openUpdates < 20)
        ++openUpdates;
    // The update in which the pause runs out already closes.
    EXPECT_EQ(openUpdates, static_cast<int>(std::ceil(pause)) - 1) << pause;
}

TEST(EyeBlink, OutputBlendsTheBlinkOverTheLookValue)
{
    struct Case {
        const char* name;
        OPEyeControl::Param param;
        float look;
        float closed; // the output once the blink has fully closed
    };
    const Case cases[] = {
        {"look inside the range", blinkParam(0, 8, 1, 1, 10), 4, 8},
        {"look outside the range", blinkParam(0, 8, 1, 1, 10), 20, 20},
        {"blink switched off", blinkParam(0, 8, 1, 1, 10, false), 4, 4},
        {"no frame count", blinkParam(0, 8, 1, 1, 0), 4, 4},
        {"negative frame count", blinkParam(0, 8, 1, 1, -3), 4, 4},
        {"frame count no number", blinkParam(0, 8, 1, 1, kNaN), 4, 4},
        {"empty range", blinkParam(6, 6, 1, 1, 10), 6, 6},
    };
    for (const Case& c : cases) {
        OPEyeControl eye(c.param);
        eye.PushCommand(c.look, 0.0f, 1.0f, false);
        // The pause of 1 runs out in the first update, which starts closing;
        // the fourth closes the eye fully.
        float value = kNaN;
        for (int i = 0; i < 4; ++i)
            value = step(eye, 1.0f);
        EXPECT_EQ(value, c.closed) << c.name;
        if (!eye.IsBlinkEnabled()) {
            EXPECT_EQ(eye.GetBlinkState(), OPEyeControl::BLINK_OPEN) << c.name;
        } else if (c.param.beginFrame != c.param.endFrame) {
            EXPECT_EQ(eye.GetBlinkState(), OPEyeControl::BLINK_CLOSED) << c.name;
        }
    }
}

TEST(EyeBlink, OneUpdateBlinksAtMostOnce)
{
    // Frames beyond the whole blink and a pause shorter than the frames.
    OPEyeControl eye(blinkParam(0, 8, 0.5f, 0.5f, 1));
    for (float frames : {1e30f, kInf, 3.0f, kNaN, -2.0f, 0.0f})
        EXPECT_TRUE(std::isfinite(step(eye, frames))) << frames;
}

TEST(EyeBlink, StateMovesTheLookNotTheBlink)
{
    OPEyeControl source(blinkParam(0, 8, 2, 2, 10));
    OPEyeControl target(blinkParam(0, 8, 100, 100, 10));
    source.PushCommand(60.0f, 10.0f, 1.0f, false);
    step(source, 3.0f); // blinking, and 3 frames into the look
    ASSERT_EQ(source.GetBlinkState(), OPEyeControl::BLINK_CLOSING);

    OPEyeControl::State state;
    source.SaveState(state);
    target.LoadState(state);
    EXPECT_TRUE(target.IsAnimating());
    EXPECT_EQ(target.GetBlinkState(), OPEyeControl::BLINK_OPEN);
    EXPECT_FLOAT_EQ(step(target, 1.0f), step(source, 1.0f));
    EXPECT_EQ(target.GetBlinkState(), OPEyeControl::BLINK_OPEN);
}

} // namespace
