// Local file systems beside plain system calls: asynchronous reads of 1,000 files of 64 KiB (warm
// and cold) beside a pread loop and a liburing batch; replaces of 4 KiB and 1 MiB beside pwrite
// and fdatasync in place and beside the same crash-safe replace in plain system calls; copy and
// removal of a 1,000-file tree beside std::filesystem and beside the same durable copy (each file
// through a synced temporary renamed into place, each folder synced) in plain system calls.
#include "EventApi/PoEventScheduler.h"
#include "Fiber/PixFiberDriver.h"
#include "Fiber/Scheduler.h"
#include "Os/OsFile.h"
#include "Os/OsFileIo.h"
#include "Os/OsRawFile.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "Tfs/PoStdioTfsFileSystem.h"
#include "Tfs/PoxWin32AsyncLocalTfs.h"
#include "Tfs/TfsTaskRequests.h"
#include "TimeApi/TimeClock.h"

#include <benchmark/benchmark.h>
#include <liburing.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Times whole-file reads, replaces and tree copies through the local file systems against the same
// work in direct system calls. Test files lie under the system's temporary folder: the read set is
// made once and shared by the three read benchmarks, while the tree benchmarks clear their own
// folder at start and end. Where a file system is given an event queue, the loop that started a
// request must run due events until a count or flag in its user object shows completion. The
// argument of a read benchmark selects warm or cold, that of a replace gives the size in bytes.
constexpr int FileCount = 1000;
constexpr size_t FileSize = 64 * 1024;

// A file or folder name: one letter and a number ("f12").
std::string Numbered(char letter, int number)
{
    std::string name(1, letter);
    name.append(std::to_string(number));
    return name;
}

// A folder that is already there is accepted, which lets the three replace benchmarks share one
// name.
fs::path Scratch(const char* name)
{
    const fs::path p = fs::temp_directory_path() / (std::string("benchtfs-") + name);
    fs::create_directories(p);
    return p;
}

// 1,000 files of 64 KiB, made once.
const fs::path& ReadSet()
{
    // The static initialiser runs once per process. A file left by an earlier run is kept on its
    // name alone, without a look at its size, so after a change of FileSize the old folder has to
    // be removed first.
    static const fs::path dir = [] {
        const fs::path d = Scratch("reads");
        const std::string bytes(FileSize, 'r');
        for (int i = 0; i < FileCount; ++i)
            if (!fs::exists(d / Numbered('f', i)))
                std::ofstream(d / Numbered('f', i), std::ios::binary) << bytes;
        return d;
    }();
    return dir;
}

// Called at the start of each iteration by the three read benchmarks. The warm case returns before
// the timer is touched, so it pays nothing for pausing; the cold case evicts the files with the
// clock stopped.
void DropCaches(benchmark::State& state, bool cold)
{
    if (!cold)
        return;
    state.PauseTiming();
    for (int i = 0; i < FileCount; ++i)
        OsFileDropCache((ReadSet() / Numbered('f', i)).c_str());
    state.ResumeTiming();
}

// Owns a scheduler for one benchmark. It is declared ahead of the file system that is given its
// queue, so the queue is destroyed last, at the end of the scope.
struct Queue
{
    Queue()
    {
        scheduler = NewEventScheduler();
        scheduler->setTimeClock(PlatformDefaultTimeClock());
    }
    ~Queue() { scheduler->deleteMe(); }
    PoEventScheduler* scheduler;
};

// One object serves many files at once. Failures count as done too, because the caller waits for a
// number of finished requests and would spin for ever if one went missing. A failed read shows up
// as missing bytes instead: with 3 failures among 1,000 files, done is 1,000 but bytes is
// 65,339,392 and not 65,536,000.
class CountingUser final : public PiTfsFileUser
{
public:
    void onReadComplete(PiTfsFile*, u32, PoTbufChain* data) override
    {
        // The length has to be taken before the next line deletes the chain, which is this user's
        // to free.
        bytes += TbufChainLength(data);
        TbufChainDelete(data, TBUF_HERE);
        ++done;
    }
    void onReadError(PiTfsFile*, u32, TfsResult, const WChar*) override { ++done; }
    // Not counted, so a file that reports its data and then its end still adds one to done.
    void onEndOfFile(PiTfsFile*) override {}
    void onWriteComplete(PiTfsFile*) override { ++done; }
    void onWriteError(PiTfsFile*, u32, TfsResult, const WChar*) override { ++done; }
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}
    int done = 0;
    u64 bytes = 0;
};

void AsyncReads(benchmark::State& state)
{
    const bool cold = state.range(0) != 0;
    Queue q;
    PoxWin32AsyncLocalTfs* async = NewWin32AsyncLocalTfs();
    PiTfsFileSystem* tfs = async->tfsFileSystem();
    tfs->setEventQueue(q.scheduler->eventQueue());
    tfs->setRoot(ReadSet().u16string().c_str());
    std::vector<std::u16string> names;
    for (int i = 0; i < FileCount; ++i) {
        const std::string n = Numbered('f', i);
        // Widening character by character is enough here, as the names hold one ASCII letter and
        // digits. They are relative to the root set above.
        names.emplace_back(n.begin(), n.end());
    }
    for (auto _ : state) {
        DropCaches(state, cold);
        // A new user per iteration starts both counts at zero. It must outlive the files that
        // point to it, which are released before this scope ends.
        CountingUser user;
        std::vector<PiTfsFile*> files;
        for (const auto& name : names) {
            PiTfsFile* f = tfs->newFile(__FILE__, __LINE__);
            f->setFileUser(&user);
            f->setName(name.c_str());
            // Every request is started before the first event is run, so the reads may overlap;
            // the pread loop has one read at a time.
            f->newReadRequest(TfsReadModeAtomic)->startRequest();
            files.push_back(f);
        }
        // Completions are counted while due events run, so without this call done would not reach
        // FileCount.
        while (user.done < FileCount)
            q.scheduler->runDueEvents();
        // Files are released after all of them have reported, so none is given up with its read
        // still pending.
        for (PiTfsFile* f : files)
            f->releaseTfsFile();
        if (user.bytes != u64(FileCount) * FileSize)
            state.SkipWithError("short read");
    }
    async->deleteMe();
    state.SetBytesProcessed(state.iterations() * FileCount * FileSize);
}

// The plain baseline: open, read and close for one file after another, into a single buffer that
// is reused. Paths are built before the loop so that string work is not timed.
void PreadLoop(benchmark::State& state)
{
    const bool cold = state.range(0) != 0;
    std::vector<char> buffer(FileSize);
    std::vector<std::string> paths;
    for (int i = 0; i < FileCount; ++i)
        paths.push_back((ReadSet() / Numbered('f', i)).string());
    for (auto _ : state) {
        DropCaches(state, cold);
        u64 total = 0;
        for (const auto& p : paths) {
            const int fd = OsFdOpenRead(p.c_str());
            total += static_cast<u64>(OsFdReadAt(fd, buffer.data(), buffer.size(), 0));
            OsFdClose(fd);
        }
        // Keeps the sum observable, so the compiler cannot treat it as unused.
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * FileCount * FileSize);
}

// Reads in groups of up to 64, the size of the ring. 1,000 files make 15 full groups and a last
// one of 40 (1,000 - 960).
void UringBatch(benchmark::State& state)
{
    const bool cold = state.range(0) != 0;
    io_uring ring;
    if (io_uring_queue_init(64, &ring, 0) != 0) {
        state.SkipWithError("io_uring unavailable");
        for (auto _ : state) {
        }
        return;
    }
    // One buffer per place in a group. The kernel writes into them until the completion arrives,
    // so they are allocated once and not shared within a group.
    std::vector<std::vector<char>> buffers(64, std::vector<char>(FileSize));
    std::vector<std::string> paths;
    for (int i = 0; i < FileCount; ++i)
        paths.push_back((ReadSet() / Numbered('f', i)).string());
    for (auto _ : state) {
        DropCaches(state, cold);
        for (int first = 0; first < FileCount; first += 64) {
            const int n = std::min(64, FileCount - first);
            std::vector<int> fds(n);
            for (int k = 0; k < n; ++k) {
                fds[k] = OsFdOpenRead(paths[first + k].c_str());
                // A free entry is there for each k: n is at most 64, and the group before was
                // submitted in full.
                io_uring_sqe* sqe = io_uring_get_sqe(&ring);
                io_uring_prep_read(sqe, fds[k], buffers[k].data(), FileSize, 0);
            }
            io_uring_submit(&ring);
            // Waits for as many completions as were submitted. They may come in any order, which
            // does not matter as they are merely counted off.
            for (int k = 0; k < n; ++k) {
                io_uring_cqe* cqe = nullptr;
                io_uring_wait_cqe(&ring, &cqe);
                // Hands the entry back to the ring; without it the next wait would return the same
                // completion again.
                io_uring_cqe_seen(&ring, cqe);
            }
            // The descriptors stay open until the whole group has completed.
            for (int fd : fds)
                OsFdClose(fd);
        }
    }
    io_uring_queue_exit(&ring);
    state.SetBytesProcessed(state.iterations() * FileCount * FileSize);
}

PoTbufChain* ChainOf(const std::string& bytes)
{
    PoPrintableTbufChain out(TBUF_HERE);
    out.appendData(bytes.data(), static_cast<u32>(bytes.size()));
    return out.getTbufChain();
}

// This file system gets no event queue and the loop runs no events, so the time measured is that
// of the work done inside startRequest.
void TfsReplace(benchmark::State& state)
{
    const std::string bytes(static_cast<size_t>(state.range(0)), 'w');
    const fs::path dir = Scratch("replace");
    PoStdioTfsFileSystem* stdio = NewStdioTfsFileSystem();
    PiTfsFileSystem* tfs = stdio->tfsFileSystem();
    tfs->setRoot(dir.u16string().c_str());
    CountingUser user;
    PiTfsFile* f = tfs->newFile(__FILE__, __LINE__);
    f->setFileUser(&user);
    f->setName(u"target");
    for (auto _ : state) {
        // Each write request is given a chain of its own. Building it copies up to 1 MiB, which is
        // kept out of the time.
        state.PauseTiming();
        PoTbufChain* data = ChainOf(bytes);
        state.ResumeTiming();
        f->newWriteRequest(TfsWriteModeTruncateAndReplace, data)->startRequest();
    }
    f->releaseTfsFile();
    stdio->deleteMe();
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The cheapest durable write, without crash safety: a crash halfway can leave old and new bytes
// mixed. The file gets its full size before the loop, so the timed writes overwrite and do not
// extend it.
void PwriteInPlace(benchmark::State& state)
{
    const std::string bytes(static_cast<size_t>(state.range(0)), 'w');
    const fs::path path = Scratch("replace") / "inplace";
    std::ofstream(path, std::ios::binary) << bytes;
    for (auto _ : state) {
        const int fd = OsFdOpenWrite(path.c_str());
        OsRawWriteAt(fd, bytes.data(), bytes.size(), 0);
        OsFdDataSync(fd);
        OsRawClose(fd);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The replace's own work in plain system calls: a new temporary, the bytes, fdatasync, rename over
// the target, fsync of the folder.
void RawSafeReplace(benchmark::State& state)
{
    const std::string bytes(static_cast<size_t>(state.range(0)), 'w');
    const fs::path dir = Scratch("replace");
    const std::string target = (dir / "rawtarget").string();
    const std::string temp = target + ".tmp";
    std::ofstream(target, std::ios::binary) << bytes;
    for (auto _ : state) {
        // Exclusive creation needs the name to be free. The rename at the end of the previous pass
        // has moved the temporary away, so it is.
        const int fd = OsFdCreateExclusive(temp.c_str(), 0600);
        OsRawWrite(fd, bytes.data(), bytes.size());
        // The bytes must be on disk before the rename, or a crash could leave the target's name on
        // incomplete content.
        OsFdDataSync(fd);
        OsRawClose(fd);
        OsFileRename(temp.c_str(), target.c_str());
        // The rename is a change to the folder, so it takes a sync of the folder to make it last.
        OsFileSyncDirectoryBelow(dir.c_str(), "");
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// A tree of 10 folders of 100 files of 4 KiB.
fs::path MakeTree(const fs::path& root)
{
    const std::string bytes(4096, 't');
    for (int d = 0; d < 10; ++d) {
        // Creates the root as well on the first pass.
        fs::create_directories(root / Numbered('d', d));
        for (int i = 0; i < 100; ++i)
            std::ofstream(root / Numbered('d', d) / Numbered('f', i), std::ios::binary) << bytes;
    }
    return root;
}

// Both outcomes set done so that the waiting loop ends; failed then tells them apart.
class Done final : public PixRequester
{
public:
    void onRequestComplete() override { done = true; }
    void onRequestError(int, const WChar*) override
    {
        done = true;
        failed = true;
    }
    bool done = false;
    bool failed = false;
};

void TfsCopyAndRemove(benchmark::State& state)
{
    const fs::path base = Scratch("tree-tfs");
    // Clears what an interrupted run may have left behind.
    fs::remove_all(base);
    MakeTree(base / "src");
    Queue q;
    PixScheduler* scheduler = NewScheduler(NewPlatformFiberDriver(), PlatformDefaultTimeClock(), nullptr);
    PoStdioTfsFileSystem* stdio = NewStdioTfsFileSystem();
    PiTfsFileSystem* tfs = stdio->tfsFileSystem();
    tfs->setEventQueue(q.scheduler->eventQueue());
    tfs->setRoot(base.u16string().c_str());
    for (auto _ : state) {
        // The requester lives on this stack frame, so the loop below must not be left before the
        // request has reported.
        Done copied;
        PixTfsCpRequest* cp = NewTfsCpRequest();
        cp->setSourceFileSystem(tfs);
        cp->setDestinationFileSystem(tfs);
        cp->setSourcePath(u"src");
        cp->setDestinationPath(u"dst");
        cp->setScheduler(scheduler);
        cp->setRequester(&copied);
        cp->startRequest();
        // The removal may start once the copy has finished; otherwise it would delete a tree still
        // being written.
        while (!copied.done)
            q.scheduler->runDueEvents();
        Done removed;
        // Removing the copy is part of the measured work and also leaves the destination absent
        // for the next iteration.
        PixTaskRequest* rm = NewTfsRmRequest(scheduler, tfs, u"dst", true);
        rm->setRequester(&removed);
        rm->startRequest();
        while (!removed.done)
            q.scheduler->runDueEvents();
        if (copied.failed || removed.failed)
            state.SkipWithError("copy or removal failed");
    }
    scheduler->deleteMe();
    stdio->deleteMe();
    fs::remove_all(base);
}

void StdCopyAndRemove(benchmark::State& state)
{
    const fs::path base = Scratch("tree-std");
    fs::remove_all(base);
    MakeTree(base / "src");
    for (auto _ : state) {
        // With these options an existing target file is an error, so the second pass would throw
        // if the removal below were left out.
        fs::copy(base / "src", base / "dst", fs::copy_options::recursive);
        fs::remove_all(base / "dst");
    }
    fs::remove_all(base);
}

// The copy's own work in plain system calls, one file after the other: each file copied into a new
// temporary beside its target, synced, renamed into place; each folder synced once; then the tree
// removed.
void RawDurableCopyAndRemove(benchmark::State& state)
{
    const fs::path base = Scratch("tree-raw");
    fs::remove_all(base);
    MakeTree(base / "src");
    for (auto _ : state) {
        for (const auto& folder : fs::directory_iterator(base / "src")) {
            // Source folder d3 becomes dst/d3, and its file f12 is written as dst/d3/f12.tmp
            // before it takes its final name.
            const fs::path to = base / "dst" / folder.path().filename();
            fs::create_directories(to);
            for (const auto& file : fs::directory_iterator(folder.path())) {
                const std::string target = (to / file.path().filename()).string();
                const std::string temp = target + ".tmp";
                const int in = OsFdOpenRead(file.path().c_str());
                const int out = OsFdCreateExclusive(temp.c_str(), 0600);
                u64 copied = 0;
                OsFdCopyAll(in, out, &copied);
                OsFdDataSync(out);
                OsFdClose(in);
                OsFdClose(out);
                OsFileRename(temp.c_str(), target.c_str());
            }
            // One sync after the 100 renames covers them all: 10 folder syncs per tree instead of
            // 1,000.
            OsFileSyncDirectoryBelow(to.c_str(), "");
        }
        fs::remove_all(base / "dst");
    }
    fs::remove_all(base);
}

} // namespace

// Real time is used because waiting for the disk costs no processor time and would otherwise be
// left out of the figure.
BENCHMARK(AsyncReads)->Arg(0)->Arg(1)->ArgName("cold")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PreadLoop)->Arg(0)->Arg(1)->ArgName("cold")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(UringBatch)->Arg(0)->Arg(1)->ArgName("cold")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TfsReplace)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(PwriteInPlace)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(RawSafeReplace)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(TfsCopyAndRemove)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StdCopyAndRemove)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawDurableCopyAndRemove)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
