// The event queue of a player and its listeners.
#include <algorithm>

#include "Zantrel/MMotionPlayer.h"

void MMotionPlayer::Listener::OnAction(MMotionPlayer*, const char*, const char*) {}

void MMotionPlayer::Listener::OnSync(MMotionPlayer*) {}

void MMotionPlayer::AddListener(Listener* listener)
{
    if (!IsListening(listener))
        mListeners.push_back(ListenerEntry{listener, mNextListenerSerial++});
}

void MMotionPlayer::RemoveListener(Listener* listener)
{
    auto found = std::find_if(mListeners.begin(), mListeners.end(),
                              [listener](const ListenerEntry& entry) { return entry.listener == listener; });
    if (found != mListeners.end())
        mListeners.erase(found);
}

void MMotionPlayer::QueueAction(const char* label, const char* action)
{
    EventInfo event;
    event.kind = 0;
    // Listeners get texts, never null.
    event.label = label != nullptr ? label : "";
    event.action = action != nullptr ? action : "";
    mEventQueue.push_back(event);
}

void MMotionPlayer::QueueLayerAction(int layerIndex, const char* action)
{
    QueueAction(GetLayerLabel(layerIndex), action);
}

void MMotionPlayer::QueueSync()
{
    EventInfo event;
    event.kind = 1;
    mEventQueue.push_back(event);
}

bool MMotionPlayer::IsListening(Listener* listener) const
{
    return std::any_of(mListeners.begin(), mListeners.end(),
                       [listener](const ListenerEntry& entry) { return entry.listener == listener; });
}

// A dispatch under way on this player: the first serial that a registration
// made during it takes, and whether a callback has deleted the player.
// Dispatches nest when a callback steps the player; deleting the player
// marks them all, and each then returns without touching the player again.
struct MMotionPlayer::Dispatch {
    Dispatch(MMotionPlayer& player, std::uint64_t endSerial)
        : endSerial(endSerial), outer(player.mDispatch), player(player)
    {
        player.mDispatch = this;
    }
    ~Dispatch()
    {
        if (!playerGone)
            player.mDispatch = outer;
    }
    Dispatch(const Dispatch&) = delete;
    Dispatch& operator=(const Dispatch&) = delete;

    const std::uint64_t endSerial;
    Dispatch* const outer;
    MMotionPlayer& player;
    bool playerGone = false;
};

void MMotionPlayer::EndDispatches()
{
    for (Dispatch* dispatch = mDispatch; dispatch != nullptr; dispatch = dispatch->outer)
        dispatch->playerGone = true;
    mDispatch = nullptr;
}

// Calls the registrations made before the dispatch began that are still in
// place when their turn comes: one removed by a callback may be destroyed
// right after, and one made by a callback hears from the next dispatch on.
// Serials, not addresses, tell registrations apart, so a new listener at a
// deleted one's address is not taken for it. The list is searched afresh
// after each call, as callbacks change it. False once a callback has
// deleted the player.
template <class Call>
bool MMotionPlayer::CallListeners(Call call)
{
    Dispatch dispatch(*this, mDispatch != nullptr ? mDispatch->endSerial : mNextListenerSerial);
    std::uint64_t next = 0;
    for (;;) {
        auto entry = std::lower_bound(
            mListeners.begin(), mListeners.end(), next,
            [](const ListenerEntry& listed, std::uint64_t serial) { return listed.serial < serial; });
        if (entry == mListeners.end() || entry->serial >= dispatch.endSerial)
            return true;
        next = entry->serial + 1;
        call(*entry->listener);
        if (dispatch.playerGone)
            return false;
    }
}

void MMotionPlayer::OnAction(const char* layerLabel, const char* action)
{
    CallListeners([this, layerLabel, action](Listener& listener) { listener.OnAction(this, layerLabel, action); });
}

void MMotionPlayer::OnSync()
{
    CallListeners([this](Listener& listener) { listener.OnSync(this); });
}

void MMotionPlayer::DispatchEvents()
{
    FlushEventQueue();
}

void MMotionPlayer::FlushEventQueue()
{
    if (mEventQueue.empty())
        return;
    // Events raised by a listener stay queued for the next dispatch.
    EventQueue events;
    events.swap(mEventQueue);
    Dispatch dispatch(*this, mNextListenerSerial);
    for (const EventInfo& event : events) {
        if (event.kind == 0)
            OnAction(event.label, event.action);
        else if (event.kind == 1)
            OnSync();
        if (dispatch.playerGone)
            return;
    }
}

void MMotionPlayer::MoveChildEvents(MMotionPlayer* child)
{
    if (child == nullptr || child->mEventQueue.empty())
        return;
    mEventQueue.insert(mEventQueue.begin(), child->mEventQueue.begin(), child->mEventQueue.end());
    child->mEventQueue.clear();
}
