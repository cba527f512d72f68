// Interim domain layer: every address belongs to the system domain, and pushes and pops only
// count. Replaced by the fault-isolation manager.
#include "Fid/Fid.h"
#include "Fid/FidExceptFilter.h"

#include "Os/OsProcess.h"

#include <cstdio>
#include <cstdlib>

namespace {
// Pushes raise it and pops lower it, but no answer given here depends on its value.
constinit thread_local int tDepth = 0;

int DefaultAssertHandler(const char* expression, const char* file, unsigned line)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, "assertion failed: %s (%s:%u)\n", expression ? expression : "", file ? file : "?",
                  line);
    OsWriteStderr(buf);
    return 0;
}

// Shared by all threads and never null, so _fidassert calls it unchecked.
FidAssertHandler gAssertHandler = DefaultAssertHandler;
}  // namespace

void FidEnableFidsInThread() {}

// The token is the address of the pushing thread's counter; the object is neither read nor probed.
void* FidPushEntry(const void*) { ++tDepth; return &tDepth; }
void* FidPushEntryInner(const void*) { ++tDepth; return &tDepth; }
void* FidPushEntry(unsigned) { ++tDepth; return &tDepth; }
void* FidPushSystemInner() { ++tDepth; return &tDepth; }
// Lowers the counter the token points to, which is that of the thread that pushed.
void FidPopEntry(void* token) { --*static_cast<int*>(token); }
void FidPopEntry() { --tDepth; }

// Stays the system domain even after a push of another id.
unsigned FidActiveFidId() { return FidIdSystem; }
unsigned FidCallingEntryFidId(void*) { return FidIdSystem; }
unsigned FidManagerFidIdFromAddress(const void*) { return FidIdSystem; }

void FidExit()
{
    OsWriteStderr("FidExit\n");
    std::abort();
}

void FidRestart()
{
    OsWriteStderr("FidRestart\n");
    std::abort();
}

int _fidassert(const char* expression, const char* file, unsigned line)
{
    return gAssertHandler(expression, file, line);
}

FidAssertHandler SetFidAssertHandler(FidAssertHandler handler)
{
    FidAssertHandler previous = gAssertHandler;
    // Null brings the default handler back instead of leaving none.
    gAssertHandler = handler ? handler : DefaultAssertHandler;
    return previous;
}

void AllowExit() {}
