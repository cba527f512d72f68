// The event queue's interfaces: timed callbacks on a clock, driven by one thread.
#pragma once

#include "ZamtaText/Name.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PiTimeClock;
class StringId;

// Id of no event; removing it does nothing.
constexpr unsigned EventIdNull = 0xFFFFFFFFu;

// Default depreciation of the idle estimate (about 4.6 s of memory at 30 updates a second).
constexpr double LoadDepreciationDefault = 0.005;

class PiEventHandler
{
public:
    // Called when the event is due; id is the value the add operation returned.
    virtual void onEvent(unsigned id) = 0;
    // Identifies the handler in logs, dumps and causality names.
    virtual Name name() = 0;

protected:
    ~PiEventHandler() = default;
};

class PiEventQueue
{
public:
    virtual PiTimeClock* timeClock() = 0;
    virtual void setIdleTimeDepreciation(double depreciation) = 0;
    virtual unsigned addEvent(PiEventHandler* handler, double time) = 0;
    virtual Result addEventThreadSafe(PiEventHandler* handler, double time, const StringId& name, unsigned* id) = 0;
    virtual unsigned addEventWithDelay(PiEventHandler* handler, double delay) = 0;
    virtual unsigned addRescheduledCurrentEventAtInterval(double interval) = 0;
    virtual bool isEmpty() = 0;
    virtual void removeEvent(unsigned id) = 0;
    virtual void removeAllEvents() = 0;

protected:
    ~PiEventQueue() = default;
};

// The scheduler's estimate of the share of time it spends sleeping.
class PixIdleEstimator
{
public:
    // Idle fraction in [0, 1].
    virtual double idlePercentage() = 0;

protected:
    ~PixIdleEstimator() = default;
};

// The calling thread's default queue (null until set).
ZAMTA_KERNEL_API PiEventQueue* DefaultEventQueue();
ZAMTA_KERNEL_API void SetDefaultEventQueue(PiEventQueue* queue);

// Depreciation per update (at 30 updates a second) that halves a weight in the given seconds.
ZAMTA_KERNEL_API double SecondsToLoadDepreciation(double seconds);
// The half-life in seconds of a depreciation per update.
ZAMTA_KERNEL_API double LoadDepreciationToSeconds(double depreciation);
