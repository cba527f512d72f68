// Base of the script-hook task requests: each continues on the main thread as one event of its
// queue, added through the thread-safe add so that any thread may start it.
#pragma once

#include "EventApi/PiEventQueue.h"
#include "ZamtaCore/Lock.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaBase/ZamtaBase.h"

class ScriptHookEventRequest : public PixTaskRequest, public PiEventHandler
{
public:
    using PixTaskRequest::name;

    void setRequester(PixRequester* requester) override { requester_ = requester; }
    void startRequest() override;
    Name name() override;

protected:
    // queue: where the request continues; when null, the starting thread's default queue.
    explicit ScriptHookEventRequest(PiEventQueue* queue);
    virtual ~ScriptHookEventRequest();

    // The event name the request is scheduled under.
    virtual const WChar* eventName(Name& buffer) = 0;
    // Ends the request without telling anyone (after a failed start, or a cancel).
    virtual void abandon() = 0;

    // Removes the scheduled event, if any.
    void removeEvent();
    // Marks the event as run; called first by onEvent.
    void eventRan();
    PixRequester* requester() const { return requester_; }
    // Takes the requester (the shared null requester when none was set) and forgets it.
    PixRequester* takeRequester();

    // True while the requester is being told: a cancel then does nothing.
    bool telling_ = false;
    bool started_ = false;

private:
    PixRequester* requester_ = nullptr;
    PiEventQueue* queue_;
    Lock lock_{u"ScriptHookEventRequest"};
    unsigned eventId_ = EventIdNull;
};
