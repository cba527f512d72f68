// The stack-switching fiber driver over the hand-written context switch.
#include "Fiber/StackFiber.h"
#include "LogApi/Log.h"
#include "Os/OsSignal.h"
#include "ZamtaCore/Heap.h"

// Prepares a fresh stack below top and gives the stack pointer to resume from; the first switch to
// it enters entry(argument).
extern "C" void* zamta_fiber_make(void* top, void (*entry)(void*), void* argument);

#ifdef ZAMTA_ADDRESS_SANITIZER
constinit thread_local StackFiber* tStackFiberSwitchedFrom __attribute__((tls_model("initial-exec"))) = nullptr;
#endif

namespace {

LogFacilityHandle sLog(u"FiberDriver");

// The library is loaded with the program (never by dlopen), so its thread-locals can use the
// initial-exec model: one %fs-relative access, no __tls_get_addr call.
constinit thread_local StackFiber* tMain __attribute__((tls_model("initial-exec"))) = nullptr;

// First frame on a new fiber's stack. A first entry doesn't return through StackFiberSwitch, so
// the after-switch step is done here, with null because this fiber has no saved sanitizer state
// yet.
void Start(void* argument)
{
    StackFiber* self = static_cast<StackFiber*>(argument);
    StackFiberAfterSwitch(nullptr);
    self->entry(self->argument);
    // There is no caller to return to: an entry must end by switching away for good.
    __builtin_trap();
}

class StackFiberDriver final : public PixFiberDriver
{
public:
    // Runs the new fiber at once and returns true only when something switches back to current. On
    // failure it returns false and leaves *created unwritten. The current context must not be
    // null, since the fault slots are copied from it.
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
#ifdef ZAMTA_ADDRESS_SANITIZER
        f->asanBottom = reinterpret_cast<const void*>(f->stack.low);
        f->asanSize = f->stack.high - f->stack.low;
        // The range may have held an earlier fiber's stack whose frames never returned: clear the
        // poison they left.
        __asan_unpoison_memory_region(reinterpret_cast<void*>(f->stack.low), f->asanSize);
#endif
#ifdef ZAMTA_THREAD_SANITIZER
        f->tsanFiber = __tsan_create_fiber(0);
#endif
        // Stacks grow downwards, so the fiber starts at the high end.
        f->sp = zamta_fiber_make(reinterpret_cast<void*>(f->stack.high), Start, f);
        *created = f;
        // *created is already written here, because the entry may need its own handle to switch
        // away.
        switchToFiber(f, current);
        return true;
    }

    void switchToFiber(void* target, void* current) override
    {
        StackFiberSwitch(static_cast<StackFiber*>(target), static_cast<StackFiber*>(current));
    }

    // Null and the calling thread's own context are ignored. The fiber must be suspended, as its
    // stack goes away here.
    void deleteFiber(void* fiber) override
    {
        StackFiber* f = static_cast<StackFiber*>(fiber);
        if (f == nullptr || f == tMain)
            return;
#ifdef ZAMTA_THREAD_SANITIZER
        __tsan_destroy_fiber(f->tsanFiber);
#endif
        OsDeleteFiberStack(&f->stack);
        delete f;
    }

    void* mainFiber() override
    {
        if (tMain == nullptr) {
            // Per-thread, lives as long as the thread's fibers may switch back to it.
            tMain = ZAMTA_NEW_TAG("Fiber", SystemNew, true) StackFiber;
            tMain->isMain = true;
#ifdef ZAMTA_THREAD_SANITIZER
            tMain->tsanFiber = __tsan_get_current_fiber();
#endif
            // The slots must be known before the bounds can be read through them. The saved sp
            // stays null until the first switch away from this context.
            OsFaultStackBoundSlots(&tMain->faultLowSlot, &tMain->faultHighSlot);
            tMain->faultLow = *tMain->faultLowSlot;
            tMain->faultHigh = *tMain->faultHighSlot;
        }
        return tMain;
    }
};

PixFiberDriver* TheDriver()
{
    // One instance serves all threads, which lets IsStackFiberDriver compare addresses.
    static StackFiberDriver* driver = ZAMTA_NEW_TAG("StackFiberDriver", SystemNew, true) StackFiberDriver;
    return driver;
}

}  // namespace

bool IsStackFiberDriver(const PixFiberDriver* driver)
{
    return driver == TheDriver();
}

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
