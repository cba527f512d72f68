// A set of doids with positions: members sit densely in the order they came (a removal moves the
// last member into the hole) and an open-addressed index finds them. Each index slot holds the
// doid beside its position, so a lookup touches one slot per probe; the index doubles when it is
// more than half full, so probes stay short for any size.
#pragma once

#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/KeyedIdHash.h"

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
        slots_.assign(n, Slot{});
        mask_ = n - 1;
        shift_ = 64 - Log2(n);
    }
    u32 size() const { return static_cast<u32>(members_.size()); }
    u64 at(u32 index) const { return members_[index]; }
    const std::vector<u64>& members() const { return members_; }

    bool contains(u64 doid) const { return find(doid) != nullptr; }
    // False when the doid was already a member.
    bool add(u64 doid)
    {
        if (find(doid) != nullptr)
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
        Slot* slot = find(doid);
        if (slot == nullptr)
            return false;
        const u32 index = slot->position - 1;
        erase(slot);
        const u32 lastIndex = static_cast<u32>(members_.size() - 1);
        if (index != lastIndex) {
            const u64 last = members_[lastIndex];
            find(last)->position = index + 1;
            members_[index] = last;
        }
        members_.pop_back();
        return true;
    }

private:
    struct Slot
    {
        u64 doid = 0;
        u32 position = 0;  // index + 1; 0 marks an empty slot
    };

    static unsigned Log2(unsigned n)
    {
        unsigned bits = 0;
        while ((1u << bits) < n)
            ++bits;
        return bits;
    }
    // The top bits of the process's keyed hash: members' doids come from the network, and nobody
    // without the key can choose doids that share a home.
    u32 home(u64 doid) const { return static_cast<u32>(KeyedIdHash(doid) >> shift_); }

    Slot* find(u64 doid) const
    {
        u32 i = home(doid);
        for (;;) {
            const Slot& s = slots_[i];
            if (s.position == 0)
                return nullptr;
            if (s.doid == doid)
                return const_cast<Slot*>(&s);
            i = (i + 1) & mask_;
        }
    }
    void place(u64 doid, u32 position)
    {
        u32 i = home(doid);
        while (slots_[i].position != 0)
            i = (i + 1) & mask_;
        slots_[i] = Slot{doid, position};
    }
    // Backward-shift deletion keeps every probe chain unbroken.
    void erase(Slot* slot)
    {
        u32 hole = static_cast<u32>(slot - slots_.data());
        slots_[hole] = Slot{};
        u32 i = (hole + 1) & mask_;
        while (slots_[i].position != 0) {
            const u32 h = home(slots_[i].doid);
            // The entry may move into the hole unless its home lies in (hole, i].
            const bool between = hole <= i ? (h > hole && h <= i) : (h > hole || h <= i);
            if (!between) {
                slots_[hole] = slots_[i];
                slots_[i] = Slot{};
                hole = i;
            }
            i = (i + 1) & mask_;
        }
    }
    void grow()
    {
        const size_t n = slots_.size() * 2;
        slots_.assign(n, Slot{});
        mask_ = static_cast<u32>(n - 1);
        shift_ = 64 - Log2(static_cast<unsigned>(n));
        for (u32 k = 0; k < members_.size(); ++k)
            place(members_[k], k + 1);
    }

    std::vector<u64> members_;
    std::vector<Slot> slots_;
    u32 mask_ = 0;
    unsigned shift_ = 61;
};
