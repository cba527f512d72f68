/*
 * Runs the prefetcher on virtual time, with one fake file system for stats and another for the
 * lists and fetches. An XML list names the files; after a quiet spell on the download queue each
 * is statted, and one that is missing is read through the cache file system. The tests follow this
 * through state(): 1 before the doid is known, 2 while a list is awaited, 3 between files, 4
 * during a stat, 5 during a fetch and 0 when the list is used up.
 */
#include "RemoteTfs/PoAnticipatoryTfs.h"

#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "FakeRemoteFs.h"
#include "RemoteTfs/PoxDownloadTfsFileSystem.h"
#include "TestLogCapture.h"
#include "Tfs/test/TfsTestSupport.h"
#include "ZamtaCore/StringId.h"

#include <gtest/gtest.h>

using namespace tfstest;
using remotetest::FakeRemoteFs;

namespace {

struct FakeStatus final : public PixTfsDownloadStatus
{
    int activeDownloads() override { return 0; }
    u64 bytesDownloaded() override { return 0; }
    int queueLength() override { return length; }
    // The tests set this directly: 10 counts as a busy queue, 9 as a quiet one.
    int length = 0;
};

// The prefetcher asks for this name by itself; no test passes it in, so the two must stay equal.
const char* const ListName = "/resources/config/atfs.xml";

class PrefetchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        envOwner = NewHashingEnvironment();
        env = envOwner->environment();
        // One test overwrites this entry after SetUp and expects the change to be noticed, so the
        // lookup must come later than setEnvironment.
        env->setVariable(StringId(DownloadManagerCtrlEnvName), static_cast<PixTfsDownloadStatus*>(&status));
        atfs = NewAnticipatoryTfs();
        atfs->setEventQueue(vq.queue());
        atfs->setEnvironment(env);
        atfs->setStatFileSystem(&statFs);
        atfs->setCacheFileSystem(&cacheFs);
    }
    void TearDown() override
    {
        // The prefetcher goes before the environment it was given; the queue and the fakes are
        // members and outlive both.
        atfs->deleteMe();
        envOwner->deleteMe();
    }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            vq.advance(0.1);
    }
    // Loads the list and runs the quiet ticks up to the first stat.
    void loadAndWait(const std::string& list)
    {
        // The fake answers a read at once from contents, so the list must be in place before
        // start(), which then returns with the state already 3.
        cacheFs.contents[ListName] = list;
        atfs->setAuthDoid(99);
        atfs->start();
        ASSERT_EQ(atfs->state(), 3);
        ticks(51);
        ASSERT_EQ(statFs.stats.size(), 1u);
    }

    VirtualQueue vq;
    FakeStatus status;
    FakeRemoteFs statFs;
    FakeRemoteFs cacheFs;
    PoxHashingEnvironment* envOwner = nullptr;
    PixEnvironment* env = nullptr;
    PoAnticipatoryTfs* atfs = nullptr;
};

TEST_F(PrefetchTest, NothingIsReadBeforeTheDoid)
{
    cacheFs.contents[ListName] = "<l></l>";
    atfs->start();
    ticks(20);
    EXPECT_TRUE(cacheFs.files.empty());
    EXPECT_EQ(atfs->state(), 1);
    // A doid that comes after start() is picked up on the next tick, with no second start().
    atfs->setAuthDoid(5);
    ticks(1);
    ASSERT_EQ(cacheFs.files.size(), 1u);
    EXPECT_EQ(cacheFs.file(0)->name, ListName);
    EXPECT_EQ(atfs->state(), 3);
}

TEST_F(PrefetchTest, ListsAndIncludesGiveTheFilesInOrder)
{
    cacheFs.contents["/inc.xml"] = "<l><e><file>/b.dds</file></e></l>";
    cacheFs.contents[ListName] =
        "<l><e><file>/a.model</file></e><e><include>/inc.xml</include><file>/skipped</file></e>"
        "<e><x><file>/c.dds</file></x></e><e><include>/missing.xml</include></e><e><file>/d</file></e></l>";
    // The four are /a.model, /b.dds from the include, the deeper /c.dds and /d. An entry whose
    // include is followed does not add its own file, which leaves out /skipped.
    atfs->setAuthDoid(1);
    atfs->start();
    EXPECT_EQ(atfs->state(), 2);
    ASSERT_NE(cacheFs.named("/missing.xml"), nullptr);
    // This name has no contents, so its read stays open and holds the state at 2 until answered. A
    // failed include costs only its own files.
    cacheFs.named("/missing.xml")->readError(TfsResultHardError, u"not found");
    EXPECT_EQ(atfs->state(), 3);
    EXPECT_EQ(atfs->listedFiles(), 4);
    ticks(51);
    ASSERT_EQ(statFs.stats.size(), 1u);
    EXPECT_EQ(statFs.stats[0]->name, "/a.model");
    statFs.stats[0]->found(1);
    // One tick is enough here: the quiet time already gathered is kept from one file to the next.
    ticks(1);
    ASSERT_EQ(statFs.stats.size(), 2u);
    EXPECT_EQ(statFs.stats[1]->name, "/b.dds");
}

TEST_F(PrefetchTest, AListIncludingItselfIsRefusedThirtyOneDeep)
{
    TestLogCapture log(u"AnticipatoryTfs");
    cacheFs.contents[ListName] = std::string("<l><e><include>") + ListName + "</include><file>/f</file></e></l>";
    atfs->setAuthDoid(1);
    atfs->start();
    EXPECT_EQ(atfs->state(), 3);
    EXPECT_EQ(log.count(u"Include XML File"), 31);
    EXPECT_EQ(log.count(u"Too Many Nested Includes!  Ignorning: '/resources/config/atfs.xml'"), 1);
    // Of the 32 lists read, 31 follow their include and so pass over /f. The deepest has its
    // include refused and takes the file instead, giving one.
    EXPECT_EQ(atfs->listedFiles(), 1);
}

TEST_F(PrefetchTest, AListIncludingItselfTwiceIsReadAtMost256Times)
{
    // Answered at once, each read is crawled in the same loop (no call depth grows with them);
    // without a bound the reads would number 2^31.
    TestLogCapture log(u"AnticipatoryTfs");
    const std::string include = std::string("<e><include>") + ListName + "</include></e>";
    cacheFs.contents[ListName] = "<l>" + include + include + "<e><file>/f</file></e></l>";
    atfs->setAuthDoid(1);
    atfs->start();
    EXPECT_EQ(atfs->state(), 3);
    EXPECT_EQ(log.count(u"AnticipatoryTfs::readXmlFile: Reading: /resources/config/atfs.xml"), 256);
    // One less than the reads, because the first list is read by start() and not through an
    // include.
    EXPECT_EQ(log.count(u"Include XML File"), 255);
    EXPECT_GE(log.count(u"AnticipatoryTfs::parseXmlFile: Error - more than 256 lists read, ignoring: "
                        u"'/resources/config/atfs.xml'"),
              1);
    // Every list read is crawled to its end: one file each.
    EXPECT_EQ(atfs->listedFiles(), 256);
}

TEST_F(PrefetchTest, FetchComesAtTheFiftyFirstQuietTick)
{
    cacheFs.contents[ListName] = "<l><e><file>/a.dds</file></e></l>";
    atfs->setAuthDoid(1);
    atfs->start();
    ticks(50);
    EXPECT_TRUE(statFs.stats.empty());
    // The comparison is exact: fifty float additions of 0.1f end just below 5, while a single
    // multiplication would give 5. That shortfall is why the stat comes on tick 51 and not 50.
    EXPECT_EQ(atfs->idleSeconds(), 4.9999976f);
    ticks(1);
    ASSERT_EQ(statFs.stats.size(), 1u);
    EXPECT_EQ(statFs.stats[0]->name, "/a.dds");
    EXPECT_EQ(atfs->state(), 4);
}

TEST_F(PrefetchTest, BusyQueueHoldsTheCounterAtZero)
{
    cacheFs.contents[ListName] = "<l><e><file>/a.dds</file></e></l>";
    status.length = 10;
    atfs->setAuthDoid(1);
    atfs->start();
    ticks(100);
    EXPECT_EQ(atfs->idleSeconds(), 0.0f);
    EXPECT_TRUE(statFs.stats.empty());
    status.length = 9;
    // The busy ticks earned nothing, so the full 51 are needed from here.
    ticks(51);
    EXPECT_EQ(statFs.stats.size(), 1u);
}

TEST_F(PrefetchTest, AFileTheStatFindsIsSkipped)
{
    loadAndWait("<l><e><file>/here.dds</file></e><e><file>/next.dds</file></e></l>");
    statFs.stats[0]->found(10);
    // The found file leaves the list without a read, so one of two remains and the state returns
    // to 3.
    EXPECT_EQ(atfs->listedFiles(), 1);
    EXPECT_EQ(atfs->state(), 3);
    EXPECT_EQ(cacheFs.files.size(), 1u);  // only the list was read
}

TEST_F(PrefetchTest, AMissingFileIsFetchedAsAnAnticipatoryRead)
{
    loadAndWait("<l><e><file>/need.dds</file></e></l>");
    statFs.stats[0]->missing();
    ASSERT_EQ(cacheFs.files.size(), 2u);
    auto* f = cacheFs.last();
    EXPECT_EQ(f->name, "/need.dds");
    EXPECT_TRUE(f->anticipatory);
    EXPECT_TRUE(f->downloadManager);
    EXPECT_EQ(f->timeout, TfsCacheTimeoutInfinity);
    EXPECT_EQ(f->auth, 99u);
    EXPECT_EQ(f->mode, TfsReadModeAtomic);
    EXPECT_EQ(atfs->state(), 5);
    // An empty answer is a success: the prefetcher wants the file in the cache, not its bytes. The
    // list is then empty, but the state reaches 0 only on the next tick.
    f->complete("");
    EXPECT_TRUE(f->released);
    EXPECT_EQ(atfs->listedFiles(), 0);
    EXPECT_EQ(atfs->state(), 3);
    ticks(1);
    EXPECT_EQ(atfs->state(), 0);
}

TEST_F(PrefetchTest, AFailedFetchIsDroppedAndTheNextOneFollows)
{
    loadAndWait("<l><e><file>/bad.dds</file></e><e><file>/good.dds</file></e></l>");
    statFs.stats[0]->missing();
    cacheFs.last()->readError(TfsResultHardError, u"404");
    // The failed name is not tried again, and the failure does not restart the quiet time, so the
    // next stat follows one tick later.
    EXPECT_EQ(atfs->listedFiles(), 1);
    ticks(1);
    ASSERT_EQ(statFs.stats.size(), 2u);
    EXPECT_EQ(statFs.stats[1]->name, "/good.dds");
}

TEST_F(PrefetchTest, WithoutADownloadStatusItStaysIdleAndLogsOnce)
{
    TestLogCapture log(u"AnticipatoryTfs");
    // Without a status the queue is not taken to be quiet, so no stat starts in 100 ticks, and the
    // message is not repeated on each of them.
    env->setVariable(StringId(DownloadManagerCtrlEnvName), nullptr, true);
    cacheFs.contents[ListName] = "<l><e><file>/a.dds</file></e></l>";
    atfs->setAuthDoid(1);
    atfs->start();
    ticks(100);
    EXPECT_TRUE(statFs.stats.empty());
    EXPECT_EQ(log.count(u"no download status"), 1);
}

}  // namespace
