/*
 * Turns each pob message of the source into a change record for the listeners, subscribing with
 * the first listener and unsubscribing with the last or on destruction.
 */
#include "Movie/MoviePobNotifications.h"

#include <algorithm>

MoviePobNotifications::~MoviePobNotifications()
{
    watch(false);
}

void MoviePobNotifications::addPobListener(PiMoviePobListener* listener)
{
    if (listener == nullptr || std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end())
        return;
    listeners_.push_back(listener);
    watch(true);
}

void MoviePobNotifications::removePobListener(PiMoviePobListener* listener)
{
    std::erase(listeners_, listener);
    if (listeners_.empty())
        watch(false);
}

void MoviePobNotifications::watch(bool on)
{
    // Repeated calls change nothing, so every added listener may ask for watching. Without a
    // source, listeners are kept but never told.
    if (on == watching_ || source_ == nullptr)
        return;
    if (on)
        source_->addPobNotificationSink(this);
    else
        source_->removePobNotificationSink(this);
    watching_ = on;
}

void MoviePobNotifications::onPobNotification(PobMessage* message, bool)
{
    // Negative types are dropped before the cast, which would turn -1 into 4294967295.
    if (message == nullptr || message->type < 0)
        return;
    const MoviePobChange change{message->pobType, static_cast<u32>(message->type), message->poid};
    // A listener may go away while it is told.
    const std::vector<PiMoviePobListener*> listeners = listeners_;
    // Listeners added during this loop hear only later changes.
    for (PiMoviePobListener* listener : listeners)
        if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end())
            listener->onPobChange(change);
}
