// Pointer alignment relative to a base address.
#pragma once

#include "ZamtaCore/Fatal.h"
#include "ZamtaBase/ZamtaBase.h"

#include <cstdint>

// Moves *p up to base + the smallest multiple of alignment (a power of two) that is not below
// *p - base. A zero or non-power-of-two alignment is a programming error and fatal.
template <class T>
inline void Align(T** p, const void* base, size_t alignment)
{
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
        ZAMTA_FATAL("Align - alignment is not a power of two");
    const uintptr_t b = reinterpret_cast<uintptr_t>(base);
    // Modular arithmetic gives the right multiple for offsets below the base as well.
    const uintptr_t offset = reinterpret_cast<uintptr_t>(*p) - b;
    const uintptr_t rounded = (offset + (alignment - 1)) & ~static_cast<uintptr_t>(alignment - 1);
    *p = reinterpret_cast<T*>(b + rounded);
}
