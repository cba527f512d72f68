/*
 * Wraps x86 intrinsics for CPUID, the cycle counter and instruction-cache flushing; the
 * invariant-counter test runs once and keeps its answer.
 */
#include "Os/OsCpu.h"

#include <cpuid.h>
#include <x86intrin.h>

OsCpuidRegs OsCpuid(u32 leaf)
{
    OsCpuidRegs r{0, 0, 0, 0};
    __cpuid_count(leaf, 0, r.eax, r.ebx, r.ecx, r.edx);
    return r;
}

u64 OsReadTimeStampCounter()
{
    return __rdtsc();
}

bool OsHasInvariantTimeStampCounter()
{
    static const bool invariant = [] {
        // Leaf 0x80000000 gives the highest extended leaf; a leaf above it returns unrelated data.
        if (OsCpuid(0x80000000u).eax < 0x80000007u)
            return false;
        return (OsCpuid(0x80000007u).edx & (1u << 8)) != 0;
    }();
    return invariant;
}

void OsFlushInstructionCache(void* address, size_t size)
{
    char* begin = static_cast<char*>(address);
    __builtin___clear_cache(begin, begin + size);
}
