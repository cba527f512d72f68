// Memory that held a secret: wiped with stores the compiler keeps, and compared in a time that does
// not depend on where the bytes differ.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <cstddef>

inline void SecretWipe(void* data, size_t bytes)
{
    volatile u8* p = static_cast<volatile u8*>(data);
    for (size_t i = 0; i < bytes; ++i)
        p[i] = 0;
}

inline bool SecretBytesEqual(const void* a, const void* b, size_t bytes)
{
    const u8* x = static_cast<const u8*>(a);
    const u8* y = static_cast<const u8*>(b);
    u8 diff = 0;
    for (size_t i = 0; i < bytes; ++i)
        diff = static_cast<u8>(diff | (x[i] ^ y[i]));
    return diff == 0;
}
