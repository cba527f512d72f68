// The address arena of the fault-isolation domains: one reserved gigabyte (at 0x40000000 when that
// range is free), from which every domain's fixed range is taken.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// Reserves, commits and releases domain ranges. Replaceable so that tests can make ranges appear
// occupied.
class PixFidRangeProvider
{
public:
    // Base of the arena the ids are computed from.
    virtual uintptr_t arenaBase() = 0;
    // Reserves [base, base + size); returns where the reservation was made (null when nothing was
    // reserved). Anything but base counts as occupied and is given back with releaseRange.
    virtual void* reserveRange(void* base, size_t size) = 0;
    // Makes [base, base + committed) readable and writable.
    virtual bool commitRange(void* base, size_t committed) = 0;
    // Drops a range's contents and makes it inaccessible; the address space stays reserved.
    virtual void releaseRange(void* base, size_t size) = 0;

protected:
    ~PixFidRangeProvider() = default;
};

// Ranges inside one reserved arena.
class ZAMTA_KERNEL_API FidArena final : public PixFidRangeProvider
{
public:
    // Reserves the arena, at preferredBase when that range is free, anywhere otherwise.
    explicit FidArena(uintptr_t preferredBase);
    FidArena(const FidArena&) = delete;
    FidArena& operator=(const FidArena&) = delete;

    uintptr_t arenaBase() override { return base_; }
    void* reserveRange(void* base, size_t size) override;
    bool commitRange(void* base, size_t committed) override;
    void releaseRange(void* base, size_t size) override;

    // The arena of the process's manager.
    static FidArena& process();

private:
    uintptr_t base_;
};

constexpr uintptr_t FidPreferredArenaBase = 0x40000000;
