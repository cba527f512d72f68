// Processor identification and the cycle counter.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// Registers of one CPUID query: eax, ebx, ecx, edx.
struct OsCpuidRegs
{
    u32 eax;
    u32 ebx;
    u32 ecx;
    u32 edx;
};

// Runs CPUID for the leaf (sub-leaf 0).
ZAMTA_KERNEL_API OsCpuidRegs OsCpuid(u32 leaf);

// The processor's time-stamp counter.
ZAMTA_KERNEL_API u64 OsReadTimeStampCounter();

// True when the time-stamp counter runs at a constant rate in every power state and on every
// processor (CPUID 0x80000007 EDX bit 8).
ZAMTA_KERNEL_API bool OsHasInvariantTimeStampCounter();

// Makes instructions written to [address, address + size) visible to instruction fetch.
ZAMTA_KERNEL_API void OsFlushInstructionCache(void* address, size_t size);
