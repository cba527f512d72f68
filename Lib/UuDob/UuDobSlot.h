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
// decodes, its clide is not null (an empty one reads back empty, not null), a scene dob has a name and an index other than 0, a doid is
// not 0).
bool UuDobDecodeSlot(const u8* slot, unsigned length, UuDobDirEntry* out);

// What a walk over the directory's slots found.
struct UuDobDirScan
{
    // Slots read (the index a new entry gets).
    u32 slotsRead = 0;
    // Entries handed on.
    u32 valid = 0;
    // Set when a whole slot did not decode or failed the validity rule: the file is corrupt.
    bool corrupt = false;
    u32 corruptSlot = 0;
};

// Reads slot after slot through read (slot index, the slot's bytes; the bytes it read, fewer than
// a slot at the end) until a short read or a corrupt slot. Inactive slots and slots with an empty
// clide are counted but not handed on (the index of one with an empty clide goes to skipped);
// every other entry goes to take with its slot index.
template <class Read, class Take, class Skipped>
UuDobDirScan UuDobScanDirectory(Read&& read, Take&& take, Skipped&& skipped)
{
    UuDobDirScan scan;
    for (u32 index = 0;; ++index) {
        u8 slot[UuDobSlotSize];
        if (read(index, slot) < UuDobSlotSize)
            return scan;
        UuDobDirEntry entry{};
        if (!UuDobDecodeSlot(slot, UuDobSlotSize, &entry)) {
            scan.corrupt = true;
            scan.corruptSlot = index;
            return scan;
        }
        scan.slotsRead = index + 1;
        if (entry.doidOrSceneDobId.type == UuDobEntryInactive)
            continue;
        if (entry.clide.chars()[0] == 0) {
            skipped(index);
            continue;
        }
        take(index, entry);
        ++scan.valid;
    }
}

template <class Read, class Take>
UuDobDirScan UuDobScanDirectory(Read&& read, Take&& take)
{
    return UuDobScanDirectory(read, take, [](u32) {});
}
