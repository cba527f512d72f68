// A virtual clock, and an event queue on it whose advance() moves the clock and runs what fell due.
#pragma once

#include "Event/PiEventQueue.h"
#include "Event/PoEventScheduler.h"
#include "Time/PiTimeClock.h"

class VirtualClock final : public PiTimeClock
{
public:
    explicit VirtualClock(double start = 1000.0) : now_(start) {}
    double time() override { return now_; }
    void setTime(double seconds) override { now_ = seconds; }
    void sleep(double seconds) override
    {
        if (seconds > 0.0)
            now_ += seconds;
    }
    bool virtualClock() override { return true; }

private:
    double now_;
};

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
