// The user-uploaded dob directory slot over arbitrary bytes: the record decoder stays inside the
// data, whatever decodes marshals again into no more bytes than it consumed, prints and parses;
// the slot reader never reads past one slot and whatever it calls valid encodes again.
#include "UuDob/UuDobSlot.h"

#include "FuzzRecordRoundTrip.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    const std::vector<u8> bytes(data, data + size);
    FuzzRecordRoundTrip(UuDobDirEntryDemarshal, UuDobDirEntryMarshal, UuDobDirEntryPrettyPrintToBuffer,
                        UuDobDirEntryPrettyParse, bytes);
    UuDobDirEntry entry{};
    if (UuDobDecodeSlot(bytes.data(), static_cast<unsigned>(bytes.size()), &entry)) {
        u8 slot[UuDobSlotSize];
        UuDobEncodeSlot(entry, slot);
    }
    return 0;
}
