// Files written by plain system calls, for crash reports: no buffering, no allocation.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <cstdio>

// Creates (or truncates) path for writing with mode 0600; returns a descriptor or -1.
ZAMTA_KERNEL_API int OsRawCreate(const char* path);
// Writes all size bytes; false on error.
ZAMTA_KERNEL_API bool OsRawWrite(int fd, const void* data, size_t size);
// Writes at an offset without moving the file position; false on error.
ZAMTA_KERNEL_API bool OsRawWriteAt(int fd, const void* data, size_t size, u64 offset);
ZAMTA_KERNEL_API void OsRawClose(int fd);

// Copies the last tailBytes of a C library stream to fd in reads of chunk bytes, at most
// maxReads of them (the stream is flushed first; its position is not used).
ZAMTA_KERNEL_API void OsRawCopyStreamTail(FILE* stream, int fd, u64 tailBytes, size_t chunk, int maxReads);

// Formats the current UTC time with strftime into buffer; returns false when it does not fit.
ZAMTA_KERNEL_API bool OsFormatUtcNow(char* buffer, size_t size, const char* format);
// Seconds since 1970 (UTC) now.
ZAMTA_KERNEL_API u64 OsUnixTimeNow();

// Facts about the machine for crash dumps.
struct OsSystemFacts
{
    u32 processorCount;
    u32 majorVersion;
    u32 minorVersion;
    u32 buildNumber;
    char release[65];
};
ZAMTA_KERNEL_API void OsReadSystemFacts(OsSystemFacts* facts);
