// The permission key table.
#include "Perm/PermKeys.h"

namespace {

// Keeps each permission's script name and key text in one table and derives the bit from the row
// number. The first call to PermTable() interns the keys and fills the entries; both lookups then
// scan that table, one by key and one by bit. PermKeyGlobalName() reads the raw rows and needs no
// interned keys.
struct KeyText
{
    const char16_t* global;
    const char16_t* key;
};

// Row order is the bit order: canFly is row 2, so its bit is 1 << 2 = 0x4. Inserting or moving a
// row changes the bits of those after it.
const KeyText kKeys[NumPermKeys] = {
    {u"PermKeyCanUseGun", u"canUseGun"},
    {u"PermKeyCanDrive", u"canDrive"},
    {u"PermKeyCanFly", u"canFly"},
    {u"PermKeyCanChangeClothes", u"canChangeClothes"},
    {u"PermKeyCanPickUp", u"canPickUp"},
    {u"PermKeyCanDrop", u"canDrop"},
    {u"PermKeyCanDropZaruv", u"canDropZaruv"},
    {u"PermKeyCanUseSatCam", u"canUseSatCam"},
    {u"PermKeyCanTeleport", u"canTeleport"},
    {u"PermKeyCanSummon", u"canSummon"},
    {u"PermKeyCanInitiateCall", u"canInitiateCall"},
    {u"PermKeyCanReceiveCall", u"canReceiveCall"},
    {u"PermKeyCanMove", u"canMove"},
    {u"PermKeyCanChat", u"canChat"},
    {u"PermKeyCanEnterZone", u"canEnterZone"},
    {u"PermKeyCanPickThisUp", u"canPickThisUp"},
    {u"PermKeyCanAnimals", u"canAnimals"},
    {u"PermKeyCanUseForcefield", u"canUseForcefield"},
    {u"PermKeyCanDropNeighborhoods", u"canDropNeighborhoods"},
};

} // namespace

const char16_t* PermKeyGlobalName(int index)
{
    // Valid indexes are 0 to 18; any other gives null.
    return index >= 0 && index < NumPermKeys ? kKeys[index].global : nullptr;
}

const PermTableEntry* PermTable()
{
    // Made on first use: the keys are interned then, never during static initialisation.
    static const PermTableEntry* table = [] {
        static PermTableEntry entries[NumPermKeys];
        for (int i = 0; i < NumPermKeys; ++i)
            entries[i] = PermTableEntry{u64(1) << i, StringId(kKeys[i].key), true};
        return entries;
    }();
    return table;
}

u64 PermBitForKey(const StringId& key)
{
    if (key.isNull())
        return 0;
    const PermTableEntry* table = PermTable();
    for (int i = 0; i < NumPermKeys; ++i) {
        if (table[i].key == key)
            return table[i].bit;
    }
    return 0;
}

StringId PermKeyForBit(u64 bit)
{
    const PermTableEntry* table = PermTable();
    for (int i = 0; i < NumPermKeys; ++i) {
        // Compares the whole mask, so 0x3 matches neither 0x1 nor 0x2.
        if (table[i].bit == bit)
            return table[i].key;
    }
    return StringIdNull;
}
