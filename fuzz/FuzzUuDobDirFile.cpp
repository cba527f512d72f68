// The user-uploaded dob directory file's reader over arbitrary bytes: slot after slot until a short
// read or a corrupt slot, never reading past the data; whatever it hands on encodes again.
#include "UuDob/UuDobSlot.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 16 * UuDobSlotSize)
        return 0;
    const std::vector<u8> bytes(data, data + size);
    const UuDobDirScan scan = UuDobScanDirectory(
        [&](u32 index, u8* slot) -> unsigned {
            const size_t at = static_cast<size_t>(index) * UuDobSlotSize;
            if (at >= bytes.size())
                return 0;
            const size_t n = bytes.size() - at < UuDobSlotSize ? bytes.size() - at : UuDobSlotSize;
            std::memcpy(slot, bytes.data() + at, n);
            return static_cast<unsigned>(n);
        },
        [](u32, const UuDobDirEntry& entry) {
            u8 slot[UuDobSlotSize];
            UuDobEncodeSlot(entry, slot);
        });
    if (scan.valid > scan.slotsRead)
        __builtin_trap();
    return 0;
}
