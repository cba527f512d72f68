// An event queue on a virtual clock, whose advance() moves the clock and runs what fell due.
#pragma once

#include "EventApi/PiEventQueue.h"
#include "EventApi/PoEventScheduler.h"
#include "VirtualClock.h"

struct VirtualQueue
{
    explicit VirtualQueue(double start = 1000.0) : clock(start)
    {
        scheduler = NewEventScheduler();
        scheduler->setTimeClock(&clock);
    }
    ~VirtualQueue() { scheduler->deleteMe(); }
    VirtualQueue(const VirtualQueue&) = delete;
    VirtualQueue& operator=(const VirtualQueue&) = delete;
    PiEventQueue* queue() { return scheduler->eventQueue(); }
    void advance(double seconds)
    {
        clock.setTime(clock.time() + seconds);
        scheduler->runDueEvents();
    }
    VirtualClock clock;
    PoEventScheduler* scheduler;
};
