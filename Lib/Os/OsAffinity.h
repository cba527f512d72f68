// Processor affinity of the calling thread (inherited by the threads it starts).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// Number of 64-bit words in an affinity mask; bit i of word i / 64 is processor i.
constexpr size_t OsAffinityMaskWords = 16;

struct OsAffinityMask
{
    u64 words[OsAffinityMaskWords];
};

// Reads the calling thread's affinity mask; false on failure.
ZAMTA_KERNEL_API bool OsGetAffinityMask(OsAffinityMask* mask);

// Sets the calling thread's affinity mask; false on failure.
ZAMTA_KERNEL_API bool OsSetAffinityMask(const OsAffinityMask& mask);
