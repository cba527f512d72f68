/*
 * Exercises blocks and the buffers built from them, using byte patterns that count upwards so that
 * a lost, repeated or misplaced byte shows. Blocks carry a hold count and are copied before a
 * write when shared. Buffers keep a row of block slots plus a number of bytes to skip at the
 * front, and the tests follow how adding, cutting, extending, joining and copying change both.
 * What a test makes or holds goes back through release or deleteMe, or passes to a call that
 * consumes it. Misuse runs in death tests, where a child process takes the crash.
 */
#include "Tbuf/PoTbuf.h"
#include "TbufTestHelpers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

namespace {

TEST(PiTbufBlock, HoldReleaseAndCopyOnWrite)
{
    // Blocks may already be in use when the test starts, so the later checks compare with this
    // count and not with zero.
    const int before = BlocksInUse();
    PiTbufBlock* b = FilledBlock(100);
    EXPECT_EQ(1u, b->holdCount());
    EXPECT_EQ(100u, b->length());
    // The capacity may be larger than the length asked for: 100 bytes land in a block of 128.
    EXPECT_EQ(128u, b->maxLength());
    EXPECT_EQ(before + 1, BlocksInUse());

    // Unshared: written in place.
    PiTbufBlock* w = b;
    EXPECT_EQ(b->rwData(), TbufBlockWritableData(&w));
    EXPECT_EQ(b, w);

    // Shared: a private copy replaces it and the old one loses a hold.
    b->hold();
    EXPECT_EQ(2u, b->holdCount());
    // The call takes the address of w because it may have to swap the block. Here the count of 2
    // forces a copy: w now points to the copy, and b drops back to a count of 1. That leaves one
    // hold on each block, which is why both are released at the end.
    u8* data = TbufBlockWritableData(&w);
    EXPECT_NE(b, w);
    EXPECT_EQ(1u, b->holdCount());
    EXPECT_EQ(0, std::memcmp(data, b->roData(), 100));
    EXPECT_TRUE(w->equals(b));
    // The first byte was 0. Changing it in the copy must leave b as it was, so the two blocks stop
    // being equal.
    data[0] = 99;
    EXPECT_FALSE(w->equals(b));
    w->release(TBUF_HERE);
    b->release(TBUF_HERE);
    EXPECT_EQ(before, BlocksInUse());
}

TEST(PiTbufBlock, HeapAndStaticBlocks)
{
    PiTbufBlock* h = NewHeapTbufBlock(40000);
    EXPECT_EQ(40000u, h->length());
    // A heap block is made at exactly the size asked for and starts with its length at full
    // capacity, so index 39999 is the last valid byte.
    EXPECT_EQ(40000u, h->maxLength());
    h->rwData()[39999] = 7;
    PiTbufBlock* copy = h->newCopy(TBUF_HERE);  // above the pool sizes: a heap copy
    EXPECT_TRUE(copy->equals(h));
    copy->release(TBUF_HERE);
    h->release(TBUF_HERE);

    char text[] = "static";
    PoStaticTbufBlock s;
    // The static block points at the caller's array and does not copy it, as the rawData check
    // below shows. The 6 leaves out the string's terminating zero.
    s.buffer(text, 6);
    EXPECT_EQ(6u, s.length());
    EXPECT_EQ(6u, s.maxLength());
    // buffer() left one hold. This makes two, the next release goes back to one and keeps the
    // data, and the release after that reaches zero. Reaching zero clears the data pointer and
    // records the file and line passed in.
    s.hold();
    s.release(TBUF_HERE);
    EXPECT_EQ(reinterpret_cast<u8*>(text), s.rawData());
    s.release("here.cpp", 12);
    EXPECT_EQ(nullptr, s.rawData());
    EXPECT_STREQ("here.cpp", s.releaseFile());
    EXPECT_EQ(12u, s.releaseLine());
}

TEST(PiTbufBlockDeathTest, MisuseIsFatal)
{
    // Asking for 10 bytes gives a block with some spare room, but less than 33 bytes in all, so
    // setLength(33) stops the process. The message is matched against what the child writes to
    // stderr.
    EXPECT_EXIT(
        {
            PiTbufBlock* b = NewTbufBlock(10, TBUF_HERE);
            b->setLength(33);
        },
        ::testing::KilledBySignal(SIGSEGV), "above its capacity");
    // After the last release rawData() answers null, while roData() treats the missing data as
    // fatal.
    EXPECT_EXIT(
        {
            char c[4];
            PoStaticTbufBlock s;
            s.buffer(c, 4);
            s.release(TBUF_HERE);
            s.roData();
        },
        ::testing::KilledBySignal(SIGSEGV), "without data");
    // buffer() gives the first hold, so 65534 further calls reach 65535 and the last turn of the
    // loop is the one that goes past it.
    EXPECT_EXIT(
        {
            char c[4];
            PoStaticTbufBlock s;
            s.buffer(c, 4);
            for (int i = 0; i < 65535; ++i)
                s.hold();
        },
        ::testing::KilledBySignal(SIGSEGV), "past 65535");
}

TEST(PoTbuf, NewBufferRoomAndAddHead)
{
    PoTbuf* t = NewTbuf();
    // A new buffer has 12 slots with the head slot at index 3, which leaves 3 slots for adding in
    // front and 9 from the head slot on.
    EXPECT_EQ(3, t->headRoom());
    EXPECT_EQ(9, t->tailRoom());
    EXPECT_EQ(0u, t->length());
    EXPECT_EQ(nullptr, t->head());
    t->addHead(FilledBlock(10, 30), TBUF_HERE);  // empty: into the head slot
    EXPECT_EQ(3, t->headRoom());
    EXPECT_EQ(8, t->tailRoom());
    t->addHead(FilledBlock(10, 20), TBUF_HERE);
    t->addHead(FilledBlock(10, 10), TBUF_HERE);
    t->addHead(FilledBlock(10, 0), TBUF_HERE);
    // The first block used the head slot and cost no head room; the three after it took the slots
    // in front. The blocks were added from the highest bytes down, so the buffer reads 0 to 39.
    EXPECT_EQ(0, t->headRoom());
    EXPECT_EQ(4, t->blocks());
    EXPECT_EQ(Counting(40), BytesOf(t));
    t->deleteMe(TBUF_HERE);
}

TEST(PoTbuf, AddHeadWithSkipCopiesTheRest)
{
    PoTbuf* t = BufferOf({100});
    PiTbufBlock* first = t->head();
    // The extra hold keeps the block alive after the buffer lets go of it, so its address and
    // count can still be checked.
    first->hold();
    t->setBytesAtFrontToSkip(5, TBUF_HERE);
    // The skip counts from the start of the first block, so it cannot stay once another block goes
    // in front. The 95 bytes after the skip are copied to a new block, the skip becomes 0, and the
    // 3 new bytes are placed before them.
    t->addHead(FilledBlock(3, 200), TBUF_HERE);
    EXPECT_EQ(0u, t->bytesAtFrontToSkip());
    EXPECT_EQ(2, t->blocks());
    EXPECT_EQ(3u, t->block(0)->length());
    EXPECT_EQ(95u, t->block(1)->length());
    EXPECT_NE(first, t->block(1));
    EXPECT_EQ(1u, first->holdCount());  // the buffer's hold was released
    std::vector<u8> expect = Counting(3, 200);
    std::vector<u8> rest = Counting(95, 5);
    expect.insert(expect.end(), rest.begin(), rest.end());
    EXPECT_EQ(expect, BytesOf(t));
    first->release(TBUF_HERE);
    t->deleteMe(TBUF_HERE);
}

TEST(PoTbuf, SkipReleasesCoveredBlocks)
{
    const int before = BlocksInUse();
    PoTbuf* t = BufferOf({10, 20, 30});
    t->setBytesAtFrontToSkip(9, TBUF_HERE);
    EXPECT_EQ(3, t->blocks());
    EXPECT_EQ(51u, t->length());
    // The argument replaces the earlier skip of 9 and is not added to it. Both count from the
    // start of the block that is first at the time.
    t->setBytesAtFrontToSkip(10, TBUF_HERE);  // exactly the first block
    EXPECT_EQ(2, t->blocks());
    EXPECT_EQ(0u, t->bytesAtFrontToSkip());
    EXPECT_EQ(before + 2, BlocksInUse());
    // Blocks of 20 and 30 are left. Skipping 25 covers the first whole, which is released, and
    // leaves 5 to skip in the other. The data then starts at 10 + 20 + 5 = 35 and has 25 bytes.
    t->setBytesAtFrontToSkip(25, TBUF_HERE);
    EXPECT_EQ(1, t->blocks());
    EXPECT_EQ(5u, t->bytesAtFrontToSkip());
    EXPECT_EQ(Counting(25, 35), BytesOf(t));
    t->deleteMe(TBUF_HERE);
    EXPECT_EQ(before, BlocksInUse());
}

TEST(PoTbuf, SetLength)
{
    struct Case
    {
        u32 skip;
        u32 n;
        int blocks;       // blocks left
        u32 lastLength;   // length of the last block left
    };
    // The last length includes skipped bytes. With skip 4 and n 10, the first block gives 6 bytes
    // and the second is cut to 4. With skip 12 and n 3, the 10-byte block is gone, 2 bytes of the
    // next are skipped, and it is cut to 2 + 3 = 5.
    const Case cases[] = {
        {0, 60, 3, 30},  // at or beyond the length: nothing changes
        {0, 100, 3, 30},
        {0, 30, 2, 20},  // cut exactly at a block's end
        {0, 15, 2, 5},
        {0, 0, 1, 0},
        {4, 0, 1, 4},   // keeps the first block cut to the skip
        {4, 10, 2, 4},
        {12, 3, 1, 5},   // the skip had released the first block
    };
    for (const Case& c : cases) {
        PoTbuf* t = BufferOf({10, 20, 30});
        PiTbufBlock* lastBefore = t->tail();
        t->setBytesAtFrontToSkip(c.skip, TBUF_HERE);
        const u32 before = t->length();
        t->setLength(c.n, TBUF_HERE);
        SCOPED_TRACE(testing::Message() << "skip " << c.skip << " n " << c.n);
        // setLength only shortens: a larger n leaves the length alone.
        EXPECT_EQ(c.n < before ? c.n : before, t->length());
        EXPECT_EQ(c.blocks, t->blocks());
        EXPECT_EQ(c.lastLength, t->tail()->length());
        if (c.n < before) {
            EXPECT_NE(lastBefore, t->tail());  // the block at the cut is always a copy
        }
        EXPECT_EQ(Counting(t->length(), static_cast<u8>(c.skip)), BytesOf(t));
        t->deleteMe(TBUF_HERE);
    }
}

TEST(PoTbuf, ExtendInPlaceNewBlockAndCopyOnWrite)
{
    PoTbuf* t = NewTbuf();
    u8* p = t->extend(10, TBUF_HERE);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(1, t->blocks());
    EXPECT_EQ(10u, t->tail()->length());
    // A small request on an empty buffer still gets a block of 1,024 bytes, so that later calls
    // can grow in place.
    EXPECT_EQ(1024u, t->tail()->maxLength());
    std::memset(p, 1, 10);
    u8* q = t->extend(20, TBUF_HERE);  // in place
    // The result points at the newly added bytes, right behind the 10 already there, and not at
    // the start of the block.
    EXPECT_EQ(p + 10, q);
    EXPECT_EQ(1, t->blocks());

    // Shared last block: copied first, with 1,024 more bytes of room.
    PiTbufBlock* shared = t->tail();
    shared->hold();
    u8* r = t->extend(5, TBUF_HERE);
    EXPECT_NE(shared, t->tail());
    EXPECT_EQ(1u, shared->holdCount());
    EXPECT_EQ(35u, t->tail()->length());
    EXPECT_EQ(1536u, t->tail()->maxLength());  // 30 + 1,024 bytes
    EXPECT_EQ(t->tail()->rwData() + 30, r);
    // The byte written by memset before the copy shows that the old contents came along.
    EXPECT_EQ(1, t->tail()->roData()[9]);
    shared->release(TBUF_HERE);

    // Full block, free slot: a new block of n when n is above 1,024.
    u8* big = t->extend(3000, TBUF_HERE);
    ASSERT_NE(nullptr, big);
    EXPECT_EQ(2, t->blocks());
    EXPECT_EQ(3000u, t->tail()->length());
    // No slot left: null.
    while (t->tailRoom() > 0)
        t->addTail(FilledBlock(1));
    // With the slots used up, a shared last block can still be extended, since its copy takes over
    // the same slot.
    t->tail()->hold();
    PiTbufBlock* held = t->tail();
    EXPECT_NE(nullptr, t->extend(10, TBUF_HERE));  // shared: copied in its slot
    held->release(TBUF_HERE);
    PiTbufBlock* full = NewTbufBlock(32, TBUF_HERE);
    t->setBlock(t->blocks() - 1, full, TBUF_HERE);
    // This block has its whole capacity in use and there is no slot for another, so extend has
    // nowhere to put the bytes.
    EXPECT_EQ(nullptr, t->extend(10, TBUF_HERE));
    t->deleteMe(TBUF_HERE);
}

TEST(PoTbuf, JoinCompactsOrRefuses)
{
    PoTbuf* first = NewTbuf();
    for (int i = 0; i < 9; ++i)
        first->addTail(FilledBlock(2, static_cast<u8>(2 * i)));
    // Nine blocks from slot 3 reach the end of the 12 slots. The 3 free slots are all in front,
    // where addTail cannot use them.
    EXPECT_EQ(0, first->tailRoom());
    PoTbuf* four = BufferOf({1, 1, 1, 1});
    // 9 + 4 blocks exceed 12 slots. A refused join answers null and changes neither buffer, so
    // both still belong to the caller.
    EXPECT_EQ(nullptr, PoTbuf::join(first, four, TBUF_HERE));
    EXPECT_EQ(9, first->blocks());
    EXPECT_EQ(4, four->blocks());
    four->deleteMe(TBUF_HERE);

    PoTbuf* skipping = BufferOf({5});
    skipping->setBytesAtFrontToSkip(1, TBUF_HERE);
    // One more block would fit here, but the skip can only describe the front of a buffer. Joined
    // on behind, the skipped byte would end up as data in the middle.
    EXPECT_EQ(nullptr, PoTbuf::join(first, skipping, TBUF_HERE));
    skipping->deleteMe(TBUF_HERE);

    PoTbuf* three = NewTbuf();
    for (int i = 0; i < 3; ++i)
        three->addTail(FilledBlock(2, static_cast<u8>(18 + 2 * i)));
    PiTbufBlock* moved = three->head();
    // 9 + 3 fills the 12 slots exactly, once the blocks have moved down to slot 0. The second
    // buffer is consumed and its blocks change owner without a new hold, so it is not deleted
    // here.
    EXPECT_EQ(first, PoTbuf::join(first, three, TBUF_HERE));
    EXPECT_EQ(0, first->headIndex());
    EXPECT_EQ(12, first->topIndex());
    EXPECT_EQ(moved, first->block(9));
    EXPECT_EQ(1u, moved->holdCount());
    EXPECT_EQ(Counting(24), BytesOf(first));
    first->deleteMe(TBUF_HERE);
}

TEST(PoTbuf, CopiesShareBlocksAndCutAtTheSkip)
{
    PoTbuf* t = BufferOf({10, 20, 30});
    t->setBytesAtFrontToSkip(4, TBUF_HERE);
    PoTbuf* copy = t->newCopy(TBUF_HERE);
    EXPECT_EQ(0u, copy->bytesAtFrontToSkip());
    EXPECT_EQ(3, copy->blocks());
    // A copy starts without a skip, so its first block is a private one with the 6 bytes after the
    // skip. The later blocks are shared and gain a hold.
    EXPECT_EQ(6u, copy->block(0)->length());
    EXPECT_NE(t->block(0), copy->block(0));
    EXPECT_EQ(t->block(1), copy->block(1));
    EXPECT_EQ(2u, t->block(1)->holdCount());
    EXPECT_TRUE(copy->equals(t));
    EXPECT_EQ(t->headIndex(), copy->headIndex());

    // A partial copy: 10 bytes from offset 8.
    PoTbuf* part = t->newPartialCopy(8, 10, TBUF_HERE);
    // Offsets count from behind the skip, so offset 8 is the byte with value 4 + 8 = 12.
    EXPECT_EQ(Counting(10, 12), BytesOf(part));

    // A write through a shared block copies it.
    u8* w = copy->rwData(7, 1, TBUF_HERE);
    *w = 0xEE;
    // Offset 7 lies behind the copy's 6-byte first block, at index 1 of the shared second one.
    // Asking for a writable pointer replaced that block in the copy, and t keeps the original.
    EXPECT_NE(t->block(1), copy->block(1));
    EXPECT_FALSE(copy->equals(t));
    // The partial copy may hold this block too or have a block of its own; its hold is taken off
    // so that the check works either way.
    EXPECT_EQ(1u, t->block(1)->holdCount() - (part->block(0) == t->block(1) ? 1 : 0));
    // The copy has 60 - 4 = 56 bytes, so offset 56 is already past the last one.
    EXPECT_EQ(nullptr, copy->rwData(56, 1, TBUF_HERE));
    copy->deleteMe(TBUF_HERE);
    part->deleteMe(TBUF_HERE);
    t->deleteMe(TBUF_HERE);
}

TEST(PoTbuf, PartialCopyBeyond65535)
{
    PoTbuf* t = NewTbuf();
    for (int i = 0; i < 5; ++i)
        t->addTail(NewHeapTbufBlock(20000));
    for (int i = 0; i < 5; ++i)
        for (u32 j = 0; j < 20000; ++j)
            t->block(i)->rwData()[j] = static_cast<u8>((i * 20000 + j) * 7);
    t->setBytesAtFrontToSkip(100, TBUF_HERE);
    // Offset 70000 behind a skip of 100 is byte 70100 of the blocks, index 10100 of the fourth.
    // The first expected value is the low byte of 70100 * 7, which is 204.
    PoTbuf* part = t->newPartialCopy(70000, 50, TBUF_HERE);
    ASSERT_EQ(50u, part->length());
    std::vector<u8> got = BytesOf(part);
    for (u32 k = 0; k < 50; ++k)
        EXPECT_EQ(static_cast<u8>((70100 + k) * 7), got[k]) << k;
    part->deleteMe(TBUF_HERE);
    t->deleteMe(TBUF_HERE);
}

TEST(PoTbuf, ReadersAcrossBlocks)
{
    PoTbuf* t = BufferOf({10, 20, 30});
    t->setBytesAtFrontToSkip(2, TBUF_HERE);
    u32 at = 0;
    // Behind the skip of 2, the byte at offset k has the value k + 2, so 15 is found at 13. The
    // start offset is itself searched: from 13 the byte is found again, from 14 it is not.
    EXPECT_EQ(Ok, t->find(0, 15, &at));
    EXPECT_EQ(13u, at);
    EXPECT_EQ(Ok, t->find(13, 15, &at));
    EXPECT_EQ(Error, t->find(14, 15, &at));
    EXPECT_EQ(Error, t->find(58, 0, &at));

    u8 scratch[16];
    // The 5 bytes lie within the second block, so the result points straight into it and scratch
    // is not used. The next request covers values 7 to 12, crosses a block border, and is gathered
    // in scratch.
    const u8* inBlock = t->getData(10, scratch, 5);
    EXPECT_EQ(t->block(1)->roData() + 2, inBlock);
    const u8* across = t->getData(5, scratch, 6);
    EXPECT_EQ(scratch, across);
    EXPECT_EQ(Counting(6, 7), std::vector<u8>(across, across + 6));
    EXPECT_EQ(nullptr, t->getData(58, scratch, 1));

    Iovec v[4];
    EXPECT_EQ(0, t->getIovec(0, v, 0, false));
    EXPECT_EQ(0, t->getIovec(58, v, 4, false));
    ASSERT_EQ(3, t->getIovec(3, v, 4, false));
    // Offset 3 plus the skip of 2 is index 5 of the first block, which leaves 5 of its 10 bytes.
    EXPECT_EQ(t->block(0)->roData() + 5, v[0].data);
    EXPECT_EQ(5u, v[0].length);
    EXPECT_EQ(20u, v[1].length);
    EXPECT_EQ(30u, v[2].length);
    ASSERT_EQ(2, t->getIovec(10, v, 2, true));
    EXPECT_EQ(t->block(1)->roData() + 2, v[0].data);
    EXPECT_EQ(18u, v[0].length);

    PiTbufBlock* single = t->contentsAsSingleBlock(TBUF_HERE);
    EXPECT_EQ(58u, single->length());
    EXPECT_EQ(0, std::memcmp(single->roData(), Counting(58, 2).data(), 58));
    single->release(TBUF_HERE);
    t->deleteMe(TBUF_HERE);

    PoTbuf* one = BufferOf({7});
    PiTbufBlock* same = one->contentsAsSingleBlock(TBUF_HERE);
    // A single block without a skip is handed out as it is, with one more hold, instead of being
    // copied.
    EXPECT_EQ(one->head(), same);
    EXPECT_EQ(2u, same->holdCount());
    same->release(TBUF_HERE);
    // This consumes the buffer: its block comes back with a single hold, and the buffer is not
    // deleted afterwards.
    PiTbufBlock* owned = TbufToTbufBlock(one, TBUF_HERE);
    EXPECT_EQ(same, owned);
    EXPECT_EQ(1u, owned->holdCount());
    PoTbuf* back = NewTbufCopyOfTbufBlock(owned, TBUF_HERE);
    EXPECT_EQ(2u, owned->holdCount());
    PiTbufBlock* piece = TbufBlockFromPartOfTbuf(back, 2, 3, TBUF_HERE);
    EXPECT_EQ(0, std::memcmp(piece->roData(), Counting(3, 2).data(), 3));
    piece->release(TBUF_HERE);
    owned->release(TBUF_HERE);
    back->deleteMe(TBUF_HERE);
}

TEST(PoTbuf, ExtractUtf8)
{
    // "aé€" as UTF-16LE, the euro sign split across blocks.
    const u8 text[] = {'a', 0, 0xE9, 0, 0xAC, 0x20};
    PoTbuf* t = NewTbuf();
    // The first block carries two whole characters, the second the two bytes of the third.
    t->addTail(NewTbufBlock(4, TBUF_HERE));
    std::memcpy(t->tail()->rwData(), text, 4);
    t->addTail(NewTbufBlock(2, TBUF_HERE));
    std::memcpy(t->tail()->rwData(), text + 4, 2);
    char out[16];
    EXPECT_EQ(0u, t->extractUtf8(out, 0));
    // The three characters take 1 + 2 + 3 bytes. The result does not count the terminating zero.
    EXPECT_EQ(6u, t->extractUtf8(out, sizeof out));
    EXPECT_STREQ("a\xC3\xA9\xE2\x82\xAC", out);
    EXPECT_EQ(3u, t->extractUtf8(out, 4));  // the euro sign no longer fits
    EXPECT_STREQ("a\xC3\xA9", out);
    EXPECT_EQ(2u, t->extractUtf8(out, 3));  // full: the last byte gives way to the terminator
    EXPECT_EQ(0, out[2]);
    t->deleteMe(TBUF_HERE);
}

TEST(PoTbufMan, CountsReuseAndLimit)
{
    PoTbufMan* man = NewTbufMan();
    EXPECT_EQ(0u, man->tbufsInUse());
    PoTbuf* a = man->newTbuf();
    PoTbuf* b = man->newTbuf();
    EXPECT_EQ(2u, man->tbufsInUse());
    EXPECT_EQ(man, a->owner());
    a->deleteMe(TBUF_HERE);
    EXPECT_EQ(1u, man->tbufsInUse());
    EXPECT_EQ(2u, man->maxTbufsInUse());
    PoTbuf* again = man->newTbuf();
    // The manager hands out the returned buffer again, and the room check below shows that its
    // slots are back at their starting position.
    EXPECT_EQ(a, again);  // reused from the free list
    EXPECT_EQ(3, again->headRoom());
    EXPECT_EQ(0u, man->percentInUse());

    man->setChunkLimit(1);
    // Both buffers still in use belong to the count below, so the single allowed chunk provides 63
    // in total before newTbuf answers null.
    std::vector<PoTbuf*> all{b, again};
    while (PoTbuf* t = man->newTbuf())
        all.push_back(t);
    EXPECT_EQ(63u, all.size());
    for (PoTbuf* t : all)
        t->deleteMe(TBUF_HERE);
    EXPECT_EQ(0u, man->tbufsInUse());
    man->deleteMe();
}

TEST(PoTbufDeathTest, DoubleFreeStops)
{
    EXPECT_EXIT(
        {
            PoTbuf* t = NewTbuf();
            t->deleteMe(TBUF_HERE);
            t->deleteMe(TBUF_HERE);
        },
        ::testing::KilledBySignal(SIGSEGV), "freed twice");
}

}  // namespace
