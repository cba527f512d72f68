// The system log "syslog.txt": an append-only record of start-up and shut-down events, written
// beside the facilities and levels of the log service.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

ZAMTA_KERNEL_API extern const char* const SysLogSubsysBoot;    // "BOOT"
ZAMTA_KERNEL_API extern const char* const SysLogSubsysClient;  // "CLIENT"
ZAMTA_KERNEL_API extern const char* const SysLogSubsysAGP;     // "AGP"

// Appends "@<seconds since 1970>;<tag>\n", the formatted text and "\n" to "syslog.txt" in the
// folder of PlatformDefaultZamtaRootPath, and flushes. The file stays open; at process exit it
// gets the entry "QUIT=atexit" under the tag CLIENT. Not thread-safe: start-up and shut-down
// run on the main thread.
ZAMTA_KERNEL_API void SysLogWrite(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Closes "syslog.txt" when open; a later SysLogWrite opens it again.
ZAMTA_KERNEL_API void SysLogClose();
// Uses path instead of "syslog.txt" below the root (null: back to the default); closes the file
// when open.
ZAMTA_KERNEL_API void SysLogSetPath(const char* path);
