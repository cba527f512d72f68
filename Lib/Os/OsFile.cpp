#include "Os/OsFile.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <stdlib.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

void FillStatus(const struct stat& st, OsFileStatus* status)
{
    status->size = static_cast<u64>(st.st_size);
    status->isDirectory = S_ISDIR(st.st_mode);
    status->isRegularFile = S_ISREG(st.st_mode);
    status->ownerWritable = (st.st_mode & S_IWUSR) != 0;
    status->modificationTime = st.st_mtim.tv_sec;
    status->changeTime = st.st_ctim.tv_sec;
    status->accessTime = st.st_atim.tv_sec;
}

bool Exists(const char* name)
{
    struct stat st;
    return lstat(name, &st) == 0;
}

}  // namespace

int OsFileStat(const char* name, OsFileStatus* status)
{
    struct stat st;
    if (stat(name, &st) != 0)
        return -1;
    FillStatus(st, status);
    return 0;
}

int OsFileSetTimes(const char* name, s64 accessTime, s64 modificationTime)
{
    struct timespec times[2];
    times[0].tv_sec = accessTime;
    times[0].tv_nsec = 0;
    times[1].tv_sec = modificationTime;
    times[1].tv_nsec = 0;
    return utimensat(AT_FDCWD, name, times, 0) == 0 ? 0 : -1;
}

int OsFileRename(const char* from, const char* to)
{
    return rename(from, to) == 0 ? 0 : -1;
}

int OsFileCopy(const char* from, const char* to)
{
    const int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return -1;
    struct stat st;
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
        close(in);
        errno = e;
        return -1;
    }
    const int out = open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) {
        const int e = errno;
        close(in);
        errno = e;
        return -1;
    }
    char buf[65536];
    int result = 0;
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result = -1;
            break;
        }
        if (n == 0)
            break;
        const char* p = buf;
        while (n > 0) {
            const ssize_t w = write(out, p, static_cast<size_t>(n));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                result = -1;
                break;
            }
            p += w;
            n -= w;
        }
        if (result != 0)
            break;
    }
    const int e = errno;
    close(in);
    if (close(out) != 0 && result == 0)
        return -1;
    errno = e;
    return result;
}

int OsFileMakeDirectory(const char* name)
{
    return mkdir(name, 0777) == 0 ? 0 : -1;
}

int OsFileRemoveDirectory(const char* name)
{
    return rmdir(name) == 0 ? 0 : -1;
}

int OsFileUnlink(const char* name)
{
    return unlink(name) == 0 ? 0 : -1;
}

int OsFileChangeDirectory(const char* name)
{
    return chdir(name) == 0 ? 0 : -1;
}

char* OsFileGetCwd(char* buffer, size_t size)
{
    return getcwd(buffer, size);
}

int OsFileCreateUnique(char* nameTemplate)
{
    const int fd = mkostemp(nameTemplate, O_CLOEXEC);  // O_EXCL, mode 0600
    if (fd < 0)
        return -1;
    close(fd);
    return 0;
}

FILE* OsFileOpen(const char* name, const char* mode)
{
    char m[40];
    const size_t n = strnlen(mode, sizeof m - 2);
    if (mode[n] != 0) {
        errno = EINVAL;
        return nullptr;
    }
    std::memcpy(m, mode, n);
    m[n] = 'e';
    m[n + 1] = 0;
    return fopen(name, m);
}

bool OsFileResolveNoCase(const char* name, char* out, size_t size)
{
    const size_t len = std::strlen(name);
    if (len >= size) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(out, name, len + 1);
    if (len == 0 || Exists(out))
        return true;
    size_t start = 0;
    while (start < len) {
        while (start < len && out[start] == '/')
            ++start;
        size_t end = start;
        while (end < len && out[end] != '/')
            ++end;
        if (end == start)
            break;
        const char saved = out[end];
        out[end] = 0;
        const bool exists = Exists(out);
        out[end] = saved;
        if (!exists) {
            const size_t compLen = end - start;
            char folder[4096];
            if (start == 0) {
                folder[0] = '.';
                folder[1] = 0;
            } else {
                if (start >= sizeof folder)
                    return true;
                std::memcpy(folder, out, start);
                folder[start] = 0;
            }
            DIR* dir = opendir(folder);
            if (!dir)
                return true;
            char best[256];
            bool found = false;
            while (struct dirent* e = readdir(dir)) {
                if (std::strlen(e->d_name) != compLen || strncasecmp(e->d_name, out + start, compLen) != 0)
                    continue;
                if (!found || std::strcmp(e->d_name, best) < 0) {
                    std::memcpy(best, e->d_name, compLen + 1);
                    found = true;
                }
            }
            closedir(dir);
            if (!found)
                return true;
            std::memcpy(out + start, best, compLen);
        }
        start = end;
    }
    return true;
}

struct OsDirectory
{
    DIR* dir;
};

OsDirectory* OsDirectoryOpen(const char* name)
{
    DIR* dir = opendir(name);
    if (!dir)
        return nullptr;
    return new OsDirectory{dir};
}

const char* OsDirectoryRead(OsDirectory* d, OsFileStatus* status)
{
    errno = 0;
    struct dirent* e = readdir(d->dir);
    if (!e)
        return nullptr;
    if (status) {
        struct stat st;
        if (fstatat(dirfd(d->dir), e->d_name, &st, 0) == 0 ||
            fstatat(dirfd(d->dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            FillStatus(st, status);
        else
            std::memset(status, 0, sizeof *status);
    }
    return e->d_name;
}

void OsDirectoryClose(OsDirectory* d)
{
    if (!d)
        return;
    closedir(d->dir);
    delete d;
}

namespace {

// openat2's verdict: 1 below, 0 outside, -1 when the kernel cannot give one.
int ResolvesBelowByOpenat2(const char* root, const char* relative)
{
    const int dir = open(*root ? root : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return -1;
    struct open_how how;
    std::memset(&how, 0, sizeof how);
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH;
    const long fd = syscall(SYS_openat2, dir, relative, &how, sizeof how);
    const int error = errno;
    close(dir);
    if (fd >= 0) {
        close(static_cast<int>(fd));
        return 1;
    }
    if (error == ENOSYS || error == EPERM || error == E2BIG || error == EINVAL)
        return -1;
    return error == EXDEV || error == ELOOP ? 0 : 1;
}

bool ResolvesBelowByPath(const char* root, const char* relative)
{
    char base[PATH_MAX];
    if (!realpath(*root ? root : ".", base))
        return false;
    std::string name = std::string(*root ? root : ".") + "/" + relative;
    char resolved[PATH_MAX];
    // The deepest part of the name that exists decides; missing entries below it add no link.
    while (!realpath(name.c_str(), resolved)) {
        struct stat st;
        if (errno == ELOOP || lstat(name.c_str(), &st) == 0)
            return false;  // a loop, or an entry that cannot be resolved: a dangling link
        const size_t slash = name.find_last_of('/');
        if (slash == std::string::npos || slash == 0)
            return false;
        name.resize(slash);
    }
    const size_t n = std::strlen(base);
    if (std::strncmp(resolved, base, n) != 0)
        return false;
    return resolved[n] == 0 || resolved[n] == '/' || (n == 1 && base[0] == '/');
}

}  // namespace

FILE* OsFileOpenBelow(const char* root, const char* relative, const char* mode, bool useOpenat2)
{
    if (root == nullptr || relative == nullptr || mode == nullptr || relative[0] == '/') {
        errno = EXDEV;
        return nullptr;
    }
    int flags = 0;
    switch (mode[0]) {
    case 'r': flags = 0; break;
    case 'w': flags = O_CREAT | O_TRUNC; break;
    case 'a': flags = O_CREAT | O_APPEND; break;
    default: errno = EINVAL; return nullptr;
    }
    const bool update = std::strchr(mode + 1, '+') != nullptr;
    flags |= update ? O_RDWR : (mode[0] == 'r' ? O_RDONLY : O_WRONLY);
    flags |= O_CLOEXEC;
    if (useOpenat2) {
        const int dir = open(*root ? root : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0)
            return nullptr;
        struct open_how how;
        std::memset(&how, 0, sizeof how);
        how.flags = static_cast<u64>(flags);
        how.mode = (flags & O_CREAT) ? 0666 : 0;
        how.resolve = RESOLVE_BENEATH;
        const long fd = syscall(SYS_openat2, dir, relative, &how, sizeof how);
        const int error = errno;
        close(dir);
        if (fd >= 0) {
            FILE* f = fdopen(static_cast<int>(fd), mode);
            if (!f) {
                const int e = errno;
                close(static_cast<int>(fd));
                errno = e;
            }
            return f;
        }
        errno = error;
        if (error != ENOSYS && error != EPERM && error != E2BIG && error != EINVAL)
            return nullptr;
    }
    if (!ResolvesBelowByPath(root, relative)) {
        errno = EXDEV;
        return nullptr;
    }
    const std::string name = std::string(*root ? root : ".") + "/" + relative;
    return OsFileOpen(name.c_str(), mode);
}

bool OsFileResolvesBelow(const char* root, const char* relative, bool useOpenat2)
{
    if (root == nullptr || relative == nullptr || relative[0] == '/')
        return false;
    if (useOpenat2) {
        const int verdict = ResolvesBelowByOpenat2(root, relative);
        if (verdict >= 0)
            return verdict == 1;
    }
    return ResolvesBelowByPath(root, relative);
}

