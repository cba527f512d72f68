// A member object that lets its owner run one of its own methods from an event queue, with at
// most one event pending: scheduling again replaces the pending event.
#pragma once

#include "EventApi/PiEventQueue.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaText/Name.h"
#include "ZamtaCore/TypeName.h"

#include <cstddef>
#include <typeinfo>

template <class T>
class EventHelper final : public PiEventHandler
{
public:
    using Method = void (T::*)();

    EventHelper(PiEventQueue* queue, T* target) : queue_(queue), target_(target) {}
    ~EventHelper() { cancel(); }
    EventHelper(const EventHelper&) = delete;
    EventHelper& operator=(const EventHelper&) = delete;

    void setQueue(PiEventQueue* queue) { queue_ = queue; }

    // Runs method on the object adjust bytes from the target, delay seconds from now on the
    // queue's clock.
    void schedule(double delay, Method method, std::ptrdiff_t adjust = 0)
    {
        cancel();
        method_ = method;
        adjust_ = adjust;
        const double now = queue_->timeClock()->time();
        time_ = now + delay;
        id_ = queue_->addEvent(this, now + delay);
    }

    // Removes the pending event, if any.
    void cancel()
    {
        if (id_ != EventIdNull && queue_ != nullptr)
            queue_->removeEvent(id_);
        id_ = EventIdNull;
        time_ = 0.0;
    }

    bool pending() const { return id_ != EventIdNull; }
    // The time the pending event runs at; 0 when none is pending.
    double time() const { return time_; }

    // The method may destroy the owner, and this helper with it.
    void onEvent(unsigned) override
    {
        time_ = 0.0;
        id_ = EventIdNull;
        T* object = reinterpret_cast<T*>(reinterpret_cast<char*>(target_) + adjust_);
        (object->*method_)();
    }

    Name name() override
    {
        Name n;
        n.sprintf(u"EventHelper< %a >", TypeNameOf(typeid(T)));
        return n;
    }

private:
    PiEventQueue* queue_;
    T* target_;
    unsigned id_ = EventIdNull;
    Method method_ = nullptr;
    std::ptrdiff_t adjust_ = 0;
    double time_ = 0.0;
};
