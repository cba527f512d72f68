/*
 * Opens stdio streams through open, so that a newly created file is accessible to its owner only
 * and the descriptor closes on exec. The small helpers beside it report position and rename files.
 */
#include "Os/OsStream.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

std::FILE* OsOpenPrivateStream(const char* path, const char* mode)
{
    if (path == nullptr || mode == nullptr)
        return nullptr;
    int flags = 0;
    bool append = false;
    switch (mode[0]) {
    case 'r':
        flags = O_RDONLY;
        break;
    case 'w':
        flags = O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case 'a':
        flags = O_WRONLY | O_CREAT | O_APPEND;
        append = true;
        break;
    default:
        return nullptr;
    }
    // A '+' swaps the access bits for O_RDWR and keeps the others: "w+" still creates and
    // truncates.
    for (const char* m = mode + 1; *m; ++m) {
        if (*m == '+')
            flags = (flags & ~(O_RDONLY | O_WRONLY)) | O_RDWR;
        else if (*m != 'b' && *m != 't')
            return nullptr;
    }
    const int fd = open(path, flags | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    std::FILE* stream = fdopen(fd, mode);
    if (stream == nullptr) {
        // fdopen takes over the descriptor only on success.
        close(fd);
        return nullptr;
    }
    if (append)
        fseeko(stream, 0, SEEK_END);
    return stream;
}

s64 OsStreamTell(std::FILE* stream)
{
    if (stream == nullptr)
        return -1;
    return static_cast<s64>(ftello(stream));
}

int OsRenameFile(const char* from, const char* to)
{
    return std::rename(from, to) == 0 ? 0 : errno;
}
