// Keyframe slots: a slot's header (index, time, type, presence mask, action)
// and its content, decoded lazily and at most once per header load; the
// source image of a layer's current keyframe, a priority frame's draw order
// and the keys of variable tracks.
#include <climits>
#include <cmath>
#include <cstring>

#include "MeshUtils/MMeshUtils.h"
#include "MeshUtils/MeshHelpers.h"
#include "Zantrel/ArchiveAccess.h"
#include "Zantrel/MMotionPlayer.h"
#include "core/MotionRenderer/BlendModes.h"
#include "foundation/CLocaleNumbers.h"
#include "foundation/DebugOutput.h"

namespace {

// Presence bits of a keyframe's "mask".
enum : std::uint32_t {
    KEY_ORIGIN = 0x1,
    KEY_COORD = 0x2,
    // Each of these spans two bits: a test for either bit reads both members of the pair, so fx
    // and fy are always read together, as are zx and zy and sx and sy.
    KEY_FLIP = 0x4 | 0x8,
    KEY_ANGLE = 0x10,
    KEY_ZOOM = 0x20 | 0x40,
    KEY_SLANT = 0x80 | 0x100,
    // Covers flip, angle, zoom and slant (0x4 through 0x100), but not origin or coord. A mask with
    // none of these bits skips the whole transform block in DecodeKeyframe.
    KEY_TRANSFORM = 0x1FC,
    KEY_COLOR = 0x200,
    KEY_OPACITY = 0x400,
    KEY_COORD_CURVE = 0x800,
    KEY_ANGLE_CURVE = 0x1000,
    KEY_ZOOM_CURVE = 0x2000,
    KEY_SLANT_CURVE = 0x4000,
    KEY_OPACITY_CURVE = 0x8000,
    KEY_PATH = 0x10000,
    KEY_BLEND = 0x20000,
    KEY_ACTION = 0x40000,
    KEY_MOTION = 0x80000,
    KEY_PARTICLE = 0x100000,
    KEY_CAMERA = 0x200000,
    KEY_ANCHOR = 0x800000,
    KEY_MODEL = 0x1000000,
    KEY_MESH = 0x2000000,
    KEY_TI = 0x4000000,
    KEY_FEEDBACK = 0x8000000,
    KEY_STENCIL = 0x20000000,
    KEY_BLEND_PARAM = 0x40000000,
    // Gates the colour section of the decode. Without any of these bits the slot keeps the neutral
    // colours, opacity 255 and blend 16 that the decode sets first.
    KEY_COLOR_BLOCK = KEY_OPACITY | KEY_BLEND | KEY_BLEND_PARAM | KEY_COLOR,
};

// These are the layer types whose keyframes carry src and icon texts. The answer is stored with
// kept content, so a list shared with a layer of another type does not reuse a decode that read
// different members.
bool hasSourceKeys(std::int32_t type)
{
    return type == LAYER_TYPE_OBJECT || type == LAYER_TYPE_MOTION || type == LAYER_TYPE_MODEL ||
           type == LAYER_TYPE_ICON || type == LAYER_TYPE_STENCIL_COMPOSITE;
}

// The slot as the header load leaves it before reading: every value zero.
MMotionPlayer::FrameInfo zeroSlot()
{
    MMotionPlayer::FrameInfo slot;
    slot.index = 0;
    slot.empty = false;
    slot.singleColor = false;
    slot.noColor = false;
    slot.blend = 0;
    for (std::uint32_t& c : slot.colors)
        c = 0;
    slot.opacity = 0;
    slot.zoomX = 0.0f;
    slot.zoomY = 0.0f;
    return slot;
}

template <typename Value, typename Key>
float floatOf(const Value& value, const Key& key)
{
    return checked::member(value, key).asFloat();
}

template <typename Value, typename Key>
int intOf(const Value& value, const Key& key)
{
    return checked::member(value, key).asInt();
}

template <typename Value, typename Key>
bool boolOf(const Value& value, const Key& key)
{
    return checked::member(value, key).asBool();
}

template <typename Value, typename Key>
const char* textOf(const Value& value, const Key& key)
{
    return checked::textOrEmpty(checked::member(value, key));
}

// A decimal piece of a "blank" icon text as atoi reads it in the C locale,
// kept inside int.
int blankInt(const motion::string& piece)
{
    // Out-of-range text is clamped rather than wrapped: a piece such as "99999999999" gives
    // INT_MAX.
    long long value = 0;
    readCLocaleInteger(piece.c_str(), &value);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// A piece as strtof reads it in the C locale, whatever the host's locale.
float blankFloat(const motion::string& piece)
{
    float value = 0.0f;
    readCLocaleFloat(piece.c_str(), &value);
    return value;
}

// Subdivisions of a keyframed mesh: the archive's division scaled by the
// ratio, kept in [1, MAX_GRID_DIVISION] before it becomes an integer.
unsigned meshDivisions(std::int32_t division, float ratio)
{
    // The !(n >= 1) test also catches NaN. Division 8 with ratio 0.5 gives 4. Division 3 with
    // ratio 0.25 gives 0.75, which becomes 1. 4.9 truncates to 4.
    const float n = static_cast<float>(division) * ratio;
    if (!(n >= 1.0f))
        return 1;
    if (n >= static_cast<float>(MAX_GRID_DIVISION))
        return MAX_GRID_DIVISION;
    return static_cast<unsigned>(n);
}

bool isNumber(const KVDValue& value)
{
    // A bool counts as a number here, as well as integers and reals.
    const KVDValue::ValueType type = value.type();
    return type == KVDValue::VALUE_BOOL || type == KVDValue::VALUE_INTEGER || type == KVDValue::VALUE_REAL;
}

// The values a decode leaves in a slot that a kept record holds too (the two
// name them alike), from one to the other.
template <class To, class From>
void copyDecodedValues(To& to, const From& from)
{
    // A template so it serves both directions: RestoreKeptContent copies kept to slot, and
    // KeepContent copies slot to kept. Curves, path, mesh points and the type record are not
    // copied. Mesh points travel separately through the patch array.
    to.src = from.src;
    to.icon = from.icon;
    for (int i = 0; i < 4; ++i)
        to.colors[i] = from.colors[i];
    for (int i = 0; i < 3; ++i)
        to.coord[i] = from.coord[i];
    to.ox = from.ox;
    to.oy = from.oy;
    to.angle = from.angle;
    to.zoomX = from.zoomX;
    to.zoomY = from.zoomY;
    to.slantX = from.slantX;
    to.slantY = from.slantY;
    to.blendParam = from.blendParam;
    to.opacity = from.opacity;
    to.blend = from.blend;
    to.ti = from.ti;
    to.singleColor = from.singleColor;
    to.noColor = from.noColor;
    to.flipX = from.flipX;
    to.flipY = from.flipY;
}

// True when the header of frame, with its content, read without a report:
// only such a header is kept, so that a damaged one reports at each load.
bool readsQuietly(const KVDValue& frame, const KVDValue& content, const KeyframeKeys& keys)
{
    // Each member the header reads with intOf or floatOf is checked to exist and to be numeric,
    // and the content must be an object. Only then did the header's reads produce no report.
    KVDValue value;
    return checked::findMember(frame, keys.time, value) && isNumber(value) &&
           checked::findMember(frame, keys.type, value) && isNumber(value) && checked::isObject(content) &&
           checked::findMember(content, keys.mask, value) && isNumber(value);
}

} // namespace

void MMotionPlayer::LoadKeyframeHeader(LayerInfo& layer, FrameInfo& slot, KVDValue frameList, int index)
{
    const KeyframeKeys& keys = mKeyframeKeys;
    // The assignment of the zero slot overwrites every member, pointers included. These per-layer
    // records are therefore saved here and put back after it.
    MeshKey* meshKey = slot.meshKey;
    FrameTypeKey* typeKey = slot.typeKey;
    // The curves and path go with the old record; a mesh keyframe's curve
    // and points too, so that a keyframe without a mesh has none.
    static const FrameInfo ZERO_SLOT = zeroSlot();
    slot = ZERO_SLOT;
    slot.meshKey = meshKey;
    slot.typeKey = typeKey;
    if (meshKey != nullptr) {
        meshKey->curve.clear();
        meshKey->points.clear();
    }

    slot.index = index;
    // Counts every header load, including those answered from a kept header.
    ++mFrameReads;
    // Kept entries are indexed by position in the layer's own list. A load from any other list
    // gets none. KeptHeaderOf also answers null for an index outside the list.
    KeptHeader* kept = frameList == layer.frameList ? KeptHeaderOf(layer, index) : nullptr;
    // A kept header restores only time, interpolation, content and mask. act is not kept, which is
    // why an action keyframe is never stored below.
    if (kept != nullptr && kept->known) {
        slot.time = kept->time;
        slot.interpolating = kept->interpolating;
        slot.content = kept->content;
        slot.mask = kept->mask;
        return;
    }

    // A negative index reads from an empty value instead of an element of the list.
    const KVDValue frame = index >= 0 ? checked::element(frameList, static_cast<unsigned>(index)) : KVDValue();
    slot.time = floatOf(frame, keys.time);
    const int type = intOf(frame, keys.type);
    // Type 0 is an empty keyframe. Content and mask stay zero from the zero slot, and nothing is
    // kept, so the header is read again at each load.
    if (type == 0) {
        slot.empty = true;
        return;
    }
    // Only type 3 interpolates; every other non-zero type holds.
    slot.interpolating = type == 3;
    slot.content = checked::member(frame, keys.content);
    const KVDValue& content = slot.content;
    slot.mask = static_cast<std::uint32_t>(intOf(content, keys.mask));
    // Action keyframes are never kept. Others are kept only when every member read quietly. The
    // kept entry starts without decoded content, which DecodeKeyframe may add later.
    if ((slot.mask & KEY_ACTION) != 0)
        slot.act = textOf(content, keys.act);
    else if (kept != nullptr && readsQuietly(frame, content, keys))
        *kept = KeptHeader{slot.content, slot.time, slot.mask, true, slot.interpolating, NO_KEPT_CONTENT};
}

MMotionPlayer::KeptHeader* MMotionPlayer::KeptHeaderOf(const LayerInfo& layer, std::int32_t index)
{
    // Lists past the table's bound have headerBase NO_KEPT_HEADERS. A list's entries are the slice
    // from headerBase to headerBase + frameCount.
    if (layer.headerBase == NO_KEPT_HEADERS || index < 0 || static_cast<std::uint32_t>(index) >= layer.frameCount)
        return nullptr;
    return &mKeptHeaders[layer.headerBase + static_cast<std::uint32_t>(index)];
}

bool MMotionPlayer::RestoreKeptContent(const KeptHeader& kept, FrameInfo& slot, bool sourceKeys) const
{
    // Layers of other types may share the list: only a decode that would
    // read what the kept one read takes its values.
    if (kept.decoded == NO_KEPT_CONTENT || slot.typeKey != nullptr)
        return false;
    const KeptContent& k = mKeptContents[kept.decoded];
    // A kept decode depends on double colour (which rewrites colours and blend), on whether the
    // slot has a mesh record, and on whether source keys were read. Any difference means a fresh
    // decode.
    if (k.doubleColor != mRoot->mDoubleColor || k.meshRecord != (slot.meshKey != nullptr) ||
        k.sourceKeys != sourceKeys)
        return false;
    copyDecodedValues(slot, k);
    // Points come back only when the kept decode held a full patch. Otherwise they stay as the
    // header load cleared them.
    if (slot.meshKey != nullptr && k.meshPoints)
        slot.meshKey->points.assign(k.patch, k.patch + MMeshUtils::PATCH_POINTS);
    return true;
}

void MMotionPlayer::KeepContent(KeptHeader& kept, const FrameInfo& slot, bool sourceKeys)
{
    // Only a decode with no curve, no path, no type record and no mesh curve is kept. KeptContent
    // holds only the copied values and a patch.
    const bool plain = slot.typeKey == nullptr && slot.coordCurve.empty() && slot.opacityCurve.empty() &&
                       slot.angleCurve.empty() && slot.zoomCurve.empty() && slot.slantCurve.empty() &&
                       slot.path.empty() && (slot.meshKey == nullptr || slot.meshKey->curve.empty());
    const MotionVector<Vec2f>* points = slot.meshKey != nullptr ? &slot.meshKey->points : nullptr;
    const bool meshPoints = points != nullptr && points->size() == MMeshUtils::PATCH_POINTS;
    // Also skipped when mesh points exist but are not a full patch, and once the table reaches the
    // capacity SizeKeptHeaders reserved, so it never reallocates.
    if (!plain || (points != nullptr && !points->empty() && !meshPoints) ||
        mKeptContents.size() >= mKeptContents.capacity())
        return;
    KeptContent k;
    copyDecodedValues(k, slot);
    k.doubleColor = mRoot->mDoubleColor;
    k.meshRecord = slot.meshKey != nullptr;
    k.meshPoints = meshPoints;
    k.sourceKeys = sourceKeys;
    // Without points the patch is zeroed, so the record holds defined values either way.
    for (int i = 0; i < MMeshUtils::PATCH_POINTS; ++i)
        k.patch[i] = meshPoints ? (*points)[static_cast<std::size_t>(i)] : Vec2f(0.0f, 0.0f);
    // The size before push_back is the new entry's position.
    kept.decoded = static_cast<std::uint32_t>(mKeptContents.size());
    mKeptContents.push_back(k);
}

void MMotionPlayer::DecodeKeyframe(LayerInfo& layer, FrameInfo& slot, KVDValue frameList)
{
    // Once per header load: what was set on the decoded slot (a carried join
    // state) must not be read over.
    if (slot.decoded)
        return;
    // Marked before the empty check, so an empty slot also counts as decoded.
    slot.decoded = true;
    if (slot.empty)
        return;
    KeptHeader* kept = frameList == layer.frameList ? KeptHeaderOf(layer, slot.index) : nullptr;
    // A kept entry is usable only when known and holding this slot's content. A header read
    // straight from the list leaves it unknown.
    if (kept != nullptr && (!kept->known || !(kept->content == slot.content)))
        kept = nullptr;
    if (kept != nullptr && RestoreKeptContent(*kept, slot, hasSourceKeys(layer.type)))
        return;
    // Only a decode that reported nothing is kept: a damaged keyframe
    // reports at each crossing.
    const unsigned long reports = reportCount();
    KeyframeKeys& keys = mKeyframeKeys;
    // The header found the content; without one, the search again reports
    // what is missing.
    const KVDValue content =
        slot.content.object() != nullptr ? slot.content
        : checked::member(slot.index >= 0 ? checked::element(frameList, static_cast<unsigned>(slot.index))
                                          : KVDValue(),
                          keys.content);
    const std::uint32_t mask = slot.mask;
    const checked::Members members(content, &keys.contentLayout);

    // Defaults applied first: white-neutral colours, a single colour, opacity 255, zoom 1 and
    // blend 16. Any member whose mask bit is clear keeps these values.
    for (std::uint32_t& c : slot.colors)
        c = NEUTRAL_COLOR;
    slot.singleColor = true;
    slot.noColor = true;
    slot.opacity = 255;
    slot.zoomX = 1.0f;
    slot.zoomY = 1.0f;
    slot.blend = 16;

    if (hasSourceKeys(layer.type)) {
        slot.src = textOf(members, keys.src);
        slot.icon = textOf(members, keys.icon);
    }
    if ((mask & KEY_ORIGIN) != 0) {
        slot.ox = floatOf(members, keys.ox);
        slot.oy = floatOf(members, keys.oy);
    }
    if ((mask & KEY_COORD) != 0) {
        checked::floatElements(checked::member(members, keys.coord), slot.coord, 3);
    }

    if ((mask & KEY_COLOR_BLOCK) != 0) {
        if ((mask & KEY_OPACITY) != 0)
            slot.opacity = intOf(members, keys.opa) & 0xFF;
        if ((mask & KEY_BLEND) != 0)
            slot.blend = intOf(members, keys.bm);
        if ((mask & KEY_BLEND_PARAM) != 0)
            slot.blendParam = floatOf(members, keys.bp);
        if ((mask & KEY_COLOR) != 0) {
            slot.noColor = false;
            const KVDValue color = checked::member(members, keys.color);
            // An array supplies four corner colours and clears singleColor. A single value fills
            // all four corners and leaves singleColor true.
            if (checked::isArray(color)) {
                slot.singleColor = false;
                for (unsigned i = 0; i < 4; ++i)
                    slot.colors[i] = static_cast<std::uint32_t>(checked::element(color, i).asInt());
            } else {
                const std::uint32_t c = static_cast<std::uint32_t>(color.asInt());
                for (std::uint32_t& corner : slot.colors)
                    corner = c;
            }
        } else if ((slot.blend & 0xF0) == 0) {
            for (std::uint32_t& corner : slot.colors)
                corner = 0xFFFFFFFFu;
        }
        // Double colour sets the flag and halves the RGB bytes while keeping the low byte. The
        // mask drops the lowest bit of each upper byte so the shift does not carry into the byte
        // below. Example: 0xFFFFFFFF becomes 0xFF | 0x7F7F7F00 = 0x7F7F7FFF.
        if (mRoot->mDoubleColor && (slot.blend & 0xF0) == 0) {
            slot.blend = (slot.blend & ~0xF0) | BLEND_FLAG_DOUBLE_COLOR;
            for (std::uint32_t& c : slot.colors)
                c = (c & 0xFFu) | ((c & 0xFEFEFE00u) >> 1);
        }
    }

    if ((mask & KEY_TRANSFORM) != 0) {
        if ((mask & KEY_FLIP) != 0) {
            slot.flipX = boolOf(members, keys.fx);
            slot.flipY = boolOf(members, keys.fy);
        }
        if ((mask & KEY_ANGLE) != 0)
            slot.angle = floatOf(members, keys.angle);
        if ((mask & KEY_ZOOM) != 0) {
            slot.zoomX = floatOf(members, keys.zx);
            slot.zoomY = floatOf(members, keys.zy);
        }
        if ((mask & KEY_SLANT) != 0) {
            slot.slantX = floatOf(members, keys.sx);
            slot.slantY = floatOf(members, keys.sy);
        }
    }

    EasingEntityMap* easings = mRoot->mEasingEntities;
    // The ti value and the curves are read only for interpolating keyframes. A holding keyframe
    // keeps the empty curves from the header load, which lets it be kept.
    if (slot.interpolating) {
        if ((mask & KEY_TI) != 0)
            slot.ti = intOf(members, keys.ti);
        if ((mask & KEY_COORD_CURVE) != 0)
            slot.coordCurve = EasingRef(checked::member(members, keys.ccc), easings);
        if ((mask & KEY_OPACITY_CURVE) != 0)
            slot.opacityCurve = EasingRef(checked::member(members, keys.occ), easings);
        if ((mask & KEY_ANGLE_CURVE) != 0)
            slot.angleCurve = EasingRef(checked::member(members, keys.acc), easings);
        if ((mask & KEY_ZOOM_CURVE) != 0)
            slot.zoomCurve = EasingRef(checked::member(members, keys.zcc), easings);
        if ((mask & KEY_SLANT_CURVE) != 0)
            slot.slantCurve = EasingRef(checked::member(members, keys.scc), easings);
    }
    // The path is read whether or not the keyframe interpolates.
    if ((mask & KEY_PATH) != 0)
        slot.path = BeziersPathRef(checked::member(members, keys.cp), mRoot->mBeziersPathEntities);

    // Only slots with a mesh record, given to layers with meshTransform 1, read mesh data. Sixteen
    // points are filled from 32 floats, x then y each. Without bp the points are cleared.
    if (slot.meshKey != nullptr && (mask & KEY_MESH) != 0) {
        const checked::Members mesh(checked::member(members, keys.mesh), &keys.meshLayout);
        slot.meshKey->curve = EasingRef(checked::member(mesh, keys.meshCurve), easings);
        MotionVector<Vec2f>& points = slot.meshKey->points;
        KVDValue bp;
        if (checked::findMember(mesh, keys.bp, bp)) {
            points.resize(16);
            checked::floatElements(bp, &points[0].x, 32);
        } else {
            points.clear();
        }
    }
    // A slot with a type record decodes that record and is never kept. Otherwise the decode is
    // kept only when the entry has no content yet and no report came since the start.
    if (slot.typeKey != nullptr)
        DecodeTypeKey(layer, slot, content);
    else if (kept != nullptr && kept->decoded == NO_KEPT_CONTENT && reportCount() == reports)
        KeepContent(*kept, slot, hasSourceKeys(layer.type));
}

void MMotionPlayer::DecodeTypeKey(LayerInfo& layer, FrameInfo& slot, const KVDValue& content)
{
    // Each slot's record starts from its defaults, so that nothing of the
    // keyframe the slot held before shows through.
    const std::uint32_t mask = slot.mask;
    switch (layer.type) {
    case LAYER_TYPE_MOTION: {
        // The cast relies on BuildLayer having given this layer type's slots MotionKey records
        // through giveSlotKeys. The same pairing holds for each case below.
        MotionKey& key = *static_cast<MotionKey*>(slot.typeKey);
        key = MotionKey();
        if ((mask & KEY_MOTION) == 0)
            break;
        const KVDValue motion = checked::member(content, "motion");
        const int inner = intOf(motion, "mask");
        if ((inner & 0x1) != 0)
            key.flags = intOf(motion, "flags");
        if ((inner & 0x2) != 0) {
            key.dt = intOf(motion, "dt");
            key.hasDt = true;
        }
        if ((inner & 0x8) != 0)
            key.dofst = floatOf(motion, "dofst");
        if ((inner & 0x4) != 0)
            key.docmpl = boolOf(motion, "docmpl");
        if ((inner & 0x10) != 0)
            key.dtgt = textOf(motion, "dtgt");
        // Read whatever the inner mask holds, unlike the members above.
        key.timeOffset = floatOf(motion, "timeOffset");
        break;
    }
    case LAYER_TYPE_MODEL: {
        ModelKey& key = *static_cast<ModelKey*>(slot.typeKey);
        key = ModelKey();
        if ((mask & KEY_MODEL) == 0)
            break;
        const KVDValue model = checked::member(content, "model");
        key.timeOffset = floatOf(model, "timeOffset");
        key.loop = boolOf(model, "loop");
        key.dt = intOf(model, "dt");
        key.dtgt = textOf(model, "dtgt");
        break;
    }
    case LAYER_TYPE_PARTICLE: {
        ParticleKey& key = *static_cast<ParticleKey*>(slot.typeKey);
        key = ParticleKey();
        if ((mask & KEY_PARTICLE) == 0)
            break;
        const KVDValue prt = checked::member(content, "prt");
        const int inner = intOf(prt, "mask");
        if ((inner & 0x1) != 0)
            key.trigger = intOf(prt, "trigger");
        if ((inner & 0x2) != 0) {
            key.fmin = floatOf(prt, "fmin");
            key.fmax = floatOf(prt, "fmax");
        }
        if ((inner & 0x4) != 0) {
            key.vmin = floatOf(prt, "vmin");
            key.vmax = floatOf(prt, "vmax");
        }
        if ((inner & 0x8) != 0) {
            key.amin = floatOf(prt, "amin");
            key.amax = floatOf(prt, "amax");
        }
        if ((inner & 0x10) != 0) {
            key.zmin = floatOf(prt, "zmin");
            key.zmax = floatOf(prt, "zmax");
        }
        if ((inner & 0x20) != 0)
            key.range = floatOf(prt, "range");
        break;
    }
    case LAYER_TYPE_CAMERA: {
        CameraKey& key = *static_cast<CameraKey*>(slot.typeKey);
        key = CameraKey();
        if ((mask & KEY_CAMERA) == 0)
            break;
        const KVDValue camera = checked::member(content, "camera");
        key.fov = floatOf(camera, "fov");
        key.target = textOf(camera, "target");
        break;
    }
    case LAYER_TYPE_ANCHOR: {
        AnchorKey& key = *static_cast<AnchorKey*>(slot.typeKey);
        key = AnchorKey();
        if ((mask & KEY_ANCHOR) != 0)
            key.target = textOf(checked::member(content, "anchor"), "target");
        break;
    }
    case LAYER_TYPE_FEEDBACK: {
        FeedbackKey& key = *static_cast<FeedbackKey*>(slot.typeKey);
        key = FeedbackKey();
        if ((mask & KEY_FEEDBACK) != 0)
            key.timespan = floatOf(checked::member(content, "feedback"), "timespan");
        break;
    }
    case LAYER_TYPE_STENCIL_COMPOSITE: {
        StencilKey& key = *static_cast<StencilKey*>(slot.typeKey);
        // Unlike the other cases, the record is not reset to defaults. Without the stencil bit
        // only present and wcc are cleared, and wrv, wrt and wsf keep their values.
        if ((mask & KEY_STENCIL) == 0) {
            key.present = false;
            key.wcc.clear();
            break;
        }
        const KVDValue stc = checked::member(content, "stc");
        key.present = true;
        key.wrv = boolOf(stc, "wrv");
        key.wcc = EasingRef(checked::member(stc, "wcc"), mRoot->mEasingEntities);
        key.wrt = floatOf(stc, "wrt");
        key.wsf = floatOf(stc, "wsf");
        break;
    }
    // Other layer types have no type record to decode.
    default:
        break;
    }
}

void MMotionPlayer::LoadKeyframe(LayerInfo& layer, FrameInfo& slot, KVDValue frameList, int index)
{
    // The header load resets the slot; the decode then fills its content once.
    LoadKeyframeHeader(layer, slot, frameList, index);
    DecodeKeyframe(layer, slot, frameList);
}

void MMotionPlayer::ResolveIcon(LayerInfo& layer, SourceRecord& source, FrameInfo& slot)
{
    if (slot.empty)
        return;
    // Texts of the archive, each read once for the tree: two long names
    // that alternate are not compared again at every change.
    TreeReadCache& reads = mRoot->mTreeReads;
    const std::uint64_t changes = ArchiveChanges();
    // Comparisons are cached per archive change count. When both texts match, the source record
    // already holds this icon's result.
    if (reads.SameText(slot.src, source.src, changes) && reads.SameText(slot.icon, source.icon, changes))
        return;
    // Null texts become "" so the strcmp below always has a string.
    source.src = slot.src != nullptr ? slot.src : "";
    source.icon = slot.icon != nullptr ? slot.icon : "";

    MMotionResourceManager::IconInfo& info = source.info;
    if (std::strcmp(source.src, "blank") == 0) {
        // "width:height:originX:originY"; the registry is not asked.
        const TreeReadCache::BlankIcon* kept = reads.FindBlankIcon(source.icon, changes);
        if (kept == nullptr) {
            const MotionStringList pieces = splitString(source.icon, ":");
            const auto piece = [&pieces](std::size_t i) { return i < pieces.size() ? pieces[i] : motion::string(); };
            const TreeReadCache::BlankIcon blank{blankInt(piece(0)), blankInt(piece(1)), blankFloat(piece(2)),
                                                 blankFloat(piece(3))};
            reads.KeepBlankIcon(source.icon, blank);
            // Looked up again so that kept points at the cache's own copy.
            kept = reads.FindBlankIcon(source.icon, changes);
        }
        source.valid = true;
        source.blank = true;
        info.attr = 0;
        info.width = kept->width;
        info.height = kept->height;
        info.originX = kept->originX;
        info.originY = kept->originY;
        info.resolution = 1.0f;
    } else {
        // Without a resource manager the source is invalid.
        source.valid = mResourceManager != nullptr &&
                       mResourceManager->FindArchiveIcon(source.src, source.icon, &info, mMotion.root());
        source.blank = false;
    }

    // A Bézier mesh layer's grid follows the icon's size: the clamped divisions are split between
    // X and Y by width and height, and the factor tables are resized to the new counts. This
    // happens each time the icon changes.
    if (layer.meshTransform == 1 && layer.meshData != nullptr && layer.meshData->bezier != nullptr) {
        BezierMesh& bezier = *layer.meshData->bezier;
        const unsigned n = meshDivisions(layer.meshData->meshDivision, mRoot->mMeshDivisionRatio);
        splitGridDivision(n, static_cast<unsigned>(info.width), static_cast<unsigned>(info.height), &bezier.countX,
                          &bezier.countY);
        bezier.factorX.reset(static_cast<unsigned>(bezier.countX));
        bezier.factorY.reset(static_cast<unsigned>(bezier.countY));
    }
}

void MMotionPlayer::LoadDrawOrder()
{
    // The order comes from the archive: only entries that name a layer are
    // kept, and a layer named more than once keeps its first entry, the
    // frontmost. The list is then never longer than the layers, and every
    // walk of it meets each layer once. The tree reads each stored order
    // once for a count of layers, however many players play it and however
    // often they come back to it.
    const KVDValue frame = checked::element(mPriorityFrames, mPriorityIndex);
    const KVDValue content = checked::member(frame, "content");
    const TreeReadCache::Order& order = mRoot->mTreeReads.DrawOrder(content, mLayers.size(), ArchiveChanges());
    // Copied into the player's own list, so later changes to the cache do not alter it.
    mDrawOrder.assign(order.begin(), order.end());
}

void MMotionPlayer::LoadVariableKeyHeader(VariableKey& key, KVDValue frameList, int index)
{
    // Only the time is read here. Clearing decoded makes the next DecodeVariableKey read the
    // content.
    key.index = index;
    ++mFrameReads;
    const KVDValue frame = index >= 0 ? checked::element(frameList, static_cast<unsigned>(index)) : KVDValue();
    key.time = floatOf(frame, "time");
    key.decoded = false;
}

void MMotionPlayer::DecodeVariableKey(VariableKey& key, KVDValue frameList)
{
    if (key.decoded)
        return;
    key.decoded = true;
    const KVDValue frame =
        key.index >= 0 ? checked::element(frameList, static_cast<unsigned>(key.index)) : KVDValue();
    const int type = intOf(frame, "type");
    if (type == 0) {
        key.empty = true;
        return;
    }
    // Only type 3 interpolates; type 1 holds like type 2, so a key never
    // keeps the flags of the key its slot held before.
    key.empty = false;
    key.interpolating = type == 3;
    const KVDValue content = checked::member(frame, "content");
    // A negative interval wraps: -1 becomes 4294967295.
    key.interval = static_cast<std::uint32_t>(intOf(content, "interval"));
    key.value = floatOf(content, "value");
    // Easings resolve against the tree's shared table, as keyframe curves do.
    key.easing = EasingRef(checked::member(content, "easing"), mRoot->mEasingEntities);
}

void MMotionPlayer::LoadVariableKey(VariableKey& key, KVDValue frameList, int index)
{
    LoadVariableKeyHeader(key, frameList, index);
    DecodeVariableKey(key, frameList);
}
