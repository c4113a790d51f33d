// The links of a clone's layers: each names in the clone's tree what its
// source's names in the source's, so that a clone drawn before its first step
// draws what its source draws, and no link leaves the clone's tree.
//
// A clone's players are copied top down: a player's copy is made while its
// owning layer's copy is being made, after that layer and every layer before
// it are linked. The copy's ancestors are thus the copies of its source's
// ancestors, level by level, and what they hold at a given index is the
// copy of what the source's ancestors hold there.
#include <algorithm>
#include <functional>

#include "Zantrel/MMotionPlayer.h"

namespace {

template <class T>
bool within(const T* p, const T* first, std::size_t count)
{
    const std::less<const T*> before;
    return !before(p, first) && before(p, first + count);
}

const Rect* clipOf(const MMotionPlayer::LayerInfo& layer)
{
    if (layer.type != LAYER_TYPE_CLIP || layer.typeData == nullptr)
        return nullptr;
    return &static_cast<const MMotionPlayer::ClipPayload*>(layer.typeData)->rect;
}

} // namespace

MMotionPlayer::LayerInfo* MMotionPlayer::CounterpartOf(const LayerInfo* original, const MMotionPlayer& source)
{
    if (original == nullptr)
        return nullptr;
    const MMotionPlayer* from = &source;
    for (MMotionPlayer* to = this; from != nullptr && to != nullptr; from = from->mParent, to = to->mParent) {
        if (!within(original, from->mLayers.data(), from->mLayers.size()))
            continue;
        const std::size_t index = static_cast<std::size_t>(original - from->mLayers.data());
        return index < to->mLayers.size() ? &to->mLayers[index] : nullptr;
    }
    // Outside the levels the clone shares with its source: another tree.
    return nullptr;
}

Rect* MMotionPlayer::ClipCounterpartOf(const Rect* original, const MMotionPlayer& source)
{
    // The callers try the clips a layer takes first (its own, its parent's);
    // this search is for what a step left otherwise.
    if (original == nullptr)
        return nullptr;
    const MMotionPlayer* from = &source;
    for (MMotionPlayer* to = this; from != nullptr && to != nullptr; from = from->mParent, to = to->mParent) {
        const std::size_t count = std::min(from->mLayers.size(), to->mLayers.size());
        for (std::size_t i = 1; i < count; ++i) {
            if (clipOf(from->mLayers[i]) != original)
                continue;
            // A layer not copied yet still holds the source's payload.
            const Rect* copy = clipOf(to->mLayers[i]);
            return copy != original ? const_cast<Rect*>(copy) : nullptr;
        }
    }
    return nullptr;
}

void MMotionPlayer::RelinkClonedRoot(const MMotionPlayer& source, const CloneOwner* owner)
{
    // The owning layer gave the source's root layer its own links at the
    // source's last step.
    const LayerInfo& original = source.mLayers[0];
    LayerInfo& root = mLayers[0];
    if (owner != nullptr && original.clipRect == owner->original->clipRect)
        root.clipRect = owner->copy->clipRect;
    else
        root.clipRect = ClipCounterpartOf(original.clipRect, source);
    if (owner != nullptr && original.maskLayer == owner->original->maskLayer)
        root.maskLayer = owner->copy->maskLayer;
    else
        root.maskLayer = CounterpartOf(original.maskLayer, source);
    if (owner != nullptr && original.meshChainTarget == owner->original->meshChainTarget)
        root.meshChainTarget = owner->copy->meshChainTarget;
    else
        root.meshChainTarget = CounterpartOf(original.meshChainTarget, source);
    root.chainSource = CounterpartOf(original.chainSource, source);
    root.chainRigid = CounterpartOf(original.chainRigid, source);
}

void MMotionPlayer::RelinkClonedLayer(std::size_t index, const MMotionPlayer& source)
{
    const LayerInfo& original = source.mLayers[index];
    LayerInfo& layer = mLayers[index];
    const std::int32_t parentIndex = original.parentIndex;
    const std::size_t p =
        parentIndex >= 0 && static_cast<std::size_t>(parentIndex) < index ? static_cast<std::size_t>(parentIndex) : 0;
    const LayerInfo& originalParent = source.mLayers[p];
    const LayerInfo& parent = mLayers[p];

    // A clip is the layer's own or its parent's.
    if (original.clipRect != nullptr && original.clipRect == clipOf(original))
        layer.clipRect = const_cast<Rect*>(clipOf(layer));
    else if (original.clipRect == originalParent.clipRect)
        layer.clipRect = parent.clipRect;
    else
        layer.clipRect = ClipCounterpartOf(original.clipRect, source);
    layer.maskLayer = CounterpartOf(original.maskLayer, source);
    layer.meshChainTarget = CounterpartOf(original.meshChainTarget, source);
    // What the chain from the layer resolved to lies on the chain, which the
    // clone's copies repeat as far as the clone's tree goes.
    layer.chainSource = CounterpartOf(original.chainSource, source);
    layer.chainRigid = CounterpartOf(original.chainRigid, source);

    // The chain target's id is that of the parent, or of the parent's target,
    // when the source's step chose it; the copies carry ids of their own. An
    // id found neither way is left for the clone's next step to set again.
    const std::int32_t id = original.meshChainTargetId;
    if (id == 0)
        layer.meshChainTargetId = 0;
    else if (id == originalParent.layerId)
        layer.meshChainTargetId = parent.layerId;
    else if (originalParent.meshChainTarget != nullptr && id == originalParent.meshChainTarget->layerId &&
             parent.meshChainTarget != nullptr)
        layer.meshChainTargetId = parent.meshChainTarget->layerId;
    else
        layer.meshChainTargetId = 0;
}
