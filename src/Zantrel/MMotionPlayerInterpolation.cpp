// The layer pass: each layer's state at the current frame time from its
// keyframe pair, composed with its transform parent and the caller's
// adjustment; the root's velocity; the variable tracks.
#include <cfloat>
#include <cmath>

#include "MeshUtils/MMeshUtils.h"
#include "Zantrel/MMotionPlayer.h"
#include "Zantrel/MotionTweens.h"

namespace {

const float EPSILON = FLT_EPSILON;

enum : std::uint32_t {
    INHERIT_FLIP_X = 0x4,
    INHERIT_FLIP_Y = 0x8,
    INHERIT_ANGLE = 0x10,
    INHERIT_ZOOM_X = 0x20,
    INHERIT_ZOOM_Y = 0x40,
    INHERIT_SLANT_X = 0x80,
    INHERIT_SLANT_Y = 0x100,
    INHERIT_TRANSFORM = 0x1FC,
    INHERIT_OPACITY = 0x400,
    INHERIT_SKIP_AS_PARENT = 0x400000,
};

using Layer = MMotionPlayer::LayerInfo;
using Frame = MMotionPlayer::FrameInfo;
using State = MMotionPlayer::LayerState;

bool hasPatch(const Frame& frame)
{
    // A keyframe counts as carrying a patch only when its mesh key holds exactly PATCH_POINTS
    // points; any other count is treated as no patch, and the tween below substitutes the identity
    // patch for that side.
    return frame.meshKey != nullptr && frame.meshKey->points.size() == MMeshUtils::PATCH_POINTS;
}

// The keyframed mesh the layer pass writes: none when the mesh combinator
// drives the layer's patch.
MMotionPlayer::BezierMesh* keyframedMesh(Layer& layer)
{
    // The layer pass writes a mesh only when meshTransform is 1 and mesh data is present;
    // otherwise the mesh branches in InterpolateLayer are skipped entirely.
    if (layer.meshTransform != 1 || layer.meshData == nullptr || layer.meshData->combinatorDriven)
        return nullptr;
    return layer.meshData->bezier;
}

void meshRewritten(Layer& layer)
{
    // Rewritten points make the chain's cached bounds stale, so they are invalidated; a layer with
    // no chain has nothing to invalidate.
    if (layer.meshChain != nullptr)
        layer.meshChain->InvalidateBounds();
}

std::uint32_t opacityOf(float value)
{
    const float rounded = std::roundf(value);
    // The negated test sends both negatives and NaN to 0. For example, 254.6 rounds to 255, 300
    // clamps to 255 and -3 gives 0.
    if (!(rounded > 0.0f))
        return 0;
    return rounded >= 255.0f ? 255u : static_cast<std::uint32_t>(rounded);
}

// An opacity in [0, 255] blended with itself comes back within far less
// than half a unit of itself, for t in [0, 1]: it rounds to itself.
std::uint32_t tweenOpacity(std::int32_t a, std::int32_t b, float t)
{
    if (a == b && a >= 0 && a <= 255 && t >= 0.0f && t <= 1.0f)
        return static_cast<std::uint32_t>(a);
    // Any other case is blended, then rounded and clamped to [0, 255] by opacityOf.
    return opacityOf(lerpFloat(static_cast<float>(a), static_cast<float>(b), t));
}

// The alpha test of a stencil composite: multiplier and offset from rate
// and softness. A softness that zeroes the divisor turns the test off.
void setAlphaTest(MMotionPlayer::CompositeRecord& record, bool enabled, bool reverse, float rate, float soft)
{
    record.alphaTest = enabled;
    if (!enabled)
        return;
    record.reverse = reverse;
    // With soft 1, mul is 1024/1024 = 1; with soft 0, mul is 1024. With soft 1 and rate 0.5, add
    // is 1 - 2 × 0.5 = 0. With soft 0 and rate 0.5, add is 1 - 1025 × 0.5 = -511.5.
    const float mul = 1024.0f / (1023.0f * soft + 1.0f);
    const float add = 1.0f - (mul + 1.0f) * rate;
    // This guard also catches NaN rate or softness, which would otherwise be stored and used by
    // the test.
    if (!std::isfinite(mul) || !std::isfinite(add)) {
        record.alphaTest = false;
        return;
    }
    record.alphaMul = mul;
    record.alphaAdd = add;
}

// Type data of the hold case (t unused) or of the interpolation at t.
void blendTypeData(Layer& layer, const Frame& cur, const Frame& next, bool hold, float t)
{
    // A next keyframe without a type key blends the current key with itself, so the values hold
    // steady instead of reading through a null pointer.
    const MMotionPlayer::FrameTypeKey* nextKey = next.typeKey != nullptr ? next.typeKey : cur.typeKey;
    const auto blend = [hold, t](float a, float b) { return hold ? a : lerpFloat(a, b, t); };
    switch (layer.type) {
    case LAYER_TYPE_PARTICLE: {
        // The casts take the key and payload types from layer.type alone. The keyframe's type key
        // and the layer's typeData must therefore match that type.
        const auto& a = *static_cast<const MMotionPlayer::ParticleKey*>(cur.typeKey);
        const auto& b = *static_cast<const MMotionPlayer::ParticleKey*>(nextKey);
        auto& settings = *static_cast<MMotionPlayer::ParticleSettings*>(layer.typeData);
        settings.fmin = blend(a.fmin, b.fmin);
        settings.fmax = blend(a.fmax, b.fmax);
        settings.vmin = blend(a.vmin, b.vmin);
        settings.vmax = blend(a.vmax, b.vmax);
        settings.amin = blend(a.amin, b.amin);
        settings.amax = blend(a.amax, b.amax);
        settings.zmin = blend(a.zmin, b.zmin);
        settings.zmax = blend(a.zmax, b.zmax);
        settings.range = blend(a.range, b.range);
        break;
    }
    case LAYER_TYPE_CAMERA:
        static_cast<MMotionPlayer::CameraPayload*>(layer.typeData)->fov =
            blend(static_cast<const MMotionPlayer::CameraKey*>(cur.typeKey)->fov,
                  static_cast<const MMotionPlayer::CameraKey*>(nextKey)->fov);
        break;
    case LAYER_TYPE_FEEDBACK:
        static_cast<MMotionPlayer::FeedbackSettings*>(layer.typeData)->timespan =
            blend(static_cast<const MMotionPlayer::FeedbackKey*>(cur.typeKey)->timespan,
                  static_cast<const MMotionPlayer::FeedbackKey*>(nextKey)->timespan);
        break;
    case LAYER_TYPE_STENCIL_COMPOSITE: {
        const auto& a = *static_cast<const MMotionPlayer::StencilKey*>(cur.typeKey);
        const auto& b = *static_cast<const MMotionPlayer::StencilKey*>(nextKey);
        auto& record = *static_cast<MMotionPlayer::CompositeRecord*>(layer.typeData);
        // Unlike the particle fields, which are blended plainly, rate and softness follow the
        // current key's wcc curve.
        const float rate = hold ? a.wrt : tweenFloat(a.wrt, b.wrt, t, a.wcc);
        const float soft = hold ? a.wsf : tweenFloat(a.wsf, b.wsf, t, a.wcc);
        // Whether the test is on and whether it is reversed come from the current keyframe only;
        // they are never blended.
        setAlphaTest(record, a.present, a.wrv, rate, soft);
        break;
    }
    default:
        break;
    }
}

// The keyframe is at hand; the payload is asked for only when it has a record.
inline void setTypeData(Layer& layer, const Frame& cur, const Frame& next, bool hold, float t)
{
    if (cur.typeKey != nullptr && layer.typeData != nullptr)
        blendTypeData(layer, cur, next, hold, t);
}

void combine(State& s, const State& e, std::uint32_t bits)
{
    // Flips combine by exclusive-or: a flipped child under a flipped parent ends up unflipped.
    // Angles and slants add, and zooms multiply, each only where its bit is set.
    if ((bits & INHERIT_FLIP_X) != 0)
        s.flipX = s.flipX != e.flipX;
    if ((bits & INHERIT_FLIP_Y) != 0)
        s.flipY = s.flipY != e.flipY;
    if ((bits & INHERIT_ANGLE) != 0)
        s.angle += e.angle;
    if ((bits & INHERIT_ZOOM_X) != 0)
        s.zoomX *= e.zoomX;
    if ((bits & INHERIT_ZOOM_Y) != 0)
        s.zoomY *= e.zoomY;
    if ((bits & INHERIT_SLANT_X) != 0)
        s.slantX += e.slantX;
    if ((bits & INHERIT_SLANT_Y) != 0)
        s.slantY += e.slantY;
}

// The inverse of combine; a zoom component of 0 cannot be divided out and
// is left in place (take-out and put-back both skip it).
void separate(State& s, const State& e, std::uint32_t bits)
{
    // Exclusive-or is its own inverse, so the flip lines match combine's exactly. Zoom divides
    // out, for example 4 / 2 gives back 2.
    if ((bits & INHERIT_FLIP_X) != 0)
        s.flipX = s.flipX != e.flipX;
    if ((bits & INHERIT_FLIP_Y) != 0)
        s.flipY = s.flipY != e.flipY;
    if ((bits & INHERIT_ANGLE) != 0)
        s.angle -= e.angle;
    if ((bits & INHERIT_ZOOM_X) != 0 && e.zoomX != 0.0f)
        s.zoomX /= e.zoomX;
    if ((bits & INHERIT_ZOOM_Y) != 0 && e.zoomY != 0.0f)
        s.zoomY /= e.zoomY;
    if ((bits & INHERIT_SLANT_X) != 0)
        s.slantX -= e.slantX;
    if ((bits & INHERIT_SLANT_Y) != 0)
        s.slantY -= e.slantY;
}

std::uint32_t withoutZeroZoom(std::uint32_t bits, const State& e)
{
    // Clearing the bit for a zero zoom makes separate and the following combine both skip that
    // axis. Without this, separate would skip the division but combine would still multiply by 0,
    // zeroing the child's zoom.
    if (e.zoomX == 0.0f)
        bits &= ~static_cast<std::uint32_t>(INHERIT_ZOOM_X);
    if (e.zoomY == 0.0f)
        bits &= ~static_cast<std::uint32_t>(INHERIT_ZOOM_Y);
    return bits;
}

// One step of a layer's own matrix: flip, rotation, zoom or slant.
[[gnu::always_inline]] inline void orderStep(Mat2f& m, const State& s, std::int32_t step)
{
    switch (step) {
    case 0:
        // Flip X negates a and b; flip Y negates c and d.
        if (s.flipX) {
            m.a = -m.a;
            m.b = -m.b;
        }
        if (s.flipY) {
            m.c = -m.c;
            m.d = -m.d;
        }
        break;
    case 1:
        if (s.angle != 0.0f) {
            // Degrees are converted to radians: 90 gives about 1.5708, with cosine near 0 and sine
            // 1. An angle of 0 skips the trigonometry entirely.
            const float r = s.angle * 3.1415927f * 2.0f / 360.0f;
            const float cosine = std::cos(r);
            const float sine = std::sin(r);
            m = mat2Product(Mat2f{cosine, -sine, sine, cosine}, m);
        }
        break;
    case 2:
        // Zoom scales a and b by zoomX and c and d by zoomY. The step is skipped when both zooms
        // are 1.
        if (s.zoomX != 1.0f || s.zoomY != 1.0f) {
            m.a *= s.zoomX;
            m.b *= s.zoomX;
            m.c *= s.zoomY;
            m.d *= s.zoomY;
        }
        break;
    case 3:
        if (s.slantX != 0.0f || s.slantY != 0.0f)
            m = mat2Product(Mat2f{1.0f, s.slantX, s.slantY, 1.0f}, m);
        break;
    default:
        // Not an order step: stored orders are not checked.
        break;
    }
}

// A layer's own matrix: its steps in its transform order. Inlined, so that
// the matrix stays in registers until the caller stores its product: a
// matrix returned through memory and read back whole waits for its separate
// stores. The usual order is spelled out, which spares the dispatch of
// each step.
[[gnu::always_inline]] inline Mat2f localMatrix(const State& s, const std::int32_t order[4])
{
    // The matrix starts as the identity, so a state with no flip, angle 0, zoom 1 and slant 0
    // yields the identity.
    Mat2f m{1.0f, 0.0f, 0.0f, 1.0f};
    if (order[0] == 0 && order[1] == 1 && order[2] == 2 && order[3] == 3) {
        orderStep(m, s, 0);
        orderStep(m, s, 1);
        orderStep(m, s, 2);
        orderStep(m, s, 3);
        return m;
    }
    // Any other order runs step by step. A step listed twice is applied twice, a step left out is
    // never applied, and values outside 0 to 3 do nothing.
    for (int k = 0; k < 4; ++k)
        orderStep(m, s, order[k]);
    return m;
}

} // namespace

void MMotionPlayer::SetVelocity(const Vec3f& velocity)
{
    // One non-finite component zeroes all three: for example, (1, NaN, 0) becomes (0, 0, 0).
    const bool finite = std::isfinite(velocity.x) && std::isfinite(velocity.y) && std::isfinite(velocity.z);
    mVelocity = finite ? velocity : Vec3f(0.0f, 0.0f, 0.0f);
}

void MMotionPlayer::StepFrame()
{
    // The root is moved first by its velocity, and its velocity is then decayed. Next, the root
    // state, the variable tracks and the root matrix are updated, and every other layer is
    // composed in index order. After that, the per-type passes run, and the per-step flags are
    // cleared last.
    LayerInfo& root = mLayers[0];
    const float velocity[3] = {mVelocity.x, mVelocity.y, mVelocity.z};
    for (int axis = 0; axis < 3; ++axis) {
        if (velocity[axis] != 0.0f) {
            root.adjust.coord[axis] = movedCoord(root.adjust.coord[axis], velocity[axis] * mStepFrames);
            // root.state is copied from adjust below, so this flag becomes root.state.changed.
            // That forces re-evaluation of every child whose parent or transform parent is the
            // root.
            root.adjust.changed = true;
        }
    }
    if (mVelocityDecay != 1.0f) {
        // Decay is applied after the move, so this step moves at the undecayed velocity. A decay
        // of 1 skips the call.
        const float factor = velocityDecayFactor(mVelocityDecay, mStepFrames);
        SetVelocity(Vec3f(mVelocity.x * factor, mVelocity.y * factor, mVelocity.z * factor));
    }

    // A layer's velocity is its move in this step. Composing a layer changes
    // only its own state, so each layer's move is taken around its own
    // composition, in the same walk.
    const auto positionOf = [](const LayerInfo& layer) {
        return Vec3f(layer.state.coord[0], layer.state.coord[1], layer.state.coord[2]);
    };
    const auto setVelocity = [this, &positionOf](LayerInfo& layer, const Vec3f& before) {
        // While time is held, every velocity reads as zero.
        layer.velocity = mHoldTime ? Vec3f(0.0f, 0.0f, 0.0f) : positionOf(layer) - before;
    };
    const Vec3f rootBefore = positionOf(root);
    root.state = root.adjust;
    // Clearing the flag after the copy leaves root.state.changed set for this step only, while the
    // next step's adjust starts clean.
    root.adjust.changed = false;
    StepVariableTracks();
    // A player that is a layer child leaves its root matrix as it is.
    if (!mIsLayerChild)
        UpdateLayerMatrix(root);
    setVelocity(root, rootBefore);

    for (std::size_t i = 1; i < mLayers.size(); ++i) {
        LayerInfo& layer = mLayers[i];
        const Vec3f before = positionOf(layer);
        layer.velocity = before; // ground correction reads it as the last position
        ComposeLayer(layer);
        setVelocity(layer, before);
    }
    // The force is cleared only after all layers are composed, so one forced step re-evaluates
    // every layer.
    mForceUpdate = false;

    // Each per-type pass behind a bit of mLayerTypeFlags runs only when that bit is set; the mesh
    // chain, mask and clip passes always run.
    const std::uint32_t types = mLayerTypeFlags;
    if ((types & (1u << LAYER_TYPE_ANCHOR)) != 0)
        StepFrameAnchors();
    StepFrameMeshChain();
    StepFrameMasks();
    if ((types & (1u << LAYER_TYPE_CAMERA)) != 0)
        StepFrameCamera();
    StepFrameClips();
    if ((types & (1u << LAYER_TYPE_SHAPE)) != 0)
        StepFrameShapes();
    if ((types & (1u << LAYER_TYPE_MOTION)) != 0)
        StepFrameMotions();
    if ((types & (1u << LAYER_TYPE_MODEL)) != 0)
        StepFrameModels();
    if ((types & (1u << LAYER_TYPE_PARTICLE)) != 0)
        StepParticles();
    if ((types & (1u << LAYER_TYPE_FEEDBACK)) != 0)
        StepFrameFeedback();

    // These flags are cleared only after every pass has run, so each pass can still see which
    // layers changed in this step.
    for (LayerInfo& layer : mLayers) {
        layer.frameChanged = false;
        layer.state.changed = false;
    }
    for (Parameter& parameter : mParameters)
        parameter.flag = 0;
    mHoldTime = false;
    mFirstStep = false;
    StepStream();
}

void MMotionPlayer::ComposeLayer(LayerInfo& c)
{
    // The index comes from pointer arithmetic, so c must be an element of mLayers.
    const std::size_t self = static_cast<std::size_t>(&c - mLayers.data());
    // Parents precede their children; an index that does not is the root.
    const auto parentOf = [](const LayerInfo& layer, std::size_t index) -> std::size_t {
        const std::int32_t parent = layer.parentIndex;
        // For example, layer 5 with parentIndex 7, or with -1, is treated as a child of the root
        // (index 0).
        return parent >= 0 && static_cast<std::size_t>(parent) < index ? static_cast<std::size_t>(parent) : 0;
    };
    const std::size_t dIndex = parentOf(c, self);
    // The parent was composed earlier in this step and resolved its skipped
    // ancestors then: the root is never skipped.
    const std::size_t eIndex = dIndex == 0 ? 0 : mLayers[dIndex].transformParent;
    ++mRoot->mTreeAncestorReads;
    // Children read this field as their own e. A layer with the skip bit hands over its ancestor
    // instead of itself.
    c.transformParent = (c.inheritMask & INHERIT_SKIP_AS_PARENT) != 0 ? static_cast<std::uint32_t>(eIndex)
                                                                      : static_cast<std::uint32_t>(self);
    const LayerInfo& d = mLayers[dIndex];
    const LayerInfo& e = mLayers[eIndex];
    const LayerInfo& root = mLayers[0];

    // When adjust.changed is set, force makes InterpolateLayer return true, so the flag is always
    // cleared below. On false, the state and matrix keep the previous step's values.
    const bool force = mForceUpdate || c.groundCorrection || e.state.changed || d.state.changed || c.adjust.changed;
    if (!InterpolateLayer(c, force))
        return;
    c.adjust.changed = false;

    State& s = c.state;
    // An empty current keyframe makes the layer a copy of its transform parent, with the same
    // state and matrix. It is not drawn, and it is visible only if both e and the adjustment are
    // visible.
    if (c.frames[c.currentFrame & 1].empty) {
        const bool visible = e.state.visible && c.adjust.visible;
        s = e.state;
        s.changed = s.changed || c.frameChanged;
        s.drawn = false;
        s.visible = visible;
        for (int k = 0; k < 4; ++k)
            c.matrix[k] = e.matrix[k];
        return;
    }

    const State& adjust = c.adjust;
    bool hiddenByComposite = false;
    if (d.type == LAYER_TYPE_STENCIL_COMPOSITE && d.typeData != nullptr) {
        const CompositeRecord& composite = *static_cast<const CompositeRecord*>(d.typeData);
        // The composite hides its children when mul + add falls below EPSILON. Soft 1 with rate
        // 0.5 gives 1 + 0 and leaves them shown; soft 1 with rate 1 gives 1 - 1 = 0 and hides
        // them.
        hiddenByComposite = composite.alphaTest && composite.alphaMul + composite.alphaAdd < EPSILON;
    }
    s.changed = true;
    s.visible = adjust.visible && e.state.visible && !hiddenByComposite;
    s.drawn = adjust.drawn && s.visible;
    s.flipX = s.flipX != adjust.flipX;
    s.flipY = s.flipY != adjust.flipY;
    s.angle += adjust.angle;
    s.zoomX *= adjust.zoomX;
    s.zoomY *= adjust.zoomY;
    s.slantX += adjust.slantX;
    s.slantY += adjust.slantY;
    // Integer scaling by the adjustment: 128 × 200 / 255 gives 100, with the fraction dropped.
    s.opacity = adjust.opacity * s.opacity / 255;
    for (int k = 0; k < 3; ++k)
        s.coord[k] += adjust.coord[k];

    // Only a parent that maps its children's positions onto its patch.
    if (e.meshTransform == 1 && e.meshData != nullptr && (e.meshData->meshSyncChildMask & 0x1) != 0)
        ApplyParentMesh(e, c);

    // The position into the parent's frame, written once: a coordinate
    // stored alone and read back with its neighbours would wait.
    const Vec2f p = mat2Transform(e.matrix, s.coord[0], e.coordinate == 0 ? s.coord[1] : s.coord[2]);
    // With coordinate 0 the parent matrix acts on x and y, and z passes through. Otherwise it acts
    // on x and z, and y passes through. The parent's position is added last.
    const float y = e.coordinate == 0 ? p.y : s.coord[1];
    const float z = e.coordinate == 0 ? s.coord[2] : p.y;
    s.coord[0] = p.x + e.state.coord[0];
    s.coord[1] = y + e.state.coord[1];
    s.coord[2] = z + e.state.coord[2];

    // Ground correction sees the position already placed in the parent's frame.
    if (c.groundCorrection)
        ApplyGroundCorrection(e, c);

    // With the bit, the parent's opacity scales this layer's, for example 200 × 128 / 255 = 100.
    // Without it, the root's opacity is used unless layers inherit independently.
    if ((c.inheritMask & INHERIT_OPACITY) != 0)
        s.opacity = s.opacity * e.state.opacity / 255;
    else if (!mIndependentLayerInherit)
        s.opacity = s.opacity * root.state.opacity / 255;

    const std::uint32_t bits = c.inheritMask & INHERIT_TRANSFORM;
    // Full inheritance composes the parent matrix with this layer's own matrix, then folds the
    // parent's state into this layer's state.
    if (bits == INHERIT_TRANSFORM) {
        mat2Store(mat2Product(mat2Load(e.matrix), localMatrix(s, c.transformOrder)), c.matrix);
        combine(s, e.state, bits);
        return;
    }
    combine(s, e.state, bits);
    if (mIndependentLayerInherit) {
        UpdateLayerMatrix(c);
        return;
    }
    // With partial inheritance, the root's share is taken out, the local matrix is built from what
    // remains, and the share is put back. The root matrix then carries the root's transform, so
    // these layers still follow the root.
    const std::uint32_t rootBits = withoutZeroZoom(bits, root.state);
    separate(s, root.state, rootBits);
    const Mat2f local = localMatrix(s, c.transformOrder);
    combine(s, root.state, rootBits);
    mat2Store(mat2Product(mat2Load(root.matrix), local), c.matrix);
}

bool MMotionPlayer::InterpolateLayer(LayerInfo& layer, bool force)
{
    // Each layer keeps two keyframe slots: bit 0 of currentFrame picks the current one, and the
    // other slot is next.
    const Frame& cur = layer.frames[layer.currentFrame & 1];
    const Frame& next = layer.frames[(layer.currentFrame & 1) ^ 1];
    bool changed = force || layer.frameChanged;
    if (cur.empty)
        return changed;

    // The layer holds when the current key does not interpolate or no next key is loaded.
    bool hold = !cur.interpolating || next.empty;
    float t = 0.0f;
    if (!hold) {
        const float time = layer.parameterize != nullptr ? layer.parameterize->index : mFrameTime;
        float d = time - cur.time;
        // A nonzero ti quantizes elapsed time to its multiples. For example, with ti 4, 10 becomes
        // 8; with keys 16 apart, t is 0.5.
        if (cur.ti != 0)
            d = std::trunc(d / static_cast<float>(cur.ti)) * static_cast<float>(cur.ti);
        t = d / (next.time - cur.time);
        // Two keyframes at one time (or times that are no numbers) give no
        // fraction: the current keyframe holds.
        if (!std::isfinite(t)) {
            t = 0.0f;
            hold = true;
        } else if (std::fabs(t) < EPSILON) {
            if (std::fabs(layer.fraction - t) >= EPSILON)
                changed = true;
            layer.fraction = t;
            hold = true;
        }
    }

    State& s = layer.state;
    BezierMesh* mesh = keyframedMesh(layer);
    if (hold) {
        // With nothing forced or changed, the state is left untouched and the caller skips
        // composition.
        if (!changed)
            return false;
        s.flipX = cur.flipX;
        s.flipY = cur.flipY;
        s.angle = cur.angle;
        s.zoomX = cur.zoomX;
        s.zoomY = cur.zoomY;
        s.slantX = cur.slantX;
        s.slantY = cur.slantY;
        for (int k = 0; k < 3; ++k)
            s.coord[k] = cur.coord[k];
        // Stored opacity is clamped too, so a key opacity of 300 holds at 255.
        s.opacity = opacityOf(static_cast<float>(cur.opacity));
        for (int k = 0; k < 4; ++k)
            layer.colors[k] = cur.colors[k];
        layer.singleColor = cur.singleColor;
        layer.noColor = cur.noColor;
        if (mesh != nullptr) {
            if (cur.meshKey != nullptr)
                mesh->points = cur.meshKey->points;
            else
                mesh->points.clear();
            meshRewritten(layer);
        }
        setTypeData(layer, cur, next, true, 0.0f);
        return true;
    }

    // Between keys, the layer is skipped when nothing forced it and the fraction moved by less
    // than EPSILON.
    if (!changed && std::fabs(layer.fraction - t) < EPSILON)
        return false;
    layer.fraction = t;
    // Flips are never interpolated; they come from the current key. Each curve also comes from the
    // current key.
    s.flipX = cur.flipX;
    s.flipY = cur.flipY;
    s.angle = tweenAngle(cur.angle, next.angle, t, cur.angleCurve);
    s.zoomX = tweenFloat(cur.zoomX, next.zoomX, t, cur.zoomCurve);
    s.zoomY = tweenFloat(cur.zoomY, next.zoomY, t, cur.zoomCurve);
    s.slantX = tweenFloat(cur.slantX, next.slantX, t, cur.slantCurve);
    s.slantY = tweenFloat(cur.slantY, next.slantY, t, cur.slantCurve);
    tweenPosition(s.coord, layer.coordinate, cur.coord, next.coord, t, cur.path, cur.coordCurve);
    s.opacity = tweenOpacity(cur.opacity, next.opacity, t);
    // A single colour stays single only when both keys have one; it is then tweened once and
    // copied to all four corners.
    layer.singleColor = cur.singleColor && next.singleColor;
    layer.noColor = cur.noColor && next.noColor;
    if (cur.singleColor && next.singleColor) {
        const std::uint32_t color = tweenColor(cur.colors[0], next.colors[0], t, cur.opacityCurve);
        for (std::uint32_t& corner : layer.colors)
            corner = color;
    } else {
        for (int k = 0; k < 4; ++k)
            layer.colors[k] = tweenColor(cur.colors[k], next.colors[k], t, cur.opacityCurve);
    }
    if (mesh != nullptr) {
        const bool fromCur = hasPatch(cur);
        const bool toNext = hasPatch(next);
        // A side without a patch tweens from or to the identity patch. When neither side has one,
        // the mesh is emptied.
        if (fromCur || toNext) {
            const Vec2f* identity =
                fromCur && toNext ? nullptr : reinterpret_cast<const Vec2f*>(MMeshUtils::GetIdentityBezierPatch());
            const EasingRef none;
            // The buffer is sized to the patch before tweenMesh writes into it.
            mesh->points.resize(MMeshUtils::PATCH_POINTS);
            tweenMesh(mesh->points.data(), fromCur ? cur.meshKey->points.data() : identity,
                      toNext ? next.meshKey->points.data() : identity, t,
                      cur.meshKey != nullptr ? cur.meshKey->curve : none);
        } else {
            mesh->points.clear();
        }
        meshRewritten(layer);
    }
    setTypeData(layer, cur, next, false, t);
    return true;
}

void MMotionPlayer::EvaluateCurrentFrame()
{
    StepVariableTracks();
    // Every non-root layer is marked changed and forced, which refreshes its keyframe state. No
    // layer is composed, and no matrix is built.
    for (std::size_t i = 1; i < mLayers.size(); ++i) {
        mLayers[i].frameChanged = true;
        InterpolateLayer(mLayers[i], true);
    }
}

void MMotionPlayer::StepVariableTracks()
{
    // Tracks that name one variable reach the same parameters: the values
    // are stored track by track, the parameters updated once at the end.
    MotionVector<VariableWrite> writes;
    // The loop is bounded by both the count and the vector size, so a count larger than the vector
    // reads nothing past its end.
    for (std::uint32_t i = 0; i < mVariableTrackCount && i < mVariableTracks.size(); ++i) {
        VariableTrack& track = mVariableTracks[i];
        const VariableKey& cur = track.keys[track.currentKey & 1];
        const VariableKey& next = track.keys[(track.currentKey & 1) ^ 1];
        if (cur.empty)
            continue;
        float value = cur.value;
        if (cur.interpolating && !next.empty) {
            float d = mFrameTime - cur.time;
            if (cur.interval != 0)
                d = std::trunc(d / static_cast<float>(cur.interval)) * static_cast<float>(cur.interval);
            // Quantization works as it does for layers. A non-finite t, such as from two keys at
            // one time, keeps the current key's value.
            const float t = d / (next.time - cur.time);
            if (std::isfinite(t))
                value = tweenFloat(cur.value, next.value, t, cur.easing);
        }
        track.value = value;
        // Writes are gathered here and applied once after the loop.
        StoreVariable(track.name, value, 0, writes);
    }
    ApplyVariableWrites(writes);
}

void MMotionPlayer::UpdateLayerMatrix(LayerInfo& layer)
{
    // Only the layer's own state goes into the matrix; no parent matrix is applied.
    mat2Store(localMatrix(layer.state, layer.transformOrder), layer.matrix);
}

void MMotionPlayer::ApplyParentMesh(const LayerInfo& e, LayerInfo& c)
{
    if (e.meshTransform != 1 || e.meshData == nullptr || e.meshData->bezier == nullptr)
        return;
    const MotionVector<Vec2f>& patch = e.meshData->bezier->points;
    // An empty, undrawn or sourceless parent leaves the child's position unmoved.
    if (patch.size() != MMeshUtils::PATCH_POINTS || !e.state.drawn || !e.source.valid ||
        (e.meshData->meshSyncChildMask & 0x1) == 0)
        return;
    const MMotionResourceManager::IconInfo& info = e.source.info;
    // A source of no size maps no point onto the patch.
    if (info.width == 0 || info.height == 0)
        return;
    const Frame& cur = e.frames[e.currentFrame & 1];
    const float width = static_cast<float>(info.width);
    const float height = static_cast<float>(info.height);
    const Vec2f origin(info.originX + cur.ox, info.originY + cur.oy);
    const int second = e.coordinate == 0 ? 1 : 2;
    State& s = c.state;
    // The position is mapped to patch coordinates. For example, with width 100 and originX 50, x 0
    // gives u 0.5.
    const Vec2f uv((s.coord[0] + origin.x) / width, (s.coord[second] + origin.y) / height);
    const float* points = &patch[0].x;
    const Vec2f q = MMeshUtils::EvaluateBezierPatchPoint(points, uv);
    // The point on the patch is mapped back into the parent's units.
    s.coord[0] = width * q.x - origin.x;
    s.coord[second] = height * q.y - origin.y;

    const std::int32_t sync = e.meshData->meshSyncChildMask;
    // Rotation requires sync bit 0x2 and a child that inherits angle. Scaling requires bit 0x4 and
    // a child that inherits either zoom.
    const bool rotate = (sync & 0x2) != 0 && (c.inheritMask & INHERIT_ANGLE) != 0;
    const bool scale = (sync & 0x4) != 0 && (c.inheritMask & (INHERIT_ZOOM_X | INHERIT_ZOOM_Y)) != 0;
    if (!rotate && !scale)
        return;
    // Neighbours at ±h give finite differences: l to r spans 2h = 0.0002 in u, and t to b spans
    // the same in v.
    const float h = 0.0001f;
    const Vec2f l = MMeshUtils::EvaluateBezierPatchPoint(points, uv + Vec2f(-h, 0.0f));
    const Vec2f r = MMeshUtils::EvaluateBezierPatchPoint(points, uv + Vec2f(h, 0.0f));
    const Vec2f t = MMeshUtils::EvaluateBezierPatchPoint(points, uv + Vec2f(0.0f, -h));
    const Vec2f b = MMeshUtils::EvaluateBezierPatchPoint(points, uv + Vec2f(0.0f, h));
    if (rotate) {
        const Vec2f across = r - l;
        const Vec2f down = b - t;
        // The angle averages the direction of the horizontal difference with the vertical
        // difference turned a quarter turn, then converts radians to degrees (6.2831855 being two
        // pi).
        s.angle += ((std::atan2(across.y, across.x) + std::atan2(-down.x, down.y)) / 2.0f) * 360.0f / 6.2831855f;
    }
    if (scale) {
        // If the patch maps uv to itself and triangleArea returns unsigned area, each triangle is
        // 0.5 × 0.0002 × 0.0001 = 1e-8. Then sqrt(2e-8 × 2) = 0.0002, and dividing by 0.0002 gives
        // a factor of 1.
        const float factor = std::sqrt((triangleArea(l, r, t) + triangleArea(l, r, b)) * 2.0f) / 0.0002f;
        if ((c.inheritMask & INHERIT_ZOOM_X) != 0)
            s.zoomX *= factor;
        if ((c.inheritMask & INHERIT_ZOOM_Y) != 0)
            s.zoomY *= factor;
    }
}

void MMotionPlayer::ApplyGroundCorrection(const LayerInfo& e, LayerInfo& c)
{
    // Without a resource manager, the position is left as composed.
    if (mResourceManager == nullptr)
        return;
    State& s = c.state;
    Vec3f position(s.coord[0], s.coord[1], s.coord[2]);
    // A groundState of -1 takes the current position as the previous one. Otherwise, velocity
    // holds the last position, as StepFrame stored it before composing.
    Vec3f previous = c.groundState == -1 ? position : c.velocity;
    Vec3f other(e.state.coord[0], e.state.coord[1], e.state.coord[2]);
    // The manager may rewrite the position and groundState; the position is read back below.
    mResourceManager->OnGroundCorrection(&previous, &position, &other, &c.groundState);
    s.coord[0] = position.x;
    s.coord[1] = position.y;
    s.coord[2] = position.z;
}
