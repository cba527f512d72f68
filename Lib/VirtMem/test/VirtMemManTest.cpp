/*
 * Exercises the process-wide manager against real memory and checks the outcome by asking the
 * system for the access rights of single addresses, so pages that must be inaccessible are never
 * touched. The region tests reserve their own range, pass the returned region on to the next call
 * and release it at the end. Sizes are multiples of the reported page size, give or take a few
 * bytes, so the tests hold for different page sizes.
 */
#include "Os/OsProcMaps.h"
#include "VirtMem/PixVirtMemMan.h"

#include <gtest/gtest.h>

namespace {

bool Writable(const void* p)
{
    const OsPageAccess a = OsQueryPageAccess(p);
    return a.mapped && a.read && a.write && !a.execute;
}

// Requiring mapped separates a page that is reserved but not committed from one that was released.
bool Inaccessible(const void* p)
{
    const OsPageAccess a = OsQueryPageAccess(p);
    return a.mapped && !a.read && !a.write && !a.execute;
}

TEST(VirtMemMan, SingleInstanceAndPageSize)
{
    PixVirtMemMan* m = PlatformDefaultVirtMemMan();
    EXPECT_EQ(m, PlatformDefaultVirtMemMan());
    const size_t page = m->pageSize();
    EXPECT_GT(page, 0u);
    // A power of two shares no bit with the number below it, as in 4096 & 4095 == 0; zero would
    // pass too, hence the check before.
    EXPECT_EQ(0u, page & (page - 1));
}

TEST(VirtMemMan, GrowsUpCommitAndDecommit)
{
    PixVirtMemMan* m = PlatformDefaultVirtMemMan();
    const size_t page = m->pageSize();
    VirtMemRegion r = m->reserve(nullptr, 4 * page, false);
    ASSERT_NE(nullptr, r.base);
    EXPECT_EQ(4 * page, r.reservedSize);
    EXPECT_EQ(0u, r.committedSize);
    char* base = static_cast<char*>(r.base);
    EXPECT_TRUE(Inaccessible(base));

    r = m->setCommitted(r, 2 * page);
    EXPECT_EQ(2 * page, r.committedSize);
    EXPECT_TRUE(Writable(base));
    EXPECT_TRUE(Writable(base + 2 * page - 1));
    EXPECT_TRUE(Inaccessible(base + 2 * page));
    // A real store to the last committed byte, which would fault if the reported rights were
    // wrong.
    base[2 * page - 1] = 7;

    r = m->setCommitted(r, page);
    EXPECT_EQ(page, r.committedSize);
    EXPECT_TRUE(Writable(base));
    EXPECT_TRUE(Inaccessible(base + page));
    m->release(r);
    // The old address is only queried here, not read through.
    EXPECT_FALSE(OsQueryPageAccess(base).mapped);
}

TEST(VirtMemMan, GrowsDownCommitsBelowTheBase)
{
    PixVirtMemMan* m = PlatformDefaultVirtMemMan();
    const size_t page = m->pageSize();
    const size_t size = 4 * page;
    VirtMemRegion r = m->reserve(nullptr, size, true);
    ASSERT_NE(nullptr, r.base);
    char* end = static_cast<char*>(r.base);
    char* start = end - size;
    EXPECT_TRUE(Inaccessible(start));
    EXPECT_TRUE(Inaccessible(end - 1));

    r = m->setCommitted(r, 2 * page);
    EXPECT_TRUE(Writable(end - 1));
    EXPECT_TRUE(Writable(end - 2 * page));
    // The byte just below the committed part lies in the next lower page, which must still be only
    // reserved.
    EXPECT_TRUE(Inaccessible(end - 2 * page - 1));
    end[-1] = 1;
    // The conversion to a signed type comes before the minus; negating the size_t itself would
    // wrap to a huge positive index.
    end[-static_cast<long>(2 * page)] = 2;

    r = m->setCommitted(r, page);  // the lower of the two pages goes
    EXPECT_EQ(page, r.committedSize);
    EXPECT_TRUE(Writable(end - 1));
    // The value written earlier shows that the upper page was kept, not dropped and committed
    // afresh.
    EXPECT_EQ(1, end[-1]);
    EXPECT_TRUE(Inaccessible(end - 2 * page));
    m->release(r);
    EXPECT_FALSE(OsQueryPageAccess(start).mapped);
}

TEST(VirtMemMan, PartialPagesStayCommittedWhileTheyHoldCommittedBytes)
{
    PixVirtMemMan* m = PlatformDefaultVirtMemMan();
    const size_t page = m->pageSize();
    VirtMemRegion r = m->reserve(nullptr, 4 * page, false);
    ASSERT_NE(nullptr, r.base);
    char* base = static_cast<char*>(r.base);
    r = m->setCommitted(r, 3 * page);
    base[page + 10] = 42;
    // With 4096-byte pages 4196 bytes remain, so the dropped range starts at offset 8192 and only
    // the third page goes.
    r = m->setCommitted(r, page + 100);  // the second page still holds committed bytes
    EXPECT_EQ(page + 100, r.committedSize);
    EXPECT_TRUE(Writable(base + page));
    EXPECT_EQ(42, base[page + 10]);
    EXPECT_TRUE(Inaccessible(base + 2 * page));
    m->release(r);
}

TEST(VirtMemMan, RefusesCommitBeyondReservation)
{
    PixVirtMemMan* m = PlatformDefaultVirtMemMan();
    const size_t page = m->pageSize();
    VirtMemRegion r = m->reserve(nullptr, page + 1, false);  // rounded to two pages
    ASSERT_NE(nullptr, r.base);
    EXPECT_EQ(2 * page, r.reservedSize);
    // Three pages exceed the two reserved, so the call returns before any page's access changes,
    // and r remains valid for release.
    const VirtMemRegion same = m->setCommitted(r, 3 * page);
    EXPECT_EQ(0u, same.committedSize);
    EXPECT_TRUE(Inaccessible(r.base));
    m->release(r);
}

TEST(VirtMemMan, ReserveAtAnOccupiedHintFails)
{
    PixVirtMemMan* m = PlatformDefaultVirtMemMan();
    const size_t page = m->pageSize();
    VirtMemRegion first = m->reserve(nullptr, 2 * page, false);
    ASSERT_NE(nullptr, first.base);
    // The hint is binding: an occupied address gives a failed region, not a range placed
    // elsewhere.
    const VirtMemRegion second = m->reserve(first.base, page, false);
    EXPECT_EQ(nullptr, second.base);
    EXPECT_EQ(0u, second.reservedSize);
    m->release(first);
    // The local copy still holds the old base after release, which serves as the hint; this relies
    // on nothing else in the process mapping that address in between.
    const VirtMemRegion third = m->reserve(first.base, page, false);  // free again
    EXPECT_EQ(first.base, third.base);
    m->release(third);
}

}  // namespace
