/*
 * Keeps one eventfd as the process's wake signal. Raises add to its counter and a successful wait
 * reads it back to zero, so several raises before a wait end just one.
 */
#include "Os/OsWake.h"

#include "Os/OsWorkerThread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace {
// Made on first use and never closed.
int WakeFd()
{
    static const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return fd;
}
}  // namespace

void OsWakeSignal()
{
    OsWakeEventRaise(WakeFd());
}

bool OsWakeWait(int timeoutMs)
{
    const int fd = WakeFd();
    if (fd < 0) {
        OsTimedWait(timeoutMs);
        return false;
    }
    pollfd p{fd, POLLIN, 0};
    // A negative timeout becomes 0, because poll would take it as endless.
    const int ready = poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
    if (ready <= 0 || (p.revents & POLLIN) == 0)
        return false;
    u64 count;
    return read(fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count);
}

int OsWakeDescriptor()
{
    return WakeFd();
}

void OsTimedWait(int timeoutMs)
{
    poll(nullptr, 0, timeoutMs < 0 ? 0 : timeoutMs);
}
