/*
 * Puts a limited download queue in front of a remote file system. Atomic and dribble reads wait in
 * one list until a slot is free, while writes and continuous reads go to the remote file at once.
 * A file is its own request and the user of the remote file it opens, so answers come back through
 * it, and step() or fail() passes the outcome on. The file system shares its slot count, bandwidth
 * and clock with the files. Slots are refilled when a file leaves the queue or the settings
 * change, and a timed tick polls those settings, resends rates and redraws the HUD.
 */
#include "RemoteTfs/PoxDownloadTfsFileSystem.h"

#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"
#include "TimeApi/PiTimeClock.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/StringId.h"

#include <cmath>
#include <list>

namespace {

LogFacilityHandle sLog(u"DownloadTfs");

constexpr double TickInterval = 0.2;
constexpr double RatePeriod = 33.0;
constexpr int HudLines = 6;
const WChar* const HudHint = u"Remove this by setting the downloadHud variable to 0";

// Progress of one file. step() acts on StateDone and on StateWriting once wrote_ is set; the other
// values are just recorded.
enum State
{
    StateCreated = 1,
    StateStarted = 2,
    StateDownloading = 3,
    StateDone = 4,
    StateFailed = 5,
    StateWriting = 6,
    StateWriteFailed = 7,
    StateQueued = 8,
};

// Mirrors the queue's list: a file is in entries_ exactly while this is not QueueLeft, and
// running_ counts the entries that are QueueRunning. Change the state, the list and the count
// together.
enum QueueState
{
    QueueLeft = 0,
    QueueWaiting = 1,
    QueueRunning = 2,
};

class DownloadFs;

// Reference counted, starting at 1 for the creator. Methods that call out to a user or a remote
// file take an extra reference first, because either may answer at once and lead to
// releaseTfsFile() while the method is still on the stack.
class DownloadTfsFile final : public PiTfsFile, public PixRequest, public PiTfsFileUser
{
public:
    DownloadTfsFile(DownloadFs* fs, u32 id) : fs_(fs), requestId_(id) {}

    void setFileUser(PiTfsFileUser* user) override { user_ = user; }
    void setName(const WChar* name) override { name_ = DownloadTfsCollapseName(name ? name : u""); }
    const WChar* fileName() override { return name_.c_str(); }
    void setAuthDoid(u64 doid) override { authDoid_ = doid; }
    void setCacheTimeout(double) override {}
    void useDownloadManager() override {}
    void setAnticipatoryFlag() override { anticipatory_ = true; }
    void setTbufSink(PiTbufSink*) override {}
    u32 size() override { return 0; }
    // Returns the file itself as the request, so a file carries one request at a time. The length
    // argument is dropped: startDownload() asks for everything from offset to the end.
    PixRequest* newReadRequest(TfsReadMode mode, u32 offset, u32) override
    {
        ZLOG(sLog, 6, u"DownloadTfsFile::newReadRequest: mode %d, file %s\n", static_cast<int>(mode), name_.c_str());
        readMode_ = mode;
        offset_ = offset;
        return this;
    }
    // Takes ownership of data. A chain left from an earlier call that was not started is deleted
    // here, so the last one wins.
    PixRequest* newWriteRequest(TfsWriteMode mode, PoTbufChain* data) override
    {
        ZLOG(sLog, 6, u"DownloadTfsFile::newWriteRequest: mode %d, file %s, len %d\n", static_cast<int>(mode),
             name_.c_str(), TbufChainLength(data));
        writeMode_ = mode;
        TbufChainDelete(writeData_, TBUF_HERE);
        writeData_ = data;
        return this;
    }
    PixRequest* newCacheInvalidateRequest() override { return nullptr; }
    void releaseTfsFile() override
    {
        // Cancelling comes first, while the queue can still find this file. Clearing user_ then
        // keeps an object that outlives this call, through a reference held further up the stack,
        // from calling a user that has let go of it.
        if (started_)
            cancelRequest();
        user_ = nullptr;
        unref();
    }
    void startRequest() override;
    void cancelRequest() override;

    void onReadComplete(PiTfsFile* file, u32 offset, PoTbufChain* data) override;
    void onReadError(PiTfsFile* file, u32 offset, TfsResult result, const WChar* details) override;
    void onEndOfFile(PiTfsFile* file) override;
    void onWriteComplete(PiTfsFile* file) override;
    void onWriteError(PiTfsFile* file, u32 offset, TfsResult result, const WChar* details) override;
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}

    // Queue side.
    void startDownload();
    void setRate(int rate);
    const std::u16string& name() const { return name_; }
    u32 received() const { return received_; }
    double downloadStart() const { return downloadStart_; }
    int queueState_ = QueueLeft;

private:
    // Private, so that the object dies through unref() and not by a direct delete.
    ~DownloadTfsFile()
    {
        TbufChainDelete(writeData_, TBUF_HERE);
        TbufChainDelete(data_, TBUF_HERE);
    }
    // Out of line: callers nest references, which the optimiser cannot follow through inlining.
    [[gnu::noinline]] void unref()
    {
        if (--refs_ > 0)
            return;
        refs_ = -1000;
        if (started_)
            cancelRequest();
        delete this;
    }
    // Does nothing once the user has released the file, since user_ is null by then. The pointer
    // is read once, so the call keeps its target even if f changes user_.
    template <class F>
    void callUser(F&& f)
    {
        if (PiTfsFileUser* u = user_)
            FidGuardedCall(u, [&] { f(u); });
    }
    void releaseRemote()
    {
        // The member is cleared before the release, so a nested call finds null and the remote
        // file is released once.
        if (remote_) {
            PiTfsFile* r = remote_;
            remote_ = nullptr;
            r->releaseTfsFile();
        }
    }
    void step();
    void fail(TfsResult result, const WChar* details);
    void leaveQueue();
    void logTimes(const WChar* what, u32 size);

    DownloadFs* fs_;
    PiTfsFileUser* user_ = nullptr;
    int refs_ = 1;
    bool started_ = false;
    std::u16string name_;
    u64 authDoid_ = 0;
    bool anticipatory_ = false;
    TfsReadMode readMode_ = TfsReadModeNull;
    u32 offset_ = 0;
    TfsWriteMode writeMode_ = TfsWriteModeNull;
    PoTbufChain* writeData_ = nullptr;
    PiTfsFile* remote_ = nullptr;
    PoTbufChain* data_ = nullptr;
    u32 dataOffset_ = 0;
    u32 received_ = 0;
    u32 requestId_;
    int rate_ = 0;
    double startTime_ = 0;
    double downloadStart_ = 0;
    int state_ = StateCreated;
    bool wrote_ = false;
};

// One request, waiting or running. position is where the viewer stood when the request was made,
// not where the wanted object is; chooseNext() compares it with where the viewer stands now. The
// entry does not own the file, which takes itself out through leave().
struct QEntry
{
    DownloadTfsFile* file;
    double position[3];
    int type;
};

class DownloadFs final : public PoxDownloadTfsFileSystem,
                         public PiTfsFileSystem,
                         public PixTfsDownloadStatus,
                         public PiEventHandler
{
public:
    ~DownloadFs()
    {
        // The event queue holds a plain pointer to this object, so a pending tick has to be
        // withdrawn. Files hold such a pointer too and use it when they leave the queue, so they
        // must be released before the file system is deleted.
        if (queue_ && tickEvent_ != EventIdNull)
            queue_->removeEvent(tickEvent_);
        if (hudShown_ && hud_)
            hud_->hideHud();
    }
    void deleteMe() override { delete this; }
    PiTfsFileSystem* tfsFileSystem() override { return this; }
    void setRemoteFileSystem(PiTfsFileSystem* remote) override { remote_ = remote; }
    // May start downloads before returning: going from 2 to 5 with four entries, two of them
    // running, starts the other two. Lowering the limit stops nothing that runs; it holds back new
    // starts until enough files have left.
    void setMaxActiveDownloads(int limit) override
    {
        limit_ = limit;
        rebalanceQueue();
    }
    void setTotalDownloadBandwidth(int bandwidth) override
    {
        bandwidth_ = bandwidth;
        rebalanceQueue();
    }
    void setRateControl(PixTfsRateControl* control) override { rateControl_ = control; }
    void setRateControlDoid(u64 doid) override { rateDoid_ = doid; }
    void setEnvironment(PixEnvironment* environment) override
    {
        env_ = environment;
        PiEventQueue* q = env_ ? static_cast<PiEventQueue*>(env_->variable(StringId(u"eventQueue"))) : nullptr;
        // The pending tick must be removed from the old queue before queue_ is replaced, as its id
        // belongs to that queue. Without an event queue in the environment there is no tick, so
        // settings, periodic rates and the HUD stay as they are.
        if (queue_ && tickEvent_ != EventIdNull)
            queue_->removeEvent(tickEvent_);
        tickEvent_ = EventIdNull;
        queue_ = q;
        if (queue_) {
            nextRates_ = now() + RatePeriod;
            tickEvent_ = queue_->addEventWithDelay(this, 1.0);
        }
    }
    PixTfsDownloadStatus* downloadStatus() override { return this; }
    void setViewPosition(PixTfsViewPosition* view) override { view_ = view; }
    void setDownloadHud(PixTfsDownloadHud* hud) override { hud_ = hud; }

    // This queue serves as a clock for now() when the environment gives none; ticks are not booked
    // on it.
    void setEventQueue(PiEventQueue* queue) override { fileQueue_ = queue; }
    PiTfsFile* newFile(const char*, int) override
    {
        FidSystemScope system;
        // Ids start at 1, which leaves 0 to mean "no id" in startDownload().
        return new DownloadTfsFile(this, ++nextId_);
    }
    // Stat, listing and directory requests go straight to the remote file system, take no slot,
    // and need remote_ to be set.
    PixTfsStatRequest* newTfsStatRequest(const char* f, int l) override { return remote_->newTfsStatRequest(f, l); }
    PixTfsDirListRequest* newTfsDirListRequest(const char* f, int l) override
    {
        return remote_->newTfsDirListRequest(f, l);
    }
    PixTfsDirOpRequest* newTfsDirOpRequest(const char* f, int l) override { return remote_->newTfsDirOpRequest(f, l); }
    void cacheInvalidate(const WChar*) override {}
    bool removeFile(const WChar*) override
    {
        ZLOG(sLog, 3, u"DownloadTfsFileSystem::removeFile - not implemented.");
        return false;
    }
    TfsResult mkdir(const WChar*) override { return TfsResultHardError; }
    void setRoot(const WChar*) override {}
    const WChar* getRoot() override { return nullptr; }

    // Counts slots in use, so writes and continuous reads are not included, though the bytes of
    // continuous reads do count in bytesDownloaded().
    int activeDownloads() override { return running_; }
    u64 bytesDownloaded() override { return bytes_; }
    // Running and waiting entries together; updateHud() subtracts running_ to get the waiting
    // ones.
    int queueLength() override { return static_cast<int>(entries_.size()); }

    void onEvent(unsigned) override { tick(); }
    Name name() override { return Name(u"DownloadQ"); }

    double now()
    {
        PiEventQueue* q = queue_ ? queue_ : (fileQueue_ ? fileQueue_ : DefaultEventQueue());
        return q && q->timeClock() ? q->timeClock()->time() : 0.0;
    }
    void newDownloadRequest(DownloadTfsFile* file, bool anticipatory);
    void leave(DownloadTfsFile* file);

    PiTfsFileSystem* remote_ = nullptr;
    PixTfsRateControl* rateControl_ = nullptr;
    u64 rateDoid_ = 0;
    u64 bytes_ = 0;

private:
    // Fills out in either case. Without a view each request gets the same fixed point, so
    // distances come out as 0 and requests of equal type run in the order they were made.
    bool viewerPosition(double out[3])
    {
        if (view_ && view_->viewPosition(out))
            return true;
        out[0] = 0;
        out[1] = 0;
        out[2] = 6000000;
        return false;
    }
    std::list<QEntry>::iterator chooseNext();
    // Integer share of the bandwidth, with the divisor kept at 1 or more for an idle queue: 10000
    // over three connections gives 3333 each.
    int perConnection() const { return bandwidth_ / (running_ > 0 ? running_ : 1); }
    void balanceRates();
    void rebalanceQueue();
    // The slot is counted before the download starts, since startDownload() can finish at once and
    // come back through leave(), which lowers the count and erases this entry. The iterator must
    // therefore not be used after that call, and f is taken out beforehand.
    void startOne(std::list<QEntry>::iterator it)
    {
        ++running_;
        it->file->queueState_ = QueueRunning;
        DownloadTfsFile* f = it->file;
        f->setRate(bandwidth_ / running_);
        f->startDownload();
    }
    void tick();
    void updateHud();

    std::list<QEntry> entries_;
    int running_ = 0;
    int limit_ = 5;
    int bandwidth_ = 10000;
    PixEnvironment* env_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PiEventQueue* fileQueue_ = nullptr;
    unsigned tickEvent_ = EventIdNull;
    double nextRates_ = 0;
    u32 nextId_ = 0;
    PixTfsViewPosition* view_ = nullptr;
    PixTfsDownloadHud* hud_ = nullptr;
    bool hudShown_ = false;
    int shown_[3] = {-1, -1, -1};
};

// Adds the file and, if a slot is free, starts it directly without consulting chooseNext(). The
// new file is marked as running before balanceRates(), so the shares already include it: a fifth
// download at bandwidth 10000 brings each running file to 2000.
void DownloadFs::newDownloadRequest(DownloadTfsFile* file, bool anticipatory)
{
    QEntry e;
    e.file = file;
    e.type = anticipatory ? DownloadTfsTypeAnticipatory : DownloadTfsTypeOfName(file->name().c_str());
    viewerPosition(e.position);
    entries_.push_back(e);
    file->queueState_ = QueueWaiting;
    const bool start = running_ < limit_;
    if (start) {
        ++running_;
        file->queueState_ = QueueRunning;
        balanceRates();
        file->setRate(bandwidth_ / running_);
    }
    ZLOG(sLog, 6, u"DownloadQ: newDownloadRequest Queue Length = %d Currently Active = %d file = %s\n",
         static_cast<int>(entries_.size()), running_, file->name().c_str());
    // The remote may answer at once, and its user may then release the file.
    if (start)
        file->startDownload();
}

// Picks the waiting entry with the lowest type and, within a type, the smallest distance between
// the viewer's position then and now. Returns end() when nothing waits. Distances stay squared,
// which keeps their order and saves the root for the log line.
std::list<QEntry>::iterator DownloadFs::chooseNext()
{
    double here[3];
    viewerPosition(here);
    auto best = entries_.end();
    double bestDistance = 0;
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->file->queueState_ != QueueWaiting)
            continue;
        double d = 0;
        for (int i = 0; i < 3; ++i)
            d += (it->position[i] - here[i]) * (it->position[i] - here[i]);
        // Type 1 ("model") cannot be beaten on type, and here distance is not weighed either: the
        // first one in request order is taken.
        if (it->type == 1) {
            best = it;
            bestDistance = d;
            break;
        }
        // Both comparisons are strict, so on a full tie the older request stays chosen.
        if (best == entries_.end() || it->type < best->type || (it->type == best->type && d < bestDistance)) {
            best = it;
            bestDistance = d;
        }
    }
    if (best != entries_.end())
        ZLOG(sLog, 6, u"DownloadQ: getNextDownloadFromQueue type:%d, dist: %0.1f, name: %s \n", best->type,
             std::sqrt(bestDistance), best->file->name().c_str());
    return best;
}

void DownloadFs::balanceRates()
{
    const int rate = perConnection();
    ZLOG(sLog, 6, u"balanceActive: %d connections %d tcp bandwidth gives %d bytes per connection\n", running_,
         bandwidth_, rate);
    for (QEntry& e : entries_)
        if (e.file->queueState_ == QueueRunning)
            e.file->setRate(rate);
}

void DownloadFs::rebalanceQueue()
{
    // entries_ also holds the running files, so running_ below its size means that something
    // waits. Both numbers are read afresh on each pass because startOne() can complete a download,
    // and so change the list, before it returns.
    while (running_ < limit_ && running_ < static_cast<int>(entries_.size())) {
        auto it = chooseNext();
        if (it == entries_.end())
            break;
        startOne(it);
        ZLOG(sLog, 6, u"DownloadQ: Queue Length = %d Currently Active = %d\n", static_cast<int>(entries_.size()),
             running_);
    }
    balanceRates();
}

// Takes a file out, whether it was waiting or running, and gives a free slot to the next one. It
// can therefore start another download, and run that file's callbacks, before it returns.
void DownloadFs::leave(DownloadTfsFile* file)
{
    bool wasRunning = false;
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->file != file)
            continue;
        ZLOG(sLog, 6, u"DownloadQ: removed from queue %s \n", file->name().c_str());
        wasRunning = file->queueState_ == QueueRunning;
        entries_.erase(it);
        break;
    }
    // Set before another file is started, so that a cancel of this file from within those
    // callbacks does not enter leave() again.
    file->queueState_ = QueueLeft;
    if (wasRunning)
        --running_;
    ZLOG(sLog, 6, u"DownloadQ: Queue Length = %d Currently Active = %d\n", static_cast<int>(entries_.size()), running_);
    if (running_ < limit_ && !entries_.empty()) {
        auto it = chooseNext();
        // Nothing waits, so the remaining downloads share the freed bandwidth. When a waiting file
        // takes over the slot instead, the count is back where it was and the others keep their
        // rates: five at 2000 become four, then five at 2000 again.
        if (it == entries_.end()) {
            balanceRates();
            return;
        }
        ZLOG(sLog, 6, u"DownloadQ: starting waiting download %s after canceling file \n", it->file->name().c_str());
        startOne(it);
        ZLOG(sLog, 6, u"DownloadQ: Queue Length = %d Currently Active = %d\n", static_cast<int>(entries_.size()),
             running_);
    }
}

void DownloadFs::tick()
{
    // The next tick is booked before any work, so the early return below does not end the series,
    // and tickEvent_ names the pending event for whoever has to remove it.
    tickEvent_ = queue_ ? queue_->addEventWithDelay(this, TickInterval) : EventIdNull;
    if (!env_)
        return;
    // A setting that is absent keeps the current value; an explicit 0 stops new starts.
    const int bandwidth = static_cast<int>(env_->integerVariable(StringId(u"totalDownloadBandwidth"), bandwidth_));
    const int limit = static_cast<int>(env_->integerVariable(StringId(u"maxActiveDownloads"), limit_));
    bool changed = false;
    if (bandwidth != bandwidth_) {
        ZLOG(sLog, 6, u"DownloadQ: newDownloadRequest totalDownloadBandwidth changed to %d\n", bandwidth);
        bandwidth_ = bandwidth;
        changed = true;
    }
    if (limit != limit_) {
        ZLOG(sLog, 6, u"DownloadQ: newDownloadRequest maxActiveDownloads changed to %d\n", limit);
        limit_ = limit;
        changed = true;
    }
    if (changed) {
        ZLOG(sLog, 6, u"DownloadTfs::checkEnv(): rebalance queue (tcp bw %d, max downloads %d)\n", bandwidth_, limit_);
        rebalanceQueue();
    }
    const bool wantHud = env_->integerVariable(StringId(u"downloadHud"), 0) != 0;
    if (hud_ && wantHud != hudShown_) {
        hudShown_ = wantHud;
        if (wantHud) {
            hud_->showHud(HudLines, HudHint);
            // No real count is -1, so the first line is written on the next update even if the
            // numbers have not changed since the HUD was last up.
            shown_[0] = shown_[1] = shown_[2] = -1;
        } else {
            hud_->hideHud();
        }
    }
    // Sends the rates again even when nothing changed. This also reaches files whose share grew
    // without a rebalance, as when a download ends while the count is still at or above a lowered
    // limit.
    if (now() >= nextRates_) {
        nextRates_ = now() + RatePeriod;
        balanceRates();
    }
    if (hudShown_)
        updateHud();
}

void DownloadFs::updateHud()
{
    const int waiting = static_cast<int>(entries_.size()) - running_;
    if (shown_[0] != running_ || shown_[1] != waiting || shown_[2] != bandwidth_) {
        shown_[0] = running_;
        shown_[1] = waiting;
        shown_[2] = bandwidth_;
        WChar line[128];
        SnprintfU(line, 128, u"Downloads %d Q'd %d BW %d", running_, waiting, bandwidth_);
        hud_->setHudLine(0, line);
    }
    int n = 1;
    for (const QEntry& e : entries_) {
        if (n >= HudLines)
            break;
        if (e.file->queueState_ != QueueRunning)
            continue;
        const std::u16string& name = e.file->name();
        const size_t q = name.find(u'?');
        WChar line[160] = {0};
        // The query is cut off and the last 30 characters of the rest are kept, as the end of a
        // path tells files apart best. A name without "?" gets an empty line but still uses one
        // up. 12345 bytes received show as "12.3 K".
        if (q != std::u16string::npos) {
            std::u16string shown = name.substr(0, q);
            if (shown.size() > 30)
                shown = shown.substr(shown.size() - 30);
            SnprintfU(line, 160, u"%4.1f K, %3.1f sec, %s", e.file->received() * 0.001, now() - e.file->downloadStart(),
                      shown.c_str());
        }
        hud_->setHudLine(n++, line);
    }
    for (; n < HudLines; ++n)
        hud_->setHudLine(n, u"");
}

// Chooses the path by mode: a write when no read was asked for, an immediate download for
// continuous reads, the queue for other reads. If both a read and a write were set up, the read is
// carried out.
void DownloadTfsFile::startRequest()
{
    state_ = StateStarted;
    started_ = true;
    startTime_ = fs_->now();
    ZLOG(sLog, 6, u"DownloadTfsFile::startRequest: file %s\n", name_.c_str());
    if (readMode_ == TfsReadModeNull && writeMode_ != TfsWriteModeNull) {
        state_ = StateWriting;
        ZLOG(sLog, 6, u"DownloadTfsFile: Writing file %s to remote filesystem\n", name_.c_str());
        remote_ = fs_->remote_->newFile(__FILE__, __LINE__);
        remote_->setFileUser(this);
        remote_->setName(name_.c_str());
        remote_->setAuthDoid(authDoid_);
        // The remote request takes the chain over, so the member is cleared first; otherwise a
        // cancel or the destructor would delete it a second time.
        PoTbufChain* data = writeData_;
        writeData_ = nullptr;
        ++refs_;
        if (PixRequest* r = remote_->newWriteRequest(writeMode_, data))
            r->startRequest();
        unref();
        return;
    }
    if (readMode_ == TfsReadModeContinuous) {
        startDownload();
        return;
    }
    state_ = StateQueued;
    fs_->newDownloadRequest(this, anticipatory_);
}

// Called by the queue when the file gets its slot, or directly by startRequest() for continuous
// reads.
void DownloadTfsFile::startDownload()
{
    state_ = StateDownloading;
    ZLOG(sLog, 6, u"DownloadTfsFile: Downloading file %s from remote filesystem\n", name_.c_str());
    // With rate control, id, rate and doid travel in the URL: "a.dds" with id 7 and rate 2000
    // becomes "a.dds?requestid=7&downloadrate=2000&authdoid=0". The id is the one setRate() sends
    // later, which ties a new rate to this download. The text stays in name_, so fileName()
    // returns it too. At full width it takes 76 characters and a terminator, within the 80 of
    // extra.
    if (requestId_ != 0 && fs_->rateControl_) {
        WChar extra[80];
        SnprintfU(extra, 80, u"%crequestid=%u&downloadrate=%d&authdoid=%llu",
                  name_.find(u'?') == std::u16string::npos ? u'?' : u'&', requestId_, rate_,
                  static_cast<unsigned long long>(authDoid_));
        name_ += extra;
    }
    downloadStart_ = fs_->now();
    remote_ = fs_->remote_->newFile(__FILE__, __LINE__);
    remote_->setFileUser(this);
    remote_->setName(name_.c_str());
    remote_->setAuthDoid(authDoid_);
    ++refs_;
    if (PixRequest* r = remote_->newReadRequest(readMode_, offset_, TfsReadLengthInfinity))
        r->startRequest();
    unref();
}

// Stores the rate for the URL and, with rate control set, also sends it as a one-way message. A
// negative rate goes out as 0, since the query value is unsigned.
void DownloadTfsFile::setRate(int rate)
{
    rate_ = rate;
    ZLOG(sLog, 6, u"DownloadTfsFile: setting rate to %d Bytes/sec for file %s\n", rate, name_.c_str());
    if (!fs_->rateControl_)
        return;
    PoxHttpQuery query;
    query.setNumericValue(u"authDoid", authDoid_, false);
    query.setNumericValue(u"downloadrate", static_cast<u64>(rate < 0 ? 0 : rate), false);
    query.setNumericValue(u"requestid", requestId_, false);
    fs_->rateControl_->sendOneWayRequest(fs_->rateDoid_, u"downloadrate", u"downloadrate", &query);
}

// Drops the request without telling the user. The remote file goes first, then the buffers, and
// last the queue entry, because leaving the queue may start another download and run foreign code.
// For a file that was still waiting no slot is freed.
void DownloadTfsFile::cancelRequest()
{
    started_ = false;
    releaseRemote();
    TbufChainDelete(writeData_, TBUF_HERE);
    writeData_ = nullptr;
    TbufChainDelete(data_, TBUF_HERE);
    data_ = nullptr;
    offset_ = 0;
    if (queueState_ != QueueLeft)
        fs_->leave(this);
    queueState_ = QueueLeft;
}

void DownloadTfsFile::leaveQueue()
{
    if (queueState_ != QueueLeft)
        fs_->leave(this);
}

// total runs from startRequest() and downloading from the moment the slot was given, so the two
// rates show what queueing cost. Bytes per millisecond equal KB per second: 50000 bytes after 1500
// ms of waiting and 500 ms of transfer give 25.0 and 100.0.
void DownloadTfsFile::logTimes(const WChar* what, u32 size)
{
    const double t = fs_->now();
    const double total = (t - startTime_) * 1000.0;
    const double queued = (downloadStart_ - startTime_) * 1000.0;
    const double downloading = (t - downloadStart_) * 1000.0;
    const double rate = total > 0 ? size / total : 0.0;
    const double rate2 = downloading > 0 ? size / downloading : 0.0;
    ZLOG(sLog, 6, u"DownloadTfsFile: %s: size %d, %.2f ms (%.2f ms, %.2f ms), %.1f KBps (%.1f), readMode %d, %s\n",
         what, size, total, queued, downloading, rate, rate2, static_cast<int>(readMode_), name_.c_str());
}

// Owns data on each path. Continuous and dribble pieces are handed to the user as they arrive and
// the request stays open until onEndOfFile(); other reads keep the chain and finish in step().
void DownloadTfsFile::onReadComplete(PiTfsFile*, u32 offset, PoTbufChain* data)
{
    // After a cancel or a finished request nobody wants the data, but the chain still has to be
    // freed.
    if (!started_) {
        TbufChainDelete(data, TBUF_HERE);
        return;
    }
    const u32 n = TbufChainLength(data);
    ZLOG(sLog, 6, u"DownloadTfsFile: onReadComplete Called %d\n", n);
    received_ += n;
    fs_->bytes_ += n;
    if (readMode_ == TfsReadModeContinuous || readMode_ == TfsReadModeDribble) {
        ++refs_;
        PiTfsFileUser* u = user_;
        if (u)
            FidGuardedCall(u, [&] { u->onReadComplete(this, offset, data); });
        else
            TbufChainDelete(data, TBUF_HERE);
        unref();
        return;
    }
    logTimes(u"onReadComplete", n);
    TbufChainDelete(data_, TBUF_HERE);
    data_ = data;
    dataOffset_ = offset;
    state_ = StateDone;
    ZLOG(sLog, 6, u"DownloadTfsFile: Downloaded file %s from remote filesystem\n", name_.c_str());
    step();
}

void DownloadTfsFile::onEndOfFile(PiTfsFile*)
{
    if (!started_)
        return;
    logTimes(u"onEndOfFile", received_);
    state_ = StateDone;
    step();
}

void DownloadTfsFile::onReadError(PiTfsFile*, u32, TfsResult result, const WChar* details)
{
    if (!started_)
        return;
    state_ = StateFailed;
    ZLOG(sLog, 4, u"DownloadTfsFile: Failed to Download file %s from remote filesystem\n", name_.c_str());
    // Copied because details may belong to the remote file, which is released before the text is
    // used.
    const std::u16string text = details ? details : u"";
    ++refs_;
    releaseRemote();
    // The slot is given up before the user hears of the error, so a waiting download can start
    // first. That may run other users' code, hence the reference taken above.
    leaveQueue();
    fail(result, text.c_str());
    unref();
}

void DownloadTfsFile::onWriteComplete(PiTfsFile*)
{
    if (!started_)
        return;
    ZLOG(sLog, 6, u"DownloadTfsFile: Wrote file %s to remote filesystem\n", name_.c_str());
    wrote_ = true;
    step();
}

void DownloadTfsFile::onWriteError(PiTfsFile*, u32, TfsResult result, const WChar* details)
{
    if (!started_)
        return;
    const std::u16string text = details ? details : u"";
    ZLOG(sLog, 4, u"DownloadTfsFile: Couldn't write file %s to remote filesystem:%s\n", name_.c_str(), text.c_str());
    state_ = StateWriteFailed;
    ++refs_;
    releaseRemote();
    fail(result, text.c_str());
    unref();
}

// Finishes a request that succeeded: remote file released, slot given up, started_ cleared, and
// the user called last. With started_ already false, a release from inside the callback does not
// cancel again.
void DownloadTfsFile::step()
{
    ++refs_;
    if (state_ == StateDone) {
        releaseRemote();
        ZLOG(sLog, 6, u"DownloadTfsFile: Returning file %s to requestor\n", name_.c_str());
        leaveQueue();
        started_ = false;
        if (readMode_ == TfsReadModeAtomic) {
            // Ownership moves to a local before the call, so neither the destructor nor a later
            // cancel deletes a chain the user now holds.
            PoTbufChain* data = data_;
            data_ = nullptr;
            PiTfsFileUser* u = user_;
            if (u)
                FidGuardedCall(u, [&] { u->onReadComplete(this, dataOffset_, data); });
            else
                TbufChainDelete(data, TBUF_HERE);
        } else {
            callUser([&](PiTfsFileUser* u) { u->onEndOfFile(this); });
        }
    } else if (state_ == StateWriting && wrote_) {
        releaseRemote();
        started_ = false;
        callUser([&](PiTfsFileUser* u) { u->onWriteComplete(this); });
    }
    unref();
}

// Reports a failure through the error call that fits the request, using the same mode test as
// startRequest(). The offset passed on is 0 wherever the transfer broke off.
void DownloadTfsFile::fail(TfsResult result, const WChar* details)
{
    ++refs_;
    started_ = false;
    const bool write = readMode_ == TfsReadModeNull && writeMode_ != TfsWriteModeNull;
    callUser([&](PiTfsFileUser* u) {
        if (write)
            u->onWriteError(this, 0, result, details);
        else
            u->onReadError(this, 0, result, details);
    });
    unref();
}

}  // namespace

// Removes each "/../" along with the path segment before it, one per pass: in "a/b/../c.dds" the
// match is at 3 and the slash before it at 1, so five characters from 2 go and "a/c.dds" is left.
// Each pass removes at least four characters, so the loop ends.
std::u16string DownloadTfsCollapseName(const std::u16string& name)
{
    std::u16string s = name;
    for (;;) {
        // Searching from 1 leaves a leading "/../" alone; it has no segment before it, and at - 1
        // would wrap around at 0.
        const size_t at = s.find(u"/../", 1);
        if (at == std::u16string::npos)
            break;
        const size_t slash = s.rfind(u'/', at - 1);
        const size_t from = slash == std::u16string::npos ? 0 : slash + 1;
        s.erase(from, at + 4 - from);
    }
    return s;
}

// Queue priority by extension, ignoring case and query: the place in the table plus one, lower
// going first. "x/Tree.DDS?v=2" gives 14 and a ".model" file gives 1. A null name, a missing dot
// or an unlisted extension gives DownloadTfsTypeOther.
int DownloadTfsTypeOfName(const WChar* name)
{
    // The order is the priority, and chooseNext() treats the first place specially. The loop bound
    // below must match the number of entries.
    static const WChar* const types[] = {u"model", u"bubl", u"glob", u"skeleton", u"skute",     u"morph",      u"zs",
                                         u"aconf", u"agsc", u"smi",  u"emotion",  u"animation", u"expression", u"dds"};
    if (!name)
        return DownloadTfsTypeOther;
    std::u16string s = name;
    const size_t q = s.find(u'?');
    if (q != std::u16string::npos)
        s.resize(q);
    const size_t dot = s.rfind(u'.');
    if (dot == std::u16string::npos)
        return DownloadTfsTypeOther;
    const std::u16string ext = s.substr(dot + 1);
    for (int i = 0; i < 14; ++i)
        if (WcsicmpU(ext.c_str(), types[i]) == 0)
            return i + 1;
    return DownloadTfsTypeOther;
}

PoxDownloadTfsFileSystem* NewDownloadTfsFileSystem()
{
    FidSystemScope system;
    return new DownloadFs;
}
