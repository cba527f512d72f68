// Allocation inside domains through the tracked heap: the domain stores and their routing.
#include "FidTestSupport.h"

#include "NoProcessStoreScope.h"

#include "Fid/FidFiberState.h"
#include "ZamtaCore/Heap.h"

#include <atomic>
#include <thread>

namespace {

class FidStoreTest : public FidStoreFixture
{
};

struct Thing
{
    int values[8];
};

// Ends a domain from another thread on end(). The thread starts with the ender, before the domain
// is entered, so that nothing of the thread lives in the domain's range.
class DomainEnder
{
public:
    DomainEnder(StdFidImpl* manager, unsigned id)
        : thread_([this, manager, id] {
              while (!go_.load())
                  std::this_thread::yield();
              manager->terminateFid(id);
          })
    {
    }
    ~DomainEnder() { end(); }

    void end()
    {
        go_.store(true);
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::atomic<bool> go_{false};
    std::thread thread_;
};

TEST_F(FidStoreTest, NewInsideADomainLandsInItsRange)
{
    TestDomain d(u"allocator");
    void* token = FidPushEntry(d.id);
    Thing* thing = ZAMTA_NEW(Thing);
    auto* bytes = static_cast<char*>(ZAMTA_MALLOC(100));
    FidPopEntry(token);
    EXPECT_EQ(manager->fidIdFromAddress(thing), d.id);
    EXPECT_EQ(manager->fidIdFromAddress(bytes), d.id);
    HeapBlockHeader* header = HeapHeaderOf(thing);
    EXPECT_EQ(header->owner, manager->storeFor(d.id));
    EXPECT_EQ(header->magic, HeapMagicStore);
    EXPECT_EQ(header->size, sizeof(Thing));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(thing) % 16, 0u);
    // In the system domain, the process store makes the block.
    Thing* system = ZAMTA_NEW(Thing);
    EXPECT_EQ(manager->fidIdFromAddress(system), 1u);
    delete system;
    delete thing;
    ZAMTA_FREE(bytes);
    EXPECT_EQ(header->magic, HeapMagicReleased);
}

TEST_F(FidStoreTest, FreesRouteByTheOwnerWord)
{
    TestDomain five(u"five");
    TestDomain nine(u"nine");
    void* token = FidPushEntry(nine.id);
    Thing* fromNine = ZAMTA_NEW(Thing);
    FidPopEntry(token);
    FidHeapStats before;
    manager->record(nine.id).heap.stats(&before);
    // Freed while five is active: goes back to nine's heap.
    token = FidPushEntry(five.id);
    delete fromNine;
    FidPopEntry(token);
    FidHeapStats after;
    manager->record(nine.id).heap.stats(&after);
    EXPECT_LT(after.words[FidHeapStatsInUse], before.words[FidHeapStatsInUse]);
    // A plain block given to a domain store goes back whole to the C library.
    SetDefaultStore(nullptr);
    Thing* plain = ZAMTA_NEW(Thing);
    SetDefaultStore(PlatformDefaultStore());
    EXPECT_EQ(HeapHeaderOf(plain)->owner, nullptr);
    manager->storeFor(five.id)->free(plain);
}

TEST_F(FidStoreTest, CorruptHeaderEndsTheDomain)
{
    TestDomain d(u"corrupt");
    bool completed = FidGuardedCall(d.object, [&] {
        Thing* t = ZAMTA_NEW(Thing);
        HeapHeaderOf(t)->magic = 0x12345678;
        delete t;
    });
    EXPECT_FALSE(completed);
    EXPECT_FALSE(manager->isValidFid(d.id));
}

TEST_F(FidStoreTest, NewBeyondTheDomainsSpaceEndsIt)
{
    TestDomain d(u"greedy");
    TestLogCapture log;
    int blocks = 0;
    EXPECT_FALSE(FidGuardedCall(d.object, [&] {
        for (;;) {
            (void)ZAMTA_NEW_ARRAY(char, 10000);
            ++blocks;
        }
    }));
    EXPECT_GE(blocks, 10);
    EXPECT_LE(blocks, 13);
    EXPECT_TRUE(log.has(U16("Fid " + std::to_string(d.id) + " is out of space\n"), 3));
    EXPECT_FALSE(manager->isValidFid(d.id));
}

TEST_F(FidStoreTest, DefaultStoreForADomain)
{
    TestDomain d(u"current");
    manager->setDefaultStoreForFid(d.id);
    EXPECT_EQ(DefaultStore(), manager->storeFor(d.id));
    manager->setDefaultStoreForFid(1);
    EXPECT_EQ(DefaultStore(), PlatformDefaultStore());
    // A domain that is gone allocates from the process store.
    manager->terminateFid(d.id);
    EXPECT_EQ(manager->storeFor(d.id), PlatformDefaultStore());
}

TEST_F(FidStoreTest, AllocationFollowsALoadedDomainStack)
{
    TestDomain d(u"fiber");
    delete ZAMTA_NEW(Thing);  // the system domain's store is looked up and kept
    FidThreadState own;
    FidSaveThreadState(&own);
    FidThreadState other;
    other.stack = FidNewFiberStack();
    FidLoadThreadState(other);
    void* token = FidPushEntry(d.id);
    Thing* inDomain = ZAMTA_NEW(Thing);
    // Back on the thread's own stack, whose top is the system domain, with the domain still
    // pushed on the other stack.
    FidLoadThreadState(own);
    Thing* inSystem = ZAMTA_NEW(Thing);
    EXPECT_EQ(manager->fidIdFromAddress(inDomain), d.id);
    EXPECT_EQ(HeapHeaderOf(inSystem)->owner, PlatformDefaultStore());
    FidLoadThreadState(other);
    Thing* again = ZAMTA_NEW(Thing);
    EXPECT_EQ(manager->fidIdFromAddress(again), d.id);
    FidPopEntry(token);
    FidLoadThreadState(own);
    delete again;
    delete inSystem;
    delete inDomain;
    FidDeleteFiberStack(other.stack);
}

TEST_F(FidStoreTest, DomainEndedByAnotherThreadWhileActive)
{
    TestDomain d(u"ended elsewhere");
    DomainEnder ender(manager, d.id);
    void* token = FidPushEntry(d.id);
    Thing* before = ZAMTA_NEW(Thing);
    const unsigned beforeId = manager->fidIdFromAddress(before);
    ender.end();
    // Still active here: its blocks now come from the process store, as in any ended domain.
    Thing* after = ZAMTA_NEW(Thing);
    FidPopEntry(token);
    EXPECT_EQ(beforeId, d.id);  // before's memory went with the domain's range
    EXPECT_EQ(HeapHeaderOf(after)->owner, PlatformDefaultStore());
    EXPECT_EQ(manager->fidIdFromAddress(after), 1u);
    delete after;
}

// Before the kernel has loaded no process store can be made: the system domain then has no store
// (a thread set to it has no current store), and allocations that would reach the process store,
// from the system domain or from a domain that ended, are plain blocks.
TEST_F(FidStoreTest, WithoutAProcessStoreTheSystemDomainAndEndedDomainsGivePlainBlocks)
{
    auto expectPlain = [](void* data, size_t size) {
        const HeapBlockHeader* header = HeapHeaderOf(data);
        EXPECT_EQ(nullptr, header->owner);
        EXPECT_EQ(0xdeadbeefu, header->magic);
        EXPECT_EQ(size, header->size);
    };
    TestDomain d(u"ends without a process store");
    // Entering and leaving a domain has the system domain's store looked up again.
    TestDomain passing(u"entered and left");
    auto lookUpAgain = [&] { FidPopEntry(FidPushEntry(passing.id)); };
    {
        NoProcessStoreScope none;
        EXPECT_EQ(nullptr, manager->storeFor(FidIdSystem));
        EXPECT_EQ(nullptr, manager->storeFor(FidIdCount));

        PixStore* const current = DefaultStore();
        lookUpAgain();
        Thing* inSystem = ZAMTA_NEW(Thing);
        expectPlain(inSystem, sizeof(Thing));
        EXPECT_EQ(current, DefaultStore());
        delete inSystem;

        manager->setDefaultStoreForFid(FidIdSystem);
        EXPECT_EQ(nullptr, DefaultStore());
        SetDefaultStore(current);

        // The domain ends while it is active on this thread.
        DomainEnder ender(manager, d.id);
        void* token = FidPushEntry(d.id);
        Thing* before = ZAMTA_NEW(Thing);
        EXPECT_EQ(manager->fidIdFromAddress(before), d.id);
        ender.end();
        Thing* after = ZAMTA_NEW(Thing);
        FidPopEntry(token);
        expectPlain(after, sizeof(Thing));
        delete after;
    }
    // The process store is back: the system domain allocates from it again.
    lookUpAgain();
    Thing* inSystem = ZAMTA_NEW(Thing);
    EXPECT_EQ(HeapHeaderOf(inSystem)->owner, PlatformDefaultStore());
    EXPECT_EQ(manager->storeFor(FidIdSystem), PlatformDefaultStore());
    delete inSystem;
}

}  // namespace
