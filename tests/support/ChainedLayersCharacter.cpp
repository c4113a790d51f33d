#include "support/ChainedLayersCharacter.h"

#include <string>
#include <vector>

#include "support/ArchiveBuilder.h"

namespace {

constexpr int LAYER_TYPE_OBJECT = 0;
constexpr int LAYER_TYPE_NODE = 2;
constexpr int LAYER_TYPE_MOTION = 3;
constexpr unsigned INHERIT_ALL = 0x1FC | 0x400;
constexpr unsigned SKIP_AS_PARENT = 0x400000;
constexpr float LAST_TIME = 60.0f;

void addSprite(ArchiveBuilder& data)
{
    data.root()["spec"] = "win";
    data.source("leaf", solidTextureNode(4, 4, 0x00FF00FFu));
    data.icon("leaf", "leaf", 0, 0, 4, 4, 2.0f, 2.0f);
}

// A layer that holds one keyframe from the first frame to the last.
LayerBuilder& still(LayerBuilder& layer)
{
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

// The leaves below the line, 2 units apart in rows of 16, or all one shared
// sprite at the line's origin; their indices (less 1) go to the draw order.
void addLeaves(LayerBuilder& parent, int leaves, bool shared, int firstIndex, std::vector<int>& order)
{
    const auto sprite = [](LayerBuilder& leaf, float x, float y) {
        leaf.inheritMask(INHERIT_ALL).transformOrder(0, 3, 2, 1);
        for (float time : {0.0f, LAST_TIME})
            leaf.keyframe(time, 2).source("leaf", "leaf").coord(x, y, 0.0f);
    };
    LayerBuilder one("leaf", LAYER_TYPE_OBJECT);
    if (shared)
        sprite(one, 0.0f, 0.0f);
    for (int i = 0; i < leaves; ++i) {
        if (shared)
            parent.node()["children"].add(one.node());
        else
            sprite(parent.child("leaf" + std::to_string(i), LAYER_TYPE_OBJECT), 2.0f * static_cast<float>(i % 16),
                   2.0f * static_cast<float>(i / 16));
        order.push_back(firstIndex + i);
    }
}

void bothEnds(MotionBuilder& motion, const std::vector<int>& order)
{
    motion.priority(0.0f, order).priority(LAST_TIME, order);
}

} // namespace

void buildMeshChainCharacter(ArchiveBuilder& data, const MeshChainSpec& spec)
{
    addSprite(data);
    for (int level = 0; level < spec.levels; ++level) {
        const std::string name = level == 0 ? "chain" : "chain" + std::to_string(level);
        MotionBuilder& motion = data.motion("chara", name, LAST_TIME, 0.0f);
        std::vector<int> order;
        int index = 0;
        LayerBuilder* parent = nullptr;
        if (level == 0) {
            LayerBuilder& cloth = motion.layer("cloth", LAYER_TYPE_OBJECT).inheritMask(INHERIT_ALL);
            cloth.transformOrder(0, 3, 2, 1);
            cloth.node()["meshCombine"] = false;
            cloth.node()["meshTransform"] = 1;
            cloth.node()["meshSyncChildMask"] = 0x8;
            cloth.node()["meshDivision"] = 4;
            for (float time : {0.0f, LAST_TIME}) {
                KeyframeBuilder& key = cloth.keyframe(time, time == 0.0f ? 3 : 2)
                                           .source("blank", "8:8:0:0")
                                           .coord(time == 0.0f ? -16.0f : 14.0f, -8.0f, 0.0f);
                key.content()["mesh"]["cc"].clear();
                for (int i = 0; i < 16; ++i) {
                    key.content()["mesh"]["bp"][2 * i] = 2.0f * static_cast<float>(i & 3) / 3.0f;
                    key.content()["mesh"]["bp"][2 * i + 1] = static_cast<float>(i >> 2) / 3.0f;
                }
                key.mask(0x2000000);
            }
            order.push_back(index++);
            parent = &link(cloth, "link0", 0);
        } else {
            parent = &still(motion.layer("link0", LAYER_TYPE_NODE).inheritMask(INHERIT_ALL));
        }
        ++index;
        for (int k = 1; k < spec.depth; ++k, ++index)
            parent = &link(*parent, "link" + std::to_string(k), 0);
        addLeaves(*parent, spec.leaves, spec.shareLeaves, index, order);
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
    data.metadata("chara", "chain");
}

void buildSkipParentCharacter(ArchiveBuilder& data, const SkipParentSpec& spec)
{
    addSprite(data);
    MotionBuilder& motion = data.motion("chara", "skip", LAST_TIME, 0.0f);
    LayerBuilder& top = motion.layer("top", LAYER_TYPE_NODE).inheritMask(INHERIT_ALL).transformOrder(0, 3, 2, 1);
    top.keyframe(0.0f, 3).coord(-10.0f, 0.0f, 0.0f);
    top.keyframe(LAST_TIME, 2).coord(10.0f, 0.0f, 0.0f);
    LayerBuilder* parent = &link(top, "skip0", SKIP_AS_PARENT);
    for (int k = 1; k < spec.depth; ++k)
        parent = &link(*parent, "skip" + std::to_string(k), SKIP_AS_PARENT);
    std::vector<int> order;
    addLeaves(*parent, spec.leaves, spec.shareLeaves, 1 + spec.depth, order);
    bothEnds(motion, order);
    motion.finish();
    data.metadata("chara", "skip");
}
