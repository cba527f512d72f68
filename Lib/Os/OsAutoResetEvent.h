// Named auto-reset events between the threads of the process: a wait returns when the event is
// set and clears it again, so each set releases one wait.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

struct OsAutoResetEvent;

// Null when no event can be made. The name labels the event (for logs and dumps); it is not
// shared with other processes.
ZAMTA_KERNEL_API OsAutoResetEvent* OsAutoResetEventCreate(const char* name, bool initiallySet);
ZAMTA_KERNEL_API const char* OsAutoResetEventName(const OsAutoResetEvent* event);
ZAMTA_KERNEL_API void OsAutoResetEventSet(OsAutoResetEvent* event);
ZAMTA_KERNEL_API void OsAutoResetEventReset(OsAutoResetEvent* event);
// Waits until the event is set (timeoutMilliseconds < 0: without limit) and clears it; false when
// the time ran out first.
ZAMTA_KERNEL_API bool OsAutoResetEventWait(OsAutoResetEvent* event, int timeoutMilliseconds = -1);
// No thread may be waiting.
ZAMTA_KERNEL_API void OsAutoResetEventClose(OsAutoResetEvent* event);
