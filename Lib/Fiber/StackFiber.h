// The stack-switching driver's contexts and its switch, for the scheduler to switch inline when
// it runs on that driver.
#pragma once

#include "FiberApi/FiberStackSwitch.h"
#include "Fiber/PixFiberDriver.h"
#include "Os/OsFiberStack.h"

#include <cstdint>


#ifdef ZAMTA_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif
#ifdef ZAMTA_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

struct StackFiber
{
    void* sp = nullptr;
    OsFiberStack stack;
    PixFiberDriver::Entry entry = nullptr;
    void* argument = nullptr;
    // Bounds the fault handler's stack-overflow test uses while this context runs, and where the
    // owning thread keeps them (a fiber only ever runs on the thread that made it).
    uintptr_t faultLow = 0;
    uintptr_t faultHigh = 0;
    uintptr_t* faultLowSlot = nullptr;
    uintptr_t* faultHighSlot = nullptr;
    bool isMain = false;  // a thread's own context
#ifdef ZAMTA_ADDRESS_SANITIZER
    void* fakeStack = nullptr;
    const void* asanBottom = nullptr;
    size_t asanSize = 0;
#endif
#ifdef ZAMTA_THREAD_SANITIZER
    void* tsanFiber = nullptr;  // the sanitizer's context of this one
#endif
};

// True for the stack-switching driver (whose handles are StackFibers).
bool IsStackFiberDriver(const PixFiberDriver* driver);

#ifdef ZAMTA_ADDRESS_SANITIZER
extern constinit thread_local StackFiber* tStackFiberSwitchedFrom __attribute__((tls_model("initial-exec")));
#endif

// A fiber's bounds are its own stack's and never change; only a thread's own context reads them
// back from the thread's slots when it leaves (the thread's fault handling may set them after
// the context was made).
inline void StackFiberBeforeSwitch(StackFiber* target, StackFiber* current)
{
    if (current->isMain) {
        current->faultLow = *current->faultLowSlot;
        current->faultHigh = *current->faultHighSlot;
    }
    *current->faultLowSlot = target->faultLow;
    *current->faultHighSlot = target->faultHigh;
#ifdef ZAMTA_ADDRESS_SANITIZER
    tStackFiberSwitchedFrom = current;
    __sanitizer_start_switch_fiber(&current->fakeStack, target->asanBottom, target->asanSize);
#endif
#ifdef ZAMTA_THREAD_SANITIZER
    __tsan_switch_to_fiber(target->tsanFiber, 0);
#endif
}

inline void StackFiberAfterSwitch(StackFiber* self)
{
#ifdef ZAMTA_ADDRESS_SANITIZER
    StackFiber* from = tStackFiberSwitchedFrom;
    const void* bottom = nullptr;
    size_t size = 0;
    __sanitizer_finish_switch_fiber(self != nullptr ? self->fakeStack : nullptr, &bottom, &size);
    if (from != nullptr && from->isMain) {
        from->asanBottom = bottom;
        from->asanSize = size;
    }
#else
    (void)self;
#endif
}

// Suspends current and resumes target (see FiberSwitchStacks).
__attribute__((always_inline)) inline void StackFiberSwitch(StackFiber* target, StackFiber* current)
{
    StackFiberBeforeSwitch(target, current);
    FiberSwitchStacks(&current->sp, target->sp);
    StackFiberAfterSwitch(current);
}
