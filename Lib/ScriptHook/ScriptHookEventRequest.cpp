#include "ScriptHook/ScriptHookEventRequest.h"

#include "LogApi/Log.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaCore/StringId.h"

static LogFacilityHandle sLog(u"ScriptHook");

ScriptHookEventRequest::ScriptHookEventRequest(PiEventQueue* queue) : queue_(queue) {}

ScriptHookEventRequest::~ScriptHookEventRequest() = default;

Name ScriptHookEventRequest::name()
{
    Name n;
    name(n);
    return n;
}

void ScriptHookEventRequest::startRequest()
{
    Name n;
    if (started_) {
        ZLOG(sLog, 2, u"%s: started twice; the second start is ignored\n", name(n));
        return;
    }
    started_ = true;
    if (queue_ == nullptr)
        queue_ = DefaultEventQueue();
    if (queue_ == nullptr) {
        ZLOG(sLog, 1, u"%s: no event queue to continue on\n", name(n));
        PixRequester* requester = takeRequester();
        telling_ = true;
        requester->onRequestError(1, u"No event queue to run the request on");
        telling_ = false;
        abandon();
        return;
    }
    PiTimeClock* clock = queue_->timeClock();
    const double now = clock != nullptr ? clock->time() : 0.0;
    const StringId event(eventName(n));
    bool failed = false;
    {
        // The event may run on the main thread as soon as it is added; it waits here until the
        // start has recorded its id, and the request is not touched after the lock is left.
        LockHolder hold(&lock_);
        unsigned id = EventIdNull;
        if (queue_->addEventThreadSafe(this, now, event, &id) != Ok || id == EventIdNull)
            failed = true;
        else
            eventId_ = id;
    }
    if (failed) {
        ZLOG(sLog, 1, u"%s: the event queue is full\n", name(n));
        PixRequester* requester = takeRequester();
        telling_ = true;
        requester->onRequestError(1, u"The event queue is full");
        telling_ = false;
        abandon();
    }
}

void ScriptHookEventRequest::removeEvent()
{
    unsigned id;
    {
        LockHolder hold(&lock_);
        id = eventId_;
        eventId_ = EventIdNull;
    }
    if (id != EventIdNull && queue_ != nullptr)
        queue_->removeEvent(id);
}

void ScriptHookEventRequest::eventRan()
{
    LockHolder hold(&lock_);
    eventId_ = EventIdNull;
}

PixRequester* ScriptHookEventRequest::takeRequester()
{
    PixRequester* requester = requester_ != nullptr ? requester_ : PixRequester::null();
    requester_ = nullptr;
    return requester;
}
