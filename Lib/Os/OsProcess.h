// Process-level services: environment variables and ending the process.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// Value of an environment variable, or null when it is unset.
ZAMTA_KERNEL_API const char* OsGetenv(const char* name);

// Ends the process with the given exit code, running the process's exit handlers.
[[noreturn]] ZAMTA_KERNEL_API void OsExitProcess(int code);

// Ends the process at once with the given exit code; no exit handlers run.
[[noreturn]] ZAMTA_KERNEL_API void OsTerminateProcess(int code);

// Writes text to standard error without allocating.
ZAMTA_KERNEL_API void OsWriteStderr(const char* text);

// Writes as much of text to standard error as the stream takes without waiting (a pipe nobody
// reads, once full, takes nothing), without allocating; the number of bytes written.
ZAMTA_KERNEL_API size_t OsWriteStderrWithoutWaiting(const char* text);

// The first byte of the program's own image (the executable's, not a shared library's), as the
// linker's __executable_start gives it to code linked into the executable.
ZAMTA_KERNEL_API const void* OsProgramImageStart();
