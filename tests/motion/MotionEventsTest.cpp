#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MotionPlayerFixture.h"

namespace {

// Records what reaches it; may raise one more event while it is called.
class RecordingListener : public MMotionPlayer::Listener {
public:
    void OnAction(MMotionPlayer* player, const char* label, const char* action) override
    {
        seen.push_back(std::string("action ") + label + " " + action);
        if (raise) {
            raise = false;
            player->QueueSync();
        }
    }
    void OnSync(MMotionPlayer*) override { seen.push_back("sync"); }

    std::vector<std::string> seen;
    bool raise = false;
};

TEST(MotionEvents, QueueMovesUpFromChildrenAndDispatchesInOrder)
{
    ArchiveBuilder builder;
    builder.motion("chara", "idle", 10.0f).layer("arm", LAYER_TYPE_MOTION);
    auto archive = openArchive(builder.image());
    StubResourceManager manager;
    PlayerPtr player = makePlayer(manager);
    player->LoadMotionTree(motionOf(*archive, "chara", "idle"));
    MMotionPlayer* child = player->GetMotion(1);

    RecordingListener listener;
    player->AddListener(&listener);
    player->AddListener(&listener);
    RecordingListener other;
    player->RemoveListener(&other);

    player->QueueLayerAction(1, "wave");
    child->QueueLayerAction(0, "start");
    child->QueueSync();
    player->MoveChildEvents(child);
    EXPECT_FALSE(child->HasQueuedEvents());
    listener.raise = true;
    player->DispatchEvents();
    // The child's events come first; the one raised while dispatching waits.
    EXPECT_EQ(listener.seen, (std::vector<std::string>{"action  start", "sync", "action arm wave"}));
    EXPECT_TRUE(player->HasQueuedEvents());
    player->DispatchEvents();
    EXPECT_EQ(listener.seen.back(), "sync");
    EXPECT_EQ(listener.seen.size(), 4u);

    player->RemoveListener(&listener);
    player->QueueAction("", "lost");
    player->DispatchEvents();
    EXPECT_FALSE(player->HasQueuedEvents());
    EXPECT_EQ(listener.seen.size(), 4u);
}

} // namespace

namespace {

// Removes a listener, or adds one, from inside its callback.
class Meddler : public MMotionPlayer::Listener {
public:
    void OnSync(MMotionPlayer* player) override
    {
        ++calls;
        if (remove != nullptr)
            player->RemoveListener(remove);
        if (add != nullptr)
            player->AddListener(add);
        remove = nullptr;
        add = nullptr;
    }

    int calls = 0;
    MMotionPlayer::Listener* remove = nullptr;
    MMotionPlayer::Listener* add = nullptr;
};

TEST(MotionEvents, ListenersRemovedOrAddedWhileCalled)
{
    StubResourceManager manager;
    PlayerPtr player = makePlayer(manager);
    Meddler self;
    Meddler after;
    Meddler removed;
    Meddler added;
    player->AddListener(&self);
    player->AddListener(&after);
    player->AddListener(&removed);
    // The first removes itself and adds a fourth, the second removes the
    // third: the second is still called, the third no more, the fourth
    // from the next dispatch.
    self.remove = &self;
    self.add = &added;
    after.remove = &removed;
    player->QueueSync();
    player->QueueSync();
    player->DispatchEvents();
    EXPECT_EQ(self.calls, 1);
    EXPECT_EQ(after.calls, 2);
    EXPECT_EQ(removed.calls, 0);
    EXPECT_EQ(added.calls, 0);

    player->QueueSync();
    player->DispatchEvents();
    EXPECT_EQ(after.calls, 3);
    EXPECT_EQ(added.calls, 1);
    EXPECT_EQ(self.calls, 1);
}

} // namespace
