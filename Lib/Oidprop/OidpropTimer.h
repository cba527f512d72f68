// A one-shot timer of the property database and the OVP client.
#pragma once

#include "EventApi/PiEventQueue.h"
#include "ZamtaText/Name.h"

// A one-shot timer on an event queue, calling fire(owner) when it is due.
class OidpropTimer final : public PiEventHandler
{
public:
    using Fire = void (*)(void* owner);
    OidpropTimer(const WChar* label, void* owner, Fire fire) : label_(label), owner_(owner), fire_(fire) {}
    ~OidpropTimer() { cancel(); }
    OidpropTimer(const OidpropTimer&) = delete;
    OidpropTimer& operator=(const OidpropTimer&) = delete;

    void schedule(PiEventQueue* queue, double delay)
    {
        cancel();
        if (queue == nullptr)
            return;
        queue_ = queue;
        id_ = queue->addEventWithDelay(this, delay);
    }
    void cancel()
    {
        if (id_ != EventIdNull && queue_ != nullptr)
            queue_->removeEvent(id_);
        id_ = EventIdNull;
    }
    bool active() const { return id_ != EventIdNull; }
    void onEvent(unsigned) override
    {
        id_ = EventIdNull;
        fire_(owner_);
    }
    Name name() override { return Name(label_); }

private:
    const WChar* label_;
    void* owner_;
    Fire fire_;
    PiEventQueue* queue_ = nullptr;
    unsigned id_ = EventIdNull;
};
