// The motion player: plays one motion of a registered motion archive as a
// tree of layers. A top player owns its layer tree; a motion layer owns one
// child player and a particle layer one player per live particle. mRoot of
// every player of a tree is the top player, which alone holds the draw list,
// the entity maps, the mesh combinator and the double-colour flag.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include <boost/container/deque.hpp>
#include <boost/container/vector.hpp>

#include "Zantrel/EntityMap.h"
#include "Zantrel/EntityRefs.h"
#include "Zantrel/FrameTimeIndex.h"
#include "Zantrel/KeyframeKeys.h"
#include "Zantrel/LabelPathTree.h"
#include "Zantrel/MMotionResourceManager.h"
#include "Zantrel/MotionString.h"
#include "Zantrel/MotionStrings.h"
#include "Zantrel/TreeReadCache.h"
#include "Zantrel/TreeTimeIndexes.h"
#include "foundation/CreationOrder.h"
#include "foundation/MemoryHooks.h"
#include "foundation/MotionAllocator.h"
#include "foundation/Rect.h"
#include "foundation/ShapeParam.h"
#include "foundation/Vector.h"
#include "foundation/VectorAllocator.h"
#include "foundation/XorShift128Random.h"
#include "kvd/KVDValue.h"

class MMeshCombinator;
class MMotionRenderManager;

// Mid grey with full alpha: combined with a colour, it leaves it unchanged.
enum : std::uint32_t { NEUTRAL_COLOR = 0x808080FFu };

enum {
    LAYER_TYPE_OBJECT = 0,
    LAYER_TYPE_SHAPE = 1,
    LAYER_TYPE_NODE = 2,
    LAYER_TYPE_MOTION = 3,
    LAYER_TYPE_PARTICLE = 4,
    LAYER_TYPE_CAMERA = 5,
    LAYER_TYPE_MODEL = 6,
    LAYER_TYPE_CLIP = 7,
    LAYER_TYPE_EMPTY = 8,
    LAYER_TYPE_ANCHOR = 9,
    LAYER_TYPE_FEEDBACK = 10,
    LAYER_TYPE_ICON = 11,
    LAYER_TYPE_STENCIL_COMPOSITE = 12,
};

// Limits that keep a hostile archive from building without end. A motion
// layer whose motion names itself or an ancestor would otherwise nest child
// players for ever; a layer array that lists one child image many times
// describes an exponential tree in a few bytes; a chain of nested layers
// makes every walk from a layer to the root as long as the chain; a flooding
// emitter builds its particles' motions anew in every step, whatever they
// hold.
enum : unsigned {
    MOTION_MAX_PLAYER_DEPTH = 32,   // levels of a player tree, the top player included
    MOTION_MAX_TREE_PLAYERS = 4096, // players under one top player
    MOTION_MAX_LAYERS = 65536,      // layers of a player tree, every player's root layer included
    MOTION_MAX_LAYER_DEPTH = 1024,  // levels of nested layers below a root layer
    MOTION_MAX_MASK_ENTRIES = 16384, // mask-list entries looked up by the stencil composites of a player tree
    MOTION_MAX_STEP_LAYERS = 8192, // layers a player tree builds in one step, each new player's root layer included
    MOTION_MAX_COMPOSITE_RECORDS = 65536, // records the stencil composites of a player tree gather in one list build
    MOTION_MAX_CHAIN_SOURCES = 64, // mesh-chain sources a layer follows, and combined sources a combined mesh takes in
};


// Play flags of Play, SetChara and the motion loader.
enum : int {
    PLAY_FLAG_RESTART = 0x01,      // start even when the name is the one in the slot
    PLAY_FLAG_KEEP_TIME = 0x02,    // keep the time and seek it instead of rewinding
    PLAY_FLAG_IF_STOPPED = 0x04,   // start only when stopped (or the same name again)
    PLAY_FLAG_JOIN = 0x08,         // carry the join-target layers into the new motion
    PLAY_FLAG_SECONDARY = 0x10,    // the secondary name slot
    PLAY_FLAG_DELAY = 0x20,        // start at the next Progress
    PLAY_FLAG_DELAY_ONLY = 0x40,   // start at the next Progress, which then does not step
};

template <class T>
using MotionVector = boost::container::vector<T, VectorAllocator<T>>;

class MMotionPlayer : public HookAllocated {
public:
    struct LayerInfo;
    struct DrawFrameInfo;

    // The parameter record: a variable's value turned into an index that
    // replaces the time of a layer or of the whole motion.
    struct Parameter {
        motion::string id;
        bool discretization = false;
        float rangeBegin = 0.0f;
        float rangeEnd = 0.0f;
        float division = 0.0f;
        float index = 0.0f;
        std::int32_t flag = 0;
    };

    struct ScopeReach;
    // A scoped variable setting: the reach of its path (in mScopeReaches).
    struct VariableScope {
        MotionStringList path;
        float value = 0.0f;
        float resolveMarker = 1.0f; // 1.0: the reach must be looked up again
        ScopeReach* reach = nullptr;
        CreationOrder order;
    };

    // The composed state of a layer, or the caller's adjustment of it.
    struct LayerState {
        bool changed = true;
        bool drawn = true;
        bool visible = true;
        bool flipX = false;
        bool flipY = false;
        float coord[3] = {0.0f, 0.0f, 0.0f};
        float angle = 0.0f;
        float zoomX = 1.0f;
        float zoomY = 1.0f;
        float slantX = 0.0f;
        float slantY = 0.0f;
        std::uint32_t opacity = 255;
    };

    // Per-type keyframe records, one per keyframe slot, owned by the layer.
    struct FrameTypeKey : HookAllocated {
        virtual ~FrameTypeKey() = default;
        virtual FrameTypeKey* Copy() const = 0;
    };
    template <class Derived>
    struct FrameTypeKeyOf : FrameTypeKey {
        FrameTypeKey* Copy() const override { return new Derived(static_cast<const Derived&>(*this)); }
    };
    struct MotionKey : FrameTypeKeyOf<MotionKey> {
        std::int32_t flags = 0;
        std::int32_t dt = 1;
        bool hasDt = false; // the keyframe carried "dt" (else dt is the default)
        float dofst = 0.0f;
        bool docmpl = false;
        const char* dtgt = "";
        float timeOffset = 0.0f;
    };
    struct ModelKey : FrameTypeKeyOf<ModelKey> {
        bool loop = false;
        std::int32_t dt = 0;
        const char* dtgt = "";
        float timeOffset = 0.0f;
    };
    struct ParticleKey : FrameTypeKeyOf<ParticleKey> {
        std::int32_t trigger = 0;
        float fmin = 10.0f, fmax = 10.0f;
        float vmin = 0.0f, vmax = 0.0f;
        float amin = 0.0f, amax = 0.0f;
        float zmin = 1.0f, zmax = 1.0f;
        float range = 0.0f;
    };
    struct CameraKey : FrameTypeKeyOf<CameraKey> {
        float fov = 0.0f;
        const char* target = "";
    };
    struct AnchorKey : FrameTypeKeyOf<AnchorKey> {
        const char* target = "";
    };
    struct FeedbackKey : FrameTypeKeyOf<FeedbackKey> {
        float timespan = 0.0f;
    };
    struct StencilKey : FrameTypeKeyOf<StencilKey> {
        bool present = false;
        bool wrv = false;
        EasingRef wcc;
        float wrt = 0.0f;
        float wsf = 0.0f;
    };

    // The keyframed mesh of one slot ("meshTransform" 1).
    struct MeshKey : HookAllocated {
        EasingRef curve;
        MotionVector<Vec2f> points;
    };

    // One keyframe slot of a layer.
    struct FrameInfo {
        std::int32_t index = -1;
        float time = 0.0f;
        std::int32_t ti = 0;
        std::uint32_t mask = 0;
        bool empty = true;
        bool interpolating = false;
        bool singleColor = true;
        bool noColor = true;
        bool decoded = false;
        const char* src = nullptr;
        const char* icon = nullptr;
        std::int32_t blend = 16;
        float blendParam = 0.0f;
        float ox = 0.0f;
        float oy = 0.0f;
        std::uint32_t colors[4] = {NEUTRAL_COLOR, NEUTRAL_COLOR, NEUTRAL_COLOR, NEUTRAL_COLOR};
        std::int32_t opacity = 255;
        float coord[3] = {0.0f, 0.0f, 0.0f};
        bool flipX = false;
        bool flipY = false;
        float angle = 0.0f;
        float zoomX = 1.0f;
        float zoomY = 1.0f;
        float slantX = 0.0f;
        float slantY = 0.0f;
        EasingRef coordCurve;
        EasingRef opacityCurve;
        EasingRef angleCurve;
        EasingRef zoomCurve;
        EasingRef slantCurve;
        BeziersPathRef path;
        const char* act = nullptr;
        MeshKey* meshKey = nullptr;
        FrameTypeKey* typeKey = nullptr;
        // The keyframe's "content", found with the header for the decoding.
        KVDValue content;
    };

    // A keyframe's header as a header load read it without a report, kept
    // so that later crossings of the keyframe skip the archive.
    struct KeptHeader {
        KVDValue content;
        float time = 0.0f;
        std::uint32_t mask = 0;
        bool known = false;
        bool interpolating = false;
        // The keyframe's decoded values in mKeptContents, or NO_KEPT_CONTENT.
        std::uint32_t decoded = 0xFFFFFFFFu;
        // Runs of known headers, found by walks and kept for the next: when
        // not 0, every header from this one up to knownThrough (excluded)
        // is known, and every one from knownFrom - 1 up to this one.
        std::uint32_t knownThrough = 0;
        std::uint32_t knownFrom = 0;
    };
    static constexpr std::uint32_t NO_KEPT_HEADERS = 0xFFFFFFFFu;
    static constexpr std::uint32_t NO_KEPT_CONTENT = 0xFFFFFFFFu;
    static constexpr std::uint32_t NO_TIME_INDEX = 0xFFFFFFFFu;
    // A track whose list has no time index: past the bound, or of no frames.
    static constexpr std::uint32_t UNINDEXED_TRACK = 0xFFFFFFFEu;
    // Headers kept per player at most: a bound on the table for any archive.
    static constexpr std::uint32_t MAX_KEPT_HEADERS = 1u << 16;
    // Decoded keyframes kept per player at most (about 230 bytes each).
    static constexpr std::uint32_t MAX_KEPT_CONTENTS = 1u << 13;

    // A keyframe's content as a quiet decode read it, when it holds plain
    // values only (no curve, path or type record): later crossings of the
    // keyframe copy it instead of reading the archive again.
    struct KeptContent {
        const char* src;
        const char* icon;
        std::uint32_t colors[4];
        float coord[3];
        float ox, oy;
        float angle, zoomX, zoomY, slantX, slantY;
        float blendParam;
        std::int32_t opacity, blend, ti;
        bool singleColor, noColor, flipX, flipY;
        bool doubleColor; // the player tree's setting the colours were decoded under
        bool meshRecord;  // the slot had a mesh record
        bool meshPoints;  // the mesh record holds the patch below
        bool sourceKeys;  // the layer's type reads "src" and "icon"
        Vec2f patch[16];
    };

    // The resolved image of a layer's current keyframe.
    struct SourceRecord {
        bool valid = false;
        bool blank = false;
        const char* src = "";
        const char* icon = "";
        MMotionResourceManager::IconInfo info{};
    };

    // Bernstein weights and working points of a keyframed bezier mesh.
    struct BezierMesh : HookAllocated {
        explicit BezierMesh(FactorEntityMap* factors) : factorX(factors), factorY(factors) {}
        FactorRef factorX;
        FactorRef factorY;
        std::int32_t countX = 0;
        std::int32_t countY = 0;
        MotionVector<Vec2f> points;
        // Written by the mesh-chain pass: the layer matrix scaled by the
        // source size and, for a chain source, its inverse, the offset that
        // takes a world point back to the layer's origin, and the patch in
        // world pixels. invertible is false when the pixel matrix is singular
        // (a source of no size): the source then maps no point.
        float pixelMatrix[4] = {1.0f, 0.0f, 0.0f, 1.0f};
        float inverseMatrix[4] = {1.0f, 0.0f, 0.0f, 1.0f};
        Vec2f inverseOffset{0.0f, 0.0f};
        bool invertible = false;
        MotionVector<Vec2f> worldPoints;
    };

    // Present on a layer whose "meshTransform" is not 0.
    struct MeshData : HookAllocated {
        std::int32_t meshSyncChildMask = 0;
        std::int32_t meshDivision = 0;
        bool combinatorDriven = false;
        bool hasMeshCombinator = false;
        BezierMesh* bezier = nullptr; // "meshTransform" 1 only; owned
    };

    // The drawing mesh of a layer, built by the mesh-chain pass. bounds is
    // the render pass's cache of the points' bounding box: whoever rewrites
    // the points calls InvalidateBounds.
    struct MeshChain : HookAllocated {
        std::int32_t first = 0;
        std::int32_t tw = 0;
        std::int32_t th = 0;
        MotionVector<Vec2f> points;
        Rect bounds{0.0f, 0.0f, 0.0f, 0.0f};
        bool boundsValid = false;
        void InvalidateBounds() { boundsValid = false; }
    };

    // Type payloads, owned by the layer. Copy gives the payload a clone
    // starts from; the players a payload owns are cloned by the player.
    struct LayerPayload : HookAllocated {
        virtual ~LayerPayload() = default;
        virtual LayerPayload* Copy() const = 0;
    };
    template <class Derived>
    struct LayerPayloadOf : LayerPayload {
        LayerPayload* Copy() const override { return new Derived(static_cast<const Derived&>(*this)); }
    };
    struct ObjectPayload : LayerPayloadOf<ObjectPayload> {
        std::int32_t objTriPriority = 0;
    };
    struct ShapePayload : LayerPayloadOf<ShapePayload> {
        ShapeParam shape;
    };
    struct MotionPayload : LayerPayload {
        MotionPayload() = default;
        MotionPayload(const MotionPayload&) = delete;
        ~MotionPayload() override;
        LayerPayload* Copy() const override { return new MotionPayload; }
        MMotionPlayer* child = nullptr; // owned; null when it could not be made
    };
    struct ParticleSettings : LayerPayload {
        ParticleSettings() = default;
        ParticleSettings(const ParticleSettings& other);
        ~ParticleSettings() override;
        LayerPayload* Copy() const override { return new ParticleSettings(*this); }

        bool emitting = false;
        std::int32_t particle = 0;
        std::int32_t maxNum = 0;
        bool inheritAngle = false;
        bool deleteOutsideScreen = false;
        bool triVolume = false;
        std::int32_t inheritOpacity = 1;
        std::int32_t inheritVelocity = 0;
        std::int32_t flyDirection = 0;
        std::int32_t applyZoomToVelocity = 0;
        float accelRatio = 0.0f;
        KVDValue motionList;
        float fmin = 0.0f, fmax = 0.0f;
        float vmin = 0.0f, vmax = 0.0f;
        float amin = 0.0f, amax = 0.0f;
        float zmin = 0.0f, zmax = 0.0f;
        float range = 0.0f;
        MotionVector<MMotionPlayer*> particles; // owned, oldest first; copies start empty
        float prevMatrix[4] = {1.0f, 0.0f, 0.0f, 1.0f};
        float prevAngle = 0.0f;
        Rect screenRect{0.0f, 0.0f, 0.0f, 0.0f};
        Rect deleteRect{0.0f, 0.0f, 0.0f, 0.0f};
        float timer = 0.0f;
    };
    struct CameraPayload : LayerPayloadOf<CameraPayload> {
        std::int32_t word = 0;
        float fov = 0.0f; // interpolated field of view
    };
    struct ModelPayload : LayerPayloadOf<ModelPayload> {
        bool active = false;
        const char* name = nullptr; // the archive's text
        float time = 0.0f;
        bool directionSet = false;
        float direction[3] = {0.0f, 0.0f, 0.0f};
    };
    struct ClipPayload : LayerPayloadOf<ClipPayload> {
        Rect rect{0.0f, 0.0f, 0.0f, 0.0f};
    };
    struct AnchorPayload : LayerPayloadOf<AnchorPayload> {
        std::int32_t anchor = 0;
    };
    struct FeedbackSettings : LayerPayloadOf<FeedbackSettings> {
        Rect bounds{0.0f, 0.0f, 0.0f, 0.0f};
        float timespan = 0.0f;
        float scale = 1.0f;
        float working[4][4] = {{1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f},
                               {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};
    };
    struct CompositeRecord : LayerPayloadOf<CompositeRecord> {
        KVDValue maskList;
        MotionVector<LayerInfo*> resolved;
        std::uint32_t lookedUp = 0; // entries of maskList charged to the tree's budget
        bool alphaTest = false;
        bool reverse = false;
        float alphaMul = 1.0f;
        float alphaAdd = 0.0f;
    };

    static constexpr std::uint32_t NO_LAYER = 0xFFFFFFFFu;

    // One layer.
    struct LayerInfo {
        KVDValue layerValue;
        const char* label = "";
        Parameter* parameterize = nullptr;
        std::int32_t layerId = 0;
        std::int32_t coordinate = 0;
        std::int32_t type = 0;
        std::int32_t parentIndex = 0;
        std::uint32_t inheritMask = 0;
        bool frameChanged = false;
        bool modified = false;
        bool joinTarget = false;
        bool groundCorrection = false;
        bool singleColor = false;
        bool noColor = false;
        std::int32_t groundState = -1;
        float fraction = 0.0f;
        KVDValue frameList;
        // Element count of frameList, read once when the layer is built.
        std::uint32_t frameCount = 0;
        // Index of the layer's first entry in the player's kept keyframe
        // headers; NO_KEPT_HEADERS when the layer has none.
        std::uint32_t headerBase = NO_KEPT_HEADERS;
        // The frame list's time index in mTimeIndexes, shared by the layers
        // of the list; NO_TIME_INDEX with no kept headers.
        std::uint32_t timeIndex = NO_TIME_INDEX;
        std::int32_t transformOrder[4] = {0, 0, 0, 0};
        std::uint32_t colors[4] = {0, 0, 0, 0};
        float matrix[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        Vec3f velocity{0.0f, 0.0f, 0.0f};
        SourceRecord source;
        FrameInfo frames[2];
        std::int32_t currentFrame = 0;
        LayerState state;
        LayerState adjust;
        Rect* clipRect = nullptr;
        std::int32_t meshTransform = 0;
        MeshData* meshData = nullptr;
        bool meshCombine = false;
        LayerInfo* meshChainTarget = nullptr;
        std::int32_t meshChainTargetId = 0;
        bool isCompositeMask = false;
        // Set only while a composite's list is resolved: the layer is on it.
        bool onCompositeList = false;
        std::int32_t stencilType = 0;
        LayerInfo* maskLayer = nullptr;
        bool inDrawList = false;
        DrawFrameInfo* drawFrameInfo = nullptr;
        MeshChain* meshChain = nullptr;
        bool isMeshChainSource = false;
        bool meshRigid = false;
        float chainOrigin[3] = {0.0f, 0.0f, 0.0f};
        bool isMaskSource = false;
        LayerPayload* typeData = nullptr;
        // Resolved by the layer pass at every step, each from the parent's or
        // the chain target's resolution, so that no layer climbs an ancestry
        // or a chain: the layer with whose transform this layer's children
        // compose (this one, or one above it when it is skipped as a
        // transform parent); the first chain source and the first rigid link
        // on the chain from this layer, itself included; and in the run of
        // meshCombine layers from this layer up, the first chain source with
        // mesh points, root included, and the first chain source, root left
        // out (indices, NO_LAYER for none).
        std::uint32_t transformParent = 0;
        const LayerInfo* chainSource = nullptr;
        const LayerInfo* chainRigid = nullptr;
        std::uint32_t combinedSource = NO_LAYER;
        std::uint32_t keptCombinedSource = NO_LAYER;
        CreationOrder order;
    };

    // One draw record, kept in the player's pool.
    struct DrawFrameInfo {
        std::uint32_t sequence = 0;
        bool skip = false;
        bool readyToDraw = false;   // waits in at least one render manager
        std::uint32_t waits = 0;    // render-manager list entries that name it
        bool released = false;      // its layer is gone; kept until no list names it
        // The top player of the tree whose pool holds it, which a render
        // manager holding the record tells so; null for a record of no player.
        MMotionPlayer* tree = nullptr;
        // The build of the tree's list that placed it in the top player's
        // list last (see mDrawPass).
        std::uint64_t listedIn = 0;
        std::int32_t layerId = 0;
        float sortKey = 0.0f;
        std::uint32_t blend = 0;
        float blendParam = 0.0f;
        std::int32_t filterType = 0;
        std::uint32_t filterColor = 0;
        float depth = 0.0f;
        std::int32_t texId = 0;
        std::uint32_t flags = 0;
        float left = 0.0f;
        float top = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
        std::uint32_t opacity = 0;
        std::uint32_t colors[4] = {0, 0, 0, 0};
        Rect* clipRect = nullptr;
        MeshChain* mesh = nullptr;
        std::uint32_t stencilType = 0;
        bool alphaTest = false;
        float alphaMul = 1.0f;
        float alphaAdd = 0.0f;
        DrawFrameInfo* mask = nullptr;
        MotionVector<DrawFrameInfo*> children;
    };

    // The snapshot of one join-target layer carried into a motion played
    // with the join flag. It owns what it carries until released.
    struct JoinFrameInfo {
        std::int32_t type = 0;
        bool empty = true;
        std::uint32_t mask = 0;
        const char* src = nullptr;
        const char* icon = nullptr;
        std::int32_t blend = 16;
        float ox = 0.0f;
        float oy = 0.0f;
        std::uint32_t colors[4] = {NEUTRAL_COLOR, NEUTRAL_COLOR, NEUTRAL_COLOR, NEUTRAL_COLOR};
        std::uint32_t opacity = 255;
        bool singleColor = true;
        bool noColor = true;
        float coord[3] = {0.0f, 0.0f, 0.0f};
        bool flipX = false;
        bool flipY = false;
        float angle = 0.0f;
        float zoomX = 1.0f;
        float zoomY = 1.0f;
        float slantX = 0.0f;
        float slantY = 0.0f;
        MMotionPlayer* child = nullptr;          // type 3: owned while carried
        MotionVector<MMotionPlayer*> particles;  // type 4: owned while carried
        bool hasParticleRange = false;
        float particleRange[9] = {};             // fmin, fmax, vmin, vmax, amin, amax, zmin, zmax, range
        MotionVector<Vec2f> meshPoints;          // keyframed mesh

        // Takes the layer's current state; a motion layer's child player and a
        // particle layer's particles move into the record.
        void Capture(LayerInfo& layer);
        // Gives the carried state to the layer's current keyframe; the child
        // player and particles move into the layer.
        void Restore(LayerInfo& layer);
        bool Matches(const LayerInfo& layer) const;
        void Release();
    };
    // Join records under the label paths of their layers: the labels of the
    // layers from the root's child down.
    using JoinFrameTree = LabelPathTree<JoinFrameInfo>;

    struct VariableKey {
        std::int32_t index = -1;
        float time = 0.0f;
        std::uint32_t interval = 0;
        bool empty = true;
        bool interpolating = false;
        bool decoded = false;
        float value = 0.0f;
        EasingRef easing;
    };

    struct VariableTrack {
        motion::string name;
        std::int32_t currentKey = 0;
        float value = 0.0f;
        KVDValue frameList;
        VariableKey keys[2];
        // The frame list's time index in mTrackTimeIndexes, shared by the
        // tracks of the list; NO_TIME_INDEX until the first search asks.
        std::uint32_t timeIndex = NO_TIME_INDEX;
    };

    struct EventInfo {
        std::int32_t kind = 0; // 0 action, 1 sync
        const char* label = nullptr;
        const char* action = nullptr;
    };
    using EventQueue = boost::container::deque<EventInfo, VectorAllocator<EventInfo>>;

    // Receives a player's events; the player does not own it. A callback
    // may step, draw, flush, load or clone the player or any other, add or
    // remove listeners, and delete the player's tree or any other: the
    // dispatch survives each. Events raised meanwhile wait for the next
    // dispatch; once the player is deleted, its dispatch ends at once and
    // the rest of its events go with it. A listener removed by a callback
    // hears nothing more; one added by a callback (or removed and added
    // again) hears from the next dispatch on, whatever its address. A
    // listener must be removed before it is destroyed.
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void OnAction(MMotionPlayer* player, const char* label, const char* action);
        virtual void OnSync(MMotionPlayer* player);
    };

    // The motion's baked vertex stream; its data point into the archive.
    struct StreamRecord : HookAllocated {
        bool active = false;
        std::int32_t counter = 0;
        std::int32_t maxLayerCount = 0;
        std::int32_t recordCount = 0;
        const unsigned char* data[7] = {};
        MotionVector<MMotionResourceManager::IconInfo> icons;
        MotionVector<DrawFrameInfo> records;
        MotionVector<std::int32_t> words;
    };

    template <class Key, class Value>
    using Map = std::map<Key, Value, std::less<Key>, motion::allocator<std::pair<const Key, Value>>>;
    using ParameterTargets = std::multimap<motion::string, Parameter*, std::less<motion::string>,
                                           motion::allocator<std::pair<const motion::string, Parameter*>>>;
    using PlayerList = MotionVector<MMotionPlayer*>;
    using LayerIdList = MotionVector<std::int32_t>;

    MMotionPlayer(MMotionResourceManager* resourceManager, MMotionRenderManager* renderManager,
                  const motion::string& name);
    MMotionPlayer(MMotionResourceManager* resourceManager, const motion::string& name);
    // A deep copy of source and its whole tree. resourceManager null keeps
    // source's; parent is null for a top player.
    MMotionPlayer(const MMotionPlayer& source, MMotionResourceManager* resourceManager, MMotionPlayer* parent);
    virtual ~MMotionPlayer();

    virtual void OnAction(const char* layerLabel, const char* action);
    virtual void OnSync();
    virtual void DispatchEvents();
    // A float in [0, 1).
    virtual float Random();
    // Moves the sequence of Random on by draws values, as that many calls
    // would, without drawing them; an override of Random overrides this too.
    virtual void SkipRandom(std::uint32_t draws);

    // Gives back the library-wide default mesh; the next render manager
    // makes it again.
    static void DisposeDefaultMesh();

    // Lifecycle.
    void ReleaseLayers();
    void RegisterParameters();
    void UnregisterParameters();
    void ReleaseParameters();
    void ReleaseJoinFrames();
    void ClearVariableTracks();
    void CreateEntityMaps();
    // Null only when it could not be allocated.
    MMeshCombinator* GetMeshCombinator();
    // The mesh combinator's patch for a layer whose keyframes carry a mesh
    // (meshTransform 1): the layer's mesh points := patch (16 points), or
    // none when patch is null (drawn undeformed); the mesh is then no longer
    // taken from the keyframes. Any other meshTransform changes nothing.
    static void SetLayerMeshPatch(LayerInfo* layer, int meshTransform, const float* patch);
    // The child player of a new layer: null, with a trace line, when the
    // tree is as deep or as large as it may grow.
    MMotionPlayer* CreateChildPlayer();

    // Events.
    void AddListener(Listener* listener);
    void RemoveListener(Listener* listener);
    void QueueAction(const char* label, const char* action);
    void QueueLayerAction(int layerIndex, const char* action);
    void QueueSync();
    bool HasQueuedEvents() const { return !mEventQueue.empty(); }
    void FlushEventQueue();
    void MoveChildEvents(MMotionPlayer* child);

    // The time step. Progress is the per-frame entry: true when it only
    // started a delayed play. Frames that are not finite are ignored.
    bool Progress(float frames);
    bool Progress();
    void Step(float frames);
    void StepTime(float dt);
    void SeekFrames();
    void ForwardFrames();
    void BackwardFrames();
    void StepParameterizedLayers();
    void StepParameterizedLayer(LayerInfo& layer);
    void RestoreJoinFrames();
    // The motion plays, or the child player of a motion layer does.
    bool IsPlaying() const;

    // The layer pass.
    void StepFrame();
    bool InterpolateLayer(LayerInfo& layer, bool force);
    void EvaluateCurrentFrame();
    void StepVariableTracks();
    static void UpdateLayerMatrix(LayerInfo& layer);
    void ApplyParentMesh(const LayerInfo& parent, LayerInfo& layer);
    void ApplyGroundCorrection(const LayerInfo& parent, LayerInfo& layer);

    // The per-type passes, in the order StepFrame runs them.
    void StepFrameAnchors();
    void StepFrameMeshChain();
    void StepFrameMasks();
    void StepFrameCamera();
    void StepFrameClips();
    void StepFrameShapes();
    void StepFrameMotions();
    void StepFrameModels();
    void StepParticles();
    void StepFrameFeedback() {}
    // The baked stream is never active (its layout is unknown): nothing.
    void StepStream() {}
    bool HitTestShapes(float x, float y, bool allPlayers);
    bool IsModified();
    bool IsCameraActive() const { return mCameraActive; }
    Vec2f GetCameraOffset() const { return mCameraOffset; }
    Vec3f GetCameraPosition() const { return mCameraPosition; }
    Vec3f GetCameraTarget() const { return mCameraTarget; }
    float GetCameraFov() const { return mCameraFov; }

    // Particles: random draws through this player's Random.
    float RandomRange(float a, float b);
    unsigned RandomInt(unsigned n);

    // The draw list.
    void ClearDrawList();
    void RebuildDrawList();
    void BuildDrawList(std::uint32_t inheritedColor, MotionVector<DrawFrameInfo*>* group);
    void BuildStreamDrawList(std::uint32_t inheritedColor, MotionVector<DrawFrameInfo*>* group);
    // A drawn composite's children: its own record, then its members'.
    void GatherCompositeMembers(LayerInfo& composite);
    // Hands the draw list to target, or to the player's own render manager
    // when target is null; nothing when neither exists.
    void Draw(MMotionRenderManager* target);
    // The render manager's side of Draw: on the top player, the managers
    // that hold records of the tree.
    void AddRecordHolder(MMotionRenderManager* manager);
    void RemoveRecordHolder(MMotionRenderManager* manager);
    const MotionVector<DrawFrameInfo*>& GetDrawList() const { return mDrawList; }
    static void ExpandCornerColors(const std::uint32_t corners[4], MotionVector<std::uint32_t>& out, int tw, int th);

    // Layer tree.
    void BuildLayerTree();
    void SizeKeptHeaders();
    void AddLayers(LayerInfo& record, int parentIndex, KVDValue layers);
    void BuildLayer(LayerInfo& record, KVDValue layer);
    // Looks up the first count entries of the composite's list, as far as
    // the tree's budget allows.
    void ResolveCompositeMasks(CompositeRecord& composite, std::uint32_t count);
    // ResolveCompositeMasks of the whole list on every stencil composite
    // layer whose type asks for it.
    void ResolveStencilComposites();
    LayerInfo* FindLayerByLabel(const char* label);
    bool FindLayerIndex(const char* label, int* layerId, bool allPlayers);
    bool FindLayerIndex(const motion::string& label, int* layerId, bool allPlayers);
    // Appends the flat id of every match FindLayerIndex would meet in turn:
    // this player's layer with the label or, with allPlayers, that of each
    // player of the tree, in id order.
    void FindLayers(LayerIdList& out, const motion::string& label, bool allPlayers);

    // Variables and parameters.
    void SetVariable(const motion::string& name, float value, int flags);
    // From BeginVariables to the matching EndVariables, SetVariable stores
    // each value at once but updates the parameters at the end, each
    // parameter once, as the calls one after another would leave them: for
    // callers that set many variables, or one many times, in a row, and
    // meanwhile read no parameter and change no layer tree.
    void BeginVariables();
    void EndVariables();
    float GetVariable(const motion::string& name) const;
    static bool ParseVariablePath(const motion::string& id, motion::string& variableName, motion::string& pathName);
    void SetParameterTargets(const motion::string& variableName, float value, int flags);
    static void UpdateParameter(Parameter& parameter, float value, int flags);
    void ResolveVariableScope(VariableScope& scope);
    Parameter* FindParameter(KVDValue id);
    bool GetVariableRange(const motion::string& name, float* min, float* max);
    void GetVariableNames(MotionStringList& names) const;

    // Root-layer adjustment. A non-finite value is ignored; an opacity is
    // clamped to 0..255.
    void MarkDirty() { mLayers[0].adjust.changed = true; }
    void SetCoord(float x, float y);
    void SetCoord(const Vec2f& coord) { SetCoord(coord.x, coord.y); }
    void SetCoord(float x, float y, float z);
    void SetCoord(const Vec3f& coord) { SetCoord(coord.x, coord.y, coord.z); }
    void SetZoom(float zx, float zy);
    void SetZoom(float z) { SetZoom(z, z); }
    void SetSlant(float sx, float sy);
    void SetFlip(bool flipX, bool flipY);
    void SetOpacity(int opacity);
    void Show();
    void Hide();
    void SetAngle(float degrees);
    void SetAngleRad(float radians);
    void SetMotionListAngle(float degrees);
    // False (and nothing stored) for an order that is not a permutation of 0..3.
    bool SetTransformOrder(const int order[4]);
    void SetCoordinate(int coordinate) { mLayers[0].coordinate = coordinate; }

    Vec2f GetCoord() const;
    void GetCoord(float* x, float* y, float* z) const;
    void GetCoord(Vec3f* coord) const;
    float GetZoom() const { return mLayers[0].adjust.zoomX; }
    float GetZoomY() const { return mLayers[0].adjust.zoomY; }
    float GetSlantX() const { return mLayers[0].adjust.slantX; }
    float GetSlantY() const { return mLayers[0].adjust.slantY; }
    int GetOpacity() const { return static_cast<int>(mLayers[0].adjust.opacity); }
    bool IsVisible() const { return mLayers[0].adjust.visible; }
    bool IsHidden() const { return !mLayers[0].adjust.visible; }
    bool IsFlipX() const { return mLayers[0].adjust.flipX; }
    bool IsFlipY() const { return mLayers[0].adjust.flipY; }
    int GetCoordinateMode() const { return mLayers[0].coordinate; }
    float GetAngle() const;
    float GetAngleRad() const;
    void GetTransformOrder(int order[4]) const;

    static bool SetDefaultTransformOrder(const int order[4]);
    static void GetDefaultTransformOrder(int order[4]);
    static bool IsTransformOrder(const int order[4]);

    // Player-wide settings.
    void SetColor(std::uint32_t color) { mColor = color; }
    std::uint32_t GetColor() const { return mColor; }
    void SetFilter(int type, std::uint32_t color);
    void GetFilter(int* type, std::uint32_t* color) const;
    void SetSortKey(float sortKey);
    float GetSortKey() const { return mSortKey; }
    void SetMeshDivisionRatio(float ratio);
    float GetMeshDivisionRatio() const { return mMeshDivisionRatio; }
    void SetDoubleColor(bool doubleColor) { mDoubleColor = doubleColor; }
    bool GetDoubleColor() const { return mDoubleColor; }
    bool IsDoubleColor() const { return mDoubleColor; }
    void SetIndependentLayerInherit(bool independent);
    bool IsIndependentLayerInherit() const { return mIndependentLayerInherit; }
    // No setter gives the player this value: it stays 0, and nothing draws by it.
    int GetDrawParam() const { return mDrawParam; }
    void SetRootMeshChainTarget(LayerInfo* layer) { mLayers[0].meshChainTarget = layer; }
    void SetRootMaskLayer(LayerInfo* layer) { mLayers[0].maskLayer = layer; }

    // Layer queries by flat id: the player's own layers first, then those of
    // each descendant in player-list order.
    LayerInfo* GetLayer(int layerId, MMotionPlayer** owner = nullptr);
    const char* GetLayerLabel(int layerId);
    int GetLayerType(int layerId);
    const LayerState* GetLayerState(int layerId);
    void MarkLayerDirty(int layerId);
    MMotionPlayer* GetMotion(int layerId);
    ShapeParam* GetShapeParam(int layerId);
    motion::string GetLayerPath(int layerIndex) const;
    // Appends the flat ids of the layers of that type (root layers never
    // count), of this player or, with allPlayers, of its whole tree.
    void CollectLayerIds(int type, LayerIdList& out, bool allPlayers);

    // Child players.
    void GetChildPlayers(PlayerList& players) const;
    bool HasChildPlayers() const { return !mMotionLayers.empty() || !mParticleLayers.empty(); }
    void GetAllChildPlayers(PlayerList& players) const;
    void BuildPlayerList();

    // Read access for the other parts of the player and for tests.
    MMotionResourceManager* GetResourceManager() const { return mResourceManager; }
    MMotionRenderManager* GetRenderManager() const { return mRenderManager; }
    MMotionPlayer* GetRoot() const { return mRoot; }
    std::uint64_t GetCreationOrder() const { return mCreationOrder.Value(); }
    MMotionPlayer* GetParent() const { return mParent; }
    const motion::string& GetCharaName() const { return mCharaName; }
    unsigned GetLayerCount() const { return mLayerCount; }
    const MotionVector<LayerInfo>& GetLayers() const { return mLayers; }
    std::uint32_t GetLayerTypeFlags() const { return mLayerTypeFlags; }
    unsigned GetObjectLayerCount() const { return mObjectLayerCount; }
    const MotionVector<std::int32_t>& GetMotionLayers() const { return mMotionLayers; }
    KVDValue GetLayerIndexMap() const { return mLayerIndexMap; }
    const MotionVector<DrawFrameInfo>& GetDrawFrameInfos() const { return mDrawFrameInfos; }
    const MotionVector<Parameter>& GetParameters() const { return mParameters; }
    const ParameterTargets& GetParameterTargets() const { return mParameterTargets; }
    MMeshCombinator* GetMeshCombinatorIfAny() const { return mMeshCombinator; }
    // The unscoped variable values set on this player.
    const Map<motion::string, float>& GetVariableValues() const { return mVariables; }
    bool HasOwnEntityMaps() const { return mFactorEntities != nullptr; }
    FactorEntityMap* GetFactorEntities() const { return mRoot->mFactorEntities; }
    EasingEntityMap* GetEasingEntities() const { return mRoot->mEasingEntities; }
    BeziersPathEntityMap* GetBeziersPathEntities() const { return mRoot->mBeziersPathEntities; }
    unsigned GetTreeDepth() const { return mTreeDepth; }
    unsigned GetTreePlayerCount() const { return mRoot->mTreePlayers; }
    // Every layer of the tree, each player's root layer included.
    unsigned GetTreeLayerCount() const { return mRoot->mTreeLayers + mRoot->mTreePlayers + 1; }

    // Keyframes: a slot's header, then (lazily, once per header) its content.
    void LoadKeyframeHeader(LayerInfo& layer, FrameInfo& slot, KVDValue frameList, int index);
    void DecodeKeyframe(LayerInfo& layer, FrameInfo& slot, KVDValue frameList);
    KeptHeader* KeptHeaderOf(const LayerInfo& layer, std::int32_t index);
    bool RestoreKeptContent(const KeptHeader& kept, FrameInfo& slot, bool sourceKeys) const;
    void KeepContent(KeptHeader& kept, const FrameInfo& slot, bool sourceKeys);
    void LoadKeyframe(LayerInfo& layer, FrameInfo& slot, KVDValue frameList, int index);
    void ResolveIcon(LayerInfo& layer, SourceRecord& source, FrameInfo& slot);
    void LoadDrawOrder();
    void LoadVariableKeyHeader(VariableKey& key, KVDValue frameList, int index);
    void DecodeVariableKey(VariableKey& key, KVDValue frameList);
    void LoadVariableKey(VariableKey& key, KVDValue frameList, int index);

    // Loading a motion.
    void LoadMotion(KVDValue motion, int flags);
    // The part of loading a motion that builds its parameters and layer
    // tree: mMotion := motion, its "parameter" list and "parameterize", then
    // the layer tree.
    void LoadMotionTree(KVDValue motion);
    void LoadParameters(KVDValue parameters);
    void ReadParameters(KVDValue parameters);
    float InitialVariableValue(const motion::string& name) const;
    void LoadVariableTracks();
    void LoadStream();
    void SelectMotionListEntry(int flags);
    void CaptureJoinFrames();

    // Playback control.
    void Play(const char* motion, int flags);
    void Play(const motion::string& motion, int flags) { Play(motion.c_str(), flags); }
    void SetChara(const motion::string& chara, int flags);
    // Starts a delayed play; true when the play asked the caller not to step.
    bool ResolveDelayPlay();
    bool FindMotion(const motion::string& chara, const motion::string& motion, KVDValue* out);
    // A time that is not finite is ignored.
    void SetTime(float frames);
    void SetTimeToLabel(const motion::string& label);
    void SkipToSync();
    // -1 when no motion is set or no tag frame carries the label.
    float GetLabelTime(const motion::string& label) const;
    // A speed that is not finite is ignored.
    void SetSpeed(float speed);
    float GetSpeed() const { return mSpeed; }
    float GetTime() const { return mTime; }
    float GetLastTime() const { return mLastTime; }
    float GetLoopTime() const { return mLoopTime; }
    Rect GetBounds() const { return mBounds; }
    void Stop() { mPlaying = false; }
    bool IsMotionPlaying() const { return mPlaying; }
    bool IsSyncStopped() const { return mSyncStop; }
    motion::string GetMotionName() const { return mMotionName; }
    const motion::string& GetMainCharaName() const { return mMainCharaName; }
    float GetMotionListAngle() const { return mMotionListAngle; }
    bool IsMotionListMode() const { return mMotionListMode; }
    int GetMotionListIndex() const { return mMotionListIndex; }
    KVDValue GetMotionValue() const { return mMotion; }
    const MotionVector<std::int32_t>& GetDrawOrder() const { return mDrawOrder; }
    const MotionVector<VariableTrack>& GetVariableTracks() const { return mVariableTracks; }
    const StreamRecord* GetStream() const { return mStream; }
    const JoinFrameTree& GetJoinFrames() const { return mJoinFrames; }
    const Map<motion::string, float>& GetJoinVariables() const { return mJoinVariables; }

private:
    // Tests reach layer slots and state the public calls do not show.
    friend struct MotionPlayerProbe;

    // Memberwise copy, owned objects included: only the clone's first step.
    MMotionPlayer& operator=(const MMotionPlayer&) = default;
    MMotionPlayer(const MMotionPlayer&) = delete;

    void InitCommon(MMotionResourceManager* resourceManager, MMotionRenderManager* renderManager,
                    const motion::string& name);
    static std::uint32_t SeedFrom(MMotionResourceManager* resourceManager);
    static void ResetLayer(LayerInfo& record);
    // Drops the layer's links to clips, masks and mesh-chain targets, which
    // its own and its parents' passes set again at the player's next step.
    static void UnlinkLayer(LayerInfo& layer);
    void ReleaseLayer(LayerInfo& layer);
    // A layer of the source whose players are being copied, and its copy in
    // the clone: the copies take their root layer's links from it.
    struct CloneOwner {
        const LayerInfo* original;
        LayerInfo* copy;
    };
    MMotionPlayer(const MMotionPlayer& source, MMotionResourceManager* resourceManager, MMotionPlayer* parent,
                  const CloneOwner* owner);
    void CloneLayers(const MMotionPlayer& source, const CloneOwner* owner);
    // A clone's links name, in its own tree, what its source's name in the
    // source's: it draws at once what its source draws.
    void RelinkClonedRoot(const MMotionPlayer& source, const CloneOwner* owner);
    void RelinkClonedLayer(std::size_t index, const MMotionPlayer& source);
    LayerInfo* CounterpartOf(const LayerInfo* original, const MMotionPlayer& source);
    Rect* ClipCounterpartOf(const Rect* original, const MMotionPlayer& source);
    bool CanAddChildPlayer();
    // False while a step of the tree has built its MOTION_MAX_STEP_LAYERS:
    // the step then starts no more particles and loads no more motions.
    bool CanBuildInStep();
    void RebindEntityRefs();
    void DecodeTypeKey(LayerInfo& layer, FrameInfo& slot, const KVDValue& content);
    void PlayNow(const motion::string& name, int flags);
    void RaiseTagEvents(const KVDValue& frame, bool seek);
    // One registration of a listener: its serial, taken from the player's
    // counter, tells it from any later one at the same address.
    struct ListenerEntry {
        Listener* listener;
        std::uint64_t serial;
    };
    bool IsListening(Listener* listener) const;
    struct Dispatch;
    template <class Call>
    bool CallListeners(Call call);
    // On deletion: the dispatches under way learn that the player is gone.
    void EndDispatches();
    void WalkLayerForward(int layerIndex, LayerInfo& layer);
    void WalkLayerBackward(int layerIndex, LayerInfo& layer);
    void AfterLayerMove(LayerInfo& layer);
    // Searches and walks over a layer's frame list through its time index
    // and kept headers (see FrameTimeIndex).
    std::uint32_t SearchLayerFrame(LayerInfo& layer, float t);
    FrameTimeIndex* TimeIndexOf(const LayerInfo& layer);
    void SkipKnownForward(LayerInfo& layer, float t);
    void SkipKnownBackward(LayerInfo& layer, float t);
    std::uint32_t KnownHeadersUpTo(const LayerInfo& layer, std::uint32_t from, std::uint32_t limit);
    std::uint32_t KnownHeadersDownTo(const LayerInfo& layer, std::uint32_t from, std::uint32_t limit);
    FrameTimeIndex* TrackTimeIndexOf(VariableTrack& track);
    std::uint32_t SearchTrackFrame(VariableTrack& track, float t);
    void SkipTrackForward(VariableTrack& track, std::uint32_t last);
    void SkipTrackBackward(VariableTrack& track);
    float WrapTime(float time, bool forward) const;
    void ComposeLayer(LayerInfo& layer);
    void SetCharaNow(const motion::string& chara, int flags);
    void FillDrawRecord(LayerInfo& layer, std::uint32_t playerColor, bool neutral);
    void BuildMeshChain(LayerInfo& layer, const LayerInfo& parent);
    // The first chain source on the chain from link, itself included.
    const LayerInfo* ChainSourceFrom(const LayerInfo* link);
    void StepMotionLayer(LayerInfo& layer);
    void StepParticleLayer(LayerInfo& layer);
    // The spawns of one step that a layer of these settings can keep: none
    // when the tree or the step's budget of layers refuses its first or its
    // list names no motion, else as many as its maxNum and the tree's free
    // places allow, within the spawn cap.
    unsigned KeptSpawns(const ParticleSettings& settings);
    // A step's n spawns of the layer.
    void SpawnParticles(LayerInfo& layer, ParticleSettings& settings, unsigned n);
    // One spawn: its random draws and its particle; false when the tree
    // refused the particle (after the motion pick, its only draw then).
    bool SpawnParticle(LayerInfo& layer, ParticleSettings& settings);
    // The one way mVelocity is set: a velocity with a component that is not
    // finite is no velocity, as it would take the position with it.
    void SetVelocity(const Vec3f& velocity);
    // The records of this player and its descendants, which lists may still
    // name, draw nothing and point into no other player until they are
    // filled again, and their layers link to no clip, mask or mesh-chain
    // target until stepped again: for players carried out of the layers
    // they drew under.
    void DetachDrawRecords();
    // Hands this player's records to the top player as released.
    void ReleaseDrawRecords();
    // Takes the released records out of the top player's draw list and out
    // of every render manager that holds records of the tree.
    void WithdrawReleasedRecords();
    // At every Progress of a player of the tree, on the top player: the
    // released records are unlinked from every record of the tree, then
    // given back.
    void ReturnReleasedRecords();
    void UnlinkReleasedRecords();
    // visit(player) for each player carried by a pending join record.
    template <class Visit>
    void ForEachJoinPlayer(Visit visit)
    {
        mJoinFrames.ForEachRecord([&visit](JoinFrameInfo& join) {
            if (join.child != nullptr)
                visit(join.child);
            for (MMotionPlayer* particle : join.particles) {
                if (particle != nullptr)
                    visit(particle);
            }
        });
    }
    // visit(child) for each child player in the order of GetChildPlayers.
    template <class Visit>
    void ForEachChildPlayer(Visit visit) const
    {
        for (std::int32_t index : mMotionLayers) {
            const LayerPayload* payload = mLayers[index].typeData;
            if (payload != nullptr && static_cast<const MotionPayload*>(payload)->child != nullptr)
                visit(static_cast<const MotionPayload*>(payload)->child);
        }
        for (std::int32_t index : mParticleLayers) {
            const LayerPayload* payload = mLayers[index].typeData;
            if (payload == nullptr)
                continue;
            for (MMotionPlayer* particle : static_cast<const ParticleSettings*>(payload)->particles) {
                if (particle != nullptr)
                    visit(particle);
            }
        }
    }

    MMotionResourceManager* mResourceManager = nullptr;
    MMotionRenderManager* mRenderManager = nullptr;
    MMotionPlayer* mRoot = nullptr;
    CreationOrder mCreationOrder;
    MMotionPlayer* mParent = nullptr;
    motion::string mCharaName;
    motion::string mMainCharaName;
    motion::string mPendingCharaName;
    motion::string mMotionName;
    motion::string mMainMotionName;
    motion::string mPendingMotionName;
    motion::string mDelayMotionName;
    std::int32_t mDelayFlags = 0;
    KVDValue mMotion;
    KVDValue mArchiveRoot;
    KeyframeKeys mKeyframeKeys;
    bool mMotionListMode = false;
    float mMotionListAngle = 0.0f;
    std::int32_t mMotionListIndex = -1;
    KVDValue mMotionListDivision;
    KVDValue mMotionList;
    bool mPlaying = false;
    bool mHoldTime = true;
    bool mFirstStep = true;
    bool mSeekPending = false;
    bool mSeekWalk = false;
    bool mForceUpdate = false;
    bool mEnteredScreen = false;
    bool mDoubleColor = false;
    float mTime = 0.0f;
    float mFrameTime = 0.0f;
    float mSpeed = 1.0f;
    float mStepFrames = 0.0f;
    Vec3f mVelocity{0.0f, 0.0f, 0.0f};
    float mVelocityDecay = 1.0f;
    Rect mBounds{0.0f, 0.0f, 0.0f, 0.0f};
    std::int32_t mFilterType = 0;
    std::uint32_t mFilterColor = 0;
    std::uint32_t mColor = NEUTRAL_COLOR;
    std::uint32_t mColorCache[3] = {0, NEUTRAL_COLOR, 0};
    std::uint32_t mLayerCount = 1;
    MotionVector<LayerInfo> mLayers;
    float mLoopTime = -1.0f;
    float mLastTime = 0.0f;
    std::uint32_t mPriorityIndex = 0;
    float mPriorityTime = 0.0f;
    float mPriorityNextTime = 0.0f;
    std::uint32_t mPriorityCount = 0;
    MotionVector<std::int32_t> mDrawOrder;
    KVDValue mPriorityFrames;
    KVDValue mLayerIndexMap;
    float mSortKey = 0.0f;
    std::uint32_t mTagCount = 0;
    KVDValue mTagFrames;
    std::uint32_t mTagIndex = 0;
    float mTagTime = 0.0f;
    float mTagNextTime = 0.0f;
    bool mSyncStop = false;
    bool mAlignStop = false;
    // In registration order, so by rising serial.
    MotionVector<ListenerEntry> mListeners;
    std::uint64_t mNextListenerSerial = 0;
    // The innermost dispatch under way, null outside one.
    Dispatch* mDispatch = nullptr;
    JoinFrameTree mJoinFrames;
    Map<motion::string, float> mJoinVariables;
    // Children's events go in at the front, a block at a time: a deque
    // keeps that as cheap as the block, however long the queue.
    EventQueue mEventQueue;
    MotionVector<std::int32_t> mShapeLayers;
    MotionVector<std::int32_t> mMotionLayers;
    MotionVector<std::int32_t> mModelLayers;
    MotionVector<std::int32_t> mParticleLayers;
    MotionVector<std::int32_t> mCameraLayers;
    MotionVector<std::int32_t> mAnchorLayers;
    MotionVector<std::int32_t> mFeedbackLayers;
    MotionVector<std::int32_t> mStencilCompositeLayers;
    std::uint32_t mObjectLayerCount = 0;
    std::uint32_t mLayerTypeFlags = 0;
    MotionVector<DrawFrameInfo> mDrawFrameInfos;
    // The keyframe headers of every frame list of the layers, each list's at
    // the headerBase of the layers that share it.
    MotionVector<KeptHeader> mKeptHeaders;
    MotionVector<KeptContent> mKeptContents;
    // One time index per frame list of the kept headers, however many
    // layers share the list.
    MotionVector<FrameTimeIndex> mTimeIndexes;
    // One time index per frame list of the variable tracks, however many
    // tracks share the list, with the frames they count (bounded as the
    // kept headers are).
    MotionVector<FrameTimeIndex> mTrackTimeIndexes;
    Map<KVDValue, std::uint32_t> mTrackIndexOf;
    std::uint32_t mTrackIndexedFrames = 0;
    // Frame times read from the archive by the searches and walks of the
    // time step, and keyframe headers loaded (kept or not).
    std::uint64_t mFrameReads = 0;
    PlayerList mPlayerList;
    bool mIndependentLayerInherit = false;
    std::int32_t mDrawParam = 0;
    bool mIsLayerChild = false;
    MotionVector<Parameter> mParameters;
    ParameterTargets mParameterTargets;
    Map<motion::string, float> mVariables;
    Map<motion::string, VariableScope> mVariableScopes;
    std::uint32_t mVariableTrackCount = 0;
    MotionVector<VariableTrack> mVariableTracks;
    Parameter* mParameterize = nullptr;
    float mMeshDivisionRatio = 1.0f;
    FactorEntityMap* mFactorEntities = nullptr;
    EasingEntityMap* mEasingEntities = nullptr;
    BeziersPathEntityMap* mBeziersPathEntities = nullptr;
    StreamRecord* mStream = nullptr;
    MotionVector<DrawFrameInfo*> mDrawList;
    // On the top player: the builds of the tree's list so far (a child
    // stepped on its own builds too), and the build count when mDrawList
    // was last cleared. A record placed by a build since that clear is in
    // the list already.
    std::uint64_t mDrawPass = 0;
    std::uint64_t mDrawListClearedAt = 0;
    // On the top player: the records the tree's stencil composites have
    // gathered in the build under way (see MOTION_MAX_COMPOSITE_RECORDS).
    std::uint32_t mCompositeRecords = 0;
    bool mCompositeCapReported = false;
    // On the top player: the record pools of the tree's freed players, kept
    // until its next step; the render managers that hold records of the
    // tree; and whether a release under way will withdraw the records of
    // every player it takes with it.
    MotionVector<MotionVector<DrawFrameInfo>> mReleasedRecords;
    MotionVector<MMotionRenderManager*> mRecordHolders;
    bool mWithdrawingRecords = false;
    XorShift128Random mRandom;
    MMeshCombinator* mMeshCombinator = nullptr;
    // A failed lookup stopped the player with the old name in its slot: the
    // next play of that name is no repeat.
    bool mRepeatDisarmed = false;

    // Bounds of the tree (see MOTION_MAX_*): this player's level (0 for a
    // top player) and, read on the top player, the players below it and the
    // layers of the tree that are no root layer.
    std::uint32_t mTreeDepth = 0;
    std::uint32_t mTreePlayers = 0;
    std::uint32_t mTreeLayers = 0;
    bool mTreeCapReported = false;
    // Read on the top player: the Step calls under way in the tree, and the
    // rounds of the particle emission loops and the layers built (see
    // MOTION_MAX_STEP_LAYERS) in the outermost one.
    std::uint32_t mTreeSteps = 0;
    std::uint32_t mTreeEmissionRounds = 0;
    std::uint32_t mStepLayersBuilt = 0;
    bool mStepCapReported = false;
    // Read on the top player: the mask-list entries that the tree's stencil
    // composites have looked up (see MOTION_MAX_MASK_ENTRIES).
    std::uint32_t mTreeMaskEntries = 0;
    bool mMaskCapReported = false;

    // On the top player: the reads of archive values the tree's players
    // share (see TreeReadCache).
    TreeReadCache mTreeReads;
    std::uint64_t ArchiveChanges() const;

    // On the top player: the time indexes of the priority and tag lists the
    // tree's players share; SearchListFrame is searchFrame through them.
    TreeTimeIndexes mTreeTimeIndexes;
    TreeTimeIndexes::Entry* ListTimeIndexOf(const KVDValue& list, std::uint32_t count);
    std::uint32_t SearchListFrame(const KVDValue& list, std::uint32_t count, float t);
    void WalkPriorityForward();
    void WalkPriorityBackward();
    void WalkTagsForward();
    void WalkTagsBackward();
    // The tag list's entry with its event frames found; nullptr past the bound.
    TreeTimeIndexes::Entry* TagEventsOf();
    // FindLayerByLabel for a text of the archive (a keyframe's target), whose
    // address names it while the archive lives: the tree searches the
    // dictionary for it once.
    LayerInfo* FindLayerByArchiveLabel(const char* label);
    // Read on the top player: the ancestor records that composition read
    // to find transform parents, and the links of mesh chains and combined
    // runs that the mesh-chain pass followed, for the tests that count them.
    std::uint64_t mTreeAncestorReads = 0;
    std::uint64_t mTreeChainLinks = 0;

    // A child's start from archive texts (a keyframe's, a particle's):
    // SetChara(chara, 0) then Play(motion, flags), each text read once while
    // the names stay the texts' (mNameTexts says which they are).
    void PlayArchiveNames(const char* chara, const char* motion, int flags);
    void StartFoundMotion(const KVDValue& motion, int flags);
    // FindMotion; with charaText (the text chara was set from), the tree's
    // kept answer for that text and motion's.
    bool FindMotion(const motion::string& chara, const char* motion, const char* charaText, KVDValue* out);
    struct NameTexts {
        const MMotionResourceManager* manager = nullptr;
        std::uint64_t archiveChanges = 0;
        // The texts both chara names, the motion name and the main motion
        // name read; null: not known.
        const char* chara = nullptr;
        const char* motion = nullptr;
        const char* mainMotion = nullptr;
    };
    NameTexts mNameTexts;

    // Delayed plays and restarts from archive texts: mDelayMotionName is
    // copied from a text once and kept while the same text is delayed
    // again; mDelayArmed says whether a delayed play waits.
    struct DelayText {
        const MMotionResourceManager* manager = nullptr;
        std::uint64_t archiveChanges = 0;
        // The text mDelayMotionName reads; null: none known.
        const char* text = nullptr;
    };
    DelayText mDelayText;
    bool mDelayArmed = false;
    // mNameTexts, dropped when the archives changed; returns their count
    // of changes.
    std::uint64_t FollowNameTexts();
    // The text both chara names read, null when not known.
    const char* KnownCharaText();
    // Play(motion, flags) for a text of the archive, flags without delays.
    void PlayArchiveMotion(const char* motion, int flags, std::uint64_t changes);

    bool mCameraActive = false;
    Vec2f mCameraOffset{0.0f, 0.0f};
    Vec3f mCameraPosition{0.0f, 0.0f, 0.0f};
    Vec3f mCameraTarget{0.0f, 0.0f, 0.0f};
    float mCameraFov = 0.0f;

    // Where RegisterParameters entered each parameter, parameter by
    // parameter and, for each, this player's map then each ancestor's: an
    // unregistration erases each entry directly, however many other
    // parameters share its id.
    MotionVector<ParameterTargets::iterator> mParameterEntries;
    // Read on the top player, by tests: the parameter-map entries the tree
    // has entered, erased or walked, and the parameter updates it has made.
    std::uint64_t mParameterEntryWork = 0;
    std::uint64_t mParameterUpdateWork = 0;
    // One write of a batch of variables (see StepVariableTracks): the
    // stored value it replaces and the parameters it reaches.
    struct VariableWrite {
        const void* entry;     // the mVariables value or the VariableScope
        VariableScope* scope;  // null for a plain name
        motion::string variableName;
        float value;
        int flags;
    };
    // SetVariable without the parameter updates: stores the value and, for
    // a value that is finite, appends the write.
    void StoreVariable(const motion::string& name, float value, int flags, MotionVector<VariableWrite>& writes);
    // The parameter updates of the writes, in order, leaving the parameters
    // as SetVariable of each would; a write wholly overwritten by a later
    // one is skipped.
    void ApplyVariableWrites(const MotionVector<VariableWrite>& writes);
    // The writes of SetVariable calls between BeginVariables and
    // EndVariables, and the nesting of those.
    MotionVector<VariableWrite> mPendingVariables;
    std::uint32_t mVariableBatches = 0;
    // mVariableScopes by the variable each key names (after its last "::"),
    // each variable's in key order: a child's parameters find the scoped
    // values of their id without walking the others.
    Map<motion::string, Map<motion::string, const VariableScope*>> mScopesByVariable;
    void IndexVariableScopes();
public:
    // The layers of child players a path of labels reaches, shared by the
    // scoped settings of that path, and those of them whose players hold
    // parameters of each variable (as of mParameterEntryWork at holdersAt).
    struct ScopeReach {
        MotionVector<LayerInfo*> layers;
        bool stale = true;
        bool holdersBuilt = false;
        std::uint64_t holdersAt = 0;
        Map<motion::string, MotionVector<LayerInfo*>> holders;
    };
private:
    // The reaches of the scoped settings' paths, one per distinct path.
    Map<MotionStringList, ScopeReach> mScopeReaches;
    void MarkScopeReachesStale();
    const MotionVector<LayerInfo*>& ScopeHolders(ScopeReach& reach, const motion::string& variableName);
    // Read on the top player, by tests: the layers and labels the scope
    // resolutions read, and the child players scoped writes reached.
    std::uint64_t mScopeWork = 0;

    // The parent's layer that holds this player (a motion layer's child or
    // one of a particle layer's particles), 0 for none: set wherever a layer
    // takes the player, checked against the layer where read, as the layer
    // may have given the player up since.
    std::uint32_t mHolderLayer = 0;
    std::uint32_t HolderOf(const MMotionPlayer& child) const;
    // The first scope of the variable, in key order, whose reach lists the
    // layer holding child; null for none.
    const VariableScope* FirstScopeHolding(const motion::string& name, const MMotionPlayer& child) const;
    // Read on the top player, by tests: the reach entries, layers and
    // particles the starting values of loading parameters read.
    std::uint64_t mInitialValueWork = 0;
};

// Layers whose state a play with the join flag carries over: join targets of
// types 0, 2, 3, 4, 7, 8, 11 and 12.
bool canJoinLayerType(const MMotionPlayer::LayerInfo& layer);
