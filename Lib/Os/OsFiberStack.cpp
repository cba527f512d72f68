/*
 * Maps the whole range inaccessible, then opens its top part with mprotect. The result is filled
 * in after both steps succeed, so a failed call leaves an empty stack.
 */
#include "Os/OsFiberStack.h"

#include "Os/OsMemory.h"

#include <sys/mman.h>

bool OsNewFiberStack(size_t reserve, size_t usable, OsFiberStack* stack)
{
    *stack = OsFiberStack{};
    const size_t page = OsPageSize();
    // Rounds up to whole pages: with 4096-byte pages, 5000 becomes 8192.
    reserve = (reserve + page - 1) & ~(page - 1);
    usable = (usable + page - 1) & ~(page - 1);
    // Refuses a layout without a guard page: 64 KiB reserved allows at most 60 KiB usable with 4
    // KiB pages.
    if (usable == 0 || usable + page > reserve)
        return false;
    void* base = mmap(nullptr, reserve, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED)
        return false;
    const uintptr_t high = reinterpret_cast<uintptr_t>(base) + reserve;
    const uintptr_t low = high - usable;
    if (mprotect(reinterpret_cast<void*>(low), usable, PROT_READ | PROT_WRITE) != 0) {
        munmap(base, reserve);
        return false;
    }
    stack->base = base;
    stack->reserved = reserve;
    stack->low = low;
    stack->high = high;
    return true;
}

void OsDeleteFiberStack(OsFiberStack* stack)
{
    if (stack->base != nullptr)
        munmap(stack->base, stack->reserved);
    *stack = OsFiberStack{};
}
