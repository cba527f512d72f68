// The permission key table: keys, bits, global names and lookups both ways.
#include "Perm/PermKeys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Compares the key table with a list written out by hand, so a change of order, text or bit shows
// up. Both lookups are checked from the same rows: key to bit and bit to key have to be inverses.
// Unknown input gives 0 or a null key, and the result numbers are pinned because scripts and
// checkers exchange them as plain numbers.
TEST(PermKeys, TableHoldsTheNineteenKeysInOrder)
{
    // Row i carries the bit 1 << i: row 0 is 0x1 and the last, row 18, is 0x40000.
    const struct
    {
        const char16_t* global;
        const char16_t* key;
        u64 bit;
    } expected[] = {
        {u"PermKeyCanUseGun", u"canUseGun", 0x1},
        {u"PermKeyCanDrive", u"canDrive", 0x2},
        {u"PermKeyCanFly", u"canFly", 0x4},
        {u"PermKeyCanChangeClothes", u"canChangeClothes", 0x8},
        {u"PermKeyCanPickUp", u"canPickUp", 0x10},
        {u"PermKeyCanDrop", u"canDrop", 0x20},
        {u"PermKeyCanDropZaruv", u"canDropZaruv", 0x40},
        {u"PermKeyCanUseSatCam", u"canUseSatCam", 0x80},
        {u"PermKeyCanTeleport", u"canTeleport", 0x100},
        {u"PermKeyCanSummon", u"canSummon", 0x200},
        {u"PermKeyCanInitiateCall", u"canInitiateCall", 0x400},
        {u"PermKeyCanReceiveCall", u"canReceiveCall", 0x800},
        {u"PermKeyCanMove", u"canMove", 0x1000},
        {u"PermKeyCanChat", u"canChat", 0x2000},
        {u"PermKeyCanEnterZone", u"canEnterZone", 0x4000},
        {u"PermKeyCanPickThisUp", u"canPickThisUp", 0x8000},
        {u"PermKeyCanAnimals", u"canAnimals", 0x10000},
        {u"PermKeyCanUseForcefield", u"canUseForcefield", 0x20000},
        {u"PermKeyCanDropNeighborhoods", u"canDropNeighborhoods", 0x40000},
    };
    // A key added to the table without a row here stops the build instead of going unchecked.
    static_assert(sizeof expected / sizeof expected[0] == NumPermKeys);
    const PermTableEntry* table = PermTable();
    for (int i = 0; i < NumPermKeys; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::u16string(PermKeyGlobalName(i)), expected[i].global);
        EXPECT_EQ(std::u16string(table[i].key.chars()), expected[i].key);
        EXPECT_EQ(table[i].bit, expected[i].bit);
        EXPECT_TRUE(table[i].initiallyAllowed);
        EXPECT_EQ(PermBitForKey(StringId(expected[i].key)), expected[i].bit);
        EXPECT_EQ(PermKeyForBit(expected[i].bit), StringId(expected[i].key));
    }
    // One past the end and one before the start give null rather than a neighbouring name.
    EXPECT_EQ(PermKeyGlobalName(NumPermKeys), nullptr);
    EXPECT_EQ(PermKeyGlobalName(-1), nullptr);
}

TEST(PermKeys, UnknownKeysAndBits)
{
    EXPECT_EQ(PermBitForKey(StringId(u"canSwim")), 0u);
    EXPECT_EQ(PermBitForKey(StringIdNull), 0u);
    EXPECT_EQ(PermBitForKey(StringId(u"ShowPermissions")), 0u);
    // No bit at all, the first bit after the last key (1 << 19), two keys at once (0x1 and 0x2)
    // and the topmost bit: a lookup needs exactly one known bit.
    for (u64 bit : {0ull, 0x80000ull, 0x3ull, 0x8000000000000000ull})
        EXPECT_TRUE(PermKeyForBit(bit).isNull()) << bit;
}

TEST(PermKeys, ResultNumbers)
{
    EXPECT_EQ(PermResultInvalid, -1);
    EXPECT_EQ(PermResultDeny, 0);
    EXPECT_EQ(PermResultAllow, 1);
    EXPECT_EQ(PermResultDontCare, 2);
    // Counts Deny, Allow and DontCare; Invalid, at -1, lies outside the range 0 to 2.
    EXPECT_EQ(NumPermissionResults, 3);
    EXPECT_EQ(MaxPermissionBindings, 16);
}

} // namespace
