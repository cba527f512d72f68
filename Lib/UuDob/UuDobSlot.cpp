/*
 * Checks directory entries against the limits of their fields and turns them into fixed-size slots
 * and back. The encoder tests the values first and writes to the caller's slot only once
 * marshalling has succeeded. The decoder applies validity rules of its own after demarshalling,
 * and a false from it makes a directory scan stop and report the slot as corrupt.
 */
#include "UuDob/UuDobSlot.h"

#include "LogApi/Log.h"

#include <cmath>
#include <cstring>

static LogFacilityHandle sLog(u"UuDob");

namespace {

bool NameFits(const StringId& name, size_t most)
{
    // A null name passes, just as an empty one does.
    const WChar* text = name.chars();
    if (text == nullptr)
        return true;
    size_t n = 0;
    for (; text[n] != 0; ++n)
        if (text[n] > 0x7F)
            return false;
    return n <= most;
}

bool CoordinateFits(double value)
{
    if (!std::isfinite(value))
        return false;
    // Rounds to the nearest unit and shifts the range to start at 0: 33554431.4 gives 67108863 and
    // fits, while 33554431.5 gives 67108864, one too many for 26 bits.
    const double wire = std::floor(value + UuDobCoordinateOffset + 0.5);
    return wire >= 0.0 && wire < 2.0 * UuDobCoordinateOffset;
}

}  // namespace

bool UuDobEntryFits(const UuDobDirEntry& entry)
{
    const UuDobDoidOrSceneDobId& id = entry.doidOrSceneDobId;
    if (id.type > UuDobEntryInactive)
        return false;
    if (id.type == UuDobEntrySceneDob && (!NameFits(id.sceneDobId.sceneAssetName, 127) || id.sceneDobId.sceneDobIndex > 0xFFFF))
        return false;
    return NameFits(entry.clide, 63) && entry.uuVersion <= 0xFF && entry.visClass <= 0x7F &&
           CoordinateFits(entry.x) && CoordinateFits(entry.y) && CoordinateFits(entry.z) && CoordinateFits(entry.r);
}

unsigned UuDobEncodeSlot(const UuDobDirEntry& entry, u8* slot)
{
    if (!UuDobEntryFits(entry)) {
        LogWrite(sLog, 1, u"UuDobEncodeSlot: an entry value does not fit its field; the entry is not written\n");
        return 0;
    }
    // Marshalling goes to a local buffer, so a failure cannot leave the caller's slot half
    // written.
    u8 bytes[UuDobSlotSize];
    const unsigned length = UuDobDirEntryMarshal(entry, bytes, UuDobSlotSize);
    if (length == 0) {
        LogWrite(sLog, 1, u"UuDobEncodeSlot: the entry does not fit a slot of %u bytes; the entry is not written\n",
                 UuDobSlotSize);
        return 0;
    }
    std::memcpy(slot, bytes, length);
    std::memset(slot + length, 0, UuDobSlotSize - length);
    return length;
}

bool UuDobDecodeSlot(const u8* slot, unsigned length, UuDobDirEntry* out)
{
    if (length > UuDobSlotSize)
        length = UuDobSlotSize;
    unsigned consumed = 0;
    if (UuDobDirEntryDemarshal(slot, length, out, &consumed) != Ok)
        return false;
    // Tested for each type, since UuDobScanDirectory reads the first character of the clide
    // without a null check.
    if (out->clide.chars() == nullptr)
        return false;
    const UuDobDoidOrSceneDobId& id = out->doidOrSceneDobId;
    switch (id.type) {
    case UuDobEntrySceneDob: {
        const WChar* name = id.sceneDobId.sceneAssetName.chars();
        return name != nullptr && name[0] != 0 && id.sceneDobId.sceneDobIndex != 0;
    }
    case UuDobEntryDoid:
        return id.doid != 0;
    // An inactive slot needs no id, so a scan passes over it instead of stopping.
    case UuDobEntryInactive:
        return true;
    default:
        return false;
    }
}
