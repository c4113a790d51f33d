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
