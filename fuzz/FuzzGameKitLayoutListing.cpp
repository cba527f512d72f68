// A listing of the saved-layout directory as the file system hands it to a kit: the input is cut
// into entries at every 0x00 byte; an entry's first byte marks a directory (bit 0), the rest are its
// name, one code unit a byte. A found name is kept for slots 1 to 50 only.
#include "GameKit/GameKitFramework1.h"

#include "GameKitTestHost.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 8192)
        return 0;
    std::vector<TfsDirectoryEntry> entries;
    size_t at = 0;
    while (at < size) {
        size_t end = at;
        while (end < size && data[end] != 0)
            ++end;
        TfsDirectoryEntry e{};
        if (end > at) {
            e.hasStat = 1;
            e.stat.isDir = data[at] & 1;
            size_t units = 0;
            for (size_t i = at + 1; i < end && units < TfsNameMaxLength; ++i)
                e.name[units++] = static_cast<WChar>(data[i]);
        }
        entries.push_back(e);
        at = end + 1;
    }
    TestWobClock clock;
    GameKitTestHost host(&clock);
    GameKitFramework1* kit = host.makeKit(GameKitSob);
    kit->onTfsDirListPartial(nullptr, entries.data(), static_cast<u32>(entries.size()));
    if (!kit->layoutName(0).empty() || !kit->layoutName(51).empty())
        std::abort();
    return 0;
}
