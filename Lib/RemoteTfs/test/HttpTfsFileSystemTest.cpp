/*
 * These tests drive the HTTP file system against a fake client factory, so no network is involved.
 * A test sets a user and a name on a file or directory request, starts it, and then plays the
 * server through factory.last(), the client made by the latest start. Calling answer() or fail()
 * on that client runs the reply path, and the recorders keep the resulting callbacks as short
 * strings to compare. A request must therefore be started before last() is asked for its client.
 * Work that goes through the event queue runs when the test advances the virtual queue.
 */
#include "RemoteTfs/PoxHttpTfsFileSystem.h"

#include "FakeHttpClient.h"
#include "Http/PoxHttpClientFactory.h"
#include "Tfs/test/TfsTestSupport.h"

#include <gtest/gtest.h>

using namespace tfstest;
using remotetest::FakeHttpClientFactory;

namespace {

// Fixture that owns one file system and lends it the fake factory and the virtual queue, both of
// which are members and so outlive it.
class HttpTfsTest : public ::testing::Test
{
protected:
    // The factory and the event queue are set before a test makes its first request, because
    // starting a request is what asks for a client.
    void SetUp() override
    {
        owner = NewHttpTfsFileSystem();
        owner->setHttpClientFactory(&factory);
        fs = owner->tfsFileSystem();
        fs->setEventQueue(vq.queue());
    }
    // Runs before the members are destroyed, so the file system goes while the factory and queue
    // it points to still exist.
    void TearDown() override { delete owner; }

    // Starts a read that reports to the shared user recorder and hands the file back still open;
    // the caller has to release it. The answer does not come by itself but when the test calls
    // answer() on the client.
    PiTfsFile* read(const char16_t* url, TfsReadMode mode, u32 offset = 0, u32 length = TfsReadLengthInfinity)
    {
        PiTfsFile* f = fs->newFile(__FILE__, __LINE__);
        f->setFileUser(&user);
        f->setName(url);
        f->setAuthDoid(77);
        f->newReadRequest(mode, offset, length)->startRequest();
        return f;
    }
    void runDir(PixRequest* r) { r->startRequest(); }

    VirtualQueue vq;
    FakeHttpClientFactory factory;
    PoxHttpTfsFileSystem* owner = nullptr;
    PiTfsFileSystem* fs = nullptr;
    FileRecorder user;
    DirRecorder dir;
};

TEST_F(HttpTfsTest, ReadSetsTheClientUpInOrderAndDeliversTheAnswer)
{
    PiTfsFile* f = read(u"http://host/a/b.txt", TfsReadModeAtomic);
    // The whole log is compared, so an extra, absent or reordered call on the client fails the
    // test; "start" has to come last, after the settings.
    EXPECT_EQ(factory.log, (std::vector<std::string>{"user", "url http://host/a/b.txt", "auth 77", "continuous 0",
                                                     "dribble 0", "body 0", "method 1", "start"}));
    factory.last()->answer("hello");
    EXPECT_EQ(user.events, (std::vector<std::string>{"read 0 5"}));
    EXPECT_EQ(user.bytes, "hello");
    f->releaseTfsFile();
}

// Truncating expects client method 2 and appending method 3, with the chain's bytes sent as they
// are. The text of the reply does not reach the user, who sees a single "write".
TEST_F(HttpTfsTest, WritesUsePutOrPostAndSendTheData)
{
    struct Case
    {
        TfsWriteMode mode;
        int method;
    } cases[] = {{TfsWriteModeTruncateAndReplace, 2}, {TfsWriteModeAppend, 3}};
    for (const Case& c : cases) {
        // A recorder per case keeps the events of the first write out of the comparison for the
        // second.
        FileRecorder u;
        PiTfsFile* f = fs->newFile(__FILE__, __LINE__);
        f->setFileUser(&u);
        f->setName(u"http://host/up");
        f->newWriteRequest(c.mode, Chain("data!"))->startRequest();
        EXPECT_EQ(factory.last()->method, c.method);
        EXPECT_EQ(factory.last()->sent, "data!");
        factory.last()->answer("ignored");
        EXPECT_EQ(u.events, (std::vector<std::string>{"write"}));
        f->releaseTfsFile();
    }
}

// The second argument of answer() separates the two modes. A continuous read reports "eof" after
// both pieces, with 5 as well as with 0, while a dribble read reports it just after the piece
// given with 0. Offsets run on in both: "ab" arrives at 0 and "cd" at 2.
TEST_F(HttpTfsTest, ReadModesSetTheClientAndEndOfFile)
{
    PiTfsFile* c = read(u"http://h/c", TfsReadModeContinuous);
    EXPECT_TRUE(factory.last()->continuous);
    factory.last()->answer("ab", 5);
    factory.last()->answer("cd", 0);
    EXPECT_EQ(user.events, (std::vector<std::string>{"read 0 2", "eof", "read 2 2", "eof"}));
    c->releaseTfsFile();
    // A continuous read still holds its client after the last answer, so releasing the file has to
    // cancel it.
    EXPECT_TRUE(factory.last()->cancelled);

    // The recorder is shared with the first half; without the clear its four events would stand
    // before those of the dribble read.
    user.events.clear();
    PiTfsFile* d = read(u"http://h/d", TfsReadModeDribble);
    EXPECT_TRUE(factory.last()->dribble);
    factory.last()->answer("ab", 5);
    factory.last()->answer("cd", 0);
    EXPECT_EQ(user.events, (std::vector<std::string>{"read 0 2", "read 2 2", "eof"}));
    d->releaseTfsFile();
}

// The fake answers with the whole body, so the range is cut on this side. Offset 3 and length 4 of
// "0123456789" give "3456", reported at offset 3 and not at 0.
TEST_F(HttpTfsTest, AtomicReadDeliversTheAskedRangeAtItsOffset)
{
    PiTfsFile* f = read(u"http://h/r", TfsReadModeAtomic, 3, 4);
    factory.last()->answer("0123456789");
    EXPECT_EQ(user.events, (std::vector<std::string>{"read 3 4"}));
    EXPECT_EQ(user.bytes, "3456");
    f->releaseTfsFile();

    // An offset past the end is no error: 20 in a body of 10 bytes gives a read of 0 bytes, still
    // reported at 20.
    FileRecorder beyond;
    PiTfsFile* g = fs->newFile(__FILE__, __LINE__);
    g->setFileUser(&beyond);
    g->setName(u"http://h/r");
    g->newReadRequest(TfsReadModeAtomic, 20, TfsReadLengthInfinity)->startRequest();
    factory.last()->answer("0123456789");
    EXPECT_EQ(beyond.events, (std::vector<std::string>{"read 20 0"}));
    g->releaseTfsFile();
}

// A transport error becomes the soft result and a request error the hard one; the client's text
// reaches the user unchanged.
TEST_F(HttpTfsTest, ClientErrorKindsBecomeSoftAndHard)
{
    struct Case
    {
        int type;
        TfsResult result;
    } cases[] = {{HttpClientErrorTransport, TfsResultSoftError}, {HttpClientErrorRequest, TfsResultHardError}};
    for (const Case& c : cases) {
        FileRecorder u;
        PiTfsFile* f = fs->newFile(__FILE__, __LINE__);
        f->setFileUser(&u);
        f->setName(u"http://h/x");
        f->newReadRequest(TfsReadModeAtomic, 0, TfsReadLengthInfinity)->startRequest();
        factory.last()->fail(c.type, u"it broke");
        EXPECT_EQ(u.events, (std::vector<std::string>{"readerror 0 " + std::to_string(c.result)}));
        EXPECT_EQ(u.text, u"it broke");
        f->releaseTfsFile();
    }
}

TEST_F(HttpTfsTest, StatReadsTheFourValues)
{
    PixTfsStatRequest* s = fs->newTfsStatRequest(__FILE__, __LINE__);
    s->setUser(&dir);
    // The query in the name is there to be replaced: "?junk=1" must be gone from the URL and
    // "?tfsstat" stand in its place.
    s->setName(u"http://h/dir/file.txt?junk=1");
    s->request()->startRequest();
    EXPECT_EQ(factory.last()->url, "http://h/dir/file.txt?tfsstat");
    EXPECT_EQ(factory.last()->method, 1);
    factory.last()->answer("<r><size>12</size><isdir>0</isdir><isregfile>1</isregfile>"
                           "<modificationTime>1700000000</modificationTime></r>");
    EXPECT_EQ(dir.events, (std::vector<std::string>{"stat"}));
    EXPECT_EQ(dir.stat.size, 12u);
    EXPECT_EQ(dir.stat.isDir, 0);
    EXPECT_EQ(dir.stat.isRegFile, 1);
    EXPECT_EQ(dir.stat.modificationTime, 1700000000u);
}

// The reply is well formed but lacks isregfile. One absent value fails the whole stat, and no
// partly filled result is reported.
TEST_F(HttpTfsTest, StatWithoutAValueIsABadResponse)
{
    PixTfsStatRequest* s = fs->newTfsStatRequest(__FILE__, __LINE__);
    s->setUser(&dir);
    s->setName(u"http://h/f");
    s->request()->startRequest();
    factory.last()->answer("<r><size>12</size><isdir>0</isdir><modificationTime>1</modificationTime></r>");
    EXPECT_EQ(dir.events, (std::vector<std::string>{"staterror 0"}));
    EXPECT_EQ(dir.text, u"stat failed: bad response from file server");
}

// Builds a listing reply of n entries, where entry i has the name "f" plus i and the size i, so a
// test can tell whether name and stat belong together. The default of -1 matches no index and
// leaves every entry with its file element.
std::string Entries(int n, int missingFileAt = -1)
{
    std::string xml = "<r>";
    for (int i = 0; i < n; ++i) {
        xml += "<p>";
        if (i != missingFileAt)
            xml += "<file>f" + std::to_string(i) + "</file>";
        xml += "<size>" + std::to_string(i) +
               "</size><isdir>0</isdir><isregfile>1</isregfile>"
               "<modificationTime>5</modificationTime></p>";
    }
    return xml + "</r>";
}

// 45 entries arrive as 20, 20 and 5, followed by an empty batch that marks the end of the listing.
// Asking for stats turns the query into "tfslist=1"; without them it is plain "tfslist".
TEST_F(HttpTfsTest, ListingComesInBatchesOfTwenty)
{
    PixTfsDirListRequest* l = fs->newTfsDirListRequest(__FILE__, __LINE__);
    l->setUser(&dir);
    l->setName(u"http://h/dir?x");
    l->setStatFiles(true);
    l->request()->startRequest();
    EXPECT_EQ(factory.last()->url, "http://h/dir?tfslist=1");
    factory.last()->answer(Entries(45));
    EXPECT_EQ(dir.batches, (std::vector<u32>{20, 20, 5, 0}));
    ASSERT_EQ(dir.entries.size(), 45u);
    EXPECT_EQ(dir.names()[44], u"f44");
    EXPECT_EQ(dir.entries[44].stat.size, 44u);
    EXPECT_TRUE(dir.entries[44].hasStat);
}

// Entry 2 of 5 has no file element. It closes the batch begun before it, so f0 and f1 come as one
// batch and f3 and f4 as the next. The listing then ends with one error in place of the empty
// batch.
TEST_F(HttpTfsTest, ListingGoesOnAfterAnEntryWithoutFile)
{
    PixTfsDirListRequest* l = fs->newTfsDirListRequest(__FILE__, __LINE__);
    l->setUser(&dir);
    l->setName(u"http://h/dir");
    l->request()->startRequest();
    EXPECT_EQ(factory.last()->url, "http://h/dir?tfslist");
    factory.last()->answer(Entries(5, 2));
    EXPECT_EQ(dir.batches, (std::vector<u32>{2, 2}));
    EXPECT_EQ(dir.names(), (std::vector<std::u16string>{u"f0", u"f1", u"f3", u"f4"}));
    EXPECT_EQ(dir.events, (std::vector<std::string>{"listerror"}));
    EXPECT_EQ(dir.text, u"could not find directory info in the response");
}

// Cancelling from inside the callback must stop delivery at once. Uncancelled, 45 entries would
// bring four calls; here just the first may arrive. Errors are counted too, so a cancel reported
// as an error would also fail the test.
TEST_F(HttpTfsTest, ListingUserMayCancelInsideABatch)
{
    PixTfsDirListRequest* l = fs->newTfsDirListRequest(__FILE__, __LINE__);
    struct Canceller final : public PixTfsDirUser
    {
        void onTfsStatComplete(PixTfsStatRequest*, TfsStatBuf) override {}
        void onTfsStatError(PixTfsStatRequest*, TfsStatErrorCode, const WChar*) override {}
        void onTfsDirListPartial(PixTfsDirListRequest* r, const TfsDirectoryEntry*, u32) override
        {
            ++calls;
            r->request()->cancelRequest();
        }
        void onTfsDirListError(PixTfsDirListRequest*, const WChar*) override { ++calls; }
        void onTfsDirOpComplete(PixTfsDirOpRequest*, const WChar*) override {}
        void onTfsDirOpError(PixTfsDirOpRequest*, const WChar*) override {}
        int calls = 0;
    } canceller;
    l->setUser(&canceller);
    l->setName(u"http://h/dir");
    l->request()->startRequest();
    factory.last()->answer(Entries(45));
    EXPECT_EQ(canceller.calls, 1);
}

TEST_F(HttpTfsTest, FolderOperationsSendTheirCommand)
{
    struct Case
    {
        TfsDirOpType type;
        const char* key;
    } cases[] = {{TfsDirOpTypeMkdir, "tfsmkdir"},
                 {TfsDirOpTypeRmdir, "tfsrmdir"},
                 {TfsDirOpTypeUnlink, "tfsunlink"},
                 {TfsDirOpTypeTmpfile, "tfstmpfile"}};
    for (const Case& c : cases) {
        DirRecorder d;
        PixTfsDirOpRequest* op = fs->newTfsDirOpRequest(__FILE__, __LINE__);
        op->setUser(&d);
        // The "?q" must give way to the command, as with stat and list requests.
        op->setName(u"http://h/a/b?q");
        op->setOpType(c.type);
        op->setAuthDoid(9);
        op->request()->startRequest();
        EXPECT_EQ(factory.last()->url, std::string("http://h/a/b?") + c.key);
        EXPECT_EQ(factory.last()->auth, 9u);
        factory.last()->answer("<r><file>/a/b2</file></r>");
        EXPECT_EQ(d.events, (std::vector<std::string>{"op"}));
        // The text handed to the user is the file element of the reply, which may differ from the
        // name asked for: "/a/b" was sent and "/a/b2" comes back.
        EXPECT_EQ(d.text, u"/a/b2");
    }
    DirRecorder bad;
    PixTfsDirOpRequest* op = fs->newTfsDirOpRequest(__FILE__, __LINE__);
    op->setUser(&bad);
    op->setName(u"http://h/a");
    op->setOpType(TfsDirOpTypeMkdir);
    op->request()->startRequest();
    factory.last()->fail(HttpClientErrorRequest, u"404");
    EXPECT_EQ(bad.text, u"op 4 failed: 404");
}

// These types are refused without a client being made. The error is not raised inside
// startRequest() but comes through the event queue, so a caller is not called back while still
// starting the request.
TEST_F(HttpTfsTest, UnsupportedFolderOperationsFailThroughTheQueue)
{
    for (TfsDirOpType type : {TfsDirOpTypeRename, TfsDirOpTypeUtime, TfsDirOpTypeNull}) {
        DirRecorder d;
        PixTfsDirOpRequest* op = fs->newTfsDirOpRequest(__FILE__, __LINE__);
        op->setUser(&d);
        op->setName(u"http://h/a");
        op->setOpType(type);
        // Counted before the start, so that a client made at any time up to the error shows.
        const size_t clients = factory.clients.size();
        op->request()->startRequest();
        EXPECT_TRUE(d.events.empty());
        vq.advance(0.001);
        EXPECT_EQ(factory.clients.size(), clients);
        EXPECT_EQ(d.events, (std::vector<std::string>{"operror"}));
        EXPECT_EQ(d.text, u"op 1 failed: not supported");
    }
}

// The client's own text follows the prefix "stat failed: ". The listing half covers a reply that
// arrives but does not parse, which ends in an error as well.
TEST_F(HttpTfsTest, ErrorsOfDirectoryRequestsCarryTheClientText)
{
    PixTfsStatRequest* s = fs->newTfsStatRequest(__FILE__, __LINE__);
    s->setUser(&dir);
    s->setName(u"http://h/f");
    s->request()->startRequest();
    factory.last()->fail(HttpClientErrorTransport, u"refused");
    EXPECT_EQ(dir.text, u"stat failed: refused");
    DirRecorder l;
    PixTfsDirListRequest* r = fs->newTfsDirListRequest(__FILE__, __LINE__);
    r->setUser(&l);
    r->setName(u"http://h/d");
    r->request()->startRequest();
    factory.last()->answer("not xml <<");
    EXPECT_EQ(l.events, (std::vector<std::string>{"listerror"}));
}

TEST_F(HttpTfsTest, FileSystemOperationsThatDoNothing)
{
    EXPECT_FALSE(fs->removeFile(u"http://h/x"));
    EXPECT_EQ(fs->mkdir(u"http://h/x"), TfsResultHardError);
    EXPECT_EQ(fs->getRoot(), nullptr);
    PiTfsFile* f = fs->newFile(__FILE__, __LINE__);
    EXPECT_EQ(f->newCacheInvalidateRequest(), nullptr);
    EXPECT_EQ(f->size(), 0u);
    f->releaseTfsFile();
}

}  // namespace
