// Policy of SimpleHashTable for StringId keys: hashed by their text, so that a table keyed by
// names places them the same in every run; matched by identity.
#pragma once

#include "Zamta/HashFunctions.h"
#include "Zamta/StringId.h"
#include "Zamta/ZamtaBase.h"

struct SimpleHashTableStringIdPolicyType
{
    static u32 hash(const StringId& key) { return StringIdHash(key); }
    static bool keyMatch(const StringId& a, const StringId& b) { return a == b; }
};
