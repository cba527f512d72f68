// The remote file systems beside libcurl and plain file reads, on loopback from nginx:
// - the download queue (limit 5) over the HTTP file system, beside a libcurl multi handle limited
//   to 5 connections: 500 files of 64 KiB, files/s, MB/s and the 99th-percentile time from request
//   to completion;
// - cache hits: 1,000 cached files of 64 KiB read through the caching file system, beside a pread
//   loop over the same files;
// - cache misses: one 64 KiB file downloaded into the cache (temporary, sync, rename, read back),
//   beside a libcurl download plus write, fdatasync and rename.
#include "Http/test/HttpPeers.h"
#include "Os/OsFileIo.h"
#include "Os/OsRawFile.h"
#include "RemoteTfs/PoxCachingTfsFileSystem.h"
#include "RemoteTfs/PoxDownloadTfsFileSystem.h"
#include "RemoteTfs/PoxHttpTfsFileSystem.h"
#include "Tfs/PoxWin32AsyncLocalTfs.h"
#include "Tfs/test/TfsTestSupport.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <cstdio>

namespace {

// Compares download and cache paths with libcurl and direct file calls doing similar work.
// Requests are started on file objects and their outcomes arrive as callbacks on user objects,
// while the benchmark itself runs the event queue and, for downloads, polls the network stack. The
// nginx peer and the folder of cached files are built on first use and shared by later runs. User
// objects sit in vectors sized up front, because the files are given their addresses, and the
// files are released before those vectors go.
constexpr int FileCount = 500;
constexpr int HitFiles = 1000;
constexpr size_t FileSize = 64 * 1024;

// Every 97th byte depends on the file number: file 1 starts with 'b' and has 'u' at offset 97,
// since (1 + 97) % 26 = 20. Files whose numbers differ by 26 are alike. The benchmarks check
// lengths, not these bytes.
std::string Content(int i)
{
    std::string s(FileSize, 'a');
    for (size_t k = 0; k < s.size(); k += 97)
        s[k] = static_cast<char>('a' + (i + k) % 26);
    return s;
}

// nginx serving FileCount files of 64 KiB under /static/.
NginxPeer& Server()
{
    // Being static, the server is started and its files are written at the first call, although a
    // benchmark function may be called several times.
    static NginxPeer* peer = [] {
        auto* p = new NginxPeer;
        // A failed start is printed but not passed on to the caller; the benchmarks notice it
        // through their error counts or byte totals.
        if (!p->start())
            std::fprintf(stderr, "nginx did not start\n");
        for (int i = 0; i < FileCount; ++i) {
            std::ofstream(p->dir + "/static/f" + std::to_string(i) + ".bin") << Content(i);
        }
        return p;
    }();
    return *peer;
}

std::u16string Url(int port, const std::string& path)
{
    // The text is widened byte by byte below, which is right as long as the path is ASCII.
    const std::string text = "http://127.0.0.1:" + std::to_string(port) + path;
    return std::u16string(text.begin(), text.end());
}

double Percentile99(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // For 500 values the index is 495, the 496th smallest, which leaves four above it. A single
    // value gives index 0.
    return v[std::min(v.size() - 1, static_cast<size_t>(v.size() * 0.99))];
}

// The client stack the file systems run on: loopback sockets, a virtual queue, a pool of 5.
struct Stack
{
    Stack()
    {
        owner = NewBsdlikeInetStack();
        stack = owner->inetStack();
        // Set before the factory and the file system are made, so that a default queue looked up
        // from then on is this virtual one.
        SetDefaultEventQueue(vq.queue());
        factory = NewHttpClientFactory();
        factory->setInetStack(stack);
        factory->setEventQueue(vq.queue());
        factory->setTnsResolver(&resolver);
        factory->setDnsResolver(&resolver);
        factory->setConnectionPoolSize(5);
        http = NewHttpTfsFileSystem();
        http->setHttpClientFactory(factory->httpClientFactory());
    }
    ~Stack()
    {
        // Taken down in reverse order of use: the file system uses the factory, and the factory
        // uses the stack and the queue. The queue and the resolver are members, so they last until
        // this body has finished.
        delete http;
        factory->deleteMe();
        SetDefaultEventQueue(nullptr);
        owner->deleteMe();
    }
    // Alternates between network polling and due events on the calling thread until done() holds.
    // It gives up after 60 seconds and returns without saying so, so callers have to check their
    // own results afterwards. The condition is tested before the first poll, so work that is
    // already complete costs no wait.
    template <class Done>
    void pollUntil(Done done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < end) {
            stack->poll(0.001);
            vq.scheduler->runDueEvents();
        }
    }
    VirtualQueue vq;
    PoBsdlikeInetStack* owner;
    PiInetStack* stack;
    PoxHttpClientFactory* factory;
    LoopbackResolver resolver;
    PoxHttpTfsFileSystem* http;
};

// Records the outcome of one read. Success and failure both pass through finish(), so a loop
// waiting on the count ends either way; bytes and end are set on success alone.
struct TimedUser final : public PiTfsFileUser
{
    void onReadComplete(PiTfsFile*, u32, PoTbufChain* data) override
    {
        bytes += TbufChainLength(data);
        // The callback has to free the chain, and the length has to be taken before that.
        TbufChainDelete(data, TBUF_HERE);
        end = std::chrono::steady_clock::now();
        finish();
    }
    void onReadError(PiTfsFile*, u32, TfsResult, const WChar*) override
    {
        ++errors;
        finish();
    }
    void finish()
    {
        ++done;
        if (finished)
            ++*finished;
    }
    void onEndOfFile(PiTfsFile*) override {}
    void onWriteComplete(PiTfsFile*) override {}
    void onWriteError(PiTfsFile*, u32, TfsResult, const WChar*) override {}
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}
    std::chrono::steady_clock::time_point start, end;
    u64 bytes = 0;
    int done = 0;
    int errors = 0;
    int* finished = nullptr;  // shared count of finished users, when set
};

// The file rate assumes that a full set of FileCount files was fetched. If 32,768,000 bytes take 2
// seconds, it reports 250 files/s and 16.384 MB/s, with a megabyte as 1,000,000 bytes. Latencies
// come in seconds and go out in milliseconds. Another call on the same state replaces the earlier
// values.
void Report(benchmark::State& state, double seconds, u64 bytes, const std::vector<double>& latencies)
{
    state.counters["files_per_s"] = FileCount / seconds;
    state.counters["MB_per_s"] = bytes / seconds / 1e6;
    state.counters["p99_ms"] = Percentile99(latencies) * 1000.0;
}

void BM_DownloadQueue(benchmark::State& state)
{
    const int port = Server().port;
    Stack s;
    PoxDownloadTfsFileSystem* queue = NewDownloadTfsFileSystem();
    queue->setRemoteFileSystem(s.http->tfsFileSystem());
    queue->setMaxActiveDownloads(5);
    for (auto _ : state) {
        std::vector<TimedUser> users(FileCount);
        std::vector<PiTfsFile*> files;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < FileCount; ++i) {
            PiTfsFile* f = queue->tfsFileSystem()->newFile(__FILE__, __LINE__);
            f->setFileUser(&users[i]);
            f->setName(Url(port, "/static/f" + std::to_string(i) + ".bin").c_str());
            // Stamped before the request starts, so the time a file waits behind the five active
            // downloads counts towards its latency.
            users[i].start = std::chrono::steady_clock::now();
            f->newReadRequest(TfsReadModeAtomic, 0, TfsReadLengthInfinity)->startRequest();
            files.push_back(f);
        }
        s.pollUntil([&] { return queue->downloadStatus()->queueLength() == 0; });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::vector<double> latencies;
        u64 bytes = 0;
        int errors = 0;
        for (const TimedUser& u : users) {
            latencies.push_back(std::chrono::duration<double>(u.end - u.start).count());
            bytes += u.bytes;
            // A file that got no callback within the time limit still has done at 0 and counts as
            // an error too.
            errors += u.errors + (u.done == 0);
        }
        for (PiTfsFile* f : files)
            f->releaseTfsFile();
        if (errors)
            state.SkipWithError("downloads failed");
        Report(state, seconds, bytes, latencies);
    }
    // Deleted while s still exists, because the queue was given the file system that s owns.
    queue->deleteMe();
}
// Each run makes three passes and shows the counters of the last one; the five runs are then
// reduced to the aggregates that are printed.
BENCHMARK(BM_DownloadQueue)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true);

size_t CurlCollect(char* data, size_t size, size_t n, void* user)
{
    // libcurl may deliver a body in several pieces, hence the append. Returning a count other than
    // the one received would make it abort the transfer.
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}

// inFlight: how many transfers the multi handle holds at once (0: all FileCount added at the start).
// Every file is requested at the start, so its time runs from there, as in the download queue.
void CurlMulti(benchmark::State& state, int inFlight)
{
    const int port = Server().port;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // With 0 the window is 500, so every handle is added at once and the connection limit makes
    // libcurl itself hold back the transfers beyond five.
    const int window = inFlight > 0 ? inFlight : FileCount;
    for (auto _ : state) {
        CURLM* multi = curl_multi_init();
        curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, 5L);
        curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 5L);
        // Sized up front, because libcurl keeps a pointer to bodies[i] while the transfer runs.
        std::vector<std::string> bodies(FileCount);
        std::vector<std::chrono::steady_clock::time_point> starts(FileCount), ends(FileCount);
        std::vector<CURL*> handles(FileCount, nullptr);
        int next = 0;
        int active = 0;
        const auto addNext = [&] {
            const int i = next++;
            CURL* h = curl_easy_init();
            const std::string url =
                "http://127.0.0.1:" + std::to_string(port) + "/static/f" + std::to_string(i) + ".bin";
            curl_easy_setopt(h, CURLOPT_URL, url.c_str());
            curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, CurlCollect);
            curl_easy_setopt(h, CURLOPT_WRITEDATA, &bodies[i]);
            // The pointer holds the index itself and not an address, so that a finished handle
            // leads back to its slot in ends.
            curl_easy_setopt(h, CURLOPT_PRIVATE, reinterpret_cast<char*>(static_cast<intptr_t>(i)));
            curl_multi_add_handle(multi, h);
            handles[i] = h;
            ++active;
        };
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < FileCount; ++i)
            starts[i] = inFlight > 0 ? start : std::chrono::steady_clock::now();
        while (next < FileCount && active < window)
            addNext();
        // Starts at 1 to enter the loop; curl_multi_perform then overwrites it with the number of
        // unfinished transfers.
        int running = 1;
        while (running || next < FileCount) {
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
                if (m->msg != CURLMSG_DONE)
                    continue;
                char* p = nullptr;
                curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &p);
                ends[reinterpret_cast<intptr_t>(p)] = std::chrono::steady_clock::now();
                // Removing the handle makes m invalid, so the index has to be read before this.
                // The place given up lets another file be added below.
                curl_multi_remove_handle(multi, m->easy_handle);
                --active;
            }
            // Noted before the adding, which changes both values. Suppose running is 0 when file
            // 499 is added: next becomes 500, and the loop would end with that file not yet
            // fetched. Setting running to 1 forces another perform, and skipping the poll lets the
            // new handle start at once.
            const bool added = next < FileCount && active < window;
            while (next < FileCount && active < window)
                addNext();
            if (added)
                running = 1;
            else if (running)
                curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::vector<double> latencies;
        u64 bytes = 0;
        for (int i = 0; i < FileCount; ++i) {
            latencies.push_back(std::chrono::duration<double>(ends[i] - starts[i]).count());
            bytes += bodies[i].size();
        }
        // Each finished handle has already been taken off the multi handle, so the easy handles
        // can be cleaned up first and the multi handle last, the order libcurl asks for.
        for (CURL* h : handles)
            curl_easy_cleanup(h);
        curl_multi_cleanup(multi);
        // Transfer result codes are not read, so a failure shows up as a total other than 500 *
        // 65,536 = 32,768,000 bytes.
        if (bytes != FileCount * FileSize)
            state.SkipWithError("downloads failed");
        Report(state, seconds, bytes, latencies);
    }
}

void BM_CurlMulti(benchmark::State& state) { CurlMulti(state, 0); }
BENCHMARK(BM_CurlMulti)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true);

// Five transfers at a time, the next added as one finishes: the download queue's own limit.
void BM_CurlMultiFiveAtATime(benchmark::State& state) { CurlMulti(state, 5); }
BENCHMARK(BM_CurlMultiFiveAtATime)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true);

// A cache folder holding HitFiles copies under /hits/.
struct CacheFolder
{
    CacheFolder()
    {
        for (int i = 0; i < HitFiles; ++i)
            dir.put("hits/h" + std::to_string(i) + ".bin", Content(i));
    }
    tfstest::ScratchDir dir;
};

CacheFolder& Hits()
{
    // The three benchmarks that read these files share one folder, and its 1,000 files are written
    // before their timed loops begin.
    static CacheFolder* folder = new CacheFolder;
    return *folder;
}

void BM_CacheHits(benchmark::State& state)
{
    CacheFolder& folder = Hits();
    VirtualQueue vq;
    PoxWin32AsyncLocalTfs* async = NewWin32AsyncLocalTfs();
    async->tfsFileSystem()->setEventQueue(vq.queue());
    async->tfsFileSystem()->setRoot(folder.dir.wide().c_str());
    PoxCachingTfsFileSystem* cache = NewCachingTfsFileSystem();
    cache->setLocalFileSystem(async->tfsFileSystem());
    u64 total = 0;
    for (auto _ : state) {
        std::vector<TimedUser> users(HitFiles);
        std::vector<PiTfsFile*> files;
        int done = 0;
        for (int i = 0; i < HitFiles; ++i) {
            PiTfsFile* f = cache->tfsFileSystem()->newFile(__FILE__, __LINE__);
            users[i].finished = &done;
            f->setFileUser(&users[i]);
            // The host has no counterpart in the folder: the path after it, hits/h0.bin for file
            // 0, is the name of the stored file under the root.
            const std::string name = "http://h/hits/h" + std::to_string(i) + ".bin";
            f->setName(std::u16string(name.begin(), name.end()).c_str());
            f->setCacheTimeout(TfsCacheTimeoutInfinity);
            f->newReadRequest(TfsReadModeAtomic, 0, TfsReadLengthInfinity)->startRequest();
            files.push_back(f);
        }
        // There is no time limit here, but finish() counts errors as well, so a failed read does
        // not hold the loop up.
        while (done < HitFiles)
            vq.scheduler->runDueEvents();
        for (const TimedUser& u : users)
            total += u.bytes;
        for (PiTfsFile* f : files)
            f->releaseTfsFile();
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
    // The cache was given async's file system, so it is deleted first; vq, a local, outlasts both.
    cache->deleteMe();
    async->deleteMe();
}
// Rates are taken from wall time, because the main thread's CPU time would leave out waiting and
// any work done on other threads.
BENCHMARK(BM_CacheHits)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor under a cache hit: the same local stat and atomic read on the asynchronous local file
// system, without the caching file system.
struct StatThenRead final : public PixTfsDirUser, public PiTfsFileUser
{
    // Starts the stat and keeps the file system and a copy of the name, because the read that
    // needs them is not issued until the stat's callback. The two steps therefore run strictly one
    // after the other for a given file.
    void start(PiTfsFileSystem* fs, const std::u16string& name)
    {
        fs_ = fs;
        name_ = name;
        PixTfsStatRequest* s = fs->newTfsStatRequest(__FILE__, __LINE__);
        s->setName(name.c_str());
        s->setUser(this);
        s->request()->startRequest();
    }
    void onTfsStatComplete(PixTfsStatRequest*, TfsStatBuf) override
    {
        file = fs_->newFile(__FILE__, __LINE__);
        file->setFileUser(this);
        file->setName(name_.c_str());
        file->newReadRequest(TfsReadModeAtomic, 0, TfsReadLengthInfinity)->startRequest();
    }
    // No read follows a failed stat, so the user counts as finished here and file stays null,
    // which the release loop has to test for.
    void onTfsStatError(PixTfsStatRequest*, TfsStatErrorCode, const WChar*) override { ++*done; }
    void onTfsDirListPartial(PixTfsDirListRequest*, const TfsDirectoryEntry*, u32) override {}
    void onTfsDirListError(PixTfsDirListRequest*, const WChar*) override {}
    void onTfsDirOpComplete(PixTfsDirOpRequest*, const WChar*) override {}
    void onTfsDirOpError(PixTfsDirOpRequest*, const WChar*) override {}
    void onReadComplete(PiTfsFile*, u32, PoTbufChain* data) override
    {
        bytes += TbufChainLength(data);
        TbufChainDelete(data, TBUF_HERE);
        ++*done;
    }
    void onReadError(PiTfsFile*, u32, TfsResult, const WChar*) override { ++*done; }
    void onEndOfFile(PiTfsFile*) override {}
    void onWriteComplete(PiTfsFile*) override {}
    void onWriteError(PiTfsFile*, u32, TfsResult, const WChar*) override {}
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}

    PiTfsFileSystem* fs_ = nullptr;
    std::u16string name_;
    PiTfsFile* file = nullptr;
    // Has to be set before start(), as the callbacks increment through it without a null check.
    int* done = nullptr;
    u64 bytes = 0;
};

void BM_AsyncLocalStatAndRead(benchmark::State& state)
{
    CacheFolder& folder = Hits();
    VirtualQueue vq;
    PoxWin32AsyncLocalTfs* async = NewWin32AsyncLocalTfs();
    PiTfsFileSystem* fs = async->tfsFileSystem();
    fs->setEventQueue(vq.queue());
    fs->setRoot(folder.dir.wide().c_str());
    u64 total = 0;
    for (auto _ : state) {
        std::vector<StatThenRead> users(HitFiles);
        int done = 0;
        for (int i = 0; i < HitFiles; ++i) {
            const std::string name = "/hits/h" + std::to_string(i) + ".bin";
            users[i].done = &done;
            users[i].start(fs, std::u16string(name.begin(), name.end()));
        }
        while (done < HitFiles)
            vq.scheduler->runDueEvents();
        for (StatThenRead& u : users) {
            total += u.bytes;
            if (u.file)
                u.file->releaseTfsFile();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
    async->deleteMe();
}
BENCHMARK(BM_AsyncLocalStatAndRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreadLoop(benchmark::State& state)
{
    CacheFolder& folder = Hits();
    std::vector<char> buffer(FileSize);
    u64 total = 0;
    for (auto _ : state) {
        for (int i = 0; i < HitFiles; ++i) {
            // Files are opened, read and closed one at a time into the same buffer, whereas the
            // asynchronous benchmarks start all 1,000 requests before waiting.
            const int fd = OsFdOpenRead(folder.dir.at("hits/h" + std::to_string(i) + ".bin").c_str());
            const s64 n = OsFdReadAt(fd, buffer.data(), buffer.size(), 0);
            OsFdClose(fd);
            // A negative count adds nothing; cast to u64, -1 would add 2^64 - 1 to the total.
            total += n > 0 ? static_cast<u64>(n) : 0;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
}
BENCHMARK(BM_PreadLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CacheMiss(benchmark::State& state)
{
    const int port = Server().port;
    Stack s;
    tfstest::ScratchDir dir;
    PoxWin32AsyncLocalTfs* async = NewWin32AsyncLocalTfs();
    // The local file system shares the Stack's queue, so pollUntil drives both the download and
    // the work on the cached file.
    async->tfsFileSystem()->setEventQueue(s.vq.queue());
    async->tfsFileSystem()->setRoot(dir.wide().c_str());
    PoxCachingTfsFileSystem* cache = NewCachingTfsFileSystem();
    cache->setLocalFileSystem(async->tfsFileSystem());
    cache->setRemoteFileSystem(s.http->tfsFileSystem());
    int i = 0;
    for (auto _ : state) {
        TimedUser user;
        PiTfsFile* f = cache->tfsFileSystem()->newFile(__FILE__, __LINE__);
        f->setFileUser(&user);
        f->setName(Url(port, "/static/f" + std::to_string(i++ % FileCount) + ".bin").c_str());
        f->setCacheTimeout(TfsCacheTimeoutInfinity);
        f->newReadRequest(TfsReadModeAtomic, 0, TfsReadLengthInfinity)->startRequest();
        s.pollUntil([&] { return user.done > 0; });
        f->releaseTfsFile();
        // File names come round again after 500 iterations, so the stored copy is removed to keep
        // later reads misses. The clock is paused because the removal is not part of a miss.
        state.PauseTiming();
        std::filesystem::remove_all(dir.path() / "static");
        state.ResumeTiming();
        // This covers a timeout as well as an error, since user.bytes is then still 0.
        if (user.bytes != FileSize)
            state.SkipWithError("download failed");
    }
    cache->deleteMe();
    async->deleteMe();
}
BENCHMARK(BM_CacheMiss)->Unit(benchmark::kMicrosecond);

void BM_CurlWriteSyncRename(benchmark::State& state)
{
    const int port = Server().port;
    tfstest::ScratchDir dir;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // One handle serves the whole run, which lets libcurl reuse its connection between iterations.
    CURL* h = curl_easy_init();
    int i = 0;
    for (auto _ : state) {
        std::string body;
        const std::string url =
            "http://127.0.0.1:" + std::to_string(port) + "/static/f" + std::to_string(i++ % FileCount) + ".bin";
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, CurlCollect);
        // body is a new string in each iteration, so its address has to be set again.
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
        curl_easy_perform(h);
        const std::string temp = dir.at("f.bin.dl.0");
        const int fd = OsRawCreate(temp.c_str());
        if (!OsRawWrite(fd, body.data(), body.size()))
            state.SkipWithError("write failed");
        // Synced before the rename, so that the final name is not given to a file whose data has
        // yet to reach the disk. The rename then replaces the file left by the iteration before.
        OsFdDataSync(fd);
        OsRawClose(fd);
        std::rename(temp.c_str(), dir.at("f.bin").c_str());
        if (body.size() != FileSize)
            state.SkipWithError("download failed");
    }
    curl_easy_cleanup(h);
}
BENCHMARK(BM_CurlWriteSyncRename)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
