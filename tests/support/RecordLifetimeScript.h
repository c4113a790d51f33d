// A player tree whose draw records many lists can name, and a script of host
// operations on it read from bytes: for the randomized lifetime test and its
// fuzz target. The tree (motion "top"):
//
//   1  comp    stencil composite (stencilType 5) that lists "holder"
//   2  masked  object masked by comp
//   3  holder  motion layer playing "leaf"
//   4  m5      motion layer with stencilType 5 playing "leaf"
//   5  under   object masked by m5
//   6  joiner  join-target motion layer playing "mid", whose join-target
//              motion layer "inner", inside the clip layer "frame", plays
//              "leaf"
//   7  shade   masking object whose keyframed mesh deforms its children
//   8  veil    join-target motion layer under shade playing "mid": its
//              children link to shade's layer and record, its grandchild to
//              mid's clip as well
//   9  sparks  join-target particle layer under shade emitting "leaf"
//   10 plate   stencil composite (stencilType 5) that lists the object
//              "badge" and "holder"
//   11 badged  object masked by plate
//   12 badge   object
//
// "leaf" raises an action and a sync event. Three player slots, three render
// managers that run the render pass and read every mesh it hands them, a
// listener per player that acts on the tree's events (loads, steps, draws,
// flushes, clones, deletes), and render passes that act from inside
// (draws, flushes, clones). A clone drawn before its first step must list
// what its source lists, linked within its own tree.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "Zantrel/MMotionPlayer.h"
#include "core/MotionRenderer/MMotionRenderHandler.h"
#include "foundation/DebugOutput.h"
#include "kvd/KVDObject.h"
#include "support/ArchiveBuilder.h"
#include "support/PlainResources.h"

namespace lifetime {

// A layer that shows src/icon from 0 to the motion's last time.
inline LayerBuilder& still(LayerBuilder& layer, float lastTime, const char* src, const char* icon)
{
    layer.transformOrder(0, 3, 2, 1);
    layer.keyframe(0.0f, 2).source(src, icon);
    layer.keyframe(lastTime, 2).source(src, icon);
    return layer;
}

// A keyframe whose mesh is the identity patch moved by (dx, 0) in source units.
inline void meshKey(KeyframeBuilder& key, float dx)
{
    for (int i = 0; i < 16; ++i) {
        key.content()["mesh"]["bp"][2 * i] = static_cast<float>(i & 3) / 3.0f + dx;
        key.content()["mesh"]["bp"][2 * i + 1] = static_cast<float>(i >> 2) / 3.0f;
    }
    key.content()["mesh"]["cc"] = KVDWriterValue();
    key.mask(0x2000000);
}

inline std::vector<unsigned char> buildSceneArchive()
{
    ArchiveBuilder b;
    b.source("face", textureNode(8, 8, "RGBA8", std::vector<unsigned char>(8 * 8 * 4, 0xFF)));
    b.icon("face", "body", 0, 0, 8, 8, 0.0f, 0.0f);
    MotionBuilder& leaf = b.motion("chara", "leaf", 4.0f, 0.0f);
    still(leaf.layer("dot", LAYER_TYPE_OBJECT), 4.0f, "face", "body");
    leaf.tag(0.0f, "begin");
    leaf.tag(1.0f, "a", false, false, "act");
    leaf.tag(3.0f, "s", true, false, "");
    leaf.tag(4.0f, "end");
    leaf.priority(0.0f, {0}).priority(4.0f, {0});
    MotionBuilder& other = b.motion("chara", "other", 4.0f, 0.0f);
    still(other.layer("one", LAYER_TYPE_OBJECT), 4.0f, "face", "body");
    still(other.layer("two", LAYER_TYPE_OBJECT), 4.0f, "face", "body");
    other.priority(0.0f, {0, 1}).priority(4.0f, {0, 1});
    MotionBuilder& mid = b.motion("chara", "mid", 16.0f, 0.0f);
    LayerBuilder& frame = mid.layer("frame", LAYER_TYPE_CLIP).transformOrder(0, 3, 2, 1);
    frame.keyframe(0.0f, 2);
    frame.keyframe(16.0f, 2);
    LayerBuilder& inner = still(frame.child("inner", LAYER_TYPE_MOTION), 16.0f, "chara", "leaf");
    inner.node()["joinTarget"] = true;
    still(mid.layer("spot", LAYER_TYPE_OBJECT), 16.0f, "face", "body");
    mid.priority(0.0f, {0, 1, 2}).priority(16.0f, {0, 1, 2});

    // "top" loops seldom and emits a particle every sixth frame: each wrap
    // restarts its children and each particle loads its motion, which the
    // scripts reach often enough through large steps.
    const float TOP_LAST = 24.0f;
    MotionBuilder& top = b.motion("chara", "top", TOP_LAST, 0.0f);
    LayerBuilder& comp = still(top.layer("comp", LAYER_TYPE_STENCIL_COMPOSITE), TOP_LAST, "face", "body");
    comp.node()["stencilType"] = 5;
    comp.node()["stencilCompositeMaskLayerList"] = textArray({"holder"});
    still(comp.child("masked", LAYER_TYPE_OBJECT), TOP_LAST, "face", "body");
    still(top.layer("holder", LAYER_TYPE_MOTION), TOP_LAST, "chara", "leaf");
    LayerBuilder& m5 = still(top.layer("m5", LAYER_TYPE_MOTION), TOP_LAST, "chara", "leaf");
    m5.node()["stencilType"] = 5;
    still(m5.child("under", LAYER_TYPE_OBJECT), TOP_LAST, "face", "body");
    LayerBuilder& joiner = still(top.layer("joiner", LAYER_TYPE_MOTION), TOP_LAST, "chara", "mid");
    joiner.node()["joinTarget"] = true;

    LayerBuilder& shade = top.layer("shade", LAYER_TYPE_OBJECT).transformOrder(0, 3, 2, 1);
    shade.node()["stencilType"] = 1;
    shade.node()["meshTransform"] = 1;
    shade.node()["meshSyncChildMask"] = 0x8;
    shade.node()["meshDivision"] = 2;
    shade.node()["meshCombine"] = false;
    meshKey(shade.keyframe(0.0f, 3).source("face", "body"), 0.0f);
    meshKey(shade.keyframe(TOP_LAST, 2).source("face", "body"), 0.5f);
    LayerBuilder& veil = still(shade.child("veil", LAYER_TYPE_MOTION), TOP_LAST, "chara", "mid");
    veil.node()["joinTarget"] = true;
    LayerBuilder& sparks = shade.child("sparks", LAYER_TYPE_PARTICLE).transformOrder(0, 3, 2, 1);
    sparks.particleMotion("chara", "leaf");
    sparks.node()["particleMaxNum"] = 2;
    sparks.node()["joinTarget"] = true;
    sparks.keyframe(0.0f, 2).particles(0, 10.0f, 10.0f);
    sparks.keyframe(TOP_LAST, 2).particles(0, 10.0f, 10.0f);

    LayerBuilder& plate = still(top.layer("plate", LAYER_TYPE_STENCIL_COMPOSITE), TOP_LAST, "face", "body");
    plate.node()["stencilType"] = 5;
    plate.node()["stencilCompositeMaskLayerList"] = textArray({"badge", "holder"});
    still(plate.child("badged", LAYER_TYPE_OBJECT), TOP_LAST, "face", "body");
    still(top.layer("badge", LAYER_TYPE_OBJECT), TOP_LAST, "face", "body");
    top.priority(0.0f, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}).priority(TOP_LAST, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    return b.image();
}

inline const std::vector<unsigned char>& sceneArchive()
{
    static const std::vector<unsigned char> image = buildSceneArchive();
    return image;
}

// Runs the render pass and reads every point of every mesh it draws, so
// that a freed record or mesh is touched where a real back end would. Each
// mesh drawn may call onMesh, as a host's back end may call back into the
// host from inside the pass.
class ReadingHandler : public MMotionRenderHandler {
public:
    ReadingHandler() : MMotionRenderHandler(nullptr) {}

    bool ShouldSkipRender() override { return false; }
    void BeforeRender() override { SetClipRect(Rect(0.0f, 0.0f, 512.0f, 512.0f)); }
    void AfterRender() override {}
    Rect ProjectRect(const Rect& r) override { return r; }
    Rect GetScreenBounds() override { return Rect(0.0f, 0.0f, 512.0f, 512.0f); }
    void BeginCreateMask(int) override {}
    void PrepareInnerMask(int) override {}
    void PrepareOuterMask(int) override {}
    void EndCreateMask(int) override {}
    void ClearMask() override {}
    void SetAlphaMulAdd(bool, float, float) override {}
    void SetTexture(int) override {}
    void SetFilter(int, std::uint32_t) override {}
    void SetBlendMode(int, float) override {}
    void SetBlendBounds(const Rect&) override {}
    std::uint32_t ConvertColor(std::uint32_t color) override { return color; }
    void RenderMesh(int, const Vec2f* points, std::size_t count, float, const std::uint32_t colors[4], float, float,
                    float, float, int, int, int) override
    {
        for (std::size_t i = 0; i < count; ++i)
            sum += points[i].x + points[i].y;
        sum += static_cast<float>(colors[0] & 1u);
        ++meshes;
        if (onMesh != nullptr)
            onMesh(onMeshContext);
    }
    bool GetMaskRegionClipping() override { return true; }
    bool GetTranslucentEmbedPass() override { return false; }

    float sum = 0.0f;
    unsigned meshes = 0;
    void (*onMesh)(void*) = nullptr;
    void* onMeshContext = nullptr;

protected:
    void ApplyClipRect(const Rect&) override {}
};

// Plays and loads the script makes in a tree.
enum ListenerLoad : unsigned {
    LOAD_NOTHING,
    LOAD_TOP,         // the top player starts "top" again
    LOAD_HOLDER,      // the composite's member child plays "other"
    LOAD_MASK_CHILD,  // the stencilType 5 layer's child plays "other"
    LOAD_JOIN,        // the joiner child plays "mid" with the join flag
    LOAD_GRANDCHILD,  // the joiner's grandchild plays "other"
    LOAD_VEIL_JOIN,   // the masked veil child plays "mid" with the join flag
    LOAD_PARTICLE,    // the first particle plays "other"
    LOAD_TOP_JOIN,    // the top player starts "top" again with the join flag
    LOAD_TOP_DELAY,   // the top player starts "top" at its next step
    LOAD_TOP_DELAY_ONLY, // the same, and that step only starts it
    LOAD_TOP_KEEP_TIME,  // the top player plays "other" keeping its time
    LOAD_KINDS
};

// The players of a tree a script reaches by number.
enum TreePlayer : unsigned {
    TREE_HOLDER,     // holder's child
    TREE_MASK_CHILD, // m5's child
    TREE_JOINER,     // joiner's child
    TREE_GRANDCHILD, // the joiner child's child under "inner"
    TREE_VEIL,       // veil's child
    TREE_VEIL_GRANDCHILD,
    TREE_PARTICLE,   // the oldest particle of sparks
    TREE_PLAYERS
};

// The child player of the motion layer with that label, or null.
inline MMotionPlayer* childOf(MMotionPlayer* player, const char* label)
{
    MMotionPlayer::LayerInfo* layer = player != nullptr ? player->FindLayerByLabel(label) : nullptr;
    if (layer == nullptr || layer->type != LAYER_TYPE_MOTION || layer->typeData == nullptr)
        return nullptr;
    return static_cast<MMotionPlayer::MotionPayload*>(layer->typeData)->child;
}

inline MMotionPlayer* treePlayer(MMotionPlayer& top, unsigned which)
{
    switch (which) {
    case TREE_HOLDER:
        return childOf(&top, "holder");
    case TREE_MASK_CHILD:
        return childOf(&top, "m5");
    case TREE_JOINER:
        return childOf(&top, "joiner");
    case TREE_GRANDCHILD:
        return childOf(childOf(&top, "joiner"), "inner");
    case TREE_VEIL:
        return childOf(&top, "veil");
    case TREE_VEIL_GRANDCHILD:
        return childOf(childOf(&top, "veil"), "inner");
    case TREE_PARTICLE: {
        MMotionPlayer::LayerInfo* layer = top.FindLayerByLabel("sparks");
        if (layer == nullptr || layer->type != LAYER_TYPE_PARTICLE || layer->typeData == nullptr)
            return nullptr;
        const auto& particles = static_cast<MMotionPlayer::ParticleSettings*>(layer->typeData)->particles;
        return particles.empty() ? nullptr : particles.front();
    }
    default:
        return nullptr;
    }
}

inline void loadInTree(MMotionPlayer& top, unsigned kind)
{
    MMotionPlayer* target = nullptr;
    switch (kind) {
    case LOAD_TOP:
        top.Play("top", PLAY_FLAG_RESTART);
        break;
    case LOAD_HOLDER:
        if ((target = treePlayer(top, TREE_HOLDER)) != nullptr)
            target->Play("other", PLAY_FLAG_RESTART);
        break;
    case LOAD_MASK_CHILD:
        if ((target = treePlayer(top, TREE_MASK_CHILD)) != nullptr)
            target->Play("other", PLAY_FLAG_RESTART);
        break;
    case LOAD_JOIN:
        if ((target = treePlayer(top, TREE_JOINER)) != nullptr)
            target->Play("mid", PLAY_FLAG_RESTART | PLAY_FLAG_JOIN);
        break;
    case LOAD_GRANDCHILD:
        if ((target = treePlayer(top, TREE_GRANDCHILD)) != nullptr)
            target->Play("other", PLAY_FLAG_RESTART);
        break;
    case LOAD_VEIL_JOIN:
        if ((target = treePlayer(top, TREE_VEIL)) != nullptr)
            target->Play("mid", PLAY_FLAG_RESTART | PLAY_FLAG_JOIN);
        break;
    case LOAD_PARTICLE:
        if ((target = treePlayer(top, TREE_PARTICLE)) != nullptr)
            target->Play("other", PLAY_FLAG_RESTART);
        break;
    case LOAD_TOP_JOIN:
        top.Play("top", PLAY_FLAG_RESTART | PLAY_FLAG_JOIN);
        break;
    case LOAD_TOP_DELAY:
        top.Play("top", PLAY_FLAG_RESTART | PLAY_FLAG_DELAY);
        break;
    case LOAD_TOP_DELAY_ONLY:
        top.Play("top", PLAY_FLAG_RESTART | PLAY_FLAG_DELAY_ONLY);
        break;
    case LOAD_TOP_KEEP_TIME:
        top.Play("other", PLAY_FLAG_KEEP_TIME);
        break;
    default:
        break;
    }
}

// What the render pass reads of a record of a top player's list, its links
// as places: its mask as the mask's place in the list (or, for a mask
// group's record, which no list holds, the size of its group), its clip as
// the rectangle.
struct ListedRecord {
    bool skip;
    std::uint32_t flags, opacity, stencilType;
    float depth;
    std::uint32_t colors[4];
    long mask;
    bool clipped;
    Rect clip;
    std::vector<float> points;

    bool operator==(const ListedRecord& o) const
    {
        const auto sameClip = [](const Rect& a, const Rect& b) {
            return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
        };
        return skip == o.skip && flags == o.flags && opacity == o.opacity && stencilType == o.stencilType &&
               depth == o.depth && std::equal(colors, colors + 4, o.colors) && mask == o.mask &&
               clipped == o.clipped && (!clipped || sameClip(clip, o.clip)) && points == o.points;
    }
    bool operator!=(const ListedRecord& o) const { return !(*this == o); }
};

inline std::vector<ListedRecord> listedRecords(const MMotionPlayer& top)
{
    const auto& list = top.GetDrawList();
    std::vector<ListedRecord> out;
    for (const MMotionPlayer::DrawFrameInfo* record : list) {
        ListedRecord r{record->skip, record->flags, record->opacity, record->stencilType, record->depth,
                       {}, -1, record->clipRect != nullptr, Rect(0.0f, 0.0f, 0.0f, 0.0f), {}};
        std::copy(record->colors, record->colors + 4, r.colors);
        if (record->mask != nullptr) {
            const auto at = std::find(list.begin(), list.end(), record->mask);
            r.mask = at != list.end() ? static_cast<long>(at - list.begin())
                                      : -2 - static_cast<long>(record->mask->children.size());
        }
        if (record->clipRect != nullptr)
            r.clip = *record->clipRect;
        if (record->mesh != nullptr) {
            for (const Vec2f& p : record->mesh->points) {
                r.points.push_back(p.x);
                r.points.push_back(p.y);
            }
        }
        out.push_back(r);
    }
    return out;
}

// Whether every link of the tree under top, of its layers and of the records
// of its list, names a layer, clip or record of that tree.
inline bool linkedWithin(MMotionPlayer& top)
{
    MMotionPlayer::PlayerList tree;
    tree.push_back(&top);
    top.GetAllChildPlayers(tree);
    // Both bounds tested, without a branch between them: which one fails
    // follows where the blocks lie.
    const auto within = [](const void* p, const void* first, std::size_t bytes) {
        const char* c = static_cast<const char*>(p);
        const char* begin = static_cast<const char*>(first);
        const bool atOrAfter = !std::less<const char*>()(c, begin);
        const bool before = std::less<const char*>()(c, begin + bytes);
        return atOrAfter & before;
    };
    const auto inTree = [&](const void* link) {
        if (link == nullptr)
            return true;
        for (const MMotionPlayer* member : tree) {
            const auto& layers = member->GetLayers();
            const auto& records = member->GetDrawFrameInfos();
            if (within(link, layers.data(), layers.size() * sizeof(layers[0])) ||
                within(link, records.data(), records.size() * sizeof(records[0])))
                return true;
            for (const MMotionPlayer::LayerInfo& layer : layers) {
                if (layer.type == LAYER_TYPE_CLIP && layer.typeData != nullptr &&
                    link == &static_cast<const MMotionPlayer::ClipPayload*>(layer.typeData)->rect)
                    return true;
            }
        }
        return false;
    };
    for (const MMotionPlayer* member : tree) {
        for (const MMotionPlayer::LayerInfo& layer : member->GetLayers()) {
            if (!inTree(layer.maskLayer) || !inTree(layer.clipRect) || !inTree(layer.meshChainTarget))
                return false;
        }
    }
    for (const MMotionPlayer::DrawFrameInfo* record : top.GetDrawList()) {
        if (!inTree(record->mask) || !inTree(record->clipRect))
            return false;
    }
    return true;
}

// What a listener does on its player's events, or a render pass on each
// mesh: a load of the tree (LOAD_*), or one of these.
enum Reaction : unsigned {
    REACT_STEP = LOAD_KINDS, // the player steps one frame
    REACT_DRAW,              // the player draws into a manager
    REACT_FLUSH,             // a manager renders
    REACT_CLONE,             // the player is cloned into another slot
    REACT_DELETE,            // the player's tree is deleted
    REACTIONS
};

class LoadingListener : public MMotionPlayer::Listener {
public:
    void OnAction(MMotionPlayer* player, const char*, const char*) override { React(player, onAction); }
    void OnSync(MMotionPlayer* player) override { React(player, onSync); }

    unsigned onAction = LOAD_NOTHING;
    unsigned onSync = LOAD_NOTHING;
    // Reactions other than loads, when set; the player given is the one
    // dispatching.
    void (*react)(void* context, MMotionPlayer* player, unsigned reaction) = nullptr;
    void* context = nullptr;

private:
    void React(MMotionPlayer* player, unsigned reaction)
    {
        if (reaction < LOAD_KINDS)
            loadInTree(*player, reaction);
        else if (react != nullptr)
            react(context, player, reaction);
    }
};

// The script: each operation is two bytes, its kind and its argument. A
// failed assertion is counted; the only one a host may cause here is the
// step of a tree whose records still wait in a render manager (a frame drawn
// but not flushed), and any other is a fault. Listeners and render passes
// act only a few levels deep, so that a script always ends.
class Script {
public:
    // Scripts stay short, so that a fuzzing run tries many: a frame of the
    // whole tree costs about a millisecond in the sanitized build.
    static constexpr std::size_t MAX_OPERATIONS = 48;
    static constexpr std::size_t MAX_BYTES = 2 * MAX_OPERATIONS;
    static constexpr unsigned SLOTS = 3;
    static constexpr unsigned MANAGERS = 3;

    enum Operation : unsigned {
        OP_STEP,         // a slot steps by one of the frame counts below
        OP_DRAW,         // a slot draws into a manager
        OP_FLUSH,        // a manager renders or discards
        OP_LOAD,         // a load in a slot's tree
        OP_LISTEN,       // a slot's listener changes what it does
        OP_CLONE,        // a slot is cloned into another, the source perhaps deleted
        OP_DELETE,       // a slot's tree is deleted
        OP_NEW,          // an empty slot gets a new tree
        OP_DROP_MANAGER, // a manager is deleted
        OP_NEW_MANAGER,  // a missing manager is made
        OP_FRAME,        // a slot steps, draws into a manager, and it renders
        OP_STEP_CHILD,   // a player of a slot's tree steps directly
        OP_TIME,         // SetTime or SetSpeed on a player of a slot's tree
        OP_PASS,         // what a manager's render pass does on each mesh
        OP_LOAD_WAITING, // a slot draws into every manager, then a load in its tree
        OP_RUN,          // a few whole frames of a slot into two managers
        OP_FRESH_CLONE,  // a slot steps, is cloned into another, and the clone draws before its first step
        OPERATIONS
    };

    Script()
    {
        sCurrent = this;
        mPreviousStop = setAssertStopHandler(&Script::stop);
        // The stops are counted; their trace lines would only slow the runs.
        mPreviousSink = setDebugSink(DebugSinkBinding{[](void*, const char*) {}, nullptr});
        for (unsigned m = 0; m < MANAGERS; ++m)
            NewManager(m);
        for (unsigned slot = 0; slot < SLOTS; ++slot) {
            mListeners[slot].react = &Script::reactTo;
            mListeners[slot].context = this;
        }
        NewPlayer(0);
    }
    ~Script()
    {
        for (unsigned slot = 0; slot < SLOTS; ++slot)
            DeletePlayer(slot);
        for (auto& manager : mManagers)
            manager.reset();
        setDebugSink(mPreviousSink);
        setAssertStopHandler(mPreviousStop);
        sCurrent = nullptr;
    }
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    void Run(const std::uint8_t* bytes, std::size_t size)
    {
        for (std::size_t i = 0; i + 1 < size && i < MAX_BYTES; i += 2)
            Apply(bytes[i], bytes[i + 1]);
    }

    void Apply(unsigned operation, unsigned arg)
    {
        const unsigned slot = arg % SLOTS;
        const unsigned rest = arg / SLOTS;
        MMotionPlayer* player = mPlayers[slot];
        switch (operation % OPERATIONS) {
        case OP_STEP: {
            static const float frames[] = {1.0f, 1.0f, 0.5f, 2.0f, 0.0f, -1.0f, -2.5f, 17.0f, 1e6f, -1e6f};
            if (player != nullptr)
                player->Progress(frames[rest % 10]);
            break;
        }
        case OP_DRAW:
            Draw(player, rest % MANAGERS);
            break;
        case OP_FLUSH:
            Flush(slot, (rest & 1u) != 0);
            break;
        case OP_LOAD:
            if (player != nullptr)
                loadInTree(*player, 1u + rest % (LOAD_KINDS - 1u));
            break;
        case OP_LISTEN: {
            const unsigned reaction = (rest >> 1) % REACTIONS;
            if ((rest & 1u) != 0)
                mListeners[slot].onSync = reaction;
            else
                mListeners[slot].onAction = reaction;
            break;
        }
        case OP_CLONE:
            Clone(slot, (slot + 1u + rest % (SLOTS - 1u)) % SLOTS);
            if ((rest & 2u) != 0)
                DeletePlayer(slot);
            break;
        case OP_DELETE:
            DeletePlayer(slot);
            break;
        case OP_NEW:
            if (player == nullptr)
                NewPlayer(slot);
            break;
        case OP_DROP_MANAGER:
            // A manager is not deleted from inside its own pass.
            if (mRendering[slot] == 0)
                mManagers[slot].reset();
            break;
        case OP_NEW_MANAGER:
            if (mManagers[slot] == nullptr)
                NewManager(slot);
            break;
        case OP_FRAME:
            Frame(slot, rest % MANAGERS);
            break;
        case OP_STEP_CHILD: {
            MMotionPlayer* child = player != nullptr ? treePlayer(*player, rest % TREE_PLAYERS) : nullptr;
            if (child != nullptr)
                child->Progress((rest & 8u) != 0 ? -1.0f : 1.0f);
            break;
        }
        case OP_TIME: {
            const unsigned which = rest % (TREE_PLAYERS + 1u);
            MMotionPlayer* target =
                player == nullptr ? nullptr : which == TREE_PLAYERS ? player : treePlayer(*player, which);
            static const float times[] = {0.0f, 2.5f, 100.0f, -5.0f, 1e9f};
            static const float speeds[] = {1.0f, 2.0f, -1.0f, 0.0f, 1e6f};
            const unsigned value = (rest / (TREE_PLAYERS + 1u)) % 10u;
            if (target != nullptr && value < 5u)
                target->SetTime(times[value]);
            else if (target != nullptr)
                target->SetSpeed(speeds[value - 5u]);
            break;
        }
        case OP_PASS:
            mPass[slot] = rest % 8u;
            break;
        case OP_LOAD_WAITING:
            if (player != nullptr) {
                for (unsigned m = 0; m < MANAGERS; ++m)
                    Draw(player, m);
                loadInTree(*player, 1u + rest % (LOAD_KINDS - 1u));
            }
            break;
        case OP_FRESH_CLONE:
            FreshClone(slot, (slot + 1u + rest % (SLOTS - 1u)) % SLOTS, (rest / 2u) % MANAGERS);
            break;
        default:
            for (unsigned frame = 0; frame < 3u; ++frame) {
                Frame(slot, rest % MANAGERS);
                Frame(slot, (rest + 1u) % MANAGERS);
            }
            break;
        }
    }

    // Failed assertions that the host's calls do not explain.
    unsigned faults() const { return mFaults; }
    // Failed assertions on the step of a tree with records still waiting.
    unsigned waitingStops() const { return mWaitingStops; }
    // Deletions of a tree from inside its own event dispatch.
    unsigned deletionsInDispatch() const { return mDeletionsInDispatch; }
    float readSum() const { return mManagers[0] != nullptr ? mManagers[0]->sum : 0.0f; }
    // Clones drawn before their first step that listed other records than
    // their sources, or linked outside their trees.
    unsigned freshCloneFaults() const { return mFreshCloneFaults; }
    // Clones compared so whose sources list masked and clipped records.
    unsigned freshClonesMaskedAndClipped() const { return mFreshClonesMaskedAndClipped; }

private:
    void NewPlayer(unsigned slot)
    {
        MMotionPlayer* player = new MMotionPlayer(&mResources, nullptr, motion::string("chara"));
        player->AddListener(&mListeners[slot]);
        player->Show();
        player->Play("top", 0);
        mPlayers[slot] = player;
    }
    void DeletePlayer(unsigned slot)
    {
        delete mPlayers[slot];
        mPlayers[slot] = nullptr;
    }
    void NewManager(unsigned m)
    {
        mManagers[m] = std::make_unique<ReadingHandler>();
        mManagers[m]->onMesh = &Script::onMesh;
        mManagers[m]->onMeshContext = &mPassContexts[m];
        mPassContexts[m] = PassContext{this, m};
    }
    void Draw(MMotionPlayer* player, unsigned m)
    {
        if (player != nullptr && mManagers[m] != nullptr)
            player->Draw(mManagers[m].get());
    }
    void Flush(unsigned m, bool discard)
    {
        if (mManagers[m] == nullptr)
            return;
        ++mRendering[m];
        mPassToAct[m] = true;
        if (discard)
            mManagers[m]->Discard();
        else
            mManagers[m]->Render();
        --mRendering[m];
    }
    void Frame(unsigned slot, unsigned m)
    {
        if (mPlayers[slot] == nullptr)
            return;
        mPlayers[slot]->Progress(1.0f);
        Draw(mPlayers[slot], m);
        Flush(m, false);
    }
    void Clone(unsigned from, unsigned to)
    {
        if (mPlayers[from] == nullptr || from == to)
            return;
        MMotionPlayer* clone = new MMotionPlayer(*mPlayers[from], nullptr, nullptr);
        DeletePlayer(to);
        mPlayers[to] = clone;
        clone->AddListener(&mListeners[to]);
    }
    // The source's list is that of its own last step, with no load by its
    // listener after it (a step that only starts a delayed play builds none).
    void FreshClone(unsigned from, unsigned to, unsigned m)
    {
        MMotionPlayer* source = mPlayers[from];
        if (source == nullptr || from == to)
            return;
        LoadingListener& listener = mListeners[from];
        const unsigned onAction = listener.onAction;
        const unsigned onSync = listener.onSync;
        listener.onAction = LOAD_NOTHING;
        listener.onSync = LOAD_NOTHING;
        for (int i = 0; i < 2 && source->Progress(1.0f); ++i) {
        }
        listener.onAction = onAction;
        listener.onSync = onSync;
        Clone(from, to);
        MMotionPlayer* clone = mPlayers[to];
        const std::vector<ListedRecord> listed = listedRecords(*source);
        if (listedRecords(*clone) != listed || !linkedWithin(*clone))
            ++mFreshCloneFaults;
        const auto masked = [](const ListedRecord& r) { return r.mask != -1; };
        const auto clipped = [](const ListedRecord& r) { return r.clipped; };
        if (std::any_of(listed.begin(), listed.end(), masked) && std::any_of(listed.begin(), listed.end(), clipped))
            ++mFreshClonesMaskedAndClipped;
        Draw(clone, m);
        Flush(m, false);
    }
    unsigned SlotOf(const MMotionPlayer* player) const
    {
        for (unsigned slot = 0; slot < SLOTS; ++slot) {
            if (mPlayers[slot] != nullptr && mPlayers[slot] == player)
                return slot;
        }
        return SLOTS;
    }

    // A listener's reaction to an event of player.
    static void reactTo(void* context, MMotionPlayer* player, unsigned reaction)
    {
        Script& script = *static_cast<Script*>(context);
        const unsigned slot = script.SlotOf(player);
        if (slot == SLOTS || script.mDepth >= 2)
            return;
        ++script.mDepth;
        switch (reaction) {
        case REACT_STEP:
            player->Progress(1.0f);
            break;
        case REACT_DRAW:
            script.Draw(player, slot % MANAGERS);
            break;
        case REACT_FLUSH:
            script.Flush((slot + 1u) % MANAGERS, false);
            break;
        case REACT_CLONE:
            script.Clone(slot, (slot + 1u) % SLOTS);
            break;
        case REACT_DELETE:
            ++script.mDeletionsInDispatch;
            script.DeletePlayer(slot);
            break;
        default:
            break;
        }
        --script.mDepth;
    }

    // What a render pass does at its first mesh: nothing, draw a slot into
    // any manager, render or discard another manager or its own, or clone a
    // slot (the clone then goes). The trees it draws do not change until its
    // Flush returns.
    struct PassContext {
        Script* script = nullptr;
        unsigned manager = 0;
    };
    static void onMesh(void* context)
    {
        const PassContext& pass = *static_cast<PassContext*>(context);
        Script& script = *pass.script;
        const unsigned action = script.mPass[pass.manager];
        if (action == 0 || !script.mPassToAct[pass.manager] || script.mDepth >= 2)
            return;
        script.mPassToAct[pass.manager] = false;
        ++script.mDepth;
        const unsigned target = action % 3u;
        switch (action >> 1) {
        case 0:
            script.Draw(script.mPlayers[target], (pass.manager + action) % MANAGERS);
            break;
        case 1:
            script.Flush((pass.manager + 1u + action % 2u) % MANAGERS, (action & 1u) != 0);
            break;
        case 2:
            script.Flush(pass.manager, false);
            break;
        default:
            if (script.mPlayers[target] != nullptr)
                delete new MMotionPlayer(*script.mPlayers[target], nullptr, nullptr);
            break;
        }
        --script.mDepth;
    }

    static void stop(const char*, int, const char*, const char* expression)
    {
        Script* script = sCurrent;
        if (script == nullptr)
            return;
        if (expression != nullptr && std::strstr(expression, "readyToDraw") != nullptr)
            ++script->mWaitingStops;
        else
            ++script->mFaults;
    }

    // The archive is opened once: the script never changes it.
    struct Archive {
        Archive() : object(sceneArchive(), nullptr) {}
        KVDObject object;
    };
    static KVDObject* archive()
    {
        static Archive opened;
        return &opened.object;
    }

    static inline Script* sCurrent = nullptr;
    AssertStopHandler mPreviousStop = nullptr;
    DebugSinkBinding mPreviousSink{nullptr, nullptr};
    struct Resources : PlainResources {
        Resources() { RegisterArchive(archive()); }
    } mResources;
    std::unique_ptr<ReadingHandler> mManagers[MANAGERS];
    PassContext mPassContexts[MANAGERS];
    unsigned mPass[MANAGERS] = {0, 0, 0};
    unsigned mRendering[MANAGERS] = {0, 0, 0};
    bool mPassToAct[MANAGERS] = {false, false, false};
    MMotionPlayer* mPlayers[SLOTS] = {nullptr, nullptr, nullptr};
    LoadingListener mListeners[SLOTS];
    unsigned mDepth = 0;
    unsigned mFaults = 0;
    unsigned mWaitingStops = 0;
    unsigned mDeletionsInDispatch = 0;
    unsigned mFreshCloneFaults = 0;
    unsigned mFreshClonesMaskedAndClipped = 0;
};

} // namespace lifetime
