// Requests and broadcasts: fixed sizes, little-endian fields, wrong sizes refused.
#include "GunGameLogic/GunKitPayloads.h"

#include <gtest/gtest.h>

namespace {

// Whole byte vectors are compared, so the zero bytes at the end are part of the contract: a join
// carries its step in bytes 0 to 7 and 254 in byte 8, then zeros up to 16.
TEST(GunKitPayloads, FieldsAreLittleEndianAtTheirOffsets)
{
    const std::vector<u8> join = GunEncodeJoin({0x0102030405060708ull, 254});
    EXPECT_EQ(join, (std::vector<u8>{8, 7, 6, 5, 4, 3, 2, 1, 254, 0, 0, 0, 0, 0, 0, 0}));
    const std::vector<u8> ko = GunEncodeKnockOut({0x1234, 3, 7, 20, 4});
    EXPECT_EQ(ko, (std::vector<u8>{0x34, 0x12, 0, 0, 0, 0, 0, 0, 3, 7, 20, 4, 0, 0, 0, 0}));
    EXPECT_EQ(GunEncodeAnnounce({1, 2, 1}).size(), 24u);
    EXPECT_EQ(GunEncodeJoined({1, 2, 3}).size(), 24u);
    EXPECT_EQ(GunEncodeGoalZone({}).size(), 8u);
    EXPECT_EQ(GunEncodeInvitation({}).size(), 22u);

    const auto a = GunDecodeAnnounce(GunEncodeAnnounce({30100003, 9000, 1}).data(), 24);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->announcer, 30100003u);
    EXPECT_EQ(a->startStep, 9000u);
    EXPECT_EQ(a->arcade, 1);
    // Records and teams are parallel arrays: index 1 has to come back as record 150 with team 2.
    GunInvitation inv;
    inv.count = 2;
    inv.records[0] = 144;
    inv.records[1] = 150;
    inv.teams[1] = 2;
    const auto back = GunDecodeInvitation(GunEncodeInvitation(inv).data(), 22);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->count, 2);
    EXPECT_EQ(back->records[1], 150);
    EXPECT_EQ(back->teams[1], 2);
}

// A length must match exactly, so both shorter and longer inputs are refused, and so is null with
// the right length. The results are tested for presence, which is why a step of zero still counts
// as decoded.
TEST(GunKitPayloads, WrongSizesDoNotDecode)
{
    // Larger than the longest size tried, so even a decoder that ignored the length would read
    // inside the array.
    const u8 bytes[32] = {};
    EXPECT_TRUE(GunDecodeStep(bytes, 8));
    EXPECT_FALSE(GunDecodeStep(bytes, 7));
    EXPECT_FALSE(GunDecodeStep(bytes, 9));
    EXPECT_FALSE(GunDecodeStep(nullptr, 8));
    EXPECT_TRUE(GunDecodeFlag(bytes, 4));
    EXPECT_FALSE(GunDecodeFlag(bytes, 0));
    EXPECT_TRUE(GunDecodeJoin(bytes, 16));
    EXPECT_FALSE(GunDecodeJoin(bytes, 15));
    EXPECT_FALSE(GunDecodeJoin(bytes, 24));
    EXPECT_FALSE(GunDecodeAnnounce(bytes, 17));
    EXPECT_FALSE(GunDecodeJoined(bytes, 16));
    EXPECT_TRUE(GunDecodeDisqualified(bytes, 1));
    EXPECT_FALSE(GunDecodeDisqualified(bytes, 2));
    EXPECT_FALSE(GunDecodeKnockOut(bytes, 12));
    EXPECT_FALSE(GunDecodeGoalZone(bytes, 7));
    EXPECT_FALSE(GunDecodeInvitation(bytes, 21));
    // The size is right, but the second byte, the count, says 11, more than an invitation may
    // carry.
    u8 tooMany[22] = {0, 11};
    EXPECT_FALSE(GunDecodeInvitation(tooMany, 22));
}

}  // namespace
