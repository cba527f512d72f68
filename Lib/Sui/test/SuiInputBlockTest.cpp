// The input block bit for bit: field widths, exact bytes, saturation, cut blocks and readers whose
// channel table differs from the sender's.
#include "Sui/SuiAction.h"
#include "Sui/SuiInputBlock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Encodes hand-built blocks, compares the packed bits with worked-out bytes and decodes them again
// with a table of channel types. The types are not in the wire: a channel sends a flag, 0 for
// present and 1 for absent, and a present one adds its value, so the decoder depends on the table
// to know each width and meaning. Small builders make single values, block arranges them into
// entries, and encode trims the output to the bytes used. Bits fill each byte from the lowest up,
// which the expected bytes rely on.
SuiChannelValue value(u32 type)
{
    SuiChannelValue v{};
    v.type = type;
    return v;
}

SuiChannelValue large(u32 n)
{
    SuiChannelValue v = value(SuiActionTypeLargeInt);
    v.largeInt = n;
    return v;
}

SuiChannelValue fine(double x)
{
    SuiChannelValue v = value(SuiActionTypeFineAnalog);
    v.fineAnalog = x;
    return v;
}

SuiChannelValue coarse(double x)
{
    SuiChannelValue v = value(SuiActionTypeCoarseAnalog);
    v.coarseAnalog = x;
    return v;
}

std::vector<u8> encode(const SuiInputBlock& b, bool* complete = nullptr)
{
    u8 out[SuiInputBlockMaxBytes];
    const u32 n = SuiInputBlockEncode(b, out, complete);
    return std::vector<u8>(out, out + n);
}

SuiInputBlock block(u32 step, std::vector<std::vector<SuiChannelValue>> entries)
{
    SuiInputBlock b{};
    b.step = step;
    // The outer list gives the entries and each inner list the channels of one entry. The wire has
    // a single bit for the entry count, 0 for one entry and 1 for two, so callers pass one or two
    // lists.
    b.entryCount = static_cast<u32>(entries.size());
    for (size_t e = 0; e < entries.size(); ++e) {
        b.entries[e].channelCount = static_cast<u32>(entries[e].size());
        for (size_t c = 0; c < entries[e].size(); ++c)
            b.entries[e].values[c] = entries[e][c];
    }
    return b;
}

const u32 AvatarTypes[] = {SuiActionTypeLargeInt, SuiActionTypeFineAnalog, SuiActionTypeFineAnalog};

}  // namespace

TEST(SuiInputBlock, AvatarBlockSizes)
{
    // 12 + 1 + 2 x 3 x (1 + 13) = 97 bits.
    const std::vector<SuiChannelValue> present = {large(100), fine(0.25), fine(-0.5)};
    EXPECT_EQ(encode(block(7, {present, present})).size(), 13u);
    // 12 + 1 + 2 x 3 absent flags = 19 bits.
    const std::vector<SuiChannelValue> absent = {value(0), value(0), value(0)};
    // Step 7 fills bits 0 to 11; the count bit and the six absent flags are ones in bits 12 to 18,
    // giving 0xF0 and 0x07.
    EXPECT_EQ(encode(block(7, {absent, absent})), (std::vector<u8>{0x07, 0xF0, 0x07}));

    SuiInputBlock back{};
    const std::vector<u8> wire = encode(block(4100, {present, absent}));
    SuiInputBlockDecode(wire.data(), static_cast<u32>(wire.size()), AvatarTypes, 3, &back);
    EXPECT_EQ(back.step, 4u);  // the low 12 bits of 4100
    ASSERT_EQ(back.entryCount, 2u);
    EXPECT_EQ(back.entries[0].values[0].type, u32{SuiActionTypeLargeInt});
    EXPECT_EQ(back.entries[0].values[0].largeInt, 100u);
    EXPECT_EQ(back.entries[0].values[1].fineAnalog, -1.0 + 5119 * (2.0 / 8191.0));  // trunc(1.25 x 4095.5 + 0.5)
    EXPECT_EQ(back.entries[0].values[2].fineAnalog, -1.0 + 2048 * (2.0 / 8191.0));  // trunc(0.5 x 4095.5 + 0.5)
    // An absent channel is returned with the null type, although the table names a type for it.
    for (u32 c = 0; c < 3; ++c)
        EXPECT_EQ(back.entries[1].values[c].type, u32{SuiActionTypeNull});
}

TEST(SuiInputBlock, ExactBitsOfMixedChannels)
{
    SuiChannelValue small = value(SuiActionTypeSmallInt);
    small.smallInt = 31;
    SuiChannelValue flag = value(SuiActionTypeBoolean);
    flag.boolean = 1;
    SuiChannelValue opaque = value(SuiActionTypeOpaque);
    opaque.opaqueData.count = 2;
    opaque.opaqueData.bytes[0] = 0xA5;
    opaque.opaqueData.bytes[1] = 0x01;
    // From bit 0 up: step 5 (12), count 0 (1), 0 + 11111, 0 + 1, 0 + length 010 + A5 + 01: 41 bits.
    const std::vector<u8> wire = encode(block(5, {{small, flag, opaque}}));
    EXPECT_EQ(wire, (std::vector<u8>{0x05, 0xC0, 0x97, 0x4A, 0x03, 0x00}));

    const u32 types[] = {SuiActionTypeSmallInt, SuiActionTypeBoolean, SuiActionTypeOpaque};
    SuiInputBlock back{};
    SuiInputBlockDecode(wire.data(), static_cast<u32>(wire.size()), types, 3, &back);
    EXPECT_EQ(back.step, 5u);
    EXPECT_EQ(back.entryCount, 1u);
    EXPECT_EQ(back.entries[0].values[0].smallInt, 31u);
    EXPECT_EQ(back.entries[0].values[1].boolean, 1u);
    EXPECT_EQ(back.entries[0].values[2].opaqueData.count, 2u);
    EXPECT_EQ(back.entries[0].values[2].opaqueData.bytes[0], 0xA5);
    EXPECT_EQ(back.entries[0].values[2].opaqueData.bytes[1], 0x01);

    // Cut after two bytes: the values read on as zeros but stay present.
    SuiInputBlockDecode(wire.data(), 2, types, 3, &back);
    EXPECT_EQ(back.step, 5u);
    EXPECT_EQ(back.entries[0].values[0].smallInt, 3u);  // only bits 14 and 15 arrived
    // A clear flag means present and missing bits read as zero, so channels lost with the cut come
    // back as present with zero values. The decoded block does not tell them apart from zeros that
    // were sent.
    EXPECT_EQ(back.entries[0].values[1].type, u32{SuiActionTypeBoolean});
    EXPECT_EQ(back.entries[0].values[1].boolean, 0u);
    EXPECT_EQ(back.entries[0].values[2].type, u32{SuiActionTypeOpaque});
    EXPECT_EQ(back.entries[0].values[2].opaqueData.count, 0u);
}

TEST(SuiInputBlock, CoarseValuesAndSaturation)
{
    struct Case
    {
        double in;
        u8 byte1, byte2;  // the value sits in bits 14..18
        double out;
    };
    const Case cases[] = {
        {1.0, 0xC0, 0x07, 1.0},
        {-1.0, 0x00, 0x00, -1.0},
        {0.0, 0x00, 0x04, 16 * (2.0 / 31.0) - 1.0},
        {3.0, 0xC0, 0x07, 1.0},    // saturated
        {-3.0, 0x00, 0x00, -1.0},  // below the range: 0
    };
    const u32 types[] = {SuiActionTypeCoarseAnalog};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        const std::vector<u8> wire = encode(block(0, {{coarse(c.in)}}));
        // Step 0, one entry and a present flag leave bits 0 to 13 clear. 1.0 becomes 31, all five
        // bits from 14 to 18: 0xC0, 0x07. 0.0 becomes 16, bit 18 alone: 0x04.
        EXPECT_EQ(wire, (std::vector<u8>{0x00, c.byte1, c.byte2}));
        SuiInputBlock back{};
        SuiInputBlockDecode(wire.data(), static_cast<u32>(wire.size()), types, 1, &back);
        EXPECT_EQ(back.entries[0].values[0].coarseAnalog, c.out);
    }
    EXPECT_NEAR(16 * (2.0 / 31.0) - 1.0, 0.0322, 1e-4);

    // Integers above their fields carry the largest value the width holds.
    SuiChannelValue small = value(SuiActionTypeSmallInt);
    small.smallInt = 40;
    EXPECT_EQ(encode(block(0, {{small}})), (std::vector<u8>{0x00, 0xC0, 0x07}));
    EXPECT_EQ(encode(block(0, {{large(9000)}})), (std::vector<u8>{0x00, 0xC0, 0xFF, 0x07}));
}

TEST(SuiInputBlock, ReadersWithChannelsInAnotherOrderMisread)
{
    // The sender's channels: LargeInt, FineAnalog, FineAnalog; the reader's: FineAnalog, FineAnalog,
    // LargeInt. Every value takes 13 bits, so each field is read with the other channel's meaning.
    const std::vector<u8> wire = encode(block(9, {{large(4096), fine(1.0), fine(0.0)}}));
    const u32 other[] = {SuiActionTypeFineAnalog, SuiActionTypeFineAnalog, SuiActionTypeLargeInt};
    SuiInputBlock back{};
    SuiInputBlockDecode(wire.data(), static_cast<u32>(wire.size()), other, 3, &back);
    EXPECT_EQ(back.entries[0].values[0].type, u32{SuiActionTypeFineAnalog});
    // The integer 4096 is taken as grid point 4096, just above 0. The widths agree, so nothing in
    // the bits gives the mistake away: both ends must keep the same channel order.
    EXPECT_EQ(back.entries[0].values[0].fineAnalog, -1.0 + 4096 * (2.0 / 8191.0));
    EXPECT_EQ(back.entries[0].values[1].fineAnalog, 1.0);
    EXPECT_EQ(back.entries[0].values[2].type, u32{SuiActionTypeLargeInt});
    EXPECT_EQ(back.entries[0].values[2].largeInt, 4096u);
}

TEST(SuiInputBlock, ABlockBeyondThirtyTwoBytesIsReportedCut)
{
    SuiChannelValue opaque = value(SuiActionTypeOpaque);
    // Seven is the most a 3-bit length can hold, so one channel takes 1 + 3 + 56 = 60 bits.
    opaque.opaqueData.count = 7;
    bool complete = true;
    const std::vector<SuiChannelValue> row(4, opaque);  // 4 x 60 bits per entry
    // 13 + 480 bits exceed the 256 available, and the size stops at the maximum. complete starts
    // as true, so the false below has to come from the encoder.
    EXPECT_EQ(encode(block(1, {row, row}), &complete).size(), SuiInputBlockMaxBytes);
    EXPECT_FALSE(complete);
    // 13 + 240 bits fit.
    EXPECT_EQ(encode(block(1, {row}), &complete).size(), SuiInputBlockMaxBytes);
    // 253 bits also round up to 32 bytes, so the size does not distinguish a full block from a cut
    // one; the flag has to be read.
    EXPECT_TRUE(complete);
}
