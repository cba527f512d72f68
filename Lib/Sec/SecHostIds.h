// Host ids as the sector map uses them: the role type and index of a host id, the id of the n-th
// ihost and the text of a host. The one place where the sector map meets the name service's ids.
#pragma once

#include "Unicode/StdlibU.h"
#include "Zamta/RunMode.h"
#include "Zamta/StringId.h"
#include "Zamta/ZamtaBase.h"

namespace SecHostIds {

constexpr int RoleIhost = 1;
constexpr int RoleViewServer = 2;
constexpr int RoleAvman = 3;

// The role in the lowest byte, then the index as a 24-bit big-endian number.
inline u32 MakeHostId(int role, u32 index)
{
    return static_cast<u32>(role & 0xFF) | ((index >> 16) & 0xFF) << 8 | ((index >> 8) & 0xFF) << 16 |
           (index & 0xFF) << 24;
}

inline u32 ZivozHostId(u32 index)
{
    return MakeHostId(RoleIhost, index);
}

// Ok only for a non-zero id of role 1 to 3 with an index from 1 to 65535.
inline Result HostTypeAndIndex(u32 id, int* role, u32* index)
{
    const int r = static_cast<int>(id & 0xFF);
    const u32 i = ((id >> 8) & 0xFF) << 16 | ((id >> 16) & 0xFF) << 8 | ((id >> 24) & 0xFF);
    if (id == 0 || r < 1 || r > 3 || i < 1 || i > 65535)
        return Error;
    *role = r;
    *index = i;
    return Ok;
}

// "%s%d": role name and index; the null StringId for an id that does not split.
inline StringId HostIdentifier(u32 id)
{
    int role = 0;
    u32 index = 0;
    if (HostTypeAndIndex(id, &role, &index) != Ok)
        return StringId();
    static const WChar* const names[] = {u"", u"zivoz", u"vis", u"avman"};
    WChar text[32];
    SnprintfU(text, 32, u"%s%d", names[role], static_cast<int>(index));
    return StringId(text);
}

}  // namespace SecHostIds
