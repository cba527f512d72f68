/*
 * Turns quit signals into a number that ordinary code picks up later: the handler stores it and
 * raises the wake signal, and OsTakeQuitSignal reads and clears it in one atomic step. The clock
 * and argument helpers are independent of that state.
 */
#include "Os/OsQuitSignals.h"

#include "Os/OsWake.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace {

constinit std::atomic<int> gQuitSignal{0};

void OnQuitSignal(int signo)
{
    // The handler can run between a failed call and the interrupted code's look at errno, so errno
    // must come out unchanged.
    const int savedErrno = errno;
    // Stored before the wake, so that the woken thread finds it. Only the latest signal is kept:
    // SIGINT and then SIGTERM before a take yields SIGTERM.
    gQuitSignal.store(signo);
    OsWakeSignal();
    errno = savedErrno;
}

}  // namespace

void OsInstallQuitSignals()
{
    // The initialiser of a function-local static runs once, even when several threads arrive
    // together.
    static const bool installed = [] {
        // The wake descriptor is made here, outside any handler.
        OsWakeDescriptor();
        struct sigaction action = {};
        action.sa_handler = OnQuitSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGHUP, &action, nullptr);
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, nullptr);
        return true;
    }();
    (void)installed;
}

int OsTakeQuitSignal()
{
    return gQuitSignal.exchange(0);
}

bool OsSendTerminate(int pid)
{
    return kill(pid == 0 ? getpid() : pid, SIGTERM) == 0;
}

double OsBootSeconds()
{
    timespec ts{};
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0)
        clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

bool OsProcessArguments(std::vector<std::string>* args)
{
    args->clear();
    const int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string all;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        all.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    size_t start = 0;
    while (start < all.size()) {
        // Each argument ends in a zero byte, and empty ones are kept: "a\0\0b\0" gives "a", "" and
        // "b".
        size_t end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        args->emplace_back(all, start, end - start);
        start = end + 1;
    }
    return !args->empty();
}
