// Readers of the kernel's information files (/proc, /sys) and of file-system space, below an
// injectable root so that tests read fixture trees instead of the running system.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// Folder that stands in for "/" when reading system files by absolute name; null or "" reads the
// real files. The text is copied (at most OsFileNameMax - 1 bytes). Not locked: set it before
// readers run.
ZAMTA_KERNEL_API void OsSetSysFileRoot(const char* root);
// The current root ("" for the real one).
ZAMTA_KERNEL_API const char* OsSysFileRoot();

// Reads at most size - 1 bytes of the system file name (an absolute name such as "/proc/stat")
// into out and terminates them. The bytes read, or -1 when the file cannot be opened or the name
// does not fit below the root.
ZAMTA_KERNEL_API long long OsReadSysFile(const char* name, char* out, size_t size);
// True when the system file can be opened for reading.
ZAMTA_KERNEL_API bool OsSysFileExists(const char* name);

// Bytes available to an unprivileged caller on the file system holding path; false when it
// cannot be read.
ZAMTA_KERNEL_API bool OsDiskFreeBytes(const char* path, u64* bytes);

// Physical memory and swap in bytes, from "/proc/meminfo" below the root (available memory is
// MemAvailable, or MemFree on kernels without it). False when the file cannot be read or lacks
// a total.
struct OsMemoryStatus
{
    u64 totalPhysical;
    u64 availablePhysical;
    u64 totalSwap;
    u64 availableSwap;
};
ZAMTA_KERNEL_API bool OsReadMemoryStatus(OsMemoryStatus* status);
