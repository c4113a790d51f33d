// The event queue of a player and its listeners.
#include <algorithm>

#include "Zantrel/MMotionPlayer.h"

void MMotionPlayer::Listener::OnAction(MMotionPlayer*, const char*, const char*) {}

void MMotionPlayer::Listener::OnSync(MMotionPlayer*) {}

void MMotionPlayer::AddListener(Listener* listener)
{
    if (std::find(mListeners.begin(), mListeners.end(), listener) == mListeners.end())
        mListeners.push_back(listener);
}

void MMotionPlayer::RemoveListener(Listener* listener)
{
    auto found = std::find(mListeners.begin(), mListeners.end(), listener);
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
    return std::find(mListeners.begin(), mListeners.end(), listener) != mListeners.end();
}

// A dispatch under way on this player: the listeners registered when it
// began, and whether a callback has deleted the player. Dispatches nest when
// a callback steps the player; deleting the player marks them all, and each
// then returns without touching the player again.
struct MMotionPlayer::Dispatch {
    Dispatch(MMotionPlayer& player, const MotionVector<Listener*>& listeners)
        : listeners(listeners), outer(player.mDispatch), player(player)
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

    const MotionVector<Listener*> listeners;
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

// Each listener is called only while it is still registered: one removed by
// a callback may be destroyed right after, and one added by a callback hears
// from the next dispatch on. False once a callback has deleted the player.
template <class Call>
bool MMotionPlayer::CallListeners(Call call)
{
    Dispatch dispatch(*this, mDispatch != nullptr ? mDispatch->listeners : mListeners);
    for (Listener* listener : dispatch.listeners) {
        if (!IsListening(listener))
            continue;
        call(*listener);
        if (dispatch.playerGone)
            return false;
    }
    return true;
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
    MotionVector<EventInfo> events;
    events.swap(mEventQueue);
    Dispatch dispatch(*this, mListeners);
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
