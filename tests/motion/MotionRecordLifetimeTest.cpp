// Draw records and every list that can name them: mask groups and
// composites of the render pass, several render managers, players carried by
// pending join records, clones, listeners and delayed plays. Run under
// AddressSanitizer, a record read or written after it was freed stops the
// test.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "MotionPlayerFixture.h"
#include "core/MotionRenderer/MMotionRenderManager.h"
#include "foundation/MemoryHooks.h"
#include "support/RecordLifetimeScript.h"
#include "support/TraceCapture.h"

namespace {

using lifetime::ReadingHandler;
using lifetime::treePlayer;
using DrawFrameInfo = MMotionPlayer::DrawFrameInfo;

enum Child : unsigned { HOLDER = 0, MASK_CHILD = 1, JOINER = 2 };

// The scene tree on "top", stepped once: its draw list is built.
struct Scene {
    Scene()
    {
        archive = openArchive(lifetime::sceneArchive());
        resources.RegisterArchive(archive.get());
        top.reset(new MMotionPlayer(&resources, nullptr, motion::string("chara")));
        top->Show();
        top->Play("top", 0);
        top->Progress(1.0f);
    }
    // The record of a layer of the top player by index (1 comp, 4 m5).
    const DrawFrameInfo& record(int index) const { return *top->GetLayers()[index].drawFrameInfo; }

    std::unique_ptr<KVDObject> archive;
    PlainResources resources;
    PlayerPtr top;
};

// The layer ids of a player's drawn layers, ascending.
std::vector<int> drawnIds(MMotionPlayer& player)
{
    std::vector<int> ids;
    for (const MMotionPlayer::LayerInfo& layer : player.GetLayers()) {
        if (layer.drawFrameInfo != nullptr)
            ids.push_back(layer.layerId);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The layer ids of the records from first on, ascending.
std::vector<int> idsOf(const MotionVector<DrawFrameInfo*>& records, std::size_t first)
{
    std::vector<int> ids;
    for (std::size_t i = first; i < records.size(); ++i)
        ids.push_back(records[i]->layerId);
    std::sort(ids.begin(), ids.end());
    return ids;
}

class LoadOnEvents : public MMotionPlayer::Listener {
public:
    explicit LoadOnEvents(unsigned kind) : mKind(kind) {}
    void OnAction(MMotionPlayer* player, const char*, const char*) override { lifetime::loadInTree(*player, mKind); }
    void OnSync(MMotionPlayer* player) override { lifetime::loadInTree(*player, mKind); }

private:
    unsigned mKind;
};

TEST(MotionRecordLifetime, AMaskingChildLoadedBeforeTheFrameIsDrawnLeavesTheMaskNoFreedRecord)
{
    // The composite's member child and the stencilType 5 layer's child, each
    // loaded by the host after the step, by the host between Draw and Flush,
    // and by a listener on the child's own action (dispatched after the
    // list is built). The pass then draws the masks; the next step gathers
    // the new child's records.
    struct Case {
        unsigned load;
        unsigned child;
        int maskLayer;
        const char* when;
    };
    const Case cases[] = {
        {lifetime::LOAD_HOLDER, HOLDER, 1, "step"},     {lifetime::LOAD_HOLDER, HOLDER, 1, "draw"},
        {lifetime::LOAD_HOLDER, HOLDER, 1, "event"},    {lifetime::LOAD_MASK_CHILD, MASK_CHILD, 4, "step"},
        {lifetime::LOAD_MASK_CHILD, MASK_CHILD, 4, "draw"}, {lifetime::LOAD_MASK_CHILD, MASK_CHILD, 4, "event"},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.when) + " " + std::to_string(c.child);
        Scene scene;
        LoadOnEvents listener(c.load);
        ReadingHandler manager;
        const std::vector<int> before = drawnIds(*treePlayer(*scene.top, c.child));
        // The composite's first member is its own record.
        const std::size_t own = c.maskLayer == 1 ? 1u : 0u;
        ASSERT_EQ(idsOf(scene.record(c.maskLayer).children, own), before) << name;
        if (std::string(c.when) == "event") {
            // "leaf" raises its action at time 1.
            scene.top->AddListener(&listener);
            scene.top->Progress(1.0f);
        } else if (std::string(c.when) == "step") {
            scene.top->Progress(1.0f);
            lifetime::loadInTree(*scene.top, c.load);
        } else {
            scene.top->Progress(1.0f);
        }
        scene.top->Draw(&manager);
        if (std::string(c.when) == "draw")
            lifetime::loadInTree(*scene.top, c.load);
        manager.Render();
        EXPECT_GT(manager.meshes, 0u) << name;

        scene.top->RemoveListener(&listener);
        scene.top->Progress(1.0f);
        const std::vector<int> after = drawnIds(*treePlayer(*scene.top, c.child));
        EXPECT_NE(after, before) << name << ": the child was loaded";
        EXPECT_EQ(idsOf(scene.record(c.maskLayer).children, own), after) << name;
        scene.top->Draw(&manager);
        manager.Render();
    }
}

TEST(MotionRecordLifetime, EveryRenderManagerHoldingATreeLetsGoOfItsFreedRecords)
{
    // Drawn into two managers, then loaded (the whole tree or one child) or
    // deleted: neither manager keeps a freed record, and each draws what is
    // left.
    for (int change = 0; change < 3; ++change) {
        Scene scene;
        ReadingHandler a;
        ReadingHandler b;
        const std::size_t drawn = scene.top->GetDrawList().size();
        scene.top->Draw(&a);
        scene.top->Draw(&b);
        const DrawFrameInfo* first = scene.top->GetDrawList()[0];
        a.Flush();
        EXPECT_TRUE(first->readyToDraw) << "still waiting in the second manager";
        const unsigned meshes = a.meshes;
        scene.top->Draw(&a);
        const std::size_t childRecords = drawnIds(*treePlayer(*scene.top, HOLDER)).size();
        if (change == 0)
            scene.top->Play("top", PLAY_FLAG_RESTART);
        else if (change == 1)
            lifetime::loadInTree(*scene.top, lifetime::LOAD_HOLDER);
        else
            scene.top.reset();
        const std::size_t left = change == 1 ? drawn - childRecords : 0u;
        EXPECT_EQ(a.GetDrawList().size(), left) << change;
        EXPECT_EQ(b.GetDrawList().size(), left) << change;
        a.Render();
        b.Render();
        EXPECT_EQ(a.meshes > meshes, left != 0) << change;
        EXPECT_EQ(b.meshes, a.meshes - meshes) << change;
        if (scene.top != nullptr) {
            scene.top->Progress(1.0f);
            scene.top->Draw(&b);
        }
    }
}

TEST(MotionRecordLifetime, AGrandchildCarriedByAPendingJoinLeavesNoListWhenItsTreeGoes)
{
    // The joiner child plays with the join flag: its own child, clipped by
    // the clip layer that the load frees, moves into the join record. The
    // frame is then flushed as it is, or the top player is loaded or deleted
    // before the record is consumed; the records the grandchild drew are
    // named by the manager or by the top player's list, drawn afterwards.
    enum Change { FLUSH, LOAD_DRAWN, LOAD_UNDRAWN, DELETE };
    for (int change : {FLUSH, LOAD_DRAWN, LOAD_UNDRAWN, DELETE}) {
        Scene scene;
        ReadingHandler manager;
        MMotionPlayer* grandchild = treePlayer(*scene.top, 3);
        ASSERT_NE(grandchild, nullptr);
        ASSERT_NE(grandchild->GetDrawFrameInfos()[0].clipRect, nullptr);
        if (change != LOAD_UNDRAWN)
            scene.top->Draw(&manager);
        lifetime::loadInTree(*scene.top, lifetime::LOAD_JOIN);
        const MMotionPlayer::JoinFrameInfo* join =
            treePlayer(*scene.top, JOINER)->GetJoinFrames().Lookup({"frame", "inner"});
        ASSERT_NE(join, nullptr);
        ASSERT_EQ(join->child, grandchild);
        if (change == DELETE) {
            scene.top.reset();
        } else if (change != FLUSH) {
            scene.top->Play("top", PLAY_FLAG_RESTART);
            EXPECT_TRUE(scene.top->GetDrawList().empty()) << change;
            scene.top->Draw(&manager);
        }
        EXPECT_EQ(manager.GetDrawList().empty(), change != FLUSH) << change;
        manager.Render();
        if (scene.top != nullptr) {
            scene.top->Progress(1.0f);
            scene.top->Draw(&manager);
            manager.Render();
            EXPECT_GT(manager.meshes, 0u) << change;
        }
    }
}

TEST(MotionRecordLifetime, ACloneTakenBetweenDrawAndFlushStartsWithNothingWaiting)
{
    Scene scene;
    ReadingHandler manager;
    scene.top->Draw(&manager);
    TraceCapture trace;
    PlayerPtr clone(new MMotionPlayer(*scene.top, nullptr, nullptr));
    for (const DrawFrameInfo& record : clone->GetDrawFrameInfos())
        EXPECT_FALSE(record.readyToDraw);
    clone->Progress(1.0f);
    EXPECT_TRUE(trace.stops().empty());
    EXPECT_FALSE(clone->GetDrawList().empty());
    manager.Render();
    clone->Draw(&manager);
    manager.Render();
}

// Whether a link of a layer of player names something of the tree under top.
bool linksWithin(const MMotionPlayer& player, const MMotionPlayer& top)
{
    MMotionPlayer::PlayerList tree;
    tree.push_back(const_cast<MMotionPlayer*>(&top));
    const_cast<MMotionPlayer&>(top).GetAllChildPlayers(tree);
    const auto inTree = [&tree](const void* link) {
        if (link == nullptr)
            return true;
        for (const MMotionPlayer* member : tree) {
            const auto& layers = member->GetLayers();
            const auto* first = reinterpret_cast<const char*>(layers.data());
            const auto* end = reinterpret_cast<const char*>(layers.data() + layers.size());
            if (link >= first && link < end)
                return true;
            for (const MMotionPlayer::LayerInfo& layer : layers) {
                if (layer.typeData != nullptr && layer.type == LAYER_TYPE_CLIP &&
                    link == &static_cast<const MMotionPlayer::ClipPayload*>(layer.typeData)->rect)
                    return true;
            }
        }
        return false;
    };
    for (const MMotionPlayer::LayerInfo& layer : player.GetLayers()) {
        if (!inTree(layer.maskLayer) || !inTree(layer.clipRect) || !inTree(layer.meshChainTarget))
            return false;
    }
    return true;
}

TEST(MotionRecordLifetime, NoLayerOfACloneOrOfACarriedPlayerLinksIntoAnotherTree)
{
    // The masked veil's grandchild links, through its root layer, to the
    // top player's masking mesh layer and to its parent's clip; each clone
    // of the tree, and each player a join carries out of its layers, must
    // link to nothing outside its own tree. The source then goes (or the
    // carried player's old layers do), and the players are stepped
    // directly, drawn and flushed.
    Scene scene;
    // Until the first particle is out.
    for (int i = 0; i < 8; ++i)
        scene.top->Progress(1.0f);
    MMotionPlayer* sourceGrandchild = treePlayer(*scene.top, lifetime::TREE_VEIL_GRANDCHILD);
    ASSERT_NE(sourceGrandchild, nullptr);
    const MMotionPlayer::LayerInfo& sourceRoot = sourceGrandchild->GetLayers()[0];
    ASSERT_NE(sourceRoot.maskLayer, nullptr);
    ASSERT_NE(sourceRoot.clipRect, nullptr);
    ASSERT_NE(sourceRoot.meshChainTarget, nullptr);
    ASSERT_NE(treePlayer(*scene.top, lifetime::TREE_PARTICLE), nullptr);

    PlayerPtr clone(new MMotionPlayer(*scene.top, nullptr, nullptr));
    for (unsigned which = 0; which < lifetime::TREE_PLAYERS; ++which) {
        MMotionPlayer* player = treePlayer(*clone, which);
        ASSERT_NE(player, nullptr) << which;
        EXPECT_TRUE(linksWithin(*player, *clone)) << which;
    }
    scene.top.reset();
    ReadingHandler manager;
    for (unsigned which = 0; which < lifetime::TREE_PLAYERS; ++which) {
        treePlayer(*clone, which)->Progress(1.0f);
        clone->Draw(&manager);
        manager.Render();
    }
    clone->Progress(1.0f);
    EXPECT_TRUE(linksWithin(*treePlayer(*clone, lifetime::TREE_VEIL_GRANDCHILD), *clone));
    EXPECT_NE(treePlayer(*clone, lifetime::TREE_VEIL_GRANDCHILD)->GetLayers()[0].maskLayer, nullptr)
        << "the clone's own step links the grandchild again";

    // A join carries the grandchild out of the veil child's layers, which
    // the load frees: stepped directly before the join is consumed, it
    // links to none of them.
    MMotionPlayer* carried = treePlayer(*clone, lifetime::TREE_VEIL_GRANDCHILD);
    lifetime::loadInTree(*clone, lifetime::LOAD_VEIL_JOIN);
    EXPECT_TRUE(linksWithin(*carried, *clone));
    carried->Progress(1.0f);
    clone->Draw(&manager);
    manager.Render();
    clone->Progress(1.0f);
    clone->Draw(&manager);
    manager.Render();
}

TEST(MotionRecordLifetime, RecordsAppendedFromAnyListAreWithdrawnWhenTheirLayersGo)
{
    // The top player's list handed to the manager directly, not through
    // Draw: deleting the tree, or loading it (and stepping), leaves the
    // manager no record of the old layers.
    enum Change { DELETE, LOAD, LOAD_AND_STEP };
    for (int change : {DELETE, LOAD, LOAD_AND_STEP}) {
        Scene scene;
        ReadingHandler manager;
        ASSERT_FALSE(scene.top->GetDrawList().empty());
        manager.Append(scene.top->GetDrawList());
        if (change == DELETE) {
            scene.top.reset();
        } else {
            scene.top->Play("top", PLAY_FLAG_RESTART);
            if (change == LOAD_AND_STEP)
                scene.top->Progress(1.0f);
        }
        EXPECT_TRUE(manager.GetDrawList().empty()) << change;
        manager.Render();
    }
}

// Deletes the player from inside its dispatch, once its turn comes.
class DeletingListener : public MMotionPlayer::Listener {
public:
    DeletingListener(PlayerPtr& player, bool onSync, bool stepFirst)
        : mPlayer(player), mOnSync(onSync), mStepFirst(stepFirst)
    {
    }
    void OnAction(MMotionPlayer* player, const char*, const char*) override
    {
        if (!mOnSync)
            Act(player);
    }
    void OnSync(MMotionPlayer* player) override
    {
        if (mOnSync)
            Act(player);
    }
    unsigned deletions = 0;

private:
    void Act(MMotionPlayer* player)
    {
        if (player != mPlayer.get())
            return;
        if (mStepFirst) {
            // A nested dispatch, whose own events go out before the deletion.
            mStepFirst = false;
            player->Progress(1.0f);
            if (mPlayer == nullptr)
                return;
        }
        ++deletions;
        mPlayer.reset();
    }
    PlayerPtr& mPlayer;
    bool mOnSync;
    bool mStepFirst;
};

// Counts the calls it gets after the deleting listener has deleted.
class LateListener : public MMotionPlayer::Listener {
public:
    explicit LateListener(const DeletingListener& deleting) : mDeleting(deleting) {}
    void OnAction(MMotionPlayer*, const char*, const char*) override { Heard(); }
    void OnSync(MMotionPlayer*) override { Heard(); }
    unsigned calls = 0;
    unsigned late = 0;

private:
    void Heard()
    {
        ++calls;
        if (mDeleting.deletions != 0)
            ++late;
    }
    const DeletingListener& mDeleting;
};

TEST(MotionRecordLifetime, AListenerMayDeleteItsPlayerFromInsideTheDispatch)
{
    // The tree raises several actions in one step (from holder, m5, the
    // joiner's and the veil's grandchildren) and, later, several syncs. The
    // first listener deletes the top player on the first of them, directly
    // or after stepping it from inside the callback: the dispatch ends
    // there, and the listener after it hears nothing more.
    struct Case {
        bool onSync;
        bool stepFirst;
    };
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        const std::string name = std::string(c.onSync ? "sync" : "action") + (c.stepFirst ? " after a step" : "");
        Scene scene;
        DeletingListener deleting(scene.top, c.onSync, c.stepFirst);
        LateListener after(deleting);
        scene.top->AddListener(&deleting);
        scene.top->AddListener(&after);
        for (int frame = 0; frame < 8 && scene.top != nullptr; ++frame)
            scene.top->Progress(1.0f);
        EXPECT_EQ(scene.top, nullptr) << name;
        EXPECT_EQ(deleting.deletions, 1u) << name;
        EXPECT_EQ(after.late, 0u) << name;
        EXPECT_EQ(after.calls > 0u, c.onSync) << name << ": the actions come before the first sync";
    }
}

TEST(MotionRecordLifetime, ReleasedRecordsGoBackWhileEveryStepOnlyStartsADelayedPlay)
{
    // Every frame plays the tree again with the delay-only flag: each Progress
    // only starts the play, and the records of the tree it replaces must not
    // pile up. Counted in live blocks of the allocation table.
    Scene scene;
    const auto frame = [&scene] {
        scene.top->Play("top", PLAY_FLAG_RESTART | PLAY_FLAG_DELAY_ONLY);
        EXPECT_TRUE(scene.top->Progress(1.0f));
    };
    for (int i = 0; i < 4; ++i)
        frame();
    const std::size_t live = liveHookBlocks();
    for (int i = 0; i < 200; ++i)
        frame();
    EXPECT_LE(liveHookBlocks(), live);
    scene.top->Progress(1.0f);
    EXPECT_FALSE(scene.top->GetDrawList().empty());
}

TEST(MotionRecordLifetime, RandomInterleavingsOfHostOperationsOnTreesManagersAndListeners)
{
    // Seeded scripts over three player slots and three managers (see
    // RecordLifetimeScript.h). The only assertion a script may raise is the
    // step of a tree drawn but not flushed, and a clone drawn before its
    // first step lists what its source lists; the totals show that the
    // scripts reach the routes they are meant to.
    std::mt19937 random(20261214u);
    unsigned waitingStops = 0;
    unsigned deletionsInDispatch = 0;
    unsigned freshClonesMaskedAndClipped = 0;
    for (int run = 0; run < 400; ++run) {
        std::vector<std::uint8_t> bytes(lifetime::Script::MAX_BYTES);
        for (std::uint8_t& byte : bytes)
            byte = static_cast<std::uint8_t>(random());
        lifetime::Script script;
        script.Run(bytes.data(), bytes.size());
        EXPECT_EQ(script.faults(), 0u) << run;
        EXPECT_EQ(script.freshCloneFaults(), 0u) << run;
        waitingStops += script.waitingStops();
        deletionsInDispatch += script.deletionsInDispatch();
        freshClonesMaskedAndClipped += script.freshClonesMaskedAndClipped();
    }
    EXPECT_GT(waitingStops, 0u) << "the scripts step trees that still wait";
    EXPECT_GT(deletionsInDispatch, 0u) << "listeners delete their trees";
    EXPECT_GT(freshClonesMaskedAndClipped, 0u) << "fresh clones of trees with masked and clipped records are drawn";
}

} // namespace
