// The stack-switching fiber driver over the hand-written context switch.
#include "Fiber/PixFiberDriver.h"
#include "Log/Log.h"
#include "Os/OsFiberStack.h"
#include "Os/OsSignal.h"
#include "Zamta/Heap.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZAMTA_FIBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZAMTA_FIBER_ASAN 1
#endif
#endif

#ifdef ZAMTA_FIBER_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

extern "C" void zamta_fiber_switch(void** saveSp, void* loadSp);
extern "C" void* zamta_fiber_make(void* top, void (*entry)(void*), void* argument);

namespace {

LogFacilityHandle sLog(u"FiberDriver");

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
#ifdef ZAMTA_FIBER_ASAN
    void* fakeStack = nullptr;
    const void* asanBottom = nullptr;
    size_t asanSize = 0;
#endif
};

// The library is loaded with the program (never by dlopen), so its thread-locals can use the
// initial-exec model: one %fs-relative access, no __tls_get_addr call.
constinit thread_local StackFiber* tMain __attribute__((tls_model("initial-exec"))) = nullptr;
#ifdef ZAMTA_FIBER_ASAN
constinit thread_local StackFiber* tSwitchedFrom __attribute__((tls_model("initial-exec"))) = nullptr;
#endif

inline void BeforeSwitch(StackFiber* target, StackFiber* current)
{
    current->faultLow = *current->faultLowSlot;
    current->faultHigh = *current->faultHighSlot;
    *current->faultLowSlot = target->faultLow;
    *current->faultHighSlot = target->faultHigh;
#ifdef ZAMTA_FIBER_ASAN
    tSwitchedFrom = current;
    __sanitizer_start_switch_fiber(&current->fakeStack, target->asanBottom, target->asanSize);
#else
    (void)target;
#endif
}

inline void AfterSwitch(StackFiber* self)
{
#ifdef ZAMTA_FIBER_ASAN
    StackFiber* from = tSwitchedFrom;
    const void* bottom = nullptr;
    size_t size = 0;
    __sanitizer_finish_switch_fiber(self != nullptr ? self->fakeStack : nullptr, &bottom, &size);
    if (from != nullptr && from == tMain) {
        from->asanBottom = bottom;
        from->asanSize = size;
    }
#else
    (void)self;
#endif
}

void Start(void* argument)
{
    StackFiber* self = static_cast<StackFiber*>(argument);
    AfterSwitch(nullptr);
    self->entry(self->argument);
    __builtin_trap();
}

class StackFiberDriver final : public PixFiberDriver
{
public:
    bool newFiber(Entry entry, void* argument, void* current, void** created) override
    {
        StackFiber* f = ZAMTA_NEW_TAG("Fiber", SystemNew, false) StackFiber;
        if (!OsNewFiberStack(FiberStackReserve, FiberStackSize, &f->stack)) {
            ZLOG(sLog, 1, u"FiberDriver: cannot map a fiber stack\n");
            delete f;
            return false;
        }
        f->entry = entry;
        f->argument = argument;
        f->faultLow = f->stack.low;
        f->faultHigh = f->stack.high;
        const StackFiber* creator = static_cast<const StackFiber*>(current);
        f->faultLowSlot = creator->faultLowSlot;
        f->faultHighSlot = creator->faultHighSlot;
#ifdef ZAMTA_FIBER_ASAN
        f->asanBottom = reinterpret_cast<const void*>(f->stack.low);
        f->asanSize = f->stack.high - f->stack.low;
        // The range may have held an earlier fiber's stack whose frames never returned: clear the
        // poison they left.
        __asan_unpoison_memory_region(reinterpret_cast<void*>(f->stack.low), f->asanSize);
#endif
        f->sp = zamta_fiber_make(reinterpret_cast<void*>(f->stack.high), Start, f);
        *created = f;
        switchToFiber(f, current);
        return true;
    }

    void switchToFiber(void* target, void* current) override
    {
        StackFiber* t = static_cast<StackFiber*>(target);
        StackFiber* c = static_cast<StackFiber*>(current);
        BeforeSwitch(t, c);
        zamta_fiber_switch(&c->sp, t->sp);
        AfterSwitch(c);
    }

    void deleteFiber(void* fiber) override
    {
        StackFiber* f = static_cast<StackFiber*>(fiber);
        if (f == nullptr || f == tMain)
            return;
        OsDeleteFiberStack(&f->stack);
        delete f;
    }

    void* mainFiber() override
    {
        if (tMain == nullptr) {
            // Per-thread, lives as long as the thread's fibers may switch back to it.
            tMain = ZAMTA_NEW_TAG("Fiber", SystemNew, true) StackFiber;
            OsFaultStackBoundSlots(&tMain->faultLowSlot, &tMain->faultHighSlot);
            tMain->faultLow = *tMain->faultLowSlot;
            tMain->faultHigh = *tMain->faultHighSlot;
        }
        return tMain;
    }
};

PixFiberDriver* TheDriver()
{
    static StackFiberDriver* driver = ZAMTA_NEW_TAG("StackFiberDriver", SystemNew, true) StackFiberDriver;
    return driver;
}

}  // namespace

PixFiberDriver* NewLongJmpFiberDriver()
{
    return TheDriver();
}

PixFiberDriver* NewPlatformFiberDriver()
{
    return TheDriver();
}

PixFiberDriver* NewPlatformDebugFiberDriver()
{
    return TheDriver();
}

PixFiberDriver* NewWin32FiberDriver()
{
    return TheDriver();
}
