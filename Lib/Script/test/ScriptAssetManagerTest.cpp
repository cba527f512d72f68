/*
 * Runs the script asset manager against an in-memory file system and a test event queue, checking
 * load results, name handling, caching, preloading and the links between parent and child assets.
 * A test puts files under /Resources/, brings a manager to Operating and asks for assets by
 * interned name. Several assets can share one cached file, so the cache counts and the recorded
 * reads show whether sharing and release work. An asset must be released or handed to a parent,
 * which then releases it. The fixture deletes the manager before the file system and queue it
 * uses.
 */
#include "Asset/PoxNonPurgableAssetManager.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "MemFileSystem.h"
#include "Script/PoxScriptAssetManager.h"
#include "Script/ScriptAsset.h"
#include "ZamtaCore/HashFunctions.h"
#include "ZamtaCore/Heap.h"
#include "ScriptTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

StringId Id(const std::u16string& text)
{
    return StringId(text.c_str());
}

class ScriptAssetManagerTest : public ::testing::Test
{
protected:
    // Done in the constructor, so it comes before the SetUp() of derived fixtures, which already
    // starts a manager.
    ScriptAssetManagerTest() { FidEnableFidsInThread(); }
    ~ScriptAssetManagerTest() override
    {
        // A test that deletes the manager itself must set the pointer back to null, or it would be
        // deleted twice.
        if (manager != nullptr)
            manager->deleteMe();
        // Checked once the manager is gone, so files it closes only on deletion count as closed.
        EXPECT_EQ(fs.openFiles(), 0);
    }
    // Takes the name as scripts write it: script/a.zs is stored as /Resources/script/a.zs, the
    // path the manager reads.
    void put(const std::u16string& name, const std::string& bytes) { fs.putFile(u"/Resources/" + name, bytes); }
    // A manager on the test queue and file system, Operating.
    void start(bool noPreload = true)
    {
        // Queue, file system and preload choice are set before the run mode, because entering
        // Operating makes the cache and, unless turned off, preloads at once.
        manager = NewScriptAssetManager();
        manager->setEventQueue(vq.queue());
        manager->setFileSystem(&fs);
        manager->setNoPreload(noPreload);
        manager->setRunMode(RunModeOperating);
        // A failed ASSERT leaves only start(); the calling test would still run on.
        ASSERT_NE(manager->cache(), nullptr);
    }
    // The caller gets a reference of its own, to be given back with release() or passed on to
    // addChild().
    ScriptAsset* get(const std::u16string& name) { return manager->myScriptAssetManager()->getAsset(Id(name)); }
    // Compares whole paths exactly, case included, although the manager's own lookup ignores case.
    int readsOf(const std::u16string& name) const
    {
        return static_cast<int>(std::count(fs.reads().begin(), fs.reads().end(), u"/Resources/" + name));
    }

    ScriptTestQueue vq;
    MemFileSystem fs;
    PoxScriptAssetManager* manager = nullptr;
};

TEST_F(ScriptAssetManagerTest, LoadedTextIsZeroTerminatedCopyOfTheFile)
{
    struct Case
    {
        const char16_t* name;
        std::string bytes;
    };
    // The cases are a plain text, an empty file, a zero byte inside the text (the length 3 keeps
    // the "b") and a file far larger than one chunk.
    const Case cases[] = {
        {u"script/hello.zs", "print(\"hi\")\n"},
        {u"script/empty.zs", ""},
        {u"config/inner.aconf", std::string("a\0b", 3)},
        {u"materials/stone.mat", std::string(70000, 'm')},
    };
    // In chunks of 4096 bytes the 70000-byte file needs 18 of them: 17 full ones and a last one of
    // 368.
    fs.setChunkSize(4096);
    start();
    for (const Case& c : cases) {
        // Keeps 70000 characters out of the failure message.
        SCOPED_TRACE(std::string(c.bytes.size() < 20 ? c.bytes : "long"));
        put(c.name, c.bytes);
        ScriptAsset* a = get(c.name);
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->isLoaded());
        EXPECT_FALSE(a->isFailed());
        EXPECT_EQ(a->failureDetail(), 0);
        EXPECT_EQ(a->name(), Id(c.name));
        ASSERT_EQ(a->size(), c.bytes.size());
        // An empty file still has a text; a null text is what an asset without a loaded file
        // gives.
        ASSERT_NE(a->text(), nullptr);
        // Built from pointer and size, since a comparison of C strings would stop at the zero
        // inside "a\0b".
        EXPECT_EQ(std::string(a->text(), a->size()), c.bytes);
        // The terminator lies just past size() and is not counted in it; for the empty file it is
        // the first byte.
        EXPECT_EQ(a->text()[a->size()], '\0');
        a->release();
    }
    // Released assets stay in the cache, unreferenced.
    EXPECT_EQ(manager->cache()->referencedCount(), 0);
    EXPECT_EQ(manager->cache()->cachedCount(), 4);
}

TEST_F(ScriptAssetManagerTest, EnvironmentGivesQueueAndFileSystem)
{
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    // Queue and file system come only from these variables here; neither is set on the manager
    // directly.
    env->setVariable(EventQueueEnvName, vq.queue());
    env->setVariable(FileSystemResourcesEnvName, &fs);
    put(u"script/env.zs", "x = 1");
    manager = NewScriptAssetManager();
    manager->setEnvironment(env);
    manager->setNoPreload(true);
    manager->setPoolSize(500000000);
    EXPECT_EQ(manager->poolSize(), 500000000u);
    manager->setRunMode(RunModeOperating);
    ScriptAsset* a = get(u"script/env.zs");
    EXPECT_TRUE(a->isLoaded());
    EXPECT_STREQ(a->text(), "x = 1");
    a->release();
    // The manager goes before the store whose environment it was given, and the null keeps the
    // fixture from deleting it again.
    manager->deleteMe();
    manager = nullptr;
    store->deleteMe();
}

TEST_F(ScriptAssetManagerTest, WithoutEnvironmentTheSetServicesAreUsed)
{
    put(u"script/plain.zs", "y = 2");
    start();
    ScriptAsset* a = get(u"script/plain.zs");
    EXPECT_STREQ(a->text(), "y = 2");
    a->release();
}

TEST_F(ScriptAssetManagerTest, WithoutAnyFileSystemTheStartSaysSo)
{
    // No environment (the private one has no services) and no file system set.
    TestLogCapture log(u"Script");
    // start() is not used because it would set the file system.
    manager = NewScriptAssetManager();
    manager->setEventQueue(vq.queue());
    manager->setNoPreload(true);
    manager->setRunMode(RunModeOperating);
    EXPECT_EQ(log.count(u"ScriptAssetManager: no file system; script files cannot be read", 2), 1);
    // The request still gives an asset rather than null, so callers can query it and must release
    // it.
    ScriptAsset* a = get(u"script/a.zs");
    EXPECT_FALSE(a->isLoaded());
    EXPECT_EQ(a->text(), nullptr);
    a->release();
}

TEST_F(ScriptAssetManagerTest, MissingFileFailsWithItsDetail)
{
    start();
    TestLogCapture log(u"Asset");
    ScriptAsset* a = get(u"script/missing.zs");
    EXPECT_FALSE(a->isLoaded());
    // Not loaded does not mean failed: an asset still loading is neither, so both are checked.
    EXPECT_TRUE(a->isFailed());
    EXPECT_EQ(a->failureDetail(), 1);
    EXPECT_EQ(a->text(), nullptr);
    EXPECT_EQ(a->size(), 0u);
    EXPECT_EQ(log.count(u"File script/missing.zs not found."), 1);
    a->release();
}

TEST_F(ScriptAssetManagerTest, LookupIgnoresCaseAndSeparators)
{
    put(u"script/lib/util.zs", "util = {}");
    start();
    ScriptAsset* lower = get(u"script/lib/util.zs");
    // Differs from the first name in case and in separators, yet leads to the same cached file.
    ScriptAsset* mixed = get(u"Script\\Lib\\UTIL.ZS");
    EXPECT_TRUE(mixed->isLoaded());
    EXPECT_STREQ(mixed->text(), "util = {}");
    // One cached file, two assets that keep the names they were asked for.
    EXPECT_EQ(mixed->cacheAsset(), lower->cacheAsset());
    EXPECT_EQ(mixed->name(), Id(u"Script\\Lib\\UTIL.ZS"));
    EXPECT_EQ(readsOf(u"script/lib/util.zs"), 1);
    // Each of the two assets holds its own reference to the shared file.
    EXPECT_EQ(lower->cacheAsset()->references(), 2);
    lower->release();
    mixed->release();
}

TEST_F(ScriptAssetManagerTest, LongNamesStayDistinct)
{
    // The names share their first 77 characters and differ only after them, so a lookup that cut
    // them there would mix the two files up.
    const std::u16string stem = u"script/" + std::u16string(70, u'n');
    const std::u16string first = stem + u"_first.zs";
    const std::u16string second = stem + u"_second.zs";
    put(first, "which = 1");
    put(second, "which = 2");
    start();
    ScriptAsset* a = get(first);
    ScriptAsset* b = get(second);
    EXPECT_NE(a->name(), b->name());
    EXPECT_EQ(a->name(), Id(first));
    EXPECT_NE(a->cacheAsset(), b->cacheAsset());
    EXPECT_STREQ(a->text(), "which = 1");
    EXPECT_STREQ(b->text(), "which = 2");
    a->release();
    b->release();
}

TEST_F(ScriptAssetManagerTest, NameTooLongForTheCacheIsRefused)
{
    start();
    // 1110 characters in all: 7 for the folder, 1100 for the x's and 3 for the extension.
    const std::u16string name = u"script/" + std::u16string(1100, u'x') + u".zs";
    ScriptAsset* a = get(name);
    EXPECT_TRUE(a->isFailed());
    EXPECT_EQ(a->failureDetail(), 1);
    // The asset exists but has no cached file behind it, so cacheAsset() may be null and needs a
    // check before use.
    EXPECT_EQ(a->cacheAsset(), nullptr);
    EXPECT_TRUE(fs.reads().empty());
    a->release();
}

TEST_F(ScriptAssetManagerTest, NamesLeavingTheResourcesAreRefused)
{
    // These files exist where the names below would lead, for instance /Resources/../secret.zs, so
    // a refusal cannot be mistaken for a missing file.
    fs.putFile(u"/secret.zs", "stolen = true");
    fs.putFile(u"/etc/secret.zs", "stolen = true");
    start();
    // Covers parent steps and absolute paths with both separators, mixed separators, a bare ".."
    // and the empty name.
    for (const char16_t* bad : {u"../secret.zs", u"..\\secret.zs", u"/etc/secret.zs", u"\\etc\\secret.zs",
                                u"script/../../secret.zs", u"script/..\\..\\secret.zs", u"..", u""}) {
        SCOPED_TRACE(testing::Message() << std::u16string(bad).size());
        ScriptAsset* a = get(bad);
        ASSERT_NE(a, nullptr);
        EXPECT_FALSE(a->isLoaded());
        EXPECT_TRUE(a->isFailed());
        EXPECT_EQ(a->failureDetail(), 1);
        EXPECT_EQ(a->text(), nullptr);
        a->release();
    }
    // No read at all shows that the names were turned down before the file system was asked.
    EXPECT_TRUE(fs.reads().empty());
    // Any ".." component is refused, even one that would stay inside.
    put(u"script/ok.zs", "ok = 1");
    // Resolved, this name would be script/ok.zs, which exists; it fails because of its ".." alone.
    ScriptAsset* ok = get(u"script/sub/../ok.zs");
    EXPECT_TRUE(ok->isFailed());
    ok->release();
    EXPECT_TRUE(fs.reads().empty());
}

TEST_F(ScriptAssetManagerTest, NotOperatingGivesFailedAsset)
{
    // The run mode is never set, so even an existing file is not read and the request gives a
    // failed asset.
    manager = NewScriptAssetManager();
    manager->setFileSystem(&fs);
    put(u"script/a.zs", "a = 1");
    ScriptAsset* a = get(u"script/a.zs");
    EXPECT_TRUE(a->isFailed());
    EXPECT_TRUE(fs.reads().empty());
    a->release();
}

TEST_F(ScriptAssetManagerTest, PreloadsScriptFolderUnlessTurnedOff)
{
    // Each pass has its own files and manager; the fixture's manager stays null.
    for (bool noPreload : {false, true}) {
        SCOPED_TRACE(noPreload);
        MemFileSystem files;
        // Only the first two files qualify: notes.txt has another extension and other/c.zs lies
        // outside the script folder.
        files.putFile(u"/Resources/script/a.zs", "a = 1");
        files.putFile(u"/Resources/script/sub/b.aconf", "b");
        files.putFile(u"/Resources/script/notes.txt", "not a script");
        files.putFile(u"/Resources/other/c.zs", "c = 3");
        PoxScriptAssetManager* m = NewScriptAssetManager();
        m->setEventQueue(vq.queue());
        m->setFileSystem(&files);
        m->setNoPreload(noPreload);
        m->setRunMode(RunModeOperating);
        PoxNonPurgableAssetManager* cache = m->cache();
        if (noPreload) {
            EXPECT_TRUE(files.reads().empty());
            EXPECT_EQ(cache->cachedCount(), 0);
        } else {
            std::vector<std::u16string> reads = files.reads();
            // Sorted so that the check does not depend on the order in which the folders are
            // walked.
            std::sort(reads.begin(), reads.end());
            EXPECT_EQ(reads, (std::vector<std::u16string>{u"/Resources/script/a.zs", u"/Resources/script/sub/b.aconf"}));
            EXPECT_EQ(cache->cachedCount(), 2);
            // Preloading leaves the files cached without a reference, so a purge may drop them.
            EXPECT_EQ(cache->referencedCount(), 0);
            ASSERT_NE(cache->findAsset(u"script/sub/b.aconf"), nullptr);
            EXPECT_EQ(cache->findAsset(u"script/sub/b.aconf")->state(), NonPurgableAssetLoaded);
            // A preloaded script is served without another read.
            ScriptAsset* a = m->myScriptAssetManager()->getAsset(Id(u"Script/A.zs"));
            EXPECT_STREQ(a->text(), "a = 1");
            // Still the two reads of the preload, although the name was asked for in another case.
            EXPECT_EQ(files.reads().size(), 2u);
            a->release();
        }
        // Must come before the end of the pass, where the file system the manager uses is
        // destroyed.
        m->deleteMe();
        EXPECT_EQ(files.openFiles(), 0);
    }
}

TEST_F(ScriptAssetManagerTest, PurgeDropsOnlyUnreferencedFiles)
{
    put(u"script/kept.zs", "kept = 1");
    put(u"script/dropped.zs", "dropped = 1");
    // Starts with preloading, so both files are in the cache before anything asks for them.
    start(false);
    ASSERT_EQ(manager->cache()->cachedCount(), 2);
    ScriptAsset* kept = get(u"script/kept.zs");
    manager->myScriptAssetManager()->purgeNonReferencedCache();
    // cachedCount() covers only files without references: taking script/kept.zs moved it to
    // referencedCount(), and the purge removed the other.
    EXPECT_EQ(manager->cache()->cachedCount(), 0);
    EXPECT_EQ(manager->cache()->referencedCount(), 1);
    EXPECT_TRUE(kept->isLoaded());
    EXPECT_STREQ(kept->text(), "kept = 1");
    // The purge also invalidates the resources folder in the file system, so that changed files
    // can be seen.
    EXPECT_EQ(fs.invalidated().back(), u"/Resources/");
    // The purged file is read again when asked for.
    put(u"script/dropped.zs", "dropped = 2");
    ScriptAsset* again = get(u"script/dropped.zs");
    EXPECT_STREQ(again->text(), "dropped = 2");
    // One read by the preload and one after the purge; script/kept.zs was in use and stays at one.
    EXPECT_EQ(readsOf(u"script/dropped.zs"), 2);
    EXPECT_EQ(readsOf(u"script/kept.zs"), 1);
    kept->release();
    again->release();
}

TEST_F(ScriptAssetManagerTest, StopReleasesTheCacheAndRestartMakesANewOne)
{
    put(u"script/a.zs", "a = 1");
    start();
    ScriptAsset* a = get(u"script/a.zs");
    a->release();
    // Leaving Operating drops the cache, so a pointer from cache() must not be kept across a
    // change of run mode.
    manager->setRunMode(RunModeFrozen);
    EXPECT_EQ(manager->cache(), nullptr);
    manager->setRunMode(RunModeOperating);
    ASSERT_NE(manager->cache(), nullptr);
    EXPECT_EQ(manager->cache()->cachedCount(), 0);
    ScriptAsset* b = get(u"script/a.zs");
    EXPECT_STREQ(b->text(), "a = 1");
    // The new cache starts empty, which costs a second read of the same file.
    EXPECT_EQ(readsOf(u"script/a.zs"), 2);
    b->release();
}

// --- Children ----------------------------------------------------------------------------------

class ScriptAssetChildrenTest : public ScriptAssetManagerTest
{
protected:
    // The Require lines are only file content here; the tests make the links themselves.
    void SetUp() override
    {
        put(u"script/main.zs", "Require(\"script/lib.zs\")");
        put(u"script/lib.zs", "Require(\"script/base.zs\")");
        put(u"script/base.zs", "base = 1");
        // A soft read error leaves the file loading (retried every 10 s).
        fs.failReads(u"/Resources/script/slow.zs", TfsResultSoftError, u"busy");
        start();
    }
};

TEST_F(ScriptAssetChildrenTest, AddChildFromAndFindChild)
{
    ScriptAsset* main = get(u"script/main.zs");
    // Loading a file links nothing; a child exists only once it has been added.
    EXPECT_EQ(main->findChild(Id(u"script/lib.zs")), nullptr);
    // Gets the child through the given manager and leaves its reference with the parent.
    main->addChildFrom(manager->myScriptAssetManager(), Id(u"script/lib.zs"));
    ScriptAsset* lib = main->findChild(Id(u"script/lib.zs"));
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->name(), Id(u"script/lib.zs"));
    EXPECT_STREQ(lib->text(), "Require(\"script/base.zs\")");
    EXPECT_EQ(main->numChildren(), 1u);
    // Children are looked up by exact name.
    EXPECT_EQ(main->findChild(Id(u"Script/Lib.zs")), nullptr);
    EXPECT_EQ(main->findChild(StringId()), nullptr);
    EXPECT_EQ(lib->cacheAsset()->references(), 1);
    main->release();
    // Releasing the parent released the child's file too.
    EXPECT_EQ(manager->cache()->referencedCount(), 0);
}

TEST_F(ScriptAssetChildrenTest, LoadedOnlyWhenEveryDescendantIsLoaded)
{
    struct Case
    {
        const char16_t* leaf;  // child of script/lib.zs
        bool loaded;
        bool failed;
    };
    // One leaf for each state: loaded, still loading (neither loaded nor failed) and failed. The
    // state has to climb two levels, from leaf through lib to main.
    const Case cases[] = {
        {u"script/base.zs", true, false},
        {u"script/slow.zs", false, false},
        {u"script/absent.zs", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::u16string(c.leaf).size());
        ScriptAsset* main = get(u"script/main.zs");
        main->addChildFrom(manager->myScriptAssetManager(), Id(u"script/lib.zs"));
        ScriptAsset* lib = main->findChild(Id(u"script/lib.zs"));
        lib->addChildFrom(manager->myScriptAssetManager(), Id(c.leaf));
        EXPECT_EQ(main->isLoaded(), c.loaded);
        EXPECT_EQ(main->isFailed(), c.failed);
        EXPECT_EQ(lib->isLoaded(), c.loaded);
        // The parent's own file is loaded whatever its children do.
        EXPECT_STREQ(main->text(), "Require(\"script/lib.zs\")");
        // The detail is the asset's own.
        EXPECT_EQ(main->failureDetail(), 0);
        EXPECT_EQ(lib->findChild(Id(c.leaf))->failureDetail(), c.failed ? 1 : 0);
        // Releases lib and the leaf along with main, so the next case starts without children.
        main->release();
    }
}

TEST_F(ScriptAssetChildrenTest, FirstUnloadedChildDecides)
{
    // One child still loading, one failed: the walk (bucket by bucket, newest first) stops at
    // whichever it meets first.
    ScriptAsset* main = get(u"script/main.zs");
    // addChild() takes over the reference that get() returned, so the children are not released
    // here.
    main->addChild(get(u"script/slow.zs"));
    main->addChild(get(u"script/absent.zs"));
    // Repeats the asset's choice among 16 buckets, the low four bits of the name's hash, because
    // the expected result depends on it.
    const u32 slowBucket = StringHash(u"script/slow.zs") & 15;
    const u32 absentBucket = StringHash(u"script/absent.zs") & 15;
    // With absent in bucket 3 and slow in 7, the failed child is met first and main has failed;
    // the other way round main only counts as loading.
    const bool absentFirst = absentBucket <= slowBucket;  // same bucket: the newer one first
    EXPECT_FALSE(main->isLoaded());
    EXPECT_EQ(main->isFailed(), absentFirst);
    main->release();
}

TEST_F(ScriptAssetChildrenTest, MissingFileThatArrivesLaterCompletesTheParent)
{
    ScriptAsset* main = get(u"script/main.zs");
    main->addChildFrom(manager->myScriptAssetManager(), Id(u"script/late.zs"));
    EXPECT_TRUE(main->isFailed());
    put(u"script/late.zs", "late = 1");
    // A new request for the name reads the file again; the waiting child shares the cached file.
    ScriptAsset* again = get(u"script/late.zs");
    EXPECT_TRUE(again->isLoaded());
    // Main turns loaded without a call of its own, since its state is worked out from the children
    // when asked.
    EXPECT_TRUE(main->isLoaded());
    EXPECT_FALSE(main->isFailed());
    again->release();
    main->release();
}

TEST_F(ScriptAssetChildrenTest, DuplicateChildKeepsTheFirst)
{
    TestLogCapture log(u"Script");
    ScriptAsset* main = get(u"script/main.zs");
    ScriptAsset* first = get(u"script/lib.zs");
    ScriptAsset* second = get(u"script/lib.zs");
    main->addChild(first);
    EXPECT_EQ(log.count(u"Adding ZevurUvazod dependency: child asset 'script/lib.zs' depends on parent asset "
                        u"'script/main.zs'\n",
                        5),
              1);
    main->addChild(second);  // released
    EXPECT_EQ(log.count(u"DUPLICATE ZevurUvazod dependency: child asset 'script/lib.zs' depends on parent asset "
                        u"'script/main.zs'\n",
                        4),
              1);
    EXPECT_EQ(main->findChild(Id(u"script/lib.zs")), first);
    EXPECT_EQ(main->numChildren(), 1u);
    // One reference, not two: the rejected asset gave its own back.
    EXPECT_EQ(first->cacheAsset()->references(), 1);
    // An asset is never its own child.
    main->addChild(main);
    EXPECT_EQ(main->numChildren(), 1u);
    EXPECT_TRUE(main->isLoaded());
    main->release();
    EXPECT_EQ(manager->cache()->referencedCount(), 0);
}

TEST_F(ScriptAssetChildrenTest, ManyChildrenAreAllKept)
{
    ScriptAsset* main = get(u"script/main.zs");
    for (int i = 0; i < 40; ++i) {
        // Makes 40 different names: i = 0 gives parta0, 25 gives partz0, 26 gives parta1 and 39
        // gives partn1.
        std::u16string name = u"script/part" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) +
                              std::u16string(1, static_cast<char16_t>(u'0' + i / 26)) + u".zs";
        put(name, "part = 1");
        main->addChildFrom(manager->myScriptAssetManager(), Id(name));
    }
    // Forty children in 16 buckets put at least three into one of them, so chains within a bucket
    // are covered too.
    EXPECT_EQ(main->numChildren(), 40u);
    EXPECT_TRUE(main->isLoaded());
    // The last child added, i = 39: letter 13 counted from 'a', then the digit 1.
    EXPECT_NE(main->findChild(Id(u"script/partn1.zs")), nullptr);
    main->release();
    EXPECT_EQ(manager->cache()->referencedCount(), 0);
}

TEST_F(ScriptAssetChildrenTest, AssetBelongsToTheCallingDomain)
{
    // Allocations follow the active domain only through the thread's store.
    PixStore* previous = DefaultStore();
    SetDefaultStore(PlatformDefaultStore());
    const unsigned fid = DefaultFidManager_->newFid(0x20000);
    ASSERT_NE(fid, 0u);
    ScriptAsset* a = nullptr;
    {
        void* token = FidPushEntry(fid);
        a = get(u"script/base.zs");
        FidPopEntry(token);
    }
    EXPECT_EQ(FidManagerFidIdFromAddress(a), fid);
    // Fetched before the release, after which the asset must not be touched; the cached file
    // outlives it.
    NonPurgableAsset* cached = a->cacheAsset();
    EXPECT_EQ(cached->references(), 1);
    {
        // The release runs in the domain that allocated the asset, so its memory is given back
        // there.
        void* token = FidPushEntry(fid);
        a->release();
        FidPopEntry(token);
    }
    EXPECT_EQ(cached->references(), 0);
    // The domain ends only after its asset is released, and then the thread gets its earlier store
    // back for the tests that follow.
    DefaultFidManager_->terminateFid(fid);
    SetDefaultStore(previous);
}

}  // namespace
