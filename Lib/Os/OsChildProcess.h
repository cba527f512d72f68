// Child processes started from an argument vector (never through a shell), with their standard
// output and standard error on pipes whose reading ends stay with the caller.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>
#include <vector>

struct OsChildProcess
{
    int pid = -1;
    int outFd = -1;  // reading end of the child's standard output (non-blocking, close-on-exec)
    int errFd = -1;  // reading end of the child's standard error
};

// Splits a command line the way Windows programs split theirs: blanks separate arguments, double
// quotes group, 2n backslashes before a quote give n backslashes and the quote acts, 2n+1 give n
// backslashes and a literal quote, other backslashes are literal, and "" inside quotes is one
// quote. False when the line has no argument.
ZAMTA_KERNEL_API bool OsSplitCommandLine(const char* line, std::vector<std::string>* args);

// Starts args[0] (looked up on PATH when it has no '/') with args as its argument vector; the
// child inherits standard input and writes standard output and error into two fresh pipes. 0 on
// success (child filled in), else the errno value of the failure (nothing left open).
ZAMTA_KERNEL_API int OsSpawnWithPipes(const std::vector<std::string>& args, OsChildProcess* child);

// Starts args[0] (looked up on PATH when it has no '/') with args as its argument vector; the
// child reads standard input from /dev/null and shares standard output and error. 0 on success
// (pid filled in), else the errno value of the failure. Collect its exit with OsTryReapChild.
ZAMTA_KERNEL_API int OsSpawnDetached(const std::vector<std::string>& args, int* pid);

// Reads at most size bytes: the count (> 0), 0 at end of file, -1 when no data is waiting, -2 on
// any other error.
ZAMTA_KERNEL_API long long OsReadPipe(int fd, void* buffer, size_t size);
ZAMTA_KERNEL_API void OsClosePipe(int* fd);

// Collects the child's exit without waiting; true when it has ended (status then holds the exit
// code, or 128 + the signal that ended it), and the pid is no longer valid.
ZAMTA_KERNEL_API bool OsTryReapChild(int pid, int* status);
// Ends the child: SIGTERM, up to graceMs milliseconds for it to exit, then SIGKILL, and collects
// its exit.
ZAMTA_KERNEL_API void OsEndChild(int pid, unsigned graceMs);
