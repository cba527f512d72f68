// Virtual-memory manager: reserves address ranges and commits memory inside them.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// A reserved range. For a region that grows down, base is the end of the reservation and memory
// is committed downwards from it.
struct VirtMemRegion
{
    void* base;
    size_t reservedSize;   // bytes, whole pages
    size_t committedSize;  // bytes
    bool growsDown;
};

class PixVirtMemMan
{
public:
    // Reserves size bytes (rounded up to whole pages) at the hint, or anywhere when the hint is
    // null; nothing is committed. On failure the region's base is null and its size 0.
    virtual VirtMemRegion reserve(void* hint, size_t size, bool growsDown) = 0;
    // Returns the whole reservation to the system.
    virtual void release(const VirtMemRegion& region) = 0;
    // Commits (read and write) or decommits the difference to the new committed size and returns
    // the region with the size now committed. Pages that still hold committed bytes are never
    // decommitted; a size beyond the reservation is refused and the region returned unchanged.
    virtual VirtMemRegion setCommitted(const VirtMemRegion& region, size_t committedSize) = 0;
    // The platform's page size.
    virtual size_t pageSize() = 0;

protected:
    ~PixVirtMemMan() = default;
};

// The process's manager, made on first call and never destroyed.
ZAMTA_KERNEL_API PixVirtMemMan* PlatformDefaultVirtMemMan();
