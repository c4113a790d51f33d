/*
 * Fills a builder with a 4 x 4 solid sprite "dot" and the motion "spark" that shows it. With
 * nested set, it also adds "burst", whose emitter layers emit "spark" and whose motion layers play
 * it. Last comes "idle", whose one emitter emits "burst" or "spark". A single helper builds every
 * emitter layer from the spec's frequency range and particleMaxNum.
 */
#include "support/NestedEmitterCharacter.h"

#include <string>

#include "support/ArchiveBuilder.h"

namespace {

constexpr int LAYER_TYPE_OBJECT = 0;
constexpr int LAYER_TYPE_NODE = 2;
constexpr int LAYER_TYPE_MOTION = 3;
constexpr int LAYER_TYPE_PARTICLE = 4;

// Every list of the motion runs from 0 to its last time.
void emitter(MotionBuilder& motion, const std::string& label, float lastTime, const char* emitted,
             const NestedEmitterSpec& spec)
{
    // Keys sit only at 0 and lastTime and carry the same particle settings, so each emitter
    // behaves the same over the whole motion.
    LayerBuilder& layer = motion.layer(label, LAYER_TYPE_PARTICLE).transformOrder(0, 1, 2, 3);
    layer.particleMotion("chara", emitted);
    layer.node()["particleMaxNum"] = spec.maxNum;
    layer.node()["particle"] = 1;
    for (float time : {0.0f, lastTime}) {
        KeyframeBuilder& key = layer.keyframe(time, 2).particles(0, spec.fmin, spec.fmax);
        key.content()["prt"]["mask"] = 0x1 | 0x2 | 0x4 | 0x20;
        key.content()["prt"]["vmin"] = 0.5f;
        key.content()["prt"]["vmax"] = 2.0f;
        key.content()["prt"]["range"] = 30.0f;
    }
}

} // namespace

void buildNestedEmitterCharacter(ArchiveBuilder& data, const NestedEmitterSpec& spec)
{
    data.root()["spec"] = "win";
    data.source("face", solidTextureNode(4, 4, 0xFF0000FF));
    data.icon("face", "dot", 0, 0, 4, 4, 2.0f, 2.0f);
    MotionBuilder& spark = data.motion("chara", "spark", 60.0f, -1.0f);
    LayerBuilder& dot = spark.layer("dot", LAYER_TYPE_OBJECT).transformOrder(0, 1, 2, 3);
    for (float time : {0.0f, 60.0f})
        dot.keyframe(time, 2).source("face", "dot");
    // The loop starts at 1 because "dot" is the first layer: sparkLayers 1 adds nothing, and 3
    // adds "node1" and "node2".
    for (int i = 1; i < spec.sparkLayers; ++i)
        spark.layer("node" + std::to_string(i), LAYER_TYPE_NODE).keyframe(0.0f, 2);
    spark.priority(0.0f, {0}).priority(60.0f, {0});
    if (spec.nested) {
        MotionBuilder& burst = data.motion("chara", "burst", 60.0f, -1.0f);
        for (int i = 0; i < spec.innerEmitters; ++i)
            emitter(burst, i == 0 ? "emitter" : "emitter" + std::to_string(i), 60.0f, "spark", spec);
        for (int i = 0; i < spec.innerMotions; ++i) {
            LayerBuilder& child = burst.layer("motion" + std::to_string(i), LAYER_TYPE_MOTION);
            child.transformOrder(0, 1, 2, 3);
            for (float time : {0.0f, 60.0f})
                child.keyframe(time, 2).source("chara", "spark");
        }
        burst.priority(0.0f, {0}).priority(60.0f, {0});
    }
    MotionBuilder& idle = data.motion("chara", "idle", 600.0f, 0.0f);
    // When nested, idle emits "burst", giving particles that emit particles. Otherwise it emits
    // "spark" directly, a single level of sprites.
    emitter(idle, "emitter", 600.0f, spec.nested ? "burst" : "spark", spec);
    idle.priority(0.0f, {0}).priority(600.0f, {0});
    data.metadata("chara", "idle");
}
