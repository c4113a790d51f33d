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
    event.label = label;
    event.action = action;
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

void MMotionPlayer::OnAction(const char* layerLabel, const char* action)
{
    // By index: a listener may remove itself while it is called.
    for (std::size_t i = 0; i < mListeners.size(); ++i)
        mListeners[i]->OnAction(this, layerLabel, action);
}

void MMotionPlayer::OnSync()
{
    for (std::size_t i = 0; i < mListeners.size(); ++i)
        mListeners[i]->OnSync(this);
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
    for (const EventInfo& event : events) {
        if (event.kind == 0)
            OnAction(event.label, event.action);
        else if (event.kind == 1)
            OnSync();
    }
}

void MMotionPlayer::MoveChildEvents(MMotionPlayer* child)
{
    if (child == nullptr || child->mEventQueue.empty())
        return;
    mEventQueue.insert(mEventQueue.begin(), child->mEventQueue.begin(), child->mEventQueue.end());
    child->mEventQueue.clear();
}
