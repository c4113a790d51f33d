// A player tree whose draw records many lists can name, and a script of host
// operations on it read from bytes: for the randomized lifetime test and its
// fuzz target. The tree (motion "top"):
//
//   1 comp    stencil composite (stencilType 5) that lists "holder"
//   2 masked  object masked by comp
//   3 holder  motion layer playing "leaf"
//   4 m5      motion layer with stencilType 5 playing "leaf"
//   5 under   object masked by m5
//   6 joiner  motion layer playing "mid", whose join-target motion layer
//             "inner", inside the clip layer "frame", plays "leaf"
//
// "leaf" raises an action and a sync event. Two player slots, two render
// managers that run the render pass and read every mesh it hands them, and a
// listener per player that loads a player of the tree on an event.
#pragma once

#include <cstddef>
#include <cstdint>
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
    MotionBuilder& mid = b.motion("chara", "mid", 4.0f, 0.0f);
    LayerBuilder& frame = mid.layer("frame", LAYER_TYPE_CLIP).transformOrder(0, 3, 2, 1);
    frame.keyframe(0.0f, 2);
    frame.keyframe(4.0f, 2);
    LayerBuilder& inner = still(frame.child("inner", LAYER_TYPE_MOTION), 4.0f, "chara", "leaf");
    inner.node()["joinTarget"] = true;
    still(mid.layer("spot", LAYER_TYPE_OBJECT), 4.0f, "face", "body");
    mid.priority(0.0f, {0, 1, 2}).priority(4.0f, {0, 1, 2});
    MotionBuilder& top = b.motion("chara", "top", 6.0f, 0.0f);
    LayerBuilder& comp = still(top.layer("comp", LAYER_TYPE_STENCIL_COMPOSITE), 6.0f, "face", "body");
    comp.node()["stencilType"] = 5;
    comp.node()["stencilCompositeMaskLayerList"] = textArray({"holder"});
    still(comp.child("masked", LAYER_TYPE_OBJECT), 6.0f, "face", "body");
    still(top.layer("holder", LAYER_TYPE_MOTION), 6.0f, "chara", "leaf");
    LayerBuilder& m5 = still(top.layer("m5", LAYER_TYPE_MOTION), 6.0f, "chara", "leaf");
    m5.node()["stencilType"] = 5;
    still(m5.child("under", LAYER_TYPE_OBJECT), 6.0f, "face", "body");
    still(top.layer("joiner", LAYER_TYPE_MOTION), 6.0f, "chara", "mid");
    top.priority(0.0f, {0, 1, 2, 3, 4, 5}).priority(6.0f, {0, 1, 2, 3, 4, 5});
    return b.image();
}

inline const std::vector<unsigned char>& sceneArchive()
{
    static const std::vector<unsigned char> image = buildSceneArchive();
    return image;
}

// Runs the render pass and reads every point of every mesh it draws, so
// that a freed record or mesh is touched where a real back end would.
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
    }
    bool GetMaskRegionClipping() override { return true; }
    bool GetTranslucentEmbedPass() override { return false; }

    float sum = 0.0f;
    unsigned meshes = 0;

protected:
    void ApplyClipRect(const Rect&) override {}
};

// What a listener does with the events of its player's tree.
enum ListenerLoad : unsigned {
    LOAD_NOTHING,
    LOAD_TOP,        // the top player starts "top" again
    LOAD_HOLDER,     // the composite's member child plays "other"
    LOAD_MASK_CHILD, // the stencilType 5 layer's child plays "other"
    LOAD_JOIN,       // the joiner child plays "mid" with the join flag
    LOAD_GRANDCHILD, // the joiner's grandchild plays "other"
    LOAD_KINDS
};

// The child players of the top player: holder, m5, joiner; then the
// joiner's child while the joiner's "inner" layer holds it.
inline MMotionPlayer* treePlayer(MMotionPlayer& top, unsigned which)
{
    MMotionPlayer::PlayerList children;
    top.GetChildPlayers(children);
    if (which < 3)
        return which < children.size() ? children[which] : nullptr;
    if (children.size() < 3)
        return nullptr;
    MMotionPlayer::PlayerList grandchildren;
    children[2]->GetChildPlayers(grandchildren);
    return grandchildren.empty() ? nullptr : grandchildren[0];
}

inline void loadInTree(MMotionPlayer& top, unsigned kind)
{
    MMotionPlayer* target = nullptr;
    switch (kind) {
    case LOAD_TOP:
        top.Play("top", PLAY_FLAG_RESTART);
        break;
    case LOAD_HOLDER:
        if ((target = treePlayer(top, 0)) != nullptr)
            target->Play("other", PLAY_FLAG_RESTART);
        break;
    case LOAD_MASK_CHILD:
        if ((target = treePlayer(top, 1)) != nullptr)
            target->Play("other", PLAY_FLAG_RESTART);
        break;
    case LOAD_JOIN:
        if ((target = treePlayer(top, 2)) != nullptr)
            target->Play("mid", PLAY_FLAG_RESTART | PLAY_FLAG_JOIN);
        break;
    case LOAD_GRANDCHILD:
        if ((target = treePlayer(top, 3)) != nullptr)
            target->Play("other", PLAY_FLAG_RESTART);
        break;
    default:
        break;
    }
}

class LoadingListener : public MMotionPlayer::Listener {
public:
    void OnAction(MMotionPlayer* player, const char*, const char*) override { loadInTree(*player, onAction); }
    void OnSync(MMotionPlayer* player) override { loadInTree(*player, onSync); }

    unsigned onAction = LOAD_NOTHING;
    unsigned onSync = LOAD_NOTHING;
};

// The script: each operation is one byte (its kind in the low nibble, its
// argument in the high one). A failed assertion is counted; the only one a
// host may cause here is the step of a tree whose records still wait in a
// render manager (a frame drawn but not flushed), and any other is a fault.
class Script {
public:
    static constexpr std::size_t MAX_OPERATIONS = 192;

    Script()
    {
        sCurrent = this;
        mPreviousStop = setAssertStopHandler(&Script::stop);
        // The stops are counted; their trace lines would only slow the runs.
        mPreviousSink = setDebugSink(DebugSinkBinding{[](void*, const char*) {}, nullptr});
        mArchive = std::make_unique<KVDObject>(sceneArchive(), nullptr);
        mResources.RegisterArchive(mArchive.get());
        for (auto& manager : mManagers)
            manager = std::make_unique<ReadingHandler>();
        NewPlayer(0);
    }
    ~Script()
    {
        for (unsigned slot = 0; slot < 2; ++slot)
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
        for (std::size_t i = 0; i < size && i < MAX_OPERATIONS; ++i)
            Apply(bytes[i]);
    }

    void Apply(std::uint8_t byte)
    {
        const unsigned arg = byte >> 4;
        const unsigned slot = arg & 1u;
        const unsigned other = (arg >> 1) & 1u;
        MMotionPlayer* player = mPlayers[slot];
        switch (byte & 0xFu) {
        case 0:
        case 1:
            if (player != nullptr) {
                static const float frames[] = {1.0f, 0.5f, 2.0f, 0.0f};
                mStepping = player;
                mSteppingMayStop = IsWaiting(player);
                player->Progress(frames[arg >> 2]);
                mStepping = nullptr;
            }
            break;
        case 2:
        case 3:
            if (player != nullptr && mManagers[other] != nullptr) {
                if (!player->GetDrawList().empty())
                    mWaiting[other][slot] = true;
                player->Draw(mManagers[other].get());
            }
            break;
        case 4:
            if (mManagers[other] != nullptr) {
                if ((arg & 4u) != 0)
                    mManagers[other]->Discard();
                else
                    mManagers[other]->Render();
                mWaiting[other][0] = mWaiting[other][1] = false;
            }
            break;
        case 5:
            if (player != nullptr)
                loadInTree(*player, (arg >> 1) % LOAD_KINDS == LOAD_NOTHING ? LOAD_TOP : (arg >> 1) % LOAD_KINDS);
            break;
        case 6:
            mListeners[slot].onAction = (arg >> 1) % LOAD_KINDS;
            break;
        case 7:
            mListeners[slot].onSync = (arg >> 1) % LOAD_KINDS;
            break;
        case 8:
            if (player != nullptr) {
                DeletePlayer(slot ^ 1u);
                mPlayers[slot ^ 1u] = new MMotionPlayer(*player, nullptr, nullptr);
                mPlayers[slot ^ 1u]->AddListener(&mListeners[slot ^ 1u]);
            }
            break;
        case 9:
            DeletePlayer(slot);
            break;
        case 10:
            if (player == nullptr)
                NewPlayer(slot);
            break;
        case 11:
            mManagers[other].reset();
            mWaiting[other][0] = mWaiting[other][1] = false;
            break;
        case 12:
            if (mManagers[other] == nullptr)
                mManagers[other] = std::make_unique<ReadingHandler>();
            break;
        default:
            // A whole frame: step, draw and flush.
            if (player != nullptr && mManagers[other] != nullptr) {
                Apply(static_cast<std::uint8_t>(slot << 4));
                Apply(static_cast<std::uint8_t>(2u | (slot << 4) | (other << 5)));
                Apply(static_cast<std::uint8_t>(4u | (other << 5)));
            }
            break;
        }
    }

    // Failed assertions that the host's calls do not explain.
    unsigned faults() const { return mFaults; }
    // Failed assertions on the step of a tree with records still waiting.
    unsigned waitingStops() const { return mWaitingStops; }
    float readSum() const { return mManagers[0] != nullptr ? mManagers[0]->sum : 0.0f; }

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
        mWaiting[0][slot] = mWaiting[1][slot] = false;
    }
    bool IsWaiting(const MMotionPlayer* player) const
    {
        const unsigned slot = player == mPlayers[0] ? 0u : 1u;
        return mWaiting[0][slot] || mWaiting[1][slot];
    }
    static void stop(const char*, int, const char*, const char*)
    {
        Script* script = sCurrent;
        if (script == nullptr)
            return;
        if (script->mStepping != nullptr && script->mSteppingMayStop)
            ++script->mWaitingStops;
        else
            ++script->mFaults;
    }

    static inline Script* sCurrent = nullptr;
    AssertStopHandler mPreviousStop = nullptr;
    DebugSinkBinding mPreviousSink{nullptr, nullptr};
    std::unique_ptr<KVDObject> mArchive;
    PlainResources mResources;
    std::unique_ptr<ReadingHandler> mManagers[2];
    MMotionPlayer* mPlayers[2] = {nullptr, nullptr};
    LoadingListener mListeners[2];
    // mWaiting[manager][slot]: the slot's tree was drawn into the manager
    // since its last flush.
    bool mWaiting[2][2] = {{false, false}, {false, false}};
    MMotionPlayer* mStepping = nullptr;
    bool mSteppingMayStop = false;
    unsigned mFaults = 0;
    unsigned mWaitingStops = 0;
};

} // namespace lifetime
