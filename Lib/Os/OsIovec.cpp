/*
 * Moves several buffers in one system call: ToSystem checks the pieces and copies them into the
 * system's own array on the stack, then writev or readv is repeated while a signal interrupts it.
 * A partial transfer is returned as it is, so the caller must go on with the rest. The pipe and
 * close calls are plain wrappers.
 */
#include "Os/OsIovec.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

constexpr int kMaxPieces = 1024;

int ToSystem(const Iovec* iovecs, int count, struct iovec* out)
{
    // A count of 0 passes even with null iovecs. The upper limit protects the callers' fixed
    // arrays.
    if (count < 0 || count > kMaxPieces || (count > 0 && !iovecs)) {
        errno = EINVAL;
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        // Copied field by field because length is 32 bits wide and iov_len is a size_t, so the
        // structs are not interchangeable.
        out[i].iov_base = iovecs[i].data;
        out[i].iov_len = iovecs[i].length;
    }
    return count;
}

}  // namespace

s64 OsWriteIovecs(int fd, const Iovec* iovecs, int count)
{
    struct iovec v[kMaxPieces];
    if (ToSystem(iovecs, count, v) < 0)
        return -1;
    ssize_t n;
    do {
        n = ::writev(fd, v, count);
    } while (n < 0 && errno == EINTR);
    return n;
}

s64 OsReadIovecs(int fd, const Iovec* iovecs, int count)
{
    struct iovec v[kMaxPieces];
    if (ToSystem(iovecs, count, v) < 0)
        return -1;
    ssize_t n;
    do {
        n = ::readv(fd, v, count);
    } while (n < 0 && errno == EINTR);
    return n;
}

int OsPipe(int fds[2])
{
    return ::pipe2(fds, O_CLOEXEC);
}

int OsCloseFd(int fd)
{
    return ::close(fd);
}
