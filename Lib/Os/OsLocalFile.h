// Local file-system queries on 8-bit (UTF-8) path names.
#pragma once

#include "Zamta/ZamtaBase.h"

enum class OsPathKind
{
    Missing,
    File,
    Directory,
    Other,
};

// What lies at the path (following symbolic links).
ZAMTA_KERNEL_API OsPathKind OsPathKindOf(const char* path);

// Size in bytes of the file at the path; false when it cannot be examined.
ZAMTA_KERNEL_API bool OsFileSize(const char* path, u64* size);

// Makes one folder (mode 0777 before the umask); 0, or the error number (EEXIST when it exists).
ZAMTA_KERNEL_API int OsMakeDirectory(const char* path);

// Makes the folder the current folder; 0 or the error number.
ZAMTA_KERNEL_API int OsChangeDirectory(const char* path);

// The absolute current folder into buffer (size bytes with the terminator); false when it does
// not fit or cannot be had.
ZAMTA_KERNEL_API bool OsCurrentDirectory(char* buffer, size_t size);

// The full file name of the running program; false when it does not fit or cannot be had.
ZAMTA_KERNEL_API bool OsExecutablePath(char* buffer, size_t size);

// Calls visit with each entry name of the folder ("." and ".." excluded) until it returns false.
// False when the folder cannot be read.
ZAMTA_KERNEL_API bool OsListDirectory(const char* path, bool (*visit)(const char* name, void* context),
                                      void* context);
