// The remote file systems over the real HTTP client: against a small file server written for
// these tests, and cached reads through the download queue from nginx.
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Http/test/HttpPeers.h"
#include "RemoteTfs/PoxCachingTfsFileSystem.h"
#include "RemoteTfs/PoxDownloadTfsFileSystem.h"
#include "RemoteTfs/PoxHttpTfsFileSystem.h"
#include "Tfs/PoxWin32AsyncLocalTfs.h"
#include "Tfs/test/TfsTestSupport.h"
#include "ZamtaCore/StringId.h"

#include <gtest/gtest.h>

namespace {

using tfstest::DirRecorder;
using tfstest::FileRecorder;
using tfstest::ScratchDir;

// The test file server on a free loopback port, serving a scratch folder.
class TfsFileServer
{
public:
    // Starts the server and waits for the first line of its output, which carries the port it
    // listens on. The wait is at most 1000 rounds of 5 ms, about five seconds, and ends early when
    // pump() returns true. The line has to begin with a number, since std::stoi throws otherwise.
    bool start(const std::string& root)
    {
        if (!child.start({"/usr/bin/python3", std::string(ZAMTA_TEST_DATA_DIR) + "/tfs_file_server.py", root}))
            return false;
        for (int i = 0; i < 1000; ++i) {
            if (child.pump())
                return false;
            const size_t end = child.out.find('\n');
            // Output may arrive in pieces, so the port is not parsed before its newline is there;
            // "80" could otherwise be the start of "8080".
            if (end != std::string::npos) {
                port = std::stoi(child.out.substr(0, end));
                return port > 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    ChildPeer child;
    int port = 0;
};

// Fixture that puts the HTTP file system on top of the real client. The stack and the virtual
// queue come from the base fixture, and the scratch folder serves as the server's root in one test
// and as the cache folder in the other.
class RemoteEndToEnd : public HttpStackFixture
{
protected:
    void SetUp() override
    {
        // The base comes first because the client factory is built on its stack.
        HttpStackFixture::SetUp();
        factory = NewLoopbackHttpClientFactory(stack, vq.queue(), &resolver);
        http = NewHttpTfsFileSystem();
        http->setHttpClientFactory(factory->httpClientFactory());
        fs = http->tfsFileSystem();
        fs->setEventQueue(vq.queue());
    }
    // Taken down in the reverse order of building: the file system uses the factory, and the
    // factory uses the stack of the base fixture.
    void TearDown() override
    {
        delete http;
        factory->deleteMe();
        HttpStackFixture::TearDown();
    }
    // Widens byte by byte, which is right for ASCII paths such as the ones used here.
    std::u16string url(int port, const std::string& path)
    {
        const std::string text = "http://127.0.0.1:" + std::to_string(port) + path;
        return std::u16string(text.begin(), text.end());
    }
    // Starts the request and polls until done() holds. The result says that something was
    // reported, not that it was a success, so callers still have to look at the recorder.
    bool run(PixRequest* request, const std::function<bool()>& done)
    {
        request->startRequest();
        return pollUntil(done);
    }

    PoxHttpClientFactory* factory = nullptr;
    LoopbackResolver resolver;
    PoxHttpTfsFileSystem* http = nullptr;
    PiTfsFileSystem* fs = nullptr;
    ScratchDir root;
};

// The server works on the scratch folder itself, so the effect of a request can be checked on disk
// as well as in its answer.
TEST_F(RemoteEndToEnd, FilesStatsListingsAndFolderOperationsOnTheFileServer)
{
    root.put("a.txt", "hello");
    root.put("d/x", "1");
    root.put("d/y", "22");
    TfsFileServer server;
    ASSERT_TRUE(server.start(root.path().string())) << server.child.err;
    const int p = server.port;

    FileRecorder got;
    PiTfsFile* f = fs->newFile(__FILE__, __LINE__);
    f->setFileUser(&got);
    f->setName(url(p, "/a.txt").c_str());
    ASSERT_TRUE(
        run(f->newReadRequest(TfsReadModeAtomic, 0, TfsReadLengthInfinity), [&] { return !got.events.empty(); }));
    EXPECT_EQ(got.bytes, "hello");
    f->releaseTfsFile();

    // The order matters: "new" replaces the content and "+more" is added to it, giving "new+more".
    // The other way round, just "new" would be left.
    for (auto [mode, bytes] :
         {std::pair{TfsWriteModeTruncateAndReplace, "new"}, std::pair{TfsWriteModeAppend, "+more"}}) {
        FileRecorder put;
        PiTfsFile* w = fs->newFile(__FILE__, __LINE__);
        w->setFileUser(&put);
        w->setName(url(p, "/b.txt").c_str());
        ASSERT_TRUE(run(w->newWriteRequest(mode, tfstest::Chain(bytes)), [&] { return !put.events.empty(); }));
        EXPECT_EQ(put.events, (std::vector<std::string>{"write"}));
        w->releaseTfsFile();
    }
    EXPECT_EQ(root.get("b.txt"), "new+more");

    DirRecorder stat;
    PixTfsStatRequest* s = fs->newTfsStatRequest(__FILE__, __LINE__);
    s->setUser(&stat);
    s->setName(url(p, "/a.txt").c_str());
    ASSERT_TRUE(run(s->request(), [&] { return !stat.events.empty(); }));
    EXPECT_EQ(stat.events, (std::vector<std::string>{"stat"}));
    EXPECT_EQ(stat.stat.size, 5u);
    EXPECT_TRUE(stat.stat.isRegFile);

    DirRecorder list;
    PixTfsDirListRequest* l = fs->newTfsDirListRequest(__FILE__, __LINE__);
    l->setUser(&list);
    l->setName(url(p, "/d").c_str());
    l->setStatFiles(true);
    // Batches with entries add nothing to the recorder's events, so this waits for the end of the
    // listing or an error and not for the first batch.
    ASSERT_TRUE(run(l->request(), [&] { return !list.events.empty(); }));
    EXPECT_EQ(list.names(), (std::vector<std::u16string>{u"x", u"y"}));
    EXPECT_EQ(list.entries[1].stat.size, 2u);

    // Runs one folder operation and waits for its outcome. It returns true for a failed operation
    // too, as the last case shows, so the recorder tells the two apart.
    auto op = [&](TfsDirOpType type, const std::string& path, DirRecorder* d) {
        PixTfsDirOpRequest* o = fs->newTfsDirOpRequest(__FILE__, __LINE__);
        o->setUser(d);
        o->setOpType(type);
        o->setName(url(p, path).c_str());
        return run(o->request(), [&] { return !d->events.empty(); });
    };
    // The steps build on each other: the temporary file is made in the new folder, its reported
    // name is what gets unlinked, and the folder is removed last.
    DirRecorder made, temp, unlinked, removed;
    ASSERT_TRUE(op(TfsDirOpTypeMkdir, "/m", &made));
    EXPECT_EQ(made.text, u"/m");
    EXPECT_TRUE(root.exists("m"));
    ASSERT_TRUE(op(TfsDirOpTypeTmpfile, "/m", &temp));
    ASSERT_EQ(temp.events, (std::vector<std::string>{"op"}));
    // The name comes back as a path from the server's root with a leading slash. It goes into the
    // next URL as it is, while substr(1) makes it relative for the check on disk.
    const std::string tempName = tfstest::Narrow(temp.text);
    EXPECT_TRUE(root.exists(tempName.substr(1)));
    ASSERT_TRUE(op(TfsDirOpTypeUnlink, tempName, &unlinked));
    EXPECT_FALSE(root.exists(tempName.substr(1)));
    ASSERT_TRUE(op(TfsDirOpTypeRmdir, "/m", &removed));
    EXPECT_EQ(removed.events, (std::vector<std::string>{"op"}));
    EXPECT_FALSE(root.exists("m"));

    DirRecorder failed;
    ASSERT_TRUE(op(TfsDirOpTypeRmdir, "/nothing", &failed));
    EXPECT_EQ(failed.events, (std::vector<std::string>{"operror"}));
}

// Chains the parts together: the cache looks in the local file system and passes what it lacks to
// the download queue, which fetches through the HTTP file system from nginx.
TEST_F(RemoteEndToEnd, CachedReadsThroughTheQueueFromNginx)
{
    NginxPeer nginx;
    ASSERT_TRUE(nginx.start()) << "nginx did not start";
    std::string big;
    // The repeating alphabet makes lost or misplaced data show, unless it is shifted by a multiple
    // of 26.
    for (int i = 0; i < 70000; ++i)
        big.push_back(static_cast<char>('a' + i % 26));
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before nginx is asked for it.
    std::ofstream(nginx.dir + "/static/big.model") << big;
    std::ofstream(nginx.dir + "/static/small.dds") << "tiny";

    PoxHashingEnvironment* envOwner = NewHashingEnvironment();
    // The download file system gets its event queue by way of this variable and not through a
    // setter, so it is set before the environment is handed over.
    envOwner->environment()->setVariable(StringId(u"eventQueue"), vq.queue());
    PoxDownloadTfsFileSystem* queue = NewDownloadTfsFileSystem();
    queue->setRemoteFileSystem(fs);
    queue->setEnvironment(envOwner->environment());
    PoxWin32AsyncLocalTfs* async = NewWin32AsyncLocalTfs();
    async->tfsFileSystem()->setEventQueue(vq.queue());
    async->tfsFileSystem()->setRoot(root.wide().c_str());
    PoxCachingTfsFileSystem* cache = NewCachingTfsFileSystem();
    cache->setLocalFileSystem(async->tfsFileSystem());
    cache->setRemoteFileSystem(fs);
    cache->setDownloadFileSystem(queue->tfsFileSystem());
    cache->setDefaultAuthDoid(11);

    // Both reads are started before the first poll, so they are under way together; a recorder for
    // each keeps their bytes apart.
    FileRecorder users[2];
    const char* names[] = {"/static/big.model", "/static/small.dds"};
    std::vector<PiTfsFile*> files;
    for (int i = 0; i < 2; ++i) {
        PiTfsFile* f = cache->tfsFileSystem()->newFile(__FILE__, __LINE__);
        f->setFileUser(&users[i]);
        f->setName(url(nginx.port, names[i]).c_str());
        f->setCacheTimeout(TfsCacheTimeoutInfinity);
        f->useDownloadManager();
        f->newReadRequest(TfsReadModeAtomic, 0, TfsReadLengthInfinity)->startRequest();
        files.push_back(f);
    }
    EXPECT_TRUE(pollUntil([&] { return !users[0].events.empty() && !users[1].events.empty(); }));
    EXPECT_EQ(users[0].bytes, big);
    EXPECT_EQ(users[1].bytes, "tiny");
    // The copy lies under the scratch root at the path part of the URL, and no ".dl.0" file is
    // left beside it once the read is done.
    EXPECT_EQ(root.get("static/big.model"), big);
    EXPECT_FALSE(root.exists("static/big.model.dl.0"));
    // 70000 bytes of the big file and 4 of "tiny" make 70004.
    EXPECT_EQ(queue->downloadStatus()->bytesDownloaded(), big.size() + 4);
    EXPECT_EQ(queue->downloadStatus()->queueLength(), 0);

    // A second read is served from the copy, without the queue.
    FileRecorder again;
    PiTfsFile* f = cache->tfsFileSystem()->newFile(__FILE__, __LINE__);
    f->setFileUser(&again);
    f->setName(url(nginx.port, names[1]).c_str());
    f->setCacheTimeout(TfsCacheTimeoutInfinity);
    f->useDownloadManager();
    f->newReadRequest(TfsReadModeAtomic, 0, TfsReadLengthInfinity)->startRequest();
    files.push_back(f);
    EXPECT_TRUE(pollUntil([&] { return !again.events.empty(); }));
    EXPECT_EQ(again.bytes, "tiny");
    // Still 70004; fetching small.dds again through the queue would have made it 70008.
    EXPECT_EQ(queue->downloadStatus()->bytesDownloaded(), big.size() + 4);

    // Files go before the file system that made them, then the cache before the local and download
    // file systems it points to, and the environment last. The HTTP file system is still in use
    // until then and is deleted in TearDown.
    for (PiTfsFile* file : files)
        file->releaseTfsFile();
    cache->deleteMe();
    async->deleteMe();
    queue->deleteMe();
    envOwner->deleteMe();
}

}  // namespace
