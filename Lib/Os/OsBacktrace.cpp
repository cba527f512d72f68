/*
 * Collects return addresses into a local array, then copies them out without its own entry.
 */
#include "Os/OsBacktrace.h"

#include <execinfo.h>

// Inlined, the function would have no frame of its own, and skipping all[0] would drop the caller.
__attribute__((noinline)) int OsBacktrace(void** frames, int capacity)
{
    if (capacity <= 0)
        return 0;
    void* all[128];
    // One extra slot makes up for the skipped entry; at most 127 addresses come back.
    int wanted = capacity + 1 < 128 ? capacity + 1 : 128;
    int n = backtrace(all, wanted);
    int out = 0;
    for (int i = 1; i < n && out < capacity; ++i)  // all[0] is this function
        frames[out++] = all[i];
    return out;
}
