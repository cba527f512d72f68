/*
 * Exercises the directory through its public interfaces, with a hashing environment behind it:
 * placing and moving entries, sphere queries, user data, replaced walks, the entry's own interface
 * and the return to the unconfigured state. The fixture configures the directory before it
 * operates, and deletes it before the environment it uses. Most query checks drain the iterator
 * into a set, so they do not depend on the order of the answers.
 */
#include "DobDir/DobDir.h"

#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Zamta/InterfaceStringId.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

namespace {

// Below 256, so the i + 1 pattern used later gives each byte a different nonzero value.
constexpr u32 DataSize = 20;

class DobDirTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FidEnableFidsInThread();
        store = NewHashingEnvironment();
        made = NewDobDir();
        made->setEnvironment(store->environment());
        made->setUserDataSize(DataSize);
        // Comes after both setters, since starting hands the environment to the database and
        // entries take their user-data size when made.
        made->setRunMode(RunModeOperating);
        dir = made->directory();
    }
    void TearDown() override
    {
        made->deleteMe();
        store->deleteMe();
    }
    // Drains the iterator and ends it, so the next query starts with nothing running. A set hides
    // repeated keys; a test that cares about repeats has to collect into a vector.
    std::set<u64> keys(PixDobDirIterator* it)
    {
        std::set<u64> seen;
        for (u64 k = it->next(); k != 0; k = it->next())
            seen.insert(k);
        it->end();
        return seen;
    }

    PoxHashingEnvironment* store = nullptr;
    DobDir* made = nullptr;
    PixDobDir* dir = nullptr;
};

TEST_F(DobDirTest, UpdateMakesAnEntryOnceAndThenMovesIt)
{
    EXPECT_EQ(dir->userDataSize(), DataSize);
    EXPECT_EQ(dir->update(7, Triple(10, 0, 0), 2.0), 0);
    EXPECT_EQ(dir->count(), 1u);
    Triple at;
    double radius = 0;
    const u8* data = nullptr;
    ASSERT_EQ(dir->lookup(7, &at, &radius, &data), 0);
    EXPECT_EQ(at.x(), 10.0);
    EXPECT_EQ(radius, 2.0);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(std::all_of(data, data + DataSize, [](u8 b) { return b == 0; }));

    EXPECT_EQ(dir->update(7, Triple(-50, 5, 0), 1.0), 0);
    EXPECT_EQ(dir->count(), 1u);
    ASSERT_EQ(dir->lookup(7, &at, &radius, nullptr), 0);
    EXPECT_EQ(at.x(), -50.0);
    // The entry is found where it went, not where it was.
    EXPECT_EQ(keys(dir->startQuery(Triple(-50, 5, 0), 0.0)), std::set<u64>{7});
    // The old sphere, radius 2 around this very point, would have been met. The new one is about
    // 60 away with radius 1, so an empty answer shows that the old placement is gone.
    EXPECT_TRUE(keys(dir->startQuery(Triple(10, 0, 0), 0.5)).empty());
    // Placed once: a query that holds it answers its key once.
    std::vector<u64> answered;
    PixDobDirIterator* it = dir->startQuery(Triple(-50, 5, 0), 100.0);
    for (u64 k = it->next(); k != 0; k = it->next())
        answered.push_back(k);
    it->end();
    EXPECT_EQ(answered, std::vector<u64>{7});
}

TEST_F(DobDirTest, TheTableOfEdgeCases)
{
    // Along the x axis the three spheres cover -5 to 5, 3 to 13 and 99 to 101, so only the first
    // two overlap, between 3 and 5.
    dir->update(1, Triple(0, 0, 0), 5.0);
    dir->update(2, Triple(8, 0, 0), 5.0);
    dir->update(3, Triple(100, 0, 0), 1.0);
    struct Case
    {
        const char* what;
        Triple point;
        double radius;
        std::set<u64> expected;
    };
    // The fourth case is the tight one: 60 plus 39.5 reaches 99.5, just past the near edge of
    // entry 3 at 99, while 60 minus 39.5 is 20.5 and stays clear of entry 2, which ends at 13.
    const Case cases[] = {
        {"a point inside two spheres", Triple(4, 0, 0), 0.0, {1, 2}},
        {"a point inside one sphere", Triple(-4, 0, 0), 0.0, {1}},
        {"a point in none", Triple(50, 0, 0), 0.0, {}},
        {"a sphere reaching the far entry only", Triple(60, 0, 0), 39.5, {3}},
        {"a sphere holding all", Triple(50, 0, 0), 200.0, {1, 2, 3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keys(dir->startQuery(c.point, c.radius)), c.expected) << c.what;

    // Unknown keys: remove and lookup answer 1 and change nothing.
    EXPECT_EQ(dir->remove(99), 1);
    EXPECT_EQ(dir->lookup(99, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(dir->count(), 3u);
    // A lookup without outputs only tells whether the key exists.
    EXPECT_EQ(dir->lookup(2, nullptr, nullptr, nullptr), 0);

    // Removing takes the entry out of the database too.
    EXPECT_EQ(dir->remove(1), 0);
    EXPECT_EQ(dir->count(), 2u);
    EXPECT_EQ(keys(dir->startQuery(Triple(4, 0, 0), 0.0)), std::set<u64>{2});
    // Removing key 1 moved entry 3 into its slot, so the walk now gives 3 before 2; comparing sets
    // accepts that.
    EXPECT_EQ(keys(dir->startAll()), (std::set<u64>{2, 3}));
    dir->removeAll();
    EXPECT_EQ(dir->count(), 0u);
    EXPECT_TRUE(keys(dir->startQuery(Triple(50, 0, 0), 200.0)).empty());
    // An empty table ends the walk on the first call.
    EXPECT_EQ(dir->startAll()->next(), 0u);
}

TEST_F(DobDirTest, UserDataIsCopiedIntoExistingEntriesOnly)
{
    std::array<u8, DataSize> bytes{};
    for (u32 i = 0; i < DataSize; ++i)
        bytes[i] = static_cast<u8>(i + 1);
    // A key without an entry makes nothing.
    EXPECT_EQ(dir->setUserData(5, bytes.data()), DataSize);
    EXPECT_EQ(dir->count(), 0u);
    EXPECT_EQ(dir->lookup(5, nullptr, nullptr, nullptr), 1);

    dir->update(5, Triple(1, 2, 3), 1.0);
    // The same value came back for the missing key, so only the lookup below tells whether the
    // bytes were stored.
    EXPECT_EQ(dir->setUserData(5, bytes.data()), DataSize);
    const u8* data = nullptr;
    ASSERT_EQ(dir->lookup(5, nullptr, nullptr, &data), 0);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), data));
    // Moving keeps the data.
    dir->update(5, Triple(4, 5, 6), 1.0);
    ASSERT_EQ(dir->lookup(5, nullptr, nullptr, &data), 0);
    // The last byte was written as 19 + 1, which equals DataSize, so this also shows that the copy
    // reached the end.
    EXPECT_EQ(data[DataSize - 1], DataSize);
}

TEST_F(DobDirTest, StartingAWalkEndsTheRunningOne)
{
    // Keys start at 1 because next answers 0 for the end.
    for (u64 k = 1; k <= 5; ++k)
        dir->update(k, Triple(double(k), 0, 0), 0.5);
    PixDobDirIterator* it = dir->startQuery(Triple(0, 0, 0), 100.0);
    // Takes one key and leaves the query unfinished, so that startAll has a running query to end.
    EXPECT_NE(it->next(), 0u);
    // The walk of all entries replaces the query and starts from the first.
    it = dir->startAll();
    std::set<u64> seen;
    for (u64 k = it->next(); k != 0; k = it->next())
        seen.insert(k);
    EXPECT_EQ(seen, (std::set<u64>{1, 2, 3, 4, 5}));
    // A finished walk keeps answering 0 and does not wrap round to the first entry.
    EXPECT_EQ(it->next(), 0u);
    // A query replaces the walk.
    it = dir->startAll();
    it->next();
    // The neighbours end at 2.5 and begin at 3.5, so the point 3 lies in one sphere only.
    EXPECT_EQ(keys(dir->startQuery(Triple(3, 0, 0), 0.0)), std::set<u64>{3});
    // After end, next answers 0.
    it = dir->startQuery(Triple(0, 0, 0), 100.0);
    it->end();
    EXPECT_EQ(it->next(), 0u);
}

TEST_F(DobDirTest, AnEntryAnswersItsOwnInterfaceAndItsKey)
{
    // Wider than 32 bits, so a key cut short anywhere on the way would show.
    dir->update(0x1234567890ull, Triple(0, 0, 0), 1.0);
    PixDobDirIterator* it = dir->startAll();
    EXPECT_EQ(it->next(), 0x1234567890ull);
    it->end();
    // Made outside any directory: the answers below need only the entry's own fields and its
    // interface name.
    DobDirDobInfo info;
    info.key = 42;
    const StringId name = InterfaceStringIdFromTypeInfo(typeid(DobDirDobInfo));
    EXPECT_EQ(info.presenceQueryInterface(name, 0), &info);
    EXPECT_EQ(info.presenceQueryInterface(name, -1), &info);
    EXPECT_EQ(info.presenceQueryInterface(name, 1), nullptr);
    EXPECT_EQ(info.presenceQueryInterface(StringId(u"Other"), 0), nullptr);
    EXPECT_EQ(info.presenceDoid(), 42u);
    Triple p;
    double r;
    // The entry does not override this call, so the answer of 1 comes from the base class.
    EXPECT_EQ(info.presencePositionAt(0, &p, &r), 1);
}

// Builds its own objects because it has to see the size before configuration and then leave
// operating itself.
TEST(DobDirLifecycle, LeavingOperatingClearsTheTable)
{
    FidEnableFidsInThread();
    PoxHashingEnvironment* store = NewHashingEnvironment();
    DobDir* made = NewDobDir();
    EXPECT_EQ(made->userDataSize(), 0u);
    made->setEnvironment(store->environment());
    made->setUserDataSize(4);
    made->setRunMode(RunModeOperating);
    made->directory()->update(1, Triple(0, 0, 0), 1.0);
    made->setRunMode(RunModeReboot);
    EXPECT_EQ(made->directory()->count(), 0u);
    // Stopping alone only ends a running walk; a size back at 0 shows that clearConfiguredState
    // ran as well.
    EXPECT_EQ(made->userDataSize(), 0u);
    made->deleteMe();
    store->deleteMe();
}

}  // namespace
