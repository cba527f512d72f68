// The kernel's hash functions. All give unsigned 32-bit values; the CRC-based ones use zlib's
// CRC-32 with initial value 0, so their results are the same in every process and run.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class StringId;

// CRC-32 of the 2 x length bytes of the units, low byte first. length -1: up to the terminator;
// any other length is used as given, terminators included.
ZAMTA_KERNEL_API u32 StringHash(const WChar* text, int length = -1);
// As StringHash, but the length is cut at the first 0 unit.
ZAMTA_KERNEL_API u32 StringHashPortable(const WChar* text, int length);

// CRC-32 of the bytes of the name's text (the empty text for StringIdNull): equal names hash
// equally in every process.
ZAMTA_KERNEL_API u32 StringIdHash(const StringId& id);

// Case-insensitive pair: backslash and slash are the same, and upper-case letters match their
// lower-case forms. Texts that match hash equally.
ZAMTA_KERNEL_API u32 CaseInsensitiveStringHash(const WChar* text, int length = -1);
ZAMTA_KERNEL_API bool CaseInsensitiveStringMatch(const WChar* a, const WChar* b);
// The folding both use: '\' becomes '/', then an upper-case letter becomes lower case.
ZAMTA_KERNEL_API WChar CaseInsensitiveFold(WChar c);

// Byte hashes; bytes are taken as signed values.
ZAMTA_KERNEL_API u32 DragonHash(size_t length, const void* bytes);
ZAMTA_KERNEL_API u32 PhongHash(size_t length, const void* bytes);

// PhongHash of the key's bytes, low byte first.
ZAMTA_KERNEL_API u32 DoidHash(u64 doid);
ZAMTA_KERNEL_API u32 HostAddrHash(u64 hostAddr);
ZAMTA_KERNEL_API u32 PointerHash(const void* pointer);
