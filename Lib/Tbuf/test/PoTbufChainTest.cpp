/*
 * Checks chains of buffers, each buffer holding a row of blocks, through building, trimming,
 * joining, copying, reading and hashing. Test chains are filled with bytes that count upwards
 * across block and buffer borders, so a lost, repeated or reordered byte shows when the content is
 * compared with a counted sequence. Most cases put an offset or a length on or next to such a
 * border. Calls that can change the first buffer return the chain to go on with, and deleting a
 * chain releases its buffers and blocks.
 */
#include "Tbuf/PoTbufChain.h"
#include "Tbuf/PoxTbufChainWalker.h"
#include "Tbuf/TbufChainHash.h"
#include "TbufTestHelpers.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>

namespace {

// A chain of buffers, each made of the given block lengths, counting bytes on across all.
PoTbufChain* ChainOf(std::initializer_list<std::initializer_list<u32>> buffers)
{
    // {{10, 10}, {10}} gives the bytes 0 to 9, 10 to 19 and 20 to 29. The counter is one byte wide
    // and wraps after 255. An inner empty list gives a buffer without blocks; an empty outer list
    // gives null.
    PoTbufChain* chain = nullptr;
    u8 next = 0;
    for (const auto& lengths : buffers) {
        PoTbuf* t = NewTbuf();
        for (u32 n : lengths) {
            t->addTail(FilledBlock(n, next));
            next = static_cast<u8>(next + n);
        }
        if (chain)
            chain->append(t);
        else
            chain = MakeTbufChain(t);
    }
    return chain;
}

int BufferCount(const PoTbufChain* c)
{
    // A null chain counts as zero buffers.
    int n = 0;
    for (const PoTbuf* t = c ? c->constHead() : nullptr; t; t = t->next())
        ++n;
    return n;
}

TEST(MakeTbufChain, Shapes)
{
    // 3000 is cut into 1024 + 1024 + 952, so only the last block is shorter.
    PoTbufChain* c = MakeTbufChain(3000, TBUF_HERE);
    ASSERT_EQ(1, BufferCount(c));
    const PoTbuf* t = c->constHead();
    ASSERT_EQ(3, t->blocks());
    EXPECT_EQ(1024u, t->block(0)->length());
    EXPECT_EQ(1024u, t->block(1)->length());
    EXPECT_EQ(952u, t->block(2)->length());
    EXPECT_EQ(3000u, c->chainLength());
    c->deleteMe(TBUF_HERE);

    // Eight blocks of 1024 make 8192 bytes and fill the first buffer's share; the remaining 808 go
    // into a second buffer.
    c = MakeTbufChain(9000, TBUF_HERE);
    ASSERT_EQ(2, BufferCount(c));
    EXPECT_EQ(8, c->constHead()->blocks());
    const PoTbuf* second = c->constRest()->constHead();
    ASSERT_EQ(1, second->blocks());
    EXPECT_EQ(808u, second->block(0)->length());
    EXPECT_EQ(9000u, c->chainLength());
    c->deleteMe(TBUF_HERE);

    // A length of zero still gives a buffer with one empty block, so the head and its first block
    // can be used without a check.
    c = MakeTbufChain(0, TBUF_HERE);
    ASSERT_EQ(1, BufferCount(c));
    ASSERT_EQ(1, c->constHead()->blocks());
    EXPECT_EQ(0u, c->constHead()->block(0)->length());
    c->deleteMe(TBUF_HERE);
}

TEST(PoTbufChain, DeleteBytesAtFront)
{
    const int before = BlocksInUse();
    PoTbufChain* c = ChainOf({{10, 10}, {10}, {5, 5}});
    // Removes the first buffer's 20 bytes and 5 of the second's 10, leaving 15 that start at value
    // 25. The old pointer must be replaced by the result, because the buffer at the front may be
    // gone.
    c = c->deleteBytesAtFront(25, TBUF_HERE);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(2, BufferCount(c));
    EXPECT_EQ(15u, c->chainLength());
    EXPECT_EQ(Counting(15, 25), BytesOf(c));
    c = c->deleteBytesAtFront(7, TBUF_HERE);  // the rest of the second buffer and 2 more
    EXPECT_EQ(1, BufferCount(c));
    EXPECT_EQ(2, c->constHead()->blocks());
    // The third buffer loses 2 bytes of its first block. The block stays and the buffer records a
    // skip, so no data is moved.
    EXPECT_EQ(2u, c->constHead()->bytesAtFrontToSkip());
    EXPECT_EQ(Counting(8, 32), BytesOf(c));
    // Removing the last 8 bytes uses up the chain: the result is null and nothing is left to
    // delete, which the block count confirms.
    EXPECT_EQ(nullptr, c->deleteBytesAtFront(8, TBUF_HERE));
    EXPECT_EQ(before, BlocksInUse());
}

TEST(PoTbufChain, SetChainLengthAndInsert)
{
    PoTbufChain* c = ChainOf({{10}, {10}, {10}});
    // 15 bytes end in the middle of the second buffer, so the third is dropped. Cutting to 0 keeps
    // one buffer, which leaves `c` valid.
    c->setChainLength(15, TBUF_HERE);
    EXPECT_EQ(2, BufferCount(c));
    EXPECT_EQ(Counting(15), BytesOf(c));
    c->setChainLength(0, TBUF_HERE);
    EXPECT_EQ(1, BufferCount(c));
    EXPECT_EQ(0u, c->chainLength());
    c->deleteMe(TBUF_HERE);

    PoTbufChain* tail = ChainOf({{3}});
    PoTbufChain* front = ChainOf({{1}, {2}});
    PoTbuf* frontHead = front->head();
    // The inserted chain goes in front and the result starts with its head. Both chains are one
    // from here on, so a single delete at the end covers them.
    PoTbufChain* joined = tail->insert(front);
    EXPECT_EQ(frontHead, joined->head());
    EXPECT_EQ(3, BufferCount(joined));
    EXPECT_EQ(3u, joined->rest()->rest()->head()->length());
    PoTbuf* lone = NewTbuf();
    joined = joined->insert(lone);
    EXPECT_EQ(lone, joined->head());
    EXPECT_EQ(4, BufferCount(joined));
    joined->deleteMe(TBUF_HERE);
}

TEST(PoTbufChain, IovecOffsetsAcrossBuffers)
{
    PoTbufChain* c = ChainOf({{10, 10}, {10}, {20, 30}});
    Iovec v[8];
    // Offset 35 falls inside the third buffer's first block.
    ASSERT_EQ(2, c->getChainIovec(35, v, 8, false));
    const PoTbuf* third = c->constRest()->constRest()->constHead();
    EXPECT_EQ(third->block(0)->roData() + 5, v[0].data);
    EXPECT_EQ(15u, v[0].length);
    EXPECT_EQ(30u, v[1].length);
    // Three entries are not enough for the rest of the chain; the list is cut at the limit without
    // an error.
    ASSERT_EQ(3, c->getChainIovec(5, v, 3, false));
    EXPECT_EQ(5u, v[0].length);
    EXPECT_EQ(10u, v[1].length);
    EXPECT_EQ(10u, v[2].length);
    EXPECT_EQ(0, c->getChainIovec(80, v, 8, false));

    // The pieces write out as the chain's bytes.
    int fds[2];
    ASSERT_EQ(0, OsPipe(fds));
    const int n = c->getChainIovec(0, v, 8, false);
    // The same thread writes and then reads, which works because 80 bytes fit into the pipe's
    // buffer.
    EXPECT_EQ(80, OsWriteIovecs(fds[1], v, n));
    u8 got[80];
    Iovec in{got, 80};
    EXPECT_EQ(80, OsReadIovecs(fds[0], &in, 1));
    EXPECT_EQ(Counting(80), std::vector<u8>(got, got + 80));
    OsCloseFd(fds[0]);
    OsCloseFd(fds[1]);
    c->deleteMe(TBUF_HERE);
}

TEST(PoTbufChain, IovecFromTheStartLeavesOutEmptyBuffersAndSkippedBlocks)
{
    // An empty block, no block, an empty block inside, a skip over a whole block.
    PoTbufChain* c = ChainOf({{0}, {10}, {}, {5, 0, 7}, {4, 6}});
    PoTbuf* last = c->rest()->rest()->rest()->rest()->head();
    last->setBytesAtFrontToSkip(4, TBUF_HERE);
    Iovec v[8];
    const int n = c->getChainIovec(0, v, 8, false);
    std::vector<u32> lengths;
    for (int i = 0; i < n; ++i)
        lengths.push_back(v[i].length);
    // Buffers without bytes give no piece, but the empty block between 5 and 7 does, since its
    // buffer has data. The skipped block of 4 is left out.
    EXPECT_EQ((std::vector<u32>{10, 5, 0, 7, 6}), lengths);
    // The piece of 6 starts at block 0 plus the remaining skip, which holds only if skipping a
    // whole block takes it out of the buffer.
    EXPECT_EQ(last->block(0)->roData() + last->bytesAtFrontToSkip(), v[4].data);
    // The same pieces from an offset inside the first buffer with bytes.
    ASSERT_EQ(5, c->getChainIovec(0, v, 5, false));
    // The empty piece uses up an entry like any other, so it is the third and last here.
    ASSERT_EQ(3, c->getChainIovec(0, v, 3, false));
    EXPECT_EQ(0u, v[2].length);
    c->deleteMe(TBUF_HERE);
}

TEST(PoTbufChain, CopyExtendEquals)
{
    PoTbufChain* c = ChainOf({{10, 10}, {10}});
    c->head()->setBytesAtFrontToSkip(3, TBUF_HERE);
    u8 out[27];
    // The skip of 3 counts first, so offset 5 is value 8. The 12 bytes run over the border between
    // the first two blocks.
    EXPECT_EQ(12u, c->copyChainData(5, out, 12));
    EXPECT_EQ(Counting(12, 8), std::vector<u8>(out, out + 12));
    // The range covers several blocks, so the bytes are gathered in the caller's array and its
    // address is returned.
    EXPECT_EQ(out, c->getChainData(0, out, 27));
    EXPECT_EQ(Counting(27, 3), std::vector<u8>(out, out + 27));

    PoTbufChain* copy = c->newCopy(TBUF_HERE);
    EXPECT_TRUE(copy->equals(c));
    EXPECT_EQ(c->rest()->head()->head(), copy->rest()->head()->head());  // shared block

    // Extending the copy does not change the original.
    u8* room = copy->extend(4, TBUF_HERE);
    std::memset(room, 0xAB, 4);
    EXPECT_EQ(31u, copy->chainLength());
    EXPECT_EQ(27u, c->chainLength());
    EXPECT_FALSE(copy->equals(c));
    EXPECT_FALSE(c->equals(copy));
    copy->setChainLength(27, TBUF_HERE);
    EXPECT_TRUE(copy->equals(c));

    // Differently cut chains with the same bytes are equal.
    PoTbufChain* other = ChainOf({{30}});
    other->head()->setBytesAtFrontToSkip(3, TBUF_HERE);
    EXPECT_TRUE(other->equals(c));
    // Offset 26 after the skip is the last byte, value 29. Changing it shows that the comparison
    // runs to the very end.
    other->head()->rwData(26, 1, TBUF_HERE)[0] = 0;
    EXPECT_FALSE(other->equals(c));
    other->deleteMe(TBUF_HERE);
    copy->deleteMe(TBUF_HERE);
    c->deleteMe(TBUF_HERE);
}

TEST(PoTbufChain, ExtendAddsABufferWhenFull)
{
    PoTbufChain* c = MakeTbufChain(NewTbuf());
    for (int i = 0; i < 9; ++i)
        c->head()->addTail(FilledBlock(32));
    // Nine blocks leave no room for another, so the 2000 bytes go into a new buffer, as one block
    // and not in pieces of 1024.
    u8* p = c->extend(2000, TBUF_HERE);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(2, BufferCount(c));
    EXPECT_EQ(2000u, c->constRest()->constHead()->block(0)->length());
    EXPECT_EQ(9u * 32 + 2000, c->chainLength());
    c->deleteMe(TBUF_HERE);
}

TEST(PoxTbufChainWalker, PiecesAcrossBlocksAndBuffers)
{
    PoTbufChain* c = ChainOf({{10, 10}, {10}, {5}});
    c->head()->setBytesAtFrontToSkip(4, TBUF_HERE);
    struct Case
    {
        u32 offset;
        std::vector<u32> lengths;
    };
    // With 4 bytes skipped the chain has 31, in pieces of 6, 10, 10 and 5. Offset 20 passes the
    // first 16 and 4 of the next 10, leaving 6 and 5.
    const Case cases[] = {
        {0, {6, 10, 10, 5}},
        {6, {0, 10, 10, 5}},  // the offset ends exactly at a block's end
        {7, {9, 10, 5}},
        {20, {6, 5}},
        {31, {0}},  // at the end: one empty piece
        {32, {}},
    };
    for (const Case& k : cases) {
        PoxTbufChainWalker w(c, k.offset);
        std::vector<u32> got;
        std::vector<u8> bytes;
        // The end is told by a null pointer and not by the length, because a piece may be empty.
        while (const u8* piece = w.nextChunk()) {
            EXPECT_EQ(piece, w.chunk());
            got.push_back(w.chunkLength());
            bytes.insert(bytes.end(), piece, piece + w.chunkLength());
        }
        EXPECT_EQ(nullptr, w.chunk());
        EXPECT_EQ(k.lengths, got) << k.offset;
        // The first value is 4 plus the offset. The guard keeps 31 - 32 from wrapping to a huge
        // unsigned count.
        EXPECT_EQ(Counting(k.offset < 31 ? 31 - k.offset : 0, static_cast<u8>(4 + k.offset)), bytes) << k.offset;
    }
    PoxTbufChainWalker none(nullptr);
    EXPECT_EQ(nullptr, none.nextChunk());
    c->deleteMe(TBUF_HERE);
}

TEST(TbufChainHash, CrcOfAllBytes)
{
    PoTbufChain* c = ChainOf({{10, 300}, {7}});
    c->head()->setBytesAtFrontToSkip(2, TBUF_HERE);
    const std::vector<u8> bytes = BytesOf(c);
    ASSERT_EQ(315u, bytes.size());
    const u32 expect = static_cast<u32>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
    EXPECT_EQ(expect, TbufChainHash(c));
    // The same 315 bytes in a single block must give the same hash, so the way a chain is cut has
    // no influence.
    PoTbufChain* one = ChainOf({{317}});
    one->head()->setBytesAtFrontToSkip(2, TBUF_HERE);
    EXPECT_EQ(expect, TbufChainHash(one));
    EXPECT_EQ(0u, TbufChainHash(nullptr));
    one->deleteMe(TBUF_HERE);
    c->deleteMe(TBUF_HERE);
}

TEST(PoTbufChain, ExtractUtf8AcrossBuffers)
{
    PoTbufChain* c = ChainOf({{0}, {0}});
    // UTF-16 with the low byte first: "hi" in one buffer and U+20AC, the euro sign, in the next.
    const u8 a[] = {'h', 0, 'i', 0};
    const u8 b[] = {0xAC, 0x20};
    std::memcpy(c->head()->extend(4, TBUF_HERE), a, 4);
    std::memcpy(c->rest()->head()->extend(2, TBUF_HERE), b, 2);
    char out[16];
    EXPECT_EQ(0u, c->extractUtf8(out, 0));
    // Two single bytes and three for the euro sign make 5. The terminating zero is written but not
    // counted, and with a capacity of 0 the result is 0.
    EXPECT_EQ(5u, c->extractUtf8(out, sizeof out));
    EXPECT_STREQ("hi\xE2\x82\xAC", out);
    c->deleteMe(TBUF_HERE);
}

}  // namespace
