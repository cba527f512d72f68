/*
 * Checks TimedToidList against a clock that moves only when a test changes clock.now, so expiry
 * needs no waiting. The fixture connects the list to that clock and to a log of expired ids; a
 * test then adds ids with lifetimes, moves the clock and compares membership, remaining time and
 * the log. Expired entries are cleared and reported during later calls such as members(),
 * isMember() or removeOldToids(), not at the moment they run out.
 */
#include "ZamtaCore/TimedToidList.h"

#include "VirtualClock.h"

#include "TimeApi/PiTimeClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

class ExpiryLog : public PixTimedToidListUser
{
public:
    void onToidExpired(u64 id) override { ids.push_back(id); }
    std::vector<u64> ids;
};

class TimedToidListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        list.setTimeClock(&clock);
        list.setBuckets(16);
        list.setUser(&log);
    }
    // The clock and the log are declared before the list because members are destroyed in reverse
    // order: the list, which was given pointers to both, goes first.
    VirtualClock clock;
    ExpiryLog log;
    TimedToidList list;
};

TEST_F(TimedToidListTest, NegativeLifetimeNeverExpires)
{
    list.addToid(7, -1.0);
    clock.now += 1e9;
    double remaining = 0;
    EXPECT_TRUE(list.isMember(7, &remaining));
    // A permanent entry gives back -1.0 as its remaining time, not a value that counts down.
    EXPECT_EQ(-1.0, remaining);
    EXPECT_EQ(1u, list.members());
    EXPECT_EQ(7u, list.nthMember(0, &remaining));
    EXPECT_EQ(-1.0, remaining);
    EXPECT_TRUE(log.ids.empty());
}

TEST_F(TimedToidListTest, RemainingTimeFollowsTheClock)
{
    list.addToid(0xAABBCCDD00112233ull, 10.0);
    double remaining = 0;
    ASSERT_TRUE(list.isMember(0xAABBCCDD00112233ull, &remaining));
    EXPECT_DOUBLE_EQ(10.0, remaining);
    clock.now += 4.0;
    ASSERT_TRUE(list.isMember(0xAABBCCDD00112233ull, &remaining));
    EXPECT_DOUBLE_EQ(6.0, remaining);
    // Ids that share a 32-bit half are different ids.
    EXPECT_FALSE(list.isMember(0xAABBCCDD00000000ull));
    EXPECT_FALSE(list.isMember(0x0000000000112233ull));
    EXPECT_TRUE(list.isMember(0xAABBCCDD00112233ull, nullptr));
}

TEST_F(TimedToidListTest, AddingAnIdAgainOnlyChangesItsExpiry)
{
    list.addToid(5, 10.0);
    list.addToid(5, 100.0);
    EXPECT_EQ(1u, list.members());
    // The second add replaced the first expiry, so 100 - 50 = 50 remains; under the first lifetime
    // of 10 the id would be gone by now.
    clock.now += 50.0;
    double remaining = 0;
    EXPECT_TRUE(list.isMember(5, &remaining));
    EXPECT_DOUBLE_EQ(50.0, remaining);
    list.addToid(5, -1.0);
    clock.now += 1000.0;
    EXPECT_TRUE(list.isMember(5, &remaining));
    EXPECT_EQ(-1.0, remaining);
}

TEST_F(TimedToidListTest, AllExpiredEntriesAreReportedOnceAndCleared)
{
    // 1, 17 and 33 are equal modulo the 16 buckets, and the all-ones id must work like any other.
    const u64 ids[] = {1, 2, 3, 17, 33, 0xFFFFFFFFFFFFFFFFull};
    for (u64 id : ids)
        list.addToid(id, 5.0);
    list.addToid(99, 50.0);
    clock.now += 6.0;
    // This call clears and reports the six expired ids; the repeat below must add nothing to the
    // log.
    EXPECT_EQ(1u, list.members());
    std::vector<u64> reported = log.ids;
    // Sorted first, so the test does not depend on the order of the reports.
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(std::vector<u64>(std::begin(ids), std::end(ids)), reported);
    EXPECT_EQ(1u, list.members());
    EXPECT_EQ(6u, log.ids.size());
    clock.now += 100.0;
    EXPECT_EQ(0u, list.members());
    EXPECT_EQ(7u, log.ids.size());
    EXPECT_EQ(99u, log.ids.back());
}

TEST_F(TimedToidListTest, ExpiryIsStrictlyBeforeNow)
{
    list.addToid(1, 5.0);
    clock.now += 5.0;  // expiry == now: still a member
    EXPECT_TRUE(list.isMember(1));
    clock.now += 0.001;
    EXPECT_FALSE(list.isMember(1));
    EXPECT_EQ(std::vector<u64>{1}, log.ids);
}

TEST_F(TimedToidListTest, NthMemberDoesNotClearExpiredEntries)
{
    list.addToid(1, 5.0);
    list.addToid(2, -1.0);
    ASSERT_EQ(2u, list.members());
    clock.now += 10.0;
    double remaining[2] = {0, 0};
    const u64 a = list.nthMember(0, &remaining[0]);
    const u64 b = list.nthMember(1, &remaining[1]);
    EXPECT_TRUE(log.ids.empty());
    // The test accepts either order of the two members, so it looks for id 1 before reading its
    // time: 5 - 10 = -5.
    const double expired = a == 1 ? remaining[0] : remaining[1];
    EXPECT_DOUBLE_EQ(-5.0, expired);
    EXPECT_EQ(3u, a + b);
    list.removeOldToids();
    EXPECT_EQ(std::vector<u64>{1}, log.ids);
    EXPECT_EQ(1u, list.members());
}

TEST_F(TimedToidListTest, RemoveAndRemoveAll)
{
    for (u64 id = 1; id <= 40; ++id)
        list.addToid(id, 10.0);
    list.removeToid(20);
    list.removeToid(1000);  // absent: nothing
    EXPECT_EQ(39u, list.members());
    EXPECT_FALSE(list.isMember(20));
    list.removeAllToids();
    EXPECT_EQ(0u, list.members());
    clock.now += 100.0;
    list.removeOldToids();
    // Ids taken out by hand are not reported, not even once their lifetime of 10 has passed.
    EXPECT_TRUE(log.ids.empty());
}

TEST_F(TimedToidListTest, WithoutAUserExpiredEntriesAreStillCleared)
{
    list.setUser(nullptr);
    list.addToid(3, 1.0);
    clock.now += 2.0;
    EXPECT_EQ(0u, list.members());
}

}  // namespace
