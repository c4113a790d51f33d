// The draw list: one record per drawn layer of the player tree, in drawing
// order, its colours combined with the player colours.
#include <algorithm>

#include "Zantrel/MMotionPlayer.h"
#include "Zantrel/MotionColors.h"
#include "core/MotionRenderer/MMotionRenderManager.h"
#include "core/MotionRenderer/BlendModes.h"
#include "foundation/DebugOutput.h"

namespace {

enum : std::uint32_t { INHERIT_PLAYER_COLOR = 0x200 };

bool hasOwnRecord(std::int32_t type)
{
    return type == LAYER_TYPE_OBJECT || type == LAYER_TYPE_FEEDBACK || type == LAYER_TYPE_STENCIL_COMPOSITE;
}

bool untintedMode(std::uint32_t mode)
{
    return mode == BLEND_MODE_SUBTRACT || mode == BLEND_MODE_MULTIPLY || mode == BLEND_MODE_INVERSE_SUBTRACT;
}

} // namespace

void MMotionPlayer::ClearDrawList()
{
    mDrawList.clear();
    mDrawListClearedAt = mDrawPass;
}

void MMotionPlayer::RebuildDrawList()
{
    ClearDrawList();
    ++mRoot->mDrawPass;
    mRoot->mCompositeRecords = 0;
    BuildDrawList(mColor, nullptr);
}

void MMotionPlayer::BuildDrawList(std::uint32_t inheritedColor, MotionVector<DrawFrameInfo*>* group)
{
    if (mHoldTime)
        return;
    const std::uint32_t pc = combineColor(inheritedColor, mColor, &mColorCache[0], &mColorCache[1], &mColorCache[2]);
    const bool neutral = pc == NEUTRAL_COLOR;
    if (mStream != nullptr && mStream->active) {
        BuildStreamDrawList(pc, group);
        return;
    }

    const std::size_t layerCount = mLayers.size();
    // The order names each layer once (LoadDrawOrder): a layer walked at
    // every naming would walk a motion layer's child player as often, and
    // so on down the tree. An entry that names no layer (the layers went
    // since the order was read) is skipped.
    const auto layerAt = [this, layerCount](std::size_t k) -> LayerInfo* {
        const std::int32_t entry = mDrawOrder[k];
        if (entry < 0 || static_cast<std::size_t>(entry) + 1 >= layerCount)
            return nullptr;
        return &mLayers[static_cast<std::size_t>(entry) + 1];
    };
    // Records live apart from their layers: each is asked for a few entries
    // ahead, so that filling it does not wait.
    constexpr std::size_t AHEAD = 4;
    for (std::size_t k = mDrawOrder.size(); k-- > 0;) {
        if (k >= AHEAD) {
            if (const LayerInfo* ahead = layerAt(k - AHEAD))
                __builtin_prefetch(ahead->drawFrameInfo, 1, 3);
        }
        LayerInfo* walked = layerAt(k);
        if (walked == nullptr)
            continue;
        LayerInfo& layer = *walked;
        layer.inDrawList = false;
        const std::uint32_t childColor = (layer.inheritMask & INHERIT_PLAYER_COLOR) != 0 ? pc : NEUTRAL_COLOR;
        if (layer.type == LAYER_TYPE_PARTICLE) {
            if (layer.typeData == nullptr)
                continue;
            for (MMotionPlayer* particle : static_cast<ParticleSettings*>(layer.typeData)->particles)
                particle->BuildDrawList(childColor, group);
            continue;
        }
        if (!layer.state.drawn)
            continue;
        if (layer.type == LAYER_TYPE_MOTION) {
            MMotionPlayer* child =
                layer.typeData != nullptr ? static_cast<MotionPayload*>(layer.typeData)->child : nullptr;
            if (child == nullptr)
                continue;
            if ((!layer.isMaskSource && !layer.isCompositeMask) || layer.drawFrameInfo == nullptr) {
                child->BuildDrawList(childColor, group);
                continue;
            }
            // A masking motion layer's record holds no mesh: it gathers the
            // child's records, which are drawn as the mask.
            DrawFrameInfo& record = *layer.drawFrameInfo;
            layer.inDrawList = true;
            record.layerId = layer.layerId;
            record.mesh = nullptr;
            record.stencilType = static_cast<std::uint32_t>(layer.stencilType);
            record.mask = layer.maskLayer != nullptr ? layer.maskLayer->drawFrameInfo : nullptr;
            record.children.clear();
            child->BuildDrawList(childColor, &record.children);
            if (group != nullptr)
                group->insert(group->end(), record.children.begin(), record.children.end());
            continue;
        }
        if (hasOwnRecord(layer.type) && layer.source.valid && layer.drawFrameInfo != nullptr) {
            layer.inDrawList = true;
            FillDrawRecord(layer, pc, neutral);
            DrawFrameInfo* record = layer.drawFrameInfo;
            // A child stepped on its own refills records that the top
            // player's list holds already.
            const bool listed = record->listedIn > mRoot->mDrawListClearedAt;
            if (layer.type != LAYER_TYPE_STENCIL_COMPOSITE && !listed) {
                record->listedIn = mRoot->mDrawPass;
                mRoot->mDrawList.push_back(record);
            }
            if (group != nullptr)
                group->push_back(record);
        }
    }

    for (std::int32_t index : mStencilCompositeLayers) {
        if (index <= 0 || static_cast<std::size_t>(index) >= layerCount)
            continue;
        LayerInfo& layer = mLayers[static_cast<std::size_t>(index)];
        if ((layer.stencilType & 0x4) == 0 || !layer.inDrawList || layer.drawFrameInfo == nullptr ||
            layer.typeData == nullptr)
            continue;
        GatherCompositeMembers(layer);
    }
}

void MMotionPlayer::GatherCompositeMembers(LayerInfo& layer)
{
    // Each composite gathers its members' records anew: many composites that
    // name one large motion layer would each copy all it holds, so the
    // records the tree's composites gather in one build are bounded.
    MMotionPlayer* root = mRoot;
    DrawFrameInfo& record = *layer.drawFrameInfo;
    record.children.clear();
    record.children.push_back(&record);
    for (LayerInfo* member : static_cast<CompositeRecord*>(layer.typeData)->resolved) {
        if (!member->inDrawList || member->drawFrameInfo == nullptr)
            continue;
        DrawFrameInfo* const* first = &member->drawFrameInfo;
        std::size_t count = 1;
        if (member->type == LAYER_TYPE_MOTION) {
            first = member->drawFrameInfo->children.data();
            count = member->drawFrameInfo->children.size();
        } else if (member->type != LAYER_TYPE_OBJECT) {
            continue;
        }
        const std::size_t room = MOTION_MAX_COMPOSITE_RECORDS - root->mCompositeRecords;
        if (count > room) {
            count = room;
            if (!root->mCompositeCapReported) {
                root->mCompositeCapReported = true;
                DEBUG_PRINTF("stencil composite records beyond %u in a list build of a player tree are left out\n",
                             static_cast<unsigned>(MOTION_MAX_COMPOSITE_RECORDS));
            }
        }
        record.children.insert(record.children.end(), first, first + count);
        root->mCompositeRecords += static_cast<std::uint32_t>(count);
    }
}

void MMotionPlayer::FillDrawRecord(LayerInfo& layer, std::uint32_t pc, bool neutral)
{
    DrawFrameInfo& record = *layer.drawFrameInfo;
    const FrameInfo& cur = layer.frames[layer.currentFrame & 1];
    const MMotionResourceManager::IconInfo& info = layer.source.info;
    record.skip = layer.source.blank;
    record.layerId = layer.layerId;
    record.sortKey = mSortKey;
    record.blend = static_cast<std::uint32_t>(cur.blend);
    record.blendParam = cur.blendParam;
    record.filterType = mFilterType;
    record.filterColor = mFilterColor;
    record.depth = layer.state.coord[2];
    record.texId = info.texId;
    record.flags = static_cast<std::uint32_t>(info.attr);
    record.left = static_cast<float>(info.left);
    record.top = static_cast<float>(info.top);
    record.width = static_cast<float>(info.width) * info.resolution;
    record.height = static_cast<float>(info.height) * info.resolution;
    record.opacity = layer.state.opacity;

    const std::uint32_t mode = record.blend & static_cast<std::uint32_t>(BLEND_MODE_MASK);
    std::uint32_t c = pc;
    bool forced = neutral;
    if (untintedMode(mode)) {
        forced = true;
        c = NEUTRAL_COLOR;
    }
    if (mode != 0)
        record.flags &= ~static_cast<std::uint32_t>(DRAW_FLAG_OPAQUE);
    const std::uint32_t opacity = layer.state.opacity;
    std::uint32_t* cache = mColorCache;
    if (!layer.singleColor) {
        for (int i = 0; i < 4; ++i)
            record.colors[i] = combineColor(mulColorAlpha(layer.colors[i], opacity), c, &cache[0], &cache[1], &cache[2]);
    } else if (!forced || opacity != 255) {
        const std::uint32_t color =
            combineColor(mulColorAlpha(layer.colors[0], opacity), c, &cache[0], &cache[1], &cache[2]);
        for (std::uint32_t& corner : record.colors)
            corner = color;
    } else {
        for (int i = 0; i < 4; ++i)
            record.colors[i] = layer.colors[i];
        if (layer.noColor)
            record.flags |= static_cast<std::uint32_t>(DRAW_FLAG_NO_MODULATE);
    }
    if (!(layer.singleColor && forced && opacity == 255)) {
        for (std::uint32_t corner : record.colors) {
            if ((corner & 0xFFu) < 255u)
                record.flags &= ~static_cast<std::uint32_t>(DRAW_FLAG_OPAQUE);
        }
    }

    record.clipRect = layer.clipRect;
    record.mesh = layer.meshChain;
    record.stencilType = static_cast<std::uint32_t>(layer.stencilType);
    record.mask = layer.maskLayer != nullptr ? layer.maskLayer->drawFrameInfo : nullptr;
    if (record.mask != nullptr)
        record.flags &= ~static_cast<std::uint32_t>(DRAW_FLAG_OPAQUE);
    record.alphaTest = false;
    if (layer.type == LAYER_TYPE_STENCIL_COMPOSITE && layer.typeData != nullptr) {
        const CompositeRecord& composite = *static_cast<const CompositeRecord*>(layer.typeData);
        record.alphaTest = composite.alphaTest;
        if (composite.alphaTest) {
            record.alphaMul = composite.alphaMul;
            record.alphaAdd = composite.alphaAdd;
            if (composite.reverse) {
                const std::uint32_t kind = record.stencilType & 0x3u;
                if (kind == 1u || kind == 2u)
                    record.stencilType = (record.stencilType & ~0x3u) | (kind ^ 0x3u);
            }
        }
    }
}

void MMotionPlayer::BuildStreamDrawList(std::uint32_t, MotionVector<DrawFrameInfo*>*)
{
    // A stream's records are never filled (see StepStream): it adds none.
}

void MMotionPlayer::Draw(MMotionRenderManager* target)
{
    MMotionRenderManager* manager = target != nullptr ? target : mRenderManager;
    if (manager == nullptr || mDrawList.empty())
        return;
    manager->Append(mDrawList);
}

void MMotionPlayer::AddRecordHolder(MMotionRenderManager* manager)
{
    if (std::find(mRecordHolders.begin(), mRecordHolders.end(), manager) == mRecordHolders.end())
        mRecordHolders.push_back(manager);
}

void MMotionPlayer::RemoveRecordHolder(MMotionRenderManager* manager)
{
    mRecordHolders.erase(std::remove(mRecordHolders.begin(), mRecordHolders.end(), manager), mRecordHolders.end());
}

// A record's lifetime: it belongs to its player's pool while its layer lives.
// When the layer goes, the record goes to the top player marked released,
// stripped of every link into what its layer owned, and is taken out of the
// top player's draw list and out of every render manager that holds records
// of the tree. Only other records of the tree (mask groups and composites)
// may still name it: the next Progress of any player of the tree, on every
// way out of it, unlinks it from them and only then frees it. A record is
// thus never freed while a list names it.
//
// The lists that can name records are known by construction: a record knows
// its tree's top player, so that whatever list a render manager is handed,
// the tree learns that the manager holds some of its records; and no layer
// or record of one tree links into another, since a clone points every link
// (the root layer's too) at its own tree's copy of what the source's named,
// and a player that a join carries out of its layers drops every link,
// which its own steps set again.
void MMotionPlayer::ReleaseDrawRecords()
{
    if (mDrawFrameInfos.empty())
        return;
    for (DrawFrameInfo& record : mDrawFrameInfos) {
        record.released = true;
        record.skip = true;
        record.stencilType = 0;
        record.clipRect = nullptr;
        record.mesh = nullptr;
        record.mask = nullptr;
        record.children.clear();
    }
    mRoot->mReleasedRecords.push_back(std::move(mDrawFrameInfos));
    mDrawFrameInfos.clear();
}

void MMotionPlayer::DetachDrawRecords()
{
    // The layer that gave the root layer its links, and through it the
    // others, is gone or elsewhere.
    for (LayerInfo& layer : mLayers)
        UnlinkLayer(layer);
    for (DrawFrameInfo& record : mDrawFrameInfos) {
        record.skip = true;
        record.clipRect = nullptr;
        record.mask = nullptr;
    }
    ForEachChildPlayer([](MMotionPlayer* child) { child->DetachDrawRecords(); });
    ForEachJoinPlayer([](MMotionPlayer* carried) { carried->DetachDrawRecords(); });
}

void MMotionPlayer::WithdrawReleasedRecords()
{
    const auto released = [](const DrawFrameInfo* record) { return record->released; };
    MMotionPlayer* top = mRoot;
    top->mDrawList.erase(std::remove_if(top->mDrawList.begin(), top->mDrawList.end(), released), top->mDrawList.end());
    for (MMotionRenderManager* manager : top->mRecordHolders)
        manager->Withdraw(released);
}

void MMotionPlayer::ReturnReleasedRecords()
{
    if (mReleasedRecords.empty())
        return;
    UnlinkReleasedRecords();
    mReleasedRecords.clear();
}

void MMotionPlayer::UnlinkReleasedRecords()
{
    const auto released = [](const DrawFrameInfo* record) { return record->released; };
    for (DrawFrameInfo& record : mDrawFrameInfos) {
        if (record.mask != nullptr && record.mask->released)
            record.mask = nullptr;
        record.children.erase(std::remove_if(record.children.begin(), record.children.end(), released),
                              record.children.end());
    }
    // The tree is at most MOTION_MAX_PLAYER_DEPTH levels deep.
    ForEachChildPlayer([](MMotionPlayer* child) { child->UnlinkReleasedRecords(); });
    ForEachJoinPlayer([](MMotionPlayer* carried) { carried->UnlinkReleasedRecords(); });
}

void MMotionPlayer::ExpandCornerColors(const std::uint32_t corners[4], MotionVector<std::uint32_t>& out, int tw,
                                       int th)
{
    if (tw < 0 || th < 0) {
        out.clear();
        return;
    }
    out.resize((static_cast<std::size_t>(tw) + 1) * (static_cast<std::size_t>(th) + 1));
    expandCornerColors(corners, out.data(), static_cast<std::size_t>(tw), static_cast<std::size_t>(th));
}
