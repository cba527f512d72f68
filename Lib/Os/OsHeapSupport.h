// What the tracked heap's per-thread caches need from the C library and the threads.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// Bytes usable in a block that malloc gave (at least what was asked for).
ZAMTA_KERNEL_API size_t OsMallocBlockSize(void* block);

// A slot whose value, when a thread that set it ends, is handed to atExit (the slot is cleared
// first; a value set again during the call is handed over again, for a few rounds at most).
// The slot, or -1 when none is left.
ZAMTA_KERNEL_API int OsThreadExitSlotCreate(void (*atExit)(void* value));
ZAMTA_KERNEL_API void OsThreadExitSlotSet(int slot, void* value);
