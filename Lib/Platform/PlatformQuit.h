// The platform's quit message: the main loop ends when it finds one posted.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// Posts the quit message with the exit code and wakes the main thread.
ZAMTA_KERNEL_API void PlatformPostQuitMessage(int code);

// True when a quit message has been posted; its code goes to *code when code is not null.
ZAMTA_KERNEL_API bool PlatformQuitPosted(int* code);

// Forgets a posted quit message (for a main loop that starts again, and for tests).
ZAMTA_KERNEL_API void PlatformClearQuitMessage();
