// Host ids as the sector map uses them: the role type and index of a host id, the id of the n-th
// ihost and the text of a host, from the name service's host ids.
#pragma once

#include "Tns/TnsHostId.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

namespace SecHostIds {

constexpr int RoleIhost = RoleTypeZivoz;
constexpr int RoleViewServer = RoleTypeVis;
constexpr int RoleAvman = RoleTypeAvman;

inline u32 MakeHostId(int role, u32 index)
{
    switch (role) {
    case RoleTypeZivoz: return ::ZivozHostId(index);
    case RoleTypeVis: return ::ViewServerHostId(index);
    case RoleTypeAvman: return ::AvmanHostId(index);
    default: return 0;
    }
}

inline u32 ZivozHostId(u32 index)
{
    return ::ZivozHostId(index);
}

// Ok only for a non-zero id of role 1 to 3 with an index from 1 to 65535.
inline Result HostTypeAndIndex(u32 id, int* role, u32* index)
{
    RoleType r = RoleType(0);
    const Result result = ::HostTypeAndIndex(id, &r, index);
    *role = static_cast<int>(r);
    return result;
}

// "%s%d": role name and index; the null StringId for an id that does not split.
inline StringId HostIdentifier(u32 id)
{
    return ::HostIdentifier(id);
}

}  // namespace SecHostIds
