/*
 * Scans /proc/self/maps for the range that holds an address and turns its permission letters into
 * flags. The file is read anew on each call, so the answer is a snapshot that a later mapping
 * change can outdate.
 */
#include "Os/OsProcMaps.h"


#include <cinttypes>
#include <cstdio>
#include <cstring>

OsPageAccess OsQueryPageAccess(const void* address)
{
    OsPageAccess access{false, false, false, false};
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return access;
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    char line[512];
    while (std::fgets(line, sizeof line, maps)) {
        uintptr_t begin = 0;
        uintptr_t end = 0;
        char perms[5] = {0};
        if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %4s", &begin, &end, perms) != 3)
            continue;
        // The end is exclusive: in 1000-2000 (hex) the address 1fff matches and 2000 belongs to
        // the next range.
        if (a >= begin && a < end) {
            access.mapped = true;
            access.read = perms[0] == 'r';
            access.write = perms[1] == 'w';
            access.execute = perms[2] == 'x';
            break;
        }
        // Lines longer than the buffer: skip the rest of the line.
        while (std::strchr(line, '\n') == nullptr && std::fgets(line, sizeof line, maps)) {
        }
    }
    std::fclose(maps);
    return access;
}
