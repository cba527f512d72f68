// The process's virtual-memory manager over the system's page mappings.
#include "LogApi/Log.h"
#include "Os/OsMemory.h"
#include "VirtMem/PixVirtMemMan.h"

// Used only for refused or failed requests; every one of those paths also hands the caller a
// region that shows nothing was changed.
static LogFacilityHandle sLog(u"VirtMem");

namespace {

// Keeps no list of reservations: the region value the caller carries is the whole record, so each
// result of setCommitted must replace the caller's copy before the next call.
class Win32VirtMemMan final : public PixVirtMemMan
{
public:
    VirtMemRegion reserve(void* hint, size_t size, bool growsDown) override
    {
        const size_t page = pageSize();
        const size_t rounded = (size + page - 1) / page * page;
        VirtMemRegion region{nullptr, 0, 0, growsDown};
        // A size of 0 rounds to 0, and a size within a page of the type's maximum wraps round to a
        // small number, which the second test catches.
        if (rounded == 0 || rounded < size) {
            ZLOG(sLog, 2, u"reserve: refused size %llu\n", static_cast<unsigned long long>(size));
            return region;
        }
        char* start = static_cast<char*>(OsReserve(hint, rounded));
        if (start == nullptr) {
            ZLOG(sLog, 2, u"reserve: could not reserve %llu bytes at %p\n", static_cast<unsigned long long>(rounded),
                 hint);
            return region;
        }
        // When growing down, base is one past the last reserved byte, so the first usable byte is
        // base - 1.
        region.base = growsDown ? start + rounded : start;
        region.reservedSize = rounded;
        return region;
    }

    void release(const VirtMemRegion& region) override
    {
        if (region.base == nullptr)
            return;
        // Undoes the shift made in reserve, since the system needs the lowest address.
        char* start = static_cast<char*>(region.base) - (region.growsDown ? region.reservedSize : 0);
        OsRelease(start, region.reservedSize);
    }

    VirtMemRegion setCommitted(const VirtMemRegion& region, size_t committed) override
    {
        VirtMemRegion out = region;
        const size_t have = region.committedSize;
        if (committed == have || region.base == nullptr)
            return out;
        // This bound also keeps base - committed from falling below the start of a region that
        // grows down.
        if (committed > region.reservedSize) {
            ZLOG(sLog, 2, u"setCommitted: %llu bytes exceed the reservation of %llu at %p\n",
                 static_cast<unsigned long long>(committed), static_cast<unsigned long long>(region.reservedSize),
                 region.base);
            return out;
        }
        const uintptr_t page = pageSize();
        const uintptr_t base = reinterpret_cast<uintptr_t>(region.base);
        if (committed > have) {
            // Grow: every page that holds a byte of the new part becomes readable and writable.
            const uintptr_t lo = region.growsDown ? base - committed : base + have;
            const uintptr_t hi = region.growsDown ? base - have : base + committed;
            // Rounding outwards takes in partly used pages: with 4096-byte pages, growing up from
            // 100 to 5000 bytes covers offsets 0 to 8192, setting the first page to read and write
            // again.
            const uintptr_t begin = lo / page * page;
            const uintptr_t end = (hi + page - 1) / page * page;
            if (!OsProtect(reinterpret_cast<void*>(begin), end - begin, OsProtection::ReadWrite)) {
                ZLOG(sLog, 2, u"setCommitted: could not commit %llu bytes at %p\n",
                     static_cast<unsigned long long>(end - begin), reinterpret_cast<void*>(begin));
                return out;
            }
        } else {
            // Shrink: only pages that no committed byte shares are dropped.
            const uintptr_t lo = region.growsDown ? base - have : base + committed;
            const uintptr_t hi = region.growsDown ? base - committed : base + have;
            // The edge next to the remaining bytes rounds away from them. With 4096-byte pages,
            // shrinking from 12288 to 4196 bytes drops offsets 8192 to 12288 when growing up, and
            // base - 12288 to base - 8192 when growing down.
            const uintptr_t begin = region.growsDown ? lo / page * page : (lo + page - 1) / page * page;
            const uintptr_t end = region.growsDown ? hi / page * page : (hi + page - 1) / page * page;
            // Both edges meet when the old and new sizes end in the same page; only the count
            // changes then.
            if (end > begin)
                OsDecommit(reinterpret_cast<void*>(begin), end - begin);
        }
        // The exact byte count is stored, not the page-rounded one, because the next call derives
        // its edges from it.
        out.committedSize = committed;
        return out;
    }

    size_t pageSize() override
    {
        if (pageSize_ == 0)
            pageSize_ = OsPageSize();
        return pageSize_;
    }

private:
    size_t pageSize_ = 0;
};

}  // namespace

PixVirtMemMan* PlatformDefaultVirtMemMan()
{
    static Win32VirtMemMan* manager = new Win32VirtMemMan;
    return manager;
}
