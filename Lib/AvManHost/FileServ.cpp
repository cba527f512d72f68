#include "AvManHost/FileServ.h"

#include "AvManHost/FileServPath.h"

#include "AvMan/PixAvManSession.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "DobCluster/PixDobClusterAddrValidator.h"
#include "EventApi/PiEventQueue.h"
#include "Fact/PoxFactMan.h"
#include "Html/PoxHtmlPageBuilder.h"
#include "Http/HttpText.h"
#include "HttpQuery/PixStringMap.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "LogApi/Log.h"
#include "Rnd/LxRandom.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbufChain.h"
#include "TimeApi/TimeClock.h"
#include "TfsApi/PiTfsFileSystem.h"
#include "ZamtaCore/KeyedIdHash.h"

#include <algorithm>
#include <deque>
#include <list>
#include <map>
#include <unordered_map>
#include <memory>
#include <string>
#include <utility>

namespace {

LogFacilityHandle sLog(u"FileServ");

using Text = std::u16string;

Text Number(u64 n)
{
    Text out;
    do {
        out.insert(out.begin(), static_cast<char16_t>(u'0' + n % 10));
        n /= 10;
    } while (n);
    return out;
}

PoTbufChain* WideChain(const Text& text)
{
    return HttpChainFromBytes(text.data(), text.size() * sizeof(char16_t));
}

class FileServ;

// Most orphan rate facts kept, and how long one waits for its session.
constexpr size_t OrphanRateFactMax = 256;
constexpr double OrphanRateFactLife = 10.0;
// Bytes handed to the sink at once within a tick.
constexpr size_t DribblePieceMax = 65536;
// A dribble read holds at most two buffers of the file: the one going out and the next.
constexpr u64 DribbleBufferSize = 65536;
constexpr size_t DribbleBuffersMax = 2;

class FileServSession final : public PiTfsFileUser,
                              public PixTfsDirUser,
                              public PixDobHomeRequester,
                              public PiEventHandler
{
public:
    FileServSession(FileServ* owner, u64 authDoid, FileServPlan plan, Text localName, PiTfsFileSystem* tfs,
                    PoTbufChain* body, PixAvManRequester* resultUser)
        : owner_(owner), authDoid_(authDoid), plan_(std::move(plan)), localName_(std::move(localName)), tfs_(tfs),
          body_(body), resultUser_(resultUser), key_(resultUser)
    {
    }
    ~FileServSession()
    {
        if (tickEvent_ != EventIdNull && queue_)
            queue_->removeEvent(tickEvent_);
        if (homeRequest_)
            homeRequest_->cancelRequest();
        if (file_)
            file_->releaseTfsFile();
        if (dirRequest_)
            dirRequest_->cancelRequest();
        TbufChainDelete(body_, TBUF_HERE);
        TbufChainDelete(data_, TBUF_HERE);
    }

    // Finds the owner's home first when the path is a user folder.
    void go();
    void onDobHomeResult(PixTaskRequest*, u64 doid, u64 homeHostAddr) override;
    void onDobHomeError(PixTaskRequest*, u64 doid, const WChar* text) override;
    // Drops the result user: no answer goes out after a cancel. False while the session is inside
    // a call to its result user: it ends itself when that call returns.
    bool cancel()
    {
        resultUser_ = nullptr;
        return !busy_;
    }
    PixAvManRequester* key() const { return key_; }
    // The root prefixed to the path, taken off names the file system gives back.
    void setRoot(const Text& root) { root_ = root; }
    u64 authDoid() const { return authDoid_; }
    u64 requestId() const { return plan_.requestId; }
    const Text& path() const { return plan_.path; }
    // Rate of a dribble read from the next tick on.
    void setRate(u64 rate);

    // PiEventHandler: a rate tick.
    void onEvent(unsigned id) override;
    Name name() override { return Name(u"FileServSession"); }

    // PiTfsFileUser
    void onReadComplete(PiTfsFile*, u32, PoTbufChain* data) override;
    void onReadError(PiTfsFile*, u32, TfsResult, const WChar* details) override;
    void onEndOfFile(PiTfsFile*) override;
    void onWriteComplete(PiTfsFile*) override;
    void onWriteError(PiTfsFile*, u32, TfsResult, const WChar* details) override;
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}

    // PixTfsDirUser
    void onTfsStatComplete(PixTfsStatRequest*, TfsStatBuf stat) override;
    void onTfsStatError(PixTfsStatRequest*, TfsStatErrorCode, const WChar* details) override;
    void onTfsDirListPartial(PixTfsDirListRequest*, const TfsDirectoryEntry* entries, u32 count) override;
    void onTfsDirListError(PixTfsDirListRequest*, const WChar* details) override;
    void onTfsDirOpComplete(PixTfsDirOpRequest*, const WChar* name) override;
    void onTfsDirOpError(PixTfsDirOpRequest*, const WChar* details) override;

private:
    void answer(PoTbufChain* chain, int type);
    void answerText(const Text& text) { answer(WideChain(text), AvManResultText); }
    void fail(const Text& text);
    void startFile();
    void startStat();
    void openFile();
    void startOperation();
    void sendDribble();
    void readNextDribbleBuffer();

    FileServ* owner_;
    u64 authDoid_;
    FileServPlan plan_;
    Text localName_;
    Text root_;
    PiTfsFileSystem* tfs_;
    PoTbufChain* body_;
    PixAvManRequester* resultUser_;
    PixAvManRequester* key_;
    bool busy_ = false;
    PiTfsFile* file_ = nullptr;
    PixRequest* dirRequest_ = nullptr;
    PixTaskRequest* homeRequest_ = nullptr;
    // A dribble read: the bytes read, how far they have gone out, the bytes announced and still
    // to send, and the rate state.
    PiEventQueue* queue_ = nullptr;
    std::deque<std::string> buffers_;
    size_t sent_ = 0;  // of the first buffer
    u64 remaining_ = 0;
    u64 readOffset_ = 0;
    u64 unread_ = 0;
    bool reading_ = false;
    bool ticking_ = false;
    u64 tickBytes_ = 0;
    double interval_ = 0.1;
    u64 budget_ = 0;
    unsigned tickEvent_ = EventIdNull;
    PoTbufChain* data_ = nullptr;
    bool sentPartial_ = false;
    Text listing_;
};

class FileServ final : public PoxFileServ, public PixFactSink
{
public:
    void setName(const WChar* name) override { name_ = name ? name : u""; }
    void setUsrRoot(const WChar* root) override { usrRoot_ = root ? root : u""; }
    void setResourcesRoot(const WChar* root) override { resourcesRoot_ = root ? root : u""; }
    void setLocalTfs(PiTfsFileSystem* tfs) override { localTfs_ = tfs; }
    void setUserTfs(PiTfsFileSystem* tfs) override { userTfs_ = tfs; }
    void setCacheTimeout(double seconds) override { cacheTimeout_ = seconds; }
    void setAvMan(PoxAvMan* host) override { host_ = host; }
    void setForwardTfs(PiTfsFileSystem* tfs) override { forwardTfs_ = tfs; }
    void setDobHomeService(PixDobHomeService* service) override { homes_ = service; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setFactSource(PoxFactMan* facts) override
    {
        facts_ = facts;
        if (facts)
            facts->addFactHandler(u"downloadrate", this);
    }
    void setClusterValidator(PixDobClusterAddrValidator* validator) override { validator_ = validator; }
    void onRateFact(u64 srcHostAddr, PoxHttpQuery* query) override;
    int numOrphanRateFacts() override { return static_cast<int>(orphans_.size()); }
    size_t mostDribbleBuffersHeld() override { return mostBuffers_; }
    void noteDribbleBuffers(size_t n) { mostBuffers_ = std::max(mostBuffers_, n); }
    void onFact(const WChar*, u64 srcHostAddr, const WChar*, PoxHttpQuery* query) override
    {
        onRateFact(srcHostAddr, query);
    }
    void setRunMode(int mode) override;
    int runMode() override { return runMode_; }
    int numSessions() override { return static_cast<int>(sessions_.size()); }
    void deleteMe() override
    {
        sessions_.clear();
        byDoid_.clear();
        delete this;
    }

    void startAvManRequest(u64 authDoid, int method, const WChar* command, PixStringMap* query, PoTbufChain* body,
                           PixAvManRequester* resultUser) override;
    void cancelAvManRequest(PixAvManRequester* resultUser) override;

    // Ends the session (after its final answer).
    void finish(FileServSession* session);
    const Text& name() const { return name_; }
    double cacheTimeout() const { return cacheTimeout_; }
    PixDobHomeService* homes() const { return homes_; }
    PiEventQueue* queue() const { return queue_; }
    PoxAvMan* host() const { return host_; }
    PiTfsFileSystem* forwardTfs() const { return forwardTfs_; }

private:
    Text name_;
    Text usrRoot_;
    Text resourcesRoot_;
    PiTfsFileSystem* localTfs_ = nullptr;
    PiTfsFileSystem* userTfs_ = nullptr;
    double cacheTimeout_ = -1.0;
    PoxAvMan* host_ = nullptr;
    PiTfsFileSystem* forwardTfs_ = nullptr;
    PixDobHomeService* homes_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PoxFactMan* facts_ = nullptr;
    PixDobClusterAddrValidator* validator_ = nullptr;
    struct OrphanRateFact
    {
        u64 requestId;
        u64 authDoid;
        u64 rate;
        double expiry;
    };
    std::list<OrphanRateFact> orphans_;
    double now() const { return queue_ ? queue_->timeClock()->time() : 0.0; }
    void applyOrphans(FileServSession* session);
    int runMode_ = 1;
    std::map<PixAvManRequester*, std::unique_ptr<FileServSession>> sessions_;
    // The running sessions of each authDoid.
    using DoidTable = std::unordered_map<u64, std::vector<FileServSession*>, KeyedIdHasher>;
    DoidTable byDoid_ = DoidTable(512);
    void forget(std::map<PixAvManRequester*, std::unique_ptr<FileServSession>>::iterator it);
    size_t mostBuffers_ = 0;
};

void FileServ::setRunMode(int mode)
{
    if (mode == runMode_)
        return;
    runMode_ = mode;
    if (mode == 3) {
        if (host_) {
            host_->setAvManSessionFactory(u"", static_cast<PixAvManRequestHandler*>(this));
            host_->setDoidRootOnly(u"", false);
            host_->setAllowDoidNull(u"", true);
            host_->setHideTopLevelPage(u"", false);
            // Servers reach it, and it changes files.
            host_->setLocalOnly(u"", false);
            host_->setStateChanging(u"", true);
        }
        return;
    }
    sessions_.clear();
    byDoid_.clear();
    usrRoot_.clear();
    resourcesRoot_.clear();
    localTfs_ = userTfs_ = forwardTfs_ = nullptr;
    host_ = nullptr;
    homes_ = nullptr;
    queue_ = nullptr;
    facts_ = nullptr;
    validator_ = nullptr;
    orphans_.clear();
    cacheTimeout_ = -1.0;
}

void FileServ::startAvManRequest(u64 authDoid, int method, const WChar* command, PixStringMap* query,
                                 PoTbufChain* body, PixAvManRequester* resultUser)
{
    FileServPlan plan;
    const auto lookup = [query](const WChar* key) -> const WChar* { return query ? query->value(key) : nullptr; };
    if (!FileServReadRequest(authDoid, method, command, lookup, &plan)) {
        if (plan.error == FileServInvalidPath)
            ZLOG(sLog, 4, u"tag=63aa2536 FileServ::checkPathValidity: error, invalid path \"%s\", .. is not allowed\n",
                 plan.path.c_str());
        else if (!plan.reason.empty())
            ZLOG(sLog, 4, u"%s: %s\n", name_.c_str(), HttpFromUtf8(plan.reason).c_str());
        TbufChainDelete(body, TBUF_HERE);
        resultUser->onAvManRequestError(plan.error.c_str(), -1, 0);
        return;
    }
    const bool usr = plan.path.rfind(u"/usr/", 0) == 0;
    PiTfsFileSystem* tfs = usr ? userTfs_ : localTfs_;
    const Text& root = plan.root == FileServRoot::Resources ? resourcesRoot_ : usrRoot_;
    if (!tfs) {
        TbufChainDelete(body, TBUF_HERE);
        resultUser->onAvManRequestError(u"unable to fulfill request", -1, 0);
        return;
    }
    Text localName = root + plan.path;
    auto session = std::make_unique<FileServSession>(this, authDoid, std::move(plan), std::move(localName), tfs, body,
                                                     resultUser);
    FileServSession* s = session.get();
    s->setRoot(root);
    sessions_[resultUser] = std::move(session);
    byDoid_[authDoid].push_back(s);
    ZLOG(sLog, 6, u"FileServ: %s added for doid %lld, %d active requests\n", s->path().c_str(),
         static_cast<long long>(authDoid), static_cast<int>(sessions_.size()));
    applyOrphans(s);
    s->go();
}

void FileServ::finish(FileServSession* session)
{
    auto it = sessions_.find(session->key());
    if (it == sessions_.end() || it->second.get() != session)
        return;
    ZLOG(sLog, 6, u"FileServQ: removed %s for doid %lld, %d active requests\n", session->path().c_str(),
         static_cast<long long>(session->authDoid()), static_cast<int>(sessions_.size() - 1));
    forget(it);
}

void FileServ::forget(std::map<PixAvManRequester*, std::unique_ptr<FileServSession>>::iterator it)
{
    auto list = byDoid_.find(it->second->authDoid());
    if (list != byDoid_.end()) {
        std::erase(list->second, it->second.get());
        if (list->second.empty())
            byDoid_.erase(list);
    }
    sessions_.erase(it);
}

void FileServ::applyOrphans(FileServSession* session)
{
    const double t = now();
    for (auto it = orphans_.begin(); it != orphans_.end();) {
        if (it->expiry < t) {
            ZLOG(sLog, 6, u"FileServQ: removing stale orphan rate fact of %lld, requestId %lld orphan queue length = %d\n",
                 static_cast<long long>(it->authDoid), static_cast<long long>(it->requestId),
                 static_cast<int>(orphans_.size() - 1));
            it = orphans_.erase(it);
        } else if (it->requestId == session->requestId() && it->authDoid == session->authDoid()) {
            ZLOG(sLog, 6, u"FileServQ: applying orphan rate fact of %lld, requestId %lld orphan queue length = %d\n",
                 static_cast<long long>(it->authDoid), static_cast<long long>(it->requestId),
                 static_cast<int>(orphans_.size() - 1));
            session->setRate(it->rate);
            it = orphans_.erase(it);
        } else {
            ++it;
        }
    }
}

void FileServ::onRateFact(u64 srcHostAddr, PoxHttpQuery* query)
{
    const WChar* requestText = query ? query->value(u"requestid") : nullptr;
    const WChar* doidText = query ? query->value(u"authdoid") : nullptr;
    const WChar* rateText = query ? query->value(u"downloadrate") : nullptr;
    ZLOG(sLog, 6, u"FileServ::onFact Got rate limit fact \"%s\", %s, %s\n", requestText ? requestText : u"",
         doidText ? doidText : u"", rateText ? rateText : u"");
    // Only hosts of the cluster may change a download's rate.
    if (!validator_ || !validator_->isInternalToCluster(HostAddrInetAddr(srcHostAddr))) {
        ZLOG(sLog, 3, u"FileServ::onFact: ignoring a rate fact from %s, outside the cluster\n",
             HostAddrString(srcHostAddr, true));
        return;
    }
    const u64 requestId = FileServQueryNumber(requestText);
    const u64 authDoid = FileServQueryNumber(doidText);
    u64 rate = FileServQueryNumber(rateText);
    if (rate == 0) {
        ZLOG(sLog, 3, u"FileServ::onFact: ignoring a rate of 0 for requestId %lld\n", static_cast<long long>(requestId));
        return;
    }
    rate = std::min(rate, FileServRateMax);
    auto list = byDoid_.find(authDoid);
    for (FileServSession* session : list != byDoid_.end() ? list->second : std::vector<FileServSession*>{}) {
        if (session->requestId() == requestId) {
            ZLOG(sLog, 6, u"FileServ: setting rate to %lld for doid %lld file %s\n", static_cast<long long>(rate),
                 static_cast<long long>(authDoid), session->path().c_str());
            session->setRate(rate);
            return;
        }
    }
    const double t = now();
    orphans_.remove_if([t](const OrphanRateFact& o) { return o.expiry < t; });
    if (orphans_.size() >= OrphanRateFactMax)
        orphans_.pop_front();
    orphans_.push_back({requestId, authDoid, rate, t + OrphanRateFactLife});
    ZLOG(sLog, 6, u"Stored orphan fact for requestId %lld of downloadrate %lld, orphan queue length is %d\n",
         static_cast<long long>(requestId), static_cast<long long>(rate), static_cast<int>(orphans_.size()));
}

void FileServ::cancelAvManRequest(PixAvManRequester* resultUser)
{
    auto it = sessions_.find(resultUser);
    if (it == sessions_.end()) {
        ZLOG(sLog, 4, u"FileServ::onAvManRequestCancelled Did NOT find session for requester 0x%x\n",
             static_cast<u32>(reinterpret_cast<uintptr_t>(resultUser)));
        return;
    }
    if (it->second->cancel())
        forget(it);
}

void FileServSession::answer(PoTbufChain* chain, int type)
{
    PixAvManRequester* user = resultUser_;
    resultUser_ = nullptr;
    owner_->finish(this);
    if (user)
        user->onAvManResult(chain, type);
    else
        TbufChainDelete(chain, TBUF_HERE);
}

void FileServSession::fail(const Text& text)
{
    PixAvManRequester* user = resultUser_;
    resultUser_ = nullptr;
    const Text copy = text;
    owner_->finish(this);
    if (user)
        user->onAvManRequestError(copy.c_str(), -1, 0);
}

void FileServSession::go()
{
    if (!plan_.hasOwner)
        return startOperation();
    if (!owner_->homes())
        return fail(u"unable to find the home for this doid");
    PixTaskRequest* r = owner_->homes()->newHomeAvManRequest(plan_.ownerDoid, this);
    if (!r)
        return fail(u"unable to find the home for this doid");
    homeRequest_ = r;
    r->startRequest();
}

void FileServSession::onDobHomeResult(PixTaskRequest*, u64, u64 homeHostAddr)
{
    homeRequest_ = nullptr;
    PoxAvMan* host = owner_->host();
    if (host && host->isLocalHostAddr(homeHostAddr))
        return startOperation();
    tfs_ = owner_->forwardTfs();
    if (!tfs_)
        return fail(u"unable to fulfill request");
    localName_ = Text(u"http://") + HostAddrString(homeHostAddr, true) + FileServUrlPath(plan_.path);
    ZLOG(sLog, 5, u"%s::forwarding request for file as '%s' with authDoid %llu\n", owner_->name().c_str(),
         localName_.c_str(), static_cast<unsigned long long>(authDoid_));
    startOperation();
}

void FileServSession::onDobHomeError(PixTaskRequest*, u64, const WChar*)
{
    homeRequest_ = nullptr;
    fail(u"unable to find the home for this doid");
}

void FileServSession::startOperation()
{
    switch (plan_.op) {
    case FileServOp::Stat:
        return startStat();
    case FileServOp::List: {
        PixTfsDirListRequest* r = tfs_->newTfsDirListRequest(__FILE__, __LINE__);
        if (!r)
            return fail(u"unable to fulfill request");
        r->setName(localName_.c_str());
        r->setUser(this);
        r->setStatFiles(plan_.extendedList);
        dirRequest_ = r->request();
        dirRequest_->startRequest();
        return;
    }
    case FileServOp::Mkdir:
    case FileServOp::Rmdir:
    case FileServOp::Unlink:
    case FileServOp::Tmpfile: {
        PixTfsDirOpRequest* r = tfs_->newTfsDirOpRequest(__FILE__, __LINE__);
        if (!r)
            return fail(u"unable to fulfill request");
        static const TfsDirOpType types[] = {TfsDirOpTypeMkdir, TfsDirOpTypeRmdir, TfsDirOpTypeUnlink,
                                             TfsDirOpTypeTmpfile};
        r->setName(localName_.c_str());
        r->setUser(this);
        r->setOpType(types[static_cast<int>(plan_.op) - static_cast<int>(FileServOp::Mkdir)]);
        r->setAuthDoid(authDoid_);
        dirRequest_ = r->request();
        dirRequest_->startRequest();
        return;
    }
    case FileServOp::File:
        startFile();
        return;
    }
}

void FileServSession::startStat()
{
    PixTfsStatRequest* r = tfs_->newTfsStatRequest(__FILE__, __LINE__);
    if (!r)
        return fail(u"unable to fulfill request");
    r->setName(localName_.c_str());
    r->setUser(this);
    dirRequest_ = r->request();
    dirRequest_->startRequest();
}

void FileServSession::openFile()
{
    file_ = tfs_->newFile(__FILE__, __LINE__);
    file_->setFileUser(this);
    file_->setName(localName_.c_str());
    file_->setCacheTimeout(owner_->cacheTimeout());
    file_->setAuthDoid(authDoid_);
}

void FileServSession::startFile()
{
    ZLOG(sLog, 6, u"%s::initiateRequest: file '%s', authDoid %llu\n", owner_->name().c_str(), localName_.c_str(),
         static_cast<unsigned long long>(authDoid_));
    if (plan_.writeMode != TfsWriteModeNull) {
        if (TbufChainLength(body_) == 0)
            return answer(nullptr, AvManResultNone);
        openFile();
        PoTbufChain* body = std::exchange(body_, nullptr);
        file_->newWriteRequest(plan_.writeMode, body)->startRequest();
        return;
    }
    if (plan_.offset > 0xffffffffu)
        return fail(u"offset beyond the end of the file");
    // A dribble read learns the size first: the answer announces its length, then the bytes
    // follow in ticks.
    if (plan_.readMode == TfsReadModeDribble)
        return startStat();
    openFile();
    const TfsReadMode mode = plan_.readMode == TfsReadModeContinuous ? TfsReadModeContinuous : TfsReadModeAtomic;
    file_->newReadRequest(mode, static_cast<u32>(plan_.offset))->startRequest();
}

void FileServSession::onReadComplete(PiTfsFile*, u32, PoTbufChain* data)
{
    if (plan_.readMode == TfsReadModeDribble) {
        reading_ = false;
        std::string bytes = HttpChainBytes(data);
        TbufChainDelete(data, TBUF_HERE);
        if (bytes.size() > unread_)
            bytes.resize(static_cast<size_t>(unread_));
        // A file that shrank ends the read early.
        unread_ = bytes.empty() ? 0 : unread_ - bytes.size();
        readOffset_ += bytes.size();
        if (!bytes.empty()) {
            buffers_.push_back(std::move(bytes));
            owner_->noteDribbleBuffers(buffers_.size());
        }
        if (!ticking_) {
            queue_ = owner_->queue();
            if (!queue_)
                return fail(u"unable to fulfill request");
            if (tickBytes_ == 0)
                setRate(plan_.downloadRate);
            budget_ = tickBytes_;
            ticking_ = true;
            tickEvent_ = queue_->addEventWithDelay(this, 0.005);
        }
        readNextDribbleBuffer();
        return;
    }
    if (plan_.readMode != TfsReadModeContinuous)
        return answer(data, AvManResultNone);
    TbufChainAppend(&data_, data);
}

void FileServSession::setRate(u64 rate)
{
    if (rate == 0)
        return;
    rate = std::min(rate, FileServRateMax);
    if (rate <= 10000) {
        tickBytes_ = 250;
        interval_ = 250.0 / static_cast<double>(rate);
    } else {
        tickBytes_ = static_cast<u64>(static_cast<double>(rate) * 0.1);
        interval_ = 0.1;
    }
    ZLOG(sLog, 6, u"Send rate set to %d bytes/sec for file %s\n", static_cast<int>(rate), plan_.path.c_str());
}

void FileServSession::onEvent(unsigned)
{
    tickEvent_ = EventIdNull;
    budget_ = tickBytes_;
    sendDribble();
}

void FileServSession::sendDribble()
{
    // The sink may end the request when it has taken the last byte: the session then ends here.
    busy_ = true;
    PiTbufSink* sink = resultUser_ ? resultUser_->myTransmitSink() : nullptr;
    while (sink && resultUser_ && budget_ > 0 && !buffers_.empty()) {
        const std::string& front = buffers_.front();
        const size_t n = static_cast<size_t>(std::min<u64>({budget_, front.size() - sent_, DribblePieceMax}));
        PoTbufChain* chain = HttpChainFromBytes(front.data() + sent_, n);
        size_t taken = 0;
        bool refused = false;
        while (chain) {
            PoTbuf* head = chain->head();
            PoTbufChain* rest = chain->rest();
            head->setNext(nullptr);
            const u32 length = head->length();
            if (refused || !sink->doTbuf(head)) {
                refused = true;
                head->deleteMe(TBUF_HERE);
            } else {
                taken += length;
            }
            chain = rest;
        }
        sent_ += taken;
        budget_ -= taken;
        remaining_ -= taken;
        if (sent_ >= buffers_.front().size()) {
            buffers_.pop_front();
            sent_ = 0;
            readNextDribbleBuffer();
        }
        if (refused)
            break;
    }
    busy_ = false;
    const bool drained = buffers_.empty() && !reading_ && unread_ == 0;
    if (remaining_ == 0 || drained || !sink || !resultUser_) {
        // Every announced byte has gone out (or nobody is left to take them).
        resultUser_ = nullptr;
        return owner_->finish(this);
    }
    const double jitter = LxRandom::getRandomDouble() * interval_;
    tickEvent_ = queue_->addEventWithDelay(this, interval_ + jitter);
}

void FileServSession::readNextDribbleBuffer()
{
    if (reading_ || unread_ == 0 || buffers_.size() >= DribbleBuffersMax || !file_)
        return;
    reading_ = true;
    const u64 n = std::min(unread_, DribbleBufferSize);
    file_->newReadRequest(TfsReadModeAtomic, static_cast<u32>(readOffset_), static_cast<u32>(n))->startRequest();
}

void FileServSession::onEndOfFile(PiTfsFile*)
{
    if (plan_.readMode != TfsReadModeContinuous)
        return;
    if (data_ || !sentPartial_) {
        PoTbufChain* chain = data_;
        data_ = nullptr;
        sentPartial_ = true;
        if (resultUser_)
            resultUser_->onAvManPartialResult(chain, AvManResultNone);
        else
            TbufChainDelete(chain, TBUF_HERE);
    }
}

void FileServSession::onReadError(PiTfsFile*, u32, TfsResult, const WChar* details)
{
    ZLOG(sLog, 4, u"%s::onReadError: Rread error on file \"%s\": %s\n", owner_->name().c_str(), localName_.c_str(),
         details ? details : u"");
    fail(details ? details : u"read error");
}

void FileServSession::onWriteComplete(PiTfsFile*)
{
    answer(nullptr, AvManResultNone);
}

void FileServSession::onWriteError(PiTfsFile*, u32, TfsResult, const WChar* details)
{
    ZLOG(sLog, 4, u"%s::onWriteError: write error on file \"%s\": %s\n", owner_->name().c_str(), localName_.c_str(),
         details ? details : u"");
    fail(details ? details : u"write error");
}

void FileServSession::onTfsStatComplete(PixTfsStatRequest*, TfsStatBuf stat)
{
    dirRequest_ = nullptr;
    if (plan_.op == FileServOp::File) {
        if (stat.isDir)
            return fail(u"path is a directory");
        // Past the end nothing is left to send.
        remaining_ = stat.size > plan_.offset ? stat.size - plan_.offset : 0;
        if (remaining_ == 0) {
            PixAvManRequester* user = std::exchange(resultUser_, nullptr);
            owner_->finish(this);
            if (user)
                user->onAvManResultLength(0, 5);
            return;
        }
        if (resultUser_)
            resultUser_->onAvManResultLength(static_cast<u32>(remaining_), 5);
        openFile();
        readOffset_ = plan_.offset;
        unread_ = remaining_;
        readNextDribbleBuffer();
        return;
    }
    // Sizes and times go out as whole unsigned numbers.
    Text text = u"<result>\n";
    text += u"<p></p>File: <file>" + HtmlEscape(plan_.path.c_str()) + u"</file>";
    text += u"<p></p>Size: <size>" + Number(stat.size) + u"</size>";
    text += u"<p></p>IsDir: <isdir>" + Number(stat.isDir) + u"</isdir>";
    text += u"<p></p>IsReg: <isregfile>" + Number(stat.isRegFile) + u"</isregfile>";
    text += u"<p></p>ModificationTime: <modificationTime>" + Number(stat.modificationTime) + u"</modificationTime>";
    text += u"</result>\n";
    answerText(text);
}

void FileServSession::onTfsStatError(PixTfsStatRequest*, TfsStatErrorCode, const WChar* details)
{
    dirRequest_ = nullptr;
    fail(details ? details : u"stat error");
}

void FileServSession::onTfsDirListPartial(PixTfsDirListRequest*, const TfsDirectoryEntry* entries, u32 count)
{
    if (count == 0) {
        dirRequest_ = nullptr;
        return answerText(u"<result>\n" + listing_ + u"</result>\n");
    }
    for (u32 i = 0; i < count; ++i) {
        const TfsDirectoryEntry& e = entries[i];
        listing_ += u"<p>file: <file>" + HtmlEscape(e.name) + u"</file>, ";
        if (e.hasStat) {
            listing_ += u"size: <size>" + Number(e.stat.size) + u"</size>, ";
            listing_ += u"isDir: <isdir>" + Number(e.stat.isDir) + u"</isdir>, ";
            listing_ += u"isRegFile: <isregfile>" + Number(e.stat.isRegFile) + u"</isregfile>, ";
            listing_ += u"modificationTime: <modificationTime>" + Number(e.stat.modificationTime) +
                        u"</modificationTime>, ";
        } else {
            listing_ += u"stat info unavailable";
        }
        listing_ += u"</p>\n";
    }
}

void FileServSession::onTfsDirListError(PixTfsDirListRequest*, const WChar* details)
{
    dirRequest_ = nullptr;
    fail(details ? details : u"list error");
}

void FileServSession::onTfsDirOpComplete(PixTfsDirOpRequest*, const WChar* name)
{
    dirRequest_ = nullptr;
    static const WChar* const lines[] = {u"mkdir succeeded <success></success>", u"rmdir succeeded <success></success>",
                                         u"unlink succeeded <success></success>",
                                         u"tmpfile succeeded <success></success>"};
    const int index = static_cast<int>(plan_.op) - static_cast<int>(FileServOp::Mkdir);
    if (index < 0 || index > 3)
        return fail(u"internal error: unexpected onTfsDirOpComplete");
    Text file = plan_.path;
    if (plan_.op == FileServOp::Tmpfile && name) {
        // The new file's name relative to the service's root.
        file = name;
        if (!root_.empty() && file.compare(0, root_.size(), root_) == 0)
            file.erase(0, root_.size());
    }
    answerText(u"<result>\n<p></p>File: <file>" + HtmlEscape(file.c_str()) + u"</file><p></p>" + lines[index] +
               u"</result>\n");
}

void FileServSession::onTfsDirOpError(PixTfsDirOpRequest*, const WChar* details)
{
    dirRequest_ = nullptr;
    fail(details ? details : u"directory operation error");
}

} // namespace

PoxFileServ* NewFileServ()
{
    return new FileServ();
}
