/*
 * Checks how the motion player turns archive keyframes into its per-layer frame slots, using
 * archives built in memory with ArchiveBuilder. Each case registers the opened archive with a
 * resource manager and plays "idle" through playIdle. It then drives LoadKeyframe,
 * LoadKeyframeHeader, DecodeKeyframe, ResolveIcon and the variable-key and draw-order loaders
 * directly, on layers reached through MotionPlayerProbe. Slots are reused between loads, so
 * several cases load one keyframe, then another into the same slot, then the first again, and
 * expect equal results; this catches state that leaks from one keyframe into the next. Stdout is
 * captured around loads so that reports printed for damaged data are compared too.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "MotionPlayerFixture.h"
#include "kvd/KVDWriterValue.h"
#include "support/ScopedLocale.h"

namespace {

using Layer = MMotionPlayer::LayerInfo;
using Slot = MMotionPlayer::FrameInfo;

// A resource manager that counts icon lookups.
class CountingManager : public StubResourceManager {
public:
    // Counts each lookup, then hands the call to the MMotionResourceManager implementation, so
    // results are that class's and only the count is added; the ResolveIcon case reads the count
    // to tell which sources reached the registry.
    bool FindIcon(const char* source, const char* icon, IconInfo* out, KVDValue primaryRoot) override
    {
        ++iconLookups;
        return MMotionResourceManager::FindIcon(source, icon, out, primaryRoot);
    }
    // Starts at 0 for each manager; blank sources are expected to leave it there.
    int iconLookups = 0;
};

// Builds a KVD array of count consecutive floats starting at first. floats(32, 0) gives 0..31,
// which as mesh "bp" data is 16 (x, y) points ending at (30, 31); a different first makes each
// keyframe's points differ.
KVDWriterValue floats(int count, float first)
{
    KVDWriterValue array;
    array.toArray();
    for (int i = 0; i < count; ++i) {
        KVDWriterValue v;
        v = first + static_cast<float>(i);
        array.add(v);
    }
    return array;
}

// Plays "idle" of the archive on a new player registered with manager.
PlayerPtr playIdle(MMotionResourceManager& manager, KVDObject& archive, bool doubleColor = false)
{
    // The archive is registered before the player is made. The double colour flag is set before
    // Play, so every later decode sees it. The EXPECT makes a missing "idle" show up here rather
    // than as odd slot values.
    manager.RegisterArchive(&archive);
    PlayerPtr player = makePlayer(manager);
    player->SetDoubleColor(doubleColor);
    player->Play("idle", 0);
    EXPECT_TRUE(player->IsMotionPlaying());
    return player;
}

// Loads keyframe index of the given layer into frames[slot] and returns that slot by reference.
// The reference stays tied to the slot, so a later load into the same slot changes what an earlier
// returned reference shows.
Slot& load(MMotionPlayer& player, int layer, int index, int slot = 0)
{
    Layer& info = MotionPlayerProbe::Layer(player, layer);
    player.LoadKeyframe(info, info.frames[slot], info.frameList, index);
    return info.frames[slot];
}

TEST(MotionKeyframes, ColourBlockFollowsMaskBlendAndDoubleColour)
{
    ArchiveBuilder builder;
    builder.easing({easingSegment({0, 1}, {0, 1}, {0, 0})});
    builder.easing({easingSegment({0}, {0}, {0})}); // one knot: no usable curve
    MotionBuilder& idle = builder.motion("chara", "idle", 60.0f);
    LayerBuilder& obj = idle.layer("obj", LAYER_TYPE_OBJECT);
    obj.keyframe(0, 1);                                                  // 0: mask 0
    obj.keyframe(1, 1).blend(0);                                         // 1
    obj.keyframe(2, 1).blend(0).color(0x10203040u);                      // 2
    obj.keyframe(3, 1).colors(0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u).opacity(0x1FF); // 3
    obj.keyframe(4, 1).blend(0x20);                                      // 4: not a plain blend
    obj.keyframe(5, 1).blend(0x101).color(0xFF000080u);                  // 5: blend bits 0xF0 clear
    auto archive = openArchive(builder.image());

    // Expected slot fields for one keyframe index, compared after each load.
    struct Case {
        int index;
        std::int32_t blend;
        std::uint32_t colors[4];
        bool single, noColor;
        std::int32_t opacity;
    };
    // Colour expected wherever a keyframe has no colour block.
    const std::uint32_t N = NEUTRAL_COLOR;
    // Keyframe 0 has no colour block and gets blend 16. Keyframe 3 stored opacity 0x1FF and is
    // expected to read 0xFF. Its four distinct colours clear singleColor.
    const Case plain[] = {
        {0, 16, {N, N, N, N}, true, true, 255},
        {1, 0, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, true, true, 255},
        {2, 0, {0x10203040u, 0x10203040u, 0x10203040u, 0x10203040u}, true, false, 255},
        {3, 16, {0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u}, false, false, 0xFF},
        {4, 0x20, {N, N, N, N}, true, true, 255},
        {5, 0x101, {0xFF000080u, 0xFF000080u, 0xFF000080u, 0xFF000080u}, true, false, 255},
    };
    // Double colour halves red, green and blue of plain blends and marks them.
    const Case doubled[] = {
        {0, 16, {N, N, N, N}, true, true, 255},
        {1, 0x10, {0x7F7F7FFFu, 0x7F7F7FFFu, 0x7F7F7FFFu, 0x7F7F7FFFu}, true, true, 255},
        {2, 0x10, {0x08101840u, 0x08101840u, 0x08101840u, 0x08101840u}, true, false, 255},
        {3, 16, {0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u}, false, false, 0xFF},
        {4, 0x20, {N, N, N, N}, true, true, 255},
        {5, 0x111, {0x7F000080u, 0x7F000080u, 0x7F000080u, 0x7F000080u}, true, false, 255},
    };
    // Each pass gets a fresh manager and player, because playIdle sets the double colour flag
    // before Play. In the doubled table 0x10203040 becomes 0x08101840: red 0x10 to 0x08, green
    // 0x20 to 0x10, blue 0x30 to 0x18, alpha kept. Blend 0 becomes 0x10 and 0x101 becomes 0x111,
    // while keyframes 0, 3 and 4 match the plain table.
    for (bool doubleColor : {false, true}) {
        StubResourceManager manager;
        PlayerPtr player = playIdle(manager, *archive, doubleColor);
        for (const Case& c : doubleColor ? doubled : plain) {
            SCOPED_TRACE(testing::Message() << "keyframe " << c.index << (doubleColor ? " doubled" : ""));
            // Every index goes into slot 0, so each case also checks that nothing from the
            // previous keyframe in that slot survives.
            const Slot& slot = load(*player, 1, c.index);
            EXPECT_TRUE(slot.decoded);
            EXPECT_FALSE(slot.empty);
            EXPECT_EQ(slot.time, static_cast<float>(c.index));
            EXPECT_EQ(slot.blend, c.blend);
            EXPECT_EQ(std::vector<std::uint32_t>(slot.colors, slot.colors + 4),
                      std::vector<std::uint32_t>(c.colors, c.colors + 4));
            EXPECT_EQ(slot.singleColor, c.single);
            EXPECT_EQ(slot.noColor, c.noColor);
            EXPECT_EQ(slot.opacity, c.opacity);
            // Colour-only keyframes are expected to leave zoom at 1, with no coordinate curve or
            // path and an empty source name.
            EXPECT_EQ(slot.zoomX, 1.0f);
            EXPECT_EQ(slot.zoomY, 1.0f);
            EXPECT_TRUE(slot.coordCurve.empty() && slot.path.empty());
            EXPECT_STREQ(slot.src, "");
        }
    }
}

TEST(MotionKeyframes, TransformCurvesPathAndHeader)
{
    ArchiveBuilder builder;
    builder.easing({easingSegment({0, 1}, {0, 1}, {0, 0})});
    builder.easing({easingSegment({0}, {0}, {0})});
    MotionBuilder& idle = builder.motion("chara", "idle", 60.0f);
    LayerBuilder& node = idle.layer("node", LAYER_TYPE_NODE);
    // 0: holds; its curve bit is set but only interpolating frames read curves.
    KeyframeBuilder& hold = node.keyframe(0, 2).angle(30.0f).zoom(2.0f, 3.0f);
    // ccc 0 names a usable easing and ti asks for stepping, yet keyframe type 2 holds, so both are
    // expected to be ignored.
    hold.content()["ccc"] = 0;
    hold.content()["ti"] = 4;
    hold.content()["fx"] = true;
    hold.content()["fy"] = true;
    hold.mask(0x800 | 0x4000000 | 0x4);
    // 1: interpolates: a good curve, one past the list, a one-knot one, and
    // a path whose arrays describe no whole segment.
    KeyframeBuilder& tween = node.keyframe(10, 3).coord(1.0f, 2.0f, 3.0f).slant(0.5f, 0.25f).origin(4, 5);
    // Easing references: ccc 0 is the straight line, occ 7 lies past the two easings in the
    // archive, and acc 1 is the one-knot easing.
    tween.content()["ccc"] = 0;
    tween.content()["occ"] = 7;
    tween.content()["acc"] = 1;
    tween.content()["ti"] = 4;
    // Path arrays of unequal length: four x values, two y values, two times and one segment.
    KVDWriterValue& cp = tween.content()["cp"];
    cp["x"] = floatArray({0, 1, 3, 4});
    cp["y"] = floatArray({0, 1});
    cp["t"] = floatArray({0, 10});
    cp["s"].toArray();
    cp["s"].add(easingSegment({0, 1}, {0, 1}, {0, 0}));
    tween.mask(0x800 | 0x8000 | 0x1000 | 0x10000 | 0x4000000);
    node.keyframe(20, 0); // 2: empty
    node.keyframe(30, 1).action("wave");
    auto archive = openArchive(builder.image());
    StubResourceManager manager;
    PlayerPtr player = playIdle(manager, *archive);

    // Checked before the next load, since t below refers to the same frames[0].
    const Slot& h = load(*player, 1, 0);
    EXPECT_FALSE(h.interpolating);
    EXPECT_TRUE(h.coordCurve.empty());
    // Type 2 holds, so the stored ti of 4 reads as 0.
    EXPECT_EQ(h.ti, 0);
    EXPECT_TRUE(h.flipX && h.flipY); // 0x4 alone reads both
    EXPECT_EQ(h.angle, 30.0f);
    EXPECT_EQ(h.zoomX, 2.0f);
    EXPECT_EQ(h.zoomY, 3.0f);

    // t and h are the same slot; from here on h shows keyframe 1.
    const Slot& t = load(*player, 1, 1);
    EXPECT_TRUE(t.interpolating);
    EXPECT_EQ(t.ti, 4);
    EXPECT_FALSE(t.coordCurve.empty());
    // The linear easing from (0, 0) to (1, 1) maps 0.25 to 0.25.
    EXPECT_FLOAT_EQ(t.coordCurve.progressAt(0.25f), 0.25f);
    // Hostile references evaluate as none, without reading outside.
    EXPECT_TRUE(t.opacityCurve.empty());
    EXPECT_TRUE(t.angleCurve.empty());
    // An empty curve passes progress through unchanged: 0.5 gives 0.5.
    EXPECT_EQ(t.angleCurve.progressAt(0.5f), 0.5f);
    EXPECT_TRUE(t.path.empty());
    // An empty path evaluates to x = 0.
    EXPECT_EQ(t.path.pointAt(0.5f).x, 0.0f);
    EXPECT_EQ(std::vector<float>(t.coord, t.coord + 3), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(t.slantX, 0.5f);
    EXPECT_EQ(t.slantY, 0.25f);
    EXPECT_EQ(t.ox, 4.0f);
    EXPECT_EQ(t.oy, 5.0f);
    EXPECT_FALSE(t.flipX); // the slot held keyframe 0 before: nothing shows through

    // An empty keyframe still counts as decoded, and it has no curves.
    const Slot& e = load(*player, 1, 2);
    EXPECT_TRUE(e.empty);
    EXPECT_TRUE(e.decoded);
    EXPECT_TRUE(e.coordCurve.empty());

    // A decoded slot is not decoded again until its next header load.
    Layer& layer = MotionPlayerProbe::Layer(*player, 1);
    // The 99 written after this load survives the second decode. That is only possible if
    // DecodeKeyframe returns without reading the content again while decoded is set.
    load(*player, 1, 0);
    layer.frames[0].angle = 99.0f;
    player->DecodeKeyframe(layer, layer.frames[0], layer.frameList);
    EXPECT_EQ(layer.frames[0].angle, 99.0f);

    // The header alone carries the action; the content waits.
    player->LoadKeyframeHeader(layer, layer.frames[1], layer.frameList, 3);
    EXPECT_FALSE(layer.frames[1].decoded);
    // The mask the header gives for a keyframe built with only an action.
    EXPECT_EQ(layer.frames[1].mask, 0x40000u);
    EXPECT_STREQ(layer.frames[1].act, "wave");
    EXPECT_EQ(layer.frames[1].time, 30.0f);
}

TEST(MotionKeyframes, HeadersReadAgainAsTheArchiveHoldsThem)
{
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", 60.0f);
    LayerBuilder& node = idle.layer("node", LAYER_TYPE_NODE);
    node.keyframe(0, 3).coord(1.0f, 2.0f, 3.0f);               // 0: clean
    node.keyframe(10, 2).node()["time"] = "ten";               // 1: a time that is no number
    node.keyframe(20, 1).angle(5.0f).action("wave");           // 2: an action
    node.keyframe(30, 3).content()["mask"] = "all";            // 3: a mask that is no number
    node.keyframe(40, 0);                                      // 4: empty
    node.keyframe(50, 1).node()["content"] = 7;                // 5: content no object
    auto archive = openArchive(builder.image());
    StubResourceManager manager;
    PlayerPtr player = playIdle(manager, *archive);

    // A copy of the slot fields taken at once, because the next load into the same slot overwrites
    // them.
    struct Read {
        std::string reports;
        float time;
        bool empty;
        bool interpolating;
        std::uint32_t mask;
        std::string act;
        KVDValue content;
        float coord0;
    };
    // Loads into slot 1 with stdout captured, so reports printed for damaged headers become part
    // of the compared value. A null act is turned into "-" so it compares as a string.
    const auto read = [&](int index) {
        testing::internal::CaptureStdout();
        const Slot& slot = load(*player, 1, index, 1);
        const std::string reports = testing::internal::GetCapturedStdout();
        return Read{reports,      slot.time, slot.empty,   slot.interpolating, slot.mask,
                    slot.act != nullptr ? slot.act : "-", slot.content, slot.coord[0]};
    };
    // Each header read twice, a loaded slot between, so that nothing kept
    // from the first read may differ from the archive; the damaged ones
    // report at every read.
    for (int index = 0; index < 6; ++index) {
        SCOPED_TRACE(index);
        const Read first = read(index);
        // The next index, wrapping 5 to 0, goes into the same slot between the two reads, so the
        // second read starts from another keyframe's leftovers.
        load(*player, 1, (index + 1) % 6, 1);
        const Read second = read(index);
        EXPECT_EQ(second.reports, first.reports);
        EXPECT_EQ(second.time, first.time);
        EXPECT_EQ(second.empty, first.empty);
        EXPECT_EQ(second.interpolating, first.interpolating);
        EXPECT_EQ(second.mask, first.mask);
        EXPECT_EQ(second.act, first.act);
        EXPECT_EQ(second.content, first.content);
        EXPECT_EQ(second.coord0, first.coord0);
        // Keyframes 0, 2 and 4 (clean, action, empty) are quiet. Keyframes 1, 3 and 5, with a
        // non-numeric time or mask or non-object content, report on every read.
        EXPECT_EQ(first.reports.empty(), index == 0 || index == 2 || index == 4) << first.reports;
    }
    // Reads after the loop still give the archive's values: keyframe 2's action and keyframe 0's
    // first coordinate. Type 3 makes keyframe 0 interpolate.
    EXPECT_EQ(read(2).act, "wave");
    EXPECT_EQ(read(0).coord0, 1.0f);
    EXPECT_TRUE(read(0).interpolating);
}

// What a decode leaves in a slot, mesh points included.
struct Decoded {
    // Captured stdout of the decode; comparing it means a report must repeat on every decode.
    std::string reports;
    std::string src, icon;
    std::vector<std::uint32_t> colors;
    std::vector<float> values; // coord, origin, angle, zoom, slant, blend parameter
    std::vector<int> ints;     // opacity, blend, ti, single colour, no colour, flips
    bool curved;
    std::vector<float> points;

    // Equality over every field, so one EXPECT_EQ compares two whole decodes.
    bool operator==(const Decoded& other) const
    {
        return reports == other.reports && src == other.src && icon == other.icon && colors == other.colors &&
               values == other.values && ints == other.ints && curved == other.curved && points == other.points;
    }
};

// Printer for failure messages. It shows values and ints in full, but only the first colour (in
// hex, with decimal restored afterwards) and the number of point coordinates.
std::ostream& operator<<(std::ostream& out, const Decoded& d)
{
    out << "reports '" << d.reports << "' values";
    for (float v : d.values)
        out << ' ' << v;
    out << " ints";
    for (int v : d.ints)
        out << ' ' << v;
    return out << " colors " << std::hex << d.colors[0] << std::dec << " points " << d.points.size();
}

// Loads keyframe index into slot 1 with stdout captured and flattens what the slot holds. Null
// names become "-", and mesh points are laid out as x, y pairs.
Decoded decodeOf(MMotionPlayer& player, int layer, int index)
{
    testing::internal::CaptureStdout();
    const Slot& slot = load(player, layer, index, 1);
    Decoded d;
    d.reports = testing::internal::GetCapturedStdout();
    d.src = slot.src != nullptr ? slot.src : "-";
    d.icon = slot.icon != nullptr ? slot.icon : "-";
    d.colors.assign(slot.colors, slot.colors + 4);
    d.values = {slot.coord[0], slot.coord[1], slot.coord[2], slot.ox,     slot.oy,   slot.angle,
                slot.zoomX,    slot.zoomY,    slot.slantX,   slot.slantY, slot.blendParam};
    // The bools singleColor, noColor and the flips are stored as 0 or 1.
    d.ints = {slot.opacity, slot.blend, slot.ti, slot.singleColor, slot.noColor, slot.flipX, slot.flipY};
    // True when the slot has an angle curve or its mesh record has a curve.
    d.curved = !slot.angleCurve.empty() || !slot.meshKey->curve.empty();
    for (const Vec2f& p : slot.meshKey->points) {
        d.points.push_back(p.x);
        d.points.push_back(p.y);
    }
    return d;
}

TEST(MotionKeyframes, ContentDecodedAgainAsTheArchiveHoldsIt)
{
    ArchiveBuilder builder;
    builder.easing({easingSegment({0, 1}, {0, 1}, {0, 0})});
    MotionBuilder& idle = builder.motion("chara", "idle", 60.0f);
    LayerBuilder& obj = idle.layer("obj", LAYER_TYPE_OBJECT);
    // A mesh-transform object with division 4, so its slots carry a mesh record.
    obj.node()["meshTransform"] = 1;
    obj.node()["meshDivision"] = 4;
    obj.node()["meshSyncChildMask"] = 0;
    obj.node()["meshCombine"] = false;
    obj.transformOrder(0, 1, 2, 3);
    // Builds a type 3 keyframe that sets every field. The mesh curve entry is cleared, so only
    // keyframe 4 sets one. Points, when wanted, start at the keyframe's time, so no two keyframes
    // share point values.
    const auto full = [&obj](float time, bool points = true) -> KeyframeBuilder& {
        KeyframeBuilder& frame = obj.keyframe(time, 3).source("sheet", "part").coord(1.0f, 2.0f, 3.0f);
        frame.origin(4, 5).angle(30.0f).zoom(2.0f, 3.0f).slant(0.5f, 0.25f).flip(true, false).opacity(0x80);
        frame.colors(0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u).ti(2);
        KVDWriterValue& mesh = frame.content()["mesh"];
        mesh["cc"].clear();
        if (points)
            mesh["bp"] = floats(32, time);
        return frame.mask(0x2000000);
    };
    full(0);                                         // 0: plain values
    full(10).curve("acc", 0);                        // 1: an angle curve
    full(20).content()["angle"] = "steep";           // 2: an angle that is no number
    full(30, false);                                 // 3: a mesh record without points
    full(40).content()["mesh"]["cc"] = 0;            // 4: a mesh curve
    // No mesh bit in this mask, so no points are expected.
    obj.keyframe(50, 3).blend(0).color(0x10203040u); // 5: a plain blend, no mesh
    auto archive = openArchive(builder.image());
    StubResourceManager manager;
    PlayerPtr player = playIdle(manager, *archive);

    // Each keyframe decoded twice, another one between, so that nothing kept
    // from the first decode may differ from the archive; the damaged one
    // reports at every decode.
    for (int index = 0; index < 6; ++index) {
        SCOPED_TRACE(index);
        const Decoded first = decodeOf(*player, 1, index);
        // A different keyframe is decoded into slot 1 between the two decodes of index.
        decodeOf(*player, 1, (index + 1) % 6);
        EXPECT_EQ(decodeOf(*player, 1, index), first);
        // Only keyframe 2, whose angle is a string, reports.
        EXPECT_EQ(first.reports.empty(), index != 2) << first.reports;
        // 32 coordinates (16 points) are expected, except where no points were written (3) or no
        // mesh record exists (5).
        EXPECT_EQ(first.points.size(), index == 3 || index == 5 ? 0u : 32u);
        // Keyframe 1 has an angle curve and keyframe 4 a mesh curve.
        EXPECT_EQ(first.curved, index == 1 || index == 4);
    }
    // Only the quiet keyframes of plain values were kept.
    EXPECT_EQ(MotionPlayerProbe::KeptContents(*player), 3u);
    const Decoded plain = decodeOf(*player, 1, 0);
    EXPECT_EQ(plain.src, "sheet");
    // Order: coord 1, 2, 3; origin 4, 5; angle 30; zoom 2, 3; slant 0.5, 0.25; blend parameter 0.
    EXPECT_EQ(plain.values, (std::vector<float>{1, 2, 3, 4, 5, 30, 2, 3, 0.5f, 0.25f, 0}));
    // Opacity 0x80, default blend 16 and ti 2. Four distinct colours set neither single nor no
    // colour; flipX is set and flipY clear.
    EXPECT_EQ(plain.ints, (std::vector<int>{0x80, 16, 2, 0, 0, 1, 0}));
    // floats(32, 0) ends at 31.
    EXPECT_EQ(plain.points[31], 31.0f);

    // Colours follow the player tree's double colour as it is at the decode.
    player->SetDoubleColor(true);
    const Decoded doubled = decodeOf(*player, 1, 5);
    // Keyframe 5's 0x10203040 has red, green and blue halved with alpha kept, and blend 0 is
    // marked as 0x10, as in the colour case's doubled table.
    EXPECT_EQ(doubled.colors[0], 0x08101840u);
    EXPECT_EQ(doubled.ints[1], 0x10);
    player->SetDoubleColor(false);
    // With the flag off again, the next decode gives the stored colour back, so no doubled result
    // is kept.
    EXPECT_EQ(decodeOf(*player, 1, 5).colors[0], 0x10203040u);
}

TEST(MotionKeyframes, PerTypeRecordsStartFromTheirDefaults)
{
    ArchiveBuilder builder;
    builder.easing({easingSegment({0, 1}, {0, 1}, {0, 0})});
    MotionBuilder& idle = builder.motion("chara", "idle", 60.0f);
    LayerBuilder& spark = idle.layer("spark", LAYER_TYPE_PARTICLE);
    // vmin is written, yet the key is expected to hold its default 0 under this inner mask. zmin
    // is never written and is expected at 1.
    KeyframeBuilder& p0 = spark.keyframe(0, 1).mask(0x100000);
    p0.content()["prt"]["mask"] = 0x1 | 0x2 | 0x20;
    p0.content()["prt"]["trigger"] = 2;
    p0.content()["prt"]["fmin"] = 2.0f;
    p0.content()["prt"]["fmax"] = 3.0f;
    p0.content()["prt"]["range"] = 7.0f;
    p0.content()["prt"]["vmin"] = 9.0f; // not announced by the inner mask
    // Type 1 with inner mask 0, loaded into the same slot after p0.
    spark.keyframe(1, 1).mask(0x100000).content()["prt"]["mask"] = 0;

    LayerBuilder& inner = idle.layer("inner", LAYER_TYPE_MOTION);
    KeyframeBuilder& m0 = inner.keyframe(0, 1).mask(0x80000);
    KVDWriterValue& motion = m0.content()["motion"];
    // With this inner mask the key is expected to hold flags 0 although 5 is written, while dt,
    // dtgt and timeOffset take their written values.
    motion["mask"] = 0x2 | 0x10;
    motion["flags"] = 5;
    motion["dt"] = 3;
    motion["dtgt"] = "face";
    motion["timeOffset"] = 1.5f;

    LayerBuilder& stencil = idle.layer("stencil", LAYER_TYPE_STENCIL_COMPOSITE);
    KeyframeBuilder& s0 = stencil.keyframe(0, 1).mask(0x20000000);
    KVDWriterValue& stc = s0.content()["stc"];
    stc["wrv"] = true;
    // wcc 0 names the archive's only easing and is expected as a non-empty curve.
    stc["wcc"] = 0;
    stc["wrt"] = 0.25f;
    stc["wsf"] = 0.5f;
    // No stencil record here: present is false and there is no curve, even though keyframe 0
    // filled the slot before.
    stencil.keyframe(1, 1);

    LayerBuilder& mesh = idle.layer("mesh", LAYER_TYPE_OBJECT);
    mesh.node()["meshTransform"] = 1;
    mesh.node()["meshSyncChildMask"] = 0;
    mesh.node()["meshDivision"] = 4;
    mesh.node()["meshCombine"] = false;
    // This layer is an object, and the particle bit in its mask yields no particle record: typeKey
    // stays null.
    KeyframeBuilder& k0 = mesh.keyframe(0, 3).mask(0x2000000 | 0x100000); // no particle record here
    k0.content()["mesh"]["cc"] = 0;
    k0.content()["mesh"]["bp"] = floats(32, 0.0f);
    mesh.keyframe(1, 1);
    auto archive = openArchive(builder.image());
    StubResourceManager manager;
    PlayerPtr player = playIdle(manager, *archive);

    using ParticleKey = MMotionPlayer::ParticleKey;
    // typeKey is cast to the record type that matches the layer's type.
    const auto& p = *static_cast<const ParticleKey*>(load(*player, 1, 0).typeKey);
    EXPECT_EQ(p.trigger, 2);
    EXPECT_EQ(p.fmin, 2.0f);
    EXPECT_EQ(p.fmax, 3.0f);
    EXPECT_EQ(p.range, 7.0f);
    EXPECT_EQ(p.vmin, 0.0f);
    EXPECT_EQ(p.zmin, 1.0f);
    // Inner mask 0 in the same slot: the defaults, not the previous keyframe.
    const auto& q = *static_cast<const ParticleKey*>(load(*player, 1, 1).typeKey);
    EXPECT_EQ(q.trigger, 0);
    EXPECT_EQ(q.fmin, 10.0f);
    EXPECT_EQ(q.fmax, 10.0f);
    EXPECT_EQ(q.zmin, 1.0f);
    EXPECT_EQ(q.zmax, 1.0f);
    EXPECT_EQ(q.range, 0.0f);

    const auto& m = *static_cast<const MMotionPlayer::MotionKey*>(load(*player, 2, 0).typeKey);
    EXPECT_EQ(m.flags, 0);
    EXPECT_EQ(m.dt, 3);
    EXPECT_STREQ(m.dtgt, "face");
    EXPECT_EQ(m.timeOffset, 1.5f);
    EXPECT_FALSE(m.docmpl);

    using StencilKey = MMotionPlayer::StencilKey;
    const auto& s = *static_cast<const StencilKey*>(load(*player, 3, 0).typeKey);
    EXPECT_TRUE(s.present && s.wrv);
    EXPECT_FALSE(s.wcc.empty());
    EXPECT_EQ(s.wrt, 0.25f);
    EXPECT_EQ(s.wsf, 0.5f);
    const auto& s1 = *static_cast<const StencilKey*>(load(*player, 3, 1).typeKey);
    EXPECT_FALSE(s1.present);
    EXPECT_TRUE(s1.wcc.empty());

    const Slot& withMesh = load(*player, 4, 0);
    ASSERT_NE(withMesh.meshKey, nullptr);
    EXPECT_EQ(withMesh.typeKey, nullptr);
    // 32 floats make 16 points; point 15 takes floats 30 and 31.
    ASSERT_EQ(withMesh.meshKey->points.size(), 16u);
    EXPECT_EQ(withMesh.meshKey->points[15].x, 30.0f);
    EXPECT_EQ(withMesh.meshKey->points[15].y, 31.0f);
    EXPECT_FALSE(withMesh.meshKey->curve.empty());
    // A type 1 keyframe without mesh data, loaded into the same slot, is expected to leave the
    // mesh record with its points and curve emptied.
    const Slot& without = load(*player, 4, 1);
    EXPECT_TRUE(without.meshKey->points.empty());
    EXPECT_TRUE(without.meshKey->curve.empty());
}

// A blank icon's numbers read as in the C locale whatever the host's locale.
TEST(MotionKeyframes, ABlankIconReadsItsNumbersAlikeInEveryLocale)
{
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", 60.0f);
    LayerBuilder& icon = idle.layer("icon", LAYER_TYPE_ICON);
    // Width 64, height 32, origin 8.5 and -0.25.
    icon.keyframe(0, 1).source("blank", "64:32:8.5:-0.25");
    // 2,5 stops at the comma. 0x1p-2 is a hex float, 1 times 2 to the -2, which is 0.25.
    icon.keyframe(1, 1).source("blank", "16:8:2,5:0x1p-2");
    auto archive = openArchive(builder.image());
    CountingManager manager;
    PlayerPtr player = playIdle(manager, *archive);
    Layer& layer = MotionPlayerProbe::Layer(*player, 1);
    const auto& info = layer.source.info;
    // Each host locale is set in turn; ASSERT stops the case if one cannot be set.
    for (const HostLocale& locale : HOST_LOCALES) {
        SCOPED_TRACE(locale.name);
        ScopedLocale host;
        ASSERT_TRUE(host.set(locale.category, locale.name));
        // Resolved again under each locale, so the same values must come out every time.
        player->ResolveIcon(layer, layer.source, load(*player, 1, 0));
        EXPECT_EQ(info.width, 64);
        EXPECT_EQ(info.originX, 8.5f);
        EXPECT_EQ(info.originY, -0.25f);
        // A comma ends the number, as it does in the C locale.
        player->ResolveIcon(layer, layer.source, load(*player, 1, 1));
        EXPECT_EQ(info.width, 16);
        EXPECT_EQ(info.originX, 2.0f);
        EXPECT_EQ(info.originY, 0.25f);
    }
}

TEST(MotionKeyframes, ResolveIconAsksTheRegistryOnlyForChangedNamedSources)
{
    ArchiveBuilder builder;
    // A 1 x 1 RGBA texture and an icon "eye" whose numbers are expected to show as left 1, width 3
    // and originY 0.25.
    builder.source("face", textureNode(1, 1, "RGBA8", std::vector<unsigned char>(4, 0)));
    builder.icon("face", "eye", 1, 2, 3, 4, 0.5f, 0.25f);
    MotionBuilder& idle = builder.motion("chara", "idle", 60.0f);
    LayerBuilder& icon = idle.layer("icon", LAYER_TYPE_ICON);
    icon.keyframe(0, 1).source("blank", "64:32:8:4");
    icon.keyframe(1, 1).source("face", "eye");
    icon.keyframe(2, 1).source("face", "eye");
    // Spaces around the numbers and no origin fields.
    icon.keyframe(3, 1).source("blank", " 7 : 5");
    // Three mesh layers, 2, 3 and 4, each with a 30 x 10 blank source and a different division.
    for (int division : {4, -3, 0x7FFFFFFF}) {
        LayerBuilder& mesh = idle.layer("mesh" + std::to_string(division), LAYER_TYPE_OBJECT);
        mesh.node()["meshTransform"] = 1;
        mesh.node()["meshSyncChildMask"] = 0;
        mesh.node()["meshDivision"] = division;
        mesh.node()["meshCombine"] = false;
        mesh.keyframe(0, 1).source("blank", "30:10:0:0");
    }
    auto archive = openArchive(builder.image());
    CountingManager manager;
    PlayerPtr player = playIdle(manager, *archive);

    Layer& layer = MotionPlayerProbe::Layer(*player, 1);
    const auto& info = layer.source.info;
    // A blank source is parsed from its text alone: valid, blank, resolution 1, attr 0 and no
    // registry lookup.
    player->ResolveIcon(layer, layer.source, load(*player, 1, 0));
    EXPECT_TRUE(layer.source.valid && layer.source.blank);
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(info.height, 32);
    EXPECT_EQ(info.originX, 8.0f);
    EXPECT_EQ(info.originY, 4.0f);
    EXPECT_EQ(info.resolution, 1.0f);
    EXPECT_EQ(info.attr, 0);
    EXPECT_EQ(manager.iconLookups, 0);

    // The first named source costs one lookup.
    player->ResolveIcon(layer, layer.source, load(*player, 1, 1));
    EXPECT_EQ(manager.iconLookups, 1);
    EXPECT_TRUE(layer.source.valid);
    EXPECT_FALSE(layer.source.blank);
    EXPECT_EQ(info.left, 1);
    EXPECT_EQ(info.width, 3);
    EXPECT_EQ(info.originY, 0.25f);
    // The same names again (other texts, equal strings): nothing to do.
    player->ResolveIcon(layer, layer.source, load(*player, 1, 2));
    EXPECT_EQ(manager.iconLookups, 1);
    // Missing pieces count as 0.
    player->ResolveIcon(layer, layer.source, load(*player, 1, 3));
    EXPECT_EQ(info.width, 7);
    EXPECT_EQ(info.height, 5);
    EXPECT_EQ(info.originX, 0.0f);
    EXPECT_EQ(manager.iconLookups, 1);

    // The mesh grid: 4 subdivisions split 3 : 1; a negative division and
    // one too large for the grid are brought into 1..1024 first.
    struct Case {
        int layer;
        int countX, countY;
    };
    // 30 x 10 is 3 : 1, and each expected count is one more than its share. Division 4 gives 3 and
    // 1, so counts 4 and 2. 0x7FFFFFFF is brought to 1024, giving 768 and 256, so counts 769 and
    // 257. -3 gives counts 2 and 2.
    for (const Case& c : {Case{2, 4, 2}, Case{3, 2, 2}, Case{4, 769, 257}}) {
        Layer& mesh = MotionPlayerProbe::Layer(*player, c.layer);
        player->ResolveIcon(mesh, mesh.source, load(*player, c.layer, 0));
        ASSERT_NE(mesh.meshData, nullptr);
        // The label tells the three layers apart on failure.
        EXPECT_EQ(mesh.meshData->bezier->countX, c.countX) << mesh.label;
        EXPECT_EQ(mesh.meshData->bezier->countY, c.countY) << mesh.label;
        EXPECT_FALSE(mesh.meshData->bezier->factorX.empty());
    }
}

TEST(MotionKeyframes, VariableKeysAndDrawOrder)
{
    ArchiveBuilder builder;
    builder.easing({easingSegment({0, 1}, {0, 1}, {0, 0})});
    MotionBuilder& idle = builder.motion("chara", "idle", 60.0f);
    for (const char* label : {"a", "b", "c"})
        idle.layer(label, LAYER_TYPE_NODE);
    // Read as the layers it names, each once at its first entry.
    idle.priority(0, {2, 0, 2, 7, -1, 1, 0}).priority(60, {});
    KVDWriterValue keys = idle.variable("eye");
    // Type 3 interpolates, 1 and 2 hold, and 0 is empty. Key i has time 10i, interval i + 1 and
    // value 0.5i.
    const int types[] = {3, 1, 0, 2};
    for (int i = 0; i < 4; ++i) {
        KVDWriterValue key;
        key["time"] = 10.0f * static_cast<float>(i);
        key["type"] = types[i];
        key["content"]["interval"] = i + 1;
        key["content"]["value"] = 0.5f * static_cast<float>(i);
        key["content"]["easing"] = 0;
        keys.add(key);
    }
    auto archive = openArchive(builder.image());
    StubResourceManager manager;
    PlayerPtr player = playIdle(manager, *archive);

    player->LoadDrawOrder();
    // Entries 2, 0, 2, 7, -1, 1, 0 read as 2, 0, 1: the repeats of 2 and 0 and the out-of-range 7
    // and -1 are dropped.
    EXPECT_EQ(player->GetDrawOrder(), (MotionVector<std::int32_t>{2, 0, 1}));

    MMotionPlayer::VariableTrack& track = MotionPlayerProbe::Track(*player, 0);
    MMotionPlayer::VariableKey& key = track.keys[0];
    // Key 0 is type 3 with interval 1, and easing 0 gives a curve.
    player->LoadVariableKey(key, track.frameList, 0);
    EXPECT_TRUE(key.decoded && key.interpolating && !key.empty);
    EXPECT_EQ(key.interval, 1u);
    EXPECT_FALSE(key.easing.empty());
    // Type 1 holds, like type 2: it does not keep the interpolation of the
    // key the slot held.
    player->LoadVariableKey(key, track.frameList, 1);
    EXPECT_FALSE(key.interpolating || key.empty);
    EXPECT_EQ(key.value, 0.5f);
    EXPECT_EQ(key.time, 10.0f);
    // Only the header of key 2 is read here; the separate decode then finds it empty.
    player->LoadVariableKeyHeader(key, track.frameList, 2);
    EXPECT_FALSE(key.decoded);
    player->DecodeVariableKey(key, track.frameList);
    EXPECT_TRUE(key.empty);
    // Key 3 is type 2 with interval 4.
    player->LoadVariableKey(key, track.frameList, 3);
    EXPECT_FALSE(key.interpolating || key.empty);
    EXPECT_EQ(key.interval, 4u);
    key.value = 7.0f; // a carried value stays until the next header load
    player->DecodeVariableKey(key, track.frameList);
    EXPECT_EQ(key.value, 7.0f);
}

} // namespace
