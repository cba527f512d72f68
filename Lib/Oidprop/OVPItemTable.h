// Item tables of one direction of an OVP connection: items (strings or oids) get absolute
// indexes in the order they are added; a limited table forgets its oldest items, and indexes are
// never reused.
#pragma once

#include "ZamtaCore/HashFunctions.h"
#include "ZamtaCore/HashTableTemplate.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

#include <deque>
#include <utility>

// The index map of a table is keyed by what identifies an item: an interned string by its
// characters' address (equal texts share it; the table's window holds the reference), an oid by
// itself.
struct OVPStringTablePolicy
{
    using Key = const WChar*;
    static Key key(const StringId& s) { return s.chars(); }
    static u32 hash(Key chars) { return DoidHash(static_cast<u64>(reinterpret_cast<uintptr_t>(chars))); }
    static bool keyMatch(Key a, Key b) { return a == b; }
};

struct OVPOidTablePolicy
{
    using Key = u64;
    static Key key(u64 oid) { return oid; }
    static u32 hash(u64 oid) { return DoidHash(oid); }
    static bool keyMatch(u64 a, u64 b) { return a == b; }
};

// A writer writes an index only while it stays below this (its uint would otherwise begin with two
// set bits, which a reader takes for a literal).
constexpr u64 OVPIndexLimit = 4194304;

template <class Item, class Policy>
class OVPItemTableItemToIndex
{
public:
    // indexLimit: the additions after which a writer no longer uses the table.
    explicit OVPItemTableItemToIndex(u32 limit, u64 indexLimit = OVPIndexLimit)
        : map_(1024), limit_(limit), indexLimit_(indexLimit)
    {
    }
    OVPItemTableItemToIndex(const OVPItemTableItemToIndex&) = delete;
    OVPItemTableItemToIndex& operator=(const OVPItemTableItemToIndex&) = delete;

    // Appends item (no search for an equal one) and returns its absolute index.
    u32 add(Item item)
    {
        const u32 index = base_ + static_cast<u32>(items_.size());
        items_.push_back(std::move(item));
        map_.add(Policy::key(items_.back()), index);
        while (limit_ != 0 && items_.size() > limit_) {
            const u32 oldest = base_;
            const typename Policy::Key key = Policy::key(items_.front());
            auto* entry = map_.findMember(Policy::hash(key), [&](const auto& e) {
                return e.value == oldest && Policy::keyMatch(e.key, key);
            });
            if (entry)
                map_.removeMember(entry);
            items_.pop_front();
            ++base_;
        }
        ++additions_;
        return index;
    }
    // 0 and the index when the item is held, else 1.
    int find(const Item& item, u32* index) const
    {
        const u32* found = map_.lookup(Policy::key(item));
        if (!found)
            return 1;
        *index = *found;
        return 0;
    }
    // 0 and the item when index is inside the window, else 1.
    int get(u32 index, Item* item) const
    {
        if (index < base_ || index - base_ >= items_.size())
            return 1;
        *item = items_[index - base_];
        return 0;
    }
    // The item at index inside the window (valid until the next add), else null.
    const Item* at(u32 index) const
    {
        if (index < base_ || index - base_ >= items_.size())
            return nullptr;
        return &items_[index - base_];
    }
    // Items held, and the index of the oldest.
    u32 count(u32* base) const
    {
        if (base)
            *base = base_;
        return static_cast<u32>(items_.size());
    }
    // Every add since the table was made.
    u64 additions() const { return additions_; }
    u64 indexLimit() const { return indexLimit_; }
    void destroy() { delete this; }

private:
    SimpleHashTable<typename Policy::Key, u32, Policy> map_;
    std::deque<Item> items_;
    u32 base_ = 0;
    u32 limit_;
    u64 indexLimit_;
    u64 additions_ = 0;
};

using OVPStringTable = OVPItemTableItemToIndex<StringId, OVPStringTablePolicy>;
using OVPOidTable = OVPItemTableItemToIndex<u64, OVPOidTablePolicy>;

// An empty string table holding at most 1,024 strings; an empty oid table without limit.
OVPStringTable* NewOVPStringTable(u64 indexLimit = OVPIndexLimit);
OVPOidTable* NewOVPOidTable(u64 indexLimit = OVPIndexLimit);
