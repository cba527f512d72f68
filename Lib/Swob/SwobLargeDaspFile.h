// Large record files: the write time (the 8 bytes of a double, little-endian), the MD5 digest of
// those bytes followed by the data, then the data.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <cstddef>
#include <vector>

class PoTbufChain;

constexpr size_t SwobLargeDaspHeaderSize = 24;

// The file of the data written at the time.
std::vector<u8> MakeSwobLargeDaspFile(double time, const u8* data, size_t length);

// The file of a chain's data with the time 1.0, as a new chain (the chain is left as it is).
PoTbufChain* MakeSwobLargeDaspDigestedChain(const PoTbufChain* chain);

// The bytes as a new chain.
PoTbufChain* SwobLargeDaspFileChain(const std::vector<u8>& file);

// Whether the file's digest matches its time and data; a file shorter than its header does not.
// The time's 64-bit pattern goes to *timeBits when asked.
bool SwobLargeDaspFileVerifies(const u8* file, size_t length, u64* timeBits = nullptr);
