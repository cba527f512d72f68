// The dob state of an object record in its two forms, as plain bytes: the binary form (two flag
// bytes, then per dasp its 32-bit code, upload version byte, 16-bit length and data, big-endian)
// and the text form (per dasp the object's printed text, "uuVersion=%d\n" after a user-upload
// dasp). Stored and migrated states are outside input: the readers are bounded and never read
// past what they are given.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>
#include <vector>

class PoTbufChain;

// Bytes of a binary dasp's head: code, upload version and length.
constexpr u32 HostDobStateDaspHead = 7;
// The most text the object prints of one dasp.
constexpr int HostDobStateTextMax = 5000;

// One dasp of a binary state: its head and data. used is 0 when the bytes do not hold one whole.
struct HostBinaryDasp
{
    u32 code = 0;
    u8 version = 0;
    const u8* data = nullptr;
    u32 length = 0;
    u32 used = 0;
};
ZAMTA_NETCLIENT_API HostBinaryDasp HostReadBinaryDasp(const u8* bytes, u32 left);
ZAMTA_NETCLIENT_API void HostAppendBinaryDasp(std::vector<u8>* out, u32 code, u8 version, const u8* data, u32 length);
// The bytes a binary dasp of that data length takes (the data cut to 65,535 bytes).
constexpr size_t HostBinaryDaspSize(u32 length) { return HostDobStateDaspHead + (length > 0xFFFF ? 0xFFFF : length); }
// Writes one binary dasp at out (room for HostBinaryDaspSize(length) bytes); the byte after it.
ZAMTA_NETCLIENT_API u8* HostWriteBinaryDasp(u8* out, u32 code, u8 version, const u8* data, u32 length);

// Reads an optional "uuVersion=<decimal>" and the blanks after it at text (left bytes). The bytes
// used; *version is -1 when there was none (or it does not read as 0..255).
ZAMTA_NETCLIENT_API u32 HostReadUuVersionLine(const char* text, u32 left, int* version);

// The next upload version: 255 goes to 1, never 0.
constexpr u8 HostNextUuVersion(u8 version) { return version >= 255 ? 1 : static_cast<u8>(version + 1); }

// The chain's bytes (at most limit; false when it holds more).
ZAMTA_NETCLIENT_API bool HostChainBytes(const PoTbufChain* chain, std::vector<u8>* out, u32 limit);
// A new chain holding the bytes.
ZAMTA_NETCLIENT_API PoTbufChain* HostChainOfBytes(const u8* data, size_t length);
