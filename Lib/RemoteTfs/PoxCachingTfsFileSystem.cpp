/*
 * Serves reads from local copies and fills missing copies through a temporary file that is renamed
 * into place when complete. Each CachingTfsFile is a state machine: callbacks from the local,
 * remote and download file systems set state_ and call step(), which starts the next operation.
 * CachingFs makes the files and keeps two shared lists, a cache queue that runs one file per name
 * part at a time and a list that limits remote stats. The local, remote and download file systems
 * must be set before newFile(), because a file copies those pointers when it is made.
 */
#include "RemoteTfs/PoxCachingTfsFileSystem.h"

#include "Causality/CausalityScopes.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Os/OsFile.h"
#include "Os/OsFileIo.h"
#include "Os/OsRawFile.h"
#include "Tbuf/PoTbufChain.h"
#include "Tfs/TfsLocalName.h"
#include "UnicodeApi/StdlibU.h"

#include <cmath>
#include <deque>
#include <list>
#include <set>
#include <unordered_map>
#include <vector>

namespace {

LogFacilityHandle sLog(u"CachingTfs");

// Bytes a download through the queue gathers before they are written to the cache.
constexpr u32 WriteChunk = 2048;
// Remote stats that copy validation runs at once; further ones wait in order.
constexpr int RemoteStatsAtOnce = 4;
// A copy whose time is further than this from the remote file's is stale.
constexpr u32 TimeSlack = 10;

// A managed read of a missing file passes Started, LocalStat, LocalMissing, Downloading,
// CopyComplete, Renaming, Renamed, ReadingLocal and LocalReadDone. Without the download manager,
// DownloadDone and WritingLast come between Downloading and CopyComplete. With validation on, the
// RemoteStat and Partial states come before the download.
enum State
{
    Created = 1,
    Started = 2,
    LocalStat = 3,
    LocalFound = 4,
    LocalMissing = 5,
    RemoteStatWait = 6,
    RemoteStatDone = 7,
    StaleUnlinking = 8,
    PartialStat = 9,
    PartialFound = 10,
    PartialMissing = 11,
    Unlinking = 12,
    Unlinked = 13,
    UnlinkFailed = 14,
    ReadingLocal = 15,
    Downloading = 16,
    LocalReadDone = 17,
    DownloadDone = 19,
    WritingLast = 21,
    RemoteWrite = 22,
    CopyComplete = 25,
    Renaming = 26,
    Renamed = 27,
    SettingTimes = 28,
    RenamedReading = 29,
    TimesSet = 30,
    Cancelled = 31,
};

enum Phase
{
    PhaseNone = 0,
    PhaseWaiting = 1,
    PhaseRunning = 2,
};

class CachingFs;
class CachingTfsFile;

// An entry of the cache queue; entries that leave while the queue is walked are only flagged.
struct CacheQEntry
{
    CachingTfsFile* file;
    bool removed;
};

// The queued files that share a file name part (compared without regard to case).
struct CacheQGroup
{
    // Every queued file of the name, plus one for a moment while leaveCacheQueue() starts the next
    // file; the group is erased when this reaches zero.
    int members = 0;
    int running = 0;
    int waiting = 0;
};
using CacheQGroups = std::unordered_map<std::u16string, CacheQGroup>;

// The file is its own PixRequest, so it carries one request at a time and a request has no
// lifetime of its own. It is reference counted: the caller's reference ends with releaseTfsFile(),
// and methods that may call out take one for their own duration.
class CachingTfsFile final : public PiTfsFile,
                             public PiTfsFileUser,
                             public PixTfsDirUser,
                             public PixRequest,
                             private FidTerminationWatch::Context
{
public:
    CachingTfsFile(CachingFs* fs, u64 authDoid);

    // PiTfsFile.
    void setFileUser(PiTfsFileUser* user) override
    {
        user_ = user;
        userWatch_.watch(user);
    }
    void setName(const WChar* name) override;
    const WChar* fileName() override { return name_.c_str(); }
    void setAuthDoid(u64 doid) override { authDoid_ = doid; }
    void setCacheTimeout(double seconds) override { cacheTimeout_ = seconds; }
    void useDownloadManager() override { downloadManager_ = true; }
    void setAnticipatoryFlag() override { anticipatory_ = true; }
    void setTbufSink(PiTbufSink*) override {}
    u32 size() override { return 0; }
    // Only records the parameters; nothing runs before startRequest(). Calling it again overwrites
    // the earlier ones.
    PixRequest* newReadRequest(TfsReadMode mode, u32 offset, u32 length) override
    {
        readMode_ = mode;
        offset_ = offset;
        length_ = length;
        return this;
    }
    // Takes over `data`. A chain from an earlier call that was not sent is freed first.
    PixRequest* newWriteRequest(TfsWriteMode mode, PoTbufChain* data) override
    {
        writeMode_ = mode;
        TbufChainDelete(writeData_, TBUF_HERE);
        writeData_ = data;
        return this;
    }
    PixRequest* newCacheInvalidateRequest() override
    {
        ZLOG(sLog, 6, u"CachingTfsFile::newCacheInvalidateRequest: file %s\n", name_.c_str());
        invalidate_ = true;
        return this;
    }
    // The user is cleared before the reference is dropped, so cancelling a running request from
    // unref() makes no more calls to it.
    void releaseTfsFile() override
    {
        user_ = nullptr;
        userWatch_.watch(nullptr);
        unref();
    }

    // PixRequest.
    void startRequest() override;
    void cancelRequest() override;

    // Local and remote files.
    void onReadComplete(PiTfsFile* file, u32 offset, PoTbufChain* data) override;
    void onReadError(PiTfsFile* file, u32 offset, TfsResult result, const WChar* details) override;
    void onEndOfFile(PiTfsFile* file) override;
    void onWriteComplete(PiTfsFile* file) override;
    void onWriteError(PiTfsFile* file, u32 offset, TfsResult result, const WChar* details) override;
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}

    // Stat and folder operations.
    void onTfsStatComplete(PixTfsStatRequest* request, TfsStatBuf stat) override;
    void onTfsStatError(PixTfsStatRequest* request, TfsStatErrorCode code, const WChar* details) override;
    void onTfsDirListPartial(PixTfsDirListRequest*, const TfsDirectoryEntry*, u32) override {}
    void onTfsDirListError(PixTfsDirListRequest*, const WChar*) override {}
    void onTfsDirOpComplete(PixTfsDirOpRequest* request, const WChar* name) override;
    void onTfsDirOpError(PixTfsDirOpRequest* request, const WChar* details) override;

    // Cache queue side.
    const std::u16string& namePart() const { return namePart_; }
    int phase_ = PhaseNone;
    // The file's entry and name group while it is in the cache queue.
    bool inQueue_ = false;
    std::list<CacheQEntry>::iterator queueEntry_;
    // Stays valid while other names come and go, since an unordered_map does not move its elements
    // when it rehashes. Leaving goes by this pointer and not by the name, so a later setName()
    // does not upset the counts.
    CacheQGroups::value_type* group_ = nullptr;
    // The causality under which the file waited in the cache queue.
    PixCausalityRef* waitCausality_ = nullptr;
    void step();
    // Called by the remote-stat list when this file's turn comes.
    void startRemoteStat();

private:
    ~CachingTfsFile();
    // The user can no longer be called. The request itself runs on, so a copy being made is still
    // finished, and deliver() frees the data.
    void onWatchedFidTerminated() override { user_ = nullptr; }
    // Out of line: callers nest references, which the optimiser cannot follow through inlining.
    [[gnu::noinline]] void unref()
    {
        if (--refs_ > 0 || dying_)
            return;
        // cancelRequest() takes and drops a reference of its own: the count goes from 0 to 1 and
        // back to 0. dying_ makes that inner unref() return, so the object is deleted once.
        dying_ = true;
        if (started_)
            cancelRequest();
        userWatch_.watch(nullptr);
        delete this;
    }
    template <class F>
    void callUser(F&& f)
    {
        // The extra reference lets the user release this file from inside the callback; the object
        // then goes away in the unref() below.
        if (PiTfsFileUser* u = user_) {
            ++refs_;
            FidGuardedCall(u, [&] { f(u); });
            unref();
        }
    }
    void deliver(u32 offset, PoTbufChain* data)
    {
        // `data` is given away in either case, to the user or, when there is none, to
        // TbufChainDelete(). It may be null, as in the answer to an anticipatory read.
        PiTfsFileUser* u = user_;
        if (!u) {
            TbufChainDelete(data, TBUF_HERE);
            return;
        }
        ++refs_;
        FidGuardedCall(u, [&] { u->onReadComplete(this, offset, data); });
        unref();
    }
    // A read mode takes precedence: once newReadRequest() has set one, the file counts as a read
    // until cancelRequest() clears it.
    bool isWrite() const { return readMode_ == TfsReadModeNull && writeMode_ != TfsWriteModeNull; }
    // The timeout serves here only as an on/off switch; this class does not compare a copy's age
    // with it.
    bool cached() const { return cacheTimeout_ != TfsCacheTimeoutDoNotCache; }
    void releaseFile(PiTfsFile** file)
    {
        if (PiTfsFile* f = *file) {
            *file = nullptr;
            f->releaseTfsFile();
        }
    }
    void releaseAll();
    void endRequest();
    void fail(TfsResult result, const WChar* details);
    void formTempName(u32 time);
    void startDownload();
    void readLocal();
    void writeCache();
    void dirOp(TfsDirOpType type, const std::u16string& name, const std::u16string& newName);
    void removeTemp();
    void syncTemp();
    void validate();
    void onRemoteStat(const TfsStatBuf* stat);
    void checkPartial();
    void statPartial();
    void freshDownload();
    void statLocal(const std::u16string& name);

    CachingFs* fs_;
    PiTfsFileUser* user_ = nullptr;
    FidTerminationWatch userWatch_;
    // Starts with the caller's reference.
    int refs_ = 1;
    bool dying_ = false;
    bool started_ = false;
    TfsReadMode readMode_ = TfsReadModeNull;
    u32 offset_ = 0;
    u32 length_ = TfsReadLengthInfinity;
    TfsWriteMode writeMode_ = TfsWriteModeNull;
    PoTbufChain* writeData_ = nullptr;
    u32 dataOffset_ = 0;
    bool invalidate_ = false;
    double cacheTimeout_ = 0;
    bool downloadManager_ = false;
    bool anticipatory_ = false;
    u64 authDoid_;
    // name_ is what the remote side is asked for, with backslashes turned into slashes; localPath_
    // is the place in the cache and tempName_ the file a download is written to beside it.
    std::u16string name_, namePart_, localPath_, tempName_;
    PiTfsFileSystem* local_;
    PiTfsFileSystem* remote_;
    PiTfsFileSystem* download_;
    PiTfsFile* localFile_ = nullptr;
    PiTfsFile* remoteFile_ = nullptr;
    PixTfsStatRequest* stat_ = nullptr;
    PixTfsDirOpRequest* op_ = nullptr;
    PoTbufChain* pending_ = nullptr;
    bool endOfData_ = false;
    bool writerIdle_ = true;
    bool firstWrite_ = true;
    // True once the temporary file exists on disk, even if empty. Only then may it be renamed, and
    // a resumed download starts with it set.
    bool tempWritten_ = false;
    u32 localTime_ = 0;
    u32 localSize_ = 0;
    // Copy validation: whether it ran, what the remote stat said, the partial downloads to look
    // for and the offset a resumed download starts at.
    bool haveLocal_ = false;
    bool validated_ = false;
    bool remoteKnown_ = false;
    bool statQueued_ = false;
    u32 remoteSize_ = 0;
    u32 remoteTime_ = 0;
    std::vector<std::u16string> partials_;
    size_t partial_ = 0;
    u32 resumeAt_ = 0;
    PixTfsStatRequest* remoteStat_ = nullptr;
    int state_ = Created;
    std::u16string details_;
};

class CachingFs final : public PoxCachingTfsFileSystem,
                        public PixTfsCacheControl,
                        public PiTfsFileSystem,
                        public PiEventHandler
{
public:
    ~CachingFs()
    {
        if (queue_ && event_ != EventIdNull)
            queue_->removeEvent(event_);
    }
    void deleteMe() override { delete this; }
    PiTfsFileSystem* tfsFileSystem() override { return this; }
    PixTfsCacheControl* cacheControl() override { return this; }
    void setLocalFileSystem(PiTfsFileSystem* local) override { local_ = local; }
    void setRemoteFileSystem(PiTfsFileSystem* remote) override { remote_ = remote; }
    void setDownloadFileSystem(PiTfsFileSystem* download) override { download_ = download; }
    void setEnvironment(PixEnvironment* environment) override { env_ = environment; }
    void setDefaultAuthDoid(u64 doid) override { authDoid_ = doid; }

    void holdCacheQueue() override { hold_ = true; }
    // The timeout makes the request bypass the cache queue, so it runs even while the queue is
    // held or another file of that name is busy. The caller gets the file and has to release it.
    PiTfsFile* invalidateCachedFile(const WChar* name, PiTfsFileUser* user) override
    {
        PiTfsFile* f = newFile(__FILE__, __LINE__);
        f->setFileUser(user);
        f->setName(name);
        f->setCacheTimeout(TfsCacheTimeoutDoNotCache);
        f->useDownloadManager();
        f->newCacheInvalidateRequest()->startRequest();
        return f;
    }
    void releaseCacheQueue() override;

    void setEventQueue(PiEventQueue* queue) override
    {
        if (queue_ && event_ != EventIdNull)
            queue_->removeEvent(event_);
        queue_ = queue;
        event_ = queue_ ? queue_->addEventWithDelay(this, 1.0) : EventIdNull;
    }
    PiTfsFile* newFile(const char*, int) override
    {
        FidSystemScope system;
        // Later changes to the file systems or the default doid do not reach files that already
        // exist.
        CachingTfsFile* f = new CachingTfsFile(this, authDoid_);
        files_.insert(f);
        return f;
    }
    // Stats go to the remote side, while folder lists and folder operations below act on the local
    // copies.
    PixTfsStatRequest* newTfsStatRequest(const char* f, int l) override { return remote_->newTfsStatRequest(f, l); }
    PixTfsDirListRequest* newTfsDirListRequest(const char* f, int l) override
    {
        return local_->newTfsDirListRequest(f, l);
    }
    PixTfsDirOpRequest* newTfsDirOpRequest(const char* f, int l) override { return local_->newTfsDirOpRequest(f, l); }
    void cacheInvalidate(const WChar*) override {}
    bool removeFile(const WChar*) override
    {
        ZLOG(sLog, 3, u"CachingTfsFileSystem::removeFile - not implemented.");
        return false;
    }
    TfsResult mkdir(const WChar*) override { return TfsResultHardError; }
    void setRoot(const WChar*) override {}
    const WChar* getRoot() override { return local_ ? local_->getRoot() : nullptr; }

    // The one event does nothing but mark itself spent, so that its id is not removed from the
    // queue after it has fired.
    void onEvent(unsigned) override { event_ = EventIdNull; }
    Name name() override { return Name(u"CachingTfs"); }

    // Cache queue.
    void newCacheRequest(CachingTfsFile* file);
    void leaveCacheQueue(CachingTfsFile* file);
    void forget(CachingTfsFile* file) { files_.erase(file); }

    // Copy validation and its remote-stat list.
    bool validate_ = false;
    void queueRemoteStat(CachingTfsFile* file)
    {
        statWaiting_.push_back(file);
        startRemoteStats();
    }
    // Must be called once for each started stat, whether answered or cancelled; otherwise a slot
    // stays taken and after four such losses no remote stat would start.
    void remoteStatEnded()
    {
        --statsRunning_;
        startRemoteStats();
    }
    void dropRemoteStat(CachingTfsFile* file)
    {
        for (auto it = statWaiting_.begin(); it != statWaiting_.end(); ++it)
            if (*it == file) {
                statWaiting_.erase(it);
                return;
            }
    }

    PiTfsFileSystem* local_ = nullptr;
    PiTfsFileSystem* remote_ = nullptr;
    PiTfsFileSystem* download_ = nullptr;

private:
    // The counts and the phase are set before step(), because the file may finish and leave the
    // queue inside it. Neither the file nor its group is touched afterwards, as both may be gone.
    void run(CachingTfsFile* file)
    {
        CacheQGroup& g = file->group_->second;
        if (file->phase_ == PhaseWaiting)
            --g.waiting;
        ++g.running;
        file->phase_ = PhaseRunning;
        CompleteCausality causality(file->waitCausality_);
        file->step();
    }

    PixEnvironment* env_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    unsigned event_ = EventIdNull;
    u64 authDoid_ = 0;
    std::set<CachingTfsFile*> files_;
    std::list<CacheQEntry> entries_;  // newest first
    CacheQGroups groups_;
    bool hold_ = false;
    bool scanning_ = false;
    std::deque<CachingTfsFile*> statWaiting_;
    int statsRunning_ = 0;

    void startRemoteStats()
    {
        // The file is taken off the list and counted before it starts: an answer inside
        // startRemoteStat() comes back here through remoteStatEnded() and has to find both up to
        // date.
        while (statsRunning_ < RemoteStatsAtOnce && !statWaiting_.empty()) {
            CachingTfsFile* f = statWaiting_.front();
            statWaiting_.pop_front();
            ++statsRunning_;
            f->startRemoteStat();
        }
    }
};

// Files are grouped by the last part of their name, so "/a/Logo.png" and "/b/logo.PNG" share the
// key "/logo.png" and take turns although their copies differ.
void CachingFs::newCacheRequest(CachingTfsFile* file)
{
    entries_.push_front({file, false});
    file->queueEntry_ = entries_.begin();
    file->inQueue_ = true;
    std::u16string key = file->namePart();
    for (WChar& c : key)
        c = towlowerU(c);
    auto& group = *groups_.try_emplace(std::move(key)).first;
    ++group.second.members;
    file->group_ = &group;
    if (hold_ || group.second.running > 0) {
        ++group.second.waiting;
        file->phase_ = PhaseWaiting;
        file->waitCausality_ = GetGlobalCausalityRef(u"CacheQ::newCacheRequest");
        return;
    }
    run(file);
}

// May be called for a file that never queued or has already left; it then only resets the phase.
// When a running file leaves, the next one of its name is started from in here, before this call
// returns.
void CachingFs::leaveCacheQueue(CachingTfsFile* file)
{
    const int phase = file->phase_;
    file->phase_ = PhaseNone;
    if (!file->inQueue_)
        return;
    file->inQueue_ = false;
    // releaseCacheQueue() may be standing on this very entry, and erasing it would break that
    // walk, so it is flagged and removed when the walk ends.
    if (scanning_)
        file->queueEntry_->removed = true;
    else
        entries_.erase(file->queueEntry_);
    CacheQGroups::value_type* group = file->group_;
    file->group_ = nullptr;
    CacheQGroup& g = group->second;
    --g.members;
    if (phase == PhaseWaiting)
        --g.waiting;
    if (phase == PhaseRunning)
        --g.running;
    if (phase == PhaseRunning && !hold_ && g.running == 0 && g.waiting > 0) {
        // The newest waiting file of this name runs next; the group is held meanwhile, as that
        // file may end (and leave) at once.
        ++g.members;
        for (CacheQEntry& e : entries_) {
            if (!e.removed && e.file->phase_ == PhaseWaiting && e.file->group_ == group) {
                run(e.file);
                // The walk must stop after run(): the file may have ended at once and erased the
                // entry `e` refers to.
                break;
            }
        }
        --g.members;
    }
    if (g.members == 0)
        groups_.erase(groups_.find(group->first));
}

// The walk goes from newest to oldest and starts one file per name; the others follow as that one
// leaves. Requests made meanwhile are put in front of the walk and are not visited by it. A nested
// call leaves the clean-up to the outer one.
void CachingFs::releaseCacheQueue()
{
    hold_ = false;
    const bool outer = !scanning_;
    // While this is set entries are only flagged, and a flagged entry's file may already be
    // deleted; that is why `removed` is tested before e.file is followed.
    scanning_ = true;
    for (CacheQEntry& e : entries_)
        if (!e.removed && e.file->phase_ == PhaseWaiting && e.file->group_->second.running == 0)
            run(e.file);
    if (!outer)
        return;
    entries_.remove_if([](const CacheQEntry& e) { return e.removed; });
    scanning_ = false;
}

CachingTfsFile::CachingTfsFile(CachingFs* fs, u64 authDoid)
    : fs_(fs), authDoid_(authDoid), local_(fs->local_), remote_(fs->remote_), download_(fs->download_)
{
    userWatch_.setContext(this);
}

CachingTfsFile::~CachingTfsFile()
{
    TbufChainDelete(writeData_, TBUF_HERE);
    TbufChainDelete(pending_, TBUF_HERE);
    // Reaches back into the file system, which therefore has to outlive its files.
    fs_->forget(this);
}

void CachingTfsFile::setName(const WChar* name)
{
    ZLOG(sLog, 6, u"CachingTfsFile::setName: name passed in: %s\n", name ? name : u"");
    name_ = name ? name : u"";
    for (WChar& c : name_)
        if (c == u'\\')
            c = u'/';
    const size_t slash = name_.rfind(u'/');
    // The part keeps its leading slash: "/a/b.png" gives "/b.png", while a name without a slash is
    // used whole.
    namePart_ = slash == std::u16string::npos ? name_ : name_.substr(slash);
    localPath_ = CachingTfsLocalPath(name_);
}

void CachingTfsFile::startRequest()
{
    started_ = true;
    state_ = Started;
    // Such requests leave no copy, so they need not take turns with others of the same name and
    // start at once.
    if (cacheTimeout_ == TfsCacheTimeoutDoNotCache) {
        step();
        return;
    }
    fs_->newCacheRequest(this);
}

// Tells the user nothing. A partly written temporary file stays on disk, where a validated request
// may later pick it up. The modes are cleared too, so a new request has to be set up before the
// next start.
void CachingTfsFile::cancelRequest()
{
    if (!started_)
        return;
    started_ = false;
    ++refs_;
    releaseAll();
    TbufChainDelete(pending_, TBUF_HERE);
    pending_ = nullptr;
    TbufChainDelete(writeData_, TBUF_HERE);
    writeData_ = nullptr;
    readMode_ = TfsReadModeNull;
    writeMode_ = TfsWriteModeNull;
    offset_ = 0;
    invalidate_ = false;
    endOfData_ = false;
    writerIdle_ = true;
    firstWrite_ = true;
    tempWritten_ = false;
    haveLocal_ = validated_ = remoteKnown_ = false;
    resumeAt_ = 0;
    state_ = Cancelled;
    // Comes after the reset, since leaving the queue may start another file and run arbitrary
    // callbacks before it returns.
    fs_->leaveCacheQueue(this);
    if (PixCausalityRef* c = waitCausality_) {
        waitCausality_ = nullptr;
        c->release();
    }
    unref();
}

// Each pointer is cleared before its object is cancelled or released, so an answer that still
// arrives matches nothing and is ignored. A remote stat is in one of two places: waiting in the
// file system's list, or running and holding one of its slots.
void CachingTfsFile::releaseAll()
{
    if (statQueued_) {
        statQueued_ = false;
        fs_->dropRemoteStat(this);
    }
    if (remoteStat_) {
        PixTfsStatRequest* s = remoteStat_;
        remoteStat_ = nullptr;
        s->request()->cancelRequest();
        fs_->remoteStatEnded();
    }
    if (stat_) {
        PixTfsStatRequest* s = stat_;
        stat_ = nullptr;
        s->request()->cancelRequest();
    }
    if (op_) {
        PixTfsDirOpRequest* o = op_;
        op_ = nullptr;
        o->request()->cancelRequest();
    }
    releaseFile(&localFile_);
    releaseFile(&remoteFile_);
}

// Local and remote files are let go before the queue is left, because leaving may start the next
// file of this name, which may work on the same paths.
void CachingTfsFile::endRequest()
{
    started_ = false;
    releaseAll();
    fs_->leaveCacheQueue(this);
}

void CachingTfsFile::fail(TfsResult result, const WChar* details)
{
    ++refs_;
    // Copied before endRequest(), which releases the files and requests the text may belong to.
    const std::u16string text = details ? details : u"";
    const bool write = isWrite();
    endRequest();
    callUser([&](PiTfsFileUser* u) {
        if (write)
            u->onWriteError(this, 0, result, text.c_str());
        else
            u->onReadError(this, 0, result, text.c_str());
    });
    unref();
}

std::u16string TempNumberText(u64 n)
{
    WChar number[24];
    SnprintfU(number, 24, u"%llu", static_cast<unsigned long long>(n));
    return number;
}

// A remote time of 17 gives the copy's path followed by ".dl.20". A time of 0 stands for an
// unknown remote version and gives ".dl.0".
void CachingTfsFile::formTempName(u32 time)
{
    tempName_ = localPath_ + u".dl." + TempNumberText(CachingTfsTempNumber(time));
}

// True when a name has a ".." component: such a copy would lie outside the cache.
bool LeavesRoot(const std::u16string& path)
{
    size_t start = 0;
    // Only whole components count: "/a/../b" splits into "", "a", ".." and "b" and is refused,
    // while "/a..b" passes. Backslashes need no test, since setName() has already replaced them.
    while (start <= path.size()) {
        size_t end = path.find(u'/', start);
        if (end == std::u16string::npos)
            end = path.size();
        if (path.compare(start, end - start, u"..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Starts whatever state_ calls for. An operation may answer before its start returns, so state_ is
// set first and little is done afterwards; the reference held here keeps the object alive if a
// nested answer ends the request and the user releases the file.
void CachingTfsFile::step()
{
    if (!started_)
        return;
    ++refs_;
    switch (state_) {
    case Started:
        if (!invalidate_ && isWrite()) {
            state_ = RemoteWrite;
            remoteFile_ = remote_->newFile(__FILE__, __LINE__);
            remoteFile_->setFileUser(this);
            remoteFile_->setName(localPath_.c_str());
            remoteFile_->setAuthDoid(authDoid_);
            PoTbufChain* data = writeData_;
            writeData_ = nullptr;
            if (PixRequest* r = remoteFile_->newWriteRequest(writeMode_, data))
                r->startRequest();
        } else if (!invalidate_ && !cached()) {
            // Neither this branch nor the write above touches the cache folder, so the check for
            // ".." comes only after them.
            startDownload();
        } else if (LeavesRoot(localPath_)) {
            if (invalidate_) {
                endRequest();
                callUser([&](PiTfsFileUser* u) { u->onCacheInvalidateError(this, TfsBadFilename); });
            } else {
                fail(TfsResultHardError, TfsBadFilename);
            }
        } else {
            state_ = LocalStat;
            statLocal(localPath_);
        }
        break;
    case LocalFound:
        haveLocal_ = true;
        if (invalidate_) {
            ZLOG(sLog, 6, u"  Cache invalidate request: found local file to be removed %s \n", localPath_.c_str());
            state_ = Unlinking;
            dirOp(TfsDirOpTypeUnlink, localPath_, u"");
        } else if (fs_->validate_ && !validated_) {
            validate();
        } else if (anticipatory_) {
            // A read ahead of need wants the copy to exist, not its bytes, so it succeeds with
            // null data.
            endRequest();
            deliver(0, nullptr);
        } else {
            readLocal();
        }
        break;
    case LocalMissing:
        if (invalidate_) {
            endRequest();
            callUser([&](PiTfsFileUser* u) { u->onCacheInvalidateComplete(this); });
        } else if (fs_->validate_ && !validated_) {
            validate();
        } else if (remoteKnown_) {
            checkPartial();
        } else {
            // Without a remote time no partial download is looked for. The first write truncates,
            // so anything left under the ".dl.0" name is replaced.
            formTempName(0);
            startDownload();
        }
        break;
    case PartialMissing:
        ++partial_;
        statPartial();
        break;
    case Downloading:
        // Without caching, a managed download's pieces just gather in pending_ until the end of
        // file and are then delivered in one chain.
        if (cached())
            writeCache();
        break;
    case LocalReadDone: {
        releaseFile(&localFile_);
        PoTbufChain* data = pending_;
        pending_ = nullptr;
        endRequest();
        deliver(dataOffset_, data);
        break;
    }
    case DownloadDone:
        if (!cached()) {
            PoTbufChain* data = pending_;
            pending_ = nullptr;
            endRequest();
            deliver(dataOffset_, data);
        } else {
            state_ = WritingLast;
            writeCache();
        }
        break;
    case WritingLast: writeCache(); break;
    case CopyComplete:
        // The writer is released before the data is synced and the file renamed. Since the final
        // name appears only through this rename, a local stat does not find a half-written
        // download under it.
        releaseFile(&localFile_);
        releaseFile(&remoteFile_);
        syncTemp();
        state_ = Renaming;
        dirOp(TfsDirOpTypeRename, tempName_, localPath_);
        break;
    case Renamed:
        if (remoteKnown_ && !invalidate_) {
            // A validated copy carries the remote file's time, so the next check finds it fresh.
            state_ = SettingTimes;
            op_ = local_->newTfsDirOpRequest(__FILE__, __LINE__);
            op_->setUser(this);
            op_->setOpType(TfsDirOpTypeUtime);
            op_->setName(localPath_.c_str());
            op_->setTimes(remoteTime_, static_cast<u32>(OsUnixTimeNow()));
            op_->setAuthDoid(authDoid_);
            op_->request()->startRequest();
            break;
        }
        // Without a known remote time there are none to set. An invalidation that had to rename
        // the old copy away also goes on from here.
        [[fallthrough]];
    case TimesSet:
        if (invalidate_) {
            endRequest();
            callUser([&](PiTfsFileUser* u) { u->onCacheInvalidateComplete(this); });
        } else if (anticipatory_) {
            endRequest();
            deliver(0, nullptr);
        } else {
            state_ = RenamedReading;
            readLocal();
        }
        break;
    case Unlinked:
        endRequest();
        callUser([&](PiTfsFileUser* u) { u->onCacheInvalidateComplete(this); });
        break;
    case UnlinkFailed:
        ZLOG(sLog, 4, u"  Cacheinvalidate request delete local file failed. Try renaming %s \n", localPath_.c_str());
        // The copy is moved aside under a temporary name built from its own time. Once it is gone
        // from its path, the invalidation counts as done.
        formTempName(localTime_);
        state_ = Renaming;
        dirOp(TfsDirOpTypeRename, localPath_, tempName_);
        break;
    default: break;
    }
    unref();
}

// Fetches from resumeAt_ to the end whatever range the user asked for; for a cached file the
// offset and length are applied later by readLocal().
void CachingTfsFile::startDownload()
{
    state_ = Downloading;
    if (downloadManager_ && authDoid_ == 0) {
        fail(TfsResultSoftError, u"Authdoid is null, can't start download");
        return;
    }
    // Without a download file system a managed read goes to the remote one, still in dribble mode,
    // and so still ends through onEndOfFile().
    PiTfsFileSystem* source = downloadManager_ && download_ ? download_ : remote_;
    remoteFile_ = source->newFile(__FILE__, __LINE__);
    remoteFile_->setFileUser(this);
    remoteFile_->setName(name_.c_str());
    remoteFile_->setAuthDoid(authDoid_);
    if (anticipatory_)
        remoteFile_->setAnticipatoryFlag();
    const TfsReadMode mode = downloadManager_ ? TfsReadModeDribble : readMode_;
    if (PixRequest* r = remoteFile_->newReadRequest(mode, resumeAt_, TfsReadLengthInfinity))
        r->startRequest();
}

// Serves both a copy that was already there and one just downloaded. Its first answer becomes the
// user's answer.
void CachingTfsFile::readLocal()
{
    state_ = ReadingLocal;
    localFile_ = local_->newFile(__FILE__, __LINE__);
    localFile_->setFileUser(this);
    localFile_->setName(localPath_.c_str());
    if (PixRequest* r =
            localFile_->newReadRequest(readMode_ == TfsReadModeNull ? TfsReadModeAtomic : readMode_, offset_, length_))
        r->startRequest();
}

// Called after each piece and each finished write, and keeps one write open at a time. With pieces
// of 1500 bytes the first waits, and the second makes 3000 and is written. What arrives during
// that write gathers in pending_ and goes out together; at the end a remainder of any size is
// written.
void CachingTfsFile::writeCache()
{
    if (!writerIdle_)
        return;
    const u32 n = TbufChainLength(pending_);
    if (n == 0) {
        // Everything arrived and is written (or the file is empty).
        if ((endOfData_ || state_ == WritingLast) && tempWritten_) {
            state_ = CopyComplete;
            step();
            return;
        }
        // With no data left, only the end of an empty file goes on: nothing has been written yet,
        // so a write of zero bytes creates the temporary that the rename needs.
        if (!(endOfData_ || state_ == WritingLast))
            return;
    } else if (n < WriteChunk && !endOfData_ && state_ != WritingLast) {
        return;
    }
    writerIdle_ = false;
    if (!localFile_) {
        localFile_ = local_->newFile(__FILE__, __LINE__);
        localFile_->setFileUser(this);
        localFile_->setName(tempName_.c_str());
        localFile_->setCacheTimeout(cacheTimeout_);
    }
    PoTbufChain* data = pending_ ? pending_ : MakeTbufChain(0, TBUF_HERE);
    pending_ = nullptr;
    // A fresh download replaces what an earlier one left under the name. A resumed one has
    // firstWrite_ cleared beforehand and appends to the bytes it kept.
    const TfsWriteMode mode = firstWrite_ ? TfsWriteModeTruncateAndReplace : TfsWriteModeAppend;
    firstWrite_ = false;
    if (PixRequest* r = localFile_->newWriteRequest(mode, data))
        r->startRequest();
}

void CachingTfsFile::dirOp(TfsDirOpType type, const std::u16string& name, const std::u16string& newName)
{
    op_ = local_->newTfsDirOpRequest(__FILE__, __LINE__);
    op_->setUser(this);
    op_->setOpType(type);
    op_->setName(name.c_str());
    if (!newName.empty())
        op_->setNewName(newName.c_str());
    op_->setAuthDoid(authDoid_);
    op_->request()->startRequest();
}

void CachingTfsFile::removeTemp()
{
    // Has no user and is not kept in op_, so its result comes back to nobody and the releaseAll()
    // that follows in fail() does not cancel it.
    PixTfsDirOpRequest* op = local_->newTfsDirOpRequest(__FILE__, __LINE__);
    op->setOpType(TfsDirOpTypeUnlink);
    op->setName(tempName_.c_str());
    op->setAuthDoid(authDoid_);
    op->request()->startRequest();
}

// Copies are never checked again once in place, so the data must be on disk before the rename.
void CachingTfsFile::syncTemp()
{
    // Works on the real path below the local root. If there is no root, or the name cannot be
    // resolved or opened, the sync is skipped and the rename goes ahead.
    const WChar* root = local_->getRoot();
    if (!root)
        return;
    char rootPath[TfsPathMax];
    TfsLocalName local;
    size_t n = 0;
    while (root[n])
        ++n;
    if (!TfsLocalRootFromWide(root, n, rootPath, sizeof rootPath) ||
        !TfsResolveLocalName(rootPath, tempName_.c_str(), tempName_.size(), &local))
        return;
    const int fd = OsFdOpenBelow(local.root.c_str(), local.below.c_str(), OsFileBelowOpen::Read);
    if (fd < 0)
        return;
    OsFdDataSync(fd);
    OsFdClose(fd);
}

void CachingTfsFile::onReadComplete(PiTfsFile* file, u32 offset, PoTbufChain* data)
{
    // The chain is owned here even when the answer comes too late or from a file already let go,
    // so it has to be freed.
    if (!started_ || (file != localFile_ && file != remoteFile_)) {
        TbufChainDelete(data, TBUF_HERE);
        return;
    }
    ++refs_;
    if (readMode_ == TfsReadModeContinuous) {
        deliver(offset, data);
    } else {
        // The user is told the offset of the first piece, as the later ones are appended to the
        // same chain.
        if (!pending_)
            dataOffset_ = offset;
        TbufChainAppend(&pending_, data);
        // A local read or a direct download is complete with its first answer. A managed download
        // stays in Downloading, since only onEndOfFile() tells that the last piece has come.
        if (state_ == ReadingLocal)
            state_ = LocalReadDone;
        else if (state_ == Downloading && !downloadManager_)
            state_ = DownloadDone;
        step();
    }
    unref();
}

void CachingTfsFile::onEndOfFile(PiTfsFile* file)
{
    if (!started_)
        return;
    ++refs_;
    // The end of a managed download is not yet the end of the request: the rest must still be
    // written, or delivered when nothing is cached. In other states an end of file from a current
    // file is passed to the user.
    if (state_ == Downloading && downloadManager_) {
        endOfData_ = true;
        if (!cached())
            state_ = DownloadDone;
        releaseFile(&remoteFile_);
        step();
    } else if (file == localFile_ || file == remoteFile_) {
        endRequest();
        callUser([&](PiTfsFileUser* u) { u->onEndOfFile(this); });
    }
    unref();
}

// The temporary file is left in place after a failed download, so with validation on a later
// request can resume from it.
void CachingTfsFile::onReadError(PiTfsFile*, u32, TfsResult result, const WChar* details)
{
    if (!started_)
        return;
    if (state_ == Downloading)
        ZLOG(sLog, 4, u"CachingTfsFile(%p): Failed to Download file %s from remote filesystem\n",
             static_cast<const void*>(this), name_.c_str());
    fail(result, details);
}

void CachingTfsFile::onWriteComplete(PiTfsFile*)
{
    if (!started_)
        return;
    ++refs_;
    if (state_ == RemoteWrite) {
        endRequest();
        callUser([&](PiTfsFileUser* u) { u->onWriteComplete(this); });
    } else {
        // More may have gathered during the write; step() leads back to writeCache(), which writes
        // it or finds the copy complete.
        tempWritten_ = true;
        writerIdle_ = true;
        step();
    }
    unref();
}

void CachingTfsFile::onWriteError(PiTfsFile*, u32, TfsResult result, const WChar* details)
{
    if (!started_)
        return;
    const WChar* d = details ? details : u"";
    if (state_ == RemoteWrite) {
        ZLOG(sLog, 4, u"CachingTfsFile: Couldn't write file %s to remote filesystem:%s\n", localPath_.c_str(), d);
    } else {
        ZLOG(sLog, 4, u"CachingTfsFile: Couldn't write file %s to cache:%s\n", localPath_.c_str(), d);
        ++refs_;
        // After a failed write the temporary's content is unknown and must not be resumed from, so
        // the writer is released and the file removed before the user hears of it.
        releaseFile(&localFile_);
        removeTemp();
        fail(result, d);
        unref();
        return;
    }
    fail(result, d);
}

void CachingTfsFile::onTfsStatComplete(PixTfsStatRequest* request, TfsStatBuf stat)
{
    if (request && request == remoteStat_) {
        onRemoteStat(&stat);
        return;
    }
    if (request != stat_)
        return;  // the late answer of a cancelled request
    stat_ = nullptr;
    if (!started_)
        return;
    if (state_ == LocalStat) {
        localTime_ = stat.modificationTime;
        localSize_ = stat.size;
        state_ = LocalFound;
        step();
    } else if (state_ == PartialStat) {
        ++refs_;
        const std::u16string& name = partials_[partial_];
        // The partial's size decides. With a remote size of 10000, one of 12000 is discarded, one
        // of 10000 with a matching time needs only the rename, and one of 4096 is kept and the
        // download continues at offset 4096.
        if (stat.size > remoteSize_) {
            ZLOG(sLog, 4,
                 u"CachingTfsFile: Yikes something is screwy with file %s, partial download size is bigger than "
                 u"remote file size, going to try redownloading\n",
                 name.c_str());
            freshDownload();
        } else if (stat.size == remoteSize_) {
            const u32 gap = stat.modificationTime > remoteTime_ ? stat.modificationTime - remoteTime_
                                                                : remoteTime_ - stat.modificationTime;
            if (gap <= TimeSlack) {
                // Already whole: only the rename is left.
                tempName_ = name;
                state_ = CopyComplete;
                step();
            } else {
                freshDownload();
            }
        } else {
            state_ = PartialFound;
            tempName_ = name;
            resumeAt_ = stat.size;
            // These two flags mark the temporary as started: new data is appended, and if no more
            // bytes arrive the file can still be renamed.
            firstWrite_ = false;
            tempWritten_ = true;
            startDownload();
        }
        unref();
    }
}

void CachingTfsFile::onTfsStatError(PixTfsStatRequest* request, TfsStatErrorCode, const WChar* details)
{
    if (request && request == remoteStat_) {
        onRemoteStat(nullptr);
        return;
    }
    if (request != stat_)
        return;  // the late answer of a cancelled request
    stat_ = nullptr;
    if (!started_)
        return;
    if (state_ == LocalStat) {
        details_ = details ? details : u"";
        state_ = LocalMissing;
        step();
    } else if (state_ == PartialStat) {
        state_ = PartialMissing;
        // Leads to the next candidate name, or to a fresh download when there is none left.
        step();
    }
}

void CachingTfsFile::statLocal(const std::u16string& name)
{
    stat_ = local_->newTfsStatRequest(__FILE__, __LINE__);
    stat_->setName(name.c_str());
    stat_->setUser(this);
    stat_->request()->startRequest();
}

// Asks the remote file system about the file, through the file system's list of remote stats.
void CachingTfsFile::validate()
{
    // Set before the answer is known, so that coming back to LocalFound or LocalMissing goes on
    // instead of asking the server again.
    validated_ = true;
    state_ = RemoteStatWait;
    // Tells releaseAll() that the file is in the waiting list. It must be set before the call
    // below, which may start the stat at once.
    statQueued_ = true;
    fs_->queueRemoteStat(this);
}

void CachingTfsFile::startRemoteStat()
{
    statQueued_ = false;
    ++refs_;
    remoteStat_ = remote_->newTfsStatRequest(__FILE__, __LINE__);
    remoteStat_->setName(name_.c_str());
    remoteStat_->setUser(this);
    remoteStat_->request()->startRequest();
    unref();
}

// `stat` is null when the remote stat failed. The slot is given back first, which may start other
// files' stats.
void CachingTfsFile::onRemoteStat(const TfsStatBuf* stat)
{
    remoteStat_ = nullptr;
    ++refs_;
    fs_->remoteStatEnded();
    if (started_ && state_ == RemoteStatWait) {
        state_ = RemoteStatDone;
        if (stat && stat->isDir) {
            ZLOG(sLog, 4, u"CachingTfsFile: Why are you doing a file op on a directory name? %s\n", name_.c_str());
            WChar text[512];
            SnprintfU(text, 512, u"Cannot read file %s because it is a directory", name_.c_str());
            fail(TfsResultHardError, text);
        } else if (stat) {
            remoteKnown_ = true;
            remoteSize_ = stat->size;
            remoteTime_ = stat->modificationTime;
            // The smaller time is subtracted from the larger because the values are unsigned.
            // Times of 1000 and 1010 differ by 10 and still match; with 1011 the copy is stale, as
            // it is with any difference in size.
            const u32 gap =
                localTime_ > remoteTime_ ? localTime_ - remoteTime_ : remoteTime_ - localTime_;
            if (!haveLocal_) {
                checkPartial();
            } else if (gap > TimeSlack || localSize_ != remoteSize_) {
                state_ = StaleUnlinking;
                dirOp(TfsDirOpTypeUnlink, localPath_, u"");
            } else {
                state_ = LocalFound;
                step();
            }
        } else {
            // No word from the server: serve the copy there is, or download as without validation.
            state_ = haveLocal_ ? LocalFound : LocalMissing;
            step();
        }
    }
    unref();
}

// Looks for a partial download of this remote version under either form of its number.
void CachingTfsFile::checkPartial()
{
    partials_.clear();
    partial_ = 0;
    formTempName(remoteTime_);
    partials_.push_back(tempName_);
    const std::u16string variant = localPath_ + u".dl." + TempNumberText(CachingTfsTempNumberVariant(remoteTime_));
    // For some times both forms give the same number, and then one stat is enough.
    if (variant != tempName_)
        partials_.push_back(variant);
    statPartial();
}

void CachingTfsFile::statPartial()
{
    if (partial_ >= partials_.size()) {
        freshDownload();
        return;
    }
    state_ = PartialStat;
    statLocal(partials_[partial_]);
}

void CachingTfsFile::freshDownload()
{
    // Goes back to the first form of the name even if a partial was found under the other one, and
    // undoes what a resume would have set.
    formTempName(remoteKnown_ ? remoteTime_ : 0);
    resumeAt_ = 0;
    firstWrite_ = true;
    tempWritten_ = false;
    startDownload();
}

void CachingTfsFile::onTfsDirOpComplete(PixTfsDirOpRequest*, const WChar*)
{
    op_ = nullptr;
    if (!started_)
        return;
    if (state_ == Unlinking)
        state_ = Unlinked;
    else if (state_ == Renaming)
        state_ = Renamed;
    else if (state_ == SettingTimes)
        state_ = TimesSet;
    else if (state_ == StaleUnlinking) {
        // checkPartial() may run through to the end of the request, and this path does not go
        // through step(), so it holds a reference of its own.
        ++refs_;
        haveLocal_ = false;
        checkPartial();
        unref();
        return;
    }
    step();
}

void CachingTfsFile::onTfsDirOpError(PixTfsDirOpRequest*, const WChar* details)
{
    op_ = nullptr;
    if (!started_)
        return;
    ++refs_;
    if (state_ == Unlinking) {
        state_ = UnlinkFailed;
        step();
    } else if (state_ == StaleUnlinking) {
        // The rename of the new copy replaces the stale one anyway.
        haveLocal_ = false;
        checkPartial();
    } else if (state_ == SettingTimes) {
        ZLOG(sLog, 4, u"CachingTfsFile: could not set the times of %s\n", localPath_.c_str());
        state_ = TimesSet;
        step();
    } else if (state_ == Renaming && invalidate_) {
        // Neither deleting nor renaming worked, so the old copy is still in place and the
        // invalidation is reported as failed.
        endRequest();
        callUser([&](PiTfsFileUser* u) { u->onCacheInvalidateError(this, u"Rename Failed"); });
    } else if (state_ == Renaming) {
        // The finished download could not be moved into place: the temporary goes, the read fails.
        const std::u16string text = details ? details : u"rename failed";
        removeTemp();
        fail(TfsResultHardError, text.c_str());
    }
    unref();
}

}  // namespace

// For a URL the search for the path starts three characters after the scheme's end, at the host,
// so scheme and host are dropped and the path is kept with its slash. A URL without a path gives
// an empty string. The test on "http" covers https too, and other names are returned unchanged.
std::u16string CachingTfsLocalPath(const std::u16string& name)
{
    const size_t scheme = name.find(u"://");
    if (name.compare(0, 4, u"http") == 0 && scheme != std::u16string::npos) {
        const size_t slash = name.find(u'/', scheme + 3);
        return slash == std::u16string::npos ? std::u16string() : name.substr(slash);
    }
    return name;
}

namespace {

// Rounds to a multiple of ten, with `c` choosing the direction. The factor must stay the float
// 0.1f, which is slightly more than a tenth: for 1000000007 the product is about 100000002.19 and
// the result 1000000020, where an exact tenth would give 1000000010 and miss partial files already
// on disk.
u64 TempNumber(u32 t, long double c)
{
    const long double f = static_cast<long double>(0.1f);
    return 10u * static_cast<u64>(std::floor(static_cast<long double>(t) * f + c));
}

}  // namespace

u64 CachingTfsTempNumber(u32 modificationTime)
{
    return TempNumber(modificationTime, 0.5L);
}

// Gives the neighbouring ten where the two differ. A time of 14 normally gives 10 and here 20, and
// 17 gives 20 and here 10. For 15 both give 20.
u64 CachingTfsTempNumberVariant(u32 modificationTime)
{
    return TempNumber(modificationTime, modificationTime % 10 <= 5 ? 1.0L : 0.0L);
}

// `fs` must come from NewCachingTfsFileSystem(), as the cast is not checked. Files read the flag
// when their local stat has answered, so a change also reaches requests that have not got that
// far.
void CachingTfsSetValidation(PoxCachingTfsFileSystem* fs, bool on)
{
    static_cast<CachingFs*>(fs)->validate_ = on;
}

// The caller owns the result and ends it with deleteMe(), after the files made from it have been
// released.
PoxCachingTfsFileSystem* NewCachingTfsFileSystem()
{
    FidSystemScope system;
    return new CachingFs;
}
