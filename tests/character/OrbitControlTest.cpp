#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CharacterFixture.h"
#include "support/TraceCapture.h"

namespace {

using OrbitControl = CharacterTest;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

TEST_F(OrbitControl, CyclesThroughItsValuesOneSliceEach)
{
    orbitControl(archive, "head", 40.0f, false, {1, 2, 3, 4});
    orbitControl(archive, "off", 40.0f, false, {1, 2}, false);
    MOrvelPlayer& p = open();
    ASSERT_EQ(p.GetOrbitControls().size(), 1u);
    for (int call = 1; call <= 45; ++call) {
        p.ProcessOrbitControl(1.0f);
        // 1 from call 1, then a new value every 10 frames, wrapping at 40.
        const float expected = static_cast<float>((call - 1) / 10 % 4 + 1);
        EXPECT_EQ(p.GetVariable("head"), expected) << "call " << call;
    }
    EXPECT_EQ(p.GetVariable("off"), 0.0f);

    // A step that skips slices commands only the slice it lands in.
    p.SetVariable("head", 0.0f, 0.0f, 0.0f);
    p.ProcessOrbitControl(25.0f); // time 4 -> 29: slice 2
    EXPECT_EQ(p.GetVariable("head"), 3.0f);
}

TEST_F(OrbitControl, TweenEasesOverTheRestOfTheSlice)
{
    orbitControl(archive, "sway", 40.0f, true, {1, 2, 3, 4});
    transitionControl(archive, "sway");
    MOrvelPlayer& p = open();
    for (int call = 1; call <= 40; ++call) {
        p.ProcessOrbitControl(1.0f);
        p.ProcessTransitionControl(1.0f);
        // Each value is commanded as its slice starts, over the 10 frames
        // left in it, so the variable rises by 0.1 a frame from 0.
        EXPECT_NEAR(p.GetVariable("sway"), 0.1f * call, 1e-4f) << "call " << call;
    }
    // Back to the first value over its whole slice.
    p.ProcessOrbitControl(1.0f);
    p.ProcessTransitionControl(1.0f);
    EXPECT_NEAR(p.GetVariable("sway"), 4.0f - 0.3f, 1e-4f);
}

TEST_F(OrbitControl, EntriesWithoutSlicesAreSkipped)
{
    orbitControl(archive, "empty", 40.0f, false, {});
    orbitControl(archive, "zero", 0.0f, false, {1, 2});
    orbitControl(archive, "negative", -40.0f, false, {1, 2});
    orbitControl(archive, "nan", kNaN, false, {1, 2});
    orbitControl(archive, "infinite", kInf, false, {1, 2});
    orbitControl(archive, "kept", 40.0f, false, {5});
    TraceCapture trace;
    MOrvelPlayer& p = open();
    ASSERT_EQ(p.GetOrbitControls().size(), 1u);
    EXPECT_EQ(p.GetOrbitControls()[0].label, "kept");
    EXPECT_TRUE(trace.has("orbit empty skipped: 0 values, interval 40.000000\n"));
    EXPECT_TRUE(trace.has("orbit zero skipped: 2 values, interval 0.000000\n"));
    EXPECT_TRUE(trace.has("orbit negative skipped: 2 values, interval -40.000000\n"));
    EXPECT_TRUE(trace.has("orbit nan skipped: 2 values, interval nan\n"));
    EXPECT_TRUE(trace.has("orbit infinite skipped: 2 values, interval inf\n"));
}

TEST_F(OrbitControl, TimeStaysInThePeriodForAnyStep)
{
    struct Case {
        float interval;
        float frames;
        float value; // after the first call and one call of frames
    };
    const Case cases[] = {
        {40.0f, -1.0f, 4.0f},    // back into the last slice
        {40.0f, -81.0f, 4.0f},   // several periods back
        {40.0f, 1e30f, 1.0f},    // fmod of a huge step: 0
        {40.0f, kNaN, 1.0f},     // no number: the time stays
        {40.0f, kInf, 1.0f},
        {40.0f, -1e-6f, 4.0f},   // wraps to just below 40
        {3e38f, -1.0f, 4.0f},    // 4 x time / interval overflows: last slice
    };
    for (const Case& c : cases) {
        ArchiveBuilder data;
        data.motion("chara", "idle", 60.0f);
        data.metadata("chara", "idle");
        orbitControl(data, "spin", c.interval, false, {1, 2, 3, 4});
        const std::vector<unsigned char> bytes = data.image();
        std::unique_ptr<KVDObject> chara = openArchive(bytes);
        MOrvelPlayer q(&resources, nullptr, chara.get(), 1);
        q.ProcessOrbitControl(0.0f);
        q.ProcessOrbitControl(c.frames);
        const float time = q.GetOrbitControls()[0].time;
        EXPECT_TRUE(time >= 0.0f && time < c.interval) << c.interval << " " << c.frames << ": " << time;
        EXPECT_EQ(q.GetVariable("spin"), c.value) << c.interval << " " << c.frames;
    }
}

TEST_F(OrbitControl, ACopyContinuesFromTheSourcesTime)
{
    orbitControl(archive, "head", 40.0f, false, {1, 2, 3, 4});
    MOrvelPlayer& p = open();
    for (int call = 0; call < 9; ++call)
        p.ProcessOrbitControl(1.0f);
    MOrvelPlayer copy(p);
    copy.ProcessOrbitControl(1.0f);
    EXPECT_EQ(copy.GetVariable("head"), 1.0f);
    copy.ProcessOrbitControl(1.0f);
    EXPECT_EQ(copy.GetVariable("head"), 2.0f);
}

} // namespace
