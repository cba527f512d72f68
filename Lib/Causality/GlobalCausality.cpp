// The per-thread global scheduler and the current-causality accessors built on it.
#include "Causality/PixCausality.h"

namespace {

// Keeps one scheduler pointer per thread, which starts null and is not owned here, and reads or
// switches that thread's current causality through it.
constinit thread_local PixCausalityScheduler* tGlobalScheduler __attribute__((tls_model("initial-exec"))) = nullptr;

}  // namespace

PixCausalityScheduler* GetGlobalCausalityScheduler() { return tGlobalScheduler; }

void SetGlobalCausalityScheduler(PixCausalityScheduler* scheduler) { tGlobalScheduler = scheduler; }

PixCausalityScheduler* const* GlobalCausalitySchedulerSlot() { return &tGlobalScheduler; }

PixCausalityRef* GetCurrentCausality()
{
    PixCausalityScheduler* scheduler = tGlobalScheduler;
    if (scheduler == nullptr)
        return nullptr;
    // There is no plain query here: suspend reports the current causality by making none current,
    // so switchTo must follow at once to restore it.
    PixCausalityRef* current = scheduler->suspend();
    current->switchTo();
    return current;
}

void SetCurrentCausality(PixCausalityRef* causality)
{
    if (causality != nullptr)
        causality->switchTo();
    else if (PixCausalityScheduler* scheduler = tGlobalScheduler)
        scheduler->suspend();
}
