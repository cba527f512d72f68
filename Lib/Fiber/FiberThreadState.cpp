#include "Fiber/FiberThreadState.h"

#include <cxxabi.h>
#include <cstring>

namespace {

// The thread's current causality. Until causalities can be read and set per thread there is
// none to carry, and this is the one place that moves it between fibers.
void* ExchangeCurrentCausality(void* incoming)
{
    (void)incoming;
    return nullptr;
}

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
    causality_ = nullptr;
}

void FiberThreadState::release()
{
    if (ownsFidStack_)
        FidDeleteFiberStack(fid_.stack);
    ownsFidStack_ = false;
    fid_ = FidThreadState{};
}

void FiberThreadState::save()
{
    FidSaveThreadState(&fid_);
    std::memcpy(&eh_, EhGlobalsOfThread(), sizeof eh_);
    causality_ = ExchangeCurrentCausality(nullptr);
}

void FiberThreadState::load() const
{
    FidLoadThreadState(fid_);
    std::memcpy(EhGlobalsOfThread(), &eh_, sizeof eh_);
    ExchangeCurrentCausality(causality_);
}
