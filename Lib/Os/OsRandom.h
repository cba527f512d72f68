// Random bytes from the kernel's generator.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// Fills buffer with count bytes from getrandom(2), blocking until the kernel's generator is
// seeded. Returns false, with the buffer cleared, when the bytes cannot be had.
ZAMTA_KERNEL_API bool OsRandomBytes(void* buffer, size_t count);
