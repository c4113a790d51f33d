// Player properties: the root-layer adjustment that moves, turns, scales,
// mirrors and hides a whole player, the transform order, the player-wide
// settings, the flat layer ids of a player tree and the child players.
//
// Host values: a float that is not finite (a coordinate, zoom, slant,
// angle, sort key or mesh division ratio, as for variables) is ignored and
// the setter changes nothing; an opacity outside 0..255 is clamped to it.
#include <cmath>

#include "Zantrel/MMotionPlayer.h"
#include "foundation/ControlMath.h"
#include "foundation/DebugOutput.h"

namespace {

// Sets and reads one player's root-layer adjustment (mLayers[0].adjust) and its player-wide
// settings, and maps flat layer ids onto a tree of players. Most adjustment setters drop
// non-finite input and return without MarkDirty when the value is unchanged. Otherwise they mark
// the player dirty before storing. The filter and sort key pass down to the child players, which
// pass them on to their own children. Flat ids come from BuildPlayerList, which puts this player
// first and then its descendants. GetLayer and CollectLayerIds both number a layer by adding the
// layer counts of the players before it. gDefaultTransformOrder is one table shared by all
// players, and it is written only through SetDefaultTransformOrder.
int gDefaultTransformOrder[4] = {0, 3, 2, 1};

bool finite(float a)
{
    return std::isfinite(a);
}

} // namespace

void MMotionPlayer::SetCoord(float x, float y)
{
    if (!finite(x) || !finite(y))
        return;
    LayerState& adjust = mLayers[0].adjust;
    if (adjust.coord[0] == x && adjust.coord[1] == y)
        return;
    MarkDirty();
    adjust.coord[0] = x;
    adjust.coord[1] = y;
}

void MMotionPlayer::SetCoord(float x, float y, float z)
{
    if (!finite(x) || !finite(y) || !finite(z))
        return;
    LayerState& adjust = mLayers[0].adjust;
    if (adjust.coord[0] == x && adjust.coord[1] == y && adjust.coord[2] == z)
        return;
    MarkDirty();
    adjust.coord[0] = x;
    adjust.coord[1] = y;
    adjust.coord[2] = z;
}

void MMotionPlayer::SetZoom(float zx, float zy)
{
    if (!finite(zx) || !finite(zy))
        return;
    LayerState& adjust = mLayers[0].adjust;
    if (adjust.zoomX == zx && adjust.zoomY == zy)
        return;
    MarkDirty();
    adjust.zoomX = zx;
    adjust.zoomY = zy;
}

void MMotionPlayer::SetSlant(float sx, float sy)
{
    if (!finite(sx) || !finite(sy))
        return;
    LayerState& adjust = mLayers[0].adjust;
    if (adjust.slantX == sx && adjust.slantY == sy)
        return;
    MarkDirty();
    adjust.slantX = sx;
    adjust.slantY = sy;
}

void MMotionPlayer::SetFlip(bool flipX, bool flipY)
{
    LayerState& adjust = mLayers[0].adjust;
    if (adjust.flipX == flipX && adjust.flipY == flipY)
        return;
    MarkDirty();
    adjust.flipX = flipX;
    adjust.flipY = flipY;
}

void MMotionPlayer::SetOpacity(int opacity)
{
    // The value is clamped before the comparison: -5 stores 0 and 300 stores 255. An out-of-range
    // value that clamps to the current opacity changes nothing.
    const std::uint32_t value = opacity < 0 ? 0u : opacity > 255 ? 255u : static_cast<std::uint32_t>(opacity);
    LayerState& adjust = mLayers[0].adjust;
    if (adjust.opacity == value)
        return;
    MarkDirty();
    adjust.opacity = value;
}

void MMotionPlayer::Show()
{
    if (mLayers[0].adjust.visible)
        return;
    MarkDirty();
    mLayers[0].adjust.visible = true;
}

void MMotionPlayer::Hide()
{
    if (!mLayers[0].adjust.visible)
        return;
    MarkDirty();
    mLayers[0].adjust.visible = false;
}

void MMotionPlayer::SetAngle(float degrees)
{
    if (!finite(degrees))
        return;
    // In motion-list mode the angle goes to the list angle, which picks the list entry, instead of
    // to the root layer.
    if (mMotionListMode) {
        SetMotionListAngle(degrees);
        return;
    }
    LayerState& adjust = mLayers[0].adjust;
    if (adjust.angle == degrees)
        return;
    MarkDirty();
    adjust.angle = degrees;
}

void MMotionPlayer::SetAngleRad(float radians)
{
    // 6.2831855 is 2π as a float, so π radians becomes 180 degrees.
    SetAngle(radians * 360.0f / 6.2831855f);
}

void MMotionPlayer::SetMotionListAngle(float degrees)
{
    if (!finite(degrees))
        return;
    // The comparison happens after wrapping, so a value that wraps to the stored angle reselects
    // nothing.
    const float angle = wrapf(degrees, 360.0f);
    if (angle == mMotionListAngle)
        return;
    mMotionListAngle = angle;
    // Outside list mode the value is only stored, and StartFoundMotion replaces it with the root
    // layer's angle when a list is entered.
    if (mMotionListMode)
        SelectMotionListEntry(PLAY_FLAG_KEEP_TIME);
}

bool MMotionPlayer::IsTransformOrder(const int order[4])
{
    // A valid order is a permutation of 0..3. {0,3,2,1} passes, {0,0,2,1} fails at the second 0,
    // and -1 or 4 fail the range check.
    bool seen[4] = {false, false, false, false};
    for (int k = 0; k < 4; ++k) {
        if (order[k] < 0 || order[k] > 3 || seen[order[k]])
            return false;
        seen[order[k]] = true;
    }
    return true;
}

bool MMotionPlayer::SetTransformOrder(const int order[4])
{
    if (!IsTransformOrder(order)) {
        DEBUG_PRINTF("illegul variable for transform order");
        return false;
    }
    std::int32_t* current = mLayers[0].transformOrder;
    for (int k = 0; k < 4; ++k) {
        // Each changed entry marks the player dirty, and an identical order marks nothing.
        if (current[k] != order[k]) {
            current[k] = order[k];
            MarkDirty();
        }
    }
    return true;
}

bool MMotionPlayer::SetDefaultTransformOrder(const int order[4])
{
    if (!IsTransformOrder(order)) {
        DEBUG_PRINTF("illegul variable for transform order");
        return false;
    }
    // Writing the shared table leaves every player's mLayers[0].transformOrder as it is.
    for (int k = 0; k < 4; ++k)
        gDefaultTransformOrder[k] = order[k];
    return true;
}

void MMotionPlayer::GetDefaultTransformOrder(int order[4])
{
    for (int k = 0; k < 4; ++k)
        order[k] = gDefaultTransformOrder[k];
}

void MMotionPlayer::GetTransformOrder(int order[4]) const
{
    for (int k = 0; k < 4; ++k)
        order[k] = mLayers[0].transformOrder[k];
}

Vec2f MMotionPlayer::GetCoord() const
{
    const LayerState& adjust = mLayers[0].adjust;
    return Vec2f(adjust.coord[0], adjust.coord[1]);
}

void MMotionPlayer::GetCoord(float* x, float* y, float* z) const
{
    const LayerState& adjust = mLayers[0].adjust;
    *x = adjust.coord[0];
    *y = adjust.coord[1];
    *z = adjust.coord[2];
}

void MMotionPlayer::GetCoord(Vec3f* coord) const
{
    GetCoord(&coord->x, &coord->y, &coord->z);
}

float MMotionPlayer::GetAngle() const
{
    // In list mode the reported angle is the wrapped list angle, not the root layer's angle.
    return mMotionListMode ? mMotionListAngle : mLayers[0].adjust.angle;
}

float MMotionPlayer::GetAngleRad() const
{
    return GetAngle() * 6.2831855f / 360.0f;
}

void MMotionPlayer::SetFilter(int type, std::uint32_t color)
{
    mFilterType = type;
    mFilterColor = color;
    // Only direct children are listed, and each child's own SetFilter carries the value further
    // down.
    PlayerList children;
    GetChildPlayers(children);
    for (MMotionPlayer* child : children)
        child->SetFilter(type, color);
}

void MMotionPlayer::GetFilter(int* type, std::uint32_t* color) const
{
    *type = mFilterType;
    *color = mFilterColor;
}

void MMotionPlayer::SetSortKey(float sortKey)
{
    if (!finite(sortKey))
        return;
    mSortKey = sortKey;
    PlayerList children;
    GetChildPlayers(children);
    // The sort key descends the tree the same way as the filter.
    for (MMotionPlayer* child : children)
        child->SetSortKey(sortKey);
}

void MMotionPlayer::SetMeshDivisionRatio(float ratio)
{
    if (finite(ratio))
        mMeshDivisionRatio = ratio;
}

void MMotionPlayer::SetIndependentLayerInherit(bool independent)
{
    if (mIndependentLayerInherit == independent)
        return;
    MarkDirty();
    mIndependentLayerInherit = independent;
}

MMotionPlayer::LayerInfo* MMotionPlayer::GetLayer(int layerId, MMotionPlayer** owner)
{
    // A negative id skips the search and reports an invalid layerId.
    if (layerId >= 0) {
        BuildPlayerList();
        std::uint32_t base = 0;
        const std::uint32_t id = static_cast<std::uint32_t>(layerId);
        for (MMotionPlayer* player : mPlayerList) {
            // Ids count the layers of the players in list order. With layer counts 5 and 3, id 6
            // gives the second player's layer 1, and id 8 or more finds nothing. base never
            // exceeds id, so the unsigned subtraction never wraps.
            if (id - base < player->mLayerCount) {
                if (owner != nullptr)
                    *owner = player;
                return &player->mLayers[id - base];
            }
            base += player->mLayerCount;
        }
    }
    DEBUG_PRINTF("invalid layerId\n");
    return nullptr;
}

const char* MMotionPlayer::GetLayerLabel(int layerId)
{
    // Id 0, the root player's layer 0, has no label.
    if (layerId == 0)
        return "";
    const LayerInfo* layer = GetLayer(layerId);
    return layer != nullptr ? layer->label : "";
}

int MMotionPlayer::GetLayerType(int layerId)
{
    const LayerInfo* layer = GetLayer(layerId);
    return layer != nullptr ? layer->type : -1;
}

const MMotionPlayer::LayerState* MMotionPlayer::GetLayerState(int layerId)
{
    const LayerInfo* layer = GetLayer(layerId);
    return layer != nullptr ? &layer->state : nullptr;
}

void MMotionPlayer::MarkLayerDirty(int layerId)
{
    LayerInfo* layer = GetLayer(layerId);
    if (layer != nullptr)
        layer->adjust.changed = true;
}

MMotionPlayer* MMotionPlayer::GetMotion(int layerId)
{
    const LayerInfo* info = GetLayer(layerId);
    if (info == nullptr)
        return nullptr;
    if (info->type != LAYER_TYPE_MOTION) {
        // After the assert a wrong layer type yields null, so callers must handle a null result.
        ORVEL_ASSERT(info->type == LAYER_TYPE_MOTION);
        return nullptr;
    }
    return info->typeData != nullptr ? static_cast<const MotionPayload*>(info->typeData)->child : nullptr;
}

ShapeParam* MMotionPlayer::GetShapeParam(int layerId)
{
    LayerInfo* info = GetLayer(layerId);
    if (info == nullptr)
        return nullptr;
    if (info->type != LAYER_TYPE_SHAPE) {
        ORVEL_ASSERT(info->type == LAYER_TYPE_SHAPE);
        return nullptr;
    }
    return info->typeData != nullptr ? &static_cast<ShapePayload*>(info->typeData)->shape : nullptr;
}

motion::string MMotionPlayer::GetLayerPath(int layerIndex) const
{
    motion::string path;
    if (layerIndex < 0 || static_cast<std::uint32_t>(layerIndex) >= mLayers.size())
        return path;
    // Parents precede their children, so the walk reaches the root.
    for (std::size_t i = static_cast<std::size_t>(layerIndex); i != 0;
         i = static_cast<std::size_t>(mLayers[i].parentIndex))
        path = "/" + motion::string(mLayers[i].label) + path;
    return path;
}

void MMotionPlayer::GetChildPlayers(PlayerList& players) const
{
    ForEachChildPlayer([&players](MMotionPlayer* child) { players.push_back(child); });
}

void MMotionPlayer::GetAllChildPlayers(PlayerList& players) const
{
    if (!HasChildPlayers())
        return;
    const std::size_t first = players.size();
    GetChildPlayers(players);
    const std::size_t last = players.size();
    // The player tree is at most MOTION_MAX_PLAYER_DEPTH levels deep.
    for (std::size_t i = first; i < last; ++i)
        players[i]->GetAllChildPlayers(players);
}

void MMotionPlayer::BuildPlayerList()
{
    // A filled list is reused as it stands.
    if (!mPlayerList.empty())
        return;
    mPlayerList.push_back(this);
    GetAllChildPlayers(mPlayerList);
}

void MMotionPlayer::CollectLayerIds(int type, LayerIdList& out, bool allPlayers)
{
    PlayerList self;
    // With allPlayers false only this player is listed, with base 0, so the ids are its own layer
    // indices. With allPlayers true the ids match GetLayer's flat ids.
    if (!allPlayers)
        self.push_back(this);
    else
        BuildPlayerList();
    std::int32_t base = 0;
    for (const MMotionPlayer* player : allPlayers ? mPlayerList : self) {
        const MotionVector<std::int32_t>* indices = nullptr;
        switch (type) {
        case LAYER_TYPE_SHAPE: indices = &player->mShapeLayers; break;
        case LAYER_TYPE_MOTION: indices = &player->mMotionLayers; break;
        case LAYER_TYPE_PARTICLE: indices = &player->mParticleLayers; break;
        case LAYER_TYPE_CAMERA: indices = &player->mCameraLayers; break;
        case LAYER_TYPE_MODEL: indices = &player->mModelLayers; break;
        case LAYER_TYPE_ANCHOR: indices = &player->mAnchorLayers; break;
        case LAYER_TYPE_FEEDBACK: indices = &player->mFeedbackLayers; break;
        default: break;
        }
        if (indices != nullptr) {
            for (std::int32_t index : *indices)
                out.push_back(base + index);
        } else {
            // A type without an index list falls back to scanning layers from 1, so layer 0 is
            // never reported for it.
            for (std::uint32_t index = 1; index < player->mLayerCount; ++index) {
                if (player->mLayers[index].type == type)
                    out.push_back(base + static_cast<std::int32_t>(index));
            }
        }
        // With layer counts 5 and 3, the second player's index 2 is reported as 7.
        base += static_cast<std::int32_t>(player->mLayerCount);
    }
}
