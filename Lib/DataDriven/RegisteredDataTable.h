// A process-wide table of registered entries keyed by a 32-bit key. Entries are added, never
// removed, and never move: a pointer to an entry stays valid for the life of the process. The
// traits give an entry's key and say whether two entries with the same key are the same entry:
//
//     struct Traits {
//         static u32 key(const Entry& e);
//         static bool same(const Entry& a, const Entry& b);
//     };
//
// Iteration runs in the order of registration.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <deque>
#include <unordered_map>

template <class Entry, class Traits>
class RegisteredDataTable
{
public:
    RegisteredDataTable() { index_.reserve(1024); }
    RegisteredDataTable(const RegisteredDataTable&) = delete;
    RegisteredDataTable& operator=(const RegisteredDataTable&) = delete;

    // The registered entry that is the same as probe, or null.
    Entry* find(const Entry& probe)
    {
        auto range = index_.equal_range(Traits::key(probe));
        for (auto it = range.first; it != range.second; ++it) {
            if (Traits::same(*it->second, probe))
                return it->second;
        }
        return nullptr;
    }
    // The first entry registered under the key, or null.
    Entry* findKey(u32 key)
    {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : it->second;
    }
    // The registered entry that is the same as entry, or a new copy of entry.
    Entry* add(const Entry& entry)
    {
        if (Entry* existing = find(entry))
            return existing;
        Entry* stored = &entries_.emplace_back(entry);
        index_.emplace(Traits::key(*stored), stored);
        return stored;
    }

    size_t size() const { return entries_.size(); }
    template <class F>
    void forEach(F&& visit)
    {
        for (Entry& e : entries_)
            visit(e);
    }

private:
    std::deque<Entry> entries_;
    std::unordered_multimap<u32, Entry*> index_;
};
