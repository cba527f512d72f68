// Permission keys: the fixed vocabulary of avatar permissions, each an interned key with one bit
// of a 64-bit mask, and the numbers a permission check answers.
//
//     u64 bit = PermBitForKey(StringId(u"canFly"));   // 0x4
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

enum PermResult : int
{
    PermResultInvalid = -1,
    PermResultDeny = 0,
    PermResultAllow = 1,
    PermResultDontCare = 2,
    NumPermissionResults = 3,
};

// Named arguments a check carries at most.
constexpr int MaxPermissionBindings = 16;

struct PermTableEntry
{
    u64 bit;
    StringId key;
    bool initiallyAllowed;
};

constexpr int NumPermKeys = 19;

// The global names scripts see the keys under, in table order ("PermKeyCanUseGun", ...).
ZAMTA_NETCLIENT_API const char16_t* PermKeyGlobalName(int index);
// The table, in its fixed order; every entry is initially allowed.
ZAMTA_NETCLIENT_API const PermTableEntry* PermTable();
// The bit of a key, 0 for an unknown key.
ZAMTA_NETCLIENT_API u64 PermBitForKey(const StringId& key);
// The key of a bit, the null key for an unknown bit (or a mask of several bits).
ZAMTA_NETCLIENT_API StringId PermKeyForBit(u64 bit);
