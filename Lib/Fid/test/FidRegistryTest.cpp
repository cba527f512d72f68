// The termination registry, the termination watch, the suspend notifier and the reference counter.
#include "FidTestSupport.h"

#include "Fid/PoxFidRefCounter.h"
#include "Os/OsMemory.h"
#include "ZamtaCore/Lock.h"

#include <memory>
#include <thread>

namespace {

struct CountingWatcher final : PixFidTerminationNotify
{
    void fidTerminated(unsigned fidId, void*) override { told.push_back(fidId); }
    std::vector<unsigned> told;
};

TEST(FidRegistry, SystemAndLazyIdsGiveNoRegistration)
{
    StdFidImpl* m = Manager();
    CountingWatcher w;
    EXPECT_EQ(m->addFidNotify(0, &w), nullptr);
    EXPECT_EQ(m->addFidNotify(1, &w), nullptr);
    int local = 0;
    EXPECT_EQ(m->addObjectNotify(&local, &w), nullptr);
    m->removeNotify(nullptr);
}

TEST(FidRegistry, ArenaAddressesHoldEveryDomainObjectAndNothingRegistersOutside)
{
    StdFidImpl* m = Manager();
    const FidAddressRange range = FidArenaAddresses();
    ASSERT_TRUE(range.known());
    TestDomain d(u"arena");
    int local = 0;
    std::unique_ptr<int> onHeap(new int(0));
    const char* first = reinterpret_cast<const char*>(range.first);
    const char* end = reinterpret_cast<const char*>(range.end);
    struct Case
    {
        const void* address;
        bool inside;
    };
    const Case cases[] = {
        {d.object, true}, {first, true}, {end - 1, true}, {end, false},
        {first - 1, false}, {&local, false}, {onHeap.get(), false}, {nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(range.contains(c.address), c.inside);
        EXPECT_EQ(m->isFidAddress(c.address), c.inside);
        if (!c.inside) {
            CountingWatcher w;
            EXPECT_EQ(m->addObjectNotify(c.address, &w), nullptr);
        }
    }
    // The range stays as it is while domains come and go.
    m->terminateFid(d.id);
    TestDomain later(u"later");
    EXPECT_TRUE(FidArenaAddresses().contains(later.object));
    EXPECT_EQ(FidArenaAddresses().first, range.first);
    EXPECT_EQ(FidArenaAddresses().end, range.end);
}

TEST(FidRegistry, RemovedWatcherIsNotTold)
{
    StdFidImpl* m = Manager();
    TestDomain d(u"removed");
    CountingWatcher kept;
    CountingWatcher removed;
    m->addObjectNotify(d.object, &kept);
    void* handle = m->addFidNotify(d.id, &removed);
    m->removeNotify(handle);
    m->terminateFid(d.id);
    EXPECT_EQ(kept.told, std::vector<unsigned>{d.id});
    EXPECT_TRUE(removed.told.empty());
}

TEST(FidRegistry, WatcherLivingInADeadDomainIsDropped)
{
    StdFidImpl* m = Manager();
    TestDomain home(u"home");
    TestDomain watched(u"watched");
    auto* w = new (m->allocateIn(home.id, sizeof(CountingWatcher))) CountingWatcher;
    m->addFidNotify(watched.id, w);
    m->terminateFid(home.id);
    // Calling the watcher now would touch the released range and end the terminating code.
    TestLogCapture log;
    m->terminateFid(watched.id);
    EXPECT_FALSE(log.hasPrefix(u"catch while telling"));
    EXPECT_FALSE(m->isValidFid(watched.id));
}

TEST(FidRegistry, FaultInsideTheRegistryReleasesItsLock)
{
    StdFidImpl* m = Manager();
    TestDomain clumsy(u"clumsy");
    TestDomain watched(u"watched");
    TestLogCapture log;
    ScriptedDialogs dialogs;
    const unsigned holds = LockHoldsOfThread();
    // No registration lives at the fault page: the registry faults on it while holding its lock.
    EXPECT_FALSE(FidGuardedCall(clumsy.object, [] { DefaultFidTerminationNotifier()->removeNotify(OsFaultPage()); }));
    EXPECT_FALSE(m->isValidFid(clumsy.id));
    EXPECT_EQ(LockHoldsOfThread(), holds);

    // Another thread finds the lock free...
    bool free = false;
    std::thread other([&] {
        free = m->registryLock().tryHold();
        if (free)
            m->registryLock().release();
    });
    other.join();
    EXPECT_TRUE(free);
    // ...and the registry works as before.
    CountingWatcher w;
    ASSERT_NE(m->addFidNotify(watched.id, &w), nullptr);
    m->terminateFid(watched.id);
    EXPECT_EQ(w.told, std::vector<unsigned>{watched.id});
}

TEST(FidRegistry, NodesAreRecycled)
{
    StdFidImpl* m = Manager();
    TestDomain d(u"recycled");
    CountingWatcher w;
    void* first = m->addFidNotify(d.id, &w);
    m->removeNotify(first);
    void* second = m->addFidNotify(d.id, &w);
    EXPECT_EQ(first, second);
    m->removeNotify(second);
}

// --- Termination watch ----------------------------------------------------------------------

struct WatchTarget final : FidTerminationWatch::Context
{
    void onWatchedFidTerminated() override { ++calls; }
    int calls = 0;
};

TEST(FidTerminationWatch, CallsBackOnceWhenTheTargetsDomainDies)
{
    StdFidImpl* m = Manager();
    TestDomain d(u"target");
    WatchTarget context;
    FidTerminationWatch watch;
    watch.setContext(&context);
    watch.watch(d.object);
    EXPECT_NE(watch.handle(), nullptr);
    m->terminateFid(d.id);
    EXPECT_EQ(context.calls, 1);
    EXPECT_EQ(watch.handle(), nullptr);
    watch.watch(nullptr);  // holds nothing: the notifier is not touched
    EXPECT_EQ(watch.watched(), nullptr);
    EXPECT_EQ(context.calls, 1);
}

TEST(FidTerminationWatch, CustomCallbackAndRewatching)
{
    StdFidImpl* m = Manager();
    TestDomain a(u"a");
    TestDomain b(u"b");
    static const void* seen;
    static unsigned activeInCallback;
    seen = nullptr;
    activeInCallback = 0;
    FidTerminationWatch watch;
    watch.setCallback([](FidTerminationWatch*, const void* watched) {
        seen = watched;
        activeInCallback = FidActiveFidId();
    });
    watch.watch(a.object);
    watch.watch(b.object);  // the watch of a ends
    m->terminateFid(a.id);
    EXPECT_EQ(seen, nullptr);
    m->terminateFid(b.id);
    EXPECT_EQ(seen, b.object);
    EXPECT_EQ(activeInCallback, 1u);  // the watch lives in the system domain
}

// --- Suspend notifier -----------------------------------------------------------------------

struct Listener final : PixFidSystemSuspendListener
{
    void onSystemSuspend() override { events += "S"; }
    void onSystemResume() override { events += "R"; }
    std::string events;
};

TEST(FidSystemSuspendNotifier, TellsTheListenerSetAtEachEnd)
{
    StdFidImpl* m = Manager();
    Listener listener;
    {
        FidSystemSuspendNotifier notifier;  // no listener yet
        m->setSystemSuspendListener(&listener);
        FidSystemSuspendNotifier copy(notifier);
        copy = notifier;
        EXPECT_EQ(listener.events, "");
    }
    EXPECT_EQ(listener.events, "RR");
    EXPECT_EQ(m->systemSuspendListener(), &listener);
    m->setSystemSuspendListener(nullptr);
}

// --- Reference counter ----------------------------------------------------------------------

struct Owner final : PixFidRefCounterOwner
{
    void onNoFidRefs() override { events.push_back(0); }
    void onFidRefsTerminated(unsigned fidId) override { events.push_back(fidId); }
    std::vector<unsigned> events;
};

class FidRefCounterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Manager();
        counter = NewFidRefCounter();
        counter->setOwner(&owner);
    }
    void TearDown() override { counter->deleteMe(); }
    Owner owner;
    PoxFidRefCounter* counter = nullptr;
};

TEST_F(FidRefCounterTest, CountsPerDomainAndKeepsTheLatestTag)
{
    TestDomain d(u"holder");
    counter->addRef(d.id, StringId(u"a"));
    counter->addRef(d.id, StringId(u"a"));
    counter->release(d.id);
    EXPECT_EQ(counter->totalRefs(), 1);
    unsigned fid = 0;
    StringId tag;
    counter->nthRef(0, &fid, &tag);
    EXPECT_EQ(fid, d.id);
    EXPECT_EQ(tag, StringId(u"a"));
    EXPECT_TRUE(owner.events.empty());
    counter->addRef(d.id, StringId(u"b"));
    counter->nthRef(1, &fid, &tag);
    EXPECT_EQ(tag, StringId(u"b"));
    counter->release(d.id);
    counter->release(d.id);
    EXPECT_EQ(owner.events, std::vector<unsigned>{0});
    EXPECT_EQ(counter->totalRefs(), 0);
}

TEST_F(FidRefCounterTest, SystemReferencesNeedNoRegistration)
{
    TestDomain d(u"user");
    counter->addRef(1, StringId(u"sys"));
    counter->addRef(d.id, StringId(u"usr"));
    EXPECT_EQ(counter->totalRefs(), 2);
    EXPECT_EQ(counter->userFidRefs(), 1);
    counter->release(d.id);
    EXPECT_EQ(counter->userFidRefs(), 0);
    counter->release(1);
    EXPECT_EQ(owner.events, std::vector<unsigned>{0});
    // A lazy id gives no registration and counts nothing.
    counter->addRef(0, StringId(u"none"));
    EXPECT_EQ(counter->totalRefs(), 0);
}

TEST_F(FidRefCounterTest, DyingDomainDropsItsReferences)
{
    StdFidImpl* m = Manager();
    TestDomain d(u"dies");
    counter->addRef(d.id, StringId(u"x"));
    counter->addRef(d.id, StringId(u"x"));
    m->terminateFid(d.id);
    EXPECT_EQ(owner.events, (std::vector<unsigned>{d.id, 0}));
    EXPECT_EQ(counter->totalRefs(), 0);
}

TEST_F(FidRefCounterTest, ReleaseOfAnUnknownDomainChangesNothing)
{
    counter->release(9);
    EXPECT_EQ(counter->totalRefs(), 0);
    EXPECT_TRUE(owner.events.empty());
}

TEST_F(FidRefCounterTest, NthRefWalksCountsFromTheHead)
{
    TestDomain a(u"four");
    TestDomain b(u"seven");
    counter->addRef(b.id, StringId(u"b"));
    counter->addRef(a.id, StringId(u"a"));
    counter->addRef(a.id, StringId(u"a"));  // head: a (count 2), then b (count 1)
    const unsigned expected[] = {a.id, a.id, b.id, 0};
    for (unsigned i = 0; i < 4; ++i) {
        unsigned fid = 99;
        counter->nthRef(i, &fid, nullptr);
        EXPECT_EQ(fid, expected[i]) << i;
    }
    StringId tag(u"left");
    unsigned fid = 99;
    counter->nthRef(3, &fid, &tag);
    EXPECT_EQ(tag, StringId());
    counter->release(a.id);
    counter->release(a.id);
    counter->release(b.id);
}

TEST(FidRefCounter, DeleteMeWithReferencesDropsItsRegistrations)
{
    StdFidImpl* m = Manager();
    TestDomain d(u"outlives");
    PoxFidRefCounter* counter = NewFidRefCounter();
    Owner owner;
    counter->setOwner(&owner);
    counter->addRef(d.id, StringId(u"kept"));
    counter->deleteMe();
    // The domain's death no longer reaches the freed counter.
    TestLogCapture log;
    m->terminateFid(d.id);
    EXPECT_FALSE(log.hasPrefix(u"catch while telling"));
    EXPECT_TRUE(owner.events.empty());
}

}  // namespace
