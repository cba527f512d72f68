#include "EventApi/DelayTaskRequest.h"

#include "LogApi/Log.h"

static LogFacilityHandle sLog(u"Event");

DelayTaskRequest::DelayTaskRequest(PiEventQueue* queue, double delay, const WChar* name)
    : name_(name != nullptr ? name : u""), queue_(queue), delay_(delay)
{
}

DelayTaskRequest::~DelayTaskRequest() = default;

void DelayTaskRequest::setDelay(double delay, const WChar* name)
{
    delay_ = delay;
    if (name != nullptr)
        name_ = name;
}

void DelayTaskRequest::startRequest()
{
    // One pending event at a time: a second start replaces the first rather than leaving an event
    // that would later run without a requester.
    if (id_ != EventIdNull)
        queue_->removeEvent(id_);
    id_ = queue_->addEventWithDelay(static_cast<PiEventHandler*>(this), delay_);
}

void DelayTaskRequest::cancelRequest()
{
    requester_ = nullptr;
    if (id_ != EventIdNull) {
        queue_->removeEvent(id_);
        id_ = EventIdNull;
    }
}

const WChar* DelayTaskRequest::name(Name& buffer)
{
    buffer.sprintf(u"%s[%.3f secs].DelayTaskRequest", name_, delay_);
    return buffer.text();
}

Name DelayTaskRequest::name()
{
    Name n;
    name(n);
    return n;
}

void DelayTaskRequest::onEvent(unsigned)
{
    id_ = EventIdNull;
    PixRequester* requester = requester_;
    requester_ = nullptr;
    if (requester == nullptr) {
        Name n;
        ZLOG(sLog, 3, u"DelayTaskRequest::onEvent: %s completed with no requester\n", name(n));
        return;
    }
    requester->onRequestComplete();
}
