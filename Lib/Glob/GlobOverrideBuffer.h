// The material-override buffer of a glob: the signature 0xCF, an entry count, then the entries, each
// a 16-bit length (low byte first) and that many bytes of one model's overrides.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

constexpr u8 GlobOverrideSignature = 0xCF;

// Reads the entry at *at (2 for the first): its data and length, and moves *at past it. false,
// with nothing written, when the entry does not lie within the buffer's length.
bool GlobNextOverrideEntry(const u8* buffer, u32 length, u32* at, const u8** data, u32* entryLength);
// Whether the buffer is empty, or holds a count and every entry it counts within its length.
bool GlobOverrideBufferWellFormed(const u8* buffer, u32 length);
