// A set of doids with positions: members sit densely in the order they came (a removal moves the
// last member into the hole) and an open-addressed index, hashed with DoidHash, finds them. The
// index doubles when it is more than half full, so lookups stay short for any size.
#pragma once

#include "Zamta/HashFunctions.h"
#include "Zamta/ZamtaBase.h"

#include <vector>

class DoidSet
{
public:
    explicit DoidSet(unsigned buckets = 32) { reset(buckets); }

    // Empties the set and sizes its index for about buckets / 2 members.
    void reset(unsigned buckets)
    {
        unsigned n = 8;
        while (n < buckets)
            n <<= 1;
        members_.clear();
        slots_.assign(n, 0);
        mask_ = n - 1;
    }
    u32 size() const { return static_cast<u32>(members_.size()); }
    u64 at(u32 index) const { return members_[index]; }
    const std::vector<u64>& members() const { return members_; }

    bool contains(u64 doid) const { return members_.empty() ? false : slotOf(doid) != nullptr; }
    // False when the doid was already a member.
    bool add(u64 doid)
    {
        if (slotOf(doid) != nullptr)
            return false;
        if ((members_.size() + 1) * 2 > slots_.size())
            grow();
        members_.push_back(doid);
        place(doid, static_cast<u32>(members_.size()));
        return true;
    }
    // False when the doid was not a member.
    bool remove(u64 doid)
    {
        u32* slot = slotOf(doid);
        if (slot == nullptr)
            return false;
        const u32 index = *slot - 1;
        erase(slot);
        const u32 lastIndex = static_cast<u32>(members_.size() - 1);
        if (index != lastIndex) {
            const u64 last = members_[lastIndex];
            *slotOf(last) = index + 1;
            members_[index] = last;
        }
        members_.pop_back();
        return true;
    }

private:
    // The slot holding the doid's position (position + 1; 0 is an empty slot), or null.
    u32* slotOf(u64 doid) const
    {
        u32 i = DoidHash(doid) & mask_;
        for (;;) {
            const u32 v = slots_[i];
            if (v == 0)
                return nullptr;
            if (members_[v - 1] == doid)
                return const_cast<u32*>(&slots_[i]);
            i = (i + 1) & mask_;
        }
    }
    void place(u64 doid, u32 value)
    {
        u32 i = DoidHash(doid) & mask_;
        while (slots_[i] != 0)
            i = (i + 1) & mask_;
        slots_[i] = value;
    }
    // Backward-shift deletion keeps every probe chain unbroken.
    void erase(u32* slot)
    {
        u32 hole = static_cast<u32>(slot - slots_.data());
        slots_[hole] = 0;
        u32 i = (hole + 1) & mask_;
        while (slots_[i] != 0) {
            const u32 home = DoidHash(members_[slots_[i] - 1]) & mask_;
            // Move the entry into the hole when its home does not lie in (hole, i].
            const bool between = hole <= i ? (home > hole && home <= i) : (home > hole || home <= i);
            if (!between) {
                slots_[hole] = slots_[i];
                slots_[i] = 0;
                hole = i;
            }
            i = (i + 1) & mask_;
        }
    }
    void grow()
    {
        slots_.assign(slots_.size() * 2, 0);
        mask_ = static_cast<u32>(slots_.size() - 1);
        for (u32 k = 0; k < members_.size(); ++k)
            place(members_[k], k + 1);
    }

    std::vector<u64> members_;
    std::vector<u32> slots_;
    u32 mask_ = 0;
};
