// The event scheduler: timed events in a preallocated tree of records, run by one driving thread.
#pragma once

#include "EventApi/PiEventQueue.h"
#include "ZamtaBase/ZamtaBase.h"

class PiInetStack;
class PiTimeClock;
class PixCausalityFactory;
class PixProfEventListener;

// Object whose query tells the scheduler's run loops to stop.
class PixEventStopCondition
{
public:
    virtual bool shouldStop() = 0;

protected:
    ~PixEventStopCondition() = default;
};

class ZAMTA_KERNEL_API PoEventScheduler
{
public:
    // Allocates n + 2 event records (at most 65,535) and threads them onto the free list. Called
    // once, before any event is added.
    virtual void setCapacity(unsigned n) = 0;
    virtual void setTimeClock(PiTimeClock* clock) = 0;
    virtual void setCausalityFactory(PixCausalityFactory* factory) = 0;
    virtual void setProfEventListener(PixProfEventListener* listener) = 0;
    // The queue face; allocates 12 records first when no capacity was set.
    virtual PiEventQueue* eventQueue() = 0;
    // Runs every due event; the time until the next one, or -1 when empty or told to stop.
    virtual double runDueEvents() = 0;
    // Runs at most one event. False when the queue is empty (wait unchanged); otherwise true with
    // *wait the time until the next event, or -1 when one ran.
    virtual bool runNextEvent(double* wait) = 0;
    // Runs events and sleeps between them until the queue is empty or told to stop.
    virtual void run() = 0;
    // Runs events and sleeps between them, never past the given time.
    virtual void runUntil(double time) = 0;
    virtual void setStopCondition(PixEventStopCondition* condition) = 0;
    // With an inet stack every wait is its poll, so sockets are served while the queue is idle.
    virtual void setInetStack(PiInetStack* stack) = 0;
    virtual PixIdleEstimator* idleEstimator() = 0;
    // Destroys the scheduler; pending handlers are not called.
    virtual void deleteMe() = 0;
    // Logs the tree, one line per position (priority 4 of the facility "Event").
    virtual void dump() = 0;

protected:
    ~PoEventScheduler() = default;
};

ZAMTA_KERNEL_API PoEventScheduler* NewEventScheduler();
