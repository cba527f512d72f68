// The non-purgable manager with an environment and fault-isolation domains: the hourly
// statistics on the world clock, name pairs through the local file system, and the fids that
// references belong to and that the work runs in.
#include "Asset/PoxBinaryAssetLoader.h"
#include "Asset/PoxNonPurgableAssetManager.h"
#include "AssetTestSupport.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "MemFileSystem.h"
#include "TestWobClock.h"
#include "ZamtaCore/Heap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

// Notes which fid is active during each conversion, so a test can tell whose domain the manager's
// work ran in.
class FidRecordingLoader final : public PiNonPurgableAssetLoader
{
public:
    int convertChain(PoTbufChain* chain, const WChar*, void** data, u32* length) override
    {
        // Growing this vector allocates in whatever domain is active; the fid test reserves room
        // beforehand for that reason.
        convertFids.push_back(FidActiveFidId());
        *length = chain->chainLength();
        *data = std::malloc(*length + 1);
        chain->copyChainData(0, *data, *length);
        TbufChainDelete(chain, __FILE__, __LINE__);
        return 0;
    }
    void freeData(void* data, u32) override { std::free(data); }
    std::vector<unsigned> convertFids;
};

// Creates and names a domain under the system scope and returns its id. The domain lasts until
// EndDomain, whatever scope the caller is in.
unsigned NewDomain(const WChar* name)
{
    StdFidImpl* m = FidProcessManager();
    FidSystemScope system;
    unsigned id = m->newFid(0x20001);
    m->setFidName(id, name);
    return id;
}

// Ending a domain drops the asset references its fid holds, which the tests below use in place of
// releaseAsset.
void EndDomain(unsigned id)
{
    FidSystemScope system;
    FidProcessManager()->terminateFid(id);
}

// Runs fn with the domain pushed.
template <class F>
auto InDomain(unsigned id, F&& fn)
{
    // The destructor pops the domain on every way out of fn, and only after the return value has
    // been produced, so fn's whole call runs inside the domain.
    struct Scope
    {
        explicit Scope(unsigned id) : token(FidPushEntry(id)) {}
        ~Scope() { FidPopEntry(token); }
        void* token;
    } scope(id);
    return fn();
}

// Pads on the left and does not cut: "NPAM" at width 23 gets 19 spaces in front, while a text of
// 23 or more comes back unchanged.
std::u16string Pad(const std::u16string& text, size_t width)
{
    return text.size() >= width ? text : std::u16string(width - text.size(), u' ') + text;
}

// to_string yields ASCII digits and perhaps a minus sign, so widening char by char is enough.
std::u16string Num(long long n)
{
    std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// Builds the exact statistics line the manager is expected to log, so a change of column width or
// wording fails the test.
std::u16string StatsLine(const std::u16string& name, const std::u16string& table, long long bytes, int items,
                         int empty)
{
    // For NPAM, Referenced, 5, 2, 1 the name fills 23 columns, the bytes 9 and the items 4, and
    // the line ends in "2 items 1 mt". The last number has no padding.
    return u"Npam:" + Pad(name, 23) + u":" + table + u" - " + Pad(Num(bytes), 9) + u" totalBytes " +
           Pad(Num(items), 4) + u" items " + Num(empty) + u" mt";
}

// Adds a hashing environment to the virtual queue and file systems. The manager is not made in the
// constructor, because tests first put a clock or a local file system into the environment, or
// choose the domain to create it in.
class NonPurgableEnvTest : public ::testing::Test
{
protected:
    NonPurgableEnvTest()
    {
        FidEnableFidsInThread();
        henv = NewHashingEnvironment();
        env = henv->environment();
    }
    ~NonPurgableEnvTest() override
    {
        // The manager was given the environment, so it goes before the environment does.
        if (m != nullptr)
            m->deleteMe();
        henv->deleteMe();
        EXPECT_EQ(fs.openFiles(), 0);
        EXPECT_EQ(local.openFiles(), 0);
    }
    void make(const WChar* name = nullptr)
    {
        m = NewNonPurgableAssetManager();
        configure(name);
    }
    // Kept apart from make() so that a test can create the manager inside another domain and still
    // set it up the same way.
    void configure(const WChar* name)
    {
        m->setEventQueue(vq.queue());
        m->setFileSystem(&fs);
        m->setRoot(u"Resources/", false);
        m->setAssetLoader(&loader);
        // Without the extension check no list is needed, and no extension message gets into the
        // captured log.
        m->setCheckExtensions(false);
        m->setEnvironment(env);
        if (name != nullptr)
            m->setName(name);
        m->setRunMode(RunModeOperating);
    }

    PoxHashingEnvironment* henv;
    PixEnvironment* env;
    VirtualQueue vq;
    // The manager sees this clock only in a test that stores it in the environment.
    TestWobClock world;
    MemFileSystem fs;
    // Stands for the local file system once a test passes it to SetLocalFileSystem; until then the
    // manager reads from fs.
    MemFileSystem local;
    FidRecordingLoader loader;
    PoxNonPurgableAssetManager* m = nullptr;
};

TEST_F(NonPurgableEnvTest, StatisticsAtMostOncePerHourOfTheWorldClock)
{
    // The name to set and the name the line shows; with no name set the manager shows NPAM.
    struct Case
    {
        const WChar* name;
        std::u16string shown;
    };
    // The world clock counts steps, 30 to the second.
    const auto at = [&](double seconds) { world.currentStepNumber = static_cast<s64>(seconds * 30); };
    // At 30 steps a second, 1,000 seconds become step 30,000 and one hour becomes step 108,000.
    for (const Case& c : {Case{nullptr, u"NPAM"}, Case{u"Sounds", u"Sounds"}}) {
        env->setVariable(WobClockEnvName, static_cast<WobClock*>(&world), true);
        at(1000.0);
        make(c.name);
        fs.putFile(u"/Resources/a.bin", "12345");
        TestLogCapture log{u"Asset"};
        unsigned fid = FidActiveFidId();
        NonPurgableAsset* a = m->getAsset(u"a.bin", fid);
        m->getAsset(u"missing.bin", fid);
        EXPECT_EQ(log.count(u"Npam:"), 0);  // less than an hour since time 0

        // Exactly one hour is enough: the next request logs one line for each of the two tables.
        at(3600.0);
        m->getAsset(u"a.bin", fid);
        ASSERT_EQ(log.count(u"Npam:"), 2);
        // a.bin and missing.bin are both referenced; the failed one has no bytes, so it counts as
        // an item and as empty.
        EXPECT_EQ(log.count(StatsLine(c.shown, u"Referenced", 5, 2, 1)), 1);
        EXPECT_EQ(log.count(StatsLine(c.shown, u"Unreferncd", 0, 0, 0)), 1);

        // One second short of the next hour. a.bin was requested twice, so two releases are needed
        // to move it to the cache, and the request for missing.bin gives the manager its chance to
        // log.
        at(3600.0 + 3599.0);
        a->releaseAsset(fid);
        a->releaseAsset(fid);
        m->getAsset(u"missing.bin", fid);
        EXPECT_EQ(log.count(u"Npam:"), 2);

        // Two hours: two more lines, now with missing.bin alone among the referenced and the 5
        // bytes of a.bin among the unreferenced. Repeated references to missing.bin still make one
        // item.
        at(7200.0);
        m->getAsset(u"missing.bin", fid);
        EXPECT_EQ(log.count(u"Npam:"), 4);
        EXPECT_EQ(log.count(StatsLine(c.shown, u"Referenced", 0, 1, 1)), 1);
        EXPECT_EQ(log.count(StatsLine(c.shown, u"Unreferncd", 5, 1, 0)), 1);
        for (const auto& line : log.lines) {
            if (line.message.compare(0, 5, u"Npam:") == 0) {
                EXPECT_EQ(line.priority, 4);
            }
        }
        // The next case needs a fresh manager, both for its name and for the time of its last
        // statistics.
        m->deleteMe();
        m = nullptr;
    }
    EXPECT_EQ(world.positionQueries, 0) << "the clock is read as a step clock";
}

// The environment is set but holds no clock, so even the first request logs no statistics.
TEST_F(NonPurgableEnvTest, NoStatisticsWithoutAWorldClock)
{
    make();
    TestLogCapture log{u"Asset"};
    m->getAsset(u"a.bin", FidActiveFidId());
    EXPECT_EQ(log.count(u"Npam:"), 0);
}

// Both file systems hold first.bin with different content, so the bytes show which one was read.
TEST_F(NonPurgableEnvTest, PairFirstIsReadThroughTheLocalFileSystem)
{
    SetLocalFileSystem(env, &local);
    make();
    local.putFile(u"/Resources/first.bin", "local");
    fs.putFile(u"/Resources/first.bin", "remote");
    fs.putFile(u"/Resources/only-remote.bin", "remote");
    fs.putFile(u"/Resources/second.bin", "two");
    unsigned fid = FidActiveFidId();

    NonPurgableAsset* a = m->getAssetPair(u"first.bin", u"second.bin", fid);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::u16string(a->name()), u"first.bin");
    u32 n = 0;
    // The five bytes "local" and the empty read list of fs together prove where the first name
    // came from.
    EXPECT_EQ(std::string(static_cast<const char*>(a->data(&n)), 5), "local");
    EXPECT_TRUE(fs.reads().empty());

    // A first name the local file system lacks falls back to the second, read the ordinary way.
    NonPurgableAsset* b = m->getAssetPair(u"only-remote.bin", u"second.bin", fid);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::u16string(b->name()), u"second.bin");
    EXPECT_EQ(fs.reads(), std::vector<std::u16string>{u"/Resources/second.bin"});
    // Both pairs are decided, one for its first name and one for its second, so none is pending
    // while both are remembered.
    EXPECT_EQ(m->pendingPairCount(), 0);
    EXPECT_EQ(m->pairCount(), 2);
    EXPECT_EQ(m->findAsset(u"only-remote.bin")->references(), 0);
}

TEST_F(NonPurgableEnvTest, PairWithoutLocalFileSystemUsesTheManagersOwn)
{
    make();
    fs.putFile(u"/Resources/first.bin", "remote");
    NonPurgableAsset* a = m->getAssetPair(u"first.bin", u"second.bin", FidActiveFidId());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->state(), NonPurgableAssetLoaded);
    // The first name loads, so second.bin, which does not exist, is not even tried.
    EXPECT_EQ(fs.reads(), std::vector<std::u16string>{u"/Resources/first.bin"});
}

// Covers a pair whose first asset is neither loaded nor failed when the call returns. The callers
// get that first asset, and the manager has to move their references later, when the outcome is
// known.
TEST_F(NonPurgableEnvTest, PendingPairMovesEveryHolderToTheSecondWhenTheFirstFails)
{
    SetLocalFileSystem(env, &local);
    make();
    // A soft error keeps the asset in the loading state for a retry; the hard error set further
    // down is what makes it fail.
    local.failReads(u"/Resources/slow.bin", TfsResultSoftError, u"busy");
    fs.putFile(u"/Resources/second.bin", "two");
    unsigned u = NewDomain(u"holderU");
    unsigned v = NewDomain(u"holderV");
    NonPurgableAsset* first = InDomain(u, [&] { return m->getAssetPair(u"slow.bin", u"second.bin", u); });
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::u16string(first->name()), u"slow.bin");
    EXPECT_EQ(first->state(), NonPurgableAssetLoading);
    EXPECT_EQ(m->pendingPairCount(), 1);
    // A second holder joins the pending pair and gets the same asset, so one pair now carries two
    // references of different fids.
    EXPECT_EQ(InDomain(v, [&] { return m->getAssetPair(u"slow.bin", u"second.bin", v); }), first);
    EXPECT_EQ(first->references(), 2);

    // The retry finds the file missing: both holders now hold the second instead.
    local.failReads(u"/Resources/slow.bin", TfsResultHardError, u"gone");
    // Ten virtual seconds are enough for the retry to run and meet the hard error.
    vq.advance(10.0);
    EXPECT_TRUE(first->failed());
    EXPECT_EQ(first->references(), 0);
    EXPECT_EQ(m->pendingPairCount(), 0);
    NonPurgableAsset* second = m->findAsset(u"second.bin");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->state(), NonPurgableAssetLoaded);
    // Compared as a set, since the order in which the holders are moved is not part of the test.
    std::set<unsigned> holders{second->referenceFid(0), second->referenceFid(1)};
    EXPECT_EQ(holders, (std::set<unsigned>{u, v}));
    // Later calls go straight to the second.
    EXPECT_EQ(m->getAssetPair(u"SLOW.bin", u"second.bin", FidActiveFidId()), second);
    EndDomain(u);
    EndDomain(v);
    // Three references existed: those of u and v, which ended with their domains, and the one
    // taken by the SLOW.bin call.
    EXPECT_EQ(second->references(), 1);
    EXPECT_EQ(m->pairCount(), 1);  // decided pairs are remembered
}

// The read stays at a soft error and the queue is not advanced, so the pair is still undecided
// when its holders go.
TEST_F(NonPurgableEnvTest, UndecidedPairGoesWhenItsHoldersEnd)
{
    SetLocalFileSystem(env, &local);
    make();
    local.failReads(u"/Resources/slow.bin", TfsResultSoftError, u"busy");
    unsigned u = NewDomain(u"holderU");
    unsigned v = NewDomain(u"holderV");
    InDomain(u, [&] { return m->getAssetPair(u"slow.bin", u"other.bin", u); });
    InDomain(v, [&] { return m->getAssetPair(u"slow.bin", u"other.bin", v); });
    EXPECT_EQ(m->pairCount(), 1);
    EndDomain(u);
    EXPECT_EQ(m->pairCount(), 1);
    // v still waits for the outcome, so the end of u alone must not drop the pair.
    EXPECT_EQ(m->pendingPairCount(), 1);
    EndDomain(v);
    EXPECT_EQ(m->pairCount(), 0);
    EXPECT_EQ(m->pendingPairCount(), 0);
    // The first asset lost its holders too and waits in the cache.
    EXPECT_EQ(m->referencedCount(), 0);
    EXPECT_EQ(m->cachedCount(), 1);
    // A new request starts a new pair.
    EXPECT_NE(m->getAssetPair(u"slow.bin", u"other.bin", FidActiveFidId()), nullptr);
    EXPECT_EQ(m->pendingPairCount(), 1);
}

// Separates two owners: the reference belongs to the fid that asked, while the conversion and the
// asset's memory belong to the domain the manager was created in.
TEST_F(NonPurgableEnvTest, ReferencesBelongToTheCallerWorkRunsInTheManagersFid)
{
    // Blocks come from the active domain's heap while the thread has a store.
    struct StoreScope
    {
        StoreScope() : previous(DefaultStore()) { SetDefaultStore(PlatformDefaultStore()); }
        ~StoreScope() { SetDefaultStore(previous); }
        PixStore* previous;
    } store;
    // Allocates the vector's buffer now, outside the manager's domain; otherwise the first
    // push_back during a conversion would take it from that domain's heap.
    loader.convertFids.reserve(8);
    unsigned home = NewDomain(u"managerHome");
    unsigned caller = NewDomain(u"caller");
    // Creating the manager inside home is what makes home its fid; the setup that follows runs
    // outside it.
    m = InDomain(home, [&] { return NewNonPurgableAssetManager(); });
    configure(nullptr);
    EXPECT_EQ(FidManagerFidIdFromAddress(m), home);
    fs.putFile(u"/Resources/a.bin", "abc");

    NonPurgableAsset* a = InDomain(caller, [&] { return m->getAsset(u"a.bin", FidActiveFidId()); });
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->referenceFid(0), caller);
    EXPECT_EQ(loader.convertFids, std::vector<unsigned>{home});
    EXPECT_EQ(FidManagerFidIdFromAddress(a), home);
    // Both pushed domains were popped again, so the test is back in the system fid.
    EXPECT_EQ(FidActiveFidId(), FidIdSystem);

    // The caller's end ends its references: the asset waits in the cache.
    EndDomain(caller);
    EXPECT_EQ(a->references(), 0);
    EXPECT_EQ(m->referencedCount(), 0);
    EXPECT_EQ(m->cachedCount(), 1);
    m->deleteMe();
    m = nullptr;
    // The home domain stays: the test's file system holds blocks made in it.
}

// Records how often it was told, the length it got and the fid that was active at that moment.
struct DomainUser final : PixBinaryResourceUser
{
    void onBinaryResource(BinaryResourceReference*, const void*, u32 length) override
    {
        ++calls;
        lastLength = length;
        fid = FidActiveFidId();
    }
    int calls = 0;
    u32 lastLength = 0;
    unsigned fid = 0;
};

// Follows one user from its request, through delivery in its own domain, to the end of that
// domain.
TEST_F(NonPurgableEnvTest, ResourceUsersAreToldInTheirFidAndLeaveWithIt)
{
    fs.putFile(u"/Resources/r.bin", "data");
    PoxBinaryAssetLoader* owner = NewBinaryResourceLoader();
    owner->setEventQueue(vq.queue());
    owner->setFileSystem(&fs);
    owner->setRoot(u"Resources/");
    owner->setEnvironment(env);
    owner->setRunMode(RunModeOperating);
    PixBinaryResourceLoader* l = owner->resourceLoader();

    unsigned userFid = NewDomain(u"resourceUser");
    // The user lives in its own domain's memory and goes with it, so the test does not delete it
    // and must not read it after EndDomain.
    auto* user = InDomain(userFid, [&] {
        return new (FidProcessManager()->allocateIn(userFid, sizeof(DomainUser))) DomainUser;
    });
    BinaryResourceReference* ref = InDomain(userFid, [&] { return l->newReference(u"r.bin", user); });
    ASSERT_NE(ref, nullptr);
    NonPurgableAsset* asset = owner->manager()->findAsset(u"r.bin");
    ASSERT_NE(asset, nullptr);
    // The loader takes the asset reference for the user's fid, not for its own.
    EXPECT_EQ(asset->referenceFid(0), userFid);
    // The user is told through the event queue, so time has to pass before the call can be
    // counted.
    vq.advance(2.0);
    EXPECT_EQ(user->calls, 1);
    EXPECT_EQ(user->lastLength, 4u);
    EXPECT_EQ(user->fid, userFid);

    // The user's fid ends: its reference goes, and a reload tells nobody.
    EndDomain(userFid);
    EXPECT_EQ(owner->manager()->referencedCount(), 0);
    EXPECT_EQ(owner->manager()->cachedCount(), 1);
    // With the user gone there is nobody to tell, so the reload leaves no pending notice and, two
    // seconds later, an empty queue.
    l->reloadAll();
    EXPECT_EQ(l->pendingCount(), 0);
    vq.advance(2.0);
    EXPECT_TRUE(vq.queue()->isEmpty());
    owner->deleteMe();
}

TEST_F(NonPurgableEnvTest, NewReferenceOutsideTheRootIsRefused)
{
    PoxBinaryAssetLoader* owner = NewBinaryResourceLoader();
    owner->setEventQueue(vq.queue());
    owner->setFileSystem(&fs);
    owner->setRoot(u"Resources/");
    owner->setRunMode(RunModeOperating);
    DomainUser user;
    // Covers a climb out of the root, an absolute path, and a path that first goes down and then
    // climbs further; a null name is refused below as well.
    for (const char16_t* bad : {u"../x.bin", u"/etc/passwd", u"a/../../x.bin"})
        EXPECT_EQ(owner->resourceLoader()->newReference(bad, &user), nullptr);
    EXPECT_EQ(owner->resourceLoader()->newReference(nullptr, &user), nullptr);
    // The names are turned down before the file system is asked for anything.
    EXPECT_TRUE(fs.reads().empty());
    owner->deleteMe();
}

} // namespace
