/*
 * Copies the calling thread's processor affinity between the fixed word mask and the kernel's
 * cpu_set_t, one bit at a time in both directions.
 */
#include "Os/OsAffinity.h"

#include <sched.h>

// Both loops index the set up to OsAffinityMaskWords * 64 - 1, so it must have that many bits.
// Processor 70 is bit 6 of word 1.
static_assert(OsAffinityMaskWords * 64 <= CPU_SETSIZE, "affinity mask wider than cpu_set_t");

bool OsGetAffinityMask(OsAffinityMask* mask)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return false;
    for (size_t w = 0; w < OsAffinityMaskWords; ++w) {
        mask->words[w] = 0;
        for (size_t b = 0; b < 64; ++b)
            if (CPU_ISSET(w * 64 + b, &set))
                mask->words[w] |= 1ull << b;
    }
    return true;
}

bool OsSetAffinityMask(const OsAffinityMask& mask)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (size_t w = 0; w < OsAffinityMaskWords; ++w)
        for (size_t b = 0; b < 64; ++b)
            if (mask.words[w] & (1ull << b))
                CPU_SET(w * 64 + b, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}
