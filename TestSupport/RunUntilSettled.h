// Runs an event scheduler on a virtual clock to a given time as its runUntil does, but moves the
// clock only once the async local file systems' workers are idle and the completions they queued
// have run: loads come back at the virtual time they started, however slowly the machine runs the
// workers. No wall-clock waits: the wait is on the workers' own count of held steps.
#pragma once

#include "EventApi/PoEventScheduler.h"
#include "Tfs/PoxWin32AsyncLocalTfs.h"
#include "TimeApi/PiTimeClock.h"

inline void RunUntilSettled(PoEventScheduler* scheduler, PiTimeClock* clock, double time)
{
    double wait = 0.0;
    for (;;) {
        const double now = clock->time();
        if (!(now < time))
            return;
        if (now + wait > time) {
            clock->sleep(time - now);
            return;
        }
        clock->sleep(wait);
        // Run the due events until a pass hands no new step to a worker.
        u64 started = WaitForAsyncLocalTfsSteps();
        for (;;) {
            wait = scheduler->runDueEvents();
            const u64 more = WaitForAsyncLocalTfsSteps();
            if (more == started)
                break;
            started = more;
        }
        if (wait < 0.0)
            return;
    }
}
