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

// The listeners registered when the dispatch began, each called only while
// it is still registered: one removed by a callback may be destroyed right
// after, and one added by a callback hears from the next dispatch on.
MotionVector<MMotionPlayer::Listener*> MMotionPlayer::DispatchListeners() const
{
    return mDispatchListeners != nullptr ? *mDispatchListeners : mListeners;
}

void MMotionPlayer::OnAction(const char* layerLabel, const char* action)
{
    for (Listener* listener : DispatchListeners()) {
        if (IsListening(listener))
            listener->OnAction(this, layerLabel, action);
    }
}

void MMotionPlayer::OnSync()
{
    for (Listener* listener : DispatchListeners()) {
        if (IsListening(listener))
            listener->OnSync(this);
    }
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
    const MotionVector<Listener*> listeners = mListeners;
    const MotionVector<Listener*>* outer = mDispatchListeners;
    mDispatchListeners = &listeners;
    for (const EventInfo& event : events) {
        if (event.kind == 0)
            OnAction(event.label, event.action);
        else if (event.kind == 1)
            OnSync();
    }
    mDispatchListeners = outer;
}

void MMotionPlayer::MoveChildEvents(MMotionPlayer* child)
{
    if (child == nullptr || child->mEventQueue.empty())
        return;
    mEventQueue.insert(mEventQueue.begin(), child->mEventQueue.begin(), child->mEventQueue.end());
    child->mEventQueue.clear();
}
