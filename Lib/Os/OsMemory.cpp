/*
 * Manages address space in steps: OsReserve claims a range without access, OsProtect opens or
 * closes parts of it, OsDecommit drops the contents but keeps the range, and OsRelease gives it
 * back. The two sanitizer functions do nothing unless the build uses AddressSanitizer.
 */
#include "Os/OsMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <mutex>

#ifdef ZAMTA_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

void OsLeakCheckRootRegion([[maybe_unused]] void* address, [[maybe_unused]] size_t size)
{
#ifdef ZAMTA_ADDRESS_SANITIZER
    __lsan_register_root_region(address, size);
#endif
}

void OsSanitizerUnpoison([[maybe_unused]] void* address, [[maybe_unused]] size_t size)
{
#ifdef ZAMTA_ADDRESS_SANITIZER
    __asan_unpoison_memory_region(address, size);
#endif
}

size_t OsPageSize()
{
    static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

void* OsReserve(void* hint, size_t size)
{
    int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    // A hint is a demand: the mapping must land exactly there and must not replace one that
    // exists, otherwise the result is null.
    if (hint != nullptr)
        flags |= MAP_FIXED_NOREPLACE;
    void* p = mmap(hint, size, PROT_NONE, flags, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    if (hint != nullptr && p != hint) {  // kernels without MAP_FIXED_NOREPLACE treat it as a hint
        munmap(p, size);
        return nullptr;
    }
    return p;
}

static int ToProt(OsProtection protection)
{
    switch (protection) {
    case OsProtection::None: return PROT_NONE;
    case OsProtection::Read: return PROT_READ;
    case OsProtection::ReadWrite: return PROT_READ | PROT_WRITE;
    case OsProtection::ReadExec: return PROT_READ | PROT_EXEC;
    }
    return PROT_NONE;
}

bool OsProtect(void* address, size_t size, OsProtection protection)
{
    const uintptr_t page = OsPageSize();
    // Widens the range to whole pages, so neighbours on the same pages change too. With 4096-byte
    // pages, address 0x1ff0 and size 0x20 cover 0x1000 to 0x3000, two pages.
    uintptr_t begin = reinterpret_cast<uintptr_t>(address) & ~(page - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(address) + size + page - 1) & ~(page - 1);
    return mprotect(reinterpret_cast<void*>(begin), end - begin, ToProt(protection)) == 0;
}

bool OsDecommit(void* address, size_t size)
{
    // Mapping over the range with MAP_FIXED frees the old pages in one step, so no other mapping
    // can take the addresses in between. Access needs OsProtect again, and the memory then reads
    // as zero.
    void* p = mmap(address, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
    return p != MAP_FAILED;
}

bool OsRelease(void* address, size_t size)
{
    return munmap(address, size) == 0;
}

void* OsFaultPage()
{
    // Reserved once and never given access, so touching it faults. If the reservation fails, the
    // null result is kept too.
    static void* page = OsReserve(nullptr, OsPageSize());
    return page;
}
