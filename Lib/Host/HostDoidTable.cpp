/*
 * Keeps an open-addressed table without deleted markers: erase closes the hole itself by moving
 * entries back. A null record marks an empty bucket, and insert keeps at least half of the buckets
 * empty, so every probe loop ends. grow doubles the table and puts the entries back through
 * insert.
 */
#include "Host/HostDoidTable.h"

#include <bit>
#include <utility>

HostDoidTable::HostDoidTable(u32 buckets)
{
    if (buckets < 2 || !std::has_single_bit(buckets))
        buckets = std::bit_ceil(buckets < 2 ? 2u : buckets);
    entries_.assign(buckets, Entry{});
    mask_ = buckets - 1;
    // Leaves the top bits of the 64-bit hash: 4,096 buckets need 12, so the shift is 52. A single
    // bucket would need a shift by 64, which is undefined.
    shift_ = 64 - static_cast<u32>(std::countr_zero(buckets));
}

void HostDoidTable::insert(u64 doid, HostManDira* dira)
{
    if (dira == nullptr)
        return;
    if ((count_ + 1) * 2 > entries_.size())
        grow();
    for (u32 i = home(doid);; i = (i + 1) & mask_) {
        Entry& e = entries_[i];
        if (e.dira == nullptr) {
            e = {doid, dira};
            ++count_;
            return;
        }
        if (e.doid == doid) {
            e.dira = dira;
            return;
        }
    }
}

bool HostDoidTable::erase(u64 doid)
{
    u32 i = home(doid);
    for (;; i = (i + 1) & mask_) {
        if (entries_[i].dira == nullptr)
            return false;
        if (entries_[i].doid == doid)
            break;
    }
    // Moves later entries of the run back so that no probe stops early at the hole.
    for (u32 j = (i + 1) & mask_;; j = (j + 1) & mask_) {
        Entry& e = entries_[j];
        if (e.dira == nullptr)
            break;
        const u32 h = home(e.doid);
        // e may fill the hole when its home is not within (i, j] going round.
        const bool stays = i <= j ? (i < h && h <= j) : (i < h || h <= j);
        // With the hole at 3, an entry at 5 stays if its home is 4; with home 2 it moves to 3 and
        // the hole becomes 5.
        if (!stays) {
            entries_[i] = e;
            i = j;
        }
    }
    entries_[i] = Entry{};
    --count_;
    return true;
}

void HostDoidTable::grow()
{
    std::vector<Entry> old = std::move(entries_);
    const u32 buckets = static_cast<u32>(old.size()) * 2;
    entries_.assign(buckets, Entry{});
    mask_ = buckets - 1;
    shift_ = 64 - static_cast<u32>(std::countr_zero(buckets));
    count_ = 0;
    for (const Entry& e : old)
        if (e.dira != nullptr)
            insert(e.doid, e.dira);
}
