// Fibers: cooperative threads on the scheduler's thread that run tasks which wait for requests.
//
//     PixScheduler* s = NewScheduler(NewPlatformFiberDriver(), clock, nullptr);
//     PixTaskRequest* fiber = s->newFiber(task);   // task->run(controller) on its own stack
//     fiber->setRequester(requester);
//     fiber->startRequest();                       // runs until the task first waits
#pragma once

#include "ZamtaText/Name.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"
#include "FiberApi/PixFiber.h"

class PiTimeClock;
class PixCausalityScheduler;
class PixFiberDriver;

// The work that runs on a fiber.
class ZAMTA_NETCLIENT_API PixTask
{
public:
    virtual void run(PixFiber* fiber) = 0;
    virtual StringId name() = 0;
    virtual void deleteMe() = 0;

protected:
    ~PixTask() = default;
};

// A scheduler fiber's own face.
class ZAMTA_NETCLIENT_API PixSchedulerFiber
{
public:
    virtual void activate(bool immediate) = 0;
    // Switches to the next ready fiber or the main context until activated again.
    virtual void yield() = 0;
    // Gives way to the main context, unless a time slice of runYieldedTasks is still open.
    virtual void yieldToScheduler() = 0;

protected:
    ~PixSchedulerFiber() = default;
};

class ZAMTA_NETCLIENT_API PixScheduler
{
public:
    // A new fiber for the task (which it then owns); nothing runs until it is started.
    virtual PixTaskRequest* newFiber(PixTask* task) = 0;
    // From the main context: runs the fibers that yielded to the scheduler for about seconds.
    virtual void runYieldedTasks(double seconds) = 0;
    virtual void deleteMe() = 0;

protected:
    ~PixScheduler() = default;
};

// A scheduler on the calling thread. The causality scheduler may be null (the thread's global
// one is used).
ZAMTA_NETCLIENT_API PixScheduler* NewScheduler(PixFiberDriver* driver, PiTimeClock* clock,
                                              PixCausalityScheduler* causalityScheduler);
