// The termination registry, the termination watch and the suspend notifier.
#include "FidTestSupport.h"

#include "Os/OsMemory.h"
#include "ZamtaCore/Lock.h"

#include <memory>
#include <thread>

namespace {

// Keeps the ids in the order they were told, so comparing with a one-element vector proves both
// the right domain and a single call.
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
    // A stack address belongs to the system domain, so watching it is refused just like ids 0 and
    // 1.
    EXPECT_EQ(m->addObjectNotify(&local, &w), nullptr);
    // Null is what a refused registration returns, so removing it has to be harmless.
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
    // The range is half-open: first and end - 1 are inside, first - 1 and end are not. Stack, C++
    // heap and null stand for addresses that have nothing to do with the arena.
    const Case cases[] = {
        {d.object, true}, {first, true}, {end - 1, true}, {end, false},
        {first - 1, false}, {&local, false}, {onHeap.get(), false}, {nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(range.contains(c.address), c.inside);
        EXPECT_EQ(m->isFidAddress(c.address), c.inside);
        // Registration is tried for outside addresses alone; they must give null rather than a
        // handle.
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
    // One watcher registers through an object's address and the other through the id; both end up
    // on the same domain, so removing one must leave the other in place.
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
    // Built in home's own memory and not deleted: its storage goes away with that domain.
    auto* w = new (m->allocateIn(home.id, sizeof(CountingWatcher))) CountingWatcher;
    m->addFidNotify(watched.id, w);
    // The order matters: home has to be gone while watched still lives, so that the registration
    // outlasts the memory of its watcher.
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
    // Taken as a base, because the check below is that the count is unchanged, not that it is
    // zero.
    const unsigned holds = LockHoldsOfThread();
    // No registration lives at the fault page: the registry faults on it while holding its lock.
    EXPECT_FALSE(FidGuardedCall(clumsy.object, [] { DefaultFidTerminationNotifier()->removeNotify(OsFaultPage()); }));
    // The fault is charged to the domain the guarded call ran in, clumsy, and ends it; watched is
    // untouched and is used further down.
    EXPECT_FALSE(m->isValidFid(clumsy.id));
    EXPECT_EQ(LockHoldsOfThread(), holds);

    // Another thread finds the lock free...
    bool free = false;
    // The variable is written by the other thread and read after join(), so it needs no atomic.
    std::thread other([&] {
        // Trying, not waiting, turns a lock that is still held into a failed check instead of a
        // hanging test.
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
    // A removed node is the next one handed out. A handle is therefore worthless after
    // removeNotify(): kept and used again, it could name somebody else's registration.
    EXPECT_EQ(first, second);
    m->removeNotify(second);
}

// --- Termination watch ----------------------------------------------------------------------

struct WatchTarget final : FidTerminationWatch::Context
{
    void onWatchedFidTerminated() override { ++calls; }
    int calls = 0;
};

// The registration is used up by the callback: the handle is null afterwards, and watching null
// later neither calls back nor leaves anything watched.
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
    // Static because the callback is a lambda without captures and can reach no locals. Statics
    // outlive a run of the test, hence the reset before use.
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
    // Domain a has ended by now; a value here would mean that the second watch() left the first
    // registration behind.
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

// Making a notifier tells of a suspend and destroying it tells of a resume, each to the listener
// set at that moment.
TEST(FidSystemSuspendNotifier, TellsTheListenerSetAtEachEnd)
{
    StdFidImpl* m = Manager();
    Listener listener;
    {
        FidSystemSuspendNotifier notifier;  // no listener yet
        m->setSystemSuspendListener(&listener);
        FidSystemSuspendNotifier copy(notifier);
        copy = notifier;
        // The first notifier was made before there was a listener, and neither copying nor
        // assigning counts as a suspend.
        EXPECT_EQ(listener.events, "");
    }
    // Two notifiers end here, and each reports its resume, although the listener heard no suspend
    // from either.
    EXPECT_EQ(listener.events, "RR");
    EXPECT_EQ(m->systemSuspendListener(), &listener);
    // The listener is a local of this test, so the manager must let go of it before it is
    // destroyed.
    m->setSystemSuspendListener(nullptr);
}

}  // namespace
