#include "Os/OsTempFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

int OsTempFileWrite(const void* data, size_t length, const char* prefix, char* path, size_t size)
{
    const char* folder = std::getenv("TMPDIR");
    if (folder == nullptr || *folder == 0)
        folder = "/tmp";
    const int n = std::snprintf(path, size, "%s/%sXXXXXX", folder, prefix != nullptr ? prefix : "");
    if (n < 0 || static_cast<size_t>(n) >= size) {
        if (size > 0)
            path[0] = 0;
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = mkostemp(path, O_CLOEXEC);  // O_EXCL, mode 0600
    if (fd < 0)
        return -1;
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < length) {
        const ssize_t wrote = write(fd, bytes + done, length - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            const int saved = wrote < 0 ? errno : EIO;
            close(fd);
            unlink(path);
            errno = saved;
            return -1;
        }
        done += static_cast<size_t>(wrote);
    }
    if (close(fd) != 0) {
        const int saved = errno;
        unlink(path);
        errno = saved;
        return -1;
    }
    return 0;
}
