#include "Fiber/FiberThreadState.h"

#include "Causality/PixCausality.h"

#include <cxxabi.h>
#include <cstring>

namespace {

void* EhGlobalsOfThread()
{
    return abi::__cxa_get_globals();
}

}  // namespace

void FiberThreadState::initForNewFiber()
{
    if (!ownsFidStack_) {
        fid_.stack = FidNewFiberStack();
        fid_.guards = nullptr;
        ownsFidStack_ = true;
    }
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
    if (old != nullptr)
        old->release();
}

void FiberThreadState::save(PixCausalityScheduler* scheduler)
{
    FidSaveThreadState(&fid_);
    std::memcpy(&eh_, EhGlobalsOfThread(), sizeof eh_);
    if (scheduler == nullptr)
        scheduler = GetGlobalCausalityScheduler();
    setCausality(scheduler != nullptr ? scheduler->globalRef(u"Scheduler::swapCurrent( save_current = true )") : nullptr);
}

void FiberThreadState::load() const
{
    FidLoadThreadState(fid_);
    std::memcpy(EhGlobalsOfThread(), &eh_, sizeof eh_);
    if (causality_ != nullptr || GetGlobalCausalityScheduler() != nullptr)
        SetCurrentCausality(causality_ != nullptr ? causality_->causality() : nullptr);
}
