/*
 * Reads an already open descriptor through the file interface, driven by a timer on the event
 * queue. The name supplies the descriptor number, startRequest schedules the first poll, and each
 * poll reads at most one block, passes it on and schedules the next. Data goes to the user as a
 * chain or, in dribble mode with a sink, through one held buffer that the sink may refuse for a
 * while. A null read mode means that reading has stopped, and it is checked after each callback.
 * Files keep a plain pointer to the file system for its queue, so it must outlive them.
 */
#include "Tfs/PoPipeTfsFileSystem.h"

#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Os/OsFileIo.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbufChain.h"
#include "Tfs/TfsLocalName.h"
#include "UnicodeApi/StdlibU.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

LogFacilityHandle sLog(u"PipeTfs");

// In seconds. The first read waits this long too, and as one poll reads one block, a file delivers
// at most 16,384 bytes a second.
constexpr double PollInterval = 0.5;
// Bytes read per poll: what one buffer holds.
constexpr u32 BlockSize = 8192;
// TfsParseDescriptorName refuses this value, so no valid name can be confused with it.
constexpr u32 NoDescriptor = 0xFFFFFFFFu;

class PipeFs;

// One object is the file, its read request, the timer's handler and the sink's listener. refs_
// starts at 1 for the user, and releaseTfsFile drops that one. Methods that call out take another
// for the time of the call, because the user may release the file from inside a callback. A
// pending poll holds no reference; unref removes it before deleting.
class PipeTfsFile final : public PiTfsFile, public PixRequest, public PiEventHandler, public PiTbufSinkListener
{
public:
    explicit PipeTfsFile(PipeFs* fs) : fs_(fs) {}

    void setFileUser(PiTfsFileUser* user) override { user_ = user; }
    void setName(const WChar* name) override
    {
        size_t n = 0;
        while (name && name[n])
            ++n;
        u32 fd;
        descriptor_ = TfsParseDescriptorName(name, n, &fd) ? fd : NoDescriptor;
    }
    const WChar* fileName() override { return u"PipeTfsFile\n"; }
    void setAuthDoid(u64) override {}
    void setCacheTimeout(double) override {}
    void useDownloadManager() override {}
    void setAnticipatoryFlag() override {}
    void setTbufSink(PiTbufSink* sink) override
    {
        // The old sink is told to forget this file first, so that it can't report readiness to it
        // later.
        if (sink_)
            sink_->setTbufSinkListener(nullptr);
        sink_ = sink;
        if (sink_)
            sink_->setTbufSinkListener(this);
    }
    u32 size() override { return 1; }
    PixRequest* newReadRequest(TfsReadMode mode, u32, u32 length) override
    {
        mode_ = mode;
        length_ = length;
        return this;
    }
    PixRequest* newWriteRequest(TfsWriteMode, PoTbufChain* data) override
    {
        // Writing is not supported; the data given over is not kept.
        TbufChainDelete(data, TBUF_HERE);
        return nullptr;
    }
    PixRequest* newCacheInvalidateRequest() override
    {
        callUser([this](PiTfsFileUser* u) { u->onCacheInvalidateError(this, u"not used by pipetfs"); });
        return nullptr;
    }
    // Stops the poll, detaches the sink and clears the user before dropping the reference, which
    // may delete the object and so has to come last.
    void releaseTfsFile() override
    {
        cancelRequest();
        setTbufSink(nullptr);
        user_ = nullptr;
        unref();
    }

    void startRequest() override;
    void cancelRequest() override
    {
        // Also stops a poll that is running: after the callback its schedule() finds reading()
        // false and adds no event.
        mode_ = TfsReadModeNull;
        if (pollEvent_ != EventIdNull) {
            queue()->removeEvent(pollEvent_);
            pollEvent_ = EventIdNull;
        }
    }

    void onEvent(unsigned) override
    {
        // The event is spent. Its id is cleared first so that schedule() can add the next one.
        pollEvent_ = EventIdNull;
        ++refs_;
        poll();
        unref();
    }
    Name name() override { return Name(u"PipeTfsFile:read poll"); }

    void tbufSinkReady(PiTbufSink*) override
    {
        ++refs_;
        offerHeld();
        unref();
    }

private:
    ~PipeTfsFile()
    {
        if (held_)
            held_->deleteMe(TBUF_HERE);
    }
    PiEventQueue* queue();
    void unref()
    {
        if (refs_ == 1) {
            // Far from 1, so that references taken and dropped during cancelRequest can't reach
            // this branch a second time and delete twice.
            refs_ = -1000;
            cancelRequest();
            delete this;
            return;
        }
        --refs_;
    }
    template <class F>
    void callUser(F&& f)
    {
        PiTfsFileUser* u = user_;
        if (!u)
            return;
        ++refs_;
        FidGuardedCall(u, [&] { f(u); });
        unref();
    }
    bool reading() const { return mode_ != TfsReadModeNull && user_; }
    void schedule()
    {
        if (reading() && pollEvent_ == EventIdNull && queue())
            pollEvent_ = queue()->addEventWithDelay(this, PollInterval);
    }
    // True when nothing is held any more.
    bool offerHeld()
    {
        if (!held_)
            return true;
        if (!sink_ || !sink_->doTbuf(held_))
            return false;
        held_ = nullptr;
        return true;
    }
    void poll();

    PipeFs* fs_;
    int refs_ = 1;
    u32 descriptor_ = NoDescriptor;
    PiTfsFileUser* user_ = nullptr;
    PiTbufSink* sink_ = nullptr;
    TfsReadMode mode_ = TfsReadModeNull;
    u32 length_ = TfsReadLengthInfinity;
    u32 delivered_ = 0;
    unsigned pollEvent_ = EventIdNull;
    PoTbuf* held_ = nullptr;
};

class PipeFs final : public PoPipeTfsFileSystem, public PiTfsFileSystem
{
public:
    void deleteMe() override { delete this; }
    PiTfsFileSystem* tfsFileSystem() override { return this; }

    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    PiTfsFile* newFile(const char*, int) override
    {
        FidSystemScope system;
        return new PipeTfsFile(this);
    }
    PixTfsStatRequest* newTfsStatRequest(const char*, int) override { return nullptr; }
    PixTfsDirListRequest* newTfsDirListRequest(const char*, int) override { return nullptr; }
    PixTfsDirOpRequest* newTfsDirOpRequest(const char*, int) override { return nullptr; }
    void cacheInvalidate(const WChar*) override {}
    bool removeFile(const WChar*) override
    {
        ZLOG(sLog, 3, u"PipeTfsFileSystem::removeFile - not implemented.");
        return false;
    }
    TfsResult mkdir(const WChar*) override { return TfsResultHardError; }
    void setRoot(const WChar*) override {}
    const WChar* getRoot() override { return nullptr; }

    PiEventQueue* queue_ = nullptr;
};

PiEventQueue* PipeTfsFile::queue() { return fs_->queue_; }

void PipeTfsFile::startRequest()
{
    if (mode_ == TfsReadModeNull)
        return;
    if (descriptor_ == NoDescriptor) {
        mode_ = TfsReadModeNull;
        callUser([this](PiTfsFileUser* u) { u->onReadError(this, 0, TfsResultHardError, TfsBadFilename); });
        return;
    }
    schedule();
}

void PipeTfsFile::poll()
{
    if (!reading())
        return;
    const bool dribble = mode_ == TfsReadModeDribble && sink_;
    // Nothing new is read while a buffer is held, so a slow sink leaves the data in the pipe
    // instead of filling memory.
    if (dribble && !offerHeld()) {
        schedule();  // the sink still refuses; its readiness callback or the next poll offers again
        return;
    }
    bool hangUp = false;
    const int ready = OsFdPollReadable(static_cast<int>(descriptor_), &hangUp);
    if (ready == 0) {
        schedule();
        return;
    }
    // With a length of 10,000 the first block asks for 8,192 bytes and, if that came in full, the
    // next for 1,808. After that want is 0, which ends the read as at the end of the file.
    u32 want = BlockSize;
    if (length_ != TfsReadLengthInfinity)
        want = std::min(want, length_ - delivered_);
    s64 n = -1;
    int error = 0;
    u8 block[BlockSize];
    if (ready > 0 && want > 0) {
        n = OsFdRead(static_cast<int>(descriptor_), block, want);
        error = OsLastError();
    } else if (ready < 0) {
        error = OsLastError();
    } else {
        n = 0;  // the asked length was delivered
    }
    // The descriptor had nothing to give after all or the call was interrupted, so this counts as
    // no data yet and not as an error.
    if (n < 0 && ready > 0 && (error == EAGAIN || error == EWOULDBLOCK || error == EINTR)) {
        schedule();
        return;
    }
    if (n < 0) {
        // Cleared before the callback, so that a request the user starts from inside it isn't
        // undone here.
        mode_ = TfsReadModeNull;
        WChar text[128];
        TfsErrorText(error, text, 128);
        callUser([&](PiTfsFileUser* u) { u->onReadError(this, delivered_, TfsResultHardError, text); });
        return;
    }
    if (n == 0) {
        mode_ = TfsReadModeNull;
        callUser([this](PiTfsFileUser* u) { u->onEndOfFile(this); });
        return;
    }
    // One buffer (at most 8 blocks of 1,024 bytes) holds the block.
    PoTbufChain* chain = MakeTbufChain(static_cast<u32>(n), TBUF_HERE);
    Iovec pieces[BlockSize / 1024];
    const int k = chain->getChainIovec(0, pieces, BlockSize / 1024, false);
    for (int i = 0, at = 0; i < k; at += pieces[i].length, ++i)
        std::memcpy(pieces[i].data, block + at, pieces[i].length);
    // The user gets the offset of the block's first byte, so the count is taken before it moves
    // on.
    const u32 at = delivered_;
    delivered_ += static_cast<u32>(n);
    if (dribble) {
        held_ = chain->head();
        offerHeld();
    } else {
        callUser([&](PiTfsFileUser* u) { u->onReadComplete(this, at, chain); });
    }
    schedule();
}

} // namespace

bool TfsParseDescriptorName(const WChar* name, size_t count, u32* descriptor)
{
    static const char16_t prefix[] = u"\\filedescriptor=";
    const size_t p = sizeof prefix / sizeof prefix[0] - 1;
    if (!name)
        return false;
    // Only the first match counts: if no number follows it, the search ends. A name such as
    // pipe\filedescriptor=0x1F gives 31.
    for (size_t i = 0; i + p <= count; ++i) {
        if (std::char_traits<char16_t>::compare(name + i, prefix, p) != 0)
            continue;
        // The number as strtoul reads it with base 0, but only digits: no blanks, no sign.
        const std::u16string digits(name + i + p, count - i - p);
        if (digits.empty() || digits[0] < u'0' || digits[0] > u'9')
            return false;
        WChar* end = nullptr;
        const u32 value = StrtoulU(digits.c_str(), &end, 0);
        if (value == 0xFFFFFFFFu)
            return false;  // saturated, or the one value that means no descriptor
        *descriptor = value;
        return true;
    }
    return false;
}

PoPipeTfsFileSystem* NewPipeTfsFileSystem()
{
    FidSystemScope system;
    return new PipeFs;
}
