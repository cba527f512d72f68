/*
 * Hands out the domains' address ranges from one reservation made in the constructor, so reserving
 * a range is only a bounds check, while committing and releasing change the access of pages inside
 * it.
 */
#include "Fid/FidArena.h"

#include "Fid/Fid.h"
#include "Os/OsMemory.h"
#include "ZamtaCore/Fatal.h"

FidArena::FidArena(uintptr_t preferredBase) : base_(0)
{
    void* p = OsReserve(reinterpret_cast<void*>(preferredBase), FidArenaSize);
    if (p == nullptr)
        p = OsReserve(nullptr, FidArenaSize);
    if (p == nullptr)
        ZAMTA_FATAL("cannot reserve the address arena of the fault-isolation domains");
    base_ = reinterpret_cast<uintptr_t>(p);
    // Domain heaps and stacks live here and hold the only pointers to some heap blocks.
    OsLeakCheckRootRegion(p, FidArenaSize);
}

void* FidArena::reserveRange(void* base, size_t size)
{
    const uintptr_t b = reinterpret_cast<uintptr_t>(base);
    // Refuses the first 0x40000 bytes (2 * 0x20000), the small ranges that ids 0 and 1 would have.
    if (b < base_ + FidArenaFirstOffset || b + size > base_ + FidArenaSize)
        return nullptr;
    return base;  // the whole arena is reserved already
}

bool FidArena::commitRange(void* base, size_t committed)
{
    return committed == 0 || OsProtect(base, committed, OsProtection::ReadWrite);
}

void FidArena::releaseRange(void* base, size_t size)
{
    OsDecommit(base, size);
}

FidArena& FidArena::process()
{
    // Never deleted, so the arena outlives static destruction.
    static FidArena* arena = new FidArena(FidPreferredArenaBase);
    return *arena;
}
