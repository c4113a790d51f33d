/*
 * Builds test characters whose draw orders and stencil composite lists repeat entries. Each
 * builder fills an ArchiveBuilder with solid-colour sources and icons. It then adds motions whose
 * layers carry keyframes at 0 and LAST_TIME, and whose draw orders bothEnds writes from
 * repeatedOrder. Last, it names the base motion through metadata. buildNestedOrderCharacter chains
 * motions by name through motion layers, and buildCompositeListCharacter builds "quads" before
 * "masked" plays it through its layer "cloud".
 */
#include "support/RepeatedEntriesCharacter.h"

#include <string>
#include <vector>

#include "support/ArchiveBuilder.h"

namespace {

constexpr int LAYER_TYPE_OBJECT = 0;
constexpr int LAYER_TYPE_MOTION = 3;
constexpr int LAYER_TYPE_PARTICLE = 4;
constexpr int LAYER_TYPE_STENCIL_COMPOSITE = 12;
constexpr int BLEND_HIDDEN = 6;
// Last frame of every motion here; keyframes and draw orders are all written at 0 and at this
// time.
constexpr float LAST_TIME = 60.0f;

// A draw order of layers layers (in their order), listed repeats times over.
std::vector<int> repeatedOrder(int layers, int repeats)
{
    std::vector<int> order;
    // The indices run whole, repeats times over: layers 2 and repeats 3 give 0, 1, 0, 1, 0, 1, and
    // repeats 0 gives an empty order.
    for (int r = 0; r < repeats; ++r) {
        for (int i = 0; i < layers; ++i)
            order.push_back(i);
    }
    return order;
}

void bothEnds(MotionBuilder& motion, const std::vector<int>& order)
{
    motion.priority(0.0f, order).priority(LAST_TIME, order);
}

} // namespace

void buildNestedOrderCharacter(ArchiveBuilder& data, const NestedOrderSpec& spec)
{
    data.root()["spec"] = "win";
    data.source("body", solidTextureNode(4, 4, 0xFF000080u));
    data.icon("body", "body", 0, 0, 4, 4, 0.0f, 0.0f);
    // Level 0 is "nest" and level n is "nest" followed by n, so level 2 is "nest2".
    const auto name = [](int level) { return level == 0 ? std::string("nest") : "nest" + std::to_string(level); };
    // The loop runs at least once, so levels 0 still builds level 0.
    for (int level = 0; level == 0 || level < spec.levels; ++level) {
        MotionBuilder& nest = data.motion("chara", name(level), LAST_TIME, 0.0f);
        LayerBuilder& body = nest.layer("body", LAYER_TYPE_OBJECT).transformOrder(0, 3, 2, 1);
        for (float time : {0.0f, LAST_TIME})
            body.keyframe(time, 2).source("body", "body");
        // With levels 0 no level is last, so "nest" keeps its "next" layer; with levels 3, only
        // "nest2" is last.
        const bool last = spec.levels != 0 && level == spec.levels - 1;
        if (!last) {
            // With levels 0 this layer plays name(0), "nest" itself, so the motion contains
            // itself; otherwise it plays level + 1, as "nest" plays "nest1".
            LayerBuilder& next = nest.layer("next", LAYER_TYPE_MOTION).transformOrder(0, 3, 2, 1);
            for (float time : {0.0f, LAST_TIME})
                next.keyframe(time, 2).source("chara", spec.levels == 0 ? name(0) : name(level + 1)).coord(2.0f, 2.0f, 0.0f);
        }
        // A last level has only "body" (layer 0), the others "body" and "next" (layers 0 and 1);
        // orderRepeats 2 then gives 0, 1, 0, 1.
        bothEnds(nest, repeatedOrder(last ? 1 : 2, spec.orderRepeats));
    }
    if (spec.particles) {
        MotionBuilder& sparks = data.motion("chara", "sparks", LAST_TIME, 0.0f);
        LayerBuilder& emitter = sparks.layer("emitter", LAYER_TYPE_PARTICLE).transformOrder(0, 3, 2, 1);
        emitter.particleMotion("chara", "nest");
        emitter.node()["particleMaxNum"] = 2;
        emitter.node()["particle"] = 1;
        for (float time : {0.0f, LAST_TIME})
            emitter.keyframe(time, 2).particles(0, 60.0f, 60.0f);
        bothEnds(sparks, repeatedOrder(1, spec.orderRepeats));
    }
    // The chain of nests is reached through the emitter's particles when particles is set, else
    // directly as the base motion.
    data.metadata("chara", spec.particles ? "sparks" : "nest");
}

void buildCompositeListCharacter(ArchiveBuilder& data, const CompositeListSpec& spec)
{
    data.root()["spec"] = "win";
    data.source("white", solidTextureNode(16, 16, 0xFFFFFFFFu));
    data.icon("white", "white", 0, 0, 16, 16, 0.0f, 0.0f);
    data.source("red", solidTextureNode(32, 32, 0xFF0000FFu));
    data.icon("red", "red", 0, 0, 32, 32, 0.0f, 0.0f);
    data.source("dot", solidTextureNode(1, 1, 0xFFFFFFFFu));
    data.icon("dot", "dot", 0, 0, 1, 1, 0.0f, 0.0f);

    MotionBuilder& quads = data.motion("chara", "quads", LAST_TIME, 0.0f);
    for (int i = 0; i < spec.quads; ++i) {
        LayerBuilder& quad = quads.layer("quad" + std::to_string(i), LAYER_TYPE_OBJECT).transformOrder(0, 3, 2, 1);
        for (float time : {0.0f, LAST_TIME})
            quad.keyframe(time, 2).source("white", "white").blend(BLEND_HIDDEN).coord(-32.0f, -32.0f, 0.0f);
    }
    // One draw order entry per quad, each listed once.
    bothEnds(quads, repeatedOrder(spec.quads, 1));

    MotionBuilder& masked = data.motion("chara", "masked", LAST_TIME, 0.0f);
    LayerBuilder& cloud = masked.layer("cloud", LAYER_TYPE_MOTION).transformOrder(0, 3, 2, 1);
    for (float time : {0.0f, LAST_TIME})
        cloud.keyframe(time, 2).source("chara", "quads");
    for (int c = 0; c < spec.composites; ++c) {
        LayerBuilder& composite = masked.layer("composite" + std::to_string(c), LAYER_TYPE_STENCIL_COMPOSITE);
        // repeatedTexts gives "cloud" names times for composite 0 and once for every other
        // composite, so only the first list holds the repeats.
        composite.transformOrder(0, 3, 2, 1).compositeMasks(repeatedTexts("cloud", c == 0 ? spec.names : 1));
        composite.node()["stencilType"] = 0x4 | 0x1;
        for (float time : {0.0f, LAST_TIME})
            composite.keyframe(time, 2).source("dot", "dot").coord(30.0f, 30.0f, 0.0f);
        // "red" hangs below the composite; its -62 against the composite's 30 leaves its corner at
        // -32, the screen's top-left corner.
        LayerBuilder& red = composite.child("red", LAYER_TYPE_OBJECT).transformOrder(0, 3, 2, 1);
        for (float time : {0.0f, LAST_TIME})
            red.keyframe(time, 2).source("red", "red").coord(-62.0f, -62.0f, 0.0f);
    }
    // The layers in depth-first order: the cloud, then each composite and
    // its red.
    bothEnds(masked, repeatedOrder(1 + 2 * spec.composites, 1));
    data.metadata("chara", "masked");
}
