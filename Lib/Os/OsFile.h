// Files and folders by 8-bit name (the bytes given to the kernel as they are).
// Failures return -1 (or null) with errno set, as the system calls do.
#pragma once

#include "Zamta/ZamtaBase.h"

#include <cstdio>

// Bytes of the longest file name the system takes, terminator included.
constexpr size_t OsFileNameMax = 4096;

struct OsFileStatus
{
    u64 size;
    bool isDirectory;
    bool isRegularFile;
    bool ownerWritable;
    s64 modificationTime;  // seconds since 1970-01-01 00:00 UTC
    s64 changeTime;
    s64 accessTime;
};

ZAMTA_KERNEL_API int OsFileStat(const char* name, OsFileStatus* status);
ZAMTA_KERNEL_API int OsFileSetTimes(const char* name, s64 accessTime, s64 modificationTime);
// One rename(2): atomic, replaces an existing target.
ZAMTA_KERNEL_API int OsFileRename(const char* from, const char* to);
// Copies the content, replacing an existing target; the target keeps the source's permission bits.
ZAMTA_KERNEL_API int OsFileCopy(const char* from, const char* to);
ZAMTA_KERNEL_API int OsFileMakeDirectory(const char* name);
ZAMTA_KERNEL_API int OsFileRemoveDirectory(const char* name);
ZAMTA_KERNEL_API int OsFileUnlink(const char* name);
ZAMTA_KERNEL_API int OsFileChangeDirectory(const char* name);
ZAMTA_KERNEL_API char* OsFileGetCwd(char* buffer, size_t size);
// Replaces the trailing "XXXXXX" of the template and creates that file exclusively, mode 0600;
// the file is closed again. 0 or -1.
ZAMTA_KERNEL_API int OsFileCreateUnique(char* nameTemplate);
// fopen, with the descriptor closed on exec.
ZAMTA_KERNEL_API FILE* OsFileOpen(const char* name, const char* mode);

// Copies name into out (size bytes), replacing each component that does not exist by an existing
// entry of its folder that differs only in ASCII case (the smallest such name when several do).
// The leading "/" is kept; the first missing component without such an entry and everything after
// it stay as given. False with ENAMETOOLONG when name does not fit.
ZAMTA_KERNEL_API bool OsFileResolveNoCase(const char* name, char* out, size_t size);

// True when relative, looked up from the folder root ("" for the current folder), stays below
// root with symbolic links followed: the kernel resolves it with openat2 and RESOLVE_BENEATH where
// it can, else the resolved paths of root and of the deepest existing part of the name are
// compared (useOpenat2 false asks for that check). An absolute relative name, a link that leads
// outside and a loop of links are refused; a missing entry is not (opening it fails by itself).
ZAMTA_KERNEL_API bool OsFileResolvesBelow(const char* root, const char* relative, bool useOpenat2 = true);

// Opens relative below root like OsFileOpen ("r", "w", "a", optionally "+" and "b"), refusing
// whatever OsFileResolvesBelow refuses. The kernel checks and opens in one step (openat2 with
// RESOLVE_BENEATH), so a link swapped in after a check cannot lead the open outside; where it
// cannot (useOpenat2 false asks for that), the resolved-path check runs right before the open.
// Null with errno set on failure (EXDEV or ELOOP when the name leads outside).
ZAMTA_KERNEL_API FILE* OsFileOpenBelow(const char* root, const char* relative, const char* mode,
                                       bool useOpenat2 = true);

// Folder listing.
struct OsDirectory;
ZAMTA_KERNEL_API OsDirectory* OsDirectoryOpen(const char* name);
// The next entry's name (valid until the next call), "." and ".." included, with its status when
// status is not null (zeroed when the entry cannot be examined); null at the end.
ZAMTA_KERNEL_API const char* OsDirectoryRead(OsDirectory* dir, OsFileStatus* status);
ZAMTA_KERNEL_API void OsDirectoryClose(OsDirectory* dir);
