/*
 * Looks up a thread's state slots and prepares, frees and saves the state a fiber carries across
 * switches. The slots belong to the thread that looked them up. A state owns at most one causality
 * reference and, after initForNewFiber(), a domain stack; release() gives up both.
 */
#include "Fiber/FiberThreadState.h"

#include "Fid/Fid.h"

#include <cxxabi.h>

FiberThreadSlots FiberThreadSlots::OfThread()
{
    FidEnableFidsInThread();
    FiberThreadSlots slots;
    slots.fid = FidThreadStateSlotsOfThread();
    slots.ehGlobals = abi::__cxa_get_globals();
    slots.globalCausalities = GlobalCausalitySchedulerSlot();
    return slots;
}

void FiberThreadState::initForNewFiber()
{
    if (!ownsFidStack_) {
        fid_.stack = FidNewFiberStack();
        fid_.guards = nullptr;
        ownsFidStack_ = true;
    }
    // Cleared on each call, whereas a domain stack from an earlier call is kept.
    eh_ = EhGlobals{};
}

void FiberThreadState::release()
{
    if (ownsFidStack_)
        FidDeleteFiberStack(fid_.stack);
    ownsFidStack_ = false;
    fid_ = FidThreadState{};
    setCausality(nullptr);
}

void FiberThreadState::setCausality(PixCausalityRef* reference)
{
    PixCausalityRef* old = causality_;
    causality_ = reference;
    canonical_ = reference != nullptr ? reference->causality() : nullptr;
    if (old != nullptr)
        old->release();
}

void FiberThreadState::saveCausality(PixCausalityScheduler* scheduler)
{
    // The canonical reference of the current causality (suspend answers it; switching back
    // leaves it current).
    PixCausalityRef* current = scheduler->suspend();
    current->switchTo();
    // The reference already held is for this causality, so no new one is made.
    if (causality_ != nullptr && canonical_ == current)
        return;
    setCausality(scheduler->globalRef(u"Scheduler::swapCurrent( save_current = true )"));
}
