// The per-type passes that follow layer composition: anchors, the mesh
// chain that builds every drawing mesh, masks, the camera, clip rectangles,
// shape hit areas, child motion players and models.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "MeshUtils/MMeshUtils.h"
#include "MeshUtils/MeshHelpers.h"
#include "Zantrel/MMotionPlayer.h"
#include "Zantrel/MotionTweens.h"
#include "core/MotionRenderer/MMotionRenderManager.h"
#include "foundation/DebugOutput.h"

namespace {

using Layer = MMotionPlayer::LayerInfo;
using Frame = MMotionPlayer::FrameInfo;

// Runs the passes that follow layer composition over one player's layer array, in which a parent
// must sit before its children, so each forward walk can inherit from a parent it has already
// visited: mesh chain targets and sources, the mask layer and the clip rectangle all pass down
// this way. StepFrameMeshChain sets each layer's links, builds every drawing mesh through
// BuildMeshChain, and writes chainOrigin for shapes and cameras. StepFrameCamera and
// StepFrameShapes read that chainOrigin, so they see this step's values only when the chain pass
// ran before them. Child motion players get their placement plus the parent's chain target, mask
// and clip, then step. Every chain link visited is counted in the root's mTreeChainLinks.
const float EPSILON = FLT_EPSILON;
// Converts atan2 radians to degrees: 360 / 6.2831855 is about 57.2958, so an angle of 0.5 radians
// becomes about 28.65 degrees.
const float DEGREES_PER_RADIAN = 360.0f / 6.2831855f;

// Each layer holds two frame slots and the low bit of currentFrame picks the current one:
// currentFrame 5 reads slot 1, and nextFrame then reads slot 0.
const Frame& currentFrame(const Layer& layer)
{
    return layer.frames[layer.currentFrame & 1];
}

// XOR with 1 selects whichever slot currentFrame does not.
const Frame& nextFrame(const Layer& layer)
{
    return layer.frames[(layer.currentFrame & 1) ^ 1];
}

// Gives a parent only when it comes before the layer, and the root otherwise: for index 4, a
// parent of 7 or -1 gives 0. Forward walks therefore always read a parent they have already
// processed, and the root resolves to itself.
std::size_t parentIndexOf(const Layer& layer, std::size_t index)
{
    const std::int32_t parent = layer.parentIndex;
    return parent >= 0 && static_cast<std::size_t>(parent) < index ? static_cast<std::size_t>(parent) : 0;
}

// These types can mask only with a valid source, which StepFrameMasks checks. FEEDBACK is not
// among them.
bool hasSourceType(std::int32_t type)
{
    return type == LAYER_TYPE_OBJECT || type == LAYER_TYPE_ICON || type == LAYER_TYPE_STENCIL_COMPOSITE;
}

// These types are the ones for which StepFrameMeshChain calls BuildMeshChain. ICON is included, so
// an icon can act as a chain source, but hasDrawingMesh leaves it out and it gets no drawing mesh.
bool hasMeshType(std::int32_t type)
{
    return type == LAYER_TYPE_OBJECT || type == LAYER_TYPE_FEEDBACK || type == LAYER_TYPE_ICON ||
           type == LAYER_TYPE_STENCIL_COMPOSITE;
}

bool hasDrawingMesh(std::int32_t type)
{
    return type == LAYER_TYPE_OBJECT || type == LAYER_TYPE_FEEDBACK || type == LAYER_TYPE_STENCIL_COMPOSITE;
}

// Gives null when the layer has no mesh data, and every caller treats that as having no patch.
MMotionPlayer::BezierMesh* bezierOf(const Layer& layer)
{
    return layer.meshData != nullptr ? layer.meshData->bezier : nullptr;
}

// Only a patch with exactly PATCH_POINTS control points counts; a layer with any other count is
// handled as having no mesh.
bool hasMeshPoints(const Layer& layer)
{
    const MMotionPlayer::BezierMesh* mesh = bezierOf(layer);
    return mesh != nullptr && mesh->points.size() == MMeshUtils::PATCH_POINTS;
}

// A point taken through a chain source: into its unit square, then onto its
// patch in world pixels. A source that could not be inverted keeps it.
Vec2f mapThrough(const Layer& source, Vec2f p)
{
    const MMotionPlayer::BezierMesh* mesh = bezierOf(source);
    if (mesh == nullptr || !mesh->invertible || mesh->worldPoints.size() != MMeshUtils::PATCH_POINTS)
        return p;
    // inverseOffset holds the negated placement offset that BuildMeshChain stored, so this removes
    // the offset and then the pixel matrix. A point on the source's image lands inside the unit
    // square, and the patch then bends it into world pixels.
    const Vec2f uv = mat2Transform(mesh->inverseMatrix, p.x + mesh->inverseOffset.x, p.y + mesh->inverseOffset.y);
    return MMeshUtils::EvaluateBezierPatchPoint(&mesh->worldPoints[0].x, uv);
}

// Every point through a chain source at once (the patch evaluation then
// takes its vector path).
void mapAllThrough(const Layer& source, MotionVector<Vec2f>& points)
{
    const MMotionPlayer::BezierMesh* mesh = bezierOf(source);
    // Uses the same guard as mapThrough, so a source without an inverse leaves every point where
    // it was.
    if (mesh == nullptr || !mesh->invertible || mesh->worldPoints.size() != MMeshUtils::PATCH_POINTS)
        return;
    for (Vec2f& p : points)
        p = mat2Transform(mesh->inverseMatrix, p.x + mesh->inverseOffset.x, p.y + mesh->inverseOffset.y);
    // The batch call overwrites each unit-square point in place with its point on the world patch.
    MMeshUtils::EvaluateBezierPatch(points.data(), static_cast<unsigned>(points.size()), &mesh->worldPoints[0].x);
}

// Wraps into [0, 360): -30 becomes 330 and 720 becomes 0. A tiny negative such as -1e-8 plus 360
// rounds to 360.0f and is turned into 0, and NaN or infinity also gives 0.
float wrapDegrees(float angle)
{
    float wrapped = std::fmod(angle, 360.0f);
    if (wrapped < 0.0f)
        wrapped += 360.0f;
    return wrapped >= 360.0f || !std::isfinite(wrapped) ? 0.0f : wrapped;
}

// The bilinear grid between four corners, row by row.
void fillQuadGrid(MotionVector<Vec2f>& points, const Vec2f corners[4], int tw, int th)
{
    // Holds (tw+1)(th+1) points, so tw 2 and th 1 give 6. Corners come in the order top-left,
    // top-right, bottom-left, bottom-right. tw and th must be at least 1, since both are used as
    // divisors.
    points.resize((static_cast<std::size_t>(tw) + 1) * (static_cast<std::size_t>(th) + 1));
    Vec2f* out = points.data();
    for (int r = 0; r <= th; ++r) {
        // v runs from 0 on the first row to 1 on the last, interpolating down the left and right
        // edges; each row is then split evenly across.
        const float v = static_cast<float>(r) / static_cast<float>(th);
        const Vec2f left = corners[0] + (corners[2] - corners[0]) * v;
        const Vec2f right = corners[1] + (corners[3] - corners[1]) * v;
        for (int c = 0; c <= tw; ++c)
            *out++ = left + (right - left) * (static_cast<float>(c) / static_cast<float>(tw));
    }
}

} // namespace

// Anchor kinds 0 to 8 encode an axis (kind / 3, indexing coord) and a side (kind % 3: low, centre,
// high). Each anchor asks that its own coordinate reach a target layer's coordinate, and the
// resulting shift per axis moves every non-root layer.
void MMotionPlayer::StepFrameAnchors()
{
    // lo keeps the most negative shift a low anchor asked for and hi the most positive one from a
    // high anchor. centre keeps the last centre request, and the Seen flags tell a stored zero
    // apart from nothing at all.
    float lo[3] = {0.0f, 0.0f, 0.0f};
    float hi[3] = {0.0f, 0.0f, 0.0f};
    float centre[3] = {0.0f, 0.0f, 0.0f};
    bool loSeen[3] = {false, false, false};
    bool hiSeen[3] = {false, false, false};
    bool centreSeen[3] = {false, false, false};
    for (std::int32_t index : mAnchorLayers) {
        // Index 0 is the root, which is never an anchor; indices out of range are skipped.
        if (index <= 0 || static_cast<std::size_t>(index) >= mLayers.size())
            continue;
        const LayerInfo& layer = mLayers[static_cast<std::size_t>(index)];
        const FrameInfo& cur = currentFrame(layer);
        if (cur.empty || layer.typeData == nullptr)
            continue;
        const char* targetLabel = cur.typeKey != nullptr ? static_cast<const AnchorKey*>(cur.typeKey)->target : "";
        const LayerInfo* target =
            targetLabel != nullptr && targetLabel[0] != '\0' ? FindLayerByArchiveLabel(targetLabel) : nullptr;
        // An anchor with no label, or one whose label finds no layer, measures against the root.
        if (target == nullptr)
            target = &mLayers[0];
        std::int32_t kind = static_cast<const AnchorPayload*>(layer.typeData)->anchor;
        // A horizontal flip swaps the low and high sides on axis 0 (0 and 2), and a vertical flip
        // swaps them on axis 1: 3 becomes 5 and 5 becomes 3.
        if (layer.state.flipX && (kind == 0 || kind == 2))
            kind = 2 - kind;
        if (layer.state.flipY && (kind == 3 || kind == 5))
            kind = 8 - kind;
        if (kind < 0 || kind > 8)
            continue;
        const int axis = kind / 3;
        const float a = layer.state.coord[axis];
        const float t = target->state.coord[axis];
        // A low anchor acts only when the target lies below it, and a high anchor only when the
        // target lies above it. With a = 10 and t = 4, a low anchor asks for -6; with a = 4 and t
        // = 10, a high anchor asks for +6. The fmin or fmax with 0 on the first sighting keeps
        // each side's sign.
        switch (kind % 3) {
        case 0:
            if (t < a) {
                lo[axis] = loSeen[axis] ? std::fmin(lo[axis], t - a) : std::fmin(0.0f, t - a);
                loSeen[axis] = true;
            }
            break;
        case 1:
            centre[axis] = t - a;
            centreSeen[axis] = true;
            break;
        default:
            if (a < t) {
                hi[axis] = hiSeen[axis] ? std::fmax(hi[axis], t - a) : std::fmax(0.0f, t - a);
                hiSeen[axis] = true;
            }
            break;
        }
    }
    float shift[3];
    bool any = false;
    for (int axis = 0; axis < 3; ++axis) {
        // A centre request wins, then high, then low: an axis with lo -6 and hi +3 shifts by +3.
        shift[axis] = centreSeen[axis] ? centre[axis] : hiSeen[axis] ? hi[axis] : loSeen[axis] ? lo[axis] : 0.0f;
        any = any || shift[axis] != 0.0f;
    }
    if (!any)
        return;
    // Only a nonzero shift on some axis sets mForceUpdate and moves layers.
    mForceUpdate = true;
    // The loop starts at 1, so the root keeps its position and anchors aimed at the root measure
    // against a fixed point.
    for (std::size_t i = 1; i < mLayers.size(); ++i) {
        for (int axis = 0; axis < 3; ++axis)
            mLayers[i].state.coord[axis] += shift[axis];
    }
}

void MMotionPlayer::StepFrameMeshChain()
{
    // A player holding only its root has nothing to link, and even the root's links are left as
    // they were.
    if (mLayers.size() < 2)
        return;
    // Every link of a chain is an ancestor of the layers that follow it,
    // resolved earlier in this pass (or, across players, in the parent's pass
    // of the same step): each layer resolves its own links from them once.
    const auto resolve = [this](LayerInfo& layer, std::size_t index) {
        const LayerInfo* next = layer.meshChainTarget;
        if (next != nullptr)
            ++mRoot->mTreeChainLinks;
        layer.chainSource = layer.isMeshChainSource ? &layer : next != nullptr ? next->chainSource : nullptr;
        layer.chainRigid = layer.meshRigid ? &layer : next != nullptr ? next->chainRigid : nullptr;
        const std::uint32_t self = static_cast<std::uint32_t>(index);
        if (!layer.meshCombine) {
            layer.combinedSource = NO_LAYER;
            layer.keptCombinedSource = NO_LAYER;
        } else if (index == 0) {
            // The root has no parent to inherit from, so it can name only itself.
            layer.combinedSource = layer.isMeshChainSource && hasMeshPoints(layer) ? self : NO_LAYER;
            layer.keptCombinedSource = NO_LAYER;
        } else {
            const LayerInfo& parent = mLayers[parentIndexOf(layer, index)];
            layer.combinedSource = layer.isMeshChainSource && hasMeshPoints(layer) ? self : parent.combinedSource;
            layer.keptCombinedSource = layer.isMeshChainSource ? self : parent.keptCombinedSource;
        }
    };
    resolve(mLayers[0], 0);
    for (std::size_t i = 1; i < mLayers.size(); ++i) {
        LayerInfo& layer = mLayers[i];
        const LayerInfo& parent = mLayers[parentIndexOf(layer, i)];
        // The target skips every ancestor that is neither a source nor rigid. A child of a plain
        // group whose own target is layer 3 also targets layer 3.
        LayerInfo* target = parent.isMeshChainSource || parent.meshRigid ? const_cast<LayerInfo*>(&parent)
                                                                          : parent.meshChainTarget;
        const std::int32_t targetId = target != nullptr ? target->layerId : 0;
        // A layer keeps last step's mesh only if its target id is unchanged, its own state is
        // unchanged, and its target was not rebuilt. A rebuilt target marks itself modified, which
        // forces every layer below it to rebuild in turn.
        if (targetId == layer.meshChainTargetId && !layer.state.changed && (target == nullptr || !target->modified)) {
            layer.modified = false;
            // A combined source keeps skipping the sources it combines.
            if (layer.meshCombine && layer.isMeshChainSource) {
                unsigned budget = MOTION_MAX_CHAIN_SOURCES;
                // This repeats the skipping that BuildMeshChain did when the mesh was last built.
                // A target that is one of the combined sources is replaced by that source's own
                // target, walking at most MOTION_MAX_CHAIN_SOURCES ancestors.
                for (std::uint32_t k = parent.keptCombinedSource; k != NO_LAYER && budget != 0; --budget) {
                    ++mRoot->mTreeChainLinks;
                    LayerInfo& ancestor = mLayers[k];
                    if (layer.meshChainTarget == &ancestor)
                        layer.meshChainTarget = ancestor.meshChainTarget;
                    k = mLayers[parentIndexOf(ancestor, k)].keptCombinedSource;
                }
            }
            resolve(layer, i);
            continue;
        }
        layer.meshChainTarget = target;
        layer.meshChainTargetId = targetId;
        layer.modified = true;
        // meshRigid set here is what this layer's children test when choosing their target. In
        // BuildMeshChain it also decides whether the layer's own points are bent or only moved.
        layer.meshRigid = target != nullptr && (layer.inheritMask & 0x2000000) == 0;
        // Most layers pass no mesh to their children: that is asked first.
        layer.isMeshChainSource = layer.meshTransform != 0 && layer.meshData != nullptr &&
                                  (layer.meshData->meshSyncChildMask & 0x8) != 0 && !currentFrame(layer).empty &&
                                  hasMeshPoints(layer) && layer.source.valid;

        // Shapes and cameras get no mesh: only their position is carried through every chain
        // source above them, up to the budget. The result is stored in chainOrigin, with z
        // unchanged, for the camera and shape passes.
        if (layer.type == LAYER_TYPE_SHAPE || layer.type == LAYER_TYPE_CAMERA) {
            Vec2f p(layer.state.coord[0], layer.state.coord[1]);
            unsigned budget = MOTION_MAX_CHAIN_SOURCES;
            // Each step goes from a source to the nearest source above that source's own target.
            for (const LayerInfo* u = ChainSourceFrom(target); u != nullptr && budget != 0;
                 u = ChainSourceFrom(u->meshChainTarget), --budget)
                p = mapThrough(*u, p);
            layer.chainOrigin[0] = p.x;
            layer.chainOrigin[1] = p.y;
            layer.chainOrigin[2] = layer.state.coord[2];
        }
        // BuildMeshChain may move layer.meshChainTarget past combined sources, so resolve runs
        // after it and caches links from the final target.
        if (hasMeshType(layer.type) && !currentFrame(layer).empty)
            BuildMeshChain(layer, parent);
        resolve(layer, i);
    }
}

// Returns the nearest chain source at or above link, or null for no link. Each non-null call
// counts one visited link in the root's mTreeChainLinks.
const MMotionPlayer::LayerInfo* MMotionPlayer::ChainSourceFrom(const LayerInfo* link)
{
    if (link == nullptr)
        return nullptr;
    ++mRoot->mTreeChainLinks;
    return link->chainSource;
}

void MMotionPlayer::BuildMeshChain(LayerInfo& layerInfo, const LayerInfo& parent)
{
    ORVEL_ASSERT(layerInfo.drawFrameInfo == NULL || ! layerInfo.drawFrameInfo->readyToDraw);
    // A record still waiting would be drawn with half-written points: the
    // waiting list goes unrendered instead.
    if (layerInfo.drawFrameInfo != nullptr && layerInfo.drawFrameInfo->readyToDraw &&
        mRoot->mRenderManager != nullptr)
        mRoot->mRenderManager->Discard();
    // Without a valid source, neither the patch data nor the drawing mesh is written.
    if (!layerInfo.source.valid)
        return;
    LayerInfo& layer = layerInfo;
    const MMotionResourceManager::IconInfo& info = layer.source.info;
    const float w = static_cast<float>(info.width);
    const float h = static_cast<float>(info.height);
    const FrameInfo& cur = currentFrame(layer);
    BezierMesh* mesh = bezierOf(layer);

    // A combined layer draws its own patch plus those of its combined chain
    // sources above it.
    const MotionVector<Vec2f>* points = hasMeshPoints(layer) ? &mesh->points : nullptr;
    MotionVector<Vec2f> combined;
    // A combining layer that is not itself a source drops its patch here. It then draws as the
    // plain quad or grid below.
    if (layer.meshCombine && points != nullptr) {
        if (layer.isMeshChainSource) {
            combined = *points;
            unsigned budget = MOTION_MAX_CHAIN_SOURCES;
            // Each combined source above is merged into this layer's own points, nearest first. If
            // the layer's target is one of them, it is stepped past to that source's target.
            for (std::uint32_t k = parent.combinedSource; k != NO_LAYER && budget != 0; --budget) {
                ++mRoot->mTreeChainLinks;
                const LayerInfo& u = mLayers[k];
                combineMesh(bezierOf(u)->points, combined);
                if (layer.meshChainTarget == &u)
                    layer.meshChainTarget = u.meshChainTarget;
                // The root's parent is the root itself, so reaching index 0 ends the walk instead
                // of repeating the root until the budget runs out.
                k = k == 0 ? NO_LAYER : mLayers[parentIndexOf(u, k)].combinedSource;
            }
            points = &combined;
        } else {
            points = nullptr;
        }
    }

    // The y factor lifts y by z: with d = 0.5, y = 100 and z = 40, pos.y is 120. Without a
    // resource manager, z does not affect y.
    const float d = mResourceManager != nullptr ? mResourceManager->GetYFactor() : 0.0f;
    const Vec2f pos(layer.state.coord[0], layer.state.coord[1] + d * layer.state.coord[2]);
    // offset is the translation that puts the image origin, moved by the frame's ox and oy through
    // the layer matrix, onto pos.
    const Vec2f origin = mat2Transform(layer.matrix, info.originX + cur.ox, info.originY + cur.oy);
    const Vec2f offset = pos - origin;

    // The pixel matrix scales the layer matrix by the image size, so unit-square patch coordinates
    // become pixels. With an identity matrix and a 64 by 32 image, it is diag(64, 32).
    if (layer.meshTransform == 1 && mesh != nullptr) {
        const float* m = layer.matrix;
        const float pixel[4] = {w * m[0], h * m[1], w * m[2], h * m[3]};
        std::memcpy(mesh->pixelMatrix, pixel, sizeof pixel);
        if (layer.isMeshChainSource) {
            // Only chain sources keep the inverse and world patch that mapThrough reads. When
            // mat2Inverse fails, invertible is false and the source leaves points unmoved.
            mesh->invertible = mat2Inverse(pixel, mesh->inverseMatrix);
            mesh->inverseOffset = Vec2f(-offset.x, -offset.y);
            mesh->worldPoints.resize(MMeshUtils::PATCH_POINTS);
            // worldPoints come from the combined patch when this layer combines, so children bend
            // through all of it.
            for (int k = 0; k < MMeshUtils::PATCH_POINTS; ++k)
                mesh->worldPoints[k] = mat2Transform(pixel, (*points)[k].x, (*points)[k].y) + offset;
        }
    }

    // Icons and blank sources stop here, after any chain source data is written but before a
    // drawing mesh is built.
    if (!hasDrawingMesh(layer.type) || layer.source.blank)
        return;
    if (layer.meshChain == nullptr) {
        layer.meshChain = new MeshChain;
        if (layer.meshChain == nullptr)
            return;
    }
    MeshChain& chain = *layer.meshChain;
    // tw and th drop to 0 first, so every early return below leaves an empty grid.
    chain.InvalidateBounds();
    chain.tw = 0;
    chain.th = 0;
    // A source of no size has no area to draw.
    if (!(w > 0.0f) || !(h > 0.0f)) {
        chain.points.clear();
        return;
    }

    LayerInfo* target = layer.meshChainTarget;
    // With no patch, the image's four corners are placed through the layer matrix in the order
    // fillQuadGrid expects.
    if (points == nullptr) {
        chain.points.clear();
        const Vec2f corners[4] = {mat2Transform(layer.matrix, 0.0f, 0.0f) + offset,
                                  mat2Transform(layer.matrix, w, 0.0f) + offset,
                                  mat2Transform(layer.matrix, 0.0f, h) + offset,
                                  mat2Transform(layer.matrix, w, h) + offset};
        // With no target, nothing can bend the quad, so a single cell of four points is enough.
        if (target == nullptr) {
            chain.tw = 1;
            chain.th = 1;
            chain.points.assign(corners, corners + 4);
        } else {
            // The division count comes from the layer's own meshDivision when it has a mesh
            // transform. Otherwise it is the source's division scaled by relative size: division
            // 8, source 100 by 100, layer 50 by 30 gives 8 * 80 / 200 = 3.
            std::uint64_t n = 0;
            if (layer.meshTransform != 0 && layer.meshData != nullptr) {
                n = layer.meshData->meshDivision > 0 ? static_cast<std::uint64_t>(layer.meshData->meshDivision) : 0;
            } else {
                const LayerInfo* source = ChainSourceFrom(target);
                if (source != nullptr && source->meshData != nullptr && source->meshData->meshDivision > 0) {
                    const std::uint64_t sw = static_cast<std::uint64_t>(source->source.info.width > 0 ? source->source.info.width : 0);
                    const std::uint64_t sh = static_cast<std::uint64_t>(source->source.info.height > 0 ? source->source.info.height : 0);
                    if (sw + sh != 0)
                        n = static_cast<std::uint64_t>(source->meshData->meshDivision) *
                            (static_cast<std::uint64_t>(info.width) + static_cast<std::uint64_t>(info.height)) /
                            (sw + sh);
                }
            }
            // Capping n also keeps the narrowing casts that follow within range.
            if (n > MAX_GRID_DIVISION)
                n = MAX_GRID_DIVISION;
            int tw = 1;
            int th = 1;
            // tw and th stay 1 unless splitGridDivision writes them from n and the image size.
            splitGridDivision(static_cast<unsigned>(n), static_cast<unsigned>(info.width),
                              static_cast<unsigned>(info.height), &tw, &th);
            chain.tw = tw;
            chain.th = th;
            fillQuadGrid(chain.points, corners, tw, th);
        }
    } else {
        // The tessellation overwrites every point it keeps, so the points
        // are not cleared first: a frame of the same grid writes no more.
        if (mesh->countX < 1 || mesh->countY < 1) {
            chain.points.clear();
            return;
        }
        // The patch is tessellated with the stored pixel matrix and offset, so the points come out
        // in world pixels.
        const Mat2f pixel{mesh->pixelMatrix[0], mesh->pixelMatrix[1], mesh->pixelMatrix[2], mesh->pixelMatrix[3]};
        MMeshUtils::TessellatePatch(chain.points, mesh->factorX, mesh->factorY, mesh->countX, mesh->countY,
                                    &(*points)[0].x, pixel, offset);
        // An empty tessellation keeps tw and th at 0.
        if (chain.points.empty())
            return;
        chain.tw = mesh->countX;
        chain.th = mesh->countY;
    }

    // The points follow the chain's sources up to its first rigid link, the
    // centre all of them, the nearest MOTION_MAX_CHAIN_SOURCES in all; only
    // the sources are visited.
    Vec2f centre = pos;
    // One budget covers both loops below, so the bending and the centre-only sources together
    // visit at most MOTION_MAX_CHAIN_SOURCES.
    unsigned budget = MOTION_MAX_CHAIN_SOURCES;
    const LayerInfo* u = ChainSourceFrom(target);
    // A rigid layer skips bending and keeps its shape. Otherwise every point is bent through the
    // sources that share the target's rigid link, stopping at the first one past it.
    if (!layer.meshRigid) {
        const LayerInfo* rigid = target != nullptr ? target->chainRigid : nullptr;
        for (; u != nullptr && u->chainRigid == rigid && budget != 0;
             u = ChainSourceFrom(u->meshChainTarget), --budget) {
            mapAllThrough(*u, chain.points);
            centre = mapThrough(*u, centre);
        }
    }
    // Sources beyond that only move the centre, and the points follow as a whole: a centre going
    // from (10, 10) to (14, 7) moves every point by (4, -3).
    const Vec2f start = centre;
    for (; u != nullptr && budget != 0; u = ChainSourceFrom(u->meshChainTarget), --budget)
        centre = mapThrough(*u, centre);
    if (centre.x != start.x || centre.y != start.y) {
        const Vec2f move = centre - start;
        for (Vec2f& p : chain.points)
            p = p + move;
    }
}

// Each layer's maskLayer is the nearest mask source above it, taken from the parent, whose
// isMaskSource was set earlier in this same walk.
void MMotionPlayer::StepFrameMasks()
{
    for (std::size_t i = 1; i < mLayers.size(); ++i) {
        LayerInfo& layer = mLayers[i];
        LayerInfo& parent = mLayers[parentIndexOf(layer, i)];
        layer.maskLayer = parent.isMaskSource ? &parent : parent.maskLayer;
        // Most layers mask nothing: that is asked first.
        bool off = layer.stencilType == 0 || currentFrame(layer).empty || !layer.state.drawn ||
                   (hasSourceType(layer.type) && !layer.source.valid);
        // A stencil composite with its alpha test on is also off at the alpha extremes: alphaAdd
        // 1.0 turns it off, while alphaMul 0.5 with alphaAdd 0.2 (sum 0.7) leaves it on.
        if (!off && layer.type == LAYER_TYPE_STENCIL_COMPOSITE && layer.typeData != nullptr) {
            const CompositeRecord& composite = *static_cast<const CompositeRecord*>(layer.typeData);
            off = composite.alphaTest &&
                  (composite.alphaAdd > 1.0f - EPSILON || composite.alphaMul + composite.alphaAdd < EPSILON);
        }
        layer.isMaskSource = !off;
    }
}

// The first drawn camera in mCameraLayers order is used. With none, mCameraActive stays false and
// the other camera fields keep their last values.
void MMotionPlayer::StepFrameCamera()
{
    mCameraActive = false;
    const LayerInfo* camera = nullptr;
    for (std::int32_t index : mCameraLayers) {
        if (index > 0 && static_cast<std::size_t>(index) < mLayers.size() &&
            mLayers[static_cast<std::size_t>(index)].state.drawn) {
            camera = &mLayers[static_cast<std::size_t>(index)];
            break;
        }
    }
    if (camera == nullptr)
        return;
    const FrameInfo& cur = currentFrame(*camera);
    const char* label = cur.typeKey != nullptr ? static_cast<const CameraKey*>(cur.typeKey)->target : "";
    const LayerInfo* target = label != nullptr && label[0] != '\0' ? FindLayerByArchiveLabel(label) : nullptr;
    mCameraActive = true;
    // The view follows the target's chainOrigin when the label finds a layer, and otherwise the
    // camera's own.
    const float* p = target != nullptr ? target->chainOrigin : camera->chainOrigin;
    const LayerState& root = mLayers[0].state;
    // The offset is the negated distance from the root, with z folded into y, and rounded: p =
    // (120.4, 50, 10) and root (100, 40, 0) give (-20, -20).
    mCameraOffset = Vec2f(std::roundf(-(p[0] - root.coord[0])),
                          std::roundf(-((p[1] + p[2]) - (root.coord[1] + root.coord[2]))));
    // Without a payload, the fov from an earlier step is kept, and mCameraTarget likewise keeps
    // its value when there is no target.
    if (camera->typeData != nullptr)
        mCameraFov = static_cast<const CameraPayload*>(camera->typeData)->fov;
    mCameraPosition = Vec3f(camera->chainOrigin[0], camera->chainOrigin[1], camera->chainOrigin[2]);
    if (target != nullptr)
        mCameraTarget = Vec3f(target->chainOrigin[0], target->chainOrigin[1], target->chainOrigin[2]);
}

// Clip layers that are drawn make a 32 by 32 local square through their matrix; every other layer
// shares its parent's rectangle pointer. Each clip is narrowed to its parent's clip, so clips nest
// down the tree.
void MMotionPlayer::StepFrameClips()
{
    for (std::size_t i = 1; i < mLayers.size(); ++i) {
        LayerInfo& layer = mLayers[i];
        LayerInfo& parent = mLayers[parentIndexOf(layer, i)];
        if (layer.type != LAYER_TYPE_CLIP || !layer.state.drawn || layer.typeData == nullptr) {
            layer.clipRect = parent.clipRect;
            continue;
        }
        const FrameInfo& cur = currentFrame(layer);
        const Vec2f o = mat2Transform(layer.matrix, cur.ox, cur.oy);
        const Vec2f position(layer.state.coord[0], layer.state.coord[1]);
        const Vec2f a = mat2Transform(layer.matrix, -16.0f, -16.0f) - o + position;
        const Vec2f b = mat2Transform(layer.matrix, 16.0f, 16.0f) - o + position;
        const float z = layer.state.coord[2];
        // fmin and fmax keep the rectangle ordered even when the matrix flips. With an identity
        // matrix, no frame offset, position (100, 50) and z = 10, it spans (84, 44) to (116, 76).
        Rect rect(std::fmin(a.x, b.x), std::fmin(a.y, b.y) + z, std::fmax(a.x, b.x), std::fmax(a.y, b.y) + z);
        if (parent.clipRect != nullptr)
            rect &= *parent.clipRect;
        Rect& own = static_cast<ClipPayload*>(layer.typeData)->rect;
        // The rectangle lives in the layer's payload, so the pointer handed to children stays
        // valid as long as that payload does.
        own = rect;
        layer.clipRect = &own;
    }
}

// Only layers rebuilt by the mesh chain pass are updated, so unchanged shapes keep last step's
// values. All positions come from chainOrigin.
void MMotionPlayer::StepFrameShapes()
{
    for (std::int32_t index : mShapeLayers) {
        if (index <= 0 || static_cast<std::size_t>(index) >= mLayers.size())
            continue;
        LayerInfo& layer = mLayers[static_cast<std::size_t>(index)];
        if (!layer.modified || layer.typeData == nullptr)
            continue;
        ShapeParam& shape = static_cast<ShapePayload*>(layer.typeData)->shape;
        const Vec2f p(layer.chainOrigin[0], layer.chainOrigin[1]);
        const LayerState& s = layer.state;
        switch (shape.type) {
        case SHAPE_TYPE_NONE:
            shape.values[0] = p.x;
            shape.values[1] = p.y;
            break;
        case SHAPE_TYPE_CIRCLE:
            // The radius is half of 16 pixels times zoomX: a zoom of 2 gives 16.
            shape.SetCircle(p.x, p.y, 16.0f * s.zoomX / 2.0f);
            break;
        case SHAPE_TYPE_RECT: {
            const float hx = 16.0f * s.zoomX / 2.0f;
            const float hy = 16.0f * s.zoomY / 2.0f;
            shape.SetRect(p.x - hx, p.y - hy, p.x + hx, p.y + hy);
            break;
        }
        case SHAPE_TYPE_QUAD: {
            const FrameInfo& cur = currentFrame(layer);
            const Vec2f o = mat2Transform(layer.matrix, cur.ox, cur.oy);
            const auto corner = [&](float x, float y) { return mat2Transform(layer.matrix, x, y) - o + p; };
            // The ±8 local corners go through the layer matrix, taken relative to the frame
            // origin, and are passed in order around the square rather than in fillQuadGrid's grid
            // order.
            shape.SetQuad(corner(-8.0f, -8.0f), corner(8.0f, -8.0f), corner(8.0f, 8.0f), corner(-8.0f, 8.0f));
            break;
        }
        default:
            break;
        }
    }
}

// Tests the shapes as last written by StepFrameShapes, first in this player and then, when
// allPlayers is set, in each listed player. The first hit returns true.
bool MMotionPlayer::HitTestShapes(float x, float y, bool allPlayers)
{
    const auto test = [x, y](MMotionPlayer& player) {
        for (std::int32_t index : player.mShapeLayers) {
            if (index <= 0 || static_cast<std::size_t>(index) >= player.mLayers.size())
                continue;
            const LayerInfo& layer = player.mLayers[static_cast<std::size_t>(index)];
            if (layer.typeData != nullptr && static_cast<const ShapePayload*>(layer.typeData)->shape.Contains(x, y))
                return true;
        }
        return false;
    };
    if (test(*this))
        return true;
    if (!allPlayers)
        return false;
    BuildPlayerList();
    for (MMotionPlayer* player : mPlayerList) {
        if (test(*player))
            return true;
    }
    return false;
}

// Reports whether any layer of this player or of any listed player was rebuilt by its mesh chain
// pass. Unlike HitTestShapes, it always builds and checks the list.
bool MMotionPlayer::IsModified()
{
    const auto modified = [](const MMotionPlayer& player) {
        for (const LayerInfo& layer : player.mLayers) {
            if (layer.modified)
                return true;
        }
        return false;
    };
    if (modified(*this))
        return true;
    BuildPlayerList();
    for (MMotionPlayer* player : mPlayerList) {
        if (modified(*player))
            return true;
    }
    return false;
}

void MMotionPlayer::StepFrameMotions()
{
    for (std::int32_t index : mMotionLayers) {
        if (index <= 0 || static_cast<std::size_t>(index) >= mLayers.size())
            continue;
        StepMotionLayer(mLayers[static_cast<std::size_t>(index)]);
    }
}

void MMotionPlayer::StepMotionLayer(LayerInfo& layer)
{
    // A layer with no payload or no child player is skipped entirely.
    MMotionPlayer* child = layer.typeData != nullptr ? static_cast<MotionPayload*>(layer.typeData)->child : nullptr;
    if (child == nullptr)
        return;
    const FrameInfo& cur = currentFrame(layer);
    const FrameInfo& next = nextFrame(layer);
    // A layer's own parameterize overrides the player's, and it also supplies the local time lt in
    // place of mTime.
    const Parameter* parameter = layer.parameterize != nullptr ? layer.parameterize : mParameterize;
    const std::int32_t flag = parameter != nullptr ? parameter->flag : 0;
    const float lt = layer.parameterize != nullptr ? layer.parameterize->index : mTime;

    // Restarts and places the child; false when the keyframe names no motion.
    const auto place = [&]() {
        // A keyframe with no motion name stops the child and clears every name it kept, so a later
        // name counts as new.
        if (cur.empty || cur.src == nullptr || cur.src[0] == '\0') {
            child->Stop();
            child->mMotion = KVDValue();
            child->mNameTexts.motion = nullptr;
            child->mNameTexts.mainMotion = nullptr;
            child->mMotionName.clear();
            child->mMainMotionName.clear();
            child->mPendingMotionName.clear();
            return;
        }
        const MotionKey empty;
        const MotionKey& key = cur.typeKey != nullptr ? *static_cast<const MotionKey*>(cur.typeKey) : empty;
        if (layer.frameChanged || (flag & 5) != 0) {
            child->PlayArchiveNames(cur.src, cur.icon != nullptr ? cur.icon : "", key.flags | flag);
            if (child->mPlaying && child->mHoldTime) {
                // The child's time is local time minus the keyframe's time plus its offset: lt 30,
                // cur.time 20 and timeOffset 5 give 15.
                float t = lt - cur.time + key.timeOffset;
                // A loop of no length would never bring t back.
                if (mStepFrames < 0.0f && child->mLoopTime >= 0.0f && child->mLastTime - child->mLoopTime > 0.0f)
                    t = child->WrapTime(t, true);
                child->SetTime(t);
                if (!mHoldTime)
                    child->mSeekWalk = true;
            }
        }

        bool directionSet = false;
        float direction = 0.0f;
        // key.dt picks how the child's angle is set. Mode 1 adds the keyframe offset to the
        // layer's angle. Mode 2 aims along the layer's velocity, except on the child's first step.
        // Mode 3 follows the tweened path. Mode 4 aims at another layer.
        if (key.dt != 0) {
            const bool interpolates = cur.interpolating && !next.empty;
            // The direction follows the time itself, not the layer's "ti"-stepped fraction.
            const float ft = layer.parameterize != nullptr ? layer.parameterize->index : mFrameTime;
            // With ft 25, cur.time 20 and next.time 30, fraction is 0.5. Keyframes at the same
            // time give NaN or infinity, which is replaced by 0.
            const float reached = (ft - cur.time) / (next.time - cur.time);
            const float fraction = std::isfinite(reached) ? reached : 0.0f;
            const MotionKey* nextKey = static_cast<const MotionKey*>(next.typeKey);
            float base = key.dofst;
            if (key.docmpl && interpolates && nextKey != nullptr && nextKey->hasDt)
                base = tweenAngle(key.dofst, nextKey->dofst, fraction, cur.angleCurve);
            switch (key.dt) {
            case 1:
                direction = base + layer.state.angle;
                directionSet = true;
                break;
            case 2:
                if (!child->mFirstStep) {
                    const float second = layer.coordinate == 1 ? layer.velocity.z : layer.velocity.y;
                    // The second axis is z when coordinate is 1, and y otherwise: velocity (1, 1)
                    // points at 45 degrees plus base.
                    direction = wrapDegrees(std::atan2(second, layer.velocity.x) * DEGREES_PER_RADIAN + base);
                    directionSet = true;
                }
                break;
            case 3:
                if (interpolates) {
                    float a[3];
                    float b[3];
                    // The tangent is taken from two tween points 0.0001 apart. At fraction 1 both
                    // are equal, atan2(0, 0) is 0, and the direction falls back to base.
                    const float f2 = std::fmin(fraction + 0.0001f, 1.0f);
                    tweenPosition(a, layer.coordinate, cur.coord, next.coord, fraction, cur.path, cur.coordCurve);
                    tweenPosition(b, layer.coordinate, cur.coord, next.coord, f2, cur.path, cur.coordCurve);
                    const int second = layer.coordinate == 1 ? 2 : 1;
                    direction = wrapDegrees(std::atan2(b[second] - a[second], b[0] - a[0]) * DEGREES_PER_RADIAN + base);
                    directionSet = true;
                }
                break;
            case 4: {
                const LayerInfo* target =
                    key.dtgt != nullptr && key.dtgt[0] != '\0' ? FindLayerByArchiveLabel(key.dtgt) : nullptr;
                if (target != nullptr) {
                    const int second = layer.coordinate == 1 ? 2 : 1;
                    direction = wrapDegrees(std::atan2(target->state.coord[second] - layer.state.coord[second],
                                                       target->state.coord[0] - layer.state.coord[0]) *
                                                DEGREES_PER_RADIAN +
                                            base);
                    directionSet = true;
                }
                break;
            }
            default:
                break;
            }
        }

        const LayerState& s = layer.state;
        float coord[3] = {s.coord[0], s.coord[1], s.coord[2]};
        // The frame's origin offset moves the child by -ox and -oy through the layer matrix, on x
        // and on the same second axis used for direction.
        if (cur.ox != 0.0f || cur.oy != 0.0f) {
            const Vec2f o = mat2Transform(layer.matrix, -cur.ox, -cur.oy);
            coord[0] += o.x;
            coord[layer.coordinate == 1 ? 2 : 1] += o.y;
        }
        child->SetCoord(coord[0], coord[1], coord[2]);
        child->SetFlip(s.flipX, s.flipY);
        child->SetZoom(s.zoomX, s.zoomY);
        if (directionSet)
            child->SetAngle(direction);
        child->SetSlant(s.slantX, s.slantY);
        child->SetOpacity(static_cast<int>(s.opacity));
        if (s.drawn)
            child->Show();
        else
            child->Hide();
        child->SetColor(layer.colors[0]);

        LayerInfo& childRoot = child->mLayers[0];
        std::memcpy(childRoot.matrix, layer.matrix, sizeof layer.matrix);
        // The child's root matrix gains the extra turn from the layer's angle to the new
        // direction: direction 90 with angle 30 turns it 60 degrees. The turn is reversed when
        // exactly one axis is flipped.
        if (directionSet && direction != s.angle && !child->mMotionListMode) {
            float turn = direction - s.angle;
            if (s.flipX != s.flipY)
                turn = -turn;
            const float r = turn * 6.2831855f / 360.0f;
            const float rotate[4] = {std::cos(r), -std::sin(r), std::sin(r), std::cos(r)};
            mat2Multiply(layer.matrix, rotate, childRoot.matrix);
        }
        child->MarkDirty();
    };
    // Placement runs only when the layer's state changed or a parameter flag is set. The chain
    // target, mask and clip, however, are handed over before every step.
    if (layer.state.changed || flag != 0)
        place();
    child->SetRootMeshChainTarget(layer.meshChainTarget);
    child->SetRootMaskLayer(layer.maskLayer);
    child->mLayers[0].clipRect = layer.clipRect;
    child->Step(mStepFrames);
    MoveChildEvents(child);
}

// Models get a name, a local time and a direction vector, rather than an angle as child players
// do. Layers that are not drawn, or have an empty or unnamed frame, are reset.
void MMotionPlayer::StepFrameModels()
{
    for (std::int32_t index : mModelLayers) {
        if (index <= 0 || static_cast<std::size_t>(index) >= mLayers.size())
            continue;
        LayerInfo& layer = mLayers[static_cast<std::size_t>(index)];
        if (layer.typeData == nullptr)
            continue;
        ModelPayload& model = *static_cast<ModelPayload*>(layer.typeData);
        const FrameInfo& cur = currentFrame(layer);
        const FrameInfo& next = nextFrame(layer);
        if (!layer.state.drawn || cur.empty || cur.src == nullptr || cur.src[0] == '\0') {
            model.active = false;
            model.name = nullptr;
            model.time = 0.0f;
            continue;
        }
        const char* icon = cur.icon != nullptr ? cur.icon : "";
        const ModelKey empty;
        const ModelKey& key = cur.typeKey != nullptr ? *static_cast<const ModelKey*>(cur.typeKey) : empty;
        // The name is the archive's text: two texts are compared once for
        // the tree, not at every frame change of every layer.
        if (!layer.frameChanged ||
            (model.active && mRoot->mTreeReads.SameText(model.name, icon, ArchiveChanges()))) {
            // A model that keeps its frame, or keeps the same name, runs on by mStepFrames instead
            // of restarting from the keyframe.
            model.time += mStepFrames;
        } else {
            model.active = true;
            model.name = icon;
            const float lt = layer.parameterize != nullptr ? layer.parameterize->index : mTime;
            // A restart takes the same local time formula as child motions: lt minus the
            // keyframe's time plus its offset.
            model.time = lt - cur.time + key.timeOffset;
        }
        model.directionSet = false;
        const auto tangent = [&]() {
            if (!cur.interpolating || next.empty)
                return;
            float a[3];
            float b[3];
            // Unlike StepMotionLayer, the tangent here uses the layer's stored fraction, and it
            // keeps all three components as a vector.
            const float f2 = std::fmin(layer.fraction + 0.0001f, 1.0f);
            tweenPosition(a, layer.coordinate, cur.coord, next.coord, layer.fraction, cur.path, cur.coordCurve);
            tweenPosition(b, layer.coordinate, cur.coord, next.coord, f2, cur.path, cur.coordCurve);
            for (int k = 0; k < 3; ++k)
                model.direction[k] = b[k] - a[k];
            model.directionSet = true;
        };
        switch (key.dt) {
        case 2:
            // Velocity is used only after the first step and once the model's time is nonzero.
            // Otherwise the path tangent stands in, if the frame interpolates.
            if (!mFirstStep && model.time != 0.0f) {
                model.direction[0] = layer.velocity.x;
                model.direction[1] = layer.velocity.y;
                model.direction[2] = layer.velocity.z;
                model.directionSet = true;
            } else {
                tangent();
            }
            break;
        case 3:
            tangent();
            break;
        case 4: {
            const LayerInfo* target =
                key.dtgt != nullptr && key.dtgt[0] != '\0' ? FindLayerByArchiveLabel(key.dtgt) : nullptr;
            if (target != nullptr) {
                for (int k = 0; k < 3; ++k)
                    model.direction[k] = target->state.coord[k] - layer.state.coord[k];
                model.directionSet = true;
            }
            break;
        }
        default:
            break;
        }
    }
}
