#include "Os/OsThread.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

static thread_local u32 tCachedThreadId = 0;

u32 OsCurrentThreadId()
{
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
