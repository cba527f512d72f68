/*
 * Opens shared objects either by plain name through the loader's search, or below a root after a
 * check of the file's type, owner and write permissions. The checked way takes a descriptor from
 * OsFdPathBelow, examines it with TrustOf, and loads the file by the name the kernel gives for
 * that descriptor. Handles from both ways work with OsLibrarySymbol and OsLibraryClose.
 */
#include "Os/OsLibrary.h"

#include "Os/OsFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Works on an open descriptor, so the answer concerns that file even if its name is changed
// meanwhile. The first failing test decides: a file of another user that is also group-writable
// gives ForeignOwner.
OsTrust TrustOf(int fd, bool directory)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return OsTrust::Missing;
    if (directory ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
        return OsTrust::WrongType;
    if (st.st_uid != getuid() && st.st_uid != 0)
        return OsTrust::ForeignOwner;
    // Mode 0664 is refused for its group write bit, while 0644 passes.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return OsTrust::WritableByOthers;
    return OsTrust::Trusted;
}

}  // namespace

const char* OsTrustText(OsTrust trust, bool directory)
{
    switch (trust) {
    case OsTrust::Trusted: return "trusted";
    case OsTrust::Missing: return "missing or outside";
    case OsTrust::WrongType: return directory ? "not a folder" : "not a regular file";
    case OsTrust::ForeignOwner: return "owned by another user";
    case OsTrust::WritableByOthers: return "writable by group or others";
    }
    return "unknown";
}

OsTrust OsFileTrustBelow(const char* root, const char* relative, bool directory)
{
    const int fd = OsFdPathBelow(root, relative);
    if (fd < 0)
        return OsTrust::Missing;
    const OsTrust trust = TrustOf(fd, directory);
    close(fd);
    return trust;
}

void* OsLibraryOpenBelow(const char* root, const char* relative, OsTrust* trust, char* error, size_t size)
{
    if (error != nullptr && size > 0)
        error[0] = 0;
    const int fd = OsFdPathBelow(root, relative);
    *trust = fd < 0 ? OsTrust::Missing : TrustOf(fd, false);
    if (*trust != OsTrust::Trusted) {
        if (fd >= 0)
            close(fd);
        return nullptr;
    }
    // Loaded by the file's own full name (a name shared by two loads would return the first one),
    // then checked to be the very file that was examined.
    struct stat checked;
    char link[64];
    char name[OsFileNameMax];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // readlink adds no terminator, so one byte of name is held back for it. A failing fstat gives
    // -1 as well, and both failures end as Missing.
    const ssize_t n = fstat(fd, &checked) == 0 ? readlink(link, name, sizeof name - 1) : -1;
    close(fd);
    if (n <= 0) {
        *trust = OsTrust::Missing;
        return nullptr;
    }
    name[n] = 0;
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        if (error != nullptr && size > 0) {
            // dlerror forgets its message once it has been read, so the pointer is kept instead of
            // calling it twice.
            const char* why = dlerror();
            std::snprintf(error, size, "%s", why != nullptr ? why : "unknown error");
        }
        return nullptr;
    }
    struct stat loaded;
    // Device and inode together identify a file. On a mismatch *trust stays Trusted, so the caller
    // learns of the refusal from the null result and the error text.
    if (stat(name, &loaded) != 0 || loaded.st_dev != checked.st_dev || loaded.st_ino != checked.st_ino) {
        dlclose(library);
        if (error != nullptr && size > 0)
            std::snprintf(error, size, "the file changed while it was loaded");
        return nullptr;
    }
    return library;
}

void* OsLoadLibrary(const char* name, std::string* error)
{
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr && error != nullptr) {
        const char* reason = dlerror();
        *error = reason != nullptr ? reason : "unknown loader error";
    }
    return library;
}

void* OsLibrarySymbol(void* library, const char* name)
{
    // The null test matters: glibc takes a null handle as RTLD_DEFAULT and would search the global
    // symbols instead.
    return library != nullptr && name != nullptr ? dlsym(library, name) : nullptr;
}

bool OsLibraryClose(void* library)
{
    return library != nullptr && dlclose(library) == 0;
}
