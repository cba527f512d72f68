// The per-thread domain stack: pushes, pops, lazy entries and the active domain.
#include "FidTestSupport.h"

#include <thread>

namespace {

TEST(FidStack, NewThreadStartsInTheSystemDomain)
{
    Manager();
    unsigned active = 0;
    unsigned depth = 0;
    // Starts as true so that the check fails if the thread never stores its answer.
    bool had = true;
    std::thread t([&] {
        had = FidThreadHasFids();
        EXPECT_EQ(FidActiveFidId(), 1u);  // no stack yet: system
        FidEnableFidsInThread();
        active = FidActiveFidId();
        depth = FidStackDepth();
    });
    t.join();
    EXPECT_FALSE(had);
    EXPECT_EQ(active, 1u);
    // Enabling puts one entry for the system domain at the bottom, so an enabled thread starts at
    // depth 1, not 0.
    EXPECT_EQ(depth, 1u);
}

TEST(FidStack, EntriesNameTheActiveDomain)
{
    TestDomain a(u"a");
    TestDomain b(u"b");
    const unsigned before = FidStackDepth();
    void* t1 = FidPushEntry(a.object);
    EXPECT_EQ(FidActiveFidId(), a.id);
    void* t2 = FidPushEntryInner(b.object);
    EXPECT_EQ(FidActiveFidId(), b.id);
    // The token of b's entry leads to the domain that was active below it, here a.
    EXPECT_EQ(FidCallingEntryFidId(t2), a.id);
    void* t3 = FidPushSystemInner();
    EXPECT_EQ(FidActiveFidId(), 1u);
    EXPECT_TRUE(Manager()->isSystemFidActive());
    void* t4 = FidPushEntry(a.id);
    EXPECT_EQ(FidActiveFidId(), a.id);
    EXPECT_FALSE(FidIsInPushFid());
    EXPECT_EQ(FidStackDepth(), before + 4);
    EXPECT_EQ(t1, t4);  // the token is the thread's stack
    // Pops run in the reverse order of the pushes, with or without a token. After three of them
    // the entry for a, pushed first, is on top again.
    FidPopEntry(t4);
    FidPopEntry(t3);
    FidPopEntry();
    EXPECT_EQ(FidActiveFidId(), a.id);
    FidPopEntry(t1);
    EXPECT_EQ(FidStackDepth(), before);
    // An object outside every domain runs in the system domain.
    int local = 0;
    {
        FidObjectScope scope(&local);
        EXPECT_EQ(FidActiveFidId(), 1u);
    }
}

// Checked above an entry given by address and above one given by id, since a try entry without an
// argument has to find its domain from either kind.
TEST(FidStack, TryEntryWithoutObjectTakesTheDomainBelow)
{
    TestDomain d(u"seven");
    void* lazy = FidPushEntry(d.object);
    void* tryToken = FidPushTry();
    EXPECT_EQ(FidActiveFidId(), d.id);
    FidPopTry(tryToken);
    FidPopEntry(lazy);
    // The unsigned argument picks the push by id; 1 is the system domain.
    void* system = FidPushEntry(1u);
    tryToken = FidPushTry();
    EXPECT_EQ(FidActiveFidId(), 1u);
    FidPopTry(tryToken);
    FidPopEntry(system);
}

TEST(FidStack, TryEntriesOfObjectsAndIds)
{
    TestDomain d(u"tries");
    void* t = FidPushTry(d.object);
    EXPECT_EQ(FidActiveFidId(), d.id);
    FidPopTry(t);
    t = FidPushTry(d.id);
    EXPECT_EQ(FidActiveFidId(), d.id);
    FidPopTry(t);
}

TEST(FidStack, ResolvingAllLazyEntriesLogsTheCount)
{
    TestDomain d(u"lazy");
    TestLogCapture log;
    // Read before the push, so the expected count is one higher: a stack of depth 1 logs 2
    // entries.
    const unsigned depth = FidStackDepth();
    void* t = FidPushEntryInner(d.object);
    FidResolveAllLazyFids();
    const std::string expected = "FidResolveAllLazyFids() on " + std::to_string(depth + 1) + " Fid stack entries\n";
    EXPECT_TRUE(log.has(std::u16string(expected.begin(), expected.end()), 4));
    // Once resolved, the entry keeps its domain even after the domain ends.
    Manager()->terminateFid(d.id);
    // The id was stored when the entry was resolved, so it is still reported although no such
    // domain lives any more.
    EXPECT_EQ(FidActiveFidId(), d.id);
    FidPopEntry(t);
}

TEST(FidStack, ThreadsHaveTheirOwnStacks)
{
    TestDomain d(u"threads");
    void* t = FidPushEntry(d.object);
    unsigned seen = 0;
    std::thread other([&] {
        FidEnableFidsInThread();
        seen = FidActiveFidId();
    });
    // The other thread runs to its end while d is still pushed here; a shared stack would have
    // shown it d's id instead of 1.
    other.join();
    EXPECT_EQ(seen, 1u);
    EXPECT_EQ(FidActiveFidId(), d.id);
    FidPopEntry(t);
}

}  // namespace
