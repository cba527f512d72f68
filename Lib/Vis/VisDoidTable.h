// An open-addressed table of records keyed by doid: a record lives in one of the `depth` slots
// from its home slot; when all of them are taken the table doubles its width.
#pragma once

#include "ZamtaCore/HashFunctions.h"
#include "ZamtaBase/ZamtaBase.h"

#include <memory>
#include <vector>

// Keeps each record behind a unique_ptr in a flat slot array and confines it to a window of Depth
// slots that starts at the hash of its doid. A lookup therefore reads at most eight slots, and an
// insert that finds its window full has grow rehash everything into a wider array. The width must
// stay a power of two, because width - 1 serves as the hash mask. Records keep their address when
// the table grows, but slots and iterators do not survive it. The table takes no lock of its own.
template <class T>
class VisDoidTable
{
public:
    struct Slot
    {
        // Has a meaning only while second is set: a null second marks a free slot, so doid 0 works
        // as a key like any other.
        u64 first = 0;
        std::unique_ptr<T> second;
    };

    template <class S>
    class BasicIterator
    {
    public:
        BasicIterator(S* at, S* end) : at_(at), end_(end) { skip(); }
        S& operator*() const { return *at_; }
        S* operator->() const { return at_; }
        BasicIterator& operator++()
        {
            ++at_;
            skip();
            return *this;
        }
        bool operator!=(const BasicIterator& o) const { return at_ != o.at_; }
        bool operator==(const BasicIterator& o) const { return at_ == o.at_; }

    private:
        void skip()
        {
            while (at_ != end_ && at_->second == nullptr)
                ++at_;
        }
        S* at_;
        S* end_;
    };
    using Iterator = BasicIterator<Slot>;
    using ConstIterator = BasicIterator<const Slot>;

    static constexpr u32 StartWidth = 1024;
    static constexpr u32 Depth = 8;

    VisDoidTable() : slots_(StartWidth) {}

    T* find(u64 doid) const
    {
        const u32 mask = width() - 1;
        const u32 home = DoidHash(doid) & mask;
        // The window is read to its end even past a free slot, because erase leaves holes in front
        // of records that are still there. With 1024 slots and home 1022 it covers 1022, 1023 and
        // then 0 to 5.
        for (u32 i = 0; i < Depth; ++i) {
            const Slot& s = slots_[(home + i) & mask];
            if (s.second != nullptr && s.first == doid)
                return s.second.get();
        }
        return nullptr;
    }

    // Takes the record; an existing record of the doid is replaced.
    T* insert(u64 doid, std::unique_ptr<T> record)
    {
        // Erasing first keeps a doid in a single slot and count_ right. The record must not be
        // null, since a slot with a null second counts as free.
        erase(doid);
        T* raw = record.get();
        // place takes the record only when it finds room, so after a failed try it is still here
        // for the wider table.
        while (!place(slots_, doid, record))
            grow();
        ++count_;
        return raw;
    }

    void erase(u64 doid)
    {
        const u32 mask = width() - 1;
        const u32 home = DoidHash(doid) & mask;
        for (u32 i = 0; i < Depth; ++i) {
            Slot& s = slots_[(home + i) & mask];
            if (s.second != nullptr && s.first == doid) {
                // The slot is emptied in place and no other record moves, so the element an
                // iterator stands on may be erased during a walk. An insert may swap the whole
                // array and end the walk's iterators.
                s.second.reset();
                s.first = 0;
                --count_;
                return;
            }
        }
    }

    void clear()
    {
        for (Slot& s : slots_) {
            s.second.reset();
            s.first = 0;
        }
        count_ = 0;
    }

    size_t size() const { return count_; }
    u32 width() const { return static_cast<u32>(slots_.size()); }
    // How often a doubled table still could not hold every record (it doubled again).
    int collisionGrowths() const { return collisionGrowths_; }
    Iterator begin() { return Iterator(slots_.data(), slots_.data() + slots_.size()); }
    Iterator end() { return Iterator(slots_.data() + slots_.size(), slots_.data() + slots_.size()); }
    ConstIterator begin() const { return ConstIterator(slots_.data(), slots_.data() + slots_.size()); }
    ConstIterator end() const { return ConstIterator(slots_.data() + slots_.size(), slots_.data() + slots_.size()); }

private:
    static bool place(std::vector<Slot>& slots, u64 doid, std::unique_ptr<T>& record)
    {
        const u32 mask = static_cast<u32>(slots.size()) - 1;
        const u32 home = DoidHash(doid) & mask;
        for (u32 i = 0; i < Depth; ++i) {
            Slot& s = slots[(home + i) & mask];
            if (s.second == nullptr) {
                s.first = doid;
                s.second = std::move(record);
                return true;
            }
        }
        return false;
    }

    void grow()
    {
        // The new array is filled completely before it replaces slots_. A window can still
        // overflow at double the width, and then the width doubles again: from 1024 to 2048, then
        // 4096.
        size_t nextWidth = slots_.size() * 2;
        for (;;) {
            std::vector<Slot> next(nextWidth);
            bool fits = true;
            for (Slot& s : slots_)
                if (s.second != nullptr && !place(next, s.first, s.second)) {
                    fits = false;
                    break;
                }
            if (fits) {
                slots_.swap(next);
                return;
            }
            // Put back what moved and try wider.
            for (Slot& s : next)
                if (s.second != nullptr)
                    place(slots_, s.first, s.second);
            ++collisionGrowths_;
            nextWidth *= 2;
        }
    }

    std::vector<Slot> slots_;
    size_t count_ = 0;
    int collisionGrowths_ = 0;
};
