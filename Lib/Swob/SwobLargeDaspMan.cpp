/*
 * Keeps a local copy of each large record file in step with a replicated write time. A new time,
 * received or set locally, marks its index for reload; tryFireNRR then fetches one file at a time,
 * through the file cache or an AvMan request, and loaded() checks it and tells the user. The user
 * copies the data and calls releaseLargeDasp, which frees it and starts the next fetch. Writes run
 * beside this, each with its own WriteInfo, and set the new time once stored. step() handles
 * waiting notices and, where diraType_ is 1, sends the local times.
 */
#include "Swob/SwobLargeDaspMan.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "ContentVp/ContentVp1.h"
#include "Dira/PiDobDaspSink.h"
#include "Dira/PoxSubthobMan.h"
#include "Editor/PixEditableObject.h"
#include "Env/EnvAccessors.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Swob/SwobLargeDaspFile.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"
#include "TfsApi/PiTfsFileSystem.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaRequestApi/Request.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Swob");

// One past the last index, so it cannot be mistaken for a slot.
constexpr u32 NoIndex = SwobLargeDaspCount;

std::u16string Widen(const char* text)
{
    std::u16string out;
    // Going through unsigned char keeps bytes above 0x7F from being sign-extended: 0xE9 becomes
    // 0x00E9, not 0xFFE9.
    for (const char* p = text; *p != 0; ++p)
        out += char16_t(static_cast<unsigned char>(*p));
    return out;
}

// Times are stored, compared and replicated as bit patterns, so equality is exact and no
// conversion can round them.
u64 DoubleBits(double value)
{
    u64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

bool IsLargeDaspCode(u32 code)
{
    return code >= SwobLargeDaspFirstCode && code <= SwobLargeDaspLastCode;
}

// The replicated write times with their valid, notify and send flags.
struct LargeDaspState
{
    // changed stands for the notify array and pendingSend for the send array, so a step with
    // nothing to do returns without scanning either.
    bool changed = false;
    bool pendingSend = false;
    std::array<u64, SwobLargeDaspCount> time{};
    std::array<bool, SwobLargeDaspCount> valid{};
    std::array<bool, SwobLargeDaspCount> notify{};
    std::array<bool, SwobLargeDaspCount> send{};

    void clear() { *this = LargeDaspState(); }

    void apply(const SwobLargeDaspManDasp& record)
    {
        changed = true;
        // The low byte holds the code and the bits above it the prefix that sendPending adds, so
        // the mask makes records with different prefixes land on the same index.
        const u32 code = record.code & 0xFFu;
        if (!IsLargeDaspCode(code))
            return;
        const u32 i = code - SwobLargeDaspFirstCode;
        time[i] = record.largeDaspTime;
        valid[i] = true;
        notify[i] = true;
    }
};

class SwobLargeDaspManImpl;

// The editable face: one edprop of type D per index.
class LargeDaspEditable final : public PixEditableObject
{
public:
    explicit LargeDaspEditable(SwobLargeDaspManImpl* owner);
    WChar* kindText(WChar* buffer) override;
    u64 doid() override;
    void* getInterface(const StringId&, int) override { return nullptr; }
    RunMode runMode() override;
    const WChar* name() override { return u"SwobLargeDaspMan"; }
    u32 numEdprops() override { return SwobLargeDaspCount; }
    const EdpropTypeDesc* edpropTypeDescs() override { return descs_.data(); }
    bool getEdpropValue(u32 index, EdpropValue* out) override;
    EdpropSetResult setEdpropValue(u32 index, const EdpropValue& value) override;
    u32 numChildren() override { return 0; }
    PixEditableObject* child(u32) override { return nullptr; }
    const WChar* childDescription(u32) override { return nullptr; }
    const WChar* childEditableName(u32) override { return nullptr; }
    void resetToDefaults(EdpropPosOrDel* position) override;
    bool defaultEdpropValue(u32 index, EdpropValue* out) override;
    int objectWord() override { return 0; }

private:
    SwobLargeDaspManImpl* owner_;
    // The descriptors point into these strings, so they must not change once the constructor has
    // filled them.
    std::array<std::u16string, SwobLargeDaspCount> keys_;
    std::array<std::u16string, SwobLargeDaspCount> labels_;
    std::array<EdpropTypeDesc, SwobLargeDaspCount> descs_{};
};

// Owns the loaded chains, the WriteInfo objects and contentVp_. It is itself the callback target
// for reads and for the retry timer, which is why at most one read is under way, while writes have
// targets of their own.
class SwobLargeDaspManImpl final : public PixSwobLargeDaspMan,
                                   public PixSubthob,
                                   public PixAvManClientTbufChainUser,
                                   public PiTfsFileUser,
                                   public PiEventHandler
{
public:
    // The editable face receives a pointer to an object still being built; its constructor just
    // stores it.
    SwobLargeDaspManImpl() : contentVp_(NewContentVp1()), editable_(this) { reset(); }
    ~SwobLargeDaspManImpl()
    {
        // Must come before reset(), which merely forgets request_ and file_ without cancelling
        // them. It also needs contentVp_ for the event queue, so that is deleted last.
        stopOperating();
        reset();
        contentVp_->deleteMe();
    }
    SwobLargeDaspManImpl(const SwobLargeDaspManImpl&) = delete;
    SwobLargeDaspManImpl& operator=(const SwobLargeDaspManImpl&) = delete;

    // PixSwobLargeDaspMan
    PixSubthob* subthob() override { return this; }
    void setSwobLargeDaspManUser(PixSwobLargeDaspManUser* user) override
    {
        FidInnerScope inside(this);
        user_ = user;
    }
    void useLargeDaspCode(u32 code) override
    {
        FidInnerScope inside(this);
        if (IsLargeDaspCode(code))
            use_[code - SwobLargeDaspFirstCode] = true;
    }
    void setDaspCodePrefix(u32 prefix) override
    {
        FidInnerScope inside(this);
        // The prefix moves above the code byte: 3 becomes 0x300, and adding a code leaves the
        // prefix readable.
        prefix_ = prefix << 8;
    }
    void receiveDasp(const SwobLargeDaspManDasp& record) override;
    PixEditableObject* editableObject() override { return &editable_; }
    u32 largeDaspSize(u32 code) override
    {
        FidInnerScope inside(this);
        // Counts the data without the 24-byte header. It is 0 for a code out of range and when
        // nothing is loaded.
        return IsLargeDaspCode(code) ? loadedSize_[code - SwobLargeDaspFirstCode] : 0;
    }
    bool copyLargeDasp(u32 code, u32 offset, void* destination, u32 length) override;
    void releaseLargeDasp(u32 code) override;
    void writeLargeDasp(u32 code, const void* data, u32 length) override;
    void setUseFileCache(bool use) override
    {
        FidInnerScope inside(this);
        useFileCache_ = use;
    }

    // PixSubthob
    void setRunMode(int mode) override;
    int runMode() override { return runMode_; }
    // The object deletes itself, so it must come from new and must not be used after this call.
    void releaseSubthob() override { delete this; }
    void* queryInterface(const StringId&, s32) override { return nullptr; }
    void setUser(PixSubthobUser* user) override
    {
        FidInnerScope inside(this);
        // A null user, or one without the PixSwobLargeDaspManUser interface, leaves the user set
        // earlier in place.
        if (user == nullptr)
            return;
        if (void* face = user->queryInterface(InterfaceStringId<PixSwobLargeDaspManUser>(), -1))
            user_ = static_cast<PixSwobLargeDaspManUser*>(face);
    }
    void setEnvironment(PixEnvironment* environment) override
    {
        FidInnerScope inside(this);
        contentVp_->setEnvironment(environment);
    }
    void setDoid(u64 doid) override
    {
        FidInnerScope inside(this);
        doid_ = doid;
        contentVp_->setDoid(doid);
    }
    void setDiraType(u32 type) override
    {
        FidInnerScope inside(this);
        diraType_ = type;
    }
    bool readyToGoOperating() override { return true; }
    int step() override;

    // PixAvManClientTbufChainUser
    void onAvManClientTbufChainUserResult(PixRequest* request, PoTbufChain* chain) override;
    void onAvManClientTbufChainUserPartialResult(PixRequest*, PoTbufChain* chain) override
    {
        // The chain belongs to the receiver, so even an unwanted partial result has to be deleted.
        TbufChainDelete(chain, TBUF_HERE);
    }
    void onAvManClientTbufChainUserError(PixRequest* request, const WChar* text) override;

    // PiTfsFileUser
    void onReadComplete(PiTfsFile* file, u32 offset, PoTbufChain* data) override;
    void onReadError(PiTfsFile* file, u32 offset, TfsResult result, const WChar* details) override;
    void onEndOfFile(PiTfsFile*) override {}
    void onWriteComplete(PiTfsFile*) override {}
    void onWriteError(PiTfsFile*, u32, TfsResult, const WChar*) override {}
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}

    // PiEventHandler: the retry timer.
    void onEvent(unsigned id) override;
    Name name() override { return Name(u"SwobLargeDaspMan"); }

    // For the editable face.
    u64 stateTime(u32 index) const { return state_.time[index]; }
    bool stateValid(u32 index) const { return state_.valid[index]; }
    void setLocal(u32 index, u64 time);
    u64 doid() const { return doid_; }

private:
    // One write in flight.
    struct WriteInfo final : public PixAvManClientTbufChainUser
    {
        // The time is kept until the answer arrives, because the same value stands in the file's
        // header and becomes the replicated time on success.
        WriteInfo(SwobLargeDaspManImpl* owner, u32 code, double time) : owner(owner), code(code), time(time) {}
        void onAvManClientTbufChainUserResult(PixRequest*, PoTbufChain* chain) override
        {
            TbufChainDelete(chain, TBUF_HERE);
            // onWritten deletes this object, so it has to be the last statement.
            owner->onWritten(this, true);
        }
        void onAvManClientTbufChainUserPartialResult(PixRequest*, PoTbufChain* chain) override
        {
            TbufChainDelete(chain, TBUF_HERE);
        }
        void onAvManClientTbufChainUserError(PixRequest*, const WChar* text) override
        {
            ZLOG(sLog, 3, u"%llu SSSwobLargeDaspMan error writing code %u: %s\n",
                 static_cast<unsigned long long>(owner->doid_), code, text != nullptr ? text : u"");
            owner->onWritten(this, false);
        }

        SwobLargeDaspManImpl* owner;
        u32 code;
        double time;
        PixRequest* request = nullptr;
    };

    void reset();
    void startOperating();
    void stopOperating();
    void dispatch();
    void sendPending();
    void onLargeDaspTimeChanged(u32 index);
    bool canSendLargeDaspTime(u32) { return true; }
    void tryFireNRR();
    // True while a read is running or a retry timer is waiting; either one holds back further
    // fetches. Writes do not count.
    bool busy() const { return request_ != nullptr || file_ != nullptr || retryEvent_ != EventIdNull; }
    std::u16string path(u32 code) const;
    void loaded(PoTbufChain* chain);
    void scheduleRetry(double delay);
    PiEventQueue* eventQueue() { return static_cast<PiEventQueue*>(contentVp_->eventQueue()); }
    void onWritten(WriteInfo* info, bool ok);

    // What step() reads comes first, within the object's first cache lines: a world steps many
    // managers in turn, each cold by then.
    ContentVp1* contentVp_;
    u32 diraType_ = 0;
    u32 fetching_ = NoIndex;
    PixRequest* request_ = nullptr;
    PiTfsFile* file_ = nullptr;
    unsigned retryEvent_ = EventIdNull;
    LargeDaspState state_;
    PixSwobLargeDaspManUser* user_ = nullptr;
    PoxAvManClientFactory* factory_ = nullptr;
    PiTimeClock* clock_ = nullptr;
    u32 prefix_ = 0;
    u64 doid_ = 0;
    int runMode_ = RunModeFrozen;
    std::array<bool, SwobLargeDaspCount> use_{};
    // Set when an index needs its file and cleared when the user releases the data. It stays set
    // through a failed fetch, so the retry finds the index again.
    std::array<bool, SwobLargeDaspCount> reload_{};
    // The time in the file last fetched or written, as a bit pattern. A fetch is wanted when it
    // differs from state_.time.
    std::array<u64, SwobLargeDaspCount> loadedTime_{};
    // Data bytes without the header, whereas loadedChain_ holds the whole file with it.
    std::array<u32, SwobLargeDaspCount> loadedSize_{};
    std::array<PoTbufChain*, SwobLargeDaspCount> loadedChain_{};
    double retryMultiplier_ = 1.0;
    bool useFileCache_ = false;
    std::vector<WriteInfo*> writes_;
    LargeDaspEditable editable_;
};

// --- Lifecycle ---------------------------------------------------------------------------------

void SwobLargeDaspManImpl::reset()
{
    retryMultiplier_ = 1.0;
    fetching_ = NoIndex;
    request_ = nullptr;
    file_ = nullptr;
    for (PoTbufChain*& chain : loadedChain_) {
        TbufChainDelete(chain, TBUF_HERE);
        chain = nullptr;
    }
    loadedSize_.fill(0);
    loadedTime_.fill(0);
    use_.fill(false);
    reload_.fill(false);
    state_.clear();
    user_ = nullptr;
    prefix_ = 0;
    diraType_ = 0;
    useFileCache_ = false;
}

void SwobLargeDaspManImpl::setRunMode(int mode)
{
    FidInnerScope inside(this);
    // Setting the same mode again does nothing, so starting and stopping are not repeated. Changes
    // that neither enter nor leave RunModeOperating are simply recorded.
    if (mode == runMode_)
        return;
    const int old = runMode_;
    runMode_ = mode;
    if (mode == RunModeOperating)
        startOperating();
    else if (old == RunModeOperating)
        stopOperating();
}

void SwobLargeDaspManImpl::startOperating()
{
    contentVp_->setRunMode(RunModeOperating);
    PixEnvironment* env = contentVp_->environment();
    // Without an environment the factory stays null: fetches then end in the error path and writes
    // are dropped.
    factory_ = env != nullptr ? GetAvManClientFactory(env) : nullptr;
    clock_ = contentVp_->clusterTimeClock();
    retryEvent_ = EventIdNull;
}

void SwobLargeDaspManImpl::stopOperating()
{
    if (request_ != nullptr) {
        request_->cancelRequest();
        request_ = nullptr;
    }
    if (file_ != nullptr) {
        file_->releaseTfsFile();
        file_ = nullptr;
    }
    if (retryEvent_ != EventIdNull) {
        if (PiEventQueue* queue = eventQueue())
            queue->removeEvent(retryEvent_);
        retryEvent_ = EventIdNull;
    }
    for (WriteInfo* w : writes_) {
        // The request is cancelled before its WriteInfo is deleted, because the request calls back
        // into it.
        w->request->cancelRequest();
        delete w;
    }
    writes_.clear();
    for (u32 i = 0; i < SwobLargeDaspCount; ++i) {
        TbufChainDelete(loadedChain_[i], TBUF_HERE);
        loadedChain_[i] = nullptr;
        loadedSize_[i] = 0;
    }
    fetching_ = NoIndex;
    // Comes last, since the event queue used above is taken from contentVp_.
    contentVp_->setRunMode(RunModeReboot);
}

// --- Records -----------------------------------------------------------------------------------

void SwobLargeDaspManImpl::receiveDasp(const SwobLargeDaspManDasp& record)
{
    FidInnerScope inside(this);
    // The record is applied in every run mode; when not operating, its notify flag stays set for a
    // later dispatch.
    state_.apply(record);
    if (runMode_ == RunModeOperating)
        dispatch();
    else
        ZLOG(sLog, 3, u"SwobLargeDaspMan::receiveDasp got dasp when object was not RunModeOperating doid %llu\n",
             static_cast<unsigned long long>(doid_));
}

// Turns notify flags into fetches. Several times received for one index before a dispatch collapse
// into one notice that uses the latest time.
void SwobLargeDaspManImpl::dispatch()
{
    if (!state_.changed)
        return;
    for (u32 i = 0; i < SwobLargeDaspCount; ++i) {
        if (state_.notify[i]) {
            state_.notify[i] = false;
            onLargeDaspTimeChanged(i);
        }
    }
    state_.changed = false;
}

// The way in for times that arise here: an edited value, a finished write or the time found in a
// loaded file. When operating, the change is handled at once; otherwise it waits in the notify
// flag like a received record.
void SwobLargeDaspManImpl::setLocal(u32 index, u64 time)
{
    state_.time[index] = time;
    state_.pendingSend = true;
    state_.send[index] = true;
    state_.valid[index] = true;
    if (runMode_ == RunModeOperating) {
        onLargeDaspTimeChanged(index);
        contentVp_->ownDiraOperation(true, true);
    } else {
        state_.changed = true;
        state_.notify[index] = true;
    }
}

void SwobLargeDaspManImpl::sendPending()
{
    if (!state_.pendingSend)
        return;
    PiDobDaspSink* sink = contentVp_->daspSender();
    bool left = false;
    for (u32 i = 0; i < SwobLargeDaspCount; ++i) {
        if (!state_.send[i])
            continue;
        // Without a sink the send flag and pendingSend stay set, so the next step tries again.
        if (sink == nullptr || !canSendLargeDaspTime(i)) {
            left = true;
            continue;
        }
        SwobLargeDaspManDasp record{};
        // With prefix 3 and index 0 the code is 0x300 + SwobLargeDaspFirstCode.
        record.code = prefix_ + SwobLargeDaspFirstCode + i;
        record.largeDaspTime = state_.time[i];
        if (PoTbuf* tbuf = SwobLargeDaspManDaspMarshal(record))
            if (!sink->takeDasp(tbuf, 0, tbuf->length()))
                tbuf->deleteMe(TBUF_HERE);
        state_.send[i] = false;
    }
    if (!left)
        state_.pendingSend = false;
}

int SwobLargeDaspManImpl::step()
{
    FidInnerScope inside(this);
    dispatch();
    // On an object with another diraType_ the send flags just stay set.
    if (diraType_ == 1)
        sendPending();
    return busy() ? 1 : 0;
}

// --- Fetching ----------------------------------------------------------------------------------

std::u16string SwobLargeDaspManImpl::path(u32 code) const
{
    // The longest result is 63 characters (20 digits for the doid, 10 for each 32-bit number),
    // well within the buffer. Reads and writes both use this name and so meet at the same file.
    // The prefix appears already shifted: 3 is printed as 768.
    char text[192];
    std::snprintf(text, sizeof text, "/usr/%llu/public/largedasp%u-%u", static_cast<unsigned long long>(doid_),
                  prefix_, code);
    return Widen(text);
}

void SwobLargeDaspManImpl::onLargeDaspTimeChanged(u32 index)
{
    ZLOG(sLog, 5, u"%llu SSSwobLargeDaspMan::warehouseDigestLargeDaspTime (ix %d)",
         static_cast<unsigned long long>(doid_), int(index));
    // The index is already waiting for its file or has data not yet released, so no second fetch
    // is asked for.
    if (reload_[index])
        return;
    // Before any load loadedTime_ is 0, so a time of 0 fetches nothing and the first nonzero time
    // starts a fetch.
    if (state_.time[index] != loadedTime_[index]) {
        reload_[index] = true;
        tryFireNRR();
    }
}

void SwobLargeDaspManImpl::tryFireNRR()
{
    // One fetch at a time. Other marked indices wait until a release or the retry timer calls this
    // again; the lowest marked index goes first.
    if (busy())
        return;
    u32 index = 0;
    while (index < SwobLargeDaspCount && !reload_[index])
        ++index;
    if (index == SwobLargeDaspCount)
        return;
    const std::u16string name = path(index + SwobLargeDaspFirstCode);
    // Set before the request starts, because the result handlers discard whatever arrives while
    // fetching_ is NoIndex.
    fetching_ = index;
    PixEnvironment* env = contentVp_->environment();
    void* fileSystem = env != nullptr ? env->variable(FileSystemResourcesEnvName) : nullptr;
    if (useFileCache_ && contentVp_->viewer() != nullptr &&
        EnvIntegerVariable(env, GetStringId(u"enableLargeDaspCache"), 1) == 1 && fileSystem != nullptr) {
        ZLOG(sLog, 5, u"%llu SSSwobLargeDaspMan::tryFireNRR( %s ) start tfs req",
             static_cast<unsigned long long>(doid_), name.c_str());
        PiTfsFile* file = static_cast<PiTfsFileSystem*>(fileSystem)->newFile(TBUF_HERE);
        // Stored before the read starts, so that a completion is recognised by its file.
        file_ = file;
        file->setFileUser(this);
        file->setName(name.c_str());
        file->setCacheTimeout(-1.0);
        file->setAuthDoid(doid_);
        // Asks for the whole file from offset 0, as the digest can be checked only over all of it.
        file->newReadRequest(TfsReadModeAtomic, 0, TfsReadLengthInfinity)->startRequest();
        return;
    }
    ZLOG(sLog, 5, u"%llu SSSwobLargeDaspMan::tryFireNRR( %s ) start avman req",
         static_cast<unsigned long long>(doid_), name.c_str());
    if (factory_ == nullptr) {
        // The null request equals the null request_, so the handler accepts it as the current one,
        // clears fetching_ and schedules a retry as for any failed request.
        onAvManClientTbufChainUserError(nullptr, u"no request factory");
        return;
    }
    PixAvManClient* client = factory_->newAvManClient(TBUF_HERE);
    client->setAuthDoid(doid_);
    if (factory_->defaultAuthDoid() == 1)
        client->setAvManDoid(doid_);
    client->setTbufChainUser(this);
    client->setCommand(name.c_str());
    // Stored before startRequest(), so that an answer given during that call passes the comparison
    // in the result handler.
    request_ = client->avManClientRequest();
    request_->startRequest();
}

void SwobLargeDaspManImpl::onAvManClientTbufChainUserResult(PixRequest* request, PoTbufChain* chain)
{
    FidInnerScope inside(this);
    // An answer to anything but the current request is dropped, and its chain deleted because it
    // belongs to the receiver.
    if (request != request_ || fetching_ == NoIndex) {
        TbufChainDelete(chain, TBUF_HERE);
        return;
    }
    // Cleared before loaded(), whose user callback may release the data at once; the next fetch
    // can start from there only if busy() is false.
    request_ = nullptr;
    loaded(chain);
}

void SwobLargeDaspManImpl::onReadComplete(PiTfsFile* file, u32, PoTbufChain* data)
{
    FidInnerScope inside(this);
    if (file != file_ || fetching_ == NoIndex) {
        TbufChainDelete(data, TBUF_HERE);
        return;
    }
    ZLOG(sLog, 5, u"%llu SSSwobLargeDaspMan::onReadComplete successful tfs fetch of %s",
         static_cast<unsigned long long>(doid_), file->fileName() != nullptr ? file->fileName() : u"");
    file_ = nullptr;
    loaded(data);
}

// Takes ownership of the chain, stores it for the index being fetched and either hands it to the
// user or discards it for another try.
void SwobLargeDaspManImpl::loaded(PoTbufChain* chain)
{
    const u32 index = fetching_;
    fetching_ = NoIndex;
    TbufChainDelete(loadedChain_[index], TBUF_HERE);
    loadedChain_[index] = chain;
    // Any completed transfer ends the growing delays, even one whose digest then fails.
    retryMultiplier_ = 1.0;
    const u32 length = TbufChainLength(chain);
    std::vector<u8> file(length);
    if (length > 0)
        chain->copyChainData(0, file.data(), length);
    u64 timeBits = 0;
    // A file shorter than its header counts as a digest mismatch.
    const bool verified = SwobLargeDaspFileVerifies(file.data(), file.size(), &timeBits);
    // A 1000-byte file holds 976 bytes of data; one shorter than the header counts as 0.
    loadedSize_[index] = length >= SwobLargeDaspHeaderSize ? length - u32(SwobLargeDaspHeaderSize) : 0;
    if (length >= SwobLargeDaspHeaderSize) {
        // Must precede setLocal(), which compares the new time with loadedTime_; being equal, the
        // time taken from the file starts no further fetch.
        loadedTime_[index] = timeBits;
        if (diraType_ == 1 && timeBits != state_.time[index])
            setLocal(index, timeBits);
    }
    const u32 code = index + SwobLargeDaspFirstCode;
    if (verified) {
        ZLOG(sLog, 5, u"%llu, SSSwobLargeDaspMan receiveLargeDasp() on 0x%x code %d\n",
             static_cast<unsigned long long>(doid_), static_cast<u32>(reinterpret_cast<uintptr_t>(user_)), int(code));
        // The user may call releaseLargeDasp from within this call and so free the chain, which is
        // why nothing is read from it afterwards.
        if (user_ != nullptr)
            user_->receiveLargeDasp(this, code);
        return;
    }
    int chunks = 1;
    for (PoTbuf* t = chain != nullptr ? chain->head() : nullptr; t != nullptr; t = t->next())
        ++chunks;
    ZLOG(sLog, 3,
         u"%llu SSSwobLargeDaspMan (index %d) digest mismatch user 0x%x code %d loadedFileSize:%d in %d tbufChunks.  I "
         u"will reload it.",
         static_cast<unsigned long long>(doid_), int(index), static_cast<u32>(reinterpret_cast<uintptr_t>(user_)),
         int(code), int(loadedSize_[index]), chunks);
    // With the chain gone copyLargeDasp answers false instead of handing out unverified data.
    // reload_ stays set, so the timer fetches the index again.
    TbufChainDelete(loadedChain_[index], TBUF_HERE);
    loadedChain_[index] = nullptr;
    loadedSize_[index] = 0;
    scheduleRetry(SwobLargeDaspRetrySeconds);
}

void SwobLargeDaspManImpl::onAvManClientTbufChainUserError(PixRequest* request, const WChar* text)
{
    FidInnerScope inside(this);
    // A late error from a request that is no longer current must not disturb the running one.
    if (request != request_)
        return;
    request_ = nullptr;
    const u32 index = fetching_;
    fetching_ = NoIndex;
    const std::u16string name = index != NoIndex ? path(index + SwobLargeDaspFirstCode) : std::u16string();
    ZLOG(sLog, 3, u"%llu SSSwobLargeDaspMan error reading file %s: %s\n", static_cast<unsigned long long>(doid_),
         name.c_str(), text != nullptr ? text : u"");
    // The delay uses the multiplier before it grows: the first failure waits the base time, the
    // second the base times SwobLargeDaspRetryGrowth, and so on up to the maximum multiplier.
    scheduleRetry(SwobLargeDaspRetrySeconds * retryMultiplier_);
    retryMultiplier_ *= SwobLargeDaspRetryGrowth;
    if (retryMultiplier_ > SwobLargeDaspRetryMaxMultiplier)
        retryMultiplier_ = SwobLargeDaspRetryMaxMultiplier;
}

void SwobLargeDaspManImpl::onReadError(PiTfsFile* file, u32 offset, TfsResult, const WChar* details)
{
    FidInnerScope inside(this);
    if (file != file_)
        return;
    file_ = nullptr;
    ZLOG(sLog, 3, u"%llu SSSwobLargeDaspMan::onReadError (%s) offset %d, error %s",
         static_cast<unsigned long long>(doid_), file->fileName() != nullptr ? file->fileName() : u"", int(offset),
         details != nullptr ? details : u"");
    fetching_ = NoIndex;
}

void SwobLargeDaspManImpl::scheduleRetry(double delay)
{
    PiEventQueue* queue = eventQueue();
    // Without a queue retryEvent_ stays null, so busy() is false and the next time change or
    // release can still start a fetch.
    if (queue == nullptr)
        return;
    retryEvent_ = queue->addEventWithDelay(this, delay);
}

void SwobLargeDaspManImpl::onEvent(unsigned)
{
    FidInnerScope inside(this);
    // The timer has fired and its id is spent. It must be cleared first, or busy() would stop
    // tryFireNRR.
    retryEvent_ = EventIdNull;
    tryFireNRR();
}

// --- The loaded data ---------------------------------------------------------------------------

bool SwobLargeDaspManImpl::copyLargeDasp(u32 code, u32 offset, void* destination, u32 length)
{
    FidInnerScope inside(this);
    if (!IsLargeDaspCode(code))
        return false;
    const u32 i = code - SwobLargeDaspFirstCode;
    // The offset is tested first, so the subtraction cannot wrap, as a sum of offset and length
    // could. With 100 bytes loaded, offset 40 allows length 60 but not 61.
    if (loadedChain_[i] == nullptr || offset > loadedSize_[i] || length > loadedSize_[i] - offset)
        return false;
    // Offsets count from the data, so 0 reads byte 24 of the chain. A zero length succeeds without
    // touching the destination.
    if (length > 0)
        loadedChain_[i]->copyChainData(u32(SwobLargeDaspHeaderSize) + offset, destination, length);
    return true;
}

// The user calls this when done with the data. loadedTime_ is kept, so the same time arriving
// again does not fetch the file once more, and the next marked index gets its turn.
void SwobLargeDaspManImpl::releaseLargeDasp(u32 code)
{
    FidInnerScope inside(this);
    if (!IsLargeDaspCode(code))
        return;
    const u32 i = code - SwobLargeDaspFirstCode;
    TbufChainDelete(loadedChain_[i], TBUF_HERE);
    loadedChain_[i] = nullptr;
    loadedSize_[i] = 0;
    reload_[i] = false;
    tryFireNRR();
}

// --- Writing -----------------------------------------------------------------------------------

void SwobLargeDaspManImpl::writeLargeDasp(u32 code, const void* data, u32 length)
{
    FidInnerScope inside(this);
    // Factory and clock are obtained in startOperating, so a write before the first start is
    // dropped without notice.
    if (!IsLargeDaspCode(code) || factory_ == nullptr || clock_ == nullptr)
        return;
    auto* info = new WriteInfo(this, code, clock_->time());
    // The header carries exactly info->time, so readers who see that time replicated can match it
    // with the file.
    const std::vector<u8> file = MakeSwobLargeDaspFile(info->time, static_cast<const u8*>(data), length);
    PoTbufChain* body = SwobLargeDaspFileChain(file);
    const std::u16string name = path(code);
    PixAvManClient* client = factory_->newAvManClient(TBUF_HERE);
    client->setAuthDoid(doid_);
    client->setAvManDoid(doid_);
    // The answer goes to the WriteInfo and not to this object, which lets several writes overlap
    // with each other and with a read.
    client->setTbufChainUser(info);
    client->setCommand(name.c_str());
    client->setMethod(2);
    client->setTbufChain(body);
    info->request = client->avManClientRequest();
    // Listed before the start, so that onWritten and stopOperating can find it. The info may be
    // deleted once its answer arrives, so nothing reads it after startRequest().
    writes_.push_back(info);
    info->request->startRequest();
}

void SwobLargeDaspManImpl::onWritten(WriteInfo* info, bool ok)
{
    FidInnerScope inside(this);
    for (auto it = writes_.begin(); it != writes_.end(); ++it) {
        if (*it == info) {
            writes_.erase(it);
            break;
        }
    }
    // A failed write leaves the replicated time as it was, so no reader is sent after a file that
    // was not stored.
    if (ok) {
        const u32 i = info->code - SwobLargeDaspFirstCode;
        // Set before setLocal(), so this object does not fetch the file it has just written.
        loadedTime_[i] = DoubleBits(info->time);
        setLocal(i, loadedTime_[i]);
    }
    // The WriteInfo ends here on both outcomes; its callers return straight afterwards.
    delete info;
}

// --- The editable face -------------------------------------------------------------------------

LargeDaspEditable::LargeDaspEditable(SwobLargeDaspManImpl* owner) : owner_(owner)
{
    for (u32 i = 0; i < SwobLargeDaspCount; ++i) {
        keys_[i] = u"largeDaspTime" + Widen(std::to_string(i).c_str());
        labels_[i] = u"Time I think my large dasp file was updated." + Widen(std::to_string(i).c_str());
        descs_[i].type = EdpropTypeDoid;
        // The pointers are taken once the strings hold their final text in their final place.
        descs_[i].editableId = keys_[i].c_str();
        descs_[i].name = labels_[i].c_str();
        descs_[i].category = u"SwobLargeDaspMan";
    }
}

WChar* LargeDaspEditable::kindText(WChar* buffer)
{
    const std::u16string text = u"SwobLargeDaspMan";
    // The caller's buffer needs room for 17 characters, the terminator included.
    std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(WChar));
    return buffer;
}

u64 LargeDaspEditable::doid()
{
    return owner_->doid();
}

RunMode LargeDaspEditable::runMode()
{
    return static_cast<RunMode>(owner_->runMode());
}

bool LargeDaspEditable::getEdpropValue(u32 index, EdpropValue* out)
{
    if (index >= SwobLargeDaspCount)
        return false;
    out->type = EdpropTypeDoid;
    // The doid field carries the raw bits of the time, so 1.0 shows as 0x3FF0000000000000.
    out->doid = owner_->stateTime(index);
    return true;
}

EdpropSetResult LargeDaspEditable::setEdpropValue(u32 index, const EdpropValue& value)
{
    if (index >= SwobLargeDaspCount || value.type != EdpropTypeDoid)
        return EdpropSetResultUnusableValue;
    // Zero for an index that has no time yet is accepted without effect; otherwise a reset would
    // announce a time for every unused index.
    if (value.doid == 0 && !owner_->stateValid(index))
        return EdpropSetResultOk;
    owner_->setLocal(index, value.doid);
    return EdpropSetResultOk;
}

void LargeDaspEditable::resetToDefaults(EdpropPosOrDel*)
{
    // Goes through setEdpropValue, so an index with a valid time gets 0 as a local change that is
    // marked for sending, and the others stay untouched.
    for (u32 i = 0; i < SwobLargeDaspCount; ++i) {
        EdpropValue v;
        defaultEdpropValue(i, &v);
        setEdpropValue(i, v);
    }
}

bool LargeDaspEditable::defaultEdpropValue(u32 index, EdpropValue* out)
{
    if (index >= SwobLargeDaspCount)
        return false;
    out->type = EdpropTypeDoid;
    out->doid = 0;
    return true;
}

}  // namespace

PixSwobLargeDaspMan* NewSwobLargeDaspMan()
{
    return new SwobLargeDaspManImpl();
}
