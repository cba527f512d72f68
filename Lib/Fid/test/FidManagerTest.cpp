// Domain ids, the arena layout, the free lists and domain heaps, on managers of their own.
#include "FidTestSupport.h"

#include "Os/OsMemory.h"

#include <memory>
#include <set>

namespace {

// Ranges of an arena of the test's own, some of which appear occupied by something else.
class FakeRanges final : public PixFidRangeProvider
{
public:
    FakeRanges() : arena_(0) {}
    uintptr_t arenaBase() override { return arena_.arenaBase(); }
    // Occupation is played by answering with an address other than the one asked for, base +
    // 0x1000, and not with null, so the caller has to compare the answer with its request. The
    // real arena is not asked in that case.
    void* reserveRange(void* base, size_t size) override
    {
        if (occupyAll || occupied.count(base) != 0)
            return static_cast<char*>(base) + 0x1000;  // placed elsewhere: the range is in use
        return arena_.reserveRange(base, size);
    }
    bool commitRange(void* base, size_t committed) override { return arena_.commitRange(base, committed); }
    void releaseRange(void* base, size_t size) override
    {
        // Noted before the address is looked at, so a range given back after a misplaced answer
        // counts too; the tests of occupied ranges rely on this count.
        released.push_back(base);
        if ((reinterpret_cast<uintptr_t>(base) & 0xFFF) == 0)
            arena_.releaseRange(base, size);
    }

    // Holds exact range starts: an address further inside a range would not match the base that is
    // asked for.
    std::set<void*> occupied;
    bool occupyAll = false;
    std::vector<void*> released;

private:
    FidArena arena_;
};

class FidManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FidEnableFidsInThread();
        // Each test gets a fresh manager, which makes ids predictable: the first small domain is 2
        // and the first large one 2048.
        manager = std::make_unique<StdFidImpl>(&ranges);
        base = ranges.arenaBase();
    }
    void* at(uintptr_t offset) const { return reinterpret_cast<void*>(base + offset); }

    // Must stay declared before manager: members are destroyed in reverse order, and the manager
    // was given a pointer to this object.
    FakeRanges ranges;
    std::unique_ptr<StdFidImpl> manager;
    uintptr_t base = 0;
};

TEST_F(FidManagerTest, AddressesMapToIdsAtEveryBorder)
{
    // Takes every id there is, 2046 small ones and then 768 large ones, so that each border
    // checked below lies next to a live domain.
    for (unsigned expected = 2; expected < 2048; ++expected)
        ASSERT_EQ(manager->newFid(0x100), expected);
    for (unsigned expected = 2048; expected < 2816; ++expected)
        ASSERT_EQ(manager->newFid(0x100000), expected);
    // With both kinds used up the answer is 0, which is no domain's id.
    EXPECT_EQ(manager->newFid(0x100), 0u);
    EXPECT_EQ(manager->newFid(0x100000), 0u);

    // Small ranges are 0x20000 bytes, so an id is offset / 0x20000: 0x5FFFF gives 2 and 0x60000
    // gives 3. From 0x10000000 on ranges are 0x100000 bytes and the id is 2048 + (offset -
    // 0x10000000) / 0x100000: 0x3FFFFFFF gives 2048 + 767 = 2815. The first 0x40000 bytes and
    // whatever lies past the end count as the system domain, 1.
    const struct
    {
        uintptr_t offset;
        unsigned id;
        bool fidAddress;
    } cases[] = {
        {0x0, 1, false},          {0x3FFFF, 1, false},      {0x40000, 2, true},
        {0x5FFFF, 2, true},       {0x60000, 3, true},       {0xFFFFFFF, 2047, true},
        {0x10000000, 2048, true}, {0x100FFFFF, 2048, true}, {0x10100000, 2049, true},
        {0x3FFFFFFF, 2815, true}, {0x40000000, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(manager->fidIdFromAddress(at(c.offset)), c.id);
        EXPECT_EQ(manager->isFidAddress(at(c.offset)), c.fidAddress);
    }
    EXPECT_EQ(manager->rangeBase(2), base + 0x40000);
    EXPECT_EQ(manager->rangeBase(2048), base + 0x10000000);
    EXPECT_EQ(manager->rangeBase(2815), base + 0x3FF00000);

    // Any address of a free domain belongs to the system domain.
    manager->terminateFid(2047);
    // Domain 2047 covered 0xFFE0000 to 0xFFFFFFF; both ends now give 1, while the byte just below
    // still belongs to 2046, which lives on.
    EXPECT_EQ(manager->fidIdFromAddress(at(0xFFFFFFF)), 1u);
    EXPECT_EQ(manager->fidIdFromAddress(at(0xFFE0000)), 1u);
    EXPECT_EQ(manager->fidIdFromAddress(at(0xFFDFFFF)), 2046u);
}

TEST_F(FidManagerTest, SizeHintChoosesSmallOrLarge)
{
    EXPECT_EQ(manager->numFreeFids(0x100), 2046u);
    EXPECT_EQ(manager->numFreeFids(0x20001), 768u);
    // The limit is inclusive: 0x20000 bytes still fit a small range, one byte more needs a large
    // one.
    const unsigned small = manager->newFid(0x20000);
    const unsigned large = manager->newFid(0x20001);
    EXPECT_EQ(small, 2u);
    EXPECT_EQ(large, 2048u);
    EXPECT_EQ(manager->fidReservedBytes(small), 0x20000u);
    EXPECT_EQ(manager->fidReservedBytes(large), 0x100000u);
    EXPECT_EQ(manager->numFreeFids(0x20000), 2045u);
    EXPECT_EQ(manager->numFreeFids(0x20001), 767u);
    // The divisor is 2048 although ids 0 and 1 are not handed out, so even an untouched manager
    // stays below 1.0 here (2046 / 2048). The large fraction does reach 1.0.
    EXPECT_DOUBLE_EQ(manager->freeSmallFidFraction(), 2045 / 2048.0);
    EXPECT_DOUBLE_EQ(manager->freeLargeFidFraction(), 767 / 768.0);
}

TEST_F(FidManagerTest, FreedIdsComeBackOnlyAfterEveryOtherId)
{
    TestLogCapture log;
    EXPECT_EQ(manager->newFid(0x100), 2u);
    EXPECT_TRUE(log.has(u"StdFidImplBegin::newFid(): created fidId 2\n", 5));
    manager->terminateFid(2);
    EXPECT_FALSE(manager->isValidFid(2));
    EXPECT_EQ(manager->newFid(0x100), 3u);
    unsigned ids[2048];
    // The free list is a queue: ids are taken at the head and come back at the tail. Ids 4 to 2047
    // are 2044 entries, and the freed 2 behind them makes 2045.
    const unsigned n = manager->freeListIds(false, ids, 2048);
    ASSERT_EQ(n, 2045u);
    EXPECT_EQ(ids[0], 4u);
    EXPECT_EQ(ids[n - 1], 2u);
    for (unsigned i = 4; i < 2048; ++i)
        ASSERT_EQ(manager->newFid(0x100), i);
    EXPECT_EQ(manager->newFid(0x100), 2u);
}

TEST_F(FidManagerTest, OccupiedRangesAreSkippedAndMovedToTheTail)
{
    ranges.occupied = {at(0x40000), at(0x60000)};  // ids 2 and 3
    // Ids 2 and 3 are tried first, found occupied and put at the tail in that order, so the list
    // then runs 5 to 2047, 2, 3.
    EXPECT_EQ(manager->newFid(0x100), 4u);
    ASSERT_EQ(ranges.released.size(), 2u);  // what was reserved elsewhere went back
    unsigned ids[2048];
    const unsigned n = manager->freeListIds(false, ids, 2048);
    ASSERT_EQ(n, 2045u);
    EXPECT_EQ(ids[0], 5u);
    EXPECT_EQ(ids[n - 2], 2u);
    EXPECT_EQ(ids[n - 1], 3u);
}

TEST_F(FidManagerTest, EveryRangeOccupiedGivesZeroAfterOneFullRound)
{
    ranges.occupyAll = true;
    EXPECT_EQ(manager->newFid(0x100000), 0u);
    // One attempt for each large id and then an end: without that bound the search would circle
    // forever, since refused ids return to the list.
    EXPECT_EQ(ranges.released.size(), 768u);
    EXPECT_EQ(manager->numFreeFids(0x100000), 768u);
    unsigned ids[768];
    ASSERT_EQ(manager->freeListIds(true, ids, 768), 768u);
    for (unsigned i = 0; i < 768; ++i)
        ASSERT_EQ(ids[i], 2048 + i);  // a full round leaves the order as it was
}

TEST_F(FidManagerTest, NamesAndResilience)
{
    const unsigned id = manager->newFid(0x100);
    EXPECT_EQ(std::u16string(manager->fidName(1)), u"System");
    // Id 0 and the unused id 7 get the same placeholder, while a live domain without a name is
    // "unknown".
    EXPECT_EQ(std::u16string(manager->fidName(0)), u"<bad fid id>");
    EXPECT_EQ(std::u16string(manager->fidName(7)), u"<bad fid id>");
    EXPECT_EQ(std::u16string(manager->fidName(id)), u"unknown");
    manager->setFidName(id, u"0123456789012345678901234567890123456789");
    // Names are cut, not refused: of the 40 characters given the first 31 remain.
    EXPECT_EQ(std::u16string(manager->fidName(id)), u"0123456789012345678901234567890");
    EXPECT_TRUE(manager->isResilientFid(1));
    EXPECT_FALSE(manager->isResilientFid(id));
    EXPECT_FALSE(manager->isResilientFid(9));
    manager->setResilientFid(id);
    EXPECT_TRUE(manager->isResilientFid(id));
    manager->terminateFid(id);
    EXPECT_FALSE(manager->isResilientFid(id));
    manager->setResilientFid(id);  // the flag of a free record is cleared when it is made again
    unsigned next = 0;
    // The freed id waits at the tail behind 2045 others, so it comes back on the 2046th call, the
    // last one the bound allows.
    for (unsigned i = 0; i < 2046 && next != id; ++i)
        next = manager->newFid(0x100);
    ASSERT_EQ(next, id);
    EXPECT_FALSE(manager->isResilientFid(id));
}

TEST_F(FidManagerTest, TerminatingInvalidIdsDoesNothing)
{
    TestLogCapture log;
    const unsigned live = manager->newFid(0x100);
    // The system domain, both sides of the id range, the largest unsigned value and an id inside
    // the range that has no live domain.
    for (unsigned id : {0u, 1u, 2816u, 0xFFFFFFFFu, live + 1})
        manager->terminateFid(id);
    // Has to be checked before the live domain ends, since the same capture then receives that
    // prefix.
    EXPECT_FALSE(log.hasPrefix(u"Terminating fid"));
    EXPECT_TRUE(manager->isValidFid(live));
    manager->terminateFid(live);
    EXPECT_TRUE(log.hasPrefix(u"Terminating fid unknown (id 2, base "));
    EXPECT_TRUE(log.has(u"StdFidImpl::deleteFid( 2 )\n", 5));
    EXPECT_TRUE(log.has(u"StdFidImpl::onFidTermination: beginning to notify handlers of 2's death\n", 5));
    EXPECT_TRUE(log.has(u"StdFidImpl::onFidTermination: finished notifying fid handlers of 2's death\n", 5));
}

TEST_F(FidManagerTest, HeapGrowsPageByPageInsideItsRange)
{
    const unsigned id = manager->newFid(0x100);
    FidRecord& r = manager->record(id);
    const uintptr_t start = manager->rangeBase(id);
    // Growing by 0 asks for the current end of the heap and commits nothing.
    EXPECT_EQ(r.extendHeap(0), start);
    EXPECT_EQ(manager->fidCommittedBytes(id), 0u);
    // One byte more than the whole range. Neither refusal moves the end, as the next query shows.
    EXPECT_EQ(r.extendHeap(0x20001), FidHeapRefused);
    EXPECT_EQ(r.extendHeap(-1), FidHeapRefused);
    EXPECT_EQ(r.extendHeap(0), start);
    // The answer is the old end, where the new bytes begin. The 100 bytes cost a whole page of
    // committed memory, yet the end moves by just 100.
    EXPECT_EQ(r.extendHeap(100), start);
    EXPECT_EQ(manager->fidCommittedBytes(id), static_cast<unsigned>(OsPageSize()));
    EXPECT_EQ(manager->totalCommittedBytes(false), static_cast<unsigned>(OsPageSize()));
    EXPECT_EQ(r.extendHeap(0), start + 100);
    // Committed memory is usable.
    static_cast<volatile char*>(reinterpret_cast<void*>(start))[99] = 1;
    manager->terminateFid(id);
    EXPECT_EQ(manager->totalCommittedBytes(false), 0u);
}

TEST_F(FidManagerTest, DomainHeapServesUntilItsRangeIsFull)
{
    const unsigned id = manager->newFid(0x100);
    const uintptr_t start = manager->rangeBase(id);
    std::vector<void*> blocks;
    FidHeap& heap = manager->record(id).heap;
    while (void* p = heap.allocate(1000)) {
        const uintptr_t a = reinterpret_cast<uintptr_t>(p);
        ASSERT_GE(a, start);
        // The whole block must lie inside the small range, not just its first byte.
        ASSERT_LE(a + 1000, start + 0x20000);
        ASSERT_EQ(a % 16, 0u);
        ASSERT_EQ(manager->fidIdFromAddress(p), id);
        blocks.push_back(p);
    }
    // The range has 131072 bytes, room for 131 blocks of 1000 without any overhead; more than 120
    // keeps the cost per block low.
    EXPECT_GT(blocks.size(), 120u);
    FidHeapStats stats;
    heap.stats(&stats);
    EXPECT_GE(stats.words[FidHeapStatsInUse], blocks.size() * 1000);
    // Freed blocks are used again.
    heap.release(blocks.back());
    EXPECT_EQ(heap.allocate(1000), blocks.back());
    heap.release(blocks[3]);
    heap.stats(&stats);
    EXPECT_GE(stats.words[FidHeapStatsFree], 1000u);
    EXPECT_GE(manager->fidFreeBytes(id), 1000u);
    TestLogCapture log;
    manager->printFidUsage(id);
    // The heap has been filled, so all 131072 bytes of the range are committed.
    EXPECT_TRUE(log.hasPrefix(u"FID usage: unknown, fid 2, phys 131072/131072, used "));
    manager->printFidUsage(1);
    EXPECT_TRUE(log.has(u"FID usage: not returning fid usage since this is the system fid\n", 5));
}

}  // namespace
