/*
 * Builds character archives whose motions nest layers in long chains so that transforms pass
 * through many levels. buildMeshChainCharacter writes one motion per level; each level hangs a
 * chain of links and a row of leaves, and every level but the last ends in a motion layer that
 * plays the next. buildSkipParentCharacter writes one motion of flagged nodes under a moving top
 * node. Both functions set the draw order at the first and last frame, call finish() on each
 * motion, and call metadata() last.
 */
#include "support/ChainedLayersCharacter.h"

#include <string>
#include <vector>

#include "support/ArchiveBuilder.h"

namespace {

constexpr int LAYER_TYPE_OBJECT = 0;
constexpr int LAYER_TYPE_NODE = 2;
constexpr int LAYER_TYPE_MOTION = 3;
// Every layer built here inherits these bits; link() adds more on top of them.
constexpr unsigned INHERIT_ALL = 0x1FC | 0x400;
constexpr unsigned SKIP_AS_PARENT = 0x400000;
constexpr float LAST_TIME = 60.0f;

void addSprite(ArchiveBuilder& data)
{
    data.root()["spec"] = "win";
    data.source("leaf", solidTextureNode(4, 4, 0x00FF00FFu));
    data.icon("leaf", "leaf", 0, 0, 4, 4, 2.0f, 2.0f);
}

// An identity patch over w x h, bent a little when bend is set.
void writePatch(KeyframeBuilder& key, bool bend)
{
    // Clearing "cc" first leaves only the "bp" points in the patch.
    key.content()["mesh"]["cc"].clear();
    for (int i = 0; i < 16; ++i) {
        // The 16 points form a 4 x 4 grid: column i & 3, row i >> 2. For i = 5 with bend set, x =
        // 1/3 + 0.0625 and y = 1/3, so only the two inner columns move.
        const bool inner = (i & 3) == 1 || (i & 3) == 2;
        key.content()["mesh"]["bp"][2 * i] = static_cast<float>(i & 3) / 3.0f + (bend && inner ? 0.0625f : 0.0f);
        key.content()["mesh"]["bp"][2 * i + 1] = static_cast<float>(i >> 2) / 3.0f;
    }
    // The patch keys are set through content(), so their presence bit has to be added by hand.
    key.mask(0x2000000);
}

// The mesh keys of a layer: a chain source with a patch, or only a record.
void meshKeys(LayerBuilder& layer, bool source, bool combined)
{
    // Only a source gets transform 1 and the child sync bit; a record-only layer gets 2 and no
    // bit.
    layer.node()["meshTransform"] = source ? 1 : 2;
    layer.node()["meshSyncChildMask"] = source ? 0x8 : 0;
    layer.node()["meshDivision"] = 4;
    layer.node()["meshCombine"] = combined;
}

// A layer that holds one keyframe from the first frame to the last.
LayerBuilder& still(LayerBuilder& layer)
{
    // Both keyframes are type 2 and hold no content, so the layer stays still for the whole
    // motion.
    layer.transformOrder(0, 3, 2, 1);
    for (float time : {0.0f, LAST_TIME})
        layer.keyframe(time, 2);
    return layer;
}

// A node that only passes its parent's transform on.
LayerBuilder& link(LayerBuilder& parent, const std::string& label, unsigned bits)
{
    LayerBuilder& node = parent.child(label, LAYER_TYPE_NODE).inheritMask(INHERIT_ALL | bits);
    return still(node);
}

// A link of the mesh chain: a node, a node with an empty mesh record that
// combines, or an 8 x 8 mesh source.
LayerBuilder& chainLink(LayerBuilder* parent, MotionBuilder& motion, const std::string& label,
                        const MeshChainSpec& spec)
{
    // The layer returned is the parent of the next link, so the chain nests one level per call.
    if (!spec.bendingLinks) {
        LayerBuilder& node = parent != nullptr ? link(*parent, label, 0)
                                               : still(motion.layer(label, LAYER_TYPE_NODE).inheritMask(INHERIT_ALL));
        if (spec.combined)
            meshKeys(node, false, true);
        return node;
    }
    LayerBuilder& source = parent != nullptr ? parent->child(label, LAYER_TYPE_OBJECT)
                                             : motion.layer(label, LAYER_TYPE_OBJECT);
    source.inheritMask(INHERIT_ALL).transformOrder(0, 3, 2, 1);
    meshKeys(source, true, spec.combined);
    for (float time : {0.0f, LAST_TIME})
        writePatch(source.keyframe(time, 2).source("blank", "8:8:0:0"), true);
    return source;
}

// The leaves below the line, 2 units apart in rows of 16, or all one shared
// sprite at the line's origin; their indices (less 1) go to the draw order.
void addLeaves(LayerBuilder& parent, int leaves, bool shared, bool combined, int firstIndex, std::vector<int>& order)
{
    const auto sprite = [combined](LayerBuilder& leaf, float x, float y) {
        leaf.inheritMask(INHERIT_ALL).transformOrder(0, 3, 2, 1);
        if (combined)
            meshKeys(leaf, true, true);
        for (float time : {0.0f, LAST_TIME}) {
            KeyframeBuilder& key = leaf.keyframe(time, 2).coord(x, y, 0.0f);
            if (combined) {
                key.source("blank", "4:4:2:2");
                writePatch(key, true);
            } else {
                key.source("leaf", "leaf");
            }
        }
    };
    LayerBuilder one("leaf", LAYER_TYPE_OBJECT);
    // The shared sprite is built once, and its node is then added to the parent's "children" once
    // per leaf.
    if (shared)
        sprite(one, 0.0f, 0.0f);
    for (int i = 0; i < leaves; ++i) {
        if (shared)
            parent.node()["children"].add(one.node());
        else
            sprite(parent.child("leaf" + std::to_string(i), LAYER_TYPE_OBJECT), 2.0f * static_cast<float>(i % 16),
                   2.0f * static_cast<float>(i / 16));
        // The order gets an index for each leaf even when the leaves share one node.
        order.push_back(firstIndex + i);
    }
}

void bothEnds(MotionBuilder& motion, const std::vector<int>& order)
{
    // The same order is written at both ends, so it never changes during the motion.
    motion.priority(0.0f, order).priority(LAST_TIME, order);
}

} // namespace

void buildMeshChainCharacter(ArchiveBuilder& data, const MeshChainSpec& spec)
{
    addSprite(data);
    for (int level = 0; level < spec.levels; ++level) {
        const std::string name = level == 0 ? "chain" : "chain" + std::to_string(level);
        // The top level is "chain" and deeper levels are "chain1", "chain2" and so on, which is
        // the name each "next" layer plays.
        MotionBuilder& motion = data.motion("chara", name, LAST_TIME, 0.0f);
        std::vector<int> order;
        int index = 0;
        LayerBuilder* parent = nullptr;
        if (level == 0) {
            LayerBuilder& cloth = motion.layer("cloth", LAYER_TYPE_OBJECT).inheritMask(INHERIT_ALL);
            cloth.transformOrder(0, 3, 2, 1);
            meshKeys(cloth, true, spec.combined);
            for (float time : {0.0f, LAST_TIME}) {
                // Only the cloth moves: its coord goes from x = -16 at frame 0 to x = 14 at the
                // last frame.
                KeyframeBuilder& key = cloth.keyframe(time, time == 0.0f ? 3 : 2)
                                           .source("blank", "8:8:0:0")
                                           .coord(time == 0.0f ? -16.0f : 14.0f, -8.0f, 0.0f);
                key.content()["mesh"]["cc"].clear();
                for (int i = 0; i < 16; ++i) {
                    // The x values are doubled, so the cloth's patch spans 0..2 across and 0..1
                    // down.
                    key.content()["mesh"]["bp"][2 * i] = 2.0f * static_cast<float>(i & 3) / 3.0f;
                    key.content()["mesh"]["bp"][2 * i + 1] = static_cast<float>(i >> 2) / 3.0f;
                }
                key.mask(0x2000000);
            }
            // The cloth takes index 0, and index becomes 1.
            order.push_back(index++);
            parent = &chainLink(&cloth, motion, "link0", spec);
        } else {
            parent = &chainLink(nullptr, motion, "link0", spec);
        }
        // This step counts link0. Example with depth 3 and 2 leaves at level 0: the loop leaves
        // index at 4, the leaves take 4 and 5, "next" takes 6, and the order is [0, 4, 5, 6].
        ++index;
        for (int k = 1; k < spec.depth; ++k, ++index)
            parent = &chainLink(parent, motion, "link" + std::to_string(k), spec);
        addLeaves(*parent, spec.leaves, spec.shareLeaves, spec.combined, index, order);
        index += spec.leaves;
        if (level + 1 < spec.levels) {
            LayerBuilder& next = parent->child("next", LAYER_TYPE_MOTION).inheritMask(INHERIT_ALL);
            next.transformOrder(0, 3, 2, 1);
            for (float time : {0.0f, LAST_TIME})
                next.keyframe(time, 2).source("chara", "chain" + std::to_string(level + 1));
            order.push_back(index);
            // The index map counts only the leaves written one by one.
            if (spec.shareLeaves)
                motion.indexEntry("next", index);
        }
        bothEnds(motion, order);
        motion.finish();
    }
    // metadata() comes after every motion is finished, and it names "chain" as the base motion.
    data.metadata("chara", "chain");
}

void buildSkipParentCharacter(ArchiveBuilder& data, const SkipParentSpec& spec)
{
    addSprite(data);
    MotionBuilder& motion = data.motion("chara", "skip", LAST_TIME, 0.0f);
    LayerBuilder& top = motion.layer("top", LAYER_TYPE_NODE).inheritMask(INHERIT_ALL).transformOrder(0, 3, 2, 1);
    // Only the top node moves, from x = -10 to x = 10; the skip nodes under it carry that motion
    // on to the leaves.
    top.keyframe(0.0f, 3).coord(-10.0f, 0.0f, 0.0f);
    top.keyframe(LAST_TIME, 2).coord(10.0f, 0.0f, 0.0f);
    LayerBuilder* parent = &link(top, "skip0", SKIP_AS_PARENT);
    for (int k = 1; k < spec.depth; ++k)
        parent = &link(*parent, "skip" + std::to_string(k), SKIP_AS_PARENT);
    std::vector<int> order;
    // The top node and the depth skip nodes come before the leaves, so the first leaf's index less
    // 1 is 1 + depth.
    addLeaves(*parent, spec.leaves, spec.shareLeaves, false, 1 + spec.depth, order);
    bothEnds(motion, order);
    motion.finish();
    data.metadata("chara", "skip");
}
