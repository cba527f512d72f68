/*
 * Builds vdus, acknowledgement records and sequence numbers and compares the exact bytes and
 * results they give. Items enter a vdu through addItem, write lays them out behind a 4-byte header
 * and appends a signature, and verifySignature checks it again. Ownership is tested too: a block's
 * hold passes to the vdu when addItem accepts the item and stays with the caller when it refuses.
 */
#include "Vis/TvpVdu.h"

#include "TestLogCapture.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbuf.h"
#include "Tvp/TvpDasp.h"
#include "Vis/VisBlockPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<u8>;

const u8 kKey[16] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};

Bytes Contents(PoTbuf* tbuf)
{
    Bytes b(tbuf->length());
    tbuf->copyData(0, b.data(), tbuf->length());
    tbuf->deleteMe(TBUF_HERE);
    return b;
}

// Asks for at least one byte even for empty input, then sets the true size, so an empty input
// gives a block of length 0.
PiTbufBlock* Block(const Bytes& bytes)
{
    PiTbufBlock* b = NewTbufBlockAnySize(bytes.empty() ? 1 : static_cast<u32>(bytes.size()), TBUF_HERE);
    if (!bytes.empty())
        std::memcpy(b->rwData(), bytes.data(), bytes.size());
    b->setLength(static_cast<u32>(bytes.size()));
    return b;
}

// The item carries the new block's hold. After a successful addItem the vdu releases it; after a
// refusal the test has to.
TvpVduItem Item(u16 word, const Bytes& bytes, int kind = TvpItemDasp, u64 doid = 0)
{
    TvpVduItem it;
    it.itemWord = word;
    it.kind = kind;
    it.doid = doid;
    it.data = Block(bytes);
    it.length = static_cast<u32>(bytes.size());
    it.holdsData = true;
    return it;
}

// rfind with position 0 can match only at the front of the message, so this is a prefix test.
bool HasLine(const TestLogCapture& log, const std::u16string& start)
{
    for (const auto& l : log.lines)
        if (l.message.rfind(start, 0) == 0)
            return true;
    return false;
}

TEST(TvpVdu, EmptyVduIsTwentyBytesSignedWithTheEmptyKey)
{
    TvpVdu vdu(1420);
    const Bytes b = Contents(vdu.write(0x0100, 0.0, nullptr, 0));
    // HMAC-MD5 with the empty key over 01 00 00 00, from an outside implementation.
    const Bytes expected = {0x01, 0x00, 0x00, 0x00, 0xc0, 0x16, 0x2b, 0x0b, 0x6c, 0x36, 0x4c, 0x48,
                            0x60, 0x3e, 0x53, 0x0c, 0x33, 0x0b, 0x1e, 0xaf};
    EXPECT_EQ(b, expected);
}

TEST(TvpVdu, PooledVdusAreBuiltLikeOthersAndGiveTheirBlocksAndHoldsBack)
{
    VisBlockPool<TvpVduPoolName>& pool = VisBlockPool<TvpVduPoolName>::instance();
    // The pool is shared by the whole process, so counts are compared with this starting value,
    // not with zero.
    const size_t before = pool.inUse();
    {
        TvpVduPtr vdu = NewTvpVdu(1420);
        EXPECT_EQ(pool.inUse(), before + 1);
        EXPECT_EQ(vdu->itemCount(), 0);
        // The empty vdu signed with the empty key, as above.
        const Bytes expected = {0x01, 0x00, 0x00, 0x00, 0xc0, 0x16, 0x2b, 0x0b, 0x6c, 0x36, 0x4c, 0x48,
                                0x60, 0x3e, 0x53, 0x0c, 0x33, 0x0b, 0x1e, 0xaf};
        EXPECT_EQ(Contents(vdu->write(0x0100, 0.0, nullptr, 0)), expected);
    }
    EXPECT_EQ(pool.inUse(), before);
    // A vdu given back unsent releases the holds its items took over.
    PiTbufBlock* data = Block({1, 2, 3});
    // The second hold lets the test look at the block after the vdu is gone: two holds while the
    // item is in it, one afterwards.
    data->hold();
    {
        TvpVduPtr vdu = NewTvpVdu(1420);
        TvpVduItem item = Item(5, {});
        // Item made an empty block of its own; its hold would be lost if the pointer were replaced
        // first.
        item.data->release(TBUF_HERE);
        item.data = data;
        item.length = 3;
        ASSERT_TRUE(vdu->addItem(item));
        EXPECT_EQ(data->holdCount(), 2u);
    }
    EXPECT_EQ(data->holdCount(), 1u);
    EXPECT_EQ(pool.inUse(), before);
    data->release(TBUF_HERE);
}

TEST(TvpVdu, ItemFramingAndSignatureGoldenBytes)
{
    TvpVdu vdu(1420);
    ASSERT_TRUE(vdu.addItem(Item(300 | TvpItemWordParityBit, {0x01, 0x02}, TvpItemDasp, 77)));
    const Bytes b = Contents(vdu.write(0x0100, 6000.0, kKey, 16));
    // Layout, 25 bytes: header 4, item word 2, length 1, data 2, signature 16. The word is
    // big-endian: 300 is 0x012C, and the parity bit 0x4000 makes it 0x412C.
    const Bytes expected = {0x01, 0x00, 0x00, 0x05, 0x41, 0x2C, 0x02, 0x01, 0x02, 0xc4, 0x58, 0x62, 0x3c,
                            0x29, 0xf3, 0x17, 0xfd, 0x4e, 0xba, 0xd0, 0xd4, 0x22, 0xad, 0xe2, 0x1b};
    EXPECT_EQ(b, expected);
    EXPECT_EQ(TvpVdu::verifySignature(b.data(), static_cast<int>(b.size()), kKey, 16), 0);
}

TEST(TvpVdu, DanimControlItemCarriesWord8002)
{
    TvpVdu vdu(1420);
    ASSERT_TRUE(vdu.addItem(Item(TvpDoidDigest, {0x00}, TvpItemDanim)));
    const Bytes b = Contents(vdu.write(0x0100, 0.0, kKey, 16));
    EXPECT_EQ(b[4], 0x80);
    EXPECT_EQ(b[5], 0x02);
}

TEST(TvpVdu, CapacityAndItemLimits)
{
    TestLogCapture log(u"Vis");
    {
        TvpVdu vdu(278);
        // 278 less header 4, signature 16 and the item's word and length bytes 3 leaves 255.
        EXPECT_EQ(vdu.room(), 255);
        EXPECT_TRUE(vdu.addItem(Item(4, Bytes(255, 0xAA))));
        EXPECT_EQ(vdu.room(), 0);
        EXPECT_EQ(Contents(vdu.write(300, 0, kKey, 16)).size(), 278u);
    }
    {
        TvpVdu vdu(2000);
        TvpVduItem big = Item(4, Bytes(256, 0xAA));
        // The vdu has space enough here, but an item's length travels in one byte, so 255 is its
        // limit.
        EXPECT_FALSE(vdu.addItem(big));
        big.data->release(TBUF_HERE);
        EXPECT_TRUE(HasLine(log, u"TvpVdu(tvpDoid 4, length 256): doesn't fit because only"));
    }
    {
        TvpVdu vdu(65535);
        for (int i = 0; i < 100; ++i)
            ASSERT_TRUE(vdu.addItem(Item(static_cast<u16>(4 + i), {1})));
        // The hundredth item closes the vdu: these items use only 100 * 4 = 400 of the 65535
        // bytes, yet room is 0.
        EXPECT_EQ(vdu.room(), 0);
        TvpVduItem extra = Item(200, {1}, TvpItemDasp, 12345);
        EXPECT_FALSE(vdu.addItem(extra));
        extra.data->release(TBUF_HERE);
        EXPECT_TRUE(HasLine(log, u"TvpVdu( doid 12345, code -1, length 1): doesn't fit because only 0 bytes available!"));
    }
}

TEST(TvpVdu, SignatureFailures)
{
    TestLogCapture log(u"Vis");
    // Only 8 bytes exist while both calls are told 15, so the length must be refused before the
    // buffer is touched.
    u8 small[8] = {};
    u8* p = small;
    EXPECT_EQ(TvpVdu::setSignature(small, &p, 15, kKey, 16), 1);
    EXPECT_TRUE(HasLine(log, u"TvpVdu::setSignature: failing, bytes available smaller than KeyedMd5HashLength\n"));
    EXPECT_EQ(TvpVdu::verifySignature(small, 15, kKey, 16), 1);
    EXPECT_TRUE(HasLine(log, u"TvpVdu::verifySignature: failing, message smaller than KeyedMd5HashLength\n"));
    TvpVdu vdu(1420);
    Bytes b = Contents(vdu.write(0x0100, 0, kKey, 16));
    const u8 other[16] = {1};
    EXPECT_EQ(TvpVdu::verifySignature(b.data(), static_cast<int>(b.size()), other, 16), 1);
    EXPECT_TRUE(HasLine(log, u"TvpVdu::verifySignature: failing, hashes don't match\n"));
    // This byte belongs to the sequence number, so the header is shown to be under the signature
    // too.
    b[0] ^= 1;
    EXPECT_EQ(TvpVdu::verifySignature(b.data(), static_cast<int>(b.size()), kKey, 16), 1);
}

TEST(TvpVdu, SequenceArithmetic)
{
    // Sequence numbers run from 256 to 65535 and then start at 256 again, a ring of 65280 values
    // that skips 0 to 255.
    EXPECT_EQ(TvpSeqAdvance(65535, 1), 256u);
    EXPECT_EQ(TvpSeqAdvance(65534, 2), 256u);
    EXPECT_EQ(TvpSeqAdvance(300, 5), 305u);
    // The comparison answers -1 while n lies in the half of the ring that starts at r and runs
    // forward (r itself excluded), +1 in the other half.
    struct Case
    {
        u32 n, r;
        int expected;
    } cases[] = {
        {300, 300, 0}, {301, 300, -1}, {299, 300, 1}, {256, 65535, -1}, {65535, 256, 1}, {300 + 32639, 300, -1},
        {300 + 32640, 300, 1},
    };
    // Half the ring is 32640, so 32639 steps ahead of r still answers -1 and 32640 answers 1. 256
    // against 65535 is one step ahead, across the wrap.
    for (const Case& c : cases)
        EXPECT_EQ(TvpSeqCompare(c.n, c.r), c.expected) << c.n << " vs " << c.r;
}

TEST(TvpVdu, WideningFromAFreshStart)
{
    TvpSeqWidener w;
    // The low 16 bits of the result are the number itself, the bits above them the epoch. A fresh
    // widener puts 0xC000 in epoch 0 but a low first number such as 0x0100 in epoch 1.
    EXPECT_EQ(w.widen(0xC000), 0xC000u);
    EXPECT_EQ(w.widen(0x0100), 0x10100u);
    TvpSeqWidener v;
    EXPECT_EQ(v.widen(0x0100), 0x10100u);
    // Through the wrap: 0x8000 clears the flag, then 0x0100 starts the next epoch.
    EXPECT_EQ(v.widen(0x8000), 0x18000u);
    EXPECT_EQ(v.widen(0xFFFF), 0x1FFFFu);
    EXPECT_EQ(v.widen(0x0100), 0x20100u);
    // A late one from before the wrap still lands in the previous epoch.
    EXPECT_EQ(v.widen(0xFFFE), 0x1FFFEu);
}

TEST(TvpVdu, AcknowledgementDatagramRoundTripAndBounds)
{
    TvpVduAck ack{};
    ack.sessionId.sessionId = 42;
    ack.opcode = 1;
    ack.ackCount = 2;
    ack.ackArray[0] = {65534, 3};
    ack.ackArray[1] = {300, 1};
    ack.resendCount = 1;
    ack.resend[0] = {300, 5};
    ack.viewWeight = 1.0;
    ack.bandwidthLimit = 20000;
    u8 out[993];
    const u32 n = TvpWriteAckDatagram(ack, out, sizeof out, kKey, 16);
    ASSERT_GT(n, 19u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "/v?");
    TvpVduAck back{};
    ASSERT_EQ(TvpReadAckDatagram(out, n, kKey, 16, &back), Ok);
    EXPECT_EQ(back.sessionId.sessionId, 42u);
    EXPECT_EQ(back.ackCount, 2u);
    EXPECT_EQ(back.ackArray[0].seqNo, 65534u);
    EXPECT_EQ(back.ackArray[0].count, 3u);
    EXPECT_EQ(back.resend[0].doid, 300u);
    EXPECT_EQ(back.resend[0].code, 5u);
    const u8 other[16] = {9};
    EXPECT_EQ(TvpReadAckDatagram(out, n, other, 16, &back), Error);
    // Key and record are still right here; the damaged prefix alone is enough for a refusal.
    out[0] = 'x';
    EXPECT_EQ(TvpReadAckDatagram(out, n, kKey, 16, &back), Error);
    // The signature covers the record only, not the prefix.
    out[0] = '/';
    u8 copy[993];
    std::memcpy(copy, out, n);
    copy[1] = 'w';
    EXPECT_EQ(TvpReadAckDatagram(copy, n, kKey, 16, &back), Error);
}

// Counts above the arrays (7-bit field up to 127; 100 used) make the record fail to decode.
TEST(TvpVdu, AcknowledgementCountsAboveTheArraysAreRefused)
{
    TvpVduAck ack{};
    ack.opcode = 1;
    u8 record[993];
    const unsigned m = TvpVduAckMarshal(ack, record, sizeof record);
    ASSERT_GT(m, 0u);
    // sessionId 2, opcode 2, hold times 4, camera 9 + 6: the ack count byte follows.
    const size_t countAt = 23;
    // The count sits in the upper 7 bits of this byte and is 0 in an ack made from {}; another
    // value would show that the fixed offset no longer fits the layout.
    ASSERT_EQ(record[countAt] >> 1, 0);
    record[countAt] = static_cast<u8>(101 << 1);
    TvpVduAck out{};
    unsigned consumed = 0;
    TestLogCapture log;
    EXPECT_EQ(TvpVduAckDemarshal(record, m + 400, &out, &consumed), Error);
}

}  // namespace
