/*
 * Drives the asynchronous local file system against a scratch folder on disk, with a virtual clock
 * and event queue in place of real time. A test puts files into the folder, starts requests, and
 * runs the queue until a recorder has noted the callback as a short text such as "read 0 3",
 * meaning offset 0 and 3 bytes. Workers do the disk steps on their own threads, but callbacks run
 * from the queue on the test's thread, so recorders need no locking. Queue runs also free workers
 * for waiting files, so tests about ordering or cancelling depend on when the queue is run. The
 * last test covers the choice of the user data folder and uses neither queue nor workers.
 */
#include "Tfs/PoxWin32AsyncLocalTfs.h"

#include "TfsTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tfstest;

namespace {

// Gives a test one file system rooted in its own scratch folder. The destructor body runs before
// the members are destroyed, so deleteMe still finds the queue and the folder alive.
class AsyncTfsTest : public ::testing::Test
{
protected:
    AsyncTfsTest()
    {
        async = NewWin32AsyncLocalTfs();
        fs = async->tfsFileSystem();
        fs->setEventQueue(vq.queue());
        fs->setRoot(dir.wide().c_str());
    }
    ~AsyncTfsTest() override { async->deleteMe(); }

    // Makes a file object without touching the disk: a missing name shows up when a request is
    // started, not here. The caller must call releaseTfsFile on the result, and the recorder has
    // to outlive the callbacks.
    PiTfsFile* open(const char16_t* name, FileRecorder* user)
    {
        PiTfsFile* f = fs->newFile(__FILE__, __LINE__);
        f->setFileUser(user);
        f->setName(name);
        return f;
    }
    // Stats the name and runs the queue until the answer came.
    bool statNow(const char16_t* name, DirRecorder* user)
    {
        // The recorder must be fresh. The wait ends as soon as it holds any event, so an earlier
        // event would end it before this answer came. A failed stat also counts as an answer, so
        // callers check the recorded size.
        PixTfsStatRequest* r = fs->newTfsStatRequest(__FILE__, __LINE__);
        r->setName(name);
        r->setUser(user);
        r->request()->startRequest();
        return Pump(vq, [&] { return !user->events.empty(); });
    }

    ScratchDir dir;
    VirtualQueue vq;
    // Deleted through deleteMe in the destructor; fs is obtained from it and is not deleted
    // separately.
    PoxWin32AsyncLocalTfs* async;
    PiTfsFileSystem* fs;
};

} // namespace

TEST_F(AsyncTfsTest, FiveWorkersRunAndTheSixthFileWaits)
{
    FileRecorder users[7];
    PiTfsFile* files[7];
    for (int i = 0; i < 7; ++i) {
        // Sizes and letters differ per file, from 1000 times 'a' for f0 to 1006 times 'g' for f6,
        // so content delivered to the wrong user would be noticed.
        dir.put(std::string("f").append(std::to_string(i)), std::string(1000 + i, 'a' + i));
        files[i] = open(std::u16string(u"f").append(1, u'0' + i).c_str(), &users[i]);
    }
    for (int i = 0; i < 6; ++i)
        files[i]->newReadRequest(TfsReadModeAtomic)->startRequest();
    // These counts do not depend on how fast the disk is: a worker becomes free for another file
    // when the queue runs a completion, and the queue has not run yet. Six started files therefore
    // give five workers and one waiting.
    EXPECT_EQ(async->workerThreads(), 5);
    EXPECT_EQ(async->waitingFiles(), 1);
    files[6]->newReadRequest(TfsReadModeAtomic)->startRequest();
    EXPECT_EQ(async->waitingFiles(), 2);
    // Served in the order started: the seventh is never assigned before the sixth.
    std::vector<int> order;
    // Setting the callbacks after the start loses nothing, because no read is reported before Pump
    // runs the queue.
    for (int i = 0; i < 7; ++i)
        users[i].onRead = [&order, i] { order.push_back(i); };
    ASSERT_TRUE(Pump(vq, [&] { return order.size() == 7; }));
    EXPECT_EQ(async->workerThreads(), 5);
    EXPECT_EQ(async->waitingFiles(), 0);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(users[i].bytes, std::string(1000 + i, 'a' + i));
        files[i]->releaseTfsFile();
    }
    // Neither waiting file can be reported first, since it needs a completion to free a worker.
    // Their order relative to each other is not checked: once both are assigned, two workers may
    // finish in either order.
    const auto pos = [&](int i) { return std::find(order.begin(), order.end(), i) - order.begin(); };
    EXPECT_GT(pos(5), 0);
    EXPECT_GT(pos(6), 0);
}

// Waiting for the workers between runs of the due events brings every read and stat back at the
// queue time it started, with no sleep and the clock never moved; the count of steps stops once
// nothing more is under way.
TEST_F(AsyncTfsTest, WaitingForTheStepsBringsEveryCompletionBackAtItsStartTime)
{
    constexpr int n = 8;  // more files than workers: some wait for a completion to free one
    FileRecorder users[n];
    PiTfsFile* files[n];
    for (int i = 0; i < n; ++i) {
        dir.put(std::string("w").append(std::to_string(i)), std::string(300 + i, 'k' + i));
        files[i] = open(std::u16string(u"w").append(1, u'0' + i).c_str(), &users[i]);
    }
    // The count keeps growing across calls, so the test works with the difference from this
    // starting value.
    const u64 before = WaitForAsyncLocalTfsSteps();
    const double start = vq.clock.time();
    for (int i = 0; i < n; ++i)
        files[i]->newReadRequest(TfsReadModeAtomic)->startRequest();
    DirRecorder stat;
    PixTfsStatRequest* r = fs->newTfsStatRequest(__FILE__, __LINE__);
    r->setName(u"w3");
    r->setUser(&stat);
    r->request()->startRequest();

    u64 started = WaitForAsyncLocalTfsSteps();
    // Running the due events can assign waiting files or start a further step of a read, so one
    // pass is not enough. An unchanged count after a pass means that the pass started nothing, and
    // the loop ends.
    for (;;) {
        vq.scheduler->runDueEvents();
        const u64 now = WaitForAsyncLocalTfsSteps();
        if (now == started)
            break;
        started = now;
    }
    EXPECT_EQ(vq.clock.time(), start);
    // Eight reads and one stat need at least nine steps. The exact number is left open because a
    // read may take more than one step, for instance one for the size and one for the data.
    EXPECT_GE(started - before, static_cast<u64>(n + 1));
    EXPECT_EQ(stat.events, std::vector<std::string>({"stat"}));
    EXPECT_EQ(stat.stat.size, 303u);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(users[i].events, std::vector<std::string>({"read 0 " + std::to_string(300 + i)}));
        EXPECT_EQ(users[i].bytes, std::string(300 + i, 'k' + i));
        files[i]->releaseTfsFile();
    }
}

// Completions that the workers handed back but the queue has not run yet belong to the file
// system: deleting it frees them and their files, and no callback follows.
TEST_F(AsyncTfsTest, CompletionsNotYetRunGoWithTheFileSystem)
{
    // A separate file system with its own queue, because the test deletes it midway while the
    // fixture deletes its own at the end.
    PoxWin32AsyncLocalTfs* other = NewWin32AsyncLocalTfs();
    PiTfsFileSystem* ofs = other->tfsFileSystem();
    VirtualQueue oq;
    ofs->setEventQueue(oq.queue());
    ofs->setRoot(dir.wide().c_str());
    constexpr int n = 4;  // within the five workers: every file is stepped without the queue
    FileRecorder users[n];
    PiTfsFile* files[n];
    for (int i = 0; i < n; ++i) {
        dir.put(std::string("c").append(std::to_string(i)), "data");
        files[i] = ofs->newFile(__FILE__, __LINE__);
        files[i]->setFileUser(&users[i]);
        files[i]->setName(std::u16string(u"c").append(1, u'0' + i).c_str());
        files[i]->newReadRequest(TfsReadModeAtomic)->startRequest();
    }
    // After this wait the four completions lie in the queue, so the deletion below meets finished
    // work rather than steps still running.
    WaitForAsyncLocalTfsSteps();
    EXPECT_FALSE(oq.queue()->isEmpty());
    // The users let go; the completions still hold their files.
    for (PiTfsFile* f : files)
        f->releaseTfsFile();
    other->deleteMe();
    EXPECT_TRUE(oq.queue()->isEmpty());
    // A completion left behind would now run on a deleted file system or reach a recorder; the
    // empty event lists show that none did.
    oq.scheduler->runDueEvents();
    for (const FileRecorder& u : users)
        EXPECT_TRUE(u.events.empty());
}

TEST_F(AsyncTfsTest, ReadPastTheEndGivesAnEmptyChain)
{
    dir.put("small", "12345");
    FileRecorder user;
    PiTfsFile* f = open(u"small", &user);
    // Offset 5 is exactly the end of the five bytes and 900 lies far beyond it. Both count as
    // successful reads of 0 bytes and report the offset that was asked for. The same file object
    // serves the two requests one after the other.
    f->newReadRequest(TfsReadModeAtomic, 5)->startRequest();
    ASSERT_TRUE(Pump(vq, [&] { return !user.events.empty(); }));
    f->newReadRequest(TfsReadModeAtomic, 900)->startRequest();
    ASSERT_TRUE(Pump(vq, [&] { return user.events.size() == 2; }));
    EXPECT_EQ(user.events, std::vector<std::string>({"read 5 0", "read 900 0"}));
    f->releaseTfsFile();
}

// A stat lets the next read of the same path take its size and finish in one worker step; a file
// that changed in between is still read whole as it is now, in range.
TEST_F(AsyncTfsTest, ReadAfterAStatGetsTheFileAsItIsNow)
{
    // The stat sees the content of before; the read sees that of after.
    struct Case
    {
        std::string before, after;
        u32 offset, length;
        std::string expected;
    };
    // The remembered size must not limit the result. In the fifth case the stat saw 5 bytes, which
    // would leave just "45" from offset 3, yet the read has to return the four bytes "4567" of the
    // grown file.
    const Case cases[] = {
        {"12345", "12345", 0, TfsReadLengthInfinity, "12345"},
        {"12345", "1234567890", 0, TfsReadLengthInfinity, "1234567890"},  // grew: read again at its size
        {"1234567890", "123", 0, TfsReadLengthInfinity, "123"},           // shrank
        {"1234567890", "1234567890", 2, 5, "34567"},
        {"12345", "1234567890", 3, 4, "4567"},
        {"12345", "", 0, TfsReadLengthInfinity, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        dir.put("hinted", c.before);
        DirRecorder stat;
        ASSERT_TRUE(statNow(u"hinted", &stat));
        EXPECT_EQ(stat.stat.size, c.before.size());
        // Rewriting the file after the stat makes the size it returned out of date in the cases
        // where the length changes.
        dir.put("hinted", c.after);
        FileRecorder user;
        PiTfsFile* f = open(u"hinted", &user);
        f->newReadRequest(TfsReadModeAtomic, c.offset, c.length)->startRequest();
        ASSERT_TRUE(Pump(vq, [&] { return !user.events.empty(); }));
        EXPECT_EQ(user.events, std::vector<std::string>({"read " + std::to_string(c.offset) + " " +
                                                         std::to_string(c.expected.size())}));
        EXPECT_EQ(user.bytes, c.expected);
        f->releaseTfsFile();
    }
}

// Large reads come back byte for byte, whatever offset and length cut them, with and without a
// stat before them.
TEST_F(AsyncTfsTest, LargeReadsComeBackWhole)
{
    std::string content((1 << 20) + 12345, '\0');
    // The first term repeats after 256 bytes; the second shifts the pattern every 4099 bytes.
    // Bytes 0 and 8192 would be equal by the first term alone but come out as 0 and 1, so a block
    // delivered at the wrong place is detected.
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 131 + i / 4099) & 0xff);
    dir.put("large", content);
    struct Case
    {
        u32 offset, length;
        bool statFirst;
    };
    // The ranges start just before, on and far beyond block-like boundaries: 16383 with 70000
    // bytes ends at 86383, and offset 1048576 leaves the last 12345 bytes of the file.
    const Case cases[] = {
        {0, TfsReadLengthInfinity, false},
        {0, TfsReadLengthInfinity, true},
        {16383, 70000, false},
        {1 << 20, TfsReadLengthInfinity, true},
        {65536, 65536, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + " " + std::to_string(c.length));
        if (c.statFirst) {
            DirRecorder stat;
            ASSERT_TRUE(statNow(u"large", &stat));
        }
        FileRecorder user;
        PiTfsFile* f = open(u"large", &user);
        f->newReadRequest(TfsReadModeAtomic, c.offset, c.length)->startRequest();
        ASSERT_TRUE(Pump(vq, [&] { return !user.events.empty(); }));
        // substr cuts a count that reaches past the end, as the read is expected to do, so the
        // unlimited length needs no special case.
        const std::string expected = content.substr(c.offset, c.length);
        EXPECT_EQ(user.events, std::vector<std::string>({"read " + std::to_string(c.offset) + " " +
                                                         std::to_string(expected.size())}));
        // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of up to a
        // megabyte.
        EXPECT_TRUE(user.bytes == expected);
        f->releaseTfsFile();
    }
}

TEST_F(AsyncTfsTest, MissingFileGivesTheSystemErrorText)
{
    FileRecorder user;
    PiTfsFile* f = open(u"missing", &user);
    f->newReadRequest(TfsReadModeAtomic)->startRequest();
    ASSERT_TRUE(Pump(vq, [&] { return !user.events.empty(); }));
    EXPECT_EQ(user.events, std::vector<std::string>({"readerror 0 2"}));
    // The text has a Windows prefix even though the wording is that of a POSIX system; callers
    // that compare the message need both parts.
    EXPECT_EQ(user.text, u"Windows error 2 (No such file or directory)");
    f->releaseTfsFile();
}

TEST_F(AsyncTfsTest, AnOwnerOnlyReplaceNarrowsAWiderMode)
{
    using std::filesystem::perms;
    dir.put("wide.xml", "old");
    // The file starts as 0644. Replacing it must leave 0600, so the old file's mode may not be
    // carried over to the new content.
    std::filesystem::permissions(dir.at("wide.xml"), perms::owner_read | perms::owner_write | perms::group_read |
                                                         perms::others_read);
    FileRecorder user;
    PiTfsFile* f = open(u"/wide.xml", &user);
    // Has to be set before the write request starts, as it governs the mode of the file that the
    // write leaves behind.
    EXPECT_TRUE(f->setOwnerOnly());
    f->newWriteRequest(TfsWriteModeTruncateAndReplace, Chain("new"))->startRequest();
    ASSERT_TRUE(Pump(vq, [&] { return !user.events.empty(); }));
    EXPECT_EQ(user.events, std::vector<std::string>({"write"}));
    EXPECT_EQ(dir.get("wide.xml"), "new");
    EXPECT_EQ(std::filesystem::status(dir.at("wide.xml")).permissions(), perms::owner_read | perms::owner_write);
    f->releaseTfsFile();
}

TEST_F(AsyncTfsTest, FoldersAreMadeOnlyWithTheInitialCacheTimeout)
{
    FileRecorder made;
    PiTfsFile* f = open(u"one/two/file", &made);
    f->newWriteRequest(TfsWriteModeTruncateAndReplace, Chain("x"))->startRequest();
    ASSERT_TRUE(Pump(vq, [&] { return !made.events.empty(); }));
    EXPECT_EQ(made.events, std::vector<std::string>({"write"}));
    EXPECT_EQ(dir.get("one/two/file"), "x");
    f->releaseTfsFile();

    FileRecorder refused;
    f = open(u"three/file", &refused);
    // With a timeout of 0 a missing parent folder is an error instead of being created: the write
    // fails and "three" does not appear on disk.
    f->setCacheTimeout(0);
    f->newWriteRequest(TfsWriteModeTruncateAndReplace, Chain("x"))->startRequest();
    ASSERT_TRUE(Pump(vq, [&] { return !refused.events.empty(); }));
    EXPECT_EQ(refused.events, std::vector<std::string>({"writeerror 2"}));
    EXPECT_EQ(refused.text, u"Windows error 2 (No such file or directory)");
    EXPECT_FALSE(dir.exists("three"));
    f->releaseTfsFile();
}

TEST_F(AsyncTfsTest, CancelMidReadCallsNobodyAndLeavesNoDescriptorOpen)
{
    dir.put("big", std::string(4 << 20, 'b'));
    {
        // A whole read first, so that what the queue and log open once is open already.
        FileRecorder user;
        PiTfsFile* f = open(u"big", &user);
        f->newReadRequest(TfsReadModeAtomic)->startRequest();
        ASSERT_TRUE(Pump(vq, [&] { return !user.events.empty(); }));
        f->releaseTfsFile();
    }
    // The baseline for the check at the end; taken after one complete read so that descriptors
    // opened once and kept are not counted as leaks.
    const int before = OpenDescriptors();
    for (int round = 0; round < 20; ++round) {
        FileRecorder user;
        PiTfsFile* f = open(u"big", &user);
        PixRequest* r = f->newReadRequest(TfsReadModeAtomic);
        r->startRequest();
        // Let the size step (and sometimes part of the read) happen before cancelling.
        for (int i = 0; i < round % 4; ++i)
            vq.scheduler->runDueEvents();
        const size_t delivered = user.events.size();  // a read may have finished before the cancel
        r->cancelRequest();
        f->releaseTfsFile();
        // Drains the queue while this round's recorder still exists, so that a late callback would
        // be counted below instead of writing to a destroyed object.
        ASSERT_TRUE(Pump(vq, [&] { return async->waitingFiles() == 0 && vq.queue()->isEmpty(); }));
        EXPECT_EQ(user.events.size(), delivered);
    }
    // Workers run beside the queue, so the descriptor count is polled until it falls back to the
    // baseline instead of being read once. On failure the open descriptors are listed; the listing
    // includes the one that the directory iterator itself holds.
    const bool closed = Pump(vq, [&] { return OpenDescriptors() == before; });
    if (!closed)
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
            ADD_FAILURE() << e.path() << " -> " << std::filesystem::read_symlink(e.path());
}

TEST_F(AsyncTfsTest, ContinuousReadReportsEndOfFileAndPollsEverySecond)
{
    dir.put("grow", "abc");
    FileRecorder user;
    PiTfsFile* f = open(u"grow", &user);
    f->newReadRequest(TfsReadModeContinuous)->startRequest();
    ASSERT_TRUE(Pump(vq, [&] { return user.events.size() == 2; }));
    EXPECT_EQ(user.events, std::vector<std::string>({"read 0 3", "eof"}));
    dir.append("grow", "de");
    // The next poll is due one second after the end of file was reported. At 0.5 the appended
    // bytes go unnoticed; at 1.1 the poll finds them and reads on from offset 3, giving "read 3
    // 2".
    vq.advance(0.5);
    EXPECT_EQ(user.events.size(), 2u);
    vq.advance(0.6);
    ASSERT_TRUE(Pump(vq, [&] { return user.events.size() == 4; }));
    EXPECT_EQ(user.events, std::vector<std::string>({"read 0 3", "eof", "read 3 2", "eof"}));
    EXPECT_EQ(user.bytes, "abcde");
    f->releaseTfsFile();
    // Three more seconds would cover several polls; releasing the file has ended them.
    vq.advance(3.0);
    EXPECT_EQ(user.events.size(), 4u);
}

TEST_F(AsyncTfsTest, FileReleasedInsideOnReadCompleteGetsNoFurtherCallback)
{
    dir.put("c", "abc");
    FileRecorder user;
    PiTfsFile* f = open(u"c", &user);
    user.onRead = [&] {
        // Releasing from within the callback must stop both the end-of-file report that would
        // normally follow and the later polls, while the object itself has to last until the
        // callback returns.
        f->releaseTfsFile();
        EXPECT_EQ(f->fileName()[0], u'/');  // still valid until the callback returns
    };
    f->newReadRequest(TfsReadModeContinuous)->startRequest();
    ASSERT_TRUE(Pump(vq, [&] { return !user.events.empty(); }));
    // Ten virtual seconds pass, enough for several polls. The short real sleep gives worker
    // threads time to run, which moving the virtual clock alone does not.
    for (int i = 0; i < 20; ++i) {
        vq.advance(0.5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(user.events, std::vector<std::string>({"read 0 3"}));
}

TEST_F(AsyncTfsTest, StatRequestRunsOnAWorker)
{
    dir.put("s", "12345");
    DirRecorder user;
    PixTfsStatRequest* r = fs->newTfsStatRequest(__FILE__, __LINE__);
    // The file was put as "s", so a size of 5 for "S" shows that the lookup does not depend on
    // case.
    r->setName(u"S");
    r->setUser(&user);
    r->request()->startRequest();
    ASSERT_TRUE(Pump(vq, [&] { return !user.events.empty(); }));
    EXPECT_EQ(user.events, std::vector<std::string>({"stat"}));
    EXPECT_EQ(user.stat.size, 5u);
    EXPECT_TRUE(user.stat.isRegFile);
    DirRecorder missing;
    r = fs->newTfsStatRequest(__FILE__, __LINE__);
    r->setName(u"nope");
    r->setUser(&missing);
    r->request()->startRequest();
    ASSERT_TRUE(Pump(vq, [&] { return !missing.events.empty(); }));
    // A stat reports a missing file with code 1, whereas a read of one reports 2.
    EXPECT_EQ(missing.events, std::vector<std::string>({"staterror 1"}));
}

TEST_F(AsyncTfsTest, RelativeRootIsAppendedToTheCurrentRoot)
{
    fs->setRoot(u"inner");
    EXPECT_EQ(std::u16string(fs->getRoot()), dir.wide() + u"/inner");
    // A root that starts with a slash would replace the current one, but 5001 characters are too
    // long: the call is ignored and the previous root stays.
    fs->setRoot((u"/" + std::u16string(5000, u'x')).c_str());
    EXPECT_EQ(std::u16string(fs->getRoot()), dir.wide() + u"/inner");
    DirRecorder user;
    EXPECT_EQ(fs->mkdir(u"made"), TfsResultOk);
    EXPECT_TRUE(std::filesystem::is_directory(dir.at("inner/made")));
}

TEST_F(AsyncTfsTest, ConcurrentReplacesOfOnePathEndWithOneOfThem)
{
    // A megabyte each, so that the two writes are likely to overlap. The result must be one
    // content as a whole, never a mixture.
    const std::string a(1 << 20, 'A');
    const std::string b(1 << 20, 'B');
    dir.put("target", "old");
    FileRecorder ua, ub;
    PiTfsFile* fa = open(u"target", &ua);
    PiTfsFile* fb = open(u"target", &ub);
    fa->newWriteRequest(TfsWriteModeTruncateAndReplace, Chain(a))->startRequest();
    fb->newWriteRequest(TfsWriteModeTruncateAndReplace, Chain(b))->startRequest();
    ASSERT_TRUE(Pump(vq, [&] { return !ua.events.empty() && !ub.events.empty(); }));
    EXPECT_EQ(ua.events, std::vector<std::string>({"write"}));
    EXPECT_EQ(ub.events, std::vector<std::string>({"write"}));
    const std::string now = dir.get("target");
    EXPECT_TRUE(now == a || now == b);
    // One entry in the folder means that neither write left a temporary file beside the target.
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 1);
    fa->releaseTfsFile();
    fb->releaseTfsFile();
}

TEST_F(AsyncTfsTest, InvalidationIsRefused)
{
    FileRecorder user;
    PiTfsFile* f = open(u"x", &user);
    // The refusal is immediate: no request is returned, and the user has the reason before the
    // queue is run.
    EXPECT_EQ(f->newCacheInvalidateRequest(), nullptr);
    EXPECT_EQ(user.text, u"not used by win32tfs");
    f->releaseTfsFile();
}

TEST(LocalUserDataRoot, FallsBackToTheDataHomeWhenTheInstallationCannotBeWritten)
{
    ScratchDir dir;
    const std::u16string root = dir.wide();
    // A writable installation folder wins and its UserData folder is created; the data home is not
    // used, so a path that does not exist does no harm.
    EXPECT_EQ(ChooseLocalUserDataRootPath(root.c_str(), "/nowhere"), root + u"/UserData");
    EXPECT_TRUE(std::filesystem::is_directory(dir.at("UserData")));
    std::filesystem::create_directory(dir.at("ro"));
    std::filesystem::permissions(dir.at("ro"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const std::u16string ro = dir.wide() + u"/ro";
    const std::u16string chosen = ChooseLocalUserDataRootPath(ro.c_str(), dir.at("home").c_str());
    // Root ignores permission bits; only then is the installation folder still writable.
    if (chosen != ro + u"/UserData") {
        EXPECT_EQ(chosen, dir.wide() + u"/home/ZamtaStation/UserData");
    }
    std::filesystem::permissions(dir.at("ro"), std::filesystem::perms::owner_all);
    // Nothing can be created below /proc, even by root, so this call tests the fallback for every
    // user. The folder in the data home may already exist from the call above, and the result must
    // be the same.
    EXPECT_EQ(ChooseLocalUserDataRootPath(u"/proc/no/such", dir.at("home").c_str()),
              dir.wide() + u"/home/ZamtaStation/UserData");
}
