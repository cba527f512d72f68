// Signals that ask the process to quit (SIGTERM, SIGINT, SIGHUP), the boot clock that sees a
// suspend, and the process's own arguments.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>
#include <vector>

// Installs the handlers of SIGTERM, SIGINT and SIGHUP, which only record the signal and raise the
// main thread's wake signal, and ignores SIGPIPE. Process-wide; later calls change nothing.
ZAMTA_KERNEL_API void OsInstallQuitSignals();

// The quit signal taken since the last call (its number), or 0; taking it clears it.
ZAMTA_KERNEL_API int OsTakeQuitSignal();

// Sends SIGTERM to a process (a child the caller started, or the process itself with pid 0).
ZAMTA_KERNEL_API bool OsSendTerminate(int pid);

// Seconds from the boot clock (suspended time included, arbitrary origin); the difference to
// OsMonotonicSeconds grows by the time the machine was suspended.
ZAMTA_KERNEL_API double OsBootSeconds();

// The process's arguments, the program first (from /proc/self/cmdline); false when unreadable.
ZAMTA_KERNEL_API bool OsProcessArguments(std::vector<std::string>* args);
