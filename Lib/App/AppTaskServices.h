// The task services an application makes over the causality factory and the scheduler it is
// given: the auto-causality task-request adapter (published in the environment), the pool
// resource dispenser and the pool scheduler over it.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixCausalityFactory;
class PixEnvironment;
class PixResourceDispenser;
class PixResourceReport;
class PixScheduler;
class PixTaskRequestAdapter;
class PiTimeClock;

class AppTaskServices
{
public:
    AppTaskServices() = default;
    AppTaskServices(const AppTaskServices&) = delete;
    AppTaskServices& operator=(const AppTaskServices&) = delete;

    // Releases what an earlier factory made, then makes the adapter (named "<label>"), publishes
    // it in env and makes the dispenser, whose report face goes to *report.
    void setCausalityFactory(PixEnvironment* env, PixCausalityFactory* factory, const WChar* label,
                             PiTimeClock* clock, PixResourceReport** report);
    // Replaces the pool scheduler by one over scheduler.
    void setScheduler(PixScheduler* scheduler);
    // Frees the pool scheduler, its dispenser and the task-request adapter. The pool scheduler
    // goes first: it unhooks itself from the causality factory and its fibers are the
    // dispenser's resources.
    void release();

    PixScheduler* poolScheduler() const { return poolScheduler_; }

private:
    PixEnvironment* env_ = nullptr;
    PixCausalityFactory* causalityFactory_ = nullptr;
    PixTaskRequestAdapter* taskRequestAdapter_ = nullptr;
    PixResourceDispenser* dispenser_ = nullptr;
    PixScheduler* poolScheduler_ = nullptr;
};
