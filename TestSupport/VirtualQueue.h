// An event queue on a virtual clock, whose advance() moves the clock and runs what fell due.
#pragma once

#include "EventApi/PiEventQueue.h"
#include "EventApi/PoEventScheduler.h"
#include "VirtualClock.h"

struct VirtualQueue
{
    // capacity: the most events at once (0: the scheduler's default).
    explicit VirtualQueue(double start = 1000.0, unsigned capacity = 0) : clock(start)
    {
        scheduler = NewEventScheduler();
        scheduler->setTimeClock(&clock);
        if (capacity != 0)
            scheduler->setCapacity(capacity);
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
