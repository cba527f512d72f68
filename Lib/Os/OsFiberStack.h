// Stacks for fibers: a reserved range whose top part is usable and whose bottom stays
// inaccessible, so that running off the stack faults at once.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

struct OsFiberStack
{
    void* base = nullptr;   // start of the reservation (the guard zone)
    size_t reserved = 0;    // bytes reserved
    uintptr_t low = 0;      // lowest usable address
    uintptr_t high = 0;     // one past the highest usable address (page aligned)
};

// Reserves `reserve` bytes and makes the top `usable` bytes readable and writable; the rest below
// stays inaccessible (at least one page). False when the memory cannot be had.
ZAMTA_KERNEL_API bool OsNewFiberStack(size_t reserve, size_t usable, OsFiberStack* stack);
// Returns the stack's range to the system; an empty stack does nothing.
ZAMTA_KERNEL_API void OsDeleteFiberStack(OsFiberStack* stack);
