// Version notes: our binaries carry their four-part version in an ELF section of their own, in
// place of a Windows version resource.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// The section that holds the note: a 4-byte magic "ZVER", then four 32-bit numbers, most
// significant first, little-endian.
#define OS_VERSION_NOTE_SECTION ".zamta.version"
constexpr u32 OsVersionNoteMagic = 0x5245565a;  // "ZVER"

struct OsVersionNote
{
    u32 magic;
    u32 parts[4];
};

// Reads the note of the ELF file at path (8-bit name); false when the file is not a 64-bit
// little-endian ELF file or carries no note.
ZAMTA_KERNEL_API bool OsReadVersionNote(const char* path, u32 parts[4]);
