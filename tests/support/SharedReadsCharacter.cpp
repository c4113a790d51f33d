/*
 * Builds test archives whose entries repeat or share one value: draw orders listed many times and
 * reused across levels, a long label named as the target of many layers, and short names read by a
 * keyframe on every frame. Each builder starts a fresh ArchiveBuilder and lays down the 2 x 2
 * "dot" sprite through sprite. It then adds its motions, finishes each of them, and returns the
 * bytes that sharedImage makes of the root. sharedOrder writes a draw order as one KVDWriterValue
 * put into both priority frames, so an order may list any integers.
 */
#include "support/SharedReadsCharacter.h"

#include "support/ArchiveBuilder.h"

namespace {

constexpr int LAYER_TYPE_OBJECT = 0;
constexpr int LAYER_TYPE_NODE = 2;
constexpr int LAYER_TYPE_MOTION = 3;
constexpr int LAYER_TYPE_PARTICLE = 4;
constexpr int LAYER_TYPE_CAMERA = 5;
constexpr int LAYER_TYPE_MODEL = 6;
constexpr int LAYER_TYPE_ANCHOR = 9;
constexpr unsigned KEY_MOTION = 0x80000;
constexpr unsigned KEY_MODEL = 0x1000000;
constexpr unsigned KEY_CAMERA = 0x200000;
constexpr unsigned KEY_ANCHOR = 0x800000;
constexpr int PLAY_RESTART = 0x01;
constexpr int PLAY_JOIN = 0x08;

// toArray comes first, so count 0 still yields an array, with no entries.
KVDWriterValue intList(int count, int value)
{
    KVDWriterValue list;
    list.toArray();
    for (int i = 0; i < count; ++i) {
        KVDWriterValue v;
        v = value;
        list.add(v);
    }
    return list;
}

// Priority frames at 0 and last, both holding the one order.
void sharedOrder(MotionBuilder& motion, float last, const KVDWriterValue& order)
{
    // Writes straight into node()["priority"] rather than through priority(), so the entries need
    // not be layer indices, as the child's list of 5s shows.
    for (float time : {0.0f, last}) {
        KVDWriterValue frame;
        frame["time"] = time;
        frame["content"] = order;
        motion.node()["priority"].add(frame);
    }
}

void sprite(ArchiveBuilder& data)
{
    data.root()["spec"] = "win";
    data.source("dot", solidTextureNode(2, 2, 0xFF0000FFu));
    data.icon("dot", "dot", 0, 0, 2, 2, 0.0f, 0.0f);
}

std::vector<unsigned char> finished(ArchiveBuilder& data, std::initializer_list<MotionBuilder*> motions)
{
    // Every motion passed is finished before sharedImage reads the root.
    for (MotionBuilder* motion : motions)
        motion->finish();
    return sharedImage(data.root());
}

} // namespace

std::string longLabel(int bytes)
{
    // One "t" and then bytes - 1 'q's, so the label is bytes long: 4 gives "tqqq", and 1, 0 or
    // less give "t".
    return "t" + std::string(static_cast<std::size_t>(bytes > 1 ? bytes - 1 : 0), 'q');
}

std::vector<unsigned char> buildChildOrderCharacter(const ChildOrderSpec& spec)
{
    ArchiveBuilder data;
    sprite(data);
    MotionBuilder& child = data.motion("chara", "child", spec.childLast, 0.0f);
    LayerBuilder& node = child.layer("node", LAYER_TYPE_NODE);
    for (float time : {0.0f, spec.childLast})
        node.keyframe(time, 2);
    // The child has one layer, index 0, yet its order lists index 5 entries times: entries 3 gives
    // 5, 5, 5.
    sharedOrder(child, spec.childLast, intList(spec.entries, 5));

    MotionBuilder& top = data.motion("chara", "top", 10.0f, 0.0f);
    std::vector<int> order;
    // Every layer of top is named "c" and plays the same child, so children layers all read one
    // child motion; the order lists 0 to children - 1.
    for (int i = 0; i < spec.children; ++i) {
        LayerBuilder& layer = top.layer("c", LAYER_TYPE_MOTION);
        for (float time : {0.0f, 10.0f})
            layer.keyframe(time, 2).source("chara", "child");
        order.push_back(i);
    }
    top.priority(0.0f, order).priority(10.0f, order);
    return finished(data, {&child, &top});
}

std::vector<unsigned char> buildNestedRepeatCharacter(const NestedRepeatSpec& spec)
{
    ArchiveBuilder data;
    sprite(data);
    // One order for every level: repeats zeros and then a 1, so repeats 2 gives 0, 0, 1, with
    // layer 0 "body" and layer 1 "next" or "end".
    KVDWriterValue order = intList(spec.repeats, 0);
    KVDWriterValue one;
    one = 1;
    order.add(one);
    std::vector<MotionBuilder*> motions;
    // At least one level is built, even with levels 0.
    for (int level = 0; level == 0 || level < spec.levels; ++level) {
        MotionBuilder& nest = data.motion("chara", "nest" + std::to_string(level), spec.lastTime, 0.0f);
        LayerBuilder& body = nest.layer("body", LAYER_TYPE_OBJECT);
        for (float time : {0.0f, spec.lastTime})
            body.keyframe(time, 2).source("dot", "dot");
        const bool last = level + 1 == spec.levels;
        // With levels 0 no level is last and next is 0, so "nest0" plays itself; with levels 3,
        // "nest0" plays "nest1", "nest1" plays "nest2", and "nest2" ends in the node layer "end".
        const int next = spec.levels == 0 ? 0 : level + 1;
        LayerBuilder& layer = nest.layer(last ? "end" : "next", last ? LAYER_TYPE_NODE : LAYER_TYPE_MOTION);
        for (float time : {0.0f, spec.lastTime}) {
            KeyframeBuilder& key = layer.keyframe(time, 2);
            // The keyframes of a last level's "end" carry no source.
            if (!last)
                key.source("chara", "nest" + std::to_string(next)).coord(1.0f, 1.0f, 0.0f);
        }
        sharedOrder(nest, spec.lastTime, order);
        motions.push_back(&nest);
    }
    MotionBuilder& top = data.motion("chara", "top", spec.lastTime, 0.0f);
    // With particles above 0, a particle layer with at most particles alive enters "nest0";
    // otherwise a plain motion layer plays it.
    if (spec.particles > 0) {
        LayerBuilder& emitter = top.layer("emitter", LAYER_TYPE_PARTICLE);
        emitter.particleMotion("chara", "nest0");
        emitter.node()["particleMaxNum"] = spec.particles;
        for (float time : {0.0f, spec.lastTime})
            emitter.keyframe(time, 2).particles(1, static_cast<float>(spec.particles),
                                                static_cast<float>(spec.particles));
    } else {
        LayerBuilder& nest = top.layer("nest", LAYER_TYPE_MOTION);
        for (float time : {0.0f, spec.lastTime})
            nest.keyframe(time, 2).source("chara", "nest0");
    }
    // The order of top lists its one layer, index 0.
    sharedOrder(top, spec.lastTime, intList(1, 0));
    // The levels are finished first and top last; only then is the root written.
    for (MotionBuilder* motion : motions)
        motion->finish();
    top.finish();
    return sharedImage(data.root());
}

std::vector<unsigned char> buildLabelTargetCharacter(const LabelTargetSpec& spec)
{
    ArchiveBuilder data;
    sprite(data);
    const std::string label = longLabel(spec.labelBytes);
    MotionBuilder& child = data.motion("chara", "child", 2.0f, 0.0f);
    child.layer("dot", LAYER_TYPE_OBJECT).keyframe(0.0f, 2).source("dot", "dot");
    child.priority(0.0f, {0}).priority(2.0f, {0});

    MotionBuilder& top = data.motion("chara", "top", 2.0f, 0.0f);
    // Layer 0 of top is a node layer named label, the one name every later layer targets; it has a
    // single keyframe at 0.
    top.layer(label, LAYER_TYPE_NODE).keyframe(0.0f, 3).coord(0.0f, 0.0f, 0.0f);
    // Keyframes at 0 and 2 whose x equals their time, so each layer moves from (0, 1) to (2, 1);
    // fill then adds the kind's own content and mask bit.
    const auto keyframes = [](LayerBuilder& layer, auto fill) {
        for (float time : {0.0f, 2.0f})
            fill(layer.keyframe(time, 3).coord(time, 1.0f, 0.0f));
    };
    for (int i = 0; i < spec.anchors; ++i) {
        // Every anchor layer is named "a" and targets label, so anchors sets how many layers read
        // the one name.
        LayerBuilder& anchor = top.layer("a", LAYER_TYPE_ANCHOR);
        anchor.node()["anchor"] = 1;
        keyframes(anchor, [&](KeyframeBuilder& key) {
            key.content()["anchor"]["target"] = label;
            key.mask(KEY_ANCHOR);
        });
    }
    for (int i = 0; i < spec.models; ++i) {
        keyframes(top.layer("m", LAYER_TYPE_MODEL), [&](KeyframeBuilder& key) {
            key.source("model", "model");
            KVDWriterValue& model = key.content()["model"];
            model["timeOffset"] = 0.0f;
            model["loop"] = true;
            model["dt"] = 4;
            // Model layers name label through dtgt.
            model["dtgt"] = label;
            key.mask(KEY_MODEL);
        });
    }
    for (int i = 0; i < spec.motions; ++i) {
        keyframes(top.layer("p", LAYER_TYPE_MOTION), [&](KeyframeBuilder& key) {
            key.source("chara", "child");
            KVDWriterValue& motion = key.content()["motion"];
            motion["mask"] = 0x12;
            motion["dt"] = 4;
            // Motion layers play "child" and also name label through dtgt.
            motion["dtgt"] = label;
            motion["timeOffset"] = 0.0f;
            key.mask(KEY_MOTION);
        });
    }
    if (spec.camera) {
        keyframes(top.layer("camera", LAYER_TYPE_CAMERA), [&](KeyframeBuilder& key) {
            key.content()["camera"]["fov"] = 30.0f;
            // The camera, when asked for, targets label too.
            key.content()["camera"]["target"] = label;
            key.mask(KEY_CAMERA);
        });
    }
    return finished(data, {&child, &top});
}

std::vector<unsigned char> buildJoinLabelCharacter(int labelBytes, int layers)
{
    ArchiveBuilder data;
    sprite(data);
    const std::string label = longLabel(labelBytes);
    MotionBuilder& chain = data.motion("chara", "chain", 10.0f, 0.0f);
    for (int i = 0; i < layers; ++i) {
        // All layers of chain share the name label, labelBytes long, and each is marked
        // joinTarget.
        LayerBuilder& layer = chain.layer(label, LAYER_TYPE_NODE);
        layer.node()["joinTarget"] = true;
        layer.keyframe(0.0f, 2);
    }
    MotionBuilder& top = data.motion("chara", "top", 10.0f, 0.0f);
    LayerBuilder& player = top.layer("player", LAYER_TYPE_MOTION);
    // A keyframe on each of frames 0 to 10, 11 in all, and each one sets PLAY_JOIN and
    // PLAY_RESTART again.
    for (int frame = 0; frame <= 10; ++frame) {
        KeyframeBuilder& key = player.keyframe(static_cast<float>(frame), 1).source("chara", "chain");
        key.mask(KEY_MOTION);
        key.content()["motion"]["mask"] = 0x1;
        key.content()["motion"]["flags"] = PLAY_JOIN | PLAY_RESTART;
    }
    top.priority(0.0f, {0}).priority(10.0f, {0});
    return finished(data, {&chain, &top});
}

std::string sharedName(int nameBytes, char last)
{
    // nameBytes - 1 'n's and then last, so names made with one nameBytes differ only in their
    // final byte: 3 and 'a' give "nna", and 1 or less give the letter alone.
    std::string name(static_cast<std::size_t>(nameBytes > 1 ? nameBytes - 1 : 0), 'n');
    return name + last;
}

std::vector<unsigned char> buildSharedNamesCharacter(const SharedNamesSpec& spec)
{
    ArchiveBuilder data;
    sprite(data);
    const std::string a = sharedName(spec.nameBytes, 'a');
    const std::string b = sharedName(spec.nameBytes, 'b');
    const std::string c = sharedName(spec.nameBytes, 'c');
    std::vector<MotionBuilder*> motions;
    // With missing, neither the icons a and b nor any motion of group c is built, yet the
    // keyframes below still name them.
    if (!spec.missing) {
        data.icon("dot", a, 0, 0, 2, 2, 0.0f, 0.0f);
        data.icon("dot", b, 0, 0, 1, 2, 1.0f, 0.0f);
        // With listed, motion a of group c comes only from motionList, which also takes b; the
        // loop below then builds b alone.
        if (spec.listed)
            data.motionList(c, a, {0.0f}, {b.c_str()});
        for (const std::string* name : {&a, &b}) {
            if (spec.listed && name == &a)
                continue;
            MotionBuilder& child = data.motion(c, *name, 2.0f, 0.0f);
            child.layer("dot", LAYER_TYPE_OBJECT).keyframe(0.0f, 2).source("dot", "dot");
            child.priority(0.0f, {0}).priority(2.0f, {0});
            motions.push_back(&child);
        }
    }
    const float last = static_cast<float>(spec.frames);
    MotionBuilder& top = data.motion("chara", "top", last, 0.0f);
    const auto everyFrame = [&](LayerBuilder& layer, auto fill) {
        for (int frame = 0; frame <= spec.frames; ++frame) {
            // Even frames take a and odd frames b: frames 3 gives a, b, a, b over frames 0 to 3.
            const std::string& name = frame % 2 == 0 ? a : b;
            fill(layer.keyframe(static_cast<float>(frame), 1), name);
        }
    };
    for (int i = 0; i < spec.motions; ++i) {
        everyFrame(top.layer("p", LAYER_TYPE_MOTION), [&](KeyframeBuilder& key, const std::string& name) {
            // With alternate, each keyframe plays its frame's name in group c; without it, every
            // keyframe plays a.
            key.source(c, spec.alternate ? name : a);
            key.mask(KEY_MOTION);
            key.content()["motion"]["mask"] = 0x1;
            key.content()["motion"]["flags"] = spec.flags;
        });
    }
    for (int i = 0; i < spec.models; ++i) {
        everyFrame(top.layer("m", LAYER_TYPE_MODEL), [&](KeyframeBuilder& key, const std::string& name) {
            // Model layers read the same alternating names from the source group "model".
            key.source("model", name);
            KVDWriterValue& model = key.content()["model"];
            model["timeOffset"] = 0.0f;
            model["loop"] = true;
            key.mask(KEY_MODEL);
        });
    }
    for (int i = 0; i < spec.objects; ++i) {
        everyFrame(top.layer("o", LAYER_TYPE_OBJECT),
                   [&](KeyframeBuilder& key, const std::string& name) { key.source("dot", name); });
    }
    // Top goes last, so it is finished after the motions of group c it plays.
    motions.push_back(&top);
    for (MotionBuilder* motion : motions)
        motion->finish();
    return sharedImage(data.root());
}
