// Random characters of diff timelines (labels repeated within a timeline
// and across timelines, instant tracks, loops), clamps and variables under
// random plays, stops, fades, passes, skips, steps, diffs and copies: after
// every step each value the motion player was given equals, bit for bit,
// the value computed the plain way, which reads every track of every
// playing additive timeline for every label and clamp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CharacterFixture.h"

namespace {

using TimelineDiffRandom = CharacterTest;

// Only the two labels ending in "_lr" match the mirror pattern. The labels are drawn for tracks,
// clamps and variables alike, so they repeat within and across timelines.
const char* const kLabels[] = {"a_lr", "a_ud", "b", "c", "d_lr", "e"};
// This must equal the element count of kLabels, because pick(kLabelCount) indexes the array.
const int kLabelCount = 6;
const int kTimelines = 6;

// Copies the float's bytes into an integer so that comparisons are bit for bit. This tells −0 from
// +0 and catches any last-bit rounding difference.
std::uint32_t bitsOf(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Reference diff sum: for each playing timeline in list order that has bit 0x2 and tracks, it adds
// value × blendRatio of every non-empty, non-instant track with this label. Float addition is not
// associative, so a bitwise match also requires the player to add in this same order.
void plainTimelineDiffs(const MOrvelPlayer& p, const MOrvelPlayer::string& label, float* value)
{
    for (std::uint32_t i = 0; i < p.CountPlayingTimelines(); ++i) {
        const MOrvelPlayer::Timeline* timeline = p.FindTimeline(p.GetPlayingTimelineLabel(i));
        if (timeline == nullptr || (timeline->flags & 0x2) == 0 || timeline->tracks == nullptr)
            continue;
        for (const MOrvelPlayer::TimelineVariable& track : *timeline->tracks) {
            if (!track.frames.empty() && !track.instant && track.label == label)
                *value += track.value * timeline->blendRatio;
        }
    }
}

// Maps both values onto [−1, 1] within [min, max]. For example, with min −3 and max 5, a value of
// 1 gives x = 4/8 × 2 − 1 = 0. Type 0 with x = y = 1 gives g = 1 and k = 1/√2, so x = y ≈ 0.7071,
// r = 1, s = 1 and f = 1. Type 1 projects a point outside the unit circle onto it by angle. If
// either axis is 0, types 0 and 1 only clamp each axis, and other types pass values through.
void plainClamp(const MOrvelPlayer::ClampControl& clamp, float* lrValue, float* udValue)
{
    const float pi = 3.1415927f;
    const float range = clamp.max - clamp.min;
    float x = (*lrValue - clamp.min) / range * 2.0f - 1.0f;
    float y = (*udValue - clamp.min) / range * 2.0f - 1.0f;
    if (x != 0.0f && y != 0.0f) {
        if (clamp.type == 0) {
            x = std::min(std::max(x, -1.0f), 1.0f);
            y = std::min(std::max(y, -1.0f), 1.0f);
            float g = std::fabs(x / y);
            if (g > 1.0f)
                g = 1.0f / g;
            const float k = 1.0f / std::sqrt(g * g + 1.0f);
            x *= k;
            y *= k;
            const float r = std::sqrt(x * x + y * y);
            const float s = std::sin(r * pi / 2.0f) / r;
            const float c = std::cos(g * pi / 2.0f);
            const float f = (s - 1.0f) * (1.0f - c) + 1.0f;
            x *= f;
            y *= f;
        } else if (clamp.type == 1 && std::sqrt(x * x + y * y) > 1.0f) {
            const float a = std::atan2(y, x);
            x = std::cos(a);
            y = std::sin(a);
        }
    } else if (clamp.type == 0 || clamp.type == 1) {
        x = std::min(std::max(x, -1.0f), 1.0f);
        y = std::min(std::max(y, -1.0f), 1.0f);
    }
    *lrValue = (x + 1.0f) / 2.0f * range + clamp.min;
    *udValue = (y + 1.0f) / 2.0f * range + clamp.min;
}

// What a step hands the motion player, label by label (the last write wins).
std::map<MOrvelPlayer::string, float> plainApplied(MOrvelPlayer& p)
{
    std::map<MOrvelPlayer::string, float> applied;
    // Each stored variable gets its timeline diffs first, then its variable diffs, then the sign
    // flip when mirrored.
    for (const auto& entry : p.GetVariableValues()) {
        float value = entry.second;
        plainTimelineDiffs(p, entry.first, &value);
        p.AddVariableDiffs(entry.first, &value);
        if (p.IsMirroredVariable(entry.first))
            value = -value;
        applied[entry.first] = value;
    }
    // Clamps start again from the stored values, or 0 when a label is absent, not from the results
    // above. Their writes overwrite those entries.
    for (const MOrvelPlayer::ClampControl& clamp : p.GetClampControls()) {
        const auto& values = p.GetVariableValues();
        const auto lrFound = values.find(clamp.var_lr);
        const auto udFound = values.find(clamp.var_ud);
        float lr = lrFound != values.end() ? lrFound->second : 0.0f;
        float ud = udFound != values.end() ? udFound->second : 0.0f;
        plainTimelineDiffs(p, clamp.var_lr, &lr);
        plainTimelineDiffs(p, clamp.var_ud, &ud);
        p.AddVariableDiffs(clamp.var_lr, &lr);
        p.AddVariableDiffs(clamp.var_ud, &ud);
        plainClamp(clamp, &lr, &ud);
        // Only the lr axis is negated for mirroring; ud is written as clamped.
        if (p.IsMirroredVariable(clamp.var_lr))
            lr = -lr;
        applied[clamp.var_lr] = lr;
        applied[clamp.var_ud] = ud;
    }
    return applied;
}

void buildRandomCharacter(ArchiveBuilder& archive, std::mt19937& random)
{
    // pick takes the raw engine output modulo n, and real draws a fresh uniform float on each
    // call.
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto real = [&random](float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(random);
    };
    for (int i = 0; i < kLabelCount; ++i) {
        if (pick(2) == 0)
            transitionControl(archive, kLabels[i]);
    }
    if (pick(3) == 0)
        instantVariable(archive, kLabels[pick(kLabelCount)]);
    const int clamps = pick(5);
    const float ranges[][2] = {{-1.0f, 1.0f}, {0.0f, 2.0f}, {-3.0f, 5.0f}};
    for (int i = 0; i < clamps; ++i) {
        const float* range = ranges[pick(3)];
        // Types 0 to 2 are drawn, so some clamps take the pass-through path. lr and ud may be the
        // same label.
        clampControl(archive, pick(3), kLabels[pick(kLabelCount)], kLabels[pick(kLabelCount)], range[0], range[1]);
    }
    if (pick(2) == 0) {
        // The same pattern is added twice, so the mirror list holds a duplicate entry.
        mirrorMatch(archive, "_lr");
        mirrorMatch(archive, "_lr");
        archive.section("mirror") = true;
    }
    for (int t = 0; t < kTimelines; ++t) {
        const bool loops = pick(3) == 0;
        const float loopBegin = loops ? static_cast<float>(pick(10)) : -1.0f;
        // loopEnd lies 5 to 34 past a begin of 0 to 9, while the length is 5 to 54, so some loops
        // end beyond the timeline.
        const float loopEnd = loops ? loopBegin + 5.0f + static_cast<float>(pick(30)) : -1.0f;
        KVDWriterValue timeline = timelineControl(archive, "t" + std::to_string(t), loopBegin, loopEnd,
                                                  static_cast<float>(5 + pick(50)), pick(4) != 0);
        const int tracks = 1 + pick(8);
        for (int k = 0; k < tracks; ++k) {
            std::vector<TimelineKeySpec> keys;
            // From 0 to 4 keys. A track with none is empty, which plainTimelineDiffs skips. Key
            // times strictly increase by 1 to 15.
            const int frames = pick(5);
            float time = static_cast<float>(pick(5));
            for (int f = 0; f < frames; ++f) {
                keys.push_back({time, pick(4) == 0, real(-2.0f, 2.0f), real(-1.0f, 2.0f)});
                time += static_cast<float>(1 + pick(15));
            }
            timelineTrack(timeline, kLabels[pick(kLabelCount)], keys);
        }
    }
}

TEST_F(TimelineDiffRandom, EveryStepGivesWhatReadingEveryTrackGives)
{
    // The fixed seed makes every run identical, so the round and op printed on failure reproduce
    // it.
    std::mt19937 random(20261215);
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto real = [&random](float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(random);
    };
    // The 3 entries weight plays toward flags 0x3, and 5, 6 and 7 add bit 0x4.
    const std::int32_t playFlags[] = {0, 1, 2, 3, 5, 6, 7, 3, 3};
    // Includes a step of no frames, and 25, which crosses many keys and loop wraps.
    const float steps[] = {0.0f, 0.5f, 1.0f, 1.0f, 1.7f, 3.0f, 25.0f};
    int checkedValues = 0;
    for (int round = 0; round < 24; ++round) {
        archive = ArchiveBuilder();
        archive.motion("chara", "idle", 60.0f);
        archive.metadata("chara", "idle");
        buildRandomCharacter(archive, random);
        open();
        for (int op = 0; op < 160; ++op) {
            // The player is fetched again on each op because case 10 replaces it.
            MOrvelPlayer& p = *player;
            const MOrvelPlayer::string timeline(("t" + std::to_string(pick(kTimelines))).c_str());
            const MOrvelPlayer::string label(kLabels[pick(kLabelCount)]);
            switch (pick(16)) {
            case 0:
            case 1:
            case 2:
                p.PlayTimeline(timeline, playFlags[pick(9)]);
                break;
            case 3:
                // One stop in four passes an empty label.
                p.StopTimeline(pick(4) == 0 ? MOrvelPlayer::string() : timeline);
                break;
            case 4:
                p.FadeInTimeline(timeline, static_cast<float>(pick(20)), real(-1.0f, 1.0f));
                break;
            case 5:
                p.FadeOutTimeline(timeline, static_cast<float>(pick(20)), real(-1.0f, 1.0f));
                break;
            case 6:
                p.SetTimelineBlendRatio(timeline, real(0.0f, 1.5f), static_cast<float>(pick(10)), 0.0f, pick(2) == 0);
                break;
            case 7:
                switch (pick(3)) {
                case 0:
                    p.Pass();
                    break;
                case 1:
                    p.Skip();
                    break;
                default:
                    p.Step();
                    break;
                }
                break;
            case 8:
                p.SetVariable(label, real(-2.0f, 2.0f), static_cast<float>(pick(10)), 0.0f);
                break;
            case 9:
                p.SetVariableDiff(pick(2) == 0 ? "m0" : "m1", label.c_str(), real(-1.0f, 1.0f),
                                  static_cast<float>(pick(10)), 0.0f);
                break;
            case 10: {
                // The copy then becomes the player, so the checks that follow exercise the copy
                // constructor's state.
                std::unique_ptr<MOrvelPlayer> copy(new MOrvelPlayer(p));
                player = std::move(copy);
                break;
            }
            default:
                player->CalcLayerFrameInfo(steps[pick(7)]);
                for (const auto& expected : plainApplied(*player)) {
                    // Non-finite expectations are skipped, since they cannot be compared
                    // meaningfully.
                    if (!std::isfinite(expected.second))
                        continue;
                    ASSERT_EQ(bitsOf(applied(expected.first.c_str())), bitsOf(expected.second))
                        << "round " << round << " op " << op << " " << expected.first << " "
                        << applied(expected.first.c_str()) << " " << expected.second;
                    ++checkedValues;
                }
                for (const char* name : kLabels) {
                    // Starting from 0.25, every label is checked, including ones with no stored
                    // variable or clamp.
                    float indexed = 0.25f;
                    float plain = 0.25f;
                    player->AddTimelineDiffs(MOrvelPlayer::string(name), &indexed);
                    plainTimelineDiffs(*player, MOrvelPlayer::string(name), &plain);
                    ASSERT_EQ(bitsOf(indexed), bitsOf(plain)) << "round " << round << " op " << op << " " << name;
                }
                break;
            }
        }
    }
    // This guards against rounds that happen to compare almost nothing.
    EXPECT_GT(checkedValues, 5000);
}

} // namespace
