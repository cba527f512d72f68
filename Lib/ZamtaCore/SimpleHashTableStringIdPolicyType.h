// Policy of SimpleHashTable for StringId keys: hashed by their text, so that a table keyed by
// names places them the same in every run; matched by identity.
#pragma once

#include "ZamtaCore/HashFunctions.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

struct SimpleHashTableStringIdPolicyType
{
    static u32 hash(const StringId& key) { return StringIdHash(key); }
    static bool keyMatch(const StringId& a, const StringId& b) { return a == b; }
};
