// The two-way mapping between 64-bit doids and the small numbers (tvpDoids, 14 bits) that one
// vis connection uses for them. Numbers 256 to 16,382 are handed out first in, first out; every
// reuse of a number toggles its parity bit, so that the peer can tell an item about the number's
// new object from a late item about its previous one. A doid removed and added again while its
// number is still free gets the same number back.
//
// One table per connection and direction, owned by its vis owner, which serialises all calls.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <vector>

class PiTbufBlock;

constexpr int TvpDoidSlots = 0x3FFF;
constexpr int TvpFirstFreeDoid = 256;
// Bytes of the record that announces one binding to the peer.
constexpr int TvpDoidAnnouncementSize = 11;

struct TvpDoidTableEntry
{
    // 0 while never used.
    u64 doid;
    u16 tvpDoid;
    u8 parity;
    // Set while the slot is free after having been used.
    bool removed;

private:
    friend class TvpDoidTable;
    static constexpr u16 None = 0xFFFF;
    u16 prev;
    u16 next;
};

class TvpDoidTable
{
public:
    TvpDoidTable();
    ~TvpDoidTable();
    TvpDoidTable(const TvpDoidTable&) = delete;
    TvpDoidTable& operator=(const TvpDoidTable&) = delete;

    // The name in log texts: "<owner>.tvpDoidTable", cut to 127 units.
    void setName(const WChar* ownerName);
    const WChar* name() const { return name_; }

    // The slot of a number received from the peer: null above 16,382 or while the slot is free.
    const TvpDoidTableEntry* inUseEntry(int tvpDoid) const;
    // The slot bound to the doid, or null.
    const TvpDoidTableEntry* findDoid(u64 doid) const;
    // Binds a doid that is not bound (callers ask findDoid first) and returns its slot. When
    // announcement is given it receives a new block (the caller's hold) with the 11 bytes that
    // announce the binding: 0x80 | (tvpDoid >> 7), tvpDoid & 0x7F, the doid big-endian, the parity
    // in the top bit of the last byte. Null, with the announcement null, when every number is in
    // use; a doid that is bound already keeps its slot and gets no announcement.
    const TvpDoidTableEntry* addDoid(u64 doid, PiTbufBlock** announcement);
    // Frees the doid's number (it goes to the tail of the free list); unknown or removed doids
    // are ignored.
    void removeDoid(u64 doid);
    // Logs the slots in use, in ascending number order.
    void printInuseEntries() const;
    // Forgets every binding and every free number.
    void clear();

    int inUseCount() const { return inUse_.count; }
    int freeCount() const { return free_.count; }

    // Writes the announcement of a binding into out.
    static void announcement(u16 tvpDoid, u64 doid, int parity, u8* out);

private:
    struct List
    {
        u16 head = TvpDoidTableEntry::None;
        u16 tail = TvpDoidTableEntry::None;
        int count = 0;
    };

    void unlink(List& list, TvpDoidTableEntry& e);
    void append(List& list, TvpDoidTableEntry& e);
    // Into the in-use list before the first slot with a larger number.
    void insertInUse(TvpDoidTableEntry& e);
    void unlinkInUse(TvpDoidTableEntry& e);
    // The largest number in use below n, or None.
    u16 inUseBelow(u16 n) const;

    std::vector<TvpDoidTableEntry> slots_;
    List free_;
    List inUse_;
    // The doid map, open addressing over slot numbers (a slot's doid is its key): a doid's entry
    // stays while its slot is free, until the slot serves another doid. A cell holds the key's
    // home cell in its high half and the slot in its low half; all ones when empty.
    static constexpr u32 MapSize = 0x10000;
    u16 mapFind(u64 doid) const;
    void mapInsert(u64 doid, u16 slot);
    void mapErase(u64 doid);
    std::vector<u32> map_;
    // One bit per slot on the in-use list, to find a new slot's place without walking the list.
    u64 inUseBits_[(TvpDoidSlots + 63) / 64];
    WChar name_[128];
};
