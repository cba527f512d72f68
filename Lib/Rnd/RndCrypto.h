// Source of random bytes for keys, salts and ids.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PoRndCrypto
{
public:
    // Fills buffer with count bytes from the operating system's generator. Returns false, with
    // the buffer cleared, when no such bytes can be had; there is no weaker fallback.
    [[nodiscard]] virtual bool randomBytes(void* buffer, int count) = 0;
    virtual void deleteMe() = 0;

protected:
    virtual ~PoRndCrypto() = default;
};

ZAMTA_KERNEL_API PoRndCrypto* NewRndCrypto();
