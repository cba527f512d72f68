/*
 * Drives a non-purgable asset manager over an in-memory file system and a virtual event queue,
 * checking how assets move between the referenced table and the cache. The fixture gives the
 * manager its file system, root, loader and extensions before it starts operating; its destructor
 * deletes the manager first and then checks that no converted block and no open file is left.
 * Tests put files under /Resources/, ask for assets with the active fid and read the manager's
 * counters to see the effect.
 */
#include "Asset/PoxNonPurgableAssetManager.h"
#include "AssetTestSupport.h"
#include "DomainRun.h"
#include "Fid/Fid.h"
#include "MemFileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Hands out malloc copies and counts them in live, so a test can tell whether each converted block
// came back through freeData.
class CopyLoader final : public PiNonPurgableAssetLoader
{
public:
    int convertChain(PoTbufChain* chain, const WChar*, void** data, u32* length) override
    {
        // A refusal returns before the outputs or live are touched, so a freeData call for a
        // refused asset would show up as a count of -1.
        if (refuse)
            return 1;
        *length = chain->chainLength();
        *data = std::malloc(*length + 1);
        // The block is one byte longer than the chain, so even an empty file asks malloc for a
        // non-zero size.
        chain->copyChainData(0, *data, *length);
        // After a successful copy the loader disposes of the chain itself; the bytes live on in
        // the malloc block.
        TbufChainDelete(chain, __FILE__, __LINE__);
        ++live;
        return 0;
    }
    void freeData(void* data, u32) override
    {
        std::free(data);
        --live;
    }
    int live = 0;
    bool refuse = false;
};

class NonPurgableTest : public ::testing::Test
{
protected:
    NonPurgableTest()
    {
        m = NewNonPurgableAssetManager();
        m->setEventQueue(vq.queue());
        m->setFileSystem(&fs);
        m->setRoot(u"Resources/", false);
        m->setAssetLoader(&loader);
        // The upper-case WAV also has to match boom.wav in NamesAreNormalised, so extensions
        // compare without regard to case.
        const WChar* exts[] = {u"bin", u"WAV"};
        m->setExtensions(exts, 2);
        m->setRunMode(RunModeOperating);
        fid = FidActiveFidId();
    }
    ~NonPurgableTest() override
    {
        // A test that deletes the manager itself sets m to null, which keeps it from being deleted
        // twice here.
        if (m != nullptr)
            m->deleteMe();
        EXPECT_EQ(loader.live, 0);
        EXPECT_EQ(fs.openFiles(), 0);
    }
    void put(const std::u16string& name, size_t bytes) { fs.putFile(u"/Resources/" + name, std::string(bytes, 'z')); }

    VirtualQueue vq;
    MemFileSystem fs;
    CopyLoader loader;
    PoxNonPurgableAssetManager* m;
    unsigned fid = 0;
};

TEST_F(NonPurgableTest, ReferencedThenCachedThenEvictedOldestFirst)
{
    m->setCacheLimit(1000);
    NonPurgableAsset* assets[3];
    const char16_t* names[] = {u"a.bin", u"b.bin", u"c.bin"};
    // The three assets total 1,800 bytes against a limit of 1,000, yet all stay loaded: the limit
    // bears on the cache, not on referenced assets.
    for (int i = 0; i < 3; ++i) {
        put(names[i], 600);
        assets[i] = m->getAsset(names[i], fid);
        ASSERT_NE(assets[i], nullptr);
        EXPECT_EQ(assets[i]->state(), NonPurgableAssetLoaded);
    }
    EXPECT_EQ(m->referencedBytes(), 1800u);
    EXPECT_EQ(m->referencedCount(), 3);
    u32 len = 0;
    EXPECT_EQ(std::memcmp(assets[1]->data(&len), std::string(600, 'z').data(), 600), 0);
    EXPECT_EQ(len, 600u);

    // Caching a.bin gives 600 bytes; b.bin makes 1,200, so a.bin goes; c.bin makes 1,200 again, so
    // b.bin goes.
    for (int i = 0; i < 3; ++i) {
        assets[i]->releaseAsset(fid);
        vq.advance(1.0);
    }
    // Each release moved 600 bytes to the cache; past 1,000 the oldest went.
    EXPECT_EQ(m->referencedCount(), 0);
    EXPECT_EQ(m->cachedCount(), 1);
    EXPECT_EQ(m->cachedBytes(), 600u);
    EXPECT_EQ(m->findAsset(u"a.bin"), nullptr);
    EXPECT_EQ(m->findAsset(u"b.bin"), nullptr);
    EXPECT_NE(m->findAsset(u"c.bin"), nullptr);
    // Two of the three blocks went back through freeData on eviction.
    EXPECT_EQ(loader.live, 1);

    // A cached asset comes back to the referenced table without a new read.
    size_t reads = fs.reads().size();
    NonPurgableAsset* c = m->getAsset(u"c.bin", fid);
    EXPECT_EQ(fs.reads().size(), reads);
    EXPECT_EQ(m->referencedBytes(), 600u);
    EXPECT_EQ(m->cachedBytes(), 0u);
    c->releaseAsset(fid);
}

TEST_F(NonPurgableTest, NamesAreNormalised)
{
    put(u"sounds/boom.wav", 10);
    TestLogCapture log{u"Asset"};
    // Backslashes become slashes and letters lower case, which finds the file stored as
    // sounds/boom.wav; givenName() keeps the caller's spelling.
    NonPurgableAsset* a = m->getAsset(u"Sounds\\BOOM.WAV", fid);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::u16string(a->name()), u"sounds/boom.wav");
    EXPECT_EQ(std::u16string(a->givenName()), u"Sounds\\BOOM.WAV");
    EXPECT_EQ(a->state(), NonPurgableAssetLoaded);
    // The normalised spelling leads to the same asset and adds a reference instead of loading a
    // second copy.
    EXPECT_EQ(m->getAsset(u"sounds/boom.wav", fid), a);
    EXPECT_EQ(a->references(), 2);
    EXPECT_EQ(log.count(u"Invalid extension"), 0);
    // A wrong extension is reported and still used.
    put(u"notes.txt", 3);
    NonPurgableAsset* t = m->getAsset(u"notes.txt", fid);
    EXPECT_EQ(log.count(u"Invalid extension on nonpurgable asset: 'notes.txt'"), 1);
    EXPECT_EQ(t->state(), NonPurgableAssetLoaded);
}

TEST_F(NonPurgableTest, NamesLeavingTheRootAreRefused)
{
    // The file exists one level above the root, so a null answer below comes from the name and not
    // from a missing file, which would give a failed asset.
    fs.putFile(u"/secret.bin", "s");
    // The last name goes down into a and then up two levels, which ends one level above the root.
    for (const char16_t* bad : {u"../secret.bin", u"..\\secret.bin", u"/secret.bin", u"a/../../secret.bin"})
        EXPECT_EQ(m->getAsset(bad, fid), nullptr);
    EXPECT_TRUE(fs.reads().empty());
}

TEST_F(NonPurgableTest, PairFallsBackToTheSecondAndRemembersIt)
{
    put(u"one.bin", 5);
    put(u"fallback.bin", 7);
    NonPurgableAsset* first = m->getAssetPair(u"one.bin", u"fallback.bin", fid);
    EXPECT_EQ(std::u16string(first->name()), u"one.bin");

    NonPurgableAsset* second = m->getAssetPair(u"missing.bin", u"fallback.bin", fid);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(std::u16string(second->name()), u"fallback.bin");
    NonPurgableAsset* missing = m->findAsset(u"missing.bin");
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(missing->failed());
    // The caller holds the fallback instead, so no reference stays behind on the asset that
    // failed.
    EXPECT_EQ(missing->references(), 0);

    size_t reads = fs.reads().size();
    // Other letter case still names the same pair, and its known outcome is used without trying
    // the missing file again.
    EXPECT_EQ(m->getAssetPair(u"Missing.bin", u"FALLBACK.bin", fid), second);
    EXPECT_EQ(fs.reads().size(), reads);
    EXPECT_EQ(second->references(), 2);
}

TEST_F(NonPurgableTest, PreloadFillsTheCache)
{
    put(u"pre/a.bin", 4);
    put(u"pre/deep/b.wav", 6);
    put(u"pre/skip.txt", 9);
    m->preloadDirectory(u"pre");
    EXPECT_EQ(m->referencedCount(), 0);
    // The 4 and 6 byte files are cached. Preloading passes over an extension that is not in the
    // list, while getAsset logs it and loads the file.
    EXPECT_EQ(m->cachedCount(), 2);
    EXPECT_EQ(m->cachedBytes(), 10u);
    EXPECT_EQ(m->findAsset(u"pre/skip.txt"), nullptr);
    TestLogCapture log{u"Asset"};
    m->preloadDirectory(u"nowhere");
    EXPECT_EQ(log.count(u"could not find directory for preloading: /Resources/nowhere"), 1);
}

TEST_F(NonPurgableTest, PreloadWalksNestedFoldersOfADiskListingOnce)
{
    // A disk's listing names "." and ".." beside the entries; the walk must not follow them.
    fs.setListDots(true);
    put(u"av/ft0/a.bin", 1);
    put(u"av/ft0/ub/b.bin", 2);
    put(u"av/ft0/ub/deep/c.bin", 3);
    put(u"av/mt0/d.bin", 4);
    put(u"other.bin", 5);
    m->preloadDirectory(u"av/");
    EXPECT_EQ(m->cachedCount(), 4);
    EXPECT_EQ(m->cachedBytes(), 10u);
    EXPECT_NE(m->findAsset(u"av/ft0/ub/deep/c.bin"), nullptr);
    // This file lies beside av, where following ".." would have led.
    EXPECT_EQ(m->findAsset(u"other.bin"), nullptr);
}

TEST_F(NonPurgableTest, VerbosePurgeListsReferencedAndKeepsThem)
{
    put(u"kept.bin", 3);
    put(u"cached.bin", 4);
    NonPurgableAsset* kept = m->getAsset(u"kept.bin", fid);
    m->getAsset(u"cached.bin", fid)->releaseAsset(fid);
    ASSERT_EQ(m->cachedCount(), 1);
    TestLogCapture log{u"Asset"};
    m->purgeNonReferencedCache(true);
    EXPECT_EQ(log.count(u" (1) Not purged: kept.bin (1 refs)"), 1);
    EXPECT_EQ(log.count(u"purgeNonReferencedCache begin"), 1);
    EXPECT_EQ(log.count(u"purgeNonReferencedCache end"), 1);
    EXPECT_EQ(m->cachedCount(), 0);
    EXPECT_EQ(kept->state(), NonPurgableAssetLoaded);
    EXPECT_EQ(fs.invalidated().back(), u"/Resources/");
    // A fresh capture counts from zero, so the line logged by the verbose purge does not count
    // here.
    TestLogCapture quiet{u"Asset"};
    m->purgeNonReferencedCache(false);
    EXPECT_EQ(quiet.count(u"Not purged"), 0);
}

TEST_F(NonPurgableTest, FailedConversionLeavesTheAssetUnloaded)
{
    put(u"bad.bin", 3);
    loader.refuse = true;
    // The caller still gets an asset when the loader refuses the bytes; its state tells that there
    // is no data.
    NonPurgableAsset* a = m->getAsset(u"bad.bin", fid);
    EXPECT_EQ(a->state(), NonPurgableAssetNotLoaded);
    EXPECT_EQ(m->referencedBytes(), 0u);
}

// References outlive the manager: once it stops the asset holds no data and answers as not
// loaded, and the last release, by its holder or with the holder's domain, frees it.
TEST_F(NonPurgableTest, AnAssetReleasedAfterItsManagerStoppedGoesWithItsLastReference)
{
    put(u"kept.bin", 3);
    put(u"held.bin", 5);
    NonPurgableAsset* kept = m->getAsset(u"kept.bin", fid);
    ASSERT_EQ(m->getAsset(u"kept.bin", fid), kept);
    DomainRun holder;
    NonPurgableAsset* held = nullptr;
    // The reference is taken under the holder's own fid, so that the end of that domain can drop
    // it.
    holder([&] { held = m->getAsset(u"held.bin", FidActiveFidId()); });
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(held->state(), NonPurgableAssetLoaded);

    // Leaving the operating mode frees the data at once, while the references are still held.
    m->setRunMode(RunModeFrozen);
    EXPECT_EQ(loader.live, 0);
    for (NonPurgableAsset* a : {kept, held}) {
        EXPECT_EQ(a->state(), NonPurgableAssetNotLoaded);
        // The 7 is a marker: finding 0 afterwards shows that data() writes the length even when it
        // returns null.
        u32 length = 7;
        EXPECT_EQ(a->data(&length), nullptr);
        EXPECT_EQ(length, 0u);
    }
    EXPECT_EQ(kept->references(), 2);
    kept->releaseAsset(fid);
    EXPECT_EQ(kept->references(), 1);
    m->deleteMe();
    m = nullptr;
    // This is the last of two references, so kept must not be used after it.
    kept->releaseAsset(fid);
    // held was not released by hand; its one reference goes with the domain.
    holder.end();
}

} // namespace
