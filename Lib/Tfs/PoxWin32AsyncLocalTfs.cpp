/*
 * Runs local file reads, writes and stats on a pool of worker threads and reports each outcome on
 * the main thread through the event queue. A started file waits in a ready list until a worker
 * takes it; the worker performs one step and posts a completion, and the main thread then either
 * wakes the same worker for a second step or frees it and calls the user. Reference counts carry a
 * file through these stages. Folder listings and folder operations go to an inner synchronous file
 * system that shares the root and queue. The last functions count worker steps and choose a
 * writable user data folder.
 */
#include "Tfs/PoxWin32AsyncLocalTfs.h"

#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Os/OsFile.h"
#include "Os/OsFileIo.h"
#include "Os/OsThread.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"
#include "Tfs/PoStdioTfsFileSystem.h"
#include "Tfs/TfsLocalCopy.h"
#include "Tfs/TfsLocalName.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaProcessApi/LocalPath.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Win32AsyncLocalTfs");

class AsyncFs;
class Win32File;

// The steps of the process's file systems: handed to a worker so far, and held by one now.
struct StepCount
{
    std::mutex mutex;
    std::condition_variable idle;
    u64 started = 0;
    int running = 0;
};

// One counter for the whole process, built on first use, so steps from separate file systems add
// up in it.
StepCount& Steps()
{
    static StepCount steps;
    return steps;
}

void StepStarted()
{
    StepCount& s = Steps();
    std::lock_guard<std::mutex> hold(s.mutex);
    ++s.started;
    ++s.running;
}

// Runs after the step has posted its completion, so a waiter woken here finds the completion
// already handed to its file system.
void StepEnded()
{
    StepCount& s = Steps();
    std::lock_guard<std::mutex> hold(s.mutex);
    if (--s.running == 0)
        s.idle.notify_all();
}

// One worker thread: woken for one step of its assigned file at a time.
struct WaltThread
{
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    // Guarded by mutex together with stop and file. The flag, not the notification, carries the
    // request, so a signal sent while the worker is still finishing its previous step is not lost.
    bool woken = false;
    bool stop = false;
    Win32File* file = nullptr;  // set by the main thread while the worker sleeps
    // Links the free workers into a stack headed by AsyncFs::idle_. Only the main thread follows
    // it, so it needs no lock.
    WaltThread* nextIdle = nullptr;
    u32 id = 0;
};

// None means no request has been prepared; startRequest returns at once for it and no callback
// follows.
enum class Kind
{
    None = 0,
    Read = 1,
    Write = 2,
    Stat = 3,
};

// One file and its current request. The main thread owns the object, while a worker uses the
// request fields during a step under lock_. It deletes itself when the last reference goes, so
// callers give it up through releaseTfsFile.
class Win32File final : public PiTfsFile, public PixTaskRequest, public PiEventHandler
{
public:
    explicit Win32File(AsyncFs* fs);

    // --- PiTfsFile ---
    void setFileUser(PiTfsFileUser* user) override { user_ = user; }
    void setName(const WChar* name) override;
    const WChar* fileName() override { return widePath_.c_str(); }
    void setAuthDoid(u64) override {}
    void setCacheTimeout(double seconds) override { cacheTimeout_ = seconds; }
    void useDownloadManager() override {}
    void setAnticipatoryFlag() override {}
    bool setOwnerOnly() override
    {
        ownerOnly_ = true;
        return true;
    }
    void setTbufSink(PiTbufSink*) override {}
    u32 size() override
    {
        // Stats the file on the calling thread. A refused name and a failed stat give 0, the same
        // as an empty file, and a size that does not fit 32 bits is capped: 5 GiB comes back as
        // 0xFFFFFFFF.
        OsFileStatus st;
        if (!nameOk_ || OsFileStatBelow(name_.root.c_str(), name_.below.c_str(), &st) != 0)
            return 0;
        return static_cast<u32>(std::min<u64>(st.size, 0xFFFFFFFFu));
    }
    PixRequest* newReadRequest(TfsReadMode mode, u32 offset, u32 length) override
    {
        prepare(Kind::Read);
        readMode_ = mode;
        offset_ = offset;
        length_ = length;
        return this;
    }
    PixRequest* newWriteRequest(TfsWriteMode mode, PoTbufChain* data) override
    {
        prepare(Kind::Write);
        writeMode_ = mode;
        // The file owns the chain from here on: it is freed after the write, by the next prepare
        // or by the destructor.
        data_ = data;
        return this;
    }
    PixRequest* newCacheInvalidateRequest() override
    {
        // The error is reported from inside this call and the result is null, so a caller must not
        // start what it gets back.
        callUser([this](PiTfsFileUser* u) { u->onCacheInvalidateError(this, u"not used by win32tfs"); });
        return nullptr;
    }
    void releaseTfsFile() override
    {
        ZLOG(sLog, 8, u"Win32File::releaseTfsFile( ) (Walt:%s:%x): refCount=%d\n", widePath_.c_str(), 0u, refs_);
        released_ = true;
        // Clearing the user first means no callback can follow the release. cancelRequest then
        // waits for a step in progress, and unref drops the creator's reference; the object lives
        // on only while the ready list, a worker or a queued event still holds one.
        user_ = nullptr;
        cancelRequest();
        unref();
    }

    // --- PixTaskRequest ---
    void startRequest() override;
    void cancelRequest() override;
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"Win32File(%s)", widePath_.c_str());
        return buffer.text();
    }

    // --- PiEventHandler: the completion on the main thread ---
    void onEvent(unsigned id) override;
    Name name() override { return Name(u"Win32AsyncLocalTfs - Win32File"); }

    // --- Worker side ---
    void step(PiEventQueue* queue, const StringId& eventName);

    void setStatKind() { kind_ = Kind::Stat; }
    const OsFileStatus& statResult() const { return stat_; }
    TfsResult result() const { return result_; }
    const WChar* resultText() const { return text_.c_str(); }
    void ref() { ++refs_; }
    // Tested by dispatch, when the ready list holds one reference: a count of 1 then means the
    // creator has already released the file.
    bool lastRef() const { return refs_ == 1; }
    // Out of line: inlined into the callbacks, it makes the optimiser see uses after a free that
    // the reference held around each callback rules out.
    [[gnu::noinline]] void unref()
    {
        if (--refs_ == 0)
            delete this;
    }
    // Main thread, as a worker takes the file: the chain of a hinted read.
    void prepareFirstStep()
    {
        // Allocating here rather than in startRequest keeps files that wait for a worker from
        // holding read buffers. The hint serves one step only, so it is cleared whether or not it
        // was used.
        if (hinted_ && kind_ == Kind::Read && !sizeKnown_ && !data_)
            allocateReadChain(readLength(hintedSize_));
        hinted_ = false;
    }

    WaltThread* worker = nullptr;
    // The queue clock's time when the step was handed over (the worker does not read the clock).
    double postTime = 0.0;

private:
    ~Win32File();

    template <class F>
    void callUser(F&& f)
    {
        // The callback may release the file, which clears user_ and drops a reference. The local
        // pointer and the extra reference keep both the call and the object valid until f returns.
        PiTfsFileUser* u = user_;
        if (!u)
            return;
        ref();
        FidGuardedCall(u, [&] { f(u); });
        unref();
    }
    void prepare(Kind kind)
    {
        // Drops what an earlier request left, including a chain that was never written or
        // delivered, and returns the state to "no result, size unknown". The caller sets the
        // offset, mode and data afterwards.
        TbufChainDelete(data_, TBUF_HERE);
        data_ = nullptr;
        kind_ = kind;
        bytesDone_ = 0;
        sizeKnown_ = false;
        capacity_ = 0;
        cancelled_.store(false);
        result_ = TfsResultNull;
    }
    // Main thread: allocate the read chain once the size is known, then signal the worker.
    void wakeWorker();
    // Main thread: a chain with room for n bytes and the pieces the worker reads into.
    void allocateReadChain(u64 n);
    // The bytes a read takes from a file of the given size.
    u64 readLength(u64 size) const
    {
        // With offset 200 and length 500, a file of 1000 bytes gives min(800, 500) = 500, and a
        // file of 600 bytes gives 400. An offset at or past the end gives 0 instead of wrapping
        // below zero. The last cap keeps the count within the u32 that the chain uses.
        u64 n = offset_ >= size ? 0 : size - offset_;
        if (length_ != TfsReadLengthInfinity)
            n = std::min<u64>(n, length_);
        return std::min<u64>(n, 0xFFFFFFFFu);
    }
    // Worker: limits the pieces to the first n bytes.
    void trimPieces(u64 n)
    {
        // With pieces of 4000, 4000 and 4000 bytes and n = 5000, the first stays whole, the second
        // is cut to 1000 and the third is dropped. With n = 0 no piece remains. The chain keeps
        // its full length until onEvent shortens it to the bytes read.
        size_t k = 0;
        for (u64 covered = 0; k < pieces_.size() && covered < n; ++k) {
            if (covered + pieces_[k].length > n)
                pieces_[k].length = static_cast<u32>(n - covered);
            covered += pieces_[k].length;
        }
        pieces_.resize(k);
    }
    void fail(int error);
    void closeFd()
    {
        if (fd_ >= 0)
            OsFdClose(fd_);
        fd_ = -1;
    }

    AsyncFs* fs_;
    PiTfsFileUser* user_ = nullptr;
    PixRequester* requester_ = nullptr;
    // Starts at 1 for the creator. The ready list, a step in progress and a queued event hold one
    // more between them, passed from stage to stage. The count is a plain int, so workers must not
    // change it.
    int refs_ = 1;
    Kind kind_ = Kind::None;
    TfsReadMode readMode_ = TfsReadModeNull;
    u32 offset_ = 0;
    u32 length_ = TfsReadLengthInfinity;
    TfsWriteMode writeMode_ = TfsWriteModeNull;
    bool ownerOnly_ = false;
    PoTbufChain* data_ = nullptr;
    // Points into the blocks of data_, so it must be rebuilt or cleared whenever that chain is
    // replaced or handed away.
    std::vector<Iovec> pieces_;
    TfsLocalName name_;
    std::u16string widePath_;
    bool nameOk_ = false;
    OsFileStatus stat_{};
    // Stays open between the two steps of a read and between the passes of a continuous one.
    int fd_ = -1;
    u64 fileSize_ = 0;
    bool sizeKnown_ = false;
    // A read whose size a stat of the same path just found gets its chain before the size step,
    // from that size (capacity_); when the file still fits, the worker reads it in the same step.
    bool hinted_ = false;
    u64 hintedSize_ = 0;
    u64 capacity_ = 0;
    u32 bytesDone_ = 0;
    // TfsResultNull means undecided. A read whose first step found only the size leaves it so, and
    // onEvent takes that as the sign to run the second step.
    TfsResult result_ = TfsResultNull;
    std::u16string text_;
    double cacheTimeout_ = TfsCacheTimeoutInfinity;
    std::atomic<bool> cancelled_{false};
    bool released_ = false;
    // Marks the next event as the delayed start of another pass rather than a worker's completion.
    bool rearmed_ = false;
    // Held by the worker for a whole step and by cancelRequest.
    std::mutex lock_;
};

// Wraps a Win32File of kind Stat and turns its outcome into the directory user's callbacks. It
// deletes itself after completion, error or cancel, so the pointer is invalid after any of them.
class Win32StatRequest final : public PixTfsStatRequest, public PixRequest, public PixRequester
{
public:
    explicit Win32StatRequest(Win32File* file) : file_(file)
    {
        // Without a kind startRequest would do nothing, and no new...Request call sets this one.
        file_->setStatKind();
        // A stat is reported through the requester, not through the PiTfsFileUser that reads and
        // writes use.
        file_->setRequester(this);
    }
    void setName(const WChar* name) override { file_->setName(name); }
    void setUser(PixTfsDirUser* user) override { user_ = user; }
    PixRequest* request() override { return this; }
    void startRequest() override { file_->startRequest(); }
    void cancelRequest() override { finish(); }

    void onRequestComplete() override
    {
        ZLOG(sLog, 8, u"finished stat request successfully\n");
        const TfsStatBuf s = TfsStatBufOf(file_->statResult(), false);
        if (PixTfsDirUser* u = user_)
            FidGuardedCall(u, [&] { u->onTfsStatComplete(this, s); });
        finish();
    }
    void onRequestError(int, const WChar* text) override
    {
        ZLOG(sLog, 8, u"finished stat request in error\n");
        const std::u16string details = text ? text : u"";
        // Whatever went wrong, the user gets the same error code; only the text tells a refused
        // name from a system error.
        if (PixTfsDirUser* u = user_)
            FidGuardedCall(u, [&] { u->onTfsStatError(this, TfsStatErrorCodeCantFindFile, details.c_str()); });
        finish();
    }

private:
    void finish()
    {
        // Releasing the file from inside its own onEvent is allowed because the event's reference
        // keeps it alive until that call ends.
        file_->releaseTfsFile();
        delete this;
    }
    Win32File* file_;
    PixTfsDirUser* user_ = nullptr;
};

// Owns the worker pool, the ready list and the list of finished files. ready_, idle_, threads_ and
// the size hints belong to the main thread; completed_, posted_ and doorbellId_ are guarded by
// postedLock_ because workers post through them.
class AsyncFs final : public PoxWin32AsyncLocalTfs, public PiTfsFileSystem, public PiTfsLocalFileSystem
{
public:
    bool localFiles(std::string* root, PiEventQueue** queue) override
    {
        *root = root_;
        *queue = queue_;
        return true;
    }

    AsyncFs() : eventName_(u"Win32AsyncLocalTfs - Win32File")
    {
        inner_ = NewStdioTfsFileSystem();
        // The working folder is the root until setRoot is called. If it cannot be read, root_
        // stays empty.
        char cwd[TfsPathMax];
        if (OsFileGetCwd(cwd, sizeof cwd))
            root_ = cwd;
        wideRoot_ = TfsWideOfPath(root_.c_str());
        inner_->tfsFileSystem()->setRoot(wideRoot_.c_str());
    }

    PiTfsFileSystem* tfsFileSystem() override { return this; }
    void deleteMe() override
    {
        // Each worker is joined before any list is emptied, so no step can add a completion or
        // touch a file afterwards. A step already running is finished first, which means this call
        // can block on disk work.
        for (WaltThread* t : threads_) {
            {
                std::lock_guard<std::mutex> hold(t->mutex);
                t->stop = true;
            }
            t->wake.notify_one();
            t->thread.join();
            // Signalled but stopped before its step: the step's reference goes here.
            if (t->woken) {
                // workerMain tests stop before it clears woken, so a flag still set here means the
                // step never ran. Its count must be balanced, or WaitForAsyncLocalTfsSteps would
                // wait for ever.
                StepEnded();
                if (t->file)
                    t->file->unref();
            }
            delete t;
        }
        threads_.clear();
        // No worker posts any more: completions still queued (of cancelled requests, mostly)
        // and files still waiting give back the references they hold.
        std::vector<std::pair<Win32File*, unsigned>> posted;
        std::vector<Win32File*> completed;
        {
            std::lock_guard<std::mutex> hold(postedLock_);
            posted.assign(posted_.begin(), posted_.end());
            posted_.clear();
            completed.swap(completed_);
            if (queue_ && doorbellId_ != EventIdNull)
                queue_->removeEvent(doorbellId_);
            doorbellId_ = EventIdNull;
        }
        for (const auto& [file, id] : posted) {
            if (queue_)
                queue_->removeEvent(id);
            file->unref();
        }
        for (Win32File* file : completed)
            file->unref();
        while (!ready_.empty()) {
            Win32File* file = ready_.front();
            // Removed before unref, because the destructor erases the file from ready_ as well and
            // a later pop_front would then take a different entry.
            ready_.pop_front();
            file->unref();
        }
        inner_->deleteMe();
        // Comes last: the destructors of the files released above still call forgetQueued on this
        // object.
        delete this;
    }

    void setEventQueue(PiEventQueue* queue) override
    {
        queue_ = queue;
        inner_->tfsFileSystem()->setEventQueue(queue);
    }
    PiTfsFile* newFile(const char*, int) override
    {
        FidSystemScope system;
        return new Win32File(this);
    }
    PixTfsStatRequest* newTfsStatRequest(const char*, int) override
    {
        FidSystemScope system;
        return new Win32StatRequest(new Win32File(this));
    }
    PixTfsDirListRequest* newTfsDirListRequest(const char* file, int line) override
    {
        return inner_->tfsFileSystem()->newTfsDirListRequest(file, line);
    }
    PixTfsDirOpRequest* newTfsDirOpRequest(const char* file, int line) override
    {
        return inner_->tfsFileSystem()->newTfsDirOpRequest(file, line);
    }
    void cacheInvalidate(const WChar*) override {}
    bool removeFile(const WChar* name) override
    {
        TfsLocalName local;
        return resolve(name, &local) && OsFileUnlinkBelow(local.root.c_str(), local.below.c_str()) == 0;
    }
    // Turns a user's name into a root, a path below it and a full path; false means the name was
    // refused. A null name is passed on with length 0.
    bool resolve(const WChar* name, TfsLocalName* local) const
    {
        return TfsResolveLocalName(root_.c_str(), name, name ? std::char_traits<char16_t>::length(name) : 0, local);
    }
    TfsResult mkdir(const WChar* name) override { return inner_->tfsFileSystem()->mkdir(name); }
    void setRoot(const WChar* root) override;
    const WChar* getRoot() override { return wideRoot_.c_str(); }

    // --- Ready queue and worker pool (main thread) ---
    void enqueue(Win32File* file)
    {
        // This reference belongs to the ready list and then travels with the step and its
        // completion. onEvent gives it back, or dispatch does when the file was released while
        // waiting.
        file->ref();
        ready_.push_back(file);
        dispatch();
    }
    void dispatch();
    void releaseWorker(Win32File* file)
    {
        // Does nothing for a file without a worker. Otherwise the worker goes on top of the idle
        // stack, and the closing dispatch gives it to the first waiting file at once.
        WaltThread* t = file->worker;
        if (!t)
            return;
        ZLOG(sLog, 8, u"Win32File (Walt:%s:%x):  releasing thread %04x\n", file->fileName(), 0u, t->id);
        {
            std::lock_guard<std::mutex> hold(t->mutex);
            t->file = nullptr;
        }
        file->worker = nullptr;
        t->nextIdle = idle_;
        idle_ = t;
        dispatch();
    }
    void signal(Win32File* file)
    {
        // The clock is read here because the worker must not read it; the time comes back with the
        // completion. Without a queue or clock it is 0.
        file->postTime = queue_ && queue_->timeClock() ? queue_->timeClock()->time() : 0.0;
        WaltThread* t = file->worker;
        {
            // The file must already have a worker. Setting file and woken under the worker's mutex
            // lets it see both together when its wait ends.
            std::lock_guard<std::mutex> hold(t->mutex);
            t->file = file;
            t->woken = true;
        }
        StepStarted();
        t->wake.notify_one();
    }
    // A completion event of the file is queued (any thread); it ran (main thread).
    // Workers' completions wait in one list behind one queued event, so that a burst of them
    // costs the queue one thread-safe add.
    void posted(Win32File* file, PiEventQueue* queue, double time, const StringId& name)
    {
        // Held across addEventThreadSafe so that ring cannot run and clear doorbellId_ before the
        // new id is stored. A stale id left behind would make later completions look announced,
        // and no event would be queued for them.
        std::lock_guard<std::mutex> hold(postedLock_);
        completed_.push_back(file);
        if (doorbellId_ != EventIdNull)
            return;
        unsigned id = EventIdNull;
        queue->addEventThreadSafe(&doorbell_, time, name, &id);
        doorbellId_ = id;
    }
    // Main thread: the completions in the order the workers posted them.
    void ring()
    {
        // The list is taken and the id cleared under one lock, so a completion posted later queues
        // a new event. The files run after the lock is dropped, because onEvent calls ran and may
        // call postedWithDelay, which take the same mutex.
        std::vector<Win32File*> files;
        {
            std::lock_guard<std::mutex> hold(postedLock_);
            files.swap(completed_);
            doorbellId_ = EventIdNull;
        }
        for (Win32File* file : files)
            file->onEvent(EventIdNull);
    }
    void postedWithDelay(Win32File* file, double delay)
    {
        std::lock_guard<std::mutex> hold(postedLock_);
        const unsigned id = queue_->addEventWithDelay(file, delay);
        // The id is kept so that deleteMe can withdraw an event that has not run and return its
        // reference.
        if (id != EventIdNull)
            posted_[file] = id;
    }
    void ran(Win32File* file)
    {
        std::lock_guard<std::mutex> hold(postedLock_);
        posted_.erase(file);
    }
        void forgetQueued(Win32File* file)
    {
        auto it = std::find(ready_.begin(), ready_.end(), file);
        if (it != ready_.end())
            ready_.erase(it);
    }
    int waitingFiles() override { return static_cast<int>(ready_.size()); }

    // Sizes of regular files that stats found, taken by the next read of the same path (main
    // thread only); a hint that turned stale only costs the read its second step.
    void rememberSize(const std::string& path, u64 size)
    {
        // The table is bounded by emptying it whole: when it already holds 1024 paths, the next
        // stat clears them and starts again with its own. Lost hints cost only speed.
        if (sizeHints_.size() >= MaxSizeHints)
            sizeHints_.clear();
        sizeHints_[path] = size;
    }
    bool takeSize(const std::string& path, u64* size)
    {
        const auto it = sizeHints_.find(path);
        if (it == sizeHints_.end())
            return false;
        *size = it->second;
        // A hint is used once, so a later read of the path asks the file again unless another stat
        // refreshes it.
        sizeHints_.erase(it);
        return true;
    }
    int workerThreads() override { return static_cast<int>(threads_.size()); }

    PiEventQueue* queue_ = nullptr;
    std::string root_;
    std::u16string wideRoot_;
    StringId eventName_;

private:
    static void workerMain(WaltThread* t, PiEventQueue** queue, const StringId* eventName);

    static constexpr size_t MaxSizeHints = 1024;

    PoStdioTfsFileSystem* inner_;
    std::unordered_map<std::string, u64> sizeHints_;
    std::deque<Win32File*> ready_;
    // The queued completion event of each file that has one (a continuous read's next pass), and
    // the workers' completions behind the doorbell event.
    class Doorbell final : public PiEventHandler
    {
    public:
        explicit Doorbell(AsyncFs* fs) : fs_(fs) {}
        void onEvent(unsigned) override { fs_->ring(); }
        Name name() override { return Name(u"Win32AsyncLocalTfs - Win32File"); }

    private:
        AsyncFs* fs_;
    };
    std::mutex postedLock_;
    std::unordered_map<Win32File*, unsigned> posted_;
    std::vector<Win32File*> completed_;
    unsigned doorbellId_ = EventIdNull;
    Doorbell doorbell_{this};
    WaltThread* idle_ = nullptr;
    std::vector<WaltThread*> threads_;
};

// Sets the root here and in the inner file system, so both resolve names alike. A relative root is
// added to the current one: "maps" under /srv/data becomes /srv/data/maps. A null or refused root
// changes nothing. Files named earlier keep the root that setName resolved for them.
void AsyncFs::setRoot(const WChar* root)
{
    ZLOG(sLog, 4, u"Win32Tfs %p::setRoot( %s )\n", static_cast<const void*>(this), root ? root : u"(NULL)");
    if (!root)
        return;
    std::u16string full = root;
    const bool absolute = !full.empty() && (full[0] == u'/' || full[0] == u'\\');
    if (!absolute)
        full = wideRoot_ + u"/" + full;
    char normal[TfsPathMax];
    if (!TfsLocalRootFromWide(full.data(), full.size(), normal, sizeof normal)) {
        ZLOG(sLog, 2, u"Win32Tfs::setRoot refused root %s; keeping %s\n", root, wideRoot_.c_str());
        return;
    }
    root_ = normal;
    wideRoot_ = TfsWideOfPath(normal);
    inner_->tfsFileSystem()->setRoot(wideRoot_.c_str());
}

// Hands waiting files to workers in the order they came. Threads are made only when no idle one
// exists, up to MaxThreads, and are kept until deleteMe.
void AsyncFs::dispatch()
{
    while (!ready_.empty()) {
        Win32File* file = ready_.front();
        WaltThread* t = idle_;
        if (!t) {
            if (static_cast<int>(threads_.size()) >= MaxThreads)
                return;  // the file stays at the head until a worker is free
            t = new WaltThread;
            t->id = static_cast<u32>(threads_.size() + 1);
            // The thread receives the address of queue_, not its value, so it uses a queue set
            // after it began. Both addresses point into this object, which is why deleteMe joins
            // the threads before deleting it.
            t->thread = std::thread(workerMain, t, &queue_, &eventName_);
            threads_.push_back(t);
            ZLOG(sLog, 6, u"Win32File forked thread %04x\n", t->id);
        } else {
            idle_ = t->nextIdle;
        }
        ready_.pop_front();
        if (file->lastRef()) {
            // Released while it waited: nothing to run.
            t->nextIdle = idle_;
            idle_ = t;
            file->unref();
            continue;
        }
        t->nextIdle = nullptr;
        // Must be set before signal, which finds the thread through it.
        file->worker = t;
        ZLOG(sLog, 8, u"Win32File(\"%s\"): assigned thread %04x\n", file->fileName(), t->id);
        file->prepareFirstStep();
        signal(file);  // the queue's reference passes to the posted completion
    }
}

void AsyncFs::workerMain(WaltThread* t, PiEventQueue** queue, const StringId* eventName)
{
    ZLOG(sLog, 8, u">> WaltThread begin\n");
    for (;;) {
        Win32File* file;
        {
            std::unique_lock<std::mutex> hold(t->mutex);
            // The condition is tested under the mutex before sleeping, so a signal given before
            // the thread first waits still counts, and a spurious wake runs no step.
            t->wake.wait(hold, [t] { return t->woken || t->stop; });
            if (t->stop)
                return;
            t->woken = false;
            file = t->file;
        }
        // The step runs without the thread's mutex. Once it returns, the file may already be gone,
        // so the loop must not touch it again.
        ZLOG(sLog, 8, u">> WaltThread wakeup\n");
        if (file)
            file->step(*queue, *eventName);
        StepEnded();
    }
}

Win32File::Win32File(AsyncFs* fs) : fs_(fs) {}

Win32File::~Win32File()
{
    fs_->forgetQueued(this);
    closeFd();
    TbufChainDelete(data_, TBUF_HERE);
    ZLOG(sLog, 8, u"Win32File::~Win32File (Walt:%s:%x) : request is freed\n", widePath_.c_str(), 0u);
}

void Win32File::setName(const WChar* name)
{
    name_ = TfsLocalName{};
    // The name is resolved once, against the root of this moment. When it is refused, widePath_
    // becomes empty and startRequest prepares an error instead of file work.
    nameOk_ = fs_->resolve(name, &name_);
    widePath_ = nameOk_ ? TfsWideOfPath(name_.path.c_str()) : u"";
}

void Win32File::startRequest()
{
    ZLOG(sLog, 8, u"Win32File: startRequest() (Walt:%s:%x)\n", widePath_.c_str(), 0u);
    if (kind_ == Kind::None)
        return;
    cancelled_.store(false);
    result_ = TfsResultNull;
    if (!nameOk_) {
        // Refused names never reach a worker; the report still comes from the queue.
        result_ = TfsResultHardError;
        text_ = TfsBadFilename;
    } else if (kind_ == Kind::Read && !sizeKnown_) {
        hinted_ = fs_->takeSize(name_.path, &hintedSize_);
    }
    // A refused name is queued too: step finds result_ already set, does no file work and just
    // posts, so onEvent reports it after startRequest has returned, like other errors.
    fs_->enqueue(this);
}

void Win32File::cancelRequest()
{
    {
        // Waits for a step in progress, so the caller may block until its file work ends. A later
        // step sees the flag and does no more than close the descriptor.
        std::lock_guard<std::mutex> hold(lock_);
        cancelled_.store(true);
    }
    // Without a worker nobody else can be using the descriptor.
    if (!worker)
        closeFd();
}

// A chain of n bytes in blocks of the largest pooled size, so a file read leaves through a
// socket in a few gathered sends rather than one send per kilobyte.
PoTbufChain* MakeReadChain(u32 n)
{
    PoTbuf* first = DebuggingNewTbuf(TBUF_HERE);
    if (!first)
        return nullptr;
    PoTbuf* current = first;
    u32 left = n;
    // The body runs at least once, so n = 0 still gives a valid chain with one block of length 0,
    // which an empty file needs for its onReadComplete. A new Tbuf is linked when the current one
    // has no room for another block.
    do {
        if (current->tailRoom() == 0) {
            PoTbuf* t = DebuggingNewTbuf(TBUF_HERE);
            if (!t) {
                PoTbufChain::fromTbuf(first)->deleteMe(TBUF_HERE);
                return nullptr;
            }
            current->setNext(t);
            current = t;
        }
        PiTbufBlock* block = NewTbufBlock(std::min(left, TbufBlockMaxPoolSize), TBUF_HERE);
        const u32 take = std::min(left, block->maxLength());
        block->setLength(take);
        current->addTail(block);
        left -= take;
    } while (left > 0);
    return PoTbufChain::fromTbuf(first);
}

void Win32File::allocateReadChain(u64 n)
{
    TbufChainDelete(data_, TBUF_HERE);
    data_ = MakeReadChain(static_cast<u32>(n));
    capacity_ = n;
    pieces_.clear();
    // getChainIovec fills at most 64 entries per call, so each round resumes at the first byte not
    // yet covered. A call that returns none ends the loop instead of repeating for ever.
    for (u64 covered = 0; covered < n;) {
        Iovec more[64];
        const int k = data_->getChainIovec(static_cast<u32>(covered), more, 64, false);
        if (k <= 0)
            break;
        for (int i = 0; i < k; ++i) {
            pieces_.push_back(more[i]);
            covered += more[i].length;
        }
    }
}

void Win32File::wakeWorker()
{
    // A hinted chain that the file outgrew is made again at the size found.
    if (kind_ == Kind::Read && sizeKnown_)
        allocateReadChain(readLength(fileSize_));
    // The second step needs its own reference, because onEvent gives back the one from the first
    // completion. The file keeps its worker and does not queue again.
    ref();
    fs_->signal(this);
}

// Called by the worker under lock_, or with the same rule by any new caller, since it sets the
// result and text that onEvent reads later. The system error number stays in the text, as in
// "Windows error 2 (...)".
void Win32File::fail(int error)
{
    char why[128];
    OsErrorText(error, why, sizeof why);
    ZLOG(sLog, 6, u">> WaltThread (Walt:%s:%x): handleError(%d:%a) called\n", widePath_.c_str(), 0u, error, why);
    WChar text[96];
    SnprintfU(text, 96, u"Windows error %d (%a)", error, why);
    // A name that leads outside the root through a link is a bad file name, as one refused at once.
    text_ = TfsErrorIsBadFilename(error) ? TfsBadFilename : text;
    result_ = TfsResultHardError;
}

// One turn of work on the worker thread. An unhinted read takes two turns, opening and sizing
// first and reading second, because the chain is made on the main thread between them. Writes and
// stats take one.
void Win32File::step(PiEventQueue* queue, const StringId& eventName)
{
    {
        // The inner block ends before posted is called: once posted, the main thread may free the
        // file, and unlocking a mutex inside a freed object would be invalid.
        std::lock_guard<std::mutex> hold(lock_);
        if (cancelled_.load()) {
            closeFd();
        } else if (result_ != TfsResultNull) {
            // Refused before it started.
        } else if (kind_ == Kind::Read) {
            if (fd_ < 0) {
                ZLOG(sLog, 8, u"(Walt:%s:%x)>> opening file\n", widePath_.c_str(), 0u);
                fd_ = OsFdOpenBelow(name_.root.c_str(), name_.below.c_str(), OsFileBelowOpen::Read);
            }
            if (fd_ < 0) {
                fail(OsLastError());
            } else {
                // Already true in the second turn. In the first, a hint decides: with a chain made
                // for 5000 bytes, a file now 4000 long is read at once into trimmed pieces, while
                // one grown to 6000 leaves result_ null and goes round again with a larger chain.
                bool readNow = sizeKnown_;
                if (!sizeKnown_) {
                    const s64 size = OsFdSize(fd_);
                    if (size < 0) {
                        fail(OsLastError());
                    } else {
                        fileSize_ = static_cast<u64>(size);
                        sizeKnown_ = true;
                        ZLOG(sLog, 8, u" (Walt:%s:%x)>> file size is %lld, offset is %u\n", widePath_.c_str(), 0u,
                             static_cast<long long>(size), offset_);
                        // A hinted chain that holds the whole read takes it in this step.
                        readNow = data_ && readLength(fileSize_) <= capacity_;
                        if (readNow)
                            trimPieces(readLength(fileSize_));
                    }
                }
                if (readNow) {
                    const s64 n = OsFdReadIovecsAt(fd_, pieces_.data(), static_cast<int>(pieces_.size()), offset_);
                    if (n < 0) {
                        fail(OsLastError());
                    } else {
                        // May be less than asked if the file shrank after it was sized; onEvent
                        // shortens the chain to this count.
                        bytesDone_ = static_cast<u32>(n);
                        result_ = TfsResultOk;
                        ZLOG(sLog, 8, u" (Walt:%s:%x)>> ReadFile loop complete (%u bytes)\n", widePath_.c_str(), 0u,
                             bytesDone_);
                    }
                }
            }
            // Only a decided atomic read closes here. After the sizing turn result_ is still null,
            // so the descriptor stays open for the reading turn.
            if (result_ != TfsResultNull && readMode_ == TfsReadModeAtomic)
                closeFd();
        } else if (kind_ == Kind::Write) {
            // Parent folders are made only while the cache timeout is infinite, which is the
            // default; a file given a finite timeout skips this. A failure is just logged, and the
            // write that follows decides the result.
            if (cacheTimeout_ == TfsCacheTimeoutInfinity) {
                ZLOG(sLog, 8, u"Win32Tfs check to make sure dir exists for\"%s\"\n", widePath_.c_str());
                if (TfsMakeParentFolders(name_) != 0)
                    ZLOG(sLog, 3, u"Win32Tfs: failed to create directory for file %s\n", widePath_.c_str());
            }
            u32 written = 0;
            const int error = TfsWriteLocalFile(name_, data_, writeMode_ == TfsWriteModeAppend, &written, ownerOnly_);
            bytesDone_ = written;
            if (error != 0)
                fail(error);
            else
                result_ = TfsResultOk;
        } else if (kind_ == Kind::Stat) {
            bool isLink = false;
            if (OsFileStatBelow(name_.root.c_str(), name_.below.c_str(), &stat_, &isLink) != 0)
                fail(OsLastError());
            else
                result_ = TfsResultOk;
        }
    }
    // After this the file may be freed by the main thread at any moment.
    fs_->posted(this, queue, postTime, eventName);
}

void Win32File::onEvent(unsigned)
{
    // The posted event's reference keeps the file for this call and is given back at its end.
    fs_->ran(this);
    // This event came from postedWithDelay, so no worker is held. The new pass takes its own
    // reference in enqueue before this event's one is returned; after a cancel only the return
    // happens.
    if (rearmed_) {
        // A continuous read's next pass, one second after the last.
        rearmed_ = false;
        if (!cancelled_.load())
            fs_->enqueue(this);
        unref();
        return;
    }
    if (result_ == TfsResultNull && !cancelled_.load() && worker) {
        wakeWorker();  // the size is known: the worker now reads into the chain
        unref();
        return;
    }
    // Done before the callbacks, so another waiting file can start while the user handles this
    // result.
    fs_->releaseWorker(this);
    if (cancelled_.load()) {
        closeFd();
        TbufChainDelete(data_, TBUF_HERE);
        data_ = nullptr;
        unref();
        return;
    }
    if (kind_ == Kind::Read) {
        PoTbufChain* chain = data_;
        // Cleared before the callback, because the chain now passes to the user. Otherwise the
        // destructor or a new request made inside the callback would free it a second time.
        data_ = nullptr;
        pieces_.clear();
        if (result_ == TfsResultOk) {
            chain->setChainLength(bytesDone_, TBUF_HERE);
            // The user is told where this piece begins, while offset_ moves on to where the next
            // pass will read.
            const u32 at = offset_;
            offset_ += bytesDone_;
            if (user_)
                callUser([&](PiTfsFileUser* u) { u->onReadComplete(this, at, chain); });
            else
                TbufChainDelete(chain, TBUF_HERE);
            // Tested after the callback, which may have cancelled or released the file. With 300
            // bytes read from offset 0, the next pass starts at 300; if the file has grown to 450
            // it delivers 150 bytes, and if not, an empty chain.
            if ((readMode_ == TfsReadModeContinuous || readMode_ == TfsReadModeDribble) && !cancelled_.load() &&
                user_ && fs_->queue_) {
                kind_ = Kind::Read;
                result_ = TfsResultNull;
                bytesDone_ = 0;
                sizeKnown_ = false;
                rearmed_ = true;
                ref();
                fs_->postedWithDelay(this, 1.0);
                // Called once the next pass is scheduled, so a user that cancels here stops it:
                // the delayed event then finds cancelled_ set.
                callUser([this](PiTfsFileUser* u) { u->onEndOfFile(this); });
            }
        } else {
            TbufChainDelete(chain, TBUF_HERE);
            closeFd();
            // Copied because the callback may start another request on this file, which would
            // overwrite text_ and result_ while they are in use.
            const std::u16string text = text_;
            const TfsResult result = result_;
            callUser([&](PiTfsFileUser* u) { u->onReadError(this, offset_, result, text.c_str()); });
        }
    } else if (kind_ == Kind::Write) {
        // Bytes written before a failure count as well: if 100 are reported along with an error,
        // onWriteError receives an offset moved on by 100.
        offset_ += bytesDone_;
        TbufChainDelete(data_, TBUF_HERE);
        data_ = nullptr;
        const std::u16string text = text_;
        const TfsResult result = result_;
        if (result == TfsResultOk)
            callUser([this](PiTfsFileUser* u) { u->onWriteComplete(this); });
        else
            callUser([&](PiTfsFileUser* u) { u->onWriteError(this, offset_, result, text.c_str()); });
    } else if (kind_ == Kind::Stat && requester_) {
        // Must come before the requester is called, since that call releases the file. Only
        // regular files are remembered, as the size serves a later read.
        if (result_ == TfsResultOk && stat_.isRegularFile)
            fs_->rememberSize(name_.path, stat_.size);
        if (result_ == TfsResultOk)
            requester_->onRequestComplete();
        else
            requester_->onRequestError(result_, text_.c_str());
    }
    unref();
}

// Makes the folder if needed and proves it writable by creating a file in it. For /a/b/c the loop
// makes /a and /a/b, starting at index 1 to skip the leading slash; its results are ignored
// because those folders usually exist. New folders are open to their owner only.
bool CanWriteFolder(const std::string& folder)
{
    // The folder is the program's own choice, not a name below a root: its missing folders are made.
    for (size_t i = folder.find('/', 1); i != std::string::npos; i = folder.find('/', i + 1))
        OsFileMakeDirectoryMode(folder.substr(0, i).c_str(), 0700);
    OsFileStatus st;
    if (OsFileStat(folder.c_str(), &st) != 0 && OsFileMakeDirectoryMode(folder.c_str(), 0700) != 0)
        return false;
    // The process id keeps two programs that test the same folder at once from colliding on the
    // exclusive create.
    const std::string probe = folder + "/.write-probe." + std::to_string(OsCurrentProcessId());
    const int fd = OsFdCreateExclusive(probe.c_str(), 0600);
    if (fd < 0)
        return false;
    OsFdClose(fd);
    OsFileUnlink(probe.c_str());
    return true;
}

} // namespace

PoxWin32AsyncLocalTfs* NewWin32AsyncLocalTfs()
{
    FidSystemScope system;
    return new AsyncFs;
}

PiTfsFileSystem* NewLocalTfsFileSystem() { return NewWin32AsyncLocalTfs()->tfsFileSystem(); }

// Blocks until no worker holds a step, then returns how many were ever handed over. Completions
// may still wait in the event queue, and running them can start more steps, so a caller who wants
// quiet must run the queue and call again until the number stops changing.
u64 WaitForAsyncLocalTfsSteps()
{
    StepCount& s = Steps();
    std::unique_lock<std::mutex> hold(s.mutex);
    s.idle.wait(hold, [&] { return s.running == 0; });
    return s.started;
}

// Prefers UserData below the install root, so /opt/app gives /opt/app/UserData, and tests it by
// really creating folders and a probe file. The fallback below dataHome is returned without such a
// test.
std::u16string ChooseLocalUserDataRootPath(const WChar* installRoot, const char* dataHome)
{
    const std::u16string preferred = std::u16string(installRoot ? installRoot : u"") + u"/UserData";
    char path[TfsPathMax];
    if (TfsLocalRootFromWide(preferred.data(), preferred.size(), path, sizeof path) && CanWriteFolder(path))
        return preferred;
    const std::string fallback = std::string(dataHome ? dataHome : "") + "/ZamtaStation/UserData";
    ZLOG(sLog, 2, u"User data cannot be written below %s; using %a\n", preferred.c_str(), fallback.c_str());
    return TfsWideOfPath(fallback.c_str());
}

const WChar* PlatformDefaultLocalUserDataRootPath()
{
    // Worked out on the first call only, so later changes to the environment have no effect. The
    // string is never freed, which keeps the returned pointer valid until the process ends.
    static const std::u16string* path = [] {
        FidSystemScope system;
        std::string home;
        // An empty variable counts as unset. With HOME=/home/u and no XDG_DATA_HOME, the data
        // folder is /home/u/.local/share.
        if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
            home = xdg;
        else if (const char* h = std::getenv("HOME"); h && *h)
            home = std::string(h) + "/.local/share";
        return new std::u16string(ChooseLocalUserDataRootPath(ZamtaRootPath(), home.c_str()));
    }();
    return path->c_str();
}
