// Big-endian cursors: byte order, cursor advance, doubles as raw bits and the checked reader.
#include "AccCommon/WireBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

// 1010 is 3 * 256 + 242, so the four bytes are 00 00 03 F2, high byte first. The cursor is passed
// by reference and moves by the width written, which is why reading back starts from a second
// cursor at the front of the buffer.
TEST(WireBytesTest, Uint32RoundTripsInNetworkOrder)
{
    u8 bytes[8] = {};
    u8* out = bytes;
    WriteBigEndianUint32(out, 1010);
    EXPECT_EQ(out, bytes + 4);
    EXPECT_EQ(std::vector<u8>(bytes, bytes + 4), (std::vector<u8>{0x00, 0x00, 0x03, 0xF2}));
    const u8* in = bytes;
    EXPECT_EQ(ReadBigEndianUint32(in), 1010u);
    EXPECT_EQ(in, bytes + 4);
}

TEST(WireBytesTest, Uint64OfOneEndsWithItsLowByte)
{
    u8 bytes[8];
    u8* out = bytes;
    WriteBigEndianUint64(out, 1);
    EXPECT_EQ(out, bytes + 8);
    EXPECT_EQ(std::vector<u8>(bytes, bytes + 8), (std::vector<u8>{0, 0, 0, 0, 0, 0, 0, 1}));

    // The write moved the cursor to the end of the buffer, so it is set back first. Eight
    // different bytes expose any swapped pair, which the seven equal zeros of the value 1 cannot.
    out = bytes;
    WriteBigEndianUint64(out, 0x0123456789ABCDEFull);
    EXPECT_EQ(std::vector<u8>(bytes, bytes + 8), (std::vector<u8>{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}));
    const u8* in = bytes;
    EXPECT_EQ(ReadBigEndianUint64(in), 0x0123456789ABCDEFull);
    EXPECT_EQ(in, bytes + 8);
}

TEST(WireBytesTest, ReadsAreUnsignedAndWorkAtAnyAlignment)
{
    // The leading 0x55 is padding: it puts the 16, 32 and 64 bit reads at offsets 1, 3 and 7. The
    // high bits are set so that a sign-extending read would show, and 1 + 2 + 4 + 8 uses up all 15
    // bytes.
    const u8 bytes[] = {0x55, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x01, 0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA, 0x99, 0x88};
    const u8* in = bytes + 1;
    EXPECT_EQ(ReadBigEndianUint16(in), 65535u);
    EXPECT_EQ(in, bytes + 3);
    EXPECT_EQ(ReadBigEndianUint32(in), 0x80000001u);
    EXPECT_EQ(ReadBigEndianUint64(in), 0xFFEEDDCCBBAA9988ull);
    EXPECT_EQ(in, bytes + sizeof bytes);
}

TEST(WireBytesTest, DoublesTravelAsTheirRawBits)
{
    // Bits are compared rather than values because -0.0 == 0.0 holds and would hide a lost sign.
    struct Case {
        double value;
        u64 bits;
    } cases[] = {
        {1.0, 0x3FF0000000000000ull},
        {-0.0, 0x8000000000000000ull},
        {std::numeric_limits<double>::infinity(), 0x7FF0000000000000ull},
        {-std::numeric_limits<double>::infinity(), 0xFFF0000000000000ull},
    };
    for (const Case& c : cases) {
        u8 bytes[8];
        u8* out = bytes;
        WriteBigEndianUint64(out, DoubleToWireBits(c.value));
        const u8* in = bytes;
        EXPECT_EQ(ReadBigEndianUint64(in), c.bits);
        WireReader reader(bytes, sizeof bytes);
        const double back = reader.readDouble();
        EXPECT_EQ(DoubleToWireBits(back), c.bits);
        EXPECT_EQ(std::signbit(back), std::signbit(c.value));
    }
    // A NaN keeps its payload bits exactly.
    const u64 nanBits = 0x7FF8000000ABCDEFull;
    u8 bytes[8];
    u8* out = bytes;
    WriteBigEndianUint64(out, nanBits);
    WireReader reader(bytes, sizeof bytes);
    // A NaN is unequal even to itself, so only its bits can show that it came back unchanged.
    const double nan = reader.readDouble();
    EXPECT_TRUE(std::isnan(nan));
    EXPECT_EQ(DoubleToWireBits(nan), nanBits);
}

TEST(WireBytesTest, ReaderReadsARecordInOrder)
{
    // Field widths are 1, 2, 4, 8, 1 and 2 bytes, 18 in total, so the last read must land exactly
    // on the end.
    const u8 bytes[] = {7, 0x12, 0x34, 0, 0, 3, 0xF2, 0, 0, 0, 0, 0, 0, 0, 9, 1, 'a', 'b'};
    WireReader r(bytes, sizeof bytes);
    EXPECT_EQ(r.readUint8(), 7u);
    EXPECT_EQ(r.readUint16(), 0x1234u);
    EXPECT_EQ(r.readUint32(), 1010u);
    EXPECT_EQ(r.readUint64(), 9u);
    EXPECT_TRUE(r.readBool());
    char text[2];
    EXPECT_TRUE(r.readBytes(text, 2));
    EXPECT_EQ(text[0], 'a');
    EXPECT_EQ(text[1], 'b');
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.atEnd());
}

// Every kind of read one byte short of its width fails, reads 0, leaves the position and sticks.
TEST(WireBytesTest, ReaderRefusesEveryReadPastTheEnd)
{
    const u8 bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Each entry folds its result into a u64 that is 0 when the read was refused, so one loop can
    // check all kinds.
    struct Read {
        size_t width;
        std::function<u64(WireReader&)> read;
    };
    const std::vector<Read> reads = {
        {1, [](WireReader& r) { return r.readUint8(); }},
        {1, [](WireReader& r) { return static_cast<u64>(r.readBool()); }},
        {2, [](WireReader& r) { return r.readUint16(); }},
        {4, [](WireReader& r) { return r.readUint32(); }},
        {8, [](WireReader& r) { return r.readUint64(); }},
        {8, [](WireReader& r) { return DoubleToWireBits(r.readDouble()); }},
        {3, [](WireReader& r) {
             // The 0xAA fill reveals a write to the first byte by a refused read; the result is 0
             // only if the call failed and that byte is untouched.
             u8 out[3] = {0xAA, 0xAA, 0xAA};
             const bool ok = r.readBytes(out, 3);
             return static_cast<u64>(ok || out[0] != 0xAA);
         }},
        {3, [](WireReader& r) { return static_cast<u64>(r.skip(3) != nullptr); }},
    };
    for (const Read& read : reads) {
        const size_t available = read.width - 1;
        // The window is the tail of the array: for width 3 it holds 2 bytes starting at offset 6.
        WireReader r(bytes + sizeof bytes - available, available);
        const u8* before = r.position();
        EXPECT_EQ(read.read(r), 0u) << "width " << read.width;
        EXPECT_TRUE(r.failed());
        EXPECT_EQ(r.position(), before);
        // After a failure nothing counts as remaining, even though the position has not moved past
        // the unread bytes.
        EXPECT_EQ(r.remaining(), 0u);
        // Sticky: even a read that would fit fails now.
        EXPECT_EQ(r.readUint8(), 0u);
        EXPECT_FALSE(r.ok());
    }
}

TEST(WireBytesTest, ReaderOverEmptyOrInvertedRangeReadsNothing)
{
    const u8 bytes[4] = {1, 2, 3, 4};
    // The typed zero selects the length constructor; a plain 0 could also convert to a null end
    // pointer and make the call ambiguous.
    WireReader empty(bytes, size_t{0});
    EXPECT_TRUE(empty.ok());
    EXPECT_TRUE(empty.readBytes(nullptr, 0));
    EXPECT_EQ(empty.readUint8(), 0u);
    EXPECT_TRUE(empty.failed());

    // An end before the start must count as empty, not as a huge unsigned difference.
    WireReader inverted(bytes + 4, bytes);
    EXPECT_EQ(inverted.remaining(), 0u);
    EXPECT_EQ(inverted.readUint8(), 0u);
    EXPECT_TRUE(inverted.failed());

    WireReader huge(bytes, sizeof bytes);
    // The largest size_t would wrap if it were added to the position, so the refusal has to come
    // from comparing it with what remains.
    EXPECT_EQ(huge.skip(static_cast<size_t>(-1)), nullptr);
    EXPECT_TRUE(huge.failed());
}

}  // namespace
