// The user-uploaded dob directory file: fixed slots of 142 bytes, one encoded directory entry per
// slot at offset index x 142; the bytes after an entry are never read.
#pragma once

#include "UuDob/UuDobDirEntry.h"
#include "ZamtaBase/ZamtaBase.h"

constexpr unsigned UuDobSlotSize = 142;

enum UuDobEntryType : u32
{
    UuDobEntrySceneDob = 0,
    UuDobEntryDoid = 1,
    UuDobEntryInactive = 2,
};

// Coordinates and the radius are stored as whole units from -2^25 to 2^25 - 1.
constexpr double UuDobCoordinateOffset = 33554432.0;

// Whether every value fits its field: a known type, names of at most 127 (scene asset) and 63
// (clide) 7-bit characters, finite coordinates and radius that round into 26 bits.
bool UuDobEntryFits(const UuDobDirEntry& entry);

// Encodes the entry into slot (UuDobSlotSize bytes; the rest is zero-filled): the bytes used, or 0
// (logged, nothing written) for an entry that does not fit its fields or the slot.
unsigned UuDobEncodeSlot(const UuDobDirEntry& entry, u8* slot);

// Decodes from at most length bytes (never more than one slot): true for a valid entry (it
// decodes, its clide is not null or empty, a scene dob has a name and an index other than 0, a doid is
// not 0).
bool UuDobDecodeSlot(const u8* slot, unsigned length, UuDobDirEntry* out);
