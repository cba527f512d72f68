// MD5 (RFC 1321).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

struct MD5_CTX
{
    u32 state[4];
    u32 count[2];  // bits hashed, low word first
    u8 buffer[64];
};

ZAMTA_KERNEL_API void MD5Init(MD5_CTX* context);
ZAMTA_KERNEL_API void MD5Update(MD5_CTX* context, const u8* input, unsigned length);
// Pads, writes the 16-byte digest and clears the context.
ZAMTA_KERNEL_API void MD5Final(u8 digest[16], MD5_CTX* context);
