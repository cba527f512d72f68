// Virtual memory: page size, reservation, protection and the reserved fault page.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

enum class OsProtection : u8
{
    None,       // inaccessible
    Read,       // read only
    ReadWrite,  // read and write
    ReadExec,   // read and execute (never writable at the same time)
};

ZAMTA_KERNEL_API size_t OsPageSize();

// Reserves size bytes of address space, inaccessible and without backing store. When hint is not
// null the reservation is placed exactly there if that range is free, and fails otherwise.
// Returns null on failure.
ZAMTA_KERNEL_API void* OsReserve(void* hint, size_t size);

// Changes the protection of whole pages covering [address, address + size). Returns true on
// success.
ZAMTA_KERNEL_API bool OsProtect(void* address, size_t size, OsProtection protection);

// Makes [address, address + size) inaccessible again and drops its contents, keeping the
// address range reserved.
ZAMTA_KERNEL_API bool OsDecommit(void* address, size_t size);

// Returns a reserved range to the system.
ZAMTA_KERNEL_API bool OsRelease(void* address, size_t size);

// Tells the leak checker of a sanitizer build that [address, address + size) holds pointers to live
// heap blocks (its readable pages are scanned like globals). Does nothing in other builds.
ZAMTA_KERNEL_API void OsLeakCheckRootRegion(void* address, size_t size);

// Tells the address checker of a sanitizer build that [address, address + size) is a block an
// allocator of our own hands out whole, whatever the checker marked in it before (the cookie of an
// array that lived there, say). Does nothing in other builds.
ZAMTA_KERNEL_API void OsSanitizerUnpoison(void* address, size_t size);

// One page that is never accessible; a store to it raises an access fault.
ZAMTA_KERNEL_API void* OsFaultPage();
