// The diff sums of a step read each label's own diff tracks: a step of many
// clamps or stored variables over many diff tracks looks each label up once
// and adds each track at most twice (once for the variable, once for all the
// clamps that name it), where reading every track for every label would
// take their product.
#include <gtest/gtest.h>

#include <string>

#include "CharacterFixture.h"
#include "CharacterPlayerProbe.h"

namespace {

using TimelineDiffWork = CharacterTest;

// A key of value at 0 that lasts to frame 30.
void rampTrack(KVDWriterValue timeline, const std::string& label, float value)
{
    timelineTrack(timeline, label, {{0.0f, false, value, 0.0f}, {30.0f, true, 0.0f, 0.0f}});
}

TEST_F(TimelineDiffWork, ClampsOverDiffTracksOfOneLabelAddEachTrackTwice)
{
    const int clamps = 1000;
    const int tracks = 2000;
    for (int i = 0; i < clamps; ++i)
        clampControl(archive, 0, "lr", "ud", -1.0f, 1.0f);
    KVDWriterValue tl = timelineControl(archive, "tl", -1.0f, -1.0f, 60.0f, true);
    for (int i = 0; i < tracks; ++i)
        rampTrack(tl, "lr", 0.0001f);
    MOrvelPlayer& p = open();
    p.SetVariable("lr", 0.1f, 0.0f, 0.0f);
    p.SetVariable("ud", 0.2f, 0.0f, 0.0f);
    p.PlayTimeline("tl", 2);

    auto before = CharacterPlayerProbe::Work(p);
    p.CalcLayerFrameInfo(1.0f);
    auto work = CharacterPlayerProbe::Since(p, before);
    const std::uint64_t stored = p.GetVariableValues().size();
    // The index is built once after the play: one entry per track.
    EXPECT_EQ(work.indexed, std::uint64_t(tracks));
    EXPECT_EQ(work.lookups, stored + 2 * clamps);
    EXPECT_EQ(work.terms, std::uint64_t(2 * tracks));

    before = CharacterPlayerProbe::Work(p);
    p.CalcLayerFrameInfo(1.0f);
    work = CharacterPlayerProbe::Since(p, before);
    EXPECT_EQ(work.indexed, 0u);
    EXPECT_EQ(work.lookups, stored + 2 * clamps);
    EXPECT_EQ(work.terms, std::uint64_t(2 * tracks));
    // Reading every track for every label: (stored + 2 x clamps) x tracks,
    // about 4 million compares a step.
    EXPECT_LT(work.lookups + work.terms, (stored + 2 * clamps) * tracks / 500);
}

TEST_F(TimelineDiffWork, StoredVariablesOverDiffTracksAddEachTrackOnce)
{
    const int variables = 2000;
    const int tracks = 8000;
    KVDWriterValue tl = timelineControl(archive, "tl", 0.0f, 40.0f, 40.0f, true);
    for (int i = 0; i < tracks; ++i)
        rampTrack(tl, "v" + std::to_string(i % variables), 0.5f);
    MOrvelPlayer& p = open();
    for (int i = 0; i < variables; ++i)
        p.SetVariable(("v" + std::to_string(i)).c_str(), 1.0f, 0.0f, 0.0f);
    p.PlayTimeline("tl", 2);
    p.CalcLayerFrameInfo(1.0f);

    const auto before = CharacterPlayerProbe::Work(p);
    p.CalcLayerFrameInfo(1.0f);
    const auto work = CharacterPlayerProbe::Since(p, before);
    const std::uint64_t stored = p.GetVariableValues().size();
    EXPECT_EQ(work.indexed, 0u);
    EXPECT_EQ(work.lookups, stored);
    EXPECT_EQ(work.terms, std::uint64_t(tracks));
    // Four tracks of each variable add to it, one after the other.
    float expected = 1.0f;
    for (int k = 0; k < 4; ++k)
        expected += p.FindTimeline("tl")->tracks->at(0).value * 1.0f;
    EXPECT_EQ(applied("v0"), expected);
}

// Many timelines that end in the same step leave the playing list in one
// pass, and the index is rebuilt once for the step.
TEST_F(TimelineDiffWork, TimelinesThatEndTogetherAreRemovedAtOnce)
{
    const int timelines = 3000;
    for (int i = 0; i < timelines; ++i) {
        KVDWriterValue tl = timelineControl(archive, "t" + std::to_string(i), -1.0f, -1.0f, 2.0f, true);
        rampTrack(tl, "x", 0.25f);
    }
    MOrvelPlayer& p = open();
    p.SetVariable("x", 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < timelines; ++i)
        p.PlayTimeline(motion::string(("t" + std::to_string(i)).c_str()), 0x3);
    EXPECT_EQ(p.CountPlayingTimelines(), std::uint32_t(timelines));
    auto before = CharacterPlayerProbe::Work(p);
    p.CalcLayerFrameInfo(1.0f);
    auto work = CharacterPlayerProbe::Since(p, before);
    EXPECT_EQ(work.indexed, std::uint64_t(timelines));
    EXPECT_EQ(work.terms, std::uint64_t(timelines));
    p.CalcLayerFrameInfo(1.0f);
    EXPECT_EQ(p.CountPlayingTimelines(), 0u);
    before = CharacterPlayerProbe::Work(p);
    p.CalcLayerFrameInfo(1.0f);
    work = CharacterPlayerProbe::Since(p, before);
    EXPECT_EQ(work.indexed, 0u);
    EXPECT_EQ(work.terms, 0u);
    EXPECT_EQ(applied("x"), 0.0f);
}

} // namespace
