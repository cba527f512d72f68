// Item tables of one direction of an OVP connection: items (strings or oids) get absolute
// indexes in the order they are added; a limited table forgets its oldest items, and indexes are
// never reused.
#pragma once

#include "ZamtaCore/HashFunctions.h"
#include "ZamtaCore/HashTableTemplate.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

#include <deque>

struct OVPStringTablePolicy
{
    static u32 hash(const StringId& s) { return s.isNull() ? 0 : StringHash(s.chars()); }
    static bool keyMatch(const StringId& a, const StringId& b) { return a == b; }
};

struct OVPOidTablePolicy
{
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
    u32 add(const Item& item)
    {
        const u32 index = base_ + static_cast<u32>(items_.size());
        items_.push_back(item);
        map_.add(item, index);
        while (limit_ != 0 && items_.size() > limit_) {
            const u32 oldest = base_;
            auto* entry = map_.findMember(Policy::hash(items_.front()), [&](const auto& e) {
                return e.value == oldest && Policy::keyMatch(e.key, items_.front());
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
        const u32* found = map_.lookup(item);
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
    SimpleHashTable<Item, u32, Policy> map_;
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
