/*
 * Keeps no table of registrations: the caller passes back the flags each descriptor had, and these
 * choose between add, modify and delete. A wait gathers events in a stack array, then copies them
 * to the caller's type.
 */
#include "Os/OsEpoll.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <ctime>

// Flags cross to and from the kernel unconverted, so the values must agree.
static_assert(u32{OsPollIn} == EPOLLIN && u32{OsPollPri} == EPOLLPRI && u32{OsPollOut} == EPOLLOUT &&
              u32{OsPollErr} == EPOLLERR && u32{OsPollHup} == EPOLLHUP);

namespace {
constexpr int MaxBatch = 1024;
// Cleared when the running kernel lacks epoll_pwait2 (before 5.11); waits then round up to
// whole milliseconds.
bool gHavePwait2 = true;
}  // namespace

int OsEpollOpen()
{
    return epoll_create1(EPOLL_CLOEXEC);
}

int OsEpollChange(int epfd, int fd, u32 before, u32 wanted, u64 key)
{
    epoll_event ev{};
    ev.events = wanted;
    ev.data.u64 = key;
    if (wanted == 0)
        return before == 0 ? 0 : epoll_ctl(epfd, EPOLL_CTL_DEL, fd, &ev);
    return epoll_ctl(epfd, before == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, fd, &ev);
}

int OsEpollWait(int epfd, OsReadyEvent* events, int max, double seconds)
{
    epoll_event batch[MaxBatch];
    // Descriptors beyond the batch stay ready and come with a later wait.
    if (max > MaxBatch)
        max = MaxBatch;
    if (max < 1) {
        errno = EINVAL;
        return -1;
    }
    // The negated test also turns NaN into 0.
    if (!(seconds > 0.0))
        seconds = 0.0;
    else if (std::isinf(seconds) || seconds > 1e9)
        seconds = 1e9;
    int n = -1;
    if (seconds == 0.0) {
        n = epoll_wait(epfd, batch, max, 0);
    } else {
        if (gHavePwait2) {
            timespec timeout;
            timeout.tv_sec = static_cast<time_t>(seconds);
            // 2.25 s becomes tv_sec 2 and tv_nsec 250000000; the kernel rejects 1000000000 or more
            // nanoseconds.
            timeout.tv_nsec = static_cast<long>((seconds - static_cast<double>(timeout.tv_sec)) * 1e9);
            if (timeout.tv_nsec >= 1000000000L)
                timeout.tv_nsec = 999999999L;
            n = epoll_pwait2(epfd, batch, max, &timeout, nullptr);
            if (n < 0 && errno == ENOSYS)
                gHavePwait2 = false;
        }
        if (!gHavePwait2) {
            // Rounding up keeps a short wait from becoming a poll: 0.0004 s gives 1 ms, not 0.
            const double ms = std::ceil(seconds * 1000.0);
            n = epoll_wait(epfd, batch, max, ms > 2e9 ? 2000000000 : static_cast<int>(ms));
        }
    }
    for (int i = 0; i < n; ++i)
        events[i] = OsReadyEvent{batch[i].events, batch[i].data.u64};
    return n;
}
