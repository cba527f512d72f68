#include "Tvp/TvpDoidTable.h"

#include "LogApi/Log.h"
#include "Tbuf/PiTbufBlock.h"

#include <algorithm>

namespace {

LogFacilityHandle sLog(u"Tvp");

constexpr u16 None = 0xFFFF;
constexpr u32 EmptyCell = 0xFFFFFFFF;
constexpr size_t NameUnits = 128;

// Home position of a doid in the map.
u32 Home(u64 doid, u32 mask)
{
    doid ^= doid >> 33;
    doid *= 0xFF51AFD7ED558CCDull;
    doid ^= doid >> 33;
    return static_cast<u32>(doid) & mask;
}

unsigned long long Wide(u64 v)
{
    return static_cast<unsigned long long>(v);
}

}  // namespace

TvpDoidTable::TvpDoidTable() : slots_(TvpDoidSlots), map_(MapSize, EmptyCell), inUseBits_{}
{
    for (int i = 0; i < TvpDoidSlots; ++i) {
        TvpDoidTableEntry& e = slots_[i];
        e.doid = 0;
        e.tvpDoid = static_cast<u16>(i);
        e.parity = 0;
        e.removed = false;
        e.prev = e.next = None;
        if (i >= TvpFirstFreeDoid)
            append(free_, e);
    }
    setName(u"");
}

TvpDoidTable::~TvpDoidTable()
{
    clear();
}

void TvpDoidTable::setName(const WChar* ownerName)
{
    static constexpr WChar suffix[] = u".tvpDoidTable";
    size_t n = 0;
    for (const WChar* p = ownerName; p != nullptr && *p != 0 && n < NameUnits - 1; ++p)
        name_[n++] = *p;
    for (const WChar* p = suffix; *p != 0 && n < NameUnits - 1; ++p)
        name_[n++] = *p;
    name_[n] = 0;
}

const TvpDoidTableEntry* TvpDoidTable::inUseEntry(int tvpDoid) const
{
    if (tvpDoid < 0 || tvpDoid >= TvpDoidSlots || slots_[tvpDoid].removed)
        return nullptr;
    return &slots_[tvpDoid];
}

const TvpDoidTableEntry* TvpDoidTable::findDoid(u64 doid) const
{
    const u16 n = mapFind(doid);
    if (n == None || slots_[n].removed)
        return nullptr;
    return &slots_[n];
}

const TvpDoidTableEntry* TvpDoidTable::addDoid(u64 doid, PiTbufBlock** announcementOut)
{
    ZLOG(sLog, 5, u"%s::addDoid( %llu )\n", name_, Wide(doid));
    if (announcementOut != nullptr)
        *announcementOut = nullptr;
    if (free_.count == 0) {
        ZLOG(sLog, 2, u"%s::addDoid( %llu ): out of doids\n", name_, Wide(doid));
        printInuseEntries();
        return nullptr;
    }
    TvpDoidTableEntry* e;
    const u16 bound = mapFind(doid);
    if (bound != None) {
        e = &slots_[bound];
        if (!e->removed) {
            // Bound already: taking the slot again would tear it out of the in-use list.
            ZLOG(sLog, 2, u"%s::addDoid( %llu ): already bound to tvpDoid %d\n", name_, Wide(doid),
                 static_cast<int>(e->tvpDoid));
            return e;
        }
        e->removed = false;
    } else {
        e = &slots_[free_.head];
        if (e->removed) {
            e->removed = false;
            mapErase(e->doid);
        }
    }
    unlink(free_, *e);
    insertInUse(*e);
    e->parity ^= 1;
    if (announcementOut != nullptr) {
        PiTbufBlock* block = NewHeapTbufBlock(TvpDoidAnnouncementSize);
        announcement(e->tvpDoid, doid, e->parity, block->rwData());
        *announcementOut = block;
    }
    e->doid = doid;
    if (bound == None)
        mapInsert(doid, e->tvpDoid);
    ZLOG(sLog, 5, u"%s::addDoid( %llu ): tvpDoid %ld, parity %d\n", name_, Wide(doid), static_cast<int>(e->tvpDoid),
         static_cast<int>(e->parity));
    return e;
}

void TvpDoidTable::removeDoid(u64 doid)
{
    ZLOG(sLog, 5, u"%s::removeDoid( %llu )\n", name_, Wide(doid));
    const u16 n = mapFind(doid);
    if (n == None)
        return;
    TvpDoidTableEntry& e = slots_[n];
    if (e.removed)
        return;
    e.removed = true;
    unlinkInUse(e);
    append(free_, e);
}

void TvpDoidTable::printInuseEntries() const
{
    ZLOG(sLog, 4, u"%s::printInuseEntries:\n", name_);
    if (!sLog.enabled(4))
        return;
    for (u16 i = inUse_.head; i != None; i = slots_[i].next) {
        const TvpDoidTableEntry& e = slots_[i];
        ZLOG(sLog, 4, u" tvpDoid %d, doid %llu, parity %d\n", static_cast<int>(e.tvpDoid), Wide(e.doid),
             static_cast<int>(e.parity));
    }
}

void TvpDoidTable::clear()
{
    for (List* list : {&free_, &inUse_}) {
        for (u16 i = list->head; i != None;) {
            const u16 next = slots_[i].next;
            slots_[i].prev = slots_[i].next = None;
            i = next;
        }
        *list = List{};
    }
    std::fill(map_.begin(), map_.end(), EmptyCell);
    for (u64& word : inUseBits_)
        word = 0;
}

void TvpDoidTable::announcement(u16 tvpDoid, u64 doid, int parity, u8* out)
{
    out[0] = static_cast<u8>(0x80 | (tvpDoid >> 7));
    out[1] = static_cast<u8>(tvpDoid & 0x7F);
    for (int i = 0; i < 8; ++i)
        out[2 + i] = static_cast<u8>(doid >> (56 - 8 * i));
    out[10] = static_cast<u8>((parity & 1) << 7);
}

void TvpDoidTable::unlink(List& list, TvpDoidTableEntry& e)
{
    if (e.prev != None)
        slots_[e.prev].next = e.next;
    else
        list.head = e.next;
    if (e.next != None)
        slots_[e.next].prev = e.prev;
    else
        list.tail = e.prev;
    e.prev = e.next = None;
    --list.count;
}

void TvpDoidTable::append(List& list, TvpDoidTableEntry& e)
{
    e.next = None;
    e.prev = list.tail;
    if (list.tail != None)
        slots_[list.tail].next = e.tvpDoid;
    else
        list.head = e.tvpDoid;
    list.tail = e.tvpDoid;
    ++list.count;
}

u16 TvpDoidTable::mapFind(u64 doid) const
{
    const u32 home = Home(doid, MapSize - 1);
    for (u32 i = home;; i = (i + 1) & (MapSize - 1)) {
        const u32 cell = map_[i];
        if (cell == EmptyCell)
            return None;
        if ((cell >> 16) == home && slots_[cell & 0xFFFF].doid == doid)
            return static_cast<u16>(cell);
    }
}

void TvpDoidTable::mapInsert(u64 doid, u16 slot)
{
    const u32 home = Home(doid, MapSize - 1);
    u32 i = home;
    while (map_[i] != EmptyCell)
        i = (i + 1) & (MapSize - 1);
    map_[i] = home << 16 | slot;
}

void TvpDoidTable::mapErase(u64 doid)
{
    constexpr u32 mask = MapSize - 1;
    const u32 home = Home(doid, mask);
    u32 i = home;
    for (;; i = (i + 1) & mask) {
        const u32 cell = map_[i];
        if (cell == EmptyCell)
            return;
        if ((cell >> 16) == home && slots_[cell & 0xFFFF].doid == doid)
            break;
    }
    // Shift later cells of the run back into the hole when their home allows it.
    for (u32 j = (i + 1) & mask; map_[j] != EmptyCell; j = (j + 1) & mask) {
        const u32 other = map_[j] >> 16;
        if (((j - other) & mask) >= ((j - i) & mask)) {
            map_[i] = map_[j];
            i = j;
        }
    }
    map_[i] = EmptyCell;
}

u16 TvpDoidTable::inUseBelow(u16 n) const
{
    int word = n / 64;
    u64 bits = inUseBits_[word] & ((u64{1} << (n % 64)) - 1);
    while (bits == 0) {
        if (--word < 0)
            return None;
        bits = inUseBits_[word];
    }
    return static_cast<u16>(word * 64 + 63 - __builtin_clzll(bits));
}

void TvpDoidTable::insertInUse(TvpDoidTableEntry& e)
{
    const u16 after = inUseBelow(e.tvpDoid);
    e.prev = after;
    if (after == None) {
        e.next = inUse_.head;
        inUse_.head = e.tvpDoid;
    } else {
        e.next = slots_[after].next;
        slots_[after].next = e.tvpDoid;
    }
    if (e.next != None)
        slots_[e.next].prev = e.tvpDoid;
    else
        inUse_.tail = e.tvpDoid;
    ++inUse_.count;
    inUseBits_[e.tvpDoid / 64] |= u64{1} << (e.tvpDoid % 64);
}

void TvpDoidTable::unlinkInUse(TvpDoidTableEntry& e)
{
    unlink(inUse_, e);
    inUseBits_[e.tvpDoid / 64] &= ~(u64{1} << (e.tvpDoid % 64));
}
