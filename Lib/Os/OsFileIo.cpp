/*
 * Wraps Linux system calls on raw descriptors, from opening and positioned reads through copying,
 * syncing and polling to process limits and error text. The open functions hand the caller a
 * descriptor that is closed on exec, and the caller ends it with OsFdClose. Nothing is shared
 * between calls except the kernel's own state: the descriptor's position, which OsFdRead and
 * OsFdCopyAll advance, and errno.
 */
#include "Os/OsFileIo.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

int OsFdOpenRead(const char* name)
{
    int fd;
    do
        fd = open(name, O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int OsFdOpenRegularNoFollow(const char* name)
{
    int fd;
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait here, before the type could
    // be checked.
    do
        fd = open(name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat st;
    // The open descriptor is examined, not the name, so the check holds for this very file even if
    // the name is replaced meanwhile.
    const bool statted = fstat(fd, &st) == 0;
    if (!statted || !S_ISREG(st.st_mode)) {
        // Kept aside because close may overwrite errno.
        const int error = statted ? EINVAL : errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

int OsFdOpenWrite(const char* name)
{
    int fd;
    do
        fd = open(name, O_WRONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int OsFdCreateExclusive(const char* name, unsigned mode)
{
    int fd;
    do
        fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Not retried on EINTR: Linux has released the descriptor by then, and a second close could hit
// one another thread just got.
int OsFdClose(int fd) { return close(fd); }

// Loops over short reads, so a result below size means the end of the file. An error after some
// bytes gives -1, not the partial count.
s64 OsFdReadAt(int fd, void* data, size_t size, u64 offset)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, static_cast<char*>(data) + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<s64>(done);
}

s64 OsFdReadIovecsAt(int fd, const Iovec* iovecs, int count, u64 offset)
{
    s64 total = 0;
    int i = 0;
    size_t into = 0;  // bytes already in iovecs[i]
    while (i < count) {
        // One preadv takes at most 1024 pieces (IOV_MAX on Linux); longer lists go in several
        // rounds.
        struct iovec v[1024];
        int n = 0;
        for (int k = i; k < count && n < static_cast<int>(sizeof v / sizeof v[0]); ++k, ++n) {
            const size_t skip = k == i ? into : 0;
            v[n].iov_base = static_cast<char*>(iovecs[k].data) + skip;
            v[n].iov_len = iovecs[k].length - skip;
        }
        const ssize_t got = preadv(fd, v, n, static_cast<off_t>(offset + static_cast<u64>(total)));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break;
        total += got;
        size_t left = static_cast<size_t>(got);
        // Moves past what was filled: with pieces of 4 and 8 bytes and got 6, i becomes 1 and into
        // 2, so the next round reads 6 bytes at offset + 6.
        while (i < count && left > 0) {
            const size_t room = iovecs[i].length - into;
            if (left >= room) {
                left -= room;
                ++i;
                into = 0;
            } else {
                into += left;
                left = 0;
            }
        }
        // The next round must start with a piece that has room, or a result of 0 could be mistaken
        // for the end of the file.
        while (i < count && iovecs[i].length == 0)
            ++i;
    }
    return total;
}

s64 OsFdRead(int fd, void* data, size_t size)
{
    ssize_t n;
    do
        n = read(fd, data, size);
    while (n < 0 && errno == EINTR);
    return n;
}

int OsFdDataSync(int fd)
{
    int r;
    do
        r = fdatasync(fd);
    while (r < 0 && errno == EINTR);
    return r;
}

int OsFdCopyAll(int from, int to, u64* copied)
{
    *copied = 0;
    // Shared by both ways of copying: from's own position stays unused, and the fallback continues
    // exactly where the kernel copy stopped.
    loff_t at = 0;
    bool inKernel = true;
    for (;;) {
        if (inKernel) {
            const ssize_t n = copy_file_range(from, &at, to, nullptr, size_t(1) << 30, 0);
            if (n > 0) {
                *copied += static_cast<u64>(n);
                continue;
            }
            if (n == 0)
                return 0;
            if (errno == EINTR)
                continue;
            // Kernels and file systems that cannot copy between these two files.
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EBADF)
                return -1;
            inKernel = false;
        }
        char buffer[65536];
        const ssize_t n = pread(from, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            return 0;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(to, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                // A write of 0 sets no errno, so one is supplied.
                if (w == 0)
                    errno = EIO;
                return -1;
            }
            done += w;
        }
        at += n;
        *copied += static_cast<u64>(n);
    }
}

int OsFdStartWriteback(int fd) { return sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }

s64 OsFdSize(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return -1;
    return st.st_size;
}

int OsFdStatusFlags(int fd) { return fcntl(fd, F_GETFL); }

// The mask drops file type bits, so a whole st_mode fits: 0100644 becomes 0644.
int OsFdSetPermissions(int fd, unsigned mode) { return fchmod(fd, static_cast<mode_t>(mode & 07777)); }

int OsFileMakeDirectoryMode(const char* name, unsigned mode) { return mkdir(name, static_cast<mode_t>(mode)); }

int OsFdPollReadable(int fd, bool* hangUp)
{
    struct pollfd p = {fd, POLLIN, 0};
    int r;
    do
        r = poll(&p, 1, 0);
    while (r < 0 && errno == EINTR);
    *hangUp = r > 0 && (p.revents & POLLHUP) != 0;
    // poll reports a bad descriptor as an event with r == 1, not as a failure.
    if (r > 0 && (p.revents & POLLNVAL) != 0) {
        errno = EBADF;
        return -1;
    }
    if (r < 0)
        return -1;
    // Hang-up counts as readable, since unread data may remain; read on until 0 even when *hangUp
    // is true.
    return r > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0 ? 1 : 0;
}

int OsLimitFileSize(u64 bytes)
{
    // Ignored before the limit exists, so no write in between can kill the process.
    signal(SIGXFSZ, SIG_IGN);
    // The hard limit drops too, so an unprivileged process cannot raise it again.
    struct rlimit limit = {static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    return setrlimit(RLIMIT_FSIZE, &limit);
}

void OsKillSelf() { kill(getpid(), SIGKILL); }

const char* OsErrorText(int error, char* buffer, size_t size)
{
    if (size == 0)
        return buffer;
    const char* text = strerror_r(error, buffer, size);
    // GNU strerror_r may return a string of its own and leave buffer untouched; it is then copied,
    // cut to size - 1 characters.
    if (text != buffer) {
        const size_t n = std::min(size - 1, std::char_traits<char>::length(text));
        std::copy(text, text + n, buffer);
        buffer[n] = 0;
    }
    return buffer;
}

int OsLastError() { return errno; }

int OsFileDropCache(const char* name)
{
    const int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // POSIX_FADV_DONTNEED leaves dirty pages cached, so they are written out first.
    fdatasync(fd);
    const int r = posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
    return r == 0 ? 0 : -1;
}
