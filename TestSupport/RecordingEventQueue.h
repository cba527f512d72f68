// An event queue that keeps what is added, with its delay, until the test runs it, and records
// what is removed.
#pragma once

#include "EventApi/PiEventQueue.h"

#include <algorithm>
#include <vector>

class RecordingEventQueue final : public PiEventQueue
{
public:
    struct Entry
    {
        unsigned id;
        PiEventHandler* handler;
        double delay;
    };
    PiTimeClock* timeClock() override { return nullptr; }
    void setIdleTimeDepreciation(double) override {}
    unsigned addEvent(PiEventHandler* handler, double time) override { return addEventWithDelay(handler, time); }
    Result addEventThreadSafe(PiEventHandler*, double, const StringId&, unsigned*) override { return Error; }
    unsigned addEventWithDelay(PiEventHandler* handler, double delay) override
    {
        pending.push_back({nextId, handler, delay});
        return nextId++;
    }
    unsigned addRescheduledCurrentEventAtInterval(double) override { return EventIdNull; }
    bool isEmpty() override { return pending.empty(); }
    void removeEvent(unsigned id) override
    {
        pending.erase(std::remove_if(pending.begin(), pending.end(), [id](const Entry& e) { return e.id == id; }),
                      pending.end());
        removed.push_back(id);
    }
    void removeAllEvents() override { pending.clear(); }
    // Runs the oldest pending event; its delay, or -1 when none was pending.
    double runNext()
    {
        if (pending.empty())
            return -1.0;
        const Entry e = pending.front();
        pending.erase(pending.begin());
        e.handler->onEvent(e.id);
        return e.delay;
    }

    // The pending events of one handler, oldest first.
    std::vector<Entry> pendingFor(const PiEventHandler* handler) const
    {
        std::vector<Entry> out;
        for (const Entry& e : pending)
            if (e.handler == handler)
                out.push_back(e);
        return out;
    }
    // Runs the oldest pending event of that handler; its delay, or -1 when it has none pending.
    double runNextFor(PiEventHandler* handler)
    {
        auto it = std::find_if(pending.begin(), pending.end(), [handler](const Entry& e) { return e.handler == handler; });
        if (it == pending.end())
            return -1.0;
        const Entry e = *it;
        pending.erase(it);
        e.handler->onEvent(e.id);
        return e.delay;
    }

    std::vector<Entry> pending;
    std::vector<unsigned> removed;
    unsigned nextId = 100;
};
