/*
 * Wraps the environment, process exit and standard error, and finds where the executable is
 * loaded. The two stderr writers differ in patience: one keeps writing until the text is out or a
 * write fails, the other asks poll before each piece and stops once the stream is not ready.
 */
#include "Os/OsProcess.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <link.h>
#include <poll.h>
#include <unistd.h>

const char* OsGetenv(const char* name)
{
    return std::getenv(name);
}

void OsExitProcess(int code)
{
    std::exit(code);
}

void OsTerminateProcess(int code)
{
    _exit(code);
}

void OsWriteStderr(const char* text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        ssize_t n = write(2, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

size_t OsWriteStderrWithoutWaiting(const char* text)
{
    const size_t length = std::strlen(text);
    size_t done = 0;
    while (done < length) {
        // A ready pipe has room for PIPE_BUF bytes at least, so a piece that size does not wait.
        pollfd ready{2, POLLOUT, 0};
        if (poll(&ready, 1, 0) != 1 || (ready.revents & POLLOUT) == 0)
            break;
        const size_t piece = std::min<size_t>(length - done, PIPE_BUF);
        const ssize_t n = write(2, text + done, piece);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

const void* OsProgramImageStart()
{
    // The loader lists the executable first; its image starts at its lowest loaded segment.
    const void* start = nullptr;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            // All bits set stands for "no loadable segment seen", in which case the result stays
            // null.
            ElfW(Addr) lowest = ~ElfW(Addr)(0);
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                if (info->dlpi_phdr[i].p_type == PT_LOAD)
                    lowest = std::min(lowest, info->dlpi_phdr[i].p_vaddr);
            }
            // Segment addresses are relative to dlpi_addr. A fixed-address program has dlpi_addr 0
            // and, say, a lowest segment at 0x400000, which gives 0x400000.
            if (lowest != ~ElfW(Addr)(0))
                *static_cast<const void**>(data) = reinterpret_cast<const void*>(info->dlpi_addr + lowest);
            // A non-zero return ends the walk after the first object, so the shared libraries are
            // not visited.
            return 1;
        },
        &start);
    return start;
}
