// Thread and process identity.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// Kernel id of the calling thread (cached per thread).
ZAMTA_KERNEL_API u32 OsCurrentThreadId();

// Id of the process.
ZAMTA_KERNEL_API u32 OsCurrentProcessId();

// A word that tells the calling thread from every other live thread of the process, read without
// a call: the thread pointer, which the x86-64 ABI keeps at offset 0 of the thread's own block.
inline const void* OsThreadMark()
{
    const void* self;
    asm volatile("mov %%fs:0, %0" : "=r"(self));
    return self;
}

// Gives up the rest of the calling thread's time slice.
ZAMTA_KERNEL_API void OsYieldThread();

// Process-wide memory barrier for a lock whose owner takes no locked instruction: when it returns,
// every thread of the process that was running has passed a full memory barrier, so that the
// owner's plain stores made before are visible to the caller and the owner's loads made after
// see the caller's stores. False when the kernel offers none (then it does nothing).
ZAMTA_KERNEL_API bool OsProcessBarrierAvailable();
ZAMTA_KERNEL_API void OsProcessBarrier();
