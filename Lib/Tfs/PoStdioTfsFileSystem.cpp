/*
 * Serves files, stats, listings and folder operations from a folder on the local disk, doing the
 * work inside startRequest. A name is resolved against the root into a root part and a part below
 * it, and the disk calls for named files take both. A file object is its own request:
 * newReadRequest or newWriteRequest sets it up and startRequest runs it, while later read passes
 * come from a timer or from the sink. A directory request serves once and deletes itself. Both
 * keep a plain pointer to the file system for root, queue or statistics, so it must outlive them.
 */
#include "Tfs/PoStdioTfsFileSystem.h"

#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Os/OsFile.h"
#include "Os/OsFileIo.h"
#include "SysStat/PixSysStat.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbufChain.h"
#include "Tfs/TfsLocalCopy.h"
#include "Tfs/TfsLocalName.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaProcessApi/LocalPath.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"StdioTfs");

// Bytes asked for in one read; a pass adds as many of these as it needs.
constexpr u32 BlockSize = 1000;
// Seconds between two passes of a continuous read.
constexpr double PollInterval = 1.0;

class StdioFs;

// refs_ counts the user's reference, one for a pending poll event, and one for each Hold on the
// stack. User and sink callbacks may release the file, so a method that goes on after one needs a
// Hold in itself or in its caller.
class StdioTfsFile final : public PiTfsFile, public PixRequest, public PiEventHandler, public PiTbufSinkListener
{
public:
    StdioTfsFile(StdioFs* fs) : fs_(fs) {}

    void setFileUser(PiTfsFileUser* user) override { user_ = user; }
    void setName(const WChar* name) override;
    const WChar* fileName() override { return widePath_.c_str(); }
    void setAuthDoid(u64) override {}
    void setCacheTimeout(double) override {}
    void useDownloadManager() override {}
    void setAnticipatoryFlag() override {}
    // Only remembered here; it takes effect when runWrite passes it to TfsWriteLocalFile.
    bool setOwnerOnly() override
    {
        ownerOnly_ = true;
        return true;
    }
    void setTbufSink(PiTbufSink* sink) override
    {
        if (sink_)
            sink_->setTbufSinkListener(nullptr);
        sink_ = sink;
        if (sink_)
            sink_->setTbufSinkListener(this);
    }
    // Asks the disk on each call. A refused name or a failed stat gives 0, the same as an empty
    // file, and a size that doesn't fit is cut to the largest 32-bit value: 5 GB reads as
    // 4,294,967,295.
    u32 size() override
    {
        OsFileStatus st;
        if (!nameOk_ || OsFileStatBelow(name_.root.c_str(), name_.below.c_str(), &st) != 0)
            return 0;
        return static_cast<u32>(std::min<u64>(st.size, 0xFFFFFFFFu));
    }
    // Only notes what to read; the file is opened in startRequest. The returned request is this
    // object, so it is not to be deleted separately.
    PixRequest* newReadRequest(TfsReadMode mode, u32 offset, u32 length) override
    {
        dropData();
        op_ = Op::Read;
        readMode_ = mode;
        offset_ = offset;
        length_ = length;
        return this;
    }
    // Takes over data. It is deleted when the write ends, when another request replaces it, or
    // with the file.
    PixRequest* newWriteRequest(TfsWriteMode mode, PoTbufChain* data) override
    {
        dropData();
        op_ = Op::Write;
        writeMode_ = mode;
        data_ = data;
        return this;
    }
    PixRequest* newCacheInvalidateRequest() override
    {
        Hold hold(this);
        callUser([this](PiTfsFileUser* u) { u->onCacheInvalidateError(this, u"not used by stdiotfs"); });
        return nullptr;
    }
    void releaseTfsFile() override
    {
        Hold hold(this, Hold::adopt);  // the user's reference, dropped on return
        // cancelRequest does nothing for a request that was set up but not started, so the data of
        // such a write needs the dropData that follows.
        cancelRequest();
        dropData();
        setTbufSink(nullptr);
        user_ = nullptr;
    }

    void startRequest() override;
    // Ends a started request and leaves both modes null, so that starting again without a new
    // request does nothing. It calls no callback.
    void cancelRequest() override
    {
        if (!started_)
            return;
        closeFd();
        readMode_ = TfsReadModeNull;
        writeMode_ = TfsWriteModeNull;
        dropData();
        if (pollEvent_ != EventIdNull) {
            queue()->removeEvent(pollEvent_);
            pollEvent_ = EventIdNull;
            // The event's reference; every caller holds another one, so the file stays.
            --refs_;
        }
        started_ = false;
    }

    void onEvent(unsigned) override
    {
        pollEvent_ = EventIdNull;
        Hold hold(this, Hold::adopt);  // the pending event's reference
        if (started_ && op_ == Op::Read) {
            // A new pass counts its bytes from zero but goes on at offset_ in the file that is
            // still open, so it picks up what was appended since the last one.
            beginPass();
            readLoop();
        }
    }
    Name name() override { return Name(u"StdioTfsFile:read poll"); }

    void tbufSinkReady(PiTbufSink*) override
    {
        if (!started_ || op_ != Op::Read)
            return;
        Hold hold(this);
        // Goes on with the same pass, so there is no beginPass here: the bytes already passed on
        // must keep counting against the length.
        readLoop();
    }

private:
    enum class Op
    {
        None,
        Read,
        Write,
    };
    // Keeps the file alive for a scope. Its destructor may delete the file, so it has to be
    // declared before anything in the method that uses members, and nothing may touch them after
    // it.
    struct Hold
    {
        // Takes over a reference already counted instead of adding one.
        static constexpr struct Adopt
        {
        } adopt{};
        explicit Hold(StdioTfsFile* f) : file(f) { ++file->refs_; }
        Hold(StdioTfsFile* f, Adopt) : file(f) {}
        ~Hold() { file->unref(); }
        StdioTfsFile* file;
    };

    ~StdioTfsFile()
    {
        closeFd();
        dropData();
        if (held_)
            held_->deleteMe(TBUF_HERE);
    }

    PiEventQueue* queue();
    void statistic(const char* name, double value);
    double now();

    void unref()
    {
        // A pending event has its own reference, so no event can be left when the count reaches 0.
        // Cancelling here closes the file and drops the data.
        if (--refs_ == 0) {
            cancelRequest();
            delete this;
        }
    }
    void dropData()
    {
        TbufChainDelete(data_, TBUF_HERE);
        data_ = nullptr;
    }
    void closeFd()
    {
        if (fd_ >= 0)
            OsFdClose(fd_);
        fd_ = -1;
    }
    // The caller holds the file: the user may release it from the callback.
    template <class F>
    void callUser(F&& f)
    {
        PiTfsFileUser* u = user_;
        if (!u)
            return;
        FidGuardedCall(u, [&] { f(u); });
    }
    // Asked after a callback or a sink call, either of which may have cancelled the request or
    // released the file.
    bool live() const { return started_ && user_; }

    void fail(bool read, u32 offset, TfsResult result, const WChar* text)
    {
        // The request is over before the user hears of it, so the file is already closed and the
        // callback may set up and start another one.
        cancelRequest();
        const std::u16string details = text;
        if (read)
            callUser([&](PiTfsFileUser* u) { u->onReadError(this, offset, result, details.c_str()); });
        else
            callUser([&](PiTfsFileUser* u) { u->onWriteError(this, offset, result, details.c_str()); });
    }
    void failErrno(bool read, u32 offset, int error)
    {
        WChar text[128];
        TfsErrorText(error, text, 128);
        fail(read, offset, TfsResultHardError, text);
    }

    // passEntry_ is the offset the user is told for the whole pass, passGot_ is measured against
    // length_, and passStart_ gives the time for the statistics.
    void beginPass()
    {
        passEntry_ = offset_;
        passGot_ = 0;
        passStart_ = now();
    }
    void readLoop();
    void endPass(PoTbufChain* chain);
    void runWrite();

    StdioFs* fs_;
    PiTfsFileUser* user_ = nullptr;
    TfsLocalName name_;
    std::u16string widePath_;
    bool nameSet_ = false;
    bool nameOk_ = false;
    Op op_ = Op::None;
    TfsReadMode readMode_ = TfsReadModeNull;
    u32 offset_ = 0;
    u32 length_ = TfsReadLengthInfinity;
    TfsWriteMode writeMode_ = TfsWriteModeNull;
    bool ownerOnly_ = false;
    PoTbufChain* data_ = nullptr;
    int fd_ = -1;
    unsigned pollEvent_ = EventIdNull;
    PiTbufSink* sink_ = nullptr;
    // A buffer the sink has refused. Its bytes are already counted in offset_ and passGot_, so it
    // must be offered again and not read again.
    PoTbuf* held_ = nullptr;
    u32 passEntry_ = 0;
    u32 passGot_ = 0;
    double passStart_ = 0;
    int refs_ = 1;
    bool started_ = false;
};

// One class stands behind the three request types, and kind_ picks the work. The object deletes
// itself at the end of startRequest, so the pointer is dead once that call returns, and a request
// that is never started must be cancelled to free it.
class StdioDirRequest final : public PixTfsStatRequest,
                              public PixTfsDirListRequest,
                              public PixTfsDirOpRequest,
                              public PixRequest
{
public:
    enum class Kind
    {
        Stat,
        List,
        Op,
    };
    StdioDirRequest(StdioFs* fs, Kind kind) : fs_(fs), kind_(kind) {}

    void setName(const WChar* name) override { name_ = name ? name : u""; }
    void setNewName(const WChar* name) override { newName_ = name ? name : u""; }
    void setTimes(u32 modificationTime, u32 accessTime) override
    {
        mtime_ = modificationTime;
        atime_ = accessTime;
    }
    void setUser(PixTfsDirUser* user) override { user_ = user; }
    void setOpType(TfsDirOpType type) override { type_ = type; }
    void setAuthDoid(u64) override {}
    void setStatFiles(bool stat) override { statFiles_ = stat; }
    PixRequest* request() override { return this; }

    void startRequest() override
    {
        running_ = true;
        switch (kind_) {
        case Kind::Stat:
            stat();
            break;
        case Kind::List:
            list();
            break;
        case Kind::Op:
            op();
            break;
        }
        delete this;
    }
    // Before the start this deletes the request. During it, from inside a callback, it only clears
    // the user: the running method still needs the object, and startRequest deletes it afterwards.
    void cancelRequest() override
    {
        if (running_)
            user_ = nullptr;
        else
            delete this;
    }

private:
    template <class F>
    void callUser(F&& f)
    {
        PixTfsDirUser* u = user_;
        if (u)
            FidGuardedCall(u, [&] { f(u); });
    }
    bool resolve(const std::u16string& name, TfsLocalName* local);
    void stat();
    void list();
    void op();

    StdioFs* fs_;
    Kind kind_;
    std::u16string name_;
    std::u16string newName_;
    u32 mtime_ = 0;
    u32 atime_ = 0;
    PixTfsDirUser* user_ = nullptr;
    TfsDirOpType type_ = TfsDirOpTypeNull;
    bool statFiles_ = false;
    bool running_ = false;
};

class StdioFs final : public PoStdioTfsFileSystem, public PiTfsFileSystem, public PiTfsLocalFileSystem
{
public:
    // Fills in root and queue in either case, but answers false while statistics are being kept.
    bool localFiles(std::string* root, PiEventQueue** queue) override
    {
        *root = root_;
        *queue = queue_;
        return !stats_;
    }

    void setStatistics(PixSysStatValues* statistics) override { stats_ = statistics; }
    void deleteMe() override { delete this; }
    PiTfsFileSystem* tfsFileSystem() override { return this; }

    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    PiTfsFile* newFile(const char*, int) override
    {
        FidSystemScope system;
        return new StdioTfsFile(this);
    }
    PixTfsStatRequest* newTfsStatRequest(const char*, int) override
    {
        return new StdioDirRequest(this, StdioDirRequest::Kind::Stat);
    }
    PixTfsDirListRequest* newTfsDirListRequest(const char*, int) override
    {
        return new StdioDirRequest(this, StdioDirRequest::Kind::List);
    }
    PixTfsDirOpRequest* newTfsDirOpRequest(const char*, int) override
    {
        return new StdioDirRequest(this, StdioDirRequest::Kind::Op);
    }
    void cacheInvalidate(const WChar*) override {}
    bool removeFile(const WChar* name) override
    {
        TfsLocalName local;
        return resolve(name, &local) && OsFileUnlinkBelow(local.root.c_str(), local.below.c_str()) == 0;
    }
    // The new folder is open to its owner only. A refused name and a failed call give the same
    // result.
    TfsResult mkdir(const WChar* name) override
    {
        TfsLocalName local;
        if (!resolve(name, &local) || OsFileMakeDirectoryBelow(local.root.c_str(), local.below.c_str(), 0700) != 0)
            return TfsResultHardError;
        return TfsResultOk;
    }
    // Works for a null name too, which is passed on with length 0.
    bool resolve(const WChar* name, TfsLocalName* local) const
    {
        return TfsResolveLocalName(root_.c_str(), name, name ? std::char_traits<char16_t>::length(name) : 0, local);
    }
    void setRoot(const WChar* root) override;
    const WChar* getRoot() override { return wideRoot_.c_str(); }

    PiEventQueue* queue_ = nullptr;
    PixSysStatValues* stats_ = nullptr;
    std::string root_;
    std::u16string wideRoot_;
};

// A null root clears the root and a root that can't be converted leaves the old one in place. A
// folder that doesn't exist is created with its parents; if that fails it is logged and the root
// is set all the same.
void StdioFs::setRoot(const WChar* root)
{
    ZLOG(sLog, 4, u"StdioTfs %p::setRoot( %s )\n", static_cast<const void*>(this), root ? root : u"(NULL)");
    if (!root) {
        root_.clear();
        wideRoot_.clear();
        return;
    }
    char normal[TfsPathMax];
    if (!TfsLocalRootFromWide(root, std::char_traits<char16_t>::length(root), normal, sizeof normal)) {
        ZLOG(sLog, 2, u"StdioTfsFileSystem::setRoot refused root %s; keeping %s\n", root, wideRoot_.c_str());
        return;
    }
    if (normal[0]) {
        ZLOG(sLog, 6, u"StdioTfsFileSystem::setRoot looking for dir: %a\n", normal);
        OsFileStatus st;
        if (OsFileStat(normal, &st) != 0 || !st.isDirectory) {
            ZLOG(sLog, 4, u"StdioTfsFileSystem::setRoot couldn't find dir: %a\n", normal);
            const std::string r = normal;
            // Makes the parents from the top down. For /a/b/c this tries /a and then /a/b, and the
            // call after the loop makes /a/b/c. Starting at 1 skips the leading slash. Results are
            // not looked at, since a parent that already exists can't be created again.
            for (size_t i = 1; i < r.size(); ++i) {
                if (r[i] != '/')
                    continue;
                ZLOG(sLog, 6, u"StdioTfsFileSystem::setRoot creating directory: %a\n", r.substr(0, i).c_str());
                OsFileMakeDirectoryMode(r.substr(0, i).c_str(), 0700);
            }
            if (OsFileMakeDirectoryMode(normal, 0700) != 0)
                ZLOG(sLog, 2, u"StdioTfsFileSystem::setRoot creating directory failed: %a\n", normal);
        }
    }
    root_ = normal;
    wideRoot_ = TfsWideOfPath(normal);
    ZLOG(sLog, 4, u"StdioTfsFileSystem::setRoot root set to %s\n", wideRoot_.c_str());
}

PiEventQueue* StdioTfsFile::queue() { return fs_->queue_; }

// Without a queue or a clock the time is 0, so durations in the statistics come out as 0.
double StdioTfsFile::now()
{
    PiEventQueue* q = queue();
    return q && q->timeClock() ? q->timeClock()->time() : 0.0;
}

void StdioTfsFile::statistic(const char* name, double value)
{
    if (fs_->stats_)
        fs_->stats_->addValue(name, value);
}

void StdioTfsFile::setName(const WChar* name)
{
    nameSet_ = true;
    // Cleared first, so that nothing of an earlier name remains if this one is refused. The name
    // is resolved against the root of this moment; a later setRoot doesn't move the file.
    name_ = TfsLocalName{};
    nameOk_ = fs_->resolve(name, &name_);
    widePath_ = nameOk_ ? TfsWideOfPath(name_.path.c_str()) : u"";
}

void StdioTfsFile::startRequest()
{
    Hold hold(this);
    if (started_)
        cancelRequest();
    started_ = true;
    const bool read = op_ != Op::Write;
    // With nothing set up, starting has no effect and the user gets no callback.
    if (op_ == Op::None || (read && readMode_ == TfsReadModeNull) || (!read && writeMode_ == TfsWriteModeNull)) {
        started_ = false;
        return;
    }
    // setName can't report a refused name, so the user learns of it here, through the error
    // callback of the read or write.
    if (!nameSet_ || !nameOk_) {
        fail(read, 0, TfsResultHardError, TfsBadFilename);
        return;
    }
    if (!read) {
        runWrite();
        return;
    }
    fd_ = OsFdOpenBelow(name_.root.c_str(), name_.below.c_str(), OsFileBelowOpen::Read);
    if (fd_ < 0) {
        // Taken at once, because the log calls below could change the system's last error.
        const int error = OsLastError();
        ZLOG(sLog, 3, u"StdioTfsFile::startRequest: error opening \"%a\" with mode \"%a\"\n", name_.path.c_str(), "rb");
        char text[128];
        ZLOG(sLog, 3, u"StdioTfsFile::startRequest: the open set the errno to %d (%a)\n", error,
             OsErrorText(error, text, sizeof text));
        failErrno(true, 0, error);
        return;
    }
    beginPass();
    readLoop();
}

// Reads until the length is reached, the file ends or the sink refuses. Without a sink the blocks
// gather in one chain that endPass hands over: 2,500 bytes read to the end take reads of 1000,
// 1000, 500 and 0. In dribble mode each block goes to the sink by itself, chain stays null, and
// the loop may be left and entered again in the middle of a pass.
void StdioTfsFile::readLoop()
{
    const bool dribble = readMode_ == TfsReadModeDribble && sink_;
    PoTbufChain* chain = dribble ? nullptr : MakeTbufChain(0, TBUF_HERE);
    for (;;) {
        if (length_ != TfsReadLengthInfinity && passGot_ >= length_) {
            endPass(chain);
            return;
        }
        // The last block is cut to fit: with a length of 1,500 the second read asks for 500 bytes.
        const u32 want = length_ == TfsReadLengthInfinity ? BlockSize : std::min(BlockSize, length_ - passGot_);
        if (dribble) {
            if (!held_) {
                PoTbufChain* one = MakeTbufChain(0, TBUF_HERE);
                u8* p = one->extend(want, TBUF_HERE);
                const s64 n = OsFdReadAt(fd_, p, want, offset_);
                if (n <= 0) {
                    const int error = OsLastError();
                    one->deleteMe(TBUF_HERE);
                    if (n < 0) {
                        failErrno(true, passEntry_, error);
                        return;
                    }
                    callUser([this](PiTfsFileUser* u) { u->onEndOfFile(this); });
                    return;
                }
                // The buffer was made for want bytes, so it is cut to what the read returned.
                one->setChainLength(static_cast<u32>(n), TBUF_HERE);
                held_ = one->head();
                offset_ += static_cast<u32>(n);
                passGot_ += static_cast<u32>(n);
            }
            if (!sink_->doTbuf(held_))
                return;  // the sink's readiness callback continues
            held_ = nullptr;
            // Taking the buffer may have led to a cancel, which closes the file, so another read
            // must not be tried without asking.
            if (!live())
                return;
            continue;
        }
        const u32 have = chain->chainLength();
        u8* p = chain->extend(want, TBUF_HERE);
        const s64 n = OsFdReadAt(fd_, p, want, offset_);
        if (n < 0) {
            // Saved before the chain is deleted. What this pass has read so far is thrown away,
            // and the user gets the offset where the pass began, not that of the failed block.
            const int error = OsLastError();
            chain->deleteMe(TBUF_HERE);
            failErrno(true, passEntry_, error);
            return;
        }
        // Takes back the unused part of the extension, so that after a short read, or one of 0
        // bytes, the chain holds only real data.
        chain->setChainLength(have + static_cast<u32>(n), TBUF_HERE);
        offset_ += static_cast<u32>(n);
        passGot_ += static_cast<u32>(n);
        if (n == 0) {
            endPass(chain);
            return;
        }
    }
}

// Reports a finished pass. A read without a length has come to the end of the file; one with a
// length has only if it fell short: 1,200 of 1,500 bytes means the end, the full 1,500 doesn't. An
// atomic read gets onReadComplete alone, other modes also get onEndOfFile when the end was
// reached.
void StdioTfsFile::endPass(PoTbufChain* chain)
{
    const bool atEnd = length_ == TfsReadLengthInfinity || passGot_ < length_;
    // Copied because cancelRequest below sets the mode to null.
    const TfsReadMode mode = readMode_;
    const u32 entry = passEntry_;
    statistic("tfs/filetimeread", now() - passStart_);
    statistic("tfs/filebytesread", passGot_);
    statistic("tfs/filesread", 1);
    // Nothing more will be read for this request, so the file is closed before the callback and
    // the user can start another request from there.
    if (mode == TfsReadModeAtomic || !atEnd)
        cancelRequest();
    if (!user_) {
        TbufChainDelete(chain, TBUF_HERE);
        return;
    }
    // The chain passes to the user here, which is why it is deleted above when there is none.
    callUser([&](PiTfsFileUser* u) { u->onReadComplete(this, entry, chain); });
    if (!atEnd || mode == TfsReadModeAtomic || !live())
        return;
    callUser([this](PiTfsFileUser* u) { u->onEndOfFile(this); });
    if (mode == TfsReadModeContinuous && live() && queue() && pollEvent_ == EventIdNull) {
        // This reference belongs to the event. onEvent takes it over when the event fires, and
        // cancelRequest drops it when it removes the event.
        ++refs_;
        pollEvent_ = queue()->addEventWithDelay(this, PollInterval);
    }
}

// Runs the whole write in one call. Missing parent folders are made first; a failure there is only
// logged, and the write itself then decides what the user is told.
void StdioTfsFile::runWrite()
{
    const double start = now();
    const int made = TfsMakeParentFolders(name_);
    if (made != 0)
        ZLOG(sLog, 3, u"StdioTfsFile: mkdir failed %a\n", name_.path.c_str());
    u32 written = 0;
    const int error = TfsWriteLocalFile(name_, data_, writeMode_ == TfsWriteModeAppend, &written, ownerOnly_);
    if (error != 0) {
        failErrno(false, 0, error);
        return;
    }
    statistic("tfs/filetimewrite", now() - start);
    statistic("tfs/filebyteswrite", written);
    statistic("tfs/fileswriten", 1);
    // Drops the written data and marks the request as ended before the callback, so that the user
    // may start the next one from inside it.
    cancelRequest();
    callUser([this](PiTfsFileUser* u) { u->onWriteComplete(this); });
}

bool StdioDirRequest::resolve(const std::u16string& name, TfsLocalName* local)
{
    return TfsResolveLocalName(fs_->root_.c_str(), name.data(), name.size(), local);
}

// A name that doesn't resolve and one the disk call rejects as a bad file name are reported alike,
// with the unknown code. Other failures are reported as a file that can't be found.
void StdioDirRequest::stat()
{
    TfsLocalName local;
    if (!resolve(name_, &local)) {
        callUser([&](PixTfsDirUser* u) { u->onTfsStatError(this, TfsStatErrorCodeUnknown, TfsBadFilename); });
        return;
    }
    const std::string& path = local.path;
    OsFileStatus st;
    bool isLink = false;
    if (OsFileStatBelow(local.root.c_str(), local.below.c_str(), &st, &isLink) != 0) {
        if (TfsErrorIsBadFilename(OsLastError())) {
            callUser([&](PixTfsDirUser* u) { u->onTfsStatError(this, TfsStatErrorCodeUnknown, TfsBadFilename); });
            return;
        }
        WChar text[TfsPathMax + 32];
        SnprintfU(text, TfsPathMax + 32, u"stat failed for \"%a\"", path.c_str());
        callUser([&](PixTfsDirUser* u) { u->onTfsStatError(this, TfsStatErrorCodeCantFindFile, text); });
        return;
    }
    const TfsStatBuf buf = TfsStatBufOf(st, false);
    callUser([&](PixTfsDirUser* u) { u->onTfsStatComplete(this, buf); });
}

// Sends the entries in batches of up to 20 and then an empty batch as the end mark: 45 entries
// arrive as 20, 20, 5 and 0. An empty folder gives the end mark alone.
void StdioDirRequest::list()
{
    TfsLocalName local;
    if (!resolve(name_, &local)) {
        callUser([&](PixTfsDirUser* u) { u->onTfsDirListError(this, TfsBadFilename); });
        return;
    }
    const std::string& path = local.path;
    OsDirectory* dir = OsDirectoryOpenBelow(local.root.c_str(), local.below.c_str());
    if (!dir) {
        WChar text[TfsPathMax + 64];
        char why[128];
        SnprintfU(text, TfsPathMax + 64, u"unable to list directory \"%a\" (%a)", path.c_str(),
                  OsErrorText(OsLastError(), why, sizeof why));
        callUser([&](PixTfsDirUser* u) { u->onTfsDirListError(this, text); });
        return;
    }
    std::u16string prefix = name_;
    for (WChar& c : prefix)
        if (c == u'\\')
            c = u'/';
    if (!prefix.empty() && prefix.back() != u'/')
        prefix += u'/';
    TfsDirectoryEntry batch[20];
    u32 n = 0;
    OsFileStatus st;
    bool isLink = false;
    bool statOk = false;
    while (const char* entry = statFiles_ ? OsDirectoryReadBelow(dir, local.root.c_str(), local.below.c_str(), &st,
                                                                 &isLink, &statOk)
                                          : OsDirectoryRead(dir, nullptr)) {
        // The user cancelled from a callback. Leaving the loop and not the method makes sure that
        // the directory is still closed.
        if (!user_)
            break;
        const std::u16string wide = prefix + TfsWideOfPath(entry);
        // Such a name is left out whole, because a shortened one would name another file. The
        // limit also keeps the copy and its closing zero inside e.name.
        if (wide.size() > static_cast<size_t>(TfsNameMaxLength)) {
            ZLOG(sLog, 3, u"StdioTfsDirRequest: entry name too long, left out: %s\n", wide.c_str());
            continue;
        }
        TfsDirectoryEntry& e = batch[n];
        e = TfsDirectoryEntry{};
        std::copy(wide.begin(), wide.end(), e.name);
        e.name[wide.size()] = 0;
        // An entry whose stat failed is still listed, with hasStat left at 0.
        if (statFiles_ && statOk) {
            e.stat = TfsStatBufOf(st, isLink);
            e.hasStat = 1;
        }
        if (++n == 20) {
            callUser([&](PixTfsDirUser* u) { u->onTfsDirListPartial(this, batch, n); });
            n = 0;
        }
    }
    OsDirectoryClose(dir);
    if (n > 0)
        callUser([&](PixTfsDirUser* u) { u->onTfsDirListPartial(this, batch, n); });
    callUser([&](PixTfsDirUser* u) { u->onTfsDirListPartial(this, nullptr, 0); });
}

// Carries out one operation and answers with the path it produced, relative to the root. For a
// rename that is the new name, for a temporary file the name that was chosen, otherwise the name
// given.
void StdioDirRequest::op()
{
    TfsLocalName local;
    TfsLocalName target;
    // The second name is resolved only for a rename, the one operation that uses it.
    if (!resolve(name_, &local) || (type_ == TfsDirOpTypeRename && !resolve(newName_, &target))) {
        callUser([&](PixTfsDirUser* u) { u->onTfsDirOpError(this, TfsBadFilename); });
        return;
    }
    const char* root = local.root.c_str();
    const char* below = local.below.c_str();
    std::string produced = local.path;
    // Stays a failure unless an operation sets it, as when the name for a temporary file is too
    // long.
    int r = -1;
    switch (type_) {
    case TfsDirOpTypeMkdir:
        r = OsFileMakeDirectoryBelow(root, below, 0700);
        break;
    case TfsDirOpTypeRmdir:
        r = OsFileRemoveDirectoryBelow(root, below);
        break;
    case TfsDirOpTypeUnlink:
        r = OsFileUnlinkBelow(root, below);
        break;
    case TfsDirOpTypeTmpfile: {
        std::string name = local.below;
        // The last six letters are the part that gets replaced, so they are added if missing: log
        // becomes logXXXXXX, while a name that already ends in them stays as it is.
        if (name.size() < 6 || name.compare(name.size() - 6, 6, "XXXXXX") != 0)
            name += "XXXXXX";
        // The 2 leaves room for a slash between the parts and the closing zero.
        if (local.root.size() + name.size() + 2 > TfsPathMax)
            break;
        // The chosen name is written back into this buffer, so it must be a copy that can be
        // changed, and the produced path is built from it afterwards.
        std::vector<char> buffer(name.begin(), name.end());
        buffer.push_back(0);
        const int fd = OsFdCreateUniqueBelow(root, buffer.data(), 0600);
        if (fd >= 0)
            r = OsFdClose(fd);
        produced = local.root;
        if (!produced.empty() && produced.back() != '/')
            produced += '/';
        produced += buffer.data();
        break;
    }
    case TfsDirOpTypeRename:
        r = OsFileRenameBelow(root, below, target.below.c_str());
        produced = target.path;
        break;
    case TfsDirOpTypeUtime:
        // The access time comes first here, the other way round from setTimes.
        r = OsFileSetTimesBelow(root, below, atime_, mtime_);
        break;
    default:
        callUser([&](PixTfsDirUser* u) { u->onTfsDirOpError(this, u"bad TfsDirOpType"); });
        return;
    }
    if (r != 0) {
        callUser([&](PixTfsDirUser* u) { u->onTfsDirOpError(this, u"unable to perform file operation"); });
        return;
    }
    // Cuts the root off the front: with root /data/res the path /data/res/a/b loses 9 characters
    // and becomes /a/b. The minimum keeps the start inside the string if the path is shorter than
    // the root.
    const size_t rootLength = fs_->root_.size();
    const std::u16string relative = TfsWideOfPath(produced.c_str() + std::min(rootLength, produced.size()));
    callUser([&](PixTfsDirUser* u) { u->onTfsDirOpComplete(this, relative.c_str()); });
}

} // namespace

PoStdioTfsFileSystem* NewStdioTfsFileSystem()
{
    FidSystemScope system;
    return new StdioFs;
}
