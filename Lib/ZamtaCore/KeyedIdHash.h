// The hash of tables whose keys come from outside (doids from the network): SipHash-1-3 under a
// key of 16 random bytes from getrandom, made once per process, so that nobody without the key can
// choose keys that share a bucket.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <cstddef>

// SipHash-1-3 of one 64-bit word (its 8 bytes, low byte first) under the key k0, k1 (the key's
// bytes 0-7 and 8-15, low byte first).
ZAMTA_KERNEL_API u64 SipHash13(u64 k0, u64 k1, u64 word);
// SipHash-1-3 of the id under this process's key (made on first use).
ZAMTA_KERNEL_API u64 KeyedIdHash(u64 id);

// KeyedIdHash as the hasher of a standard unordered container keyed by outside ids.
struct KeyedIdHasher
{
    size_t operator()(u64 id) const { return static_cast<size_t>(KeyedIdHash(id)); }
};
