// Raising the calling thread to the highest scheduling priority the process may take, and back.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

struct OsSavedPriority
{
    int policy;
    int priority;
    int nice;
    bool changedPolicy;
};

// Best effort: real-time FIFO scheduling where permitted, else the lowest nice value permitted.
ZAMTA_KERNEL_API OsSavedPriority OsRaiseThreadPriority();
ZAMTA_KERNEL_API void OsRestoreThreadPriority(const OsSavedPriority& saved);
