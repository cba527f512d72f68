// Hash set of 64-bit ids (doids), hashed with DoidHash.
#pragma once

#include "ZamtaCore/HashFunctions.h"
#include "ZamtaCore/HashTableTemplate.h"
#include "ZamtaBase/ZamtaBase.h"

class ToidHashTable : public HashTableTemplate<u64>
{
public:
    explicit ToidHashTable(unsigned buckets = 0, bool leaky = false) : HashTableTemplate<u64>(buckets, leaky) {}

    void init(unsigned buckets) { setBuckets(buckets); }
    bool contains(u64 id) const { return find(id) != nullptr; }
    // False when the id is already present.
    bool add(u64 id)
    {
        if (find(id))
            return false;
        addMember(DoidHash(id), id);
        return true;
    }
    // False when the id is absent.
    bool remove(u64 id)
    {
        u64* member = find(id);
        if (!member)
            return false;
        removeMember(member);
        return true;
    }
    void clear() { removeAllMembers(); }

private:
    u64* find(u64 id) const
    {
        return findMember(DoidHash(id), [id](u64 member) { return member == id; });
    }
};
