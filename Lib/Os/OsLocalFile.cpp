#include "Os/OsLocalFile.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

OsPathKind OsPathKindOf(const char* path)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return OsPathKind::Missing;
    if (S_ISREG(st.st_mode))
        return OsPathKind::File;
    if (S_ISDIR(st.st_mode))
        return OsPathKind::Directory;
    return OsPathKind::Other;
}

bool OsFileSize(const char* path, u64* size)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return false;
    *size = static_cast<u64>(st.st_size);
    return true;
}

int OsMakeDirectory(const char* path)
{
    return mkdir(path, 0777) == 0 ? 0 : errno;
}

int OsChangeDirectory(const char* path)
{
    return chdir(path) == 0 ? 0 : errno;
}

bool OsCurrentDirectory(char* buffer, size_t size)
{
    return getcwd(buffer, size) != nullptr;
}

bool OsExecutablePath(char* buffer, size_t size)
{
    if (size == 0)
        return false;
    const ssize_t n = readlink("/proc/self/exe", buffer, size);
    if (n <= 0 || static_cast<size_t>(n) >= size)
        return false;
    buffer[n] = 0;
    return true;
}

bool OsListDirectory(const char* path, bool (*visit)(const char* name, void* context), void* context)
{
    DIR* dir = opendir(path);
    if (!dir)
        return false;
    while (const dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        if (!visit(e->d_name, context))
            break;
    }
    closedir(dir);
    return true;
}
