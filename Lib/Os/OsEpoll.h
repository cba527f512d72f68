// Readiness sets over epoll(7): descriptors registered once and kept across waits, each with a
// 64-bit key that the wait hands back. Level-triggered, so a descriptor stays ready while data or
// room remains, as with poll(2).
#pragma once

#include "Os/OsSocket.h"
#include "ZamtaBase/ZamtaBase.h"

// Readiness flags are the OsPollEvents values (in, pri, out, err, hup).
struct OsReadyEvent
{
    u32 events;
    u64 key;
};

// A new readiness set, closed on exec: its descriptor, or -1 with errno set.
ZAMTA_KERNEL_API int OsEpollOpen();
// Registers fd, changes its flags or removes it, from the flags it had (0: not registered) to
// the flags wanted (0: remove). 0, or -1 with errno set.
ZAMTA_KERNEL_API int OsEpollChange(int epfd, int fd, u32 before, u32 wanted, u64 key);
// Waits up to seconds (negative or 0: not at all) for registered descriptors to become ready and
// fills at most max events: their number, 0 on time-out, or -1 with errno set (EINTR included).
ZAMTA_KERNEL_API int OsEpollWait(int epfd, OsReadyEvent* events, int max, double seconds);
