/*
 * Answers identity questions from the kernel and issues a process-wide barrier through membarrier,
 * registering the process when availability is first asked for, directly or by the first barrier.
 */
#include "Os/OsThread.h"

#include <linux/membarrier.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

static thread_local u32 tCachedThreadId = 0;

u32 OsCurrentThreadId()
{
    // Zero marks an empty cache, since no thread has kernel id 0.
    if (tCachedThreadId == 0)
        tCachedThreadId = static_cast<u32>(syscall(SYS_gettid));
    return tCachedThreadId;
}

u32 OsCurrentProcessId()
{
    return static_cast<u32>(getpid());
}

void OsYieldThread()
{
    sched_yield();
}

namespace {

// Registers the process for expedited barriers once; false when the kernel refuses.
bool RegisterProcessBarrier()
{
    const long commands = syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
    // A negative answer is a failed query, so its bits mean nothing.
    if (commands < 0 || (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0)
        return false;
    return syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
}

}  // namespace

bool OsProcessBarrierAvailable()
{
    // The static runs the registration once, even when threads arrive together.
    static const bool available = RegisterProcessBarrier();
    return available;
}

void OsProcessBarrier()
{
    if (OsProcessBarrierAvailable())
        syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
}
