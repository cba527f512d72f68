// Platform information: threads, processor and memory.
#pragma once

#include "Zamta/RunMode.h"
#include "Zamta/ZamtaBase.h"

// The platform's id of the calling thread.
ZAMTA_KERNEL_API u32 PlatformCurrentThreadId();

// Available virtual memory in bytes; answers Error and leaves the output unset when unknown.
ZAMTA_KERNEL_API Result PlatformAvailableVirtualMemory(u64* bytes);
