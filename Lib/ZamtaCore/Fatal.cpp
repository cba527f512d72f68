#include "ZamtaCore/Fatal.h"

#include "Os/OsMemory.h"
#include "Os/OsProcess.h"

#include <cstdio>
#include <cstdlib>

void RaiseAccessFault()
{
    volatile int* target = static_cast<volatile int*>(OsFaultPage());
    *target = 0;
    // The store faults; if a handler ever resumes here, stop.
    std::abort();
}

void ZamtaFatal(const char* file, int line, const char* text)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, "fatal: %s (%s:%d)\n", text ? text : "", file ? file : "?", line);
    OsWriteStderr(buf);
    std::abort();
}
