// The host's records by doid: an open-addressed hash table (linear probing, 4,096 buckets to
// start, doubled while more than half full) whose entries lie side by side, so that finding a
// record reads one or two cache lines. Doids come from the network: the home bucket is taken from
// the process's keyed hash, so nobody can choose doids that pile up in one run.
#pragma once

#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/KeyedIdHash.h"

#include <vector>

class HostManDira;

class ZAMTA_NETCLIENT_API HostDoidTable
{
public:
    // buckets: a power of two.
    explicit HostDoidTable(u32 buckets = 4096);

    HostManDira* find(u64 doid) const
    {
        for (u32 i = home(doid);; i = (i + 1) & mask_) {
            const Entry& e = entries_[i];
            if (e.dira == nullptr || e.doid == doid)
                return e.dira;
        }
    }
    // Replaces the record of a doid that is there already; dira is never null.
    void insert(u64 doid, HostManDira* dira);
    // False when the doid is not there.
    bool erase(u64 doid);
    // The buckets a find of the doid reads.
    u32 probes(u64 doid) const
    {
        u32 n = 1;
        for (u32 i = home(doid); entries_[i].dira != nullptr && entries_[i].doid != doid; i = (i + 1) & mask_)
            ++n;
        return n;
    }
    size_t size() const { return count_; }
    u32 buckets() const { return mask_ + 1; }

private:
    struct Entry
    {
        u64 doid = 0;
        HostManDira* dira = nullptr;
    };
    u32 home(u64 doid) const { return static_cast<u32>(KeyedIdHash(doid) >> shift_) & mask_; }
    void grow();

    std::vector<Entry> entries_;
    u32 mask_ = 0;
    u32 shift_ = 0;
    size_t count_ = 0;
};
