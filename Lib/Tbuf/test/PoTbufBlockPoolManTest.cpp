/*
 * Exercises the block pool manager from size classes up to sharing between threads. A request is
 * rounded up to a class, the class's pool carves its blocks out of larger pool blocks, and
 * released blocks go onto free lists for reuse. The shape and shrinking tests build their own
 * manager so that its counts start at zero. The thread tests use the default managers, which
 * belong to a thread while it runs and pass to a later thread once it ends, so their counts are
 * compared with values read beforehand.
 */
#include "Tbuf/PoTbufBlockPoolMan.h"
#include "TbufTestHelpers.h"

#include "LogApi/Log.h"
#include "Os/OsEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

TEST(TbufBlockPool, ClassTable)
{
    // The classes double in two steps, a power of two and then one and a half times it: 32, 48,
    // 64, 96 and so on.
    const u32 sizes[TbufBlockPoolClassCount] = {32,  48,   64,   96,   128,  192,  256,   384,   512,  768,
                                                1024, 1536, 2048, 3072, 4096, 6144, 8192, 12288, 16384};
    for (int k = 0; k < TbufBlockPoolClassCount; ++k) {
        EXPECT_EQ(sizes[k], TbufBlockPoolClassSize(k)) << k;
        EXPECT_EQ(k, TbufBlockPoolClass(sizes[k])) << k;
        // One byte more than the class below must already land in class k, so 33 gives class 1 and
        // 49 gives class 2. Class 0 has no class below it and is tried with size 0.
        EXPECT_EQ(k, TbufBlockPoolClass(k == 0 ? 0 : sizes[k - 1] + 1)) << k;
    }
    // 19 equals the class count, so a request above the largest block size yields an index that
    // has no pool. Callers have to compare with the count before using the result as a pool index.
    EXPECT_EQ(19, TbufBlockPoolClass(16385));
    EXPECT_EQ(10, TbufBlockPoolClass(1000));
}

// Checks both sides for each size: the chosen class holds it and the class below does not. Size
// 100, for example, must give class 4, since 128 is enough and 96 is not.
TEST(TbufBlockPool, EverySizeGoesToTheSmallestClassThatHoldsIt)
{
    const u32 largest = TbufBlockPoolClassSize(TbufBlockPoolClassCount - 1);
    for (u32 size = 1; size <= largest; ++size) {
        const int k = TbufBlockPoolClass(size);
        ASSERT_GE(k, 0) << size;
        ASSERT_LT(k, TbufBlockPoolClassCount) << size;
        ASSERT_GE(TbufBlockPoolClassSize(k), size) << size;
        if (k > 0) {
            ASSERT_LT(TbufBlockPoolClassSize(k - 1), size) << size;
        }
    }
    // Past the largest class: the classes go on in the same steps.
    for (const auto& [size, k] : {std::pair<u32, int>{16385, 19}, {24576, 19}, {24577, 20}, {32768, 20},
                                  {32769, 21}, {65536, 22}, {65537, 23}, {0xFFFFFFFFu, 54}})
        EXPECT_EQ(k, TbufBlockPoolClass(size)) << size;
}

// A request sets the block's length, while its capacity is the size of the class, so 1000 bytes
// give a length of 1000 and a capacity of 1024. Data has to start on a 16-byte boundary in each
// class tried.
TEST(TbufBlockPool, BlocksAndPoolShapes)
{
    PixTbufBlockPoolMan* pm = NewTbufBlockPoolMan();
    PiTbufBlockMan* man = pm->myPiTbufBlockMan();
    struct Case
    {
        u32 request;
        u32 capacity;
    };
    // Requests 0 and 1 share class 0, so the six blocks come from five pools. That is why the pool
    // figures below are checked only where a pool exists.
    const Case cases[] = {{0, 32}, {1, 32}, {1000, 1024}, {1536, 1536}, {10000, 12288}, {16384, 16384}};
    std::vector<PiTbufBlock*> held;
    for (const Case& c : cases) {
        PiTbufBlock* b = man->newTbufBlock(c.request, TBUF_HERE);
        EXPECT_EQ(c.request, b->length());
        EXPECT_EQ(c.capacity, b->maxLength());
        EXPECT_EQ(1u, b->holdCount());
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(b->roData()) % 16);
        held.push_back(b);
    }
    EXPECT_EQ(6, man->blocksInUse());
    for (int k = 0; k < TbufBlockPoolClassCount; ++k) {
        const TbufBlockPoolStats s = pm->poolStats(k);
        if (!s.exists)
            continue;
        SCOPED_TRACE(k);
        EXPECT_EQ(TbufBlockPoolClassSize(k), s.blockSize);
        EXPECT_EQ(s.blockSize + 64, s.blockAndOverheadSize);
        // A pool block holds as many blocks as fit in 16384 bytes, overhead of 64 included, but
        // eight once a block with overhead reaches 2048. Class 0 gives 16384 / 96 = 170 and class
        // 10 gives 16384 / 1088 = 15, while class 17, at 12352 bytes each, gets eight.
        const u32 expect = s.blockAndOverheadSize >= 2048 ? 8 : 16384 / s.blockAndOverheadSize;
        EXPECT_EQ(expect, s.blocksInBlockCount);
        // Class 10, the 1024-byte blocks, may keep ten empty pool blocks where the other classes
        // seen here keep one. The shrinking test relies on the same two limits.
        EXPECT_EQ(k == 10 ? 10u : 1u, s.maxFreePoolBlocks);
        EXPECT_EQ(1u, s.poolBlocksHeld);
        EXPECT_EQ(s.blocksInBlockCount, s.blocksOwned);
    }
    EXPECT_EQ(8u, pm->poolStats(17).blocksInBlockCount);
    EXPECT_EQ(170u, pm->poolStats(0).blocksInBlockCount);
    // Pools are made on the first request for their class. Nothing asked for 49 to 64 bytes, so
    // class 2 has none.
    EXPECT_FALSE(pm->poolStats(2).exists);
    // Freed blocks are reused, newest first, without new pool blocks.
    PiTbufBlock* again = nullptr;
    // 900 falls in class 10 like the released 1000-byte block, so the same address must come back.
    held[2]->release(TBUF_HERE);
    again = man->newTbufBlock(900, TBUF_HERE);
    EXPECT_EQ(held[2], again);
    EXPECT_EQ(1u, pm->poolStats(10).poolBlocksMade);
    held[2] = again;
    for (PiTbufBlock* b : held)
        b->release(TBUF_HERE);
    EXPECT_EQ(0, man->blocksInUse());
    // The maximum is a high-water mark and stays at six after the blocks are gone. The reuse above
    // did not raise it, because one block had been released first.
    EXPECT_EQ(6, man->maxBlocksInUse());
    pm->deleteMe();
}

// Each statement runs in a child process, so neither the deliberate damage nor the signal reaches
// the other tests. The text given last must appear in what the child writes to stderr.
TEST(TbufBlockPoolDeathTest, OversizedRequestAndCorruptFreeList)
{
    // 16385 is one byte above the largest class. The request ends the process with a message and
    // does not return null.
    EXPECT_EXIT(NewTbufBlock(16385, TBUF_HERE), ::testing::KilledBySignal(SIGSEGV), "above 16384");
    // A free block's link to the next one lies where its data was, so copying a pointer there
    // redirects the list. The first request can still be served with the released block itself;
    // the second meets the foreign block at the latest.
    EXPECT_EXIT(
        {
            PiTbufBlock* other = NewTbufBlock(2000, TBUF_HERE);
            PiTbufBlock* a = NewTbufBlock(20, TBUF_HERE);
            u8* stale = a->rwData();
            a->release(TBUF_HERE);
            // A write through a stale pointer puts a block of another pool on the free list.
            std::memcpy(stale, &other, sizeof other);
            NewTbufBlock(20, TBUF_HERE);
            NewTbufBlock(20, TBUF_HERE);
        },
        ::testing::KilledBySignal(SIGSEGV), "free list");
}

// The damaged block is released first, so the 39 later releases pile up on top of it. Forty blocks
// must stay more than a thread keeps for itself, or nothing would go back to the pool and the
// damage would go unnoticed, as no further block is requested.
TEST(TbufBlockPoolDeathTest, FreeListWrittenWhileCachedIsFound)
{
    // A stale write into a block the thread keeps for reuse, found when the thread's surplus of
    // free blocks goes back to the pool.
    EXPECT_EXIT(
        {
            PiTbufBlock* other = NewTbufBlock(2000, TBUF_HERE);
            std::vector<PiTbufBlock*> blocks;
            for (int i = 0; i < 40; ++i)
                blocks.push_back(NewTbufBlock(20, TBUF_HERE));
            u8* stale = blocks[0]->rwData();
            blocks[0]->release(TBUF_HERE);
            std::memcpy(stale, &other, sizeof other);
            for (size_t i = 1; i < blocks.size(); ++i)
                blocks[i]->release(TBUF_HERE);
        },
        ::testing::KilledBySignal(SIGSEGV), "free list");
}

// Environment variables set for the life of a test.
class ScopedEnv
{
public:
    // A null value removes the variable, which lets a table row stand for "not set". Only the
    // name's pointer is kept, so the string has to outlive the object; literals do.
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (value)
            OsSetenv(name, value);
        else
            OsUnsetenv(name);
    }
    // Removes the variable whatever it held before; an earlier value is not put back.
    ~ScopedEnv() { OsUnsetenv(name_); }

private:
    const char* name_;
};

// Time for the manager under test, in seconds. It is a global because the clock is handed over as
// a plain function, and each case resets it to 1000.
double gNow = 1000.0;
double FakeNow()
{
    return gNow;
}

// Collects the messages of the Tbuf facility and drops those of others. The mutex lets lines
// arrive from several threads.
struct LogLines final : PixLogCapture
{
    std::mutex mutex;
    std::vector<std::u16string> lines;
    void onLogLine(const WChar* facility, int, const WChar* message) override
    {
        if (std::u16string(facility) == u"Tbuf") {
            std::lock_guard<std::mutex> hold(mutex);
            lines.push_back(message);
        }
    }
    // Matches any part of a line, so callers can leave out the variable text around a fixed
    // phrase.
    bool has(const std::u16string& part)
    {
        for (const auto& l : lines)
            if (l.find(part) != std::u16string::npos)
                return true;
        return false;
    }
};

// Makes pool blocks of a class and leaves `empty` of them without blocks in use (one pool block
// keeps one block in use). Returns the blocks still held.
std::vector<PiTbufBlock*> FillAndEmpty(PiTbufBlockMan* man, PixTbufBlockPoolMan* pm, int bucket, u32 poolBlocks)
{
    const u32 size = TbufBlockPoolClassSize(bucket);
    std::vector<PiTbufBlock*> all;
    // The number of blocks per pool block is known only once the pool exists. Releasing this block
    // at once makes it the first one handed out again, so the loop below fills exactly
    // `poolBlocks` pool blocks and not one more.
    man->newTbufBlock(size, TBUF_HERE)->release(TBUF_HERE);  // makes the pool
    const u32 per = pm->poolStats(bucket).blocksInBlockCount;
    for (u32 i = 0; i < per * poolBlocks; ++i)
        all.push_back(man->newTbufBlock(size, TBUF_HERE));
    // Keep the very first block (the oldest pool block) in use.
    std::vector<PiTbufBlock*> kept{all.front()};
    // Starts at 1 to leave the first block in use. With 13 pool blocks, one stays occupied and 12
    // become empty.
    for (size_t i = 1; i < all.size(); ++i)
        all[i]->release(TBUF_HERE);
    return kept;
}

// Each row builds 12 empty pool blocks, moves the clock on and makes one more allocation, which is
// the moment when surplus pool blocks are freed. No real time passes.
TEST(TbufBlockPool, ShrinkingUnderTheEnvironment)
{
    struct Case
    {
        const char* shrinking;
        const char* interval;
        int bucket;
        double wait;
        u32 emptyLeft;  // empty pool blocks after the next allocation
    };
    const Case cases[] = {
        {"1", "5", 4, 6.0, 1},     // shrinks to one empty pool block
        {"1", "5", 10, 6.0, 10},   // 1024-byte blocks keep ten
        {"1", "5", 4, 4.0, 12},    // too early: nothing freed
        {"1", nullptr, 4, 6.0, 12},  // default interval of 30 s
        {"1", nullptr, 4, 31.0, 1},
        {nullptr, "5", 4, 100.0, 12},  // without the variable pool blocks are never freed
        {"0", "5", 4, 100.0, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.shrinking ? c.shrinking : "-") << " "
                                        << (c.interval ? c.interval : "-") << " " << c.bucket << " " << c.wait);
        // The variables and the log capture are in place before the manager is made, so that
        // whatever it reads or logs while being built belongs to this case.
        ScopedEnv s("ZAMTA_TBUF_SHRINKING_POOLS", c.shrinking);
        ScopedEnv i("ZAMTA_TBUF_TEST_MAXFREE_INTERVAL_SECONDS", c.interval);
        ScopedEnv r("ZAMTA_TBUF_REPORTING", "1");
        LogLines log;
        PixLogCapture* previous = LogSetCapture(&log);
        gNow = 1000.0;
        PixTbufBlockPoolMan* pm = NewTbufBlockPoolMan();
        pm->setClock(FakeNow);
        PiTbufBlockMan* man = pm->myPiTbufBlockMan();
        std::vector<PiTbufBlock*> kept = FillAndEmpty(man, pm, c.bucket, 13);
        TbufBlockPoolStats before = pm->poolStats(c.bucket);
        EXPECT_EQ(13u, before.poolBlocksHeld);
        EXPECT_EQ(12u, before.poolBlocksEmpty);
        // Nothing was freed while the clock stood still, as the figures just checked show. Only
        // the wait decides now: 6 seconds pass an interval of 5 but not the default of 30.
        gNow += c.wait;
        kept.push_back(man->newTbufBlock(TbufBlockPoolClassSize(c.bucket), TBUF_HERE));
        const TbufBlockPoolStats after = pm->poolStats(c.bucket);
        // The new block comes from an empty pool block when one is left.
        EXPECT_EQ(c.emptyLeft, after.poolBlocksEmpty + 1);
        // Freed and remaining pool blocks add up to the original 12. In the first row 11 are
        // freed, and the last empty one then serves the new block, leaving none empty and two
        // held.
        EXPECT_EQ(12u - (c.emptyLeft), after.poolBlocksFreed);
        EXPECT_EQ(after.poolBlocksHeld * after.blocksInBlockCount, after.blocksOwned);
        // Two blocks are in use: the one kept from the filling and the one just made.
        EXPECT_EQ(after.blocksOwned - 2, after.freeBlocks);
        const bool on = c.shrinking && c.shrinking[0] == '1';
        EXPECT_EQ(on, pm->shrinking());
        EXPECT_TRUE(pm->reporting());
        EXPECT_TRUE(log.has(on ? u"Tbuf Pools WILL BE be shrunk" : u"Tbuf Pools WILL NOT BE be shrunk"));
        EXPECT_TRUE(log.has(u"Tbuf Pool Reporting IS ON"));
        EXPECT_EQ(after.poolBlocksFreed != 0, log.has(u"TbufBlockPoolMan:: Freeing Block of"));
        if (on) {
            EXPECT_EQ(c.interval ? 5.0 : 30.0, pm->shrinkInterval());
        }
        // The capture lives on this loop's stack, so the previous one has to be back before the
        // scope ends, or later log lines would go to a dead object.
        LogSetCapture(previous);
        for (PiTbufBlock* b : kept)
            b->release(TBUF_HERE);
        pm->deleteMe();
    }
}

TEST(TbufBlockPool, AThreadTakesOverTheManagersOfAnEndedOne)
{
    PiTbufBlockMan* mine = DefaultPiTbufBlockMan();
    PiTbufBlockMan* blocks[2] = {};
    PoTbufMan* tbufs[2] = {};
    // Each thread is joined before the next starts. The first one's managers are therefore free
    // when the second asks, and it must get the same pair. The main thread is still running, so
    // its own manager is never handed on.
    for (int i = 0; i < 2; ++i)
        std::thread([&, i] {
            blocks[i] = DefaultPiTbufBlockMan();
            tbufs[i] = DefaultTbufMan();
        }).join();
    EXPECT_EQ(blocks[0], blocks[1]);
    EXPECT_EQ(tbufs[0], tbufs[1]);
    EXPECT_NE(blocks[0], mine);
}

// Blocks and buffers are counted by the manager that made them, whichever thread releases them,
// and that manager outlives its thread.
TEST(TbufBlockPool, ReleaseOnAnotherThreadReturnsToItsMaker)
{
    PiTbufBlockMan* mine = DefaultPiTbufBlockMan();
    const int mineBefore = mine->blocksInUse();
    PiTbufBlockMan* theirs = nullptr;
    PiTbufBlock* block = nullptr;
    PoTbuf* tbuf = nullptr;
    PoTbufMan* theirTbufs = nullptr;
    std::thread maker([&] {
        theirs = DefaultPiTbufBlockMan();
        theirTbufs = DefaultTbufMan();
        block = NewTbufBlock(100, TBUF_HERE);
        tbuf = NewTbuf();
        tbuf->addTail(NewTbufBlock(50, TBUF_HERE));
    });
    maker.join();
    ASSERT_NE(mine, theirs);
    // Two blocks: the single one of 100 bytes and the one of 50 inside the buffer. Deleting the
    // buffer later has to release its block too, or the count would stop at one.
    EXPECT_EQ(2, theirs->blocksInUse());
    EXPECT_EQ(1u, theirTbufs->tbufsInUse());
    EXPECT_EQ(theirTbufs, tbuf->owner());
    block->release(TBUF_HERE);
    tbuf->deleteMe(TBUF_HERE);
    EXPECT_EQ(0, theirs->blocksInUse());
    EXPECT_EQ(0u, theirTbufs->tbufsInUse());
    EXPECT_EQ(mineBefore, mine->blocksInUse());

    // Concurrent releases from many threads into one maker.
    std::vector<PiTbufBlock*> blocks;
    // The multiplier spreads the lengths from 0 to just under 5000, so the releases hit many pools
    // at once.
    for (int i = 0; i < 400; ++i)
        blocks.push_back(NewTbufBlock(static_cast<u32>(i * 37 % 5000), TBUF_HERE));
    EXPECT_EQ(mineBefore + 400, mine->blocksInUse());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Thread t takes the indices t, t + 4, t + 8 and so on. The shares do not overlap, so
            // each block is released exactly once.
            for (int i = t; i < 400; i += 4)
                blocks[static_cast<size_t>(i)]->release(TBUF_HERE);
            for (int i = 0; i < 200; ++i)  // while allocating from their own managers
                NewTbufBlock(64, TBUF_HERE)->release(TBUF_HERE);
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(mineBefore, mine->blocksInUse());
}

// Blocks of a class out of the pool manager's free lists, as its figures tell.
int BlocksOut(PixTbufBlockPoolMan* pm, int bucket)
{
    // Both counts are unsigned and are converted before the subtraction, giving a plain signed
    // difference to compare with.
    const TbufBlockPoolStats s = pm->poolStats(bucket);
    return static_cast<int>(s.blocksOwned) - static_cast<int>(s.freeBlocks);
}

// Covers the blocks a thread keeps for quick reuse: the figures must come out as if each release
// had gone straight to the pool.
TEST(TbufBlockPool, ThreadsOwnReleasesAndOthersKeepTheFiguresExact)
{
    PixTbufBlockPoolMan* pm = DefaultTbufBlockPoolMan();
    PiTbufBlockMan* man = DefaultPiTbufBlockMan();
    ASSERT_EQ(pm->myPiTbufBlockMan(), man);
    constexpr int bucket = 7;  // 384 bytes
    constexpr u32 size = 300;
    // Other tests on this thread use the same default manager, so the checks are made against
    // these starting values and not against zero.
    const int inUseBefore = man->blocksInUse();
    const int maxBefore = man->maxBlocksInUse();
    const int outBefore = BlocksOut(pm, bucket);

    // A released block is the next one made on the same thread.
    PiTbufBlock* first = NewTbufBlock(size, TBUF_HERE);
    first->release(TBUF_HERE);
    PiTbufBlock* again = NewTbufBlock(size, TBUF_HERE);
    EXPECT_EQ(first, again);
    EXPECT_EQ(size, again->length());
    EXPECT_EQ(1u, again->holdCount());
    again->release(TBUF_HERE);
    EXPECT_EQ(first->rawData(), nullptr);

    // More blocks than a thread keeps, half released here and half on another thread.
    std::vector<PiTbufBlock*> blocks;
    for (int i = 0; i < 100; ++i)
        blocks.push_back(NewTbufBlock(size, TBUF_HERE));
    EXPECT_EQ(inUseBefore + 100, man->blocksInUse());
    // An earlier test may have left a higher maximum than this one reaches, in which case it must
    // stay as it was.
    EXPECT_EQ(std::max(maxBefore, inUseBefore + 100), man->maxBlocksInUse());
    EXPECT_EQ(outBefore + 100, BlocksOut(pm, bucket));
    // Even indices are released here and odd ones on the other thread, 50 each, so both ways of
    // returning a block meet in one pool.
    for (int i = 0; i < 100; i += 2)
        blocks[static_cast<size_t>(i)]->release(TBUF_HERE);
    EXPECT_EQ(inUseBefore + 50, man->blocksInUse());
    std::thread([&] {
        for (int i = 1; i < 100; i += 2)
            blocks[static_cast<size_t>(i)]->release(TBUF_HERE);
        EXPECT_EQ(inUseBefore, man->blocksInUse());
    }).join();
    EXPECT_EQ(inUseBefore, man->blocksInUse());
    EXPECT_EQ(outBefore, BlocksOut(pm, bucket));
    // Every block is free again: as many are made again without a new pool block.
    const u32 made = pm->poolStats(bucket).poolBlocksMade;
    for (int i = 0; i < 100; ++i)
        blocks[static_cast<size_t>(i)] = NewTbufBlock(size, TBUF_HERE);
    EXPECT_EQ(made, pm->poolStats(bucket).poolBlocksMade);
    for (PiTbufBlock* b : blocks)
        b->release(TBUF_HERE);
    EXPECT_EQ(inUseBefore, man->blocksInUse());
    EXPECT_EQ(std::max(maxBefore, inUseBefore + 100), man->maxBlocksInUse());
}

// Free blocks kept by a thread would be lost to the pool if they stayed behind when it ends, so
// they have to go back at that point.
TEST(TbufBlockPool, AnEndingThreadGivesItsFreeBlocksBack)
{
    constexpr int bucket = 13;  // 3,072 bytes
    PixTbufBlockPoolMan* mine = DefaultTbufBlockPoolMan();
    PixTbufBlockPoolMan* theirs = nullptr;
    int outBefore = 0;
    std::thread([&] {
        theirs = DefaultTbufBlockPoolMan();
        outBefore = BlocksOut(theirs, bucket);
        std::vector<PiTbufBlock*> blocks;
        for (int i = 0; i < 40; ++i)
            blocks.push_back(NewTbufBlock(3000, TBUF_HERE));
        for (PiTbufBlock* b : blocks)
            b->release(TBUF_HERE);
    }).join();
    ASSERT_NE(theirs, mine);
    // Read from a thread the manager is not attached to: only its pools' free lists count.
    EXPECT_EQ(outBefore, BlocksOut(theirs, bucket));
    const TbufBlockPoolStats s = theirs->poolStats(bucket);
    // With all blocks back on the free lists, no pool block can look occupied. A single block left
    // behind would make the empty count smaller than the held count.
    EXPECT_EQ(s.poolBlocksHeld, s.poolBlocksEmpty);
}

// The same rule for buffers. Since there is no figure for free ones, they are counted by making
// buffers until the manager runs out.
TEST(TbufBlockPool, AnEndingThreadGivesItsFreeBuffersBack)
{
    PoTbufMan* mine = DefaultTbufMan();
    PoTbufMan* theirs = nullptr;
    std::thread([&] {
        theirs = DefaultTbufMan();
        std::vector<PoTbuf*> tbufs;
        for (int i = 0; i < 100; ++i)
            tbufs.push_back(NewTbuf());
        for (PoTbuf* t : tbufs)
            t->deleteMe(TBUF_HERE);
    }).join();
    ASSERT_NE(theirs, mine);
    ASSERT_EQ(0u, theirs->tbufsInUse());
    // With no new chunk allowed, every buffer of the manager's chunks can be made again.
    theirs->setChunkLimit(1);
    std::vector<PoTbuf*> all;
    while (PoTbuf* t = theirs->newTbuf())
        all.push_back(t);
    theirs->setChunkLimit(0);
    EXPECT_FALSE(all.empty());
    // Whole chunks must come out. A buffer stuck with the ended thread would leave a remainder.
    EXPECT_EQ(0u, all.size() % PoTbufMan::ChunkSize);
    EXPECT_EQ(all.size(), theirs->tbufsInUse());
    for (PoTbuf* t : all)
        t->deleteMe(TBUF_HERE);
    EXPECT_EQ(0u, theirs->tbufsInUse());
}

}  // namespace
