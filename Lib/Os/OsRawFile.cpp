/*
 * Wraps file descriptors in loops that finish partial writes and retry after EINTR, and collects
 * the time and kernel facts that go with a report. The caller owns the descriptor from OsRawCreate
 * until it passes it to OsRawClose, which ignores negative values.
 */
#include "Os/OsRawFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

int OsRawCreate(const char* path)
{
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0)
        fchmod(fd, 0600);  // an older file keeps its mode otherwise
    return fd;
}

bool OsRawWrite(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool OsRawWriteAt(int fd, const void* data, size_t size, u64 offset)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // Straight to the kernel: callers write memory that is not theirs (a crashed thread's
        // stack), which the kernel reads safely (EFAULT) and no interposed checker should.
        const ssize_t n = syscall(SYS_pwrite64, fd, p, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        // The offset moves along with the pointer, so the rest of a partial write lands directly
        // behind the first part.
        offset += static_cast<u64>(n);
        size -= static_cast<size_t>(n);
    }
    return true;
}

void OsRawClose(int fd)
{
    if (fd >= 0)
        close(fd);
}

void OsRawCopyStreamTail(FILE* stream, int fd, u64 tailBytes, size_t chunk, int maxReads)
{
    std::fflush(stream);
    const int in = fileno(stream);
    struct stat st;
    if (in < 0 || fstat(in, &st) != 0)
        return;
    const u64 size = static_cast<u64>(st.st_size);
    // A 10000-byte file with a tail of 4096 starts at 5904; a file shorter than the tail is copied
    // from its beginning.
    u64 at = size > tailBytes ? size - tailBytes : 0;
    char buffer[512];
    // The buffer lives on the stack, so larger chunks are cut to 512 bytes. The copy is therefore
    // limited to maxReads times that size, even if the tail is longer.
    if (chunk > sizeof buffer)
        chunk = sizeof buffer;
    for (int i = 0; i < maxReads; ++i) {
        // pread takes its own offset and leaves the file position that the stream shares
        // unchanged.
        const ssize_t n = pread(in, buffer, chunk, static_cast<off_t>(at));
        if (n <= 0)
            break;
        OsRawWrite(fd, buffer, static_cast<size_t>(n));
        at += static_cast<u64>(n);
    }
}

bool OsFormatUtcNow(char* buffer, size_t size, const char* format)
{
    const time_t now = time(nullptr);
    struct tm fields;
    if (gmtime_r(&now, &fields) == nullptr)
        return false;
    // strftime returns 0 when the text does not fit, and also when the result is empty, so an
    // empty format gives false too.
    return strftime(buffer, size, format, &fields) != 0;
}

u64 OsUnixTimeNow()
{
    return static_cast<u64>(time(nullptr));
}

void OsReadSystemFacts(OsSystemFacts* facts)
{
    // Cleared first, so that a failing uname leaves the version numbers and the release text zero.
    std::memset(facts, 0, sizeof *facts);
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    facts->processorCount = n > 0 ? static_cast<u32>(n) : 1;
    struct utsname name;
    if (uname(&name) != 0)
        return;
    const size_t length = strnlen(name.release, sizeof facts->release - 1);
    std::memcpy(facts->release, name.release, length);
    facts->release[length] = 0;
    // Reads up to three dotted numbers and stops at the first other character: "6.8.0-45-generic"
    // gives 6, 8 and 0, and "5.15" gives 5, 15 and 0.
    unsigned v[3] = {0, 0, 0};
    const char* p = name.release;
    for (int i = 0; i < 3 && *p; ++i) {
        while (*p >= '0' && *p <= '9')
            v[i] = v[i] * 10 + static_cast<unsigned>(*p++ - '0');
        if (*p != '.')
            break;
        ++p;
    }
    facts->majorVersion = v[0];
    facts->minorVersion = v[1];
    facts->buildNumber = v[2];
}
