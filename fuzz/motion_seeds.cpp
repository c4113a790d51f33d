// motion_seeds OUTDIR: writes plain (unenciphered) motion archives for the
// motion fuzz targets: sources with icons and a rename map, characters with
// motions whose keyframes name easing curves and bezier paths, a root easing
// list, a screen size, a layer tree with every layer type (for the player
// target), hostile archives (huge child start times, particle floods and
// speeds that are not finite, emitters whose spreads, zooms, accelerations and
// layers are not finite or overflow, raw meshes that are not finite or
// overflow, parameter ids that hold "::", composite mask lists past the tree's
// budget, a deep chain of join targets played with the join flag, draw orders
// that name twice a motion layer and a particle layer of motions that play
// themselves, drawn composites whose list names one masking motion layer again
// and again or that each name one large one), and variants that fail the kind,
// platform and version checks.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <numeric>
#include <string>
#include <vector>

#include "Zantrel/MMotionPlayer.h"
#include "kvd/KVDWriterValue.h"
#include "SeedFile.h"
#include "support/ArchiveBuilder.h"
#include "support/SharedReadsCharacter.h"
#include "support/ChainedLayersCharacter.h"

namespace {

using Bytes = std::vector<unsigned char>;

KVDWriterValue curve(std::initializer_list<KVDWriterValue> segments)
{
    KVDWriterValue c;
    c.toArray();
    for (const KVDWriterValue& s : segments)
        c.add(s);
    return c;
}

KVDWriterValue path()
{
    KVDWriterValue cp;
    cp["x"] = floatArray({0, 1, 3, 4, 5, 7, 8});
    cp["y"] = floatArray({0, 2, 2, 0, -2, -2, 0});
    cp["t"] = floatArray({0, 10, 20});
    cp["s"].toArray();
    cp["s"].add(easingSegment({0, 1}, {0, 1}, {0, 0}));
    cp["s"].add(easingSegment({0.5f, 1}, {0.25f, 1}, {0, 0}));
    return cp;
}

void fillMotionArchive(ArchiveBuilder& archive)
{
    archive.root()["label"] = "seed";
    archive.source("face", textureNode(2, 2, "RGBA8", Bytes(16, 0x40)));
    archive.source("face2", textureNode(1, 1, "RGBA8", Bytes(4, 0x80)));
    archive.icon("face", "eye", 0, 0, 2, 2, 1.0f, 1.0f);
    KVDWriterValue& eyeB = archive.icon("face2", "eye_b", 0, 0, 1, 1, 0.5f, 0.5f);
    eyeB["attr"] = 3;
    eyeB["resolution"] = 2.0f;
    KVDWriterValue& renames = archive.root()["sourceIconRenameMap"];
    renames["face/eye"] = textArray({"face2", "eye_b"});
    renames["face/nose"] = textArray({"face2"});

    KVDWriterValue& easings = archive.root()["easing"];
    easings.add(curve({easingSegment({0, 1}, {0, 1}, {0, 0})}));
    easings.add(curve({easingSegment({0, 1, 2}, {0, 1, 0}, {0, -3, 0}), easingSegment({2, 4}, {0, 1}, {0, 0})}));

    MotionBuilder& idle = archive.motion("chara", "idle", 60.0f);
    LayerBuilder& body = idle.layer("body", 0);
    KeyframeBuilder& first = body.keyframe(0.0f, 3).source("face", "eye").coord(0.0f, 0.0f, 0.0f);
    first.content()["ccc"] = 1;
    first.content()["acc"] = 0;
    first.content()["cp"] = path();
    first.mask(0x800 | 0x1000 | 0x10000);
    body.keyframe(30.0f, 1).source("face2", "eye_b").coord(10.0f, 5.0f, 0.0f);
    idle.finish();
    idle.node()["referenceModelFileList"] = textArray({"one.kvd", "two.kvd"});
    archive.motion("chara", "walk", 30.0f, 0.0f).layer("arm", 2).keyframe(0.0f, 1);
    archive.motion("other", "idle", 10.0f);

    KVDWriterValue& screen = archive.root()["screenSize"];
    screen["width"] = 12.0f;
    screen["height"] = 3.0f;
    screen["originX"] = 1.0f;
    screen["originY"] = 0.0f;
}

// A layer tree with every layer type, a self-naming motion layer, a
// parameter-driven layer, a composite, a mesh with a combinator and a
// particle layer that reads the screen size, and index-map entries that
// name no layer.
void fillLayerArchive(ArchiveBuilder& archive)
{
    KVDWriterValue& screen = archive.root()["screenSize"];
    screen["width"] = 64.0f;
    screen["height"] = 32.0f;
    screen["originX"] = 0.0f;
    screen["originY"] = 0.0f;
    MotionBuilder& tree = archive.motion("chara", "tree", 30.0f, 0.0f);
    tree.parameter("p", 0.0f, 1.0f, 10.0f).parameter("q", 2.0f, -1.0f, 3.0f, true);
    LayerBuilder& head = tree.layer("head", LAYER_TYPE_NODE);
    head.child("self", LAYER_TYPE_MOTION).parameterize(1).transformOrder(1, 1, 2, 3);
    head.child("face", LAYER_TYPE_OBJECT).child("eye", LAYER_TYPE_SHAPE).node()["shape"] = 1;
    LayerBuilder& particles = tree.layer("spark", LAYER_TYPE_PARTICLE);
    particles.node()["particleDeleteOutsideScreen"] = true;
    LayerBuilder& mesh = tree.layer("mesh", LAYER_TYPE_OBJECT);
    std::vector<float> meshes(3 * 32);
    for (std::size_t k = 0; k < meshes.size(); ++k)
        meshes[k] = static_cast<float>(k % 7) / 7.0f;
    meshCombinator(mesh, "p", 0.0f, 1.0f, meshes)["neutralIndex"] = 1;
    meshCombinator(mesh, "q", 2.0f, -1.0f, meshes, 1);
    LayerBuilder& user = tree.layer("user", LAYER_TYPE_STENCIL_COMPOSITE);
    user.node()["stencilType"] = 5;
    user.node()["stencilCompositeMaskLayerList"] = textArray({"face", "self", "head", "none"});
    for (int type : std::initializer_list<int>{LAYER_TYPE_CAMERA, LAYER_TYPE_MODEL, LAYER_TYPE_CLIP, LAYER_TYPE_EMPTY,
                                               LAYER_TYPE_ANCHOR, LAYER_TYPE_FEEDBACK, LAYER_TYPE_ICON, 13, -1})
        tree.layer("t" + std::to_string(type), type);
    tree.indexEntry("far", 1000).indexEntry("root", -1);
    tree.node()["parameterize"] = 0;
    // The motion layer's child plays this motion again.
    tree.layer("again", LAYER_TYPE_MOTION).child("deep", LAYER_TYPE_MOTION);
}

// Keyframes of every block and per-type record, variable tracks, tags and
// priorities, a baked stream, and a motion list over three members.
void fillKeyframeArchive(ArchiveBuilder& archive)
{
    archive.easing({easingSegment({0, 1}, {0, 1}, {0, 0})});
    archive.source("face", textureNode(2, 2, "RGBA8", Bytes(16, 0x40)));
    archive.icon("face", "eye", 0, 0, 2, 2, 1.0f, 1.0f);
    MotionBuilder& keys = archive.motion("chara", "keys", 30.0f);
    keys.tag(0, "start").tag(10, "sync", true).tag(20, "align", false, true, "wave").tag(30, "end");
    keys.priority(0, {1, 0}).priority(30, {0, 1});
    KVDWriterValue track = keys.variable("eye", "obj");
    for (int type : {3, 1, 0, 2}) {
        KVDWriterValue key;
        key["time"] = 10.0f * static_cast<float>(type);
        key["type"] = type;
        key["content"]["interval"] = 2;
        key["content"]["value"] = 0.5f;
        key["content"]["easing"] = 0;
        track.add(key);
    }
    LayerBuilder& obj = keys.layer("obj", LAYER_TYPE_OBJECT);
    obj.node()["meshTransform"] = 1;
    obj.node()["meshSyncChildMask"] = 0;
    obj.node()["meshDivision"] = 8;
    obj.node()["meshCombine"] = false;
    KeyframeBuilder& tween = obj.keyframe(0, 3).source("face", "eye").blend(0).colors(1, 2, 3, 4).opacity(300);
    tween.flip(true, false).angle(10).zoom(2, 2).slant(0.5f, 0).origin(1, 1).action("go");
    tween.content()["ccc"] = 0;
    tween.content()["ti"] = 3;
    tween.content()["mesh"]["cc"] = 0;
    tween.content()["mesh"]["bp"] = floatArray({0, 0, 1, 0, 2, 0, 3, 0, 0, 1, 1, 1, 2, 1, 3, 1,
                                                0, 2, 1, 2, 2, 2, 3, 2, 0, 3, 1, 3, 2, 3, 3, 3});
    tween.mask(0x800 | 0x4000000 | 0x2000000);
    obj.keyframe(30, 1).source("blank", "8:8:4:4").color(0x10203040);
    LayerBuilder& spark = keys.layer("spark", LAYER_TYPE_PARTICLE);
    KeyframeBuilder& p = spark.keyframe(0, 3).mask(0x100000);
    p.content()["prt"]["mask"] = 0x3F;
    for (const char* key : {"trigger", "fmin", "fmax", "vmin", "vmax", "amin", "amax", "zmin", "zmax", "range"})
        p.content()["prt"][key] = 2;
    spark.keyframe(30, 0);
    LayerBuilder& inner = keys.layer("inner", LAYER_TYPE_MOTION);
    KeyframeBuilder& m = inner.keyframe(0, 1).mask(0x80000);
    m.content()["motion"]["mask"] = 0x1F;
    m.content()["motion"]["dtgt"] = "obj";
    inner.keyframe(30, 1);
    LayerBuilder& stencil = keys.layer("stencil", LAYER_TYPE_STENCIL_COMPOSITE);
    KeyframeBuilder& st = stencil.keyframe(0, 1).mask(0x20000000);
    st.content()["stc"]["wcc"] = 0;
    stencil.keyframe(30, 1);
    for (int type : {LAYER_TYPE_CAMERA, LAYER_TYPE_MODEL, LAYER_TYPE_ANCHOR, LAYER_TYPE_FEEDBACK, LAYER_TYPE_ICON}) {
        LayerBuilder& layer = keys.layer("k" + std::to_string(type), type);
        layer.keyframe(0, 1).mask(0x200000 | 0x1000000 | 0x800000 | 0x8000000);
        layer.keyframe(30, 1).source("blank", "1:2");
    }
    KVDWriterValue& stream = keys.node()["stream"];
    stream["maxLayerCount"] = 2;
    static const unsigned char data[16] = {};
    for (const char* key : {"vtx", "mesh", "color", "z", "layer", "frameIdx", "frame"})
        stream[key].setStream(data, sizeof data, 16, 0, 0);
    stream["src"] = textArray({"face", "eye"});
    archive.motion("chara", "m0", 10.0f).layer("a", LAYER_TYPE_OBJECT).keyframe(0, 1);
    archive.motion("chara", "m1", 20.0f);
    archive.motionList("chara", "list", {90, 180, 270}, {"m0", "m1", "keys"});
}

// Motions for the time step and the layer pass: a loop with tag actions and
// a sync, a loop of no length, one-frame lists, keyframes at one time, a
// motion driven by a parameter, join targets and transform parents that
// are skipped, rotated, zoomed and emptied.
void fillTimeStepArchive(ArchiveBuilder& archive)
{
    archive.easing({easingSegment({0, 1, 2}, {0, 1, 0}, {0, -3, 0})});
    MotionBuilder& loop = archive.motion("chara", "loop", 10.0f, 2.0f);
    loop.tag(0, "start", false, false, "start").tag(5, "mid", true, false, "mid").tag(8, "", false, true).tag(10, "");
    loop.priority(0, {1, 0}).priority(10, {0, 1});
    LayerBuilder& body = loop.layer("body", LAYER_TYPE_NODE).transformOrder(0, 3, 2, 1).inheritMask(0x1FC | 0x400);
    body.node()["joinTarget"] = true;
    body.keyframe(0, 3).coord(0, 0, 0).angle(350).zoom(2, 1).slant(0.5f, 0).opacity(0).color(0xFF).curve("occ", 0).ti(2);
    body.keyframe(10, 3).coord(100, 0, 0).angle(10).zoom(0, 1).opacity(255).color(0xFE0000FF).action("end");
    LayerBuilder& skip = body.child("skip", LAYER_TYPE_NODE).inheritMask(0x400000);
    skip.keyframe(0, 2).coord(5, 5, 0).flip(true, false);
    skip.keyframe(10, 2);
    skip.child("gap", LAYER_TYPE_NODE).keyframe(0, 0);
    KVDWriterValue track = loop.variable("v");
    KVDWriterValue key;
    key["time"] = 0.0f;
    key["type"] = 3;
    key["content"]["value"] = 1.0f;
    track.add(key);

    MotionBuilder& flat = archive.motion("chara", "flat", 10.0f, 10.0f);
    flat.tag(0, "", false, false, "once");
    LayerBuilder& same = flat.layer("same", LAYER_TYPE_NODE);
    same.node()["joinTarget"] = true;
    same.keyframe(0, 3).coord(4, 0, 0);
    same.keyframe(0, 3).coord(8, 0, 0);
    flat.layer("late", LAYER_TYPE_NODE).keyframe(5, 3).coord(1, 2, 3);

    MotionBuilder& driven = archive.motion("chara", "driven", 10.0f);
    driven.parameter("p", 0.0f, 1.0f, 10.0f);
    driven.node()["parameterize"] = 0;
    LayerBuilder& arm = driven.layer("arm", LAYER_TYPE_NODE).parameterize(0);
    arm.keyframe(0, 3).coord(0, 0, 0).action("a");
    arm.keyframe(10, 3).coord(10, 0, 0);
}

// Drawn layers for the passes and the draw list: a mesh chain source over a
// follower and a rigid layer, a clip, a mask, an anchor, a camera, shapes,
// two motion layers that play their own motion and a particle layer that
// emits its own motion, all in a draw order with an entry past the layers.
void fillDrawArchive(ArchiveBuilder& archive)
{
    archive.source("face", textureNode(4, 2, "RGBA8", Bytes(32, 0x80)));
    archive.icon("face", "body", 0, 0, 4, 2, 2.0f, 1.0f);
    MotionBuilder& draw = archive.motion("chara", "draw", 20.0f, 0.0f);
    LayerBuilder& cloth = draw.layer("cloth", LAYER_TYPE_OBJECT);
    cloth.node()["meshTransform"] = 1;
    cloth.node()["meshSyncChildMask"] = 0xF;
    cloth.node()["meshDivision"] = 6;
    KeyframeBuilder& key = cloth.keyframe(0.0f, 3).source("face", "body").coord(10.0f, 0.0f, 0.0f);
    for (int i = 0; i < 16; ++i) {
        key.content()["mesh"]["bp"][2 * i] = static_cast<float>(i & 3) / 3.0f + (i == 5 ? 0.3f : 0.0f);
        key.content()["mesh"]["bp"][2 * i + 1] = static_cast<float>(i >> 2) / 3.0f;
    }
    key.mask(0x2000000);
    cloth.keyframe(20.0f, 2).source("face", "body").coord(-10.0f, 5.0f, 0.0f).zoom(2.0f, 0.0f);
    cloth.child("follower", LAYER_TYPE_OBJECT).inheritMask(0x2000000).keyframe(0.0f, 2).source("face", "body");
    cloth.child("rigid", LAYER_TYPE_OBJECT).keyframe(0.0f, 2).source("blank", "0:0:0:0");
    LayerBuilder& clip = draw.layer("clip", LAYER_TYPE_CLIP);
    clip.keyframe(0.0f, 2).coord(3.0f, 4.0f, 1.0f);
    LayerBuilder& masked = clip.child("mask", LAYER_TYPE_OBJECT);
    masked.node()["stencilType"] = 1;
    masked.keyframe(0.0f, 2).source("face", "body").blend(3).colors(0x10203040u, 0x808080FFu, 0xFFu, 0x808080FFu);
    masked.child("inside", LAYER_TYPE_OBJECT).keyframe(0.0f, 2).source("face", "body").opacity(100);
    LayerBuilder& anchor = draw.layer("anchor", LAYER_TYPE_ANCHOR);
    anchor.node()["anchor"] = 1;
    anchor.keyframe(0.0f, 2).coord(7.0f, 0.0f, 0.0f).flip(true, true);
    draw.layer("camera", LAYER_TYPE_CAMERA).keyframe(0.0f, 2).coord(1.0f, 2.0f, 3.0f);
    for (int shape = 0; shape < 5; ++shape) {
        LayerBuilder& layer = draw.layer("shape" + std::to_string(shape), LAYER_TYPE_SHAPE);
        layer.node()["shape"] = shape;
        layer.keyframe(0.0f, 2).zoom(2.0f, 3.0f);
    }
    // Self-naming chains, which the tree's depth cap ends: a motion layer
    // whose motion plays itself, and a particle that bursts its own motion.
    LayerBuilder& again = draw.layer("again", LAYER_TYPE_MOTION);
    again.node()["stencilType"] = 2;
    KeyframeBuilder& play = again.keyframe(0.0f, 2).source("chara", "loop");
    play.mask(0x80000).content()["motion"]["mask"] = 0x2;
    play.content()["motion"]["dt"] = 2;
    MotionBuilder& loop = archive.motion("chara", "loop", 10.0f, 0.0f);
    loop.layer("self", LAYER_TYPE_MOTION).keyframe(0.0f, 2).source("chara", "loop");
    loop.layer("dot", LAYER_TYPE_OBJECT).keyframe(0.0f, 2).source("face", "body");
    loop.priority(0, {1, 0});

    LayerBuilder& spark = draw.layer("spark", LAYER_TYPE_PARTICLE);
    spark.particleMotion("chara", "puff");
    spark.node()["particleMaxNum"] = 50;
    spark.node()["particle"] = 1;
    spark.node()["particleTriVolume"] = true;
    spark.node()["particleFlyDirection"] = 2;
    spark.node()["particleInheritVelocity"] = 2;
    spark.node()["particleInheritAngle"] = true;
    spark.keyframe(0.0f, 3).particles(0, 120.0f, 120.0f).angle(10.0f);
    spark.keyframe(10.0f, 2).particles(1, 5.0f, 5.0f).angle(50.0f);
    MotionBuilder& puff = archive.motion("chara", "puff", 10.0f);
    LayerBuilder& self = puff.layer("self", LAYER_TYPE_PARTICLE);
    self.particleMotion("chara", "puff");
    self.node()["particleMaxNum"] = 1;
    self.keyframe(0.0f, 2).particles(1, 1.0f, 1.0f);
    puff.layer("dot", LAYER_TYPE_OBJECT).keyframe(0.0f, 2).source("face", "body");
    puff.priority(0, {1, 0});
    draw.priority(0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 99});
}

// A looping child started by a backward step from a time too large for its
// loop length to change: from a keyframe's offset (the host's SetTime does
// the same from the fuzz target).
void fillChildWrapArchive(ArchiveBuilder& archive)
{
    MotionBuilder& spin = archive.motion("chara", "spin", 10.0f, 2.0f);
    spin.layer("dot", LAYER_TYPE_NODE).keyframe(0.0f, 2).coord(1.0f, 0.0f, 0.0f);
    MotionBuilder& main = archive.motion("chara", "main", 20.0f);
    int arms = 0;
    for (float offset : {1e30f, -1e30f, 3e8f}) {
        LayerBuilder& arm = main.layer("arm" + std::to_string(arms++), LAYER_TYPE_MOTION);
        for (float time : {0.0f, 10.0f})
            arm.keyframe(time, 2).source("chara", "spin").mask(0x80000).content()["motion"]["timeOffset"] = offset;
    }
}

// Particles that emit every frame, so that a huge step meets the spawn cap,
// and particles whose speed range is not finite.
void fillParticleFloodArchive(ArchiveBuilder& archive)
{
    archive.motion("chara", "mote", 1.0f);
    MotionBuilder& emit = archive.motion("chara", "emit", 30.0f, 0.0f);
    LayerBuilder& steady = emit.layer("steady", LAYER_TYPE_PARTICLE);
    steady.particleMotion("chara", "mote");
    steady.node()["particleMaxNum"] = 8;
    steady.keyframe(0.0f, 2).particles(0, 60.0f, 60.0f);
    const float speeds[][2] = {{INFINITY, INFINITY}, {-INFINITY, 2.0f}, {1.0f, NAN}, {-3e38f, 3e38f}};
    int wilds = 0;
    for (const auto& speed : speeds) {
        LayerBuilder& wild = emit.layer("wild" + std::to_string(wilds++), LAYER_TYPE_PARTICLE);
        wild.particleMotion("chara", "mote");
        wild.node()["particleMaxNum"] = 4;
        wild.node()["particleDeleteOutsideScreen"] = true;
        KeyframeBuilder& key = wild.keyframe(0.0f, 2).particles(0, 30.0f, 30.0f);
        key.content()["prt"]["mask"] = 0x1 | 0x2 | 0x4;
        key.content()["prt"]["vmin"] = speed[0];
        key.content()["prt"]["vmax"] = speed[1];
    }
}

// Emitters whose settings would carry their particles past the floats: a
// spread, zoom or acceleration that is not finite, a velocity divided by a
// zoom of 1e-40 or a speed of 3e38 doubled, a layer that crosses the floats
// and hands its velocity on, and an interval far below one frame.
void fillParticleHostileArchive(ArchiveBuilder& archive)
{
    archive.motion("chara", "mote", 90.0f);
    MotionBuilder& emit = archive.motion("chara", "emit", 30.0f, 0.0f);
    const struct {
        const char* key;
        float low, high;
        int applyZoom;
    } wild[] = {{"range", INFINITY, INFINITY, 0}, {"range", NAN, NAN, 0},  {"zmin", NAN, NAN, 1},
                {"zmin", 1e-40f, 1e-40f, 2},      {"vmin", 3e38f, 3e38f, 1}, {"fmin", 6e10f, 6e10f, 0}};
    int layers = 0;
    for (const auto& w : wild) {
        LayerBuilder& layer = emit.layer("wild" + std::to_string(layers), LAYER_TYPE_PARTICLE);
        layer.particleMotion("chara", "mote");
        layer.node()["particleMaxNum"] = 4;
        layer.node()["particle"] = 1 + layers % 2;
        layer.node()["particleApplyZoomToVelocity"] = w.applyZoom;
        layer.node()["particleAccelRatio"] = layers == 2 ? INFINITY : 1e38f;
        layer.node()["particleInheritVelocity"] = 1 + layers % 2;
        layer.node()["particleInheritAngle"] = true;
        for (float time : {0.0f, 10.0f}) {
            KeyframeBuilder& key = layer.keyframe(time, time == 0.0f ? 3 : 2)
                                       .particles(0, 30.0f, 30.0f)
                                       .coord(time == 0.0f ? -3e38f : 3e38f, 0.0f, 0.0f)
                                       .angle(time * 9.0f);
            KVDWriterValue& prt = key.content()["prt"];
            prt["mask"] = 0x3F;
            const std::string low = w.key;
            const std::string high = low == "range" ? low : low.substr(0, 1) + "max";
            prt[low] = w.low;
            prt[high] = w.high;
            if (low != "zmin") {
                prt["zmin"] = 2.0f;
                prt["zmax"] = 2.0f;
            }
        }
        ++layers;
    }
}

// Combinators whose raw meshes are not finite, and finite ones whose sum
// overflows and comes back as one variable moves.
void fillMeshOverflowArchive(ArchiveBuilder& archive)
{
    std::vector<float> bad(64, 0.5f);
    bad[40] = INFINITY;
    bad[41] = NAN;
    std::vector<float> bigThenZero(64, 0.0f);
    std::fill(bigThenZero.begin(), bigThenZero.begin() + 32, 3e38f);
    MotionBuilder& idle = archive.motion("chara", "idle", 10.0f);
    LayerBuilder& mesh = idle.layer("mesh", LAYER_TYPE_OBJECT);
    meshCombinator(mesh, "a", 0.0f, 1.0f, bigThenZero);
    meshCombinator(mesh, "b", 0.0f, 1.0f, std::vector<float>(32, 3e38f));
    meshCombinator(mesh, "c", 0.0f, 1.0f, std::vector<float>(32, 0.0f));
    meshCombinator(mesh, "d", 0.0f, 1.0f, std::vector<float>(32, -3e38f));
    meshCombinator(mesh, "a", 0.0f, 1.0f, bad);
    meshCombinator(idle.layer("bad", LAYER_TYPE_OBJECT), "b", 0.0f, 1.0f, bad)["variable"]["meshCount"] = 1;
}

// Parameters whose ids hold "::" in a motion whose motion layer's label
// does too (the fuzz target loads the motion again into its child player).
void fillScopedParameterArchive(ArchiveBuilder& archive)
{
    MotionBuilder& scoped = archive.motion("chara", "scoped", 10.0f);
    scoped.parameter("x::p", 0.0f, 1.0f, 10.0f).parameter("p", 0.0f, 1.0f, 10.0f).parameter("::", 0.0f, 1.0f, 2.0f);
    scoped.layer("face::x", LAYER_TYPE_MOTION).parameterize(0);
}

// 32 stencil composite layers that name one shared list of 1,024 labels:
// twice the mask entries that a player tree looks up. The writer stores the
// list once.
Bytes compositeMaskImage()
{
    ArchiveBuilder archive;
    MotionBuilder& masks = archive.motion("chara", "masks", 10.0f);
    masks.layer("obj", LAYER_TYPE_OBJECT);
    const KVDWriterValue list = repeatedTexts("obj", 1024);
    for (int i = 0; i < 32; ++i) {
        masks.layer("c", LAYER_TYPE_STENCIL_COMPOSITE).compositeMasks(list);
    }
    masks.finish();
    return sharedImage(archive.root());
}

// Motions that play themselves again and whose draw orders name a layer
// twice: a motion layer, and a particle layer whose particle plays its own
// motion. A walk that followed every entry would double at each level of
// the tree.
void fillRepeatedDrawOrderArchive(ArchiveBuilder& archive)
{
    archive.source("face", textureNode(2, 2, "RGBA8", Bytes(16, 0x40)));
    archive.icon("face", "body", 0, 0, 2, 2, 1.0f, 1.0f);
    MotionBuilder& echo = archive.motion("chara", "echo", 10.0f, 0.0f);
    echo.layer("self", LAYER_TYPE_MOTION).keyframe(0.0f, 2).source("chara", "echo");
    echo.layer("dot", LAYER_TYPE_OBJECT).keyframe(0.0f, 2).source("face", "body");
    echo.priority(0.0f, {0, 1, 0});
    MotionBuilder& spray = archive.motion("chara", "spray", 10.0f, 0.0f);
    LayerBuilder& spark = spray.layer("spark", LAYER_TYPE_PARTICLE);
    spark.particleMotion("chara", "spray");
    spark.node()["particleMaxNum"] = 1;
    spark.keyframe(0.0f, 2).particles(1, 1.0f, 1.0f);
    spray.layer("dot", LAYER_TYPE_OBJECT).keyframe(0.0f, 2).source("face", "body");
    spray.priority(0.0f, {0, 1, 0});
}

// Drawn stencil composites over a masking motion layer whose child draws
// 8 sprites: 2 composites whose one list names that layer 16 times, and 8
// composites that each name it once. Small enough that every mutation runs
// quickly; the tree's bounds on mask entries and gathered records are
// reached by the unit tests. The writer stores each repeated layer and list
// once.
void fillCompositeMemberArchive(ArchiveBuilder& archive)
{
    archive.source("face", textureNode(2, 2, "RGBA8", Bytes(16, 0x40)));
    archive.icon("face", "body", 0, 0, 2, 2, 1.0f, 1.0f);
    // Each layer of n, once, in order.
    const auto everyLayer = [](int n) {
        std::vector<int> order(static_cast<std::size_t>(n));
        std::iota(order.begin(), order.end(), 0);
        return order;
    };
    MotionBuilder& crowd = archive.motion("chara", "crowd", 10.0f, 0.0f);
    for (int i = 0; i < 8; ++i)
        crowd.layer("dot", LAYER_TYPE_OBJECT).keyframe(0.0f, 2).source("face", "body");
    crowd.priority(0.0f, everyLayer(8));
    const struct {
        const char* name;
        int composites;
        int entries;
    } shapes[] = {{"repeats", 2, 16}, {"members", 8, 1}};
    for (const auto& shape : shapes) {
        MotionBuilder& motion = archive.motion("chara", shape.name, 10.0f, 0.0f);
        motion.layer("mask", LAYER_TYPE_MOTION).keyframe(0.0f, 2).source("chara", "crowd");
        const KVDWriterValue list = repeatedTexts("mask", shape.entries);
        for (int i = 0; i < shape.composites; ++i) {
            LayerBuilder& composite = motion.layer("c", LAYER_TYPE_STENCIL_COMPOSITE).compositeMasks(list);
            composite.keyframe(0.0f, 2).source("face", "body");
        }
        motion.priority(0.0f, everyLayer(1 + shape.composites));
    }
}

// A 256-deep chain of join targets with labels of 64 characters, played by
// a motion layer whose every keyframe asks for the join and restart flags.
void fillJoinChainArchive(ArchiveBuilder& archive)
{
    MotionBuilder& chain = archive.motion("chara", "chain", 10.0f, 0.0f);
    const std::string label(64, 'j');
    LayerBuilder* layer = &chain.layer(label, LAYER_TYPE_NODE);
    for (int depth = 1; depth <= 256; ++depth) {
        layer->node()["joinTarget"] = true;
        if (depth < 256)
            layer = &layer->child(label, LAYER_TYPE_NODE);
    }
    MotionBuilder& joins = archive.motion("chara", "joins", 10.0f, 0.0f);
    LayerBuilder& player = joins.layer("player", LAYER_TYPE_MOTION);
    for (int frame = 0; frame <= 10; ++frame) {
        KeyframeBuilder& key = player.keyframe(static_cast<float>(frame), 1).source("chara", "chain").mask(0x80000);
        key.content()["motion"]["mask"] = 0x1;
        key.content()["motion"]["flags"] = PLAY_FLAG_JOIN | PLAY_FLAG_RESTART;
    }
}

// Players and layers that share one long stored value: child players that
// seek an order whose entries name no layer, nested players and particles
// whose orders name layer 0 again and again before layer 1, anchors, models,
// motion layers and a camera that all name one long label, and join targets
// sharing one long label, carried at every frame.
bool writeSharedReadSeeds(const std::string& dir)
{
    bool ok = writeSeedFile(dir, "child-orders", buildChildOrderCharacter({8, 500, 1.0f}));
    ok = writeSeedFile(dir, "nested-repeats", buildNestedRepeatCharacter({4, 500, 0, 1.0f})) && ok;
    ok = writeSeedFile(dir, "particle-repeats", buildNestedRepeatCharacter({1, 500, 4, 1.0f})) && ok;
    ok = writeSeedFile(dir, "label-targets", buildLabelTargetCharacter({300, 8, 8, 2, true})) && ok;
    ok = writeSeedFile(dir, "join-labels", buildJoinLabelCharacter(300, 32)) && ok;
    return ok;
}

// Layers below long lines of ancestors: a rigid mesh chain under a moving
// mesh source, the chain carried on through nested players, a chain of
// combining mesh sources over combined leaves, and a line of layers skipped
// as transform parents, each over shared sprites.
bool writeChainSeeds(const std::string& dir)
{
    ArchiveBuilder chain;
    buildMeshChainCharacter(chain, {16, 8, 1, true});
    bool ok = writeSeedFile(dir, "mesh-chain", sharedImage(chain.root()));
    ArchiveBuilder nested;
    buildMeshChainCharacter(nested, {3, 2, 2, true});
    ok = writeSeedFile(dir, "nested-mesh-chain", sharedImage(nested.root())) && ok;
    ArchiveBuilder combined;
    MeshChainSpec bending{8, 4, 1, true};
    bending.bendingLinks = true;
    bending.combined = true;
    buildMeshChainCharacter(combined, bending);
    ok = writeSeedFile(dir, "combined-mesh-chain", sharedImage(combined.root())) && ok;
    ArchiveBuilder skip;
    buildSkipParentCharacter(skip, {16, 8, true});
    return writeSeedFile(dir, "skip-parent-line", sharedImage(skip.root())) && ok;
}

// Parameters that share the id "v" and variable tracks that name it, each
// parameter entered in its player's map and in each ancestor's: a child
// motion reloaded at every frame, particles that die after two frames, and
// tracks, plain and scoped, over the parameters of a child.
void sharedParameters(MotionBuilder& motion, int count)
{
    for (int i = 0; i < count; ++i)
        motion.parameter("v", 0.0f, 1.0f, 4.0f);
}

void fillParameterReloadArchive(ArchiveBuilder& archive)
{
    MotionBuilder& reload = archive.motion("chara", "reload", 3.0f, 0.0f);
    sharedParameters(reload, 8);
    LayerBuilder& child = reload.layer("m", LAYER_TYPE_MOTION);
    for (int frame = 0; frame <= 3; ++frame)
        child.keyframe(static_cast<float>(frame), 2).source("chara", frame % 2 == 0 ? "leaf" : "leaf2");
    for (const char* name : {"leaf", "leaf2"})
        sharedParameters(archive.motion("chara", name, 4.0f), 24);
}

void fillParameterParticleArchive(ArchiveBuilder& archive)
{
    MotionBuilder& sparks = archive.motion("chara", "sparks", 8.0f, 0.0f);
    LayerBuilder& emitter = sparks.layer("e", LAYER_TYPE_PARTICLE);
    emitter.particleMotion("chara", "spark");
    emitter.node()["particleMaxNum"] = 2;
    emitter.node()["particle"] = 1;
    for (float time : {0.0f, 8.0f})
        emitter.keyframe(time, 2).particles(0, 60.0f, 60.0f);
    sharedParameters(archive.motion("chara", "spark", 2.0f), 40);
}

void fillVariableTrackArchive(ArchiveBuilder& archive)
{
    MotionBuilder& tracks = archive.motion("chara", "tracks", 8.0f, 0.0f);
    for (int i = 0; i < 16; ++i) {
        KVDWriterValue keys = tracks.variable("v", i % 2 == 0 ? "" : "m");
        for (float time : {0.0f, 8.0f}) {
            KVDWriterValue key;
            key["time"] = time;
            key["type"] = 3;
            key["content"]["interval"] = 0;
            key["content"]["value"] = 0.25f + time / 16.0f;
            keys.add(key);
        }
    }
    tracks.layer("m", LAYER_TYPE_MOTION).keyframe(0.0f, 2).source("chara", "leaf");
    sharedParameters(archive.motion("chara", "leaf", 4.0f), 40);
}

// Scoped names of their own, "m::v0" .. "m::v11" and "n/m::v0", over motion
// layers "m", some below a node "n", whose children declare two of them.
void fillScopedNamesArchive(ArchiveBuilder& archive)
{
    MotionBuilder& scoped = archive.motion("chara", "scoped", 8.0f, 0.0f);
    for (int i = 0; i < 13; ++i) {
        KVDWriterValue keys = scoped.variable("v" + std::to_string(i % 12), i < 12 ? "m" : "n/m");
        KVDWriterValue key;
        key["time"] = 0.0f;
        key["type"] = 2;
        key["content"]["interval"] = 0;
        key["content"]["value"] = 0.25f * static_cast<float>(i % 5);
        keys.add(key);
    }
    LayerBuilder& node = scoped.layer("n", LAYER_TYPE_NODE);
    node.keyframe(0.0f, 2);
    for (int i = 0; i < 3; ++i) {
        scoped.layer("m", LAYER_TYPE_MOTION).keyframe(0.0f, 2).source("chara", "leaf");
        node.child("m", LAYER_TYPE_MOTION).keyframe(0.0f, 2).source("chara", "leaf");
    }
    MotionBuilder& leaf = archive.motion("chara", "leaf", 4.0f);
    leaf.parameter("v0", 0.0f, 1.0f, 4.0f);
    leaf.parameter("v3", 0.0f, 1.0f, 4.0f);
}

void writeParameterSeeds(const std::string& dir, bool& ok)
{
    const struct {
        const char* name;
        void (*fill)(ArchiveBuilder&);
    } seeds[] = {{"shared-parameter-reload", fillParameterReloadArchive},
                 {"shared-parameter-particles", fillParameterParticleArchive},
                 {"shared-variable-tracks", fillVariableTrackArchive},
                 {"scoped-names-one-path", fillScopedNamesArchive}};
    for (const auto& seed : seeds) {
        ArchiveBuilder archive;
        seed.fill(archive);
        ok = writeSeedFile(dir, seed.name, sharedImage(archive.root())) && ok;
    }
}

// Mesh combinators over values the archive stores once. "combinator-nan-key":
// one combinator whose range has a NaN, naming a variable of 4,000 bytes,
// listed 16 times in a layer listed 16 times. "combinator-one-name": 64
// combinators with ranges of their own over one name of 4,000 bytes.
// "combinator-restarts": a motion layer that restarts its child at every
// frame, the child's mesh layer having 16 combinators on streams of 16
// meshes each.
std::vector<float> combinatorMeshes(int count, float first)
{
    std::vector<float> all;
    for (int k = 0; k < count; ++k) {
        for (int i = 0; i < 16; ++i) {
            all.push_back(static_cast<float>(i & 3) + first + static_cast<float>(k));
            all.push_back(static_cast<float>(i >> 2));
        }
    }
    return all;
}

bool writeCombinatorSeeds(const std::string& dir)
{
    const std::string longName(4000, 'k');
    bool ok = true;
    {
        ArchiveBuilder archive;
        LayerBuilder leaf("leaf", LAYER_TYPE_OBJECT);
        const KVDWriterValue element = meshCombinator(leaf, longName, NAN, 1.0f, combinatorMeshes(3, 0.0f));
        for (int i = 1; i < 16; ++i)
            leaf.node()["meshCombinator"]["combinatorList"].add(element);
        MotionBuilder& motion = archive.motion("chara", "nan-key", 10.0f, 0.0f);
        motion.finish();
        for (int i = 0; i < 16; ++i)
            motion.node()["layer"].add(leaf.node());
        ok = writeSeedFile(dir, "combinator-nan-key", sharedImage(archive.root())) && ok;
    }
    {
        ArchiveBuilder archive;
        LayerBuilder& layer = archive.motion("chara", "one-name", 10.0f, 0.0f).layer("mesh", LAYER_TYPE_OBJECT);
        const std::vector<float> meshes = combinatorMeshes(3, 0.0f);
        for (int k = 0; k < 64; ++k)
            meshCombinator(layer, longName, 0.0f, static_cast<float>(k + 1), meshes);
        ok = writeSeedFile(dir, "combinator-one-name", sharedImage(archive.root())) && ok;
    }
    {
        ArchiveBuilder archive;
        LayerBuilder& mesh = archive.motion("chara", "meshes", 10.0f, 0.0f).layer("mesh", LAYER_TYPE_OBJECT);
        for (int k = 0; k < 16; ++k)
            meshCombinator(mesh, "v", 0.0f, 1.0f, combinatorMeshes(16, static_cast<float>(k)));
        LayerBuilder& player = archive.motion("chara", "restarts", 10.0f, 0.0f).layer("player", LAYER_TYPE_MOTION);
        for (int frame = 0; frame <= 10; ++frame) {
            KeyframeBuilder& key =
                player.keyframe(static_cast<float>(frame), 1).source("chara", "meshes").mask(0x80000);
            key.content()["motion"]["mask"] = 0x1;
            key.content()["motion"]["flags"] = PLAY_FLAG_RESTART;
        }
        ok = writeSeedFile(dir, "combinator-restarts", archive.image()) && ok;
    }
    return ok;
}

// A motion whose layers, driven by the time or by a parameter, and whose
// variable tracks share one list each of 64 frames (an action on every
// 32nd, one out of order): with seek, "seek" loops over its last half
// frame, so that nearly every step seeks every layer; else "cross" loops
// over its whole length, so that a step crosses most of the list. Layers
// and tracks are alike, so that the writer stores one of each that the
// layer and track lists name again.
Bytes sharedFrameListsImage(bool seek)
{
    ArchiveBuilder archive;
    {
        MotionBuilder& motion = archive.motion("chara", seek ? "seek" : "cross", 16.0f, seek ? 15.5f : 0.0f);
        motion.parameter("p", 0.0f, 1.0f, 16.0f);
        LayerBuilder& first = motion.layer("l", LAYER_TYPE_NODE).transformOrder(0, 1, 2, 3);
        for (int i = 0; i < 64; ++i) {
            const float time = i == 37 ? 3.0f : 16.0f * static_cast<float>(i) / 63.0f;
            KeyframeBuilder& frame = first.keyframe(time, 1 + i % 3).origin(static_cast<float>(i), 0.0f);
            if (i % 32 == 0)
                frame.action("a");
        }
        for (int i = 1; i < 64; ++i)
            motion.layer("l", LAYER_TYPE_NODE).transformOrder(0, 1, 2, 3).node()["frameList"] =
                first.node()["frameList"];
        for (int i = 0; i < 8; ++i) {
            LayerBuilder& driven = motion.layer("d", LAYER_TYPE_NODE).transformOrder(0, 1, 2, 3).parameterize(0);
            driven.node()["frameList"] = first.node()["frameList"];
        }
        KVDWriterValue keys;
        keys.toArray();
        for (int i = 0; i < 64; ++i) {
            KVDWriterValue key;
            key["time"] = 16.0f * static_cast<float>(i) / 63.0f;
            key["type"] = 2 + i % 2;
            key["content"]["interval"] = 1;
            key["content"]["value"] = static_cast<float>(i);
            key["content"]["easing"].clear();
            keys.add(key);
        }
        for (int i = 0; i < 8; ++i) {
            KVDWriterValue track;
            track["label"] = "v";
            track["scope"] = "";
            track["frameList"] = keys;
            motion.node()["variable"].add(track);
        }
        motion.priority(0.0f, {}).priority(16.0f, {});
        motion.finish();
    }
    return sharedImage(archive.root());
}

// Layers that enter keyframes naming one long stored name at every frame:
// a child player restarted with the restart flag (and the same when the
// character names nothing), model layers and object layers whose names
// alternate between two long texts that differ at the end.
bool writeSharedNameSeeds(const std::string& dir)
{
    SharedNamesSpec restarts;
    restarts.nameBytes = 200;
    restarts.motions = 1;
    restarts.alternate = true;
    bool ok = writeSeedFile(dir, "name-restarts", buildSharedNamesCharacter(restarts));
    restarts.missing = true;
    ok = writeSeedFile(dir, "name-restarts-missing", buildSharedNamesCharacter(restarts)) && ok;
    SharedNamesSpec alternating;
    alternating.nameBytes = 200;
    alternating.models = 4;
    alternating.objects = 4;
    ok = writeSeedFile(dir, "name-alternating", buildSharedNamesCharacter(alternating)) && ok;
    return ok;
}

} // namespace

namespace {

// Motion layers that all play one child motion whose priority and tag lists
// hold 64 frames each (a few out of order, a tag that raises an action on
// every 16th frame, one of another type): with seek, "child" loops over its
// last half frame, so that nearly every step seeks both lists in every
// child; else it loops over its whole length, so that a step crosses most
// of them. The layers are alike, so that the writer stores one.
Bytes sharedCursorsImage(bool seek)
{
    ArchiveBuilder archive;
    MotionBuilder& child = archive.motion("chara", "child", 16.0f, seek ? 15.5f : 0.0f);
    child.layer("n", LAYER_TYPE_NODE).keyframe(0.0f, 2);
    for (int i = 0; i < 64; ++i) {
        const float time = i % 23 == 5 ? 3.0f : 16.0f * static_cast<float>(i) / 63.0f;
        child.priority(time, {0});
        if (i == 50) {
            KVDWriterValue frame;
            frame["time"] = time;
            frame["type"] = 2;
            frame["content"]["label"] = "x";
            child.node()["tag"].add(frame);
        } else {
            child.tag(time, "t", false, false, i % 16 == 0 ? "a" : "");
        }
    }
    child.finish();
    MotionBuilder& top = archive.motion("chara", "top", 64.0f, 0.0f);
    for (int i = 0; i < 8; ++i)
        top.layer("m", LAYER_TYPE_MOTION).keyframe(0.0f, 2).source("chara", "child");
    top.priority(0.0f, {0});
    top.finish();
    return sharedImage(archive.root());
}

} // namespace

namespace {

// A child restarted at every frame with the restart and delay flags (the
// delayed play waiting, or the delay-only flag), naming one long stored
// name, and a child restarted so whose motion is a motion list naming a
// long motion.
bool writeDelayNameSeeds(const std::string& dir)
{
    SharedNamesSpec delayed;
    delayed.nameBytes = 200;
    delayed.motions = 1;
    delayed.alternate = true;
    delayed.flags = 0x21;
    bool ok = writeSeedFile(dir, "delay-name-restarts", buildSharedNamesCharacter(delayed));
    delayed.flags = 0x51;
    ok = writeSeedFile(dir, "delay-only-name-restarts", buildSharedNamesCharacter(delayed)) && ok;
    SharedNamesSpec listed;
    listed.nameBytes = 200;
    listed.motions = 1;
    listed.listed = true;
    ok = writeSeedFile(dir, "list-name-restarts", buildSharedNamesCharacter(listed)) && ok;
    return ok;
}

// Starting values of loading parameters under scoped values: 12 motion
// layers "m" whose children declare "v" and restart at every frame, and an
// emitter "m" whose particles declare "v" and play a child declaring "v",
// born at every frame and pushed out by later ones; a track sets "m::v".
Bytes scopedStartsImage()
{
    ArchiveBuilder archive;
    MotionBuilder& top = archive.motion("chara", "starts", 4.0f, 0.0f);
    KVDWriterValue keys = top.variable("v", "m");
    KVDWriterValue key;
    key["time"] = 0.0f;
    key["type"] = 2;
    key["content"]["interval"] = 0;
    key["content"]["value"] = 0.5f;
    keys.add(key);
    for (int i = 0; i < 12; ++i) {
        LayerBuilder& layer = top.layer("m", LAYER_TYPE_MOTION);
        for (int frame = 0; frame <= 4; ++frame)
            layer.keyframe(static_cast<float>(frame), 2).source("chara", frame % 2 == 0 ? "leaf" : "leaf2");
    }
    LayerBuilder& emitter = top.layer("m", LAYER_TYPE_PARTICLE);
    emitter.particleMotion("chara", "spark");
    emitter.node()["particleMaxNum"] = 6;
    emitter.node()["particle"] = 1;
    for (float time : {0.0f, 4.0f})
        emitter.keyframe(time, 2).particles(0, 60.0f * 4.0f, 60.0f * 4.0f);
    MotionBuilder& spark = archive.motion("chara", "spark", 600.0f, 0.0f);
    spark.parameter("v", 0.0f, 1.0f, 4.0f);
    spark.layer("k", LAYER_TYPE_MOTION).keyframe(0.0f, 2).source("chara", "leaf");
    for (const char* name : {"leaf", "leaf2"})
        archive.motion("chara", name, 4.0f).parameter("v", 0.0f, 1.0f, 4.0f);
    return sharedImage(archive.root());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: motion_seeds OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;

    ArchiveBuilder motion;
    fillMotionArchive(motion);
    ok = writeSeedFile(dir, "motion", motion.image()) && ok;

    ArchiveBuilder character;
    fillMotionArchive(character);
    character.metadata("chara", "idle");
    ok = writeSeedFile(dir, "character", character.image()) && ok;

    ArchiveBuilder layers;
    fillLayerArchive(layers);
    ok = writeSeedFile(dir, "layers", layers.image()) && ok;

    ArchiveBuilder keyframes;
    fillKeyframeArchive(keyframes);
    ok = writeSeedFile(dir, "keyframes", keyframes.image()) && ok;

    ArchiveBuilder timeStep;
    fillTimeStepArchive(timeStep);
    ok = writeSeedFile(dir, "time-step", timeStep.image()) && ok;

    ArchiveBuilder draw;
    fillDrawArchive(draw);
    ok = writeSeedFile(dir, "draw", draw.image()) && ok;

    const struct {
        const char* name;
        void (*fill)(ArchiveBuilder&);
    } hostile[] = {{"child-wrap", fillChildWrapArchive},
                   {"particle-flood", fillParticleFloodArchive},
                   {"particle-hostile", fillParticleHostileArchive},
                   {"mesh-overflow", fillMeshOverflowArchive},
                   {"scoped-parameter", fillScopedParameterArchive},
                   {"join-chain", fillJoinChainArchive},
                   {"repeated-draw-order", fillRepeatedDrawOrderArchive},
                   {"composite-members", fillCompositeMemberArchive}};
    for (const auto& seed : hostile) {
        ArchiveBuilder archive;
        seed.fill(archive);
        ok = writeSeedFile(dir, seed.name, archive.image()) && ok;
    }
    ok = writeSeedFile(dir, "composite-masks", compositeMaskImage()) && ok;
    writeParameterSeeds(dir, ok);
    ok = writeSeedFile(dir, "shared-frame-lists-seek", sharedFrameListsImage(true)) && ok;
    ok = writeSeedFile(dir, "shared-frame-lists-cross", sharedFrameListsImage(false)) && ok;

    ArchiveBuilder tooNew;
    fillMotionArchive(tooNew);
    tooNew.root()["version"] = 3.0301f;
    tooNew.root()["spec"] = "common";
    ok = writeSeedFile(dir, "too-new", tooNew.image()) && ok;

    ArchiveBuilder otherSpec;
    fillMotionArchive(otherSpec);
    otherSpec.root()["spec"] = "mac";
    ok = writeSeedFile(dir, "other-spec", otherSpec.image()) && ok;

    ArchiveBuilder notMotion;
    notMotion.root()["id"] = "character";
    notMotion.source("face", textureNode(1, 1, "RGBA8", Bytes(4, 0)));
    ok = writeSeedFile(dir, "not-motion", notMotion.image()) && ok;

    ok = writeSharedReadSeeds(dir) && ok;
    ok = writeChainSeeds(dir) && ok;
    ok = writeCombinatorSeeds(dir) && ok;
    ok = writeSeedFile(dir, "shared-cursors-seek", sharedCursorsImage(true)) && ok;
    ok = writeSeedFile(dir, "shared-cursors-cross", sharedCursorsImage(false)) && ok;

    ok = writeSharedNameSeeds(dir) && ok;
    ok = writeDelayNameSeeds(dir) && ok;
    ok = writeSeedFile(dir, "scoped-starts", scopedStartsImage()) && ok;
    return ok ? 0 : 1;
}
