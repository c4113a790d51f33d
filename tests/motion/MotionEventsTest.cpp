#include <gtest/gtest.h>
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <new>
#include <random>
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
    MotionBuilder& idle = builder.motion("chara", "idle", 10.0f);
    idle.layer("arm", LAYER_TYPE_MOTION);
    idle.layer("leg", LAYER_TYPE_MOTION);
    auto archive = openArchive(builder.image());
    StubResourceManager manager;
    PlayerPtr player = makePlayer(manager);
    player->LoadMotionTree(motionOf(*archive, "chara", "idle"));
    MMotionPlayer* child = player->GetMotion(1);
    MMotionPlayer* second = player->GetMotion(2);

    RecordingListener listener;
    player->AddListener(&listener);
    player->AddListener(&listener);
    RecordingListener other;
    player->RemoveListener(&other);

    player->QueueLayerAction(1, "wave");
    child->QueueLayerAction(0, "start");
    child->QueueSync();
    player->MoveChildEvents(child);
    second->QueueLayerAction(0, "kick");
    player->MoveChildEvents(second);
    EXPECT_FALSE(child->HasQueuedEvents());
    EXPECT_FALSE(second->HasQueuedEvents());
    listener.raise = true;
    player->DispatchEvents();
    // The children's events come first, the last child's before the
    // first's; the one raised while dispatching waits.
    EXPECT_EQ(listener.seen,
              (std::vector<std::string>{"action  kick", "action  start", "sync", "action arm wave"}));
    EXPECT_TRUE(player->HasQueuedEvents());
    player->DispatchEvents();
    EXPECT_EQ(listener.seen.back(), "sync");
    EXPECT_EQ(listener.seen.size(), 5u);

    player->RemoveListener(&listener);
    player->QueueAction("", "lost");
    player->DispatchEvents();
    EXPECT_FALSE(player->HasQueuedEvents());
    EXPECT_EQ(listener.seen.size(), 5u);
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

namespace {

// Where a listener's calls go: "id:action", or "id:sync".
class Hearing {
public:
    virtual ~Hearing() = default;
    virtual void Heard(int id, const char* event) = 0;
};

// A listener known by an id, made in a small pool that hands out the place
// freed last first: a listener made right after another was deleted takes
// its address.
class Probe : public MMotionPlayer::Listener {
public:
    Probe(int id, Hearing& hearing) : id(id), mHearing(hearing) {}
    void OnAction(MMotionPlayer*, const char*, const char* action) override { mHearing.Heard(id, action); }
    void OnSync(MMotionPlayer*) override { mHearing.Heard(id, "sync"); }
    static void* operator new(std::size_t size);
    static void operator delete(void* place);

    const int id;

private:
    Hearing& mHearing;
};

// The pool's places; a free one is poisoned under AddressSanitizer, so a
// call that reaches a deleted listener stops the test there.
class ProbePlaces {
public:
    static constexpr std::size_t COUNT = 8;
    static constexpr std::size_t SIZE = (sizeof(Probe) + 15) / 16 * 16;

    ProbePlaces()
    {
        for (std::size_t i = COUNT; i-- > 0;)
            Give(mPlaces[i]);
    }
    void* Take()
    {
        if (mFree.empty())
            throw std::bad_alloc();
        void* place = mFree.back();
        mFree.pop_back();
        ASAN_UNPOISON_MEMORY_REGION(place, SIZE);
        return place;
    }
    void Give(void* place)
    {
        ASAN_POISON_MEMORY_REGION(place, SIZE);
        mFree.push_back(place);
    }

private:
    alignas(16) unsigned char mPlaces[COUNT][SIZE];
    std::vector<void*> mFree;
};

ProbePlaces& probePlaces()
{
    static ProbePlaces places;
    return places;
}

void* Probe::operator new(std::size_t size)
{
    if (size > ProbePlaces::SIZE)
        throw std::bad_alloc();
    return probePlaces().Take();
}

void Probe::operator delete(void* place)
{
    probePlaces().Give(place);
}

// Records the calls; the first one runs the hook, once.
class HookedHearing : public Hearing {
public:
    void Heard(int id, const char* event) override
    {
        calls.push_back(std::to_string(id) + ":" + event);
        if (hook) {
            std::function<void()> run;
            run.swap(hook);
            run();
        }
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }

    std::vector<std::string> calls;
    std::function<void()> hook;
};

TEST(MotionEvents, ListenersChangedByACallbackAreToldApartByRegistrationNotAddress)
{
    // Listeners 1 and 2 are registered and two actions queued; listener 1's
    // first call does the case's change. A listener made or registered again
    // by it hears from the next dispatch on, also at a deleted listener's
    // address; a removed one hears nothing more.
    struct Scene {
        HookedHearing hearing;
        StubResourceManager manager;
        PlayerPtr player = makePlayer(manager);
        std::map<int, Probe*> probes;
        Probe* make(int id)
        {
            Probe* probe = new Probe(id, hearing);
            probes[id] = probe;
            return probe;
        }
        void drop(int id)
        {
            player->RemoveListener(probes[id]);
            delete probes[id];
            probes.erase(id);
        }
        // Deletes a listener and registers a new one in its place.
        void replace(int id, int newId)
        {
            const void* old = probes[id];
            drop(id);
            Probe* probe = make(newId);
            ASSERT_EQ(static_cast<const void*>(probe), old);
            player->AddListener(probe);
        }
        ~Scene()
        {
            player.reset();
            for (auto& entry : probes)
                delete entry.second;
        }
    };
    struct Case {
        const char* name;
        std::function<void(Scene&)> change;
        std::vector<std::string> first;
        std::vector<std::string> next;
    };
    const Case cases[] = {
        {"a later listener deleted, a new one made at its address", [](Scene& s) { s.replace(2, 3); },
         {"1:e1", "1:e2"}, {"1:e3", "3:e3"}},
        {"the called listener deleted, a new one made at its address", [](Scene& s) { s.replace(1, 3); },
         {"1:e1", "2:e1", "2:e2"}, {"2:e3", "3:e3"}},
        {"a later listener removed and registered again",
         [](Scene& s) {
             s.player->RemoveListener(s.probes[2]);
             s.player->AddListener(s.probes[2]);
         },
         {"1:e1", "1:e2"}, {"1:e3", "2:e3"}},
        {"the called listener removed and registered again",
         [](Scene& s) {
             s.player->RemoveListener(s.probes[1]);
             s.player->AddListener(s.probes[1]);
         },
         {"1:e1", "2:e1", "2:e2"}, {"2:e3", "1:e3"}},
        {"a new listener registered twice",
         [](Scene& s) {
             s.player->AddListener(s.make(3));
             s.player->AddListener(s.probes[3]);
         },
         {"1:e1", "2:e1", "1:e2", "2:e2"}, {"1:e3", "2:e3", "3:e3"}},
        {"a later listener deleted before its turn", [](Scene& s) { s.drop(2); }, {"1:e1", "1:e2"}, {"1:e3"}},
        {"a nested dispatch after a later listener is replaced at its address",
         [](Scene& s) {
             s.replace(2, 3);
             s.player->QueueAction("", "n1");
             s.player->FlushEventQueue();
         },
         {"1:e1", "1:n1", "3:n1", "1:e2"}, {"1:e3", "3:e3"}},
    };
    for (const Case& c : cases) {
        Scene scene;
        scene.player->AddListener(scene.make(1));
        scene.player->AddListener(scene.make(2));
        scene.hearing.hook = [&scene, &c] { c.change(scene); };
        scene.player->QueueAction("", "e1");
        scene.player->QueueAction("", "e2");
        scene.player->DispatchEvents();
        EXPECT_EQ(scene.hearing.take(), c.first) << c.name;
        scene.player->QueueAction("", "e3");
        scene.player->DispatchEvents();
        EXPECT_EQ(scene.hearing.take(), c.next) << c.name;
    }
}

// What the random script drives: a player's listeners, or the model of them.
class Listeners {
public:
    virtual ~Listeners() = default;
    virtual void Add(Probe* probe) = 0;
    virtual void Remove(Probe* probe) = 0;
    // A null event is a sync.
    virtual void Queue(const char* event) = 0;
    virtual void Flush() = 0;
    virtual void DeletePlayer() = 0;
    virtual bool Gone() const = 0;
};

class PlayerListeners : public Listeners {
public:
    PlayerListeners() : mPlayer(makePlayer(mManager)) {}
    void Add(Probe* probe) override { mPlayer->AddListener(probe); }
    void Remove(Probe* probe) override { mPlayer->RemoveListener(probe); }
    void Queue(const char* event) override
    {
        if (event != nullptr)
            mPlayer->QueueAction("", event);
        else
            mPlayer->QueueSync();
    }
    void Flush() override { mPlayer->DispatchEvents(); }
    void DeletePlayer() override { mPlayer.reset(); }
    bool Gone() const override { return mPlayer == nullptr; }

private:
    StubResourceManager mManager;
    PlayerPtr mPlayer;
};

// The rule, kept plainly: a registration is the listener's id and the
// order it was made in; a dispatch calls, for each event, the registrations
// it began with that are still in place when their turn comes, and stops
// once the player is deleted.
class ModelListeners : public Listeners {
public:
    void Add(Probe* probe) override
    {
        if (find(probe->id) == mListed.end())
            mListed.push_back({probe, probe->id, mMade++});
    }
    void Remove(Probe* probe) override
    {
        auto found = find(probe->id);
        if (found != mListed.end())
            mListed.erase(found);
    }
    void Queue(const char* event) override { mQueued.push_back(event); }
    void Flush() override
    {
        std::vector<const char*> events;
        events.swap(mQueued);
        const std::vector<Registration> begun = mListed;
        for (const char* event : events) {
            for (const Registration& registration : begun) {
                if (mGone)
                    return;
                auto found = find(registration.id);
                if (found == mListed.end() || found->made != registration.made)
                    continue;
                if (event != nullptr)
                    found->probe->OnAction(nullptr, "", event);
                else
                    found->probe->OnSync(nullptr);
            }
        }
    }
    void DeletePlayer() override { mGone = true; }
    bool Gone() const override { return mGone; }

private:
    struct Registration {
        Probe* probe;
        int id;
        unsigned made;
    };
    std::vector<Registration>::iterator find(int id)
    {
        return std::find_if(mListed.begin(), mListed.end(),
                            [id](const Registration& registration) { return registration.id == id; });
    }
    std::vector<Registration> mListed;
    std::vector<const char*> mQueued;
    unsigned mMade = 0;
    bool mGone = false;
};

// Rounds of host changes and dispatches; every callback draws one change:
// listeners made, removed, deleted, deleted and made again at the same
// address, registered again or twice, events queued or dispatched from
// inside (nested), the player deleted. The same seed draws the same changes
// as long as the calls agree, so two runs' calls can be compared whole.
class ListenerScript : public Hearing {
public:
    ListenerScript(std::uint32_t seed, Listeners& listeners) : mRandom(seed), mListeners(listeners) {}
    ~ListenerScript() override
    {
        if (!mListeners.Gone())
            mListeners.DeletePlayer();
        for (Probe*& probe : mProbes)
            delete probe;
    }
    void Run()
    {
        for (int round = 0; round < 12 && !mListeners.Gone(); ++round) {
            Change();
            if (mListeners.Gone())
                break;
            mQueuedInRound = 0;
            for (unsigned i = 1 + mRandom() % 3; i > 0; --i)
                Queue();
            mListeners.Flush();
        }
    }
    void Heard(int id, const char* event) override
    {
        calls.push_back(std::to_string(id) + ":" + event);
        Change();
    }

    std::vector<std::string> calls;

private:
    void Change()
    {
        const std::size_t slot = mRandom() % ProbePlaces::COUNT;
        Probe*& probe = mProbes[slot];
        switch (mRandom() % 24) {
        case 0:
        case 1:
        case 2:
            if (probe == nullptr)
                Make(probe);
            break;
        case 3:
        case 4:
            if (probe != nullptr)
                mListeners.Remove(probe);
            break;
        case 5:
        case 6:
            Drop(probe);
            break;
        case 7:
        case 8:
        case 9:
            if (probe != nullptr) {
                Drop(probe);
                Make(probe);
            }
            break;
        case 10:
        case 11:
            if (probe != nullptr)
                mListeners.Add(probe);
            break;
        case 12:
        case 13:
            if (probe != nullptr) {
                mListeners.Remove(probe);
                mListeners.Add(probe);
            }
            break;
        case 14:
        case 15:
            if (mDepth < 3 && mQueuedInRound < 8) {
                Queue();
                ++mDepth;
                mListeners.Flush();
                --mDepth;
            }
            break;
        case 16:
        case 17:
            if (mQueuedInRound < 8)
                Queue();
            break;
        case 18:
            if (mRandom() % 8 == 0)
                mListeners.DeletePlayer();
            break;
        default:
            break;
        }
    }
    void Make(Probe*& probe)
    {
        probe = new Probe(++mMade, *this);
        mListeners.Add(probe);
    }
    void Drop(Probe*& probe)
    {
        if (probe == nullptr)
            return;
        if (!mListeners.Gone())
            mListeners.Remove(probe);
        delete probe;
        probe = nullptr;
    }
    void Queue()
    {
        ++mQueuedInRound;
        if (mRandom() % 4 == 0) {
            mListeners.Queue(nullptr);
            return;
        }
        mEvents.push_back("e" + std::to_string(mEvents.size()));
        mListeners.Queue(mEvents.back().c_str());
    }

    std::mt19937 mRandom;
    Listeners& mListeners;
    Probe* mProbes[ProbePlaces::COUNT] = {};
    std::deque<std::string> mEvents;
    int mMade = 0;
    int mDepth = 0;
    int mQueuedInRound = 0;
};

// The calls a seed's script gets; its listeners are deleted before the next
// script makes its own in the same places.
std::vector<std::string> callsOf(std::uint32_t seed, Listeners& listeners)
{
    ListenerScript script(seed, listeners);
    script.Run();
    return script.calls;
}

TEST(MotionEvents, RandomListenerChangesFromInsideCallbacksMatchThePlainRule)
{
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        ModelListeners model;
        PlayerListeners player;
        ASSERT_EQ(callsOf(seed, player), callsOf(seed, model)) << "seed " << seed;
    }
}

} // namespace
