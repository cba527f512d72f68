/*
 * Checks a file system that keeps local copies of remote files, using a real scratch folder with
 * worker threads and fakes for the remote side. A read looks for the local copy first; if there is
 * none, the data goes to a temporary named with ".dl." and a number, is renamed into place and
 * then handed to the user. Reads with the same last name component run one after another. The
 * second fixture also turns on validation, where a remote stat decides whether a copy is kept,
 * fetched again or completed from a partial. As local work ends on other threads, tests pump the
 * queue until a condition holds instead of counting steps.
 */
#include "RemoteTfs/PoxCachingTfsFileSystem.h"

#include "FakeRemoteFs.h"
#include "PathRuleTree.h"
#include "Os/OsFile.h"
#include "Os/OsFileIo.h"
#include "Tfs/PoxWin32AsyncLocalTfs.h"
#include "Tfs/test/TfsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

using namespace tfstest;
using remotetest::FakeRemoteFile;
using remotetest::FakeRemoteFs;

namespace {

class CachingTest : public ::testing::Test
{
protected:
    CachingTest()
    {
        async = NewWin32AsyncLocalTfs();
        local = async->tfsFileSystem();
        local->setEventQueue(vq.queue());
        local->setRoot(dir.wide().c_str());
        cache = NewCachingTfsFileSystem();
        // Plain downloads go to remote and those of files that called useDownloadManager() go to
        // download, so a test can tell the route by which fake received a file.
        cache->setLocalFileSystem(local);
        cache->setRemoteFileSystem(&remote);
        cache->setDownloadFileSystem(&download);
        cache->setDefaultAuthDoid(7);
        fs = cache->tfsFileSystem();
        fs->setEventQueue(vq.queue());
    }
    ~CachingTest() override
    {
        // Files go before the file system that made them, and the cache before the local file
        // system it works on.
        for (PiTfsFile* f : files)
            f->releaseTfsFile();
        cache->deleteMe();
        async->deleteMe();
    }
    PiTfsFile* open(const char16_t* name, FileRecorder* user, double timeout = TfsCacheTimeoutInfinity)
    {
        PiTfsFile* f = fs->newFile(__FILE__, __LINE__);
        f->setFileUser(user);
        f->setName(name);
        f->setCacheTimeout(timeout);
        // The fixture releases each file at the end, so tests must not release what open() or
        // read() returns.
        files.push_back(f);
        return f;
    }
    PiTfsFile* read(const char16_t* name, FileRecorder* user, double timeout = TfsCacheTimeoutInfinity)
    {
        PiTfsFile* f = open(name, user, timeout);
        f->newReadRequest(TfsReadModeAtomic, 0, TfsReadLengthInfinity)->startRequest();
        return f;
    }
    bool pump(const std::function<bool()>& done) { return Pump(vq, done); }
    // Gives the workers a moment to do anything they (wrongly) would.
    void settle()
    {
        // This takes at least 30 ms of real time, because virtual time does not drive the worker
        // threads. It serves checks that something did not happen, for which there is no condition
        // to pump for.
        for (int i = 0; i < 30; ++i) {
            vq.scheduler->runDueEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Declared first and so destroyed last, after the destructor has deleted the file systems that
    // work in it.
    ScratchDir dir;
    VirtualQueue vq;
    PoxWin32AsyncLocalTfs* async;
    PiTfsFileSystem* local;
    FakeRemoteFs remote;
    FakeRemoteFs download;
    PoxCachingTfsFileSystem* cache;
    PiTfsFileSystem* fs;
    std::vector<PiTfsFile*> files;
};

TEST(CachingNames, LocalPathsAndTemporaryNumbers)
{
    // Scheme, host and port are cut for http and https only, and the query stays part of the local
    // name. A URL without a path gives an empty name, and other schemes pass unchanged.
    const std::pair<const char16_t*, const char16_t*> paths[] = {{u"http://host/a/b.dds", u"/a/b.dds"},
                                                                 {u"https://h:80/x?q=1", u"/x?q=1"},
                                                                 {u"/plain/name", u"/plain/name"},
                                                                 {u"http://host", u""},
                                                                 {u"ftp://h/a", u"ftp://h/a"}};
    for (const auto& p : paths)
        EXPECT_EQ(CachingTfsLocalPath(p.first), std::u16string(p.second)) << Narrow(p.first);
    // Small times round half up to a multiple of ten: 4 gives 0, 5 gives 10. Large ones do not
    // follow plain rounding, as 1234567890 gives 1234567910. The number is part of a file name on
    // disk, so a changed result would no longer find partials already there.
    const std::pair<u32, u64> numbers[] = {{0, 0}, {5, 10}, {15, 20}, {4, 0}, {1234567890u, 1234567910u}};
    for (const auto& n : numbers)
        EXPECT_EQ(CachingTfsTempNumber(n.first), n.second) << n.first;
}

TEST_F(CachingTest, CachedCopyIsReadWithoutADownload)
{
    dir.put("res/a.txt", "0123456789");
    FileRecorder whole, part;
    read(u"http://server/res/a.txt", &whole);
    PiTfsFile* f = open(u"http://server/res/a.txt", &part);
    // Offset 3 and length 4 select "3456". The range is cut from the local copy, and the remote
    // side is not asked.
    f->newReadRequest(TfsReadModeAtomic, 3, 4)->startRequest();
    ASSERT_TRUE(pump([&] { return !whole.events.empty() && !part.events.empty(); }));
    EXPECT_EQ(whole.bytes, "0123456789");
    EXPECT_EQ(part.events, (std::vector<std::string>{"read 3 4"}));
    EXPECT_EQ(part.bytes, "3456");
    EXPECT_TRUE(remote.files.empty());
}

TEST_F(CachingTest, MissingCopyIsDownloadedThroughATemporaryAndRenamed)
{
    FileRecorder user;
    read(u"http://server/res/new.txt", &user);
    ASSERT_TRUE(pump([&] { return remote.last() != nullptr; }));
    // The remote side gets the full URL, while the local copy drops the host. The auth doid 7 is
    // the default set by the fixture.
    EXPECT_EQ(remote.last()->name, "http://server/res/new.txt");
    EXPECT_EQ(remote.last()->mode, TfsReadModeAtomic);
    EXPECT_EQ(remote.last()->auth, 7u);
    remote.last()->complete("fresh bytes");
    ASSERT_TRUE(pump([&] { return !user.events.empty(); }));
    EXPECT_EQ(user.events, (std::vector<std::string>{"read 0 11"}));
    EXPECT_EQ(user.bytes, "fresh bytes");
    EXPECT_EQ(dir.get("res/new.txt"), "fresh bytes");
    // Without validation no remote time is known, and the temporary carries the number 0.
    EXPECT_FALSE(dir.exists("res/new.txt.dl.0"));
}

TEST_F(CachingTest, QueuedDownloadIsWrittenInPiecesToTheTemporary)
{
    FileRecorder user;
    PiTfsFile* f = open(u"http://server/m/big.model", &user);
    f->useDownloadManager();
    f->newReadRequest(TfsReadModeAtomic, 0, TfsReadLengthInfinity)->startRequest();
    ASSERT_TRUE(pump([&] { return download.last() != nullptr; }));
    FakeRemoteFile* d = download.last();
    // The user asked for an atomic read, but the queued download runs in dribble mode so that
    // pieces reach the disk as they come.
    EXPECT_EQ(d->mode, TfsReadModeDribble);
    EXPECT_TRUE(remote.files.empty());
    d->complete(std::string(1000, 'a'));
    // The second argument is the piece's offset. The pieces start at 0, 1000 and 2500, and the
    // user gets one read of 2510 bytes.
    d->complete(std::string(1500, 'b'), 1000);
    ASSERT_TRUE(pump([&] { return dir.get("m/big.model.dl.0").size() == 2500; }));
    // With 2500 bytes on disk the final name is still absent; it appears only after eof, so a
    // reader cannot meet half a file there.
    EXPECT_FALSE(dir.exists("m/big.model"));
    d->complete(std::string(10, 'c'), 2500);
    d->eof();
    ASSERT_TRUE(pump([&] { return !user.events.empty(); }));
    EXPECT_EQ(user.events, (std::vector<std::string>{"read 0 2510"}));
    EXPECT_EQ(dir.get("m/big.model"), std::string(1000, 'a') + std::string(1500, 'b') + std::string(10, 'c'));
    EXPECT_FALSE(dir.exists("m/big.model.dl.0"));
}

// The key is the last name component without regard to case, so one/Tex.dds and two/tex.DDS share
// a queue although their folders differ, and one/other.dds runs beside them.
TEST_F(CachingTest, SameFileNameRunsInSeriesOtherNamesAtOnce)
{
    FileRecorder a, b, c;
    read(u"http://h/one/Tex.dds", &a);
    read(u"http://h/two/tex.DDS", &b);
    read(u"http://h/one/other.dds", &c);
    ASSERT_TRUE(pump([&] { return remote.files.size() == 2; }));
    // The local stats run on worker threads: the two downloads may start in either order.
    FakeRemoteFile* tex = remote.named("http://h/one/Tex.dds");
    FakeRemoteFile* other = remote.named("http://h/one/other.dds");
    ASSERT_NE(tex, nullptr);
    ASSERT_NE(other, nullptr);
    // Time for the held-back tex.DDS to start wrongly; the count must stay at two until Tex.dds is
    // complete.
    settle();
    EXPECT_EQ(remote.files.size(), 2u);
    tex->complete("A");
    ASSERT_TRUE(pump([&] { return remote.files.size() == 3; }));
    EXPECT_EQ(a.bytes, "A");
    EXPECT_EQ(remote.file(2)->name, "http://h/two/tex.DDS");
    remote.file(2)->complete("B");
    other->complete("C");
    ASSERT_TRUE(pump([&] { return !b.events.empty() && !c.events.empty(); }));
    EXPECT_EQ(b.bytes, "B");
    EXPECT_EQ(c.bytes, "C");
}

TEST_F(CachingTest, CancelledWaitingRequestIsPassedOver)
{
    FileRecorder a, b, c;
    read(u"http://h/one/x.dds", &a);
    read(u"http://h/two/X.dds", &b);
    // x.dds, X.dds and x.DDS are one name here, so the second and third requests wait for the
    // first.
    PiTfsFile* third = open(u"http://h/three/x.DDS", &c);
    PixRequest* r = third->newReadRequest(TfsReadModeAtomic, 0, TfsReadLengthInfinity);
    r->startRequest();
    ASSERT_TRUE(pump([&] { return remote.files.size() == 1; }));
    // The newest waiting request would run next; cancelled, the older one runs instead.
    r->cancelRequest();
    remote.last()->complete("A");
    ASSERT_TRUE(pump([&] { return remote.files.size() == 2; }));
    EXPECT_EQ(remote.last()->name, "http://h/two/X.dds");
    remote.last()->complete("B");
    ASSERT_TRUE(pump([&] { return !b.events.empty(); }));
    // After B nothing may be left to run: the cancelled request neither starts a download nor
    // reports an event.
    settle();
    EXPECT_EQ(remote.files.size(), 2u);
    EXPECT_TRUE(c.events.empty());
    // The name is free again: a new request for it runs at once.
    FileRecorder d;
    read(u"http://h/four/x.dds", &d);
    ASSERT_TRUE(pump([&] { return remote.files.size() == 3; }));
}

TEST_F(CachingTest, WaitingRequestThatFailsAtOnceHandsOnToTheNext)
{
    FileRecorder a, b, c;
    read(u"http://h/one/x.dds", &a);
    read(u"http://h/two/x.dds", &b);
    // The ".." would lead out of the cache. This is found only when the request's turn comes, so
    // it first waits behind a like the others.
    read(u"http://h/../x.dds", &c);
    ASSERT_TRUE(pump([&] { return remote.files.size() == 1; }));
    remote.last()->complete("A");
    // The newest waiting request fails as soon as it runs, and the older one follows it.
    ASSERT_TRUE(pump([&] { return remote.files.size() == 2; }));
    EXPECT_EQ(c.events, (std::vector<std::string>{"readerror 0 2"}));
    // If a failure without a download did not pass the turn on, the older request would wait for
    // ever and this file would not exist.
    EXPECT_EQ(remote.last()->name, "http://h/two/x.dds");
    remote.last()->complete("B");
    ASSERT_TRUE(pump([&] { return !b.events.empty(); }));
    EXPECT_EQ(b.bytes, "B");
}

TEST_F(CachingTest, HeldQueueReleasesTheNewestWaitingRequestPerName)
{
    dir.put("a/x.dds", "ax");
    dir.put("b/x.dds", "bx");
    dir.put("c/x.dds", "cx");
    dir.put("y.dds", "y");
    // While the queue is held even cached files are not served, so the four reads pile up and
    // their order of release can be seen.
    cache->cacheControl()->holdCacheQueue();
    FileRecorder ua, ub, uc, uy;
    std::vector<std::string> order;
    ua.onRead = [&] { order.push_back("a"); };
    ub.onRead = [&] { order.push_back("b"); };
    uc.onRead = [&] { order.push_back("c"); };
    uy.onRead = [&] { order.push_back("y"); };
    read(u"http://h/a/x.dds", &ua);
    read(u"http://h/b/x.dds", &ub);
    read(u"http://h/c/x.dds", &uc);
    read(u"http://h/y.dds", &uy);
    settle();
    EXPECT_TRUE(order.empty());
    cache->cacheControl()->releaseCacheQueue();
    ASSERT_TRUE(pump([&] { return order.size() == 4; }));
    // y.dds has a name of its own and may finish at any point among the others, so only the order
    // of the three x.dds reads is compared: newest first.
    std::vector<std::string> xs;
    for (const auto& o : order)
        if (o != "y")
            xs.push_back(o);
    EXPECT_EQ(xs, (std::vector<std::string>{"c", "b", "a"}));
}

TEST_F(CachingTest, AnticipatoryReadOfACachedFileEndsAtOnce)
{
    dir.put("p/cached.dds", "data");
    FileRecorder user;
    PiTfsFile* f = open(u"http://h/p/cached.dds", &user);
    f->setAnticipatoryFlag();
    f->useDownloadManager();
    f->newReadRequest(TfsReadModeAtomic, 0, TfsReadLengthInfinity)->startRequest();
    ASSERT_TRUE(pump([&] { return !user.events.empty(); }));
    // The read succeeds with no bytes although the copy holds four: an anticipatory read only
    // makes sure that the copy exists.
    EXPECT_EQ(user.events, (std::vector<std::string>{"read 0 0"}));
    EXPECT_TRUE(download.files.empty());
}

TEST_F(CachingTest, NoCachePassesTheDataThrough)
{
    FileRecorder direct, queued;
    read(u"http://h/nc/direct.txt", &direct, TfsCacheTimeoutDoNotCache);
    // No pump is needed: an uncached read skips the local lookup and reaches the remote side
    // within startRequest().
    ASSERT_NE(remote.last(), nullptr);
    remote.last()->complete("straight");
    EXPECT_EQ(direct.events, (std::vector<std::string>{"read 0 8"}));

    PiTfsFile* f = open(u"http://h/nc/queued.txt", &queued, TfsCacheTimeoutDoNotCache);
    f->useDownloadManager();
    f->newReadRequest(TfsReadModeAtomic, 0, TfsReadLengthInfinity)->startRequest();
    ASSERT_NE(download.last(), nullptr);
    download.last()->complete("ab");
    download.last()->complete("cd", 2);
    download.last()->eof();
    // The pieces "ab" and "cd" are held back until eof and then given as one read, as the atomic
    // mode asks, although nothing is stored on disk.
    EXPECT_EQ(queued.events, (std::vector<std::string>{"read 0 4"}));
    EXPECT_EQ(queued.bytes, "abcd");
    settle();
    EXPECT_FALSE(dir.exists("nc"));
}

TEST_F(CachingTest, InvalidationRemovesTheCopyOrCompletesWithoutOne)
{
    dir.put("inv/here.txt", "x");
    FileRecorder here, none;
    // The call starts the work itself and returns a file, which is put with the others for
    // release. A missing copy is no error: both users get the same event.
    files.push_back(cache->cacheControl()->invalidateCachedFile(u"http://h/inv/here.txt", &here));
    files.push_back(cache->cacheControl()->invalidateCachedFile(u"http://h/inv/none.txt", &none));
    ASSERT_TRUE(pump([&] { return !here.events.empty() && !none.events.empty(); }));
    EXPECT_EQ(here.events, (std::vector<std::string>{"invalidate"}));
    EXPECT_EQ(none.events, (std::vector<std::string>{"invalidate"}));
    EXPECT_FALSE(dir.exists("inv/here.txt"));
    EXPECT_TRUE(remote.files.empty());
}

TEST_F(CachingTest, QueuedDownloadNeedsAnAuthDoid)
{
    FileRecorder user;
    PiTfsFile* f = open(u"http://h/q/a.dds", &user);
    // Zero overrides the fixture's default of 7. The read then fails with a reason before the
    // download file system is touched.
    f->setAuthDoid(0);
    f->useDownloadManager();
    f->newReadRequest(TfsReadModeAtomic, 0, TfsReadLengthInfinity)->startRequest();
    ASSERT_TRUE(pump([&] { return !user.events.empty(); }));
    EXPECT_EQ(user.events, (std::vector<std::string>{"readerror 0 1"}));
    EXPECT_EQ(user.text, u"Authdoid is null, can't start download");
    EXPECT_TRUE(download.files.empty());
}

TEST_F(CachingTest, NameLeavingTheCacheFails)
{
    FileRecorder user;
    read(u"http://h/../../etc/passwd", &user);
    ASSERT_TRUE(pump([&] { return !user.events.empty(); }));
    EXPECT_EQ(user.events, (std::vector<std::string>{"readerror 0 2"}));
    // The name is refused before any download starts, so no remote bytes are fetched that would
    // have no place to go.
    EXPECT_TRUE(remote.files.empty());
}

// The cached copies live below the local file system's root under the one rule for names below a
// root: no name reads a copy outside it or writes one there, links out of the store included.
TEST_F(CachingTest, CopiesAreNeverReadOrWrittenOutsideTheStore)
{
    PathRuleTree tree;
    // The store moves into the prepared tree, whose files outside the root are known by the word
    // "Leaked" in their bytes.
    local->setRoot(tree.rootWide().c_str());
    for (const PathRuleTree::Name& name : tree.refused(false)) {
        FileRecorder user;
        // The count before the read is also the index of the file this read may create on the
        // remote side.
        const size_t asked = remote.files.size();
        read((u"http://server/" + name.name).c_str(), &user);
        // A refused name may fail at once or count as not cached and be asked for remotely. Both
        // are accepted; in the second case the download is answered, so that its write is tested
        // too.
        ASSERT_TRUE(pump([&] { return !user.events.empty() || remote.files.size() > asked; })) << name.what;
        if (user.events.empty()) {
            remote.file(asked)->complete("remote bytes");
            ASSERT_TRUE(pump([&] { return !user.events.empty(); })) << name.what;
        }
        EXPECT_EQ(user.bytes.find("Leaked"), std::string::npos) << name.what;
        EXPECT_TRUE(tree.outsideUntouched()) << name.what;
    }
    // Counted again, as the loop above may have added downloads; the names below the root must add
    // none.
    const size_t asked = remote.files.size();
    for (const PathRuleTree::Taken& taken : PathRuleTree::taken()) {
        FileRecorder user;
        read((u"http://server/" + taken.name).c_str(), &user);
        ASSERT_TRUE(pump([&] { return !user.events.empty(); }));
        EXPECT_EQ(user.bytes, taken.bytes) << Narrow(taken.name);
    }
    EXPECT_EQ(remote.files.size(), asked) << "copies below the store are read without a download";
}

TEST_F(CachingTest, FailedRenameFailsTheReadAndRemovesTheTemporary)
{
    FileRecorder user;
    read(u"http://h/r/blocked.txt", &user);
    ASSERT_TRUE(pump([&] { return remote.last() != nullptr; }));
    // A folder with content now stands where the copy would go.
    dir.put("r/blocked.txt/inside", "x");
    remote.last()->complete("bytes");
    ASSERT_TRUE(pump([&] { return !user.events.empty(); }));
    EXPECT_EQ(user.events, (std::vector<std::string>{"readerror 0 2"}));
    EXPECT_FALSE(user.text.empty());
    // The temporary is waited for separately, since it may still be there when the user hears of
    // the error.
    ASSERT_TRUE(pump([&] { return !dir.exists("r/blocked.txt.dl.0"); }));
}

TEST_F(CachingTest, RemoteFailurePassesThrough)
{
    FileRecorder user;
    read(u"http://h/f/gone.txt", &user);
    ASSERT_TRUE(pump([&] { return remote.last() != nullptr; }));
    remote.last()->readError(TfsResultSoftError, u"timed out");
    // Checked without pumping: the remote result and its text reach the user unchanged within
    // readError().
    EXPECT_EQ(user.events, (std::vector<std::string>{"readerror 0 1"}));
    EXPECT_EQ(user.text, u"timed out");
    EXPECT_FALSE(dir.exists("f/gone.txt"));
}

TEST_F(CachingTest, WritesGoToTheRemoteFileSystem)
{
    FileRecorder user;
    PiTfsFile* f = open(u"http://h/w/up.txt", &user);
    f->newWriteRequest(TfsWriteModeTruncateAndReplace, Chain("payload"))->startRequest();
    ASSERT_TRUE(pump([&] { return remote.last() != nullptr; }));
    // Writes pass the name without scheme and host, unlike downloads, which carry the full URL.
    EXPECT_EQ(remote.last()->name, "/w/up.txt");
    EXPECT_EQ(remote.last()->written, "payload");
    remote.last()->writeDone();
    EXPECT_EQ(user.events, (std::vector<std::string>{"write"}));
}

TEST_F(CachingTest, DownloadKilledMidwayLeavesNothingAtTheFinalPath)
{
    // The block runs in a child process that kills itself with 4096 bytes in the temporary, so no
    // cleanup code can run. Exit codes 3 and 4 tell which wait failed, and either fails the test.
    EXPECT_EXIT(
        {
            FileRecorder user;
            PiTfsFile* f = open(u"http://h/k/killed.model", &user);
            f->useDownloadManager();
            f->newReadRequest(TfsReadModeAtomic, 0, TfsReadLengthInfinity)->startRequest();
            if (!pump([&] { return download.last() != nullptr; }))
                std::exit(3);
            download.last()->complete(std::string(4096, 'k'));
            if (!pump([&] { return dir.get("k/killed.model.dl.0").size() == 4096; }))
                std::exit(4);
            OsKillSelf();
        },
        ::testing::KilledBySignal(SIGKILL), "");
    EXPECT_FALSE(dir.exists("k/killed.model"));
    FileRecorder again;
    PiTfsFile* f = open(u"http://h/k/killed.model", &again);
    f->useDownloadManager();
    f->newReadRequest(TfsReadModeAtomic, 0, TfsReadLengthInfinity)->startRequest();
    // The child's requests did not touch this process's fakes, so a file here can come only from
    // the new read.
    ASSERT_TRUE(pump([&] { return download.last() != nullptr; }));
    download.last()->complete("whole");
    download.last()->eof();
    ASSERT_TRUE(pump([&] { return !again.events.empty(); }));
    // Exactly these five bytes must come back, with nothing of the 4096 written before the kill.
    EXPECT_EQ(again.bytes, "whole");
    EXPECT_EQ(dir.get("k/killed.model"), "whole");
}

}  // namespace

namespace {

// Here 5 gives 10 but 6 gives 0, and 16 gives 10. For 0 the result is 10 where the first form
// gives 0, while 15 gives 20 in both, so a partial can lie under either of two names.
TEST(CachingNames, TheOtherFormOfTheTemporaryNumber)
{
    // c is 1 for t mod 10 up to 5, else 0.
    const std::pair<u32, u64> numbers[] = {{0, 10}, {3, 10}, {5, 10}, {6, 0}, {16, 10}, {15, 20},
                                           {1234567893u, 1234567920u}, {1234567897u, 1234567910u}};
    for (const auto& n : numbers)
        EXPECT_EQ(CachingTfsTempNumberVariant(n.first), n.second) << n.first;
}

constexpr u32 RemoteTime = 1700000000;

// With validation on, a read asks for a remote stat before it serves a copy or starts a download,
// so each test must answer that stat before the read can go on.
class ValidatingTest : public CachingTest
{
protected:
    ValidatingTest() { CachingTfsSetValidation(cache, true); }
    // A cached copy with the given bytes and modification time.
    void copy(const std::string& rel, const std::string& bytes, u32 time)
    {
        dir.put(rel, bytes);
        // The time is set after the write, because writing the bytes sets it to the present.
        ASSERT_EQ(OsFileSetTimes(dir.at(rel).c_str(), time, time), 0);
    }
    s64 timeOf(const std::string& rel)
    {
        OsFileStatus st{};
        // A missing file gives -1, which matches none of the times the tests expect.
        return OsFileStat(dir.at(rel).c_str(), &st) == 0 ? st.modificationTime : -1;
    }
    remotetest::FakeStat* statFor(size_t i)
    {
        // Stats are numbered over the whole test and stay in the list once answered, so i counts
        // those of earlier reads too. The result is null if the stat does not come.
        return pump([&] { return remote.stats.size() > i; }) ? remote.stats[i].get() : nullptr;
    }
};

TEST_F(ValidatingTest, CopyIsKeptOrFetchedAgainByTimeAndSize)
{
    struct Case
    {
        u32 remoteSize;
        u32 remoteTime;
        bool stale;
    };
    // Times may differ by up to 10 seconds either way, so +10 and -10 keep the copy and +11 and
    // -11 do not. The size must match exactly: 9 or 11 against 10 bytes is stale even when the
    // time is close.
    const Case cases[] = {{10, RemoteTime, false},      {10, RemoteTime + 10, false}, {10, RemoteTime - 10, false},
                          {10, RemoteTime + 11, true},  {10, RemoteTime - 11, true},  {11, RemoteTime, true},
                          {9, RemoteTime + 1, true}};
    size_t i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i);
        // Each case has its own name, so no copy or temporary of an earlier case can affect it.
        const std::string rel = "v/" + std::to_string(i) + ".txt";
        const std::u16string name = u"http://h/" + std::u16string(rel.begin(), rel.end());
        copy(rel, "0123456789", RemoteTime);
        const size_t downloads = remote.files.size();
        FileRecorder user;
        read(name.c_str(), &user);
        remotetest::FakeStat* st = statFor(i);
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(st->name, Narrow(name.c_str()));
        st->found(c.remoteSize, c.remoteTime);
        if (c.stale) {
            ASSERT_TRUE(pump([&] { return remote.files.size() == downloads + 1; }));
            // A stale copy is not continued: the new download starts at the first byte.
            EXPECT_EQ(remote.last()->offset, 0u);
            remote.last()->complete("new bytes");
            ASSERT_TRUE(pump([&] { return !user.events.empty(); }));
            EXPECT_EQ(user.bytes, "new bytes");
            EXPECT_EQ(dir.get(rel), "new bytes");
            // The new copy carries the remote file's time.
            EXPECT_EQ(timeOf(rel), c.remoteTime);
        } else {
            ASSERT_TRUE(pump([&] { return !user.events.empty(); }));
            EXPECT_EQ(user.bytes, "0123456789");
            EXPECT_EQ(remote.files.size(), downloads);
        }
        ++i;
    }
}

TEST_F(ValidatingTest, RemoteFolderFailsTheRead)
{
    copy("d/folder", "x", RemoteTime);
    FileRecorder user;
    read(u"http://h/d/folder", &user);
    remotetest::FakeStat* st = statFor(0);
    ASSERT_NE(st, nullptr);
    // The copy's time matches, but the remote name is now a folder. That decides the case, and the
    // copy is not served.
    st->found(0, RemoteTime, true);
    ASSERT_TRUE(pump([&] { return !user.events.empty(); }));
    EXPECT_EQ(user.events, (std::vector<std::string>{"readerror 0 2"}));
    EXPECT_EQ(user.text, u"Cannot read file http://h/d/folder because it is a directory");
    EXPECT_TRUE(remote.files.empty());
}

TEST_F(ValidatingTest, AtMostFourRemoteStatsRunInOrder)
{
    FileRecorder users[6];
    for (int i = 0; i < 6; ++i) {
        // Six different last names, so that the rule of one request per name does not hold any
        // back and only the limit on stats does.
        const std::u16string name = u"http://h/s/f" + std::u16string(1, u'0' + i);
        read(name.c_str(), &users[i]);
    }
    ASSERT_NE(statFor(3), nullptr);
    settle();
    ASSERT_EQ(remote.stats.size(), 4u);
    for (auto& s : remote.stats)
        EXPECT_TRUE(s->started);
    // The local stats finish on worker threads, so the first four may be in any order; the
    // others follow as places free up.
    std::string firstFour;
    for (auto& s : remote.stats)
        firstFour += s->name.back();
    // Any answer frees a place, a failed one included, and exactly one waiting stat starts for it.
    remote.stats[0]->missing();
    ASSERT_NE(statFor(4), nullptr);
    settle();
    EXPECT_EQ(remote.stats.size(), 5u);
    remote.stats[1]->missing();
    ASSERT_NE(statFor(5), nullptr);
    std::string all = firstFour + remote.stats[4]->name.back() + remote.stats[5]->name.back();
    std::sort(all.begin(), all.end());
    // Sorted, the six last characters must be 0 to 5, which shows that each read got one stat and
    // none was lost or doubled in the wait.
    EXPECT_EQ(all, "012345");
}

TEST_F(ValidatingTest, CancelledReadGivesItsRemoteStatPlaceOn)
{
    FileRecorder users[5];
    std::vector<PixRequest*> requests;
    for (int i = 0; i < 5; ++i) {
        const std::u16string name = u"http://h/c/f" + std::u16string(1, u'0' + i);
        requests.push_back(open(name.c_str(), &users[i])->newReadRequest(TfsReadModeAtomic, 0, TfsReadLengthInfinity));
        requests.back()->startRequest();
    }
    ASSERT_NE(statFor(3), nullptr);
    settle();
    ASSERT_EQ(remote.stats.size(), 4u);
    // Which read got the first stat depends on the worker threads, so the digit at the end of its
    // name leads back to the request to cancel.
    const int first = remote.stats[0]->name.back() - '0';
    requests[first]->cancelRequest();
    // The cancel reaches the remote stat at once; the fifth read can start only because the place
    // is given back.
    EXPECT_TRUE(remote.stats[0]->cancelled);
    ASSERT_NE(statFor(4), nullptr);
    for (const FileRecorder& u : users)
        EXPECT_TRUE(u.events.empty());
}

TEST_F(ValidatingTest, FailedRemoteStatServesTheCopy)
{
    copy("o/offline.txt", "kept", RemoteTime);
    FileRecorder user;
    read(u"http://h/o/offline.txt", &user);
    remotetest::FakeStat* st = statFor(0);
    ASSERT_NE(st, nullptr);
    // A failed stat says nothing about the copy, so the read succeeds with what is on disk, and
    // cached files stay readable when the server does not answer.
    st->missing();
    ASSERT_TRUE(pump([&] { return !user.events.empty(); }));
    EXPECT_EQ(user.bytes, "kept");
    EXPECT_TRUE(remote.files.empty());
}

TEST_F(ValidatingTest, PartialDownloadIsResumedUnderEitherNumber)
{
    // 1234567893 gives 1234567910 and, in the other form, 1234567920.
    const std::pair<const char*, const char*> partials[] = {{"p/a.bin", "p/a.bin.dl.1234567910"},
                                                            {"p/b.bin", "p/b.bin.dl.1234567920"}};
    size_t i = 0;
    for (const auto& p : partials) {
        SCOPED_TRACE(p.second);
        // The partial's own time is the present and plays no part: it is found by the number in
        // its name, worked out from the remote time.
        dir.put(p.second, "abc");
        FileRecorder user;
        const std::string url = std::string("http://h/") + p.first;
        read(std::u16string(url.begin(), url.end()).c_str(), &user);
        remotetest::FakeStat* st = statFor(i);
        ASSERT_NE(st, nullptr);
        st->found(6, 1234567893u);
        ASSERT_TRUE(pump([&] { return remote.files.size() == i + 1; }));
        // Three of six bytes are on disk, so the download is asked for from offset 3 and "def" is
        // added behind "abc".
        EXPECT_EQ(remote.last()->offset, 3u);
        remote.last()->complete("def", 3);
        ASSERT_TRUE(pump([&] { return !user.events.empty(); }));
        EXPECT_EQ(user.bytes, "abcdef");
        EXPECT_EQ(dir.get(p.first), "abcdef");
        EXPECT_FALSE(dir.exists(p.second));
        EXPECT_EQ(timeOf(p.first), 1234567893);
        ++i;
    }
}

TEST_F(ValidatingTest, WholePartialIsOnlyRenamed)
{
    // The partial already has the six bytes the stat will report, so there is nothing to download.
    // Its time is set 4 seconds off to show that the final copy takes the remote time.
    copy("w/done.bin.dl." + std::to_string(CachingTfsTempNumber(RemoteTime)), "whole!", RemoteTime + 4);
    FileRecorder user;
    read(u"http://h/w/done.bin", &user);
    remotetest::FakeStat* st = statFor(0);
    ASSERT_NE(st, nullptr);
    st->found(6, RemoteTime);
    ASSERT_TRUE(pump([&] { return !user.events.empty(); }));
    EXPECT_EQ(user.bytes, "whole!");
    EXPECT_TRUE(remote.files.empty());
    EXPECT_EQ(timeOf("w/done.bin"), RemoteTime);
}

TEST_F(ValidatingTest, PartialLargerThanTheRemoteFileIsFetchedAgain)
{
    const std::string temp = "l/big.bin.dl." + std::to_string(CachingTfsTempNumber(RemoteTime));
    // These 18 bytes exceed the 4 reported by the stat, so the partial cannot be the start of that
    // file and the download begins at offset 0.
    dir.put(temp, "far too many bytes");
    FileRecorder user;
    read(u"http://h/l/big.bin", &user);
    remotetest::FakeStat* st = statFor(0);
    ASSERT_NE(st, nullptr);
    st->found(4, RemoteTime);
    ASSERT_TRUE(pump([&] { return remote.last() != nullptr; }));
    EXPECT_EQ(remote.last()->offset, 0u);
    remote.last()->complete("four");
    ASSERT_TRUE(pump([&] { return !user.events.empty(); }));
    EXPECT_EQ(user.bytes, "four");
    // The copy must hold exactly the new bytes, with no tail left from the longer partial.
    EXPECT_EQ(dir.get("l/big.bin"), "four");
}

}  // namespace
