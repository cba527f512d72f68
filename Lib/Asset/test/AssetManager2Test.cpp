/*
 * Runs the second asset manager's budget passes by hand against a virtual clock, an in-memory file
 * system and a loader that records its callbacks. The fixture wires these into one manager; add()
 * stores a file, tells the loader its size and starts an asset, and passAfter() moves the clock
 * and runs one pass that loads or purges. Results are read from asset states, the loader's lists,
 * the read log and captured log lines. The name and lifetime tests build their own manager
 * instead.
 */
#include "Asset/PoAssetManager2.h"
#include "AssetTestSupport.h"
#include "MemFileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Owns the manager and the assets made by add(). The queue, file system and loader are members, so
// they outlive the destructor body, where the assets and then the manager are released while all
// they point to still exists.
class AssetManager2Test : public ::testing::Test
{
protected:
    AssetManager2Test()
    {
        manager = NewAssetManager2();
        manager->setEventQueue(vq.queue());
        manager->setFileSystem(&fs);
        manager->setMaxMemory(1000000);
        manager->setRunMode(3);
    }
    ~AssetManager2Test() override
    {
        for (PiAsset2* a : owned)
            a->deleteMe();
        manager->deleteMe();
    }

    // Returns a started asset that is not loaded yet; loading waits for a pass. With file set to
    // false nothing is stored, so the later read ends as a hard error. The fixture deletes the
    // asset unless disown() is called.
    PiAsset2* add(const std::u16string& name, int bytes, bool file = true)
    {
        if (file)
            fs.putFile(u"/" + name, std::string(static_cast<size_t>(bytes), 'x'));
        loader.sizes[name] = bytes;
        PiAsset2* a = manager->newAsset();
        EXPECT_EQ(a->setName(name.c_str()), static_cast<int>(name.size()));
        a->setLoader(&loader);
        a->start();
        owned.push_back(a);
        return a;
    }
    // The test frees the asset itself.
    void disown(PiAsset2* a) { owned.erase(std::remove(owned.begin(), owned.end(), a), owned.end()); }
    // Counts attempts, not successes: a missing file adds an entry too, which the retry tests
    // depend on.
    int reads(const std::u16string& name) const
    {
        return static_cast<int>(std::count(fs.reads().begin(), fs.reads().end(), name));
    }
    // One pass per step of the virtual clock.
    void passAfter(double seconds)
    {
        vq.advance(seconds);
        manager->budgetPass();
    }

    VirtualQueue vq;
    MemFileSystem fs;
    RecordingLoader loader;
    PoAssetManager2* manager;
    std::vector<PiAsset2*> owned;  // made by add, freed with the fixture
};

TEST_F(AssetManager2Test, BudgetKeepsTheFirstAssetAndPurgesTheRest)
{
    // Each start puts the asset at the head, so the list is c, b, a.
    PiAsset2* a = add(u"a", 600);
    PiAsset2* b = add(u"b", 600);
    PiAsset2* c = add(u"c", 600);
    // c takes 600 of the 1000; b would bring the sum to 1200 and a to 1800, so both are pushed out
    // before they are read.
    manager->setMaxMemory(1000);
    TestLogCapture log{u"Asset"};
    passAfter(0.1);
    EXPECT_EQ(c->actualState(), AssetStateLoaded);
    EXPECT_EQ(b->actualState(), AssetStatePurged);
    EXPECT_EQ(a->actualState(), AssetStatePurged);
    EXPECT_EQ(reads(u"/b") + reads(u"/a"), 0);
    EXPECT_EQ(b->timeWaited(), 0.0);
    // Nothing loaded was purged: no warning.
    EXPECT_EQ(log.count(u"Assets Sizes Exceed Pool Size!"), 0);

    // With room for all three every one loads; a lowered limit purges at once, newest-loaded first
    // in the list.
    manager->setMaxMemory(5000);
    // Being pushed out set the waits of a and b to zero, so room alone is not enough: five steps
    // of 0.2 s carry them through the interval.
    for (int i = 0; i < 5; ++i)
        passAfter(0.2);
    ASSERT_EQ(a->actualState(), AssetStateLoaded);
    ASSERT_EQ(b->actualState(), AssetStateLoaded);
    loader.purged.clear();
    EXPECT_EQ(manager->setMaxMemory(1000), 5000);
    EXPECT_EQ(loader.purged.size(), 2u);
    int loadedCount = 0;
    for (PiAsset2* x : {a, b, c})
        loadedCount += x->actualState() == AssetStateLoaded ? 1 : 0;
    EXPECT_EQ(loadedCount, 1);
    EXPECT_EQ(log.count(u"Assets Sizes Exceed Pool Size!"), 2);
    // The sum keeps growing past assets that are purged: 600 + 600 gives 1200 at the second asset
    // and the third makes it 1800, so each purge logs its own total.
    EXPECT_EQ(log.count(u"we want 1200 in memory and are only allowed 1000"), 1);
    EXPECT_EQ(log.count(u"we want 1800 in memory and are only allowed 1000"), 1);
}

TEST_F(AssetManager2Test, NonPurgableBytesShrinkTheBudget)
{
    PiAsset2* a = add(u"a", 400);
    loader.fixed[u"a"] = 700;
    manager->setMaxMemory(1000);
    passAfter(0.1);
    EXPECT_EQ(a->actualState(), AssetStatePurged);
    // With 700 fixed bytes just 300 were left for the 400 of a. Now exactly 400 are left, and a
    // total equal to the limit fits, so the pass adds 0.1 s to the wait instead of resetting it.
    loader.fixed[u"a"] = 600;
    passAfter(0.1);
    EXPECT_EQ(a->actualState(), AssetStatePurged); // pushed out: waits again
    EXPECT_NEAR(a->timeWaited(), 0.1, 1e-9);
}

TEST_F(AssetManager2Test, WaitIntervalIsCountedInStepsOfAtMostMaxTimeStep)
{
    PiAsset2* a = add(u"a", 600);
    PiAsset2* b = add(u"b", 600);
    manager->setMaxMemory(1000);
    passAfter(0.1);
    ASSERT_EQ(b->actualState(), AssetStateLoaded);
    ASSERT_EQ(a->actualState(), AssetStatePurged);
    manager->setMaxMemory(2000); // raising does not run a pass
    EXPECT_EQ(a->actualState(), AssetStatePurged);
    // Long gaps between passes still add at most 0.2 s each.
    for (int i = 1; i <= 4; ++i) {
        // The clock jumps 30 s but the wait grows by 0.2 s: it stands at 0.8 after the fourth
        // pass, still short of the interval, and the fifth pass brings the load.
        passAfter(30.0);
        EXPECT_NEAR(a->timeWaited(), 0.2 * i, 1e-9);
        EXPECT_EQ(a->actualState(), AssetStatePurged) << "pass " << i;
    }
    passAfter(30.0);
    EXPECT_EQ(a->actualState(), AssetStateLoaded);
    EXPECT_EQ(reads(u"/a"), 1);
}

TEST_F(AssetManager2Test, FailedReadsAreRetriedAfterTheirWait)
{
    struct Case
    {
        TfsResult result;
        double retry;
        int notFound;
    };
    // A missing file is a hard error with a 100 s wait and an assetNotFound callback; a soft error
    // waits 10 s and gives no such callback, just a log line.
    for (const Case& c : {Case{TfsResultHardError, 100.0, 1}, Case{TfsResultSoftError, 10.0, 0}}) {
        std::u16string name = c.result == TfsResultHardError ? u"gone" : u"busy";
        if (c.result != TfsResultHardError)
            fs.failReads(u"/" + name, c.result, u"server busy");
        TestLogCapture log{u"Asset"};
        loader.notFound.clear();
        PiAsset2* a = add(name, 100, c.result != TfsResultHardError);
        passAfter(0.1);
        ASSERT_EQ(a->actualState(), AssetStateClosedWithError);
        EXPECT_EQ(a->retryWait(), c.retry);
        EXPECT_EQ(static_cast<int>(loader.notFound.size()), c.notFound);
        EXPECT_EQ(log.count(u"Asset not found: " + name), c.notFound);
        EXPECT_EQ(log.count(u"Asset2 Soft Error: server busy."), 1 - c.notFound);
        double start = vq.clock.time();
        int passes = 0;
        // A retry shows up as a second read. At 0.2 s a pass that takes about 500 passes for 100 s
        // and 50 for 10 s; the cap of 2000 ends the loop if no retry comes.
        while (reads(u"/" + name) < 2 && passes < 2000) {
            passAfter(0.2);
            ++passes;
        }
        double waited = vq.clock.time() - start;
        EXPECT_GE(waited, c.retry - 1e-6);
        EXPECT_LE(waited, c.retry + 0.2 + 1e-6);
        // Must come before deleteMe(), or the fixture would delete the asset a second time.
        disown(a);
        a->deleteMe();
    }
    EXPECT_EQ(fs.openFiles(), 0);
}

TEST_F(AssetManager2Test, AssetDeletedInsideAssetLoadedIsFreedAfterTheCallback)
{
    PiAsset2* doomed = nullptr;
    // Captures doomed by reference because it is assigned later. The deletion happens while the
    // manager is still inside its own call to the loader.
    loader.onLoaded = [&](PiAsset* asset) {
        if (asset == doomed)
            asset->deleteMe();
    };
    PiAsset2* keep = add(u"keep", 10);
    doomed = add(u"doomed", 20);
    disown(doomed);
    EXPECT_EQ(manager->assetCount(), 2);
    passAfter(0.1);
    EXPECT_EQ(manager->assetCount(), 1);
    EXPECT_EQ(keep->actualState(), AssetStateLoaded);
    EXPECT_EQ(loader.bytes[u"doomed"], 20);
    EXPECT_TRUE(loader.purged.empty());
    EXPECT_EQ(fs.openFiles(), 0);
    // Later passes no longer see it (a freed asset would trip the sanitizers here).
    passAfter(0.2);
    manager->printStats();
}

TEST_F(AssetManager2Test, RefusedDataLeavesTheAssetPurged)
{
    // The loader records the name, then returns 1 without deleting the chain, so a refusal leaves
    // the data with the caller.
    loader.refuse = true;
    PiAsset2* a = add(u"a", 10);
    passAfter(0.1);
    EXPECT_EQ(a->actualState(), AssetStatePurged);
    EXPECT_EQ(loader.loaded.size(), 1u);
}

TEST_F(AssetManager2Test, PurgeAllThenReloadTickReloadsAllButErrors)
{
    PiAsset2* a = add(u"a", 10);
    PiAsset2* b = add(u"b", 10);
    PiAsset2* gone = add(u"gone", 10, false);
    passAfter(0.1);
    ASSERT_EQ(a->actualState(), AssetStateLoaded);
    ASSERT_EQ(gone->actualState(), AssetStateClosedWithError);

    manager->reloadTick(); // less than 10 s since the start and no purgeAll: nothing
    EXPECT_EQ(reads(u"/a"), 1);

    manager->purgeAll();
    EXPECT_EQ(a->actualState(), AssetStatePurged);
    EXPECT_EQ(b->actualState(), AssetStatePurged);
    // purgeAll() marks the wait as already served, unlike a budget purge, which sets it to zero;
    // that lets the next tick load at once.
    EXPECT_EQ(a->timeWaited(), manager->waitInterval());
    EXPECT_EQ(loader.purged.size(), 2u);
    manager->reloadTick();
    EXPECT_EQ(a->actualState(), AssetStateLoaded);
    EXPECT_EQ(b->actualState(), AssetStateLoaded);
    EXPECT_EQ(reads(u"/gone"), 1);
    manager->reloadTick(); // the purge was answered once
    EXPECT_EQ(reads(u"/a"), 2);

    // Past 10 s the tick also tries assets in error, here well before their 100 s retry is due.
    vq.advance(10.5);
    manager->reloadTick();
    EXPECT_EQ(reads(u"/gone"), 2);
    EXPECT_EQ(reads(u"/a"), 2); // loaded assets stay as they are
}

TEST_F(AssetManager2Test, DirectLoadAsksTheLoaderWithoutAFile)
{
    loader.sizes[u"d"] = 5;
    PiAsset2* d = manager->newAsset();
    d->setName(u"d");
    d->setLoader(&loader);
    d->setDirectLoad(true);
    d->start();
    passAfter(0.1);
    EXPECT_EQ(d->actualState(), AssetStateLoaded);
    EXPECT_EQ(fs.reads().size(), 0u);
    d->deleteMe();
    EXPECT_EQ(loader.purged.size(), 1u);
}

TEST(AssetName, NamesThatLeaveTheResourcesAreRefused)
{
    PoAssetManager2* m = NewAssetManager2();
    PiAsset2* a = m->newAsset();
    struct Case
    {
        const char16_t* name;
        bool ok;
    };
    // Backslashes separate parts just as slashes do, and a/../../b is refused because it climbs
    // one level above its start. Two dots inside a part, as in dots..name.png, are ordinary
    // characters.
    for (const Case& c : {Case{u"Textures/wall.png", true}, Case{u"../secret", false}, Case{u"/etc/passwd", false},
                          Case{u"a/../../b", false}, Case{u"a\\..\\..\\b", false}, Case{u"", false},
                          Case{u"C:/x", false}, Case{u"dots..name.png", true}}) {
        int r = a->setName(c.name);
        if (c.ok) {
            EXPECT_EQ(r, static_cast<int>(std::u16string(c.name).size()));
            EXPECT_EQ(std::u16string(a->name()), c.name);
        } else {
            EXPECT_EQ(r, -1);
        }
    }
    EXPECT_EQ(std::u16string(a->name()), u"dots..name.png");
    a->deleteMe();
    m->deleteMe();
}

} // namespace

namespace {

// Assets belong to their owner: one deleted after its manager is gone is freed safely.
TEST(AssetManager2Lifetime, AssetsOutliveTheirManager)
{
    VirtualQueue vq;
    MemFileSystem fs;
    RecordingLoader loader;
    fs.putFile(u"/a.bin", "aaaa");
    loader.sizes[u"a.bin"] = 4;
    loader.sizes[u"b.bin"] = 4;
    PoAssetManager2* m = NewAssetManager2();
    m->setEventQueue(vq.queue());
    m->setFileSystem(&fs);
    m->setMaxMemory(100);
    m->setRunMode(3);
    PiAsset2* started = m->newAsset();
    started->setName(u"a.bin");
    started->setLoader(&loader);
    started->start();
    vq.advance(11.0);
    m->reloadTick();
    ASSERT_EQ(started->actualState(), AssetStateLoaded);
    PiAsset2* idle = m->newAsset();
    idle->setName(u"b.bin");
    m->deleteMe();
    // Started after the manager went, an asset reads nothing.
    idle->setLoader(&loader);
    idle->start();
    EXPECT_EQ(idle->actualState(), AssetStatePurged);
    size_t reads = fs.reads().size();
    started->deleteMe();
    idle->deleteMe();
    EXPECT_EQ(fs.reads().size(), reads);
    // a.bin was loaded and is purged once; b.bin never received data, so no purge is reported for
    // it.
    EXPECT_EQ(loader.purged, std::vector<std::u16string>{u"a.bin"});
}

} // namespace
