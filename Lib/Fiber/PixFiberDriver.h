// Fiber drivers: the platform work of creating stacks and switching between them.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class ZAMTA_NETCLIENT_API PixFiberDriver
{
public:
    using Entry = void (*)(void* argument);

    // Creates a fiber running entry(argument), stores its handle in *created and switches to it
    // at once; true when control comes back to current, false when no fiber could be made.
    // entry never returns.
    virtual bool newFiber(Entry entry, void* argument, void* current, void** created) = 0;
    // Suspends current and resumes target.
    virtual void switchToFiber(void* target, void* current) = 0;
    virtual void deleteFiber(void* fiber) = 0;
    // The calling thread's own context.
    virtual void* mainFiber() = 0;
    virtual void hook() {}

protected:
    ~PixFiberDriver() = default;
};

// The stack-switching driver: 512 KiB of address space per fiber, of which the top 448 KiB is
// stack and the rest an inaccessible guard zone. One process-wide driver; each thread has its own
// main context. The other factories return the same driver.
ZAMTA_NETCLIENT_API PixFiberDriver* NewLongJmpFiberDriver();
ZAMTA_NETCLIENT_API PixFiberDriver* NewPlatformFiberDriver();
ZAMTA_NETCLIENT_API PixFiberDriver* NewPlatformDebugFiberDriver();
ZAMTA_NETCLIENT_API PixFiberDriver* NewWin32FiberDriver();

constexpr size_t FiberStackReserve = 0x80000;
constexpr size_t FiberStackSize = 0x70000;
