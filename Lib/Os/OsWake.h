// The main thread's wake signal: an event that other threads raise to end its wait early.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// Raises the wake signal. Safe from any thread and from signal handlers. A signal raised while
// nobody waits ends the next wait at once.
ZAMTA_KERNEL_API void OsWakeSignal();

// Waits up to timeoutMs milliseconds for the wake signal and consumes it. True when the signal
// ended the wait.
ZAMTA_KERNEL_API bool OsWakeWait(int timeoutMs);

// The wake signal's descriptor, readable while the signal is raised (for waits that watch other
// descriptors too; consume the signal with OsWakeWait(0)); -1 when there is none.
ZAMTA_KERNEL_API int OsWakeDescriptor();

// Waits timeoutMs milliseconds without watching the wake signal (ends early on a signal
// delivered to the thread).
ZAMTA_KERNEL_API void OsTimedWait(int timeoutMs);
