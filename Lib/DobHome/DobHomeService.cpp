#include "DobHome/PoxDobHomeService.h"

#include "AvMan/PixAvManSession.h"
#include "Causality/CausalityScopes.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "HttpQuery/PixStringMap.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "LogApi/Log.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "Tns/PixTnsResolver.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlFunctions.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

static LogFacilityHandle sLog(u"DobHomeService");

namespace {

class DobHomeService;
class DirectSession;

// A doid in decimal, nothing else.
bool ParseDoid(const WChar* text, u64* out)
{
    if (text == nullptr || *text == 0)
        return false;
    u64 value = 0;
    for (; *text; ++text) {
        if (*text < u'0' || *text > u'9' || value > (~0ull - 9) / 10)
            return false;
        value = value * 10 + static_cast<u64>(*text - u'0');
    }
    *out = value;
    return true;
}

// One home request of either kind; it reports once and frees itself.
class HomeRequest : public PixTaskRequest
{
public:
    HomeRequest(DobHomeService* service, u64 doid, PixDobHomeRequester* requester, u64* out)
        : service_(service), doid_(doid), requester_(requester), out_(out)
    {
    }
    virtual ~HomeRequest() = default;
    void setRequester(PixRequester* requester) override { taskRequester_ = requester; }
    u64 doid() const { return doid_; }
    int errorType() const { return errorType_; }

    void succeed(u64 address)
    {
        if (out_ != nullptr)
            *out_ = address;
        PixDobHomeRequester* requester = requester_;
        PixRequester* task = taskRequester_;
        const u64 doid = doid_;
        if (requester != nullptr)
            requester->onDobHomeResult(this, doid, address);
        if (task != nullptr)
            task->onRequestComplete();
        destroy();
    }
    void fail(int type, const WChar* text)
    {
        errorType_ = type;
        const std::u16string copy = text != nullptr ? text : u"";
        if (requester_ != nullptr)
            requester_->onDobHomeError(this, doid_, copy.c_str());
        if (taskRequester_ != nullptr)
            taskRequester_->onRequestError(type, copy.c_str());
        destroy();
    }

protected:
    virtual void destroy()
    {
        FidSystemScope system;
        delete this;
    }
    // Makes a finished request new for another doid.
    void reset(u64 doid, PixDobHomeRequester* requester, u64* out)
    {
        doid_ = doid;
        requester_ = requester;
        taskRequester_ = nullptr;
        out_ = out;
        errorType_ = 0;
    }

    DobHomeService* service_;
    u64 doid_;

private:
    PixDobHomeRequester* requester_;
    PixRequester* taskRequester_ = nullptr;
    u64* out_;
    int errorType_ = 0;
};

// The home by the name service, answered from the cache when possible.
// Finished requests are kept by the service for reuse.
class AvManHomeRequest final : public HomeRequest, private PiEventHandler
{
public:
    using HomeRequest::HomeRequest;
    ~AvManHomeRequest() override { release(); }
    void reuse(u64 doid, PixDobHomeRequester* requester, u64* out) { reset(doid, requester, out); }
    // Reports a home found in the cache (from the service's queued event).
    void succeedKnown()
    {
        reportQueued_ = false;
        succeed(known_);
    }
    void startRequest() override;
    void cancelRequest() override;
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"DobHomeServiceAvManHomeRequest(%llu)", static_cast<unsigned long long>(doid_));
        return buffer.text();
    }
    void setLookup(DirectSession* lookup) { lookup_ = lookup; }
    // Reports the lookup's outcome in the causality the request was started in.
    void succeedInOwnCausality(u64 address)
    {
        CompleteCausality scope(causality_);
        succeed(address);
    }
    void failInOwnCausality(int type, const WChar* text)
    {
        CompleteCausality scope(causality_);
        fail(type, text);
    }

private:
    void onEvent(unsigned) override
    {
        event_ = EventIdNull;
        succeed(known_);
    }
    Name name() override { return Name(u"DobHomeServiceAvManHomeRequest"); }
    void destroy() override;
    // Drops what the request holds: its event, its place among the known homes to report, its
    // causality.
    void release();

    DirectSession* lookup_ = nullptr;
    // Held while the request waits for a lookup.
    PixCausalityRef* causality_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    unsigned event_ = EventIdNull;
    bool reportQueued_ = false;
    u64 known_ = 0;
};

// The lookup in flight for one key, with the requests waiting for it.
class DirectSession final : public PixTnsSingleResultRequester
{
public:
    DirectSession(DobHomeService* service, u64 key) : service_(service), key_(key) { waiters_.reserve(20); }
    void start(u64 doid);
    void join(AvManHomeRequest* request) { waiters_.push_back(request); }
    void leave(AvManHomeRequest* request);

    void onTnsServerToHostAddrResult(PixTaskRequest*, u64 result) override;
    StringId requesterName() override { return StringId(u"DobHomeServiceDirectSession"); }
    void onTnsError(PixTaskRequest*, int code, const WChar* text) override;

private:
    DobHomeService* service_;
    u64 key_;
    std::vector<AvManHomeRequest*> waiters_;
    PixTaskRequest* resolverRequest_ = nullptr;
};

// The ihost by the object repository; nothing is cached.
class ZivozHomeRequest final : public HomeRequest, private PixAvManClientXmlUser
{
public:
    using HomeRequest::HomeRequest;
    void startRequest() override;
    void cancelRequest() override
    {
        if (client_ != nullptr)
            client_->avManClientRequest()->cancelRequest();
        destroy();
    }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"DobHomeServiceZivozHomeRequest(%llu)", static_cast<unsigned long long>(doid_));
        return buffer.text();
    }

private:
    void onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root) override
    {
        client_ = nullptr;
        const WChar* text = root != nullptr ? GetXmlStringValueAtPath(root, u"addr") : nullptr;
        const u64 address = text != nullptr ? ParseHostAddr(text) : 0;
        if (address != 0)
            succeed(address);
        else
            fail(2, u"Unable to parse result from dobrepository service to find a host addr.");
    }
    void onAvManClientXmlUserError(PixRequest*, const WChar* text) override
    {
        client_ = nullptr;
        fail(2, text);
    }

    PixAvManClient* client_ = nullptr;
};

// One call of the "dobhome" service.
class RequestSession final : public PixAvManSession, private PixDobHomeRequester
{
public:
    explicit RequestSession(DobHomeService* service) : service_(service) {}
    void setAuthDoid(u64 doid) override { authDoid_ = doid; }
    void setMethod(int method) override { method_ = method; }
    void setCommand(const WChar* command) override { command_ = command != nullptr ? command : u""; }
    void setQuery(PixStringMap* query) override { query_ = query; }
    void setTbufChain(PoTbufChain* body) override { TbufChainDelete(body, TBUF_HERE); }
    void setRequester(PixAvManRequester* requester) override { requester_ = requester; }
    void startRequest() override;
    void releaseSession() override { destroy(); }
    // The service ends: a lookup still running is abandoned without an answer.
    void abandon()
    {
        if (request_ != nullptr)
            request_->cancelRequest();
        request_ = nullptr;
        requester_ = nullptr;
        destroy();
    }

private:
    void onDobHomeResult(PixTaskRequest*, u64 doid, u64 home) override
    {
        request_ = nullptr;
        answerHome(doid, home);
    }
    void onDobHomeError(PixTaskRequest* request, u64 doid, const WChar* text) override
    {
        const int type = static_cast<HomeRequest*>(request)->errorType();
        request_ = nullptr;
        WChar error[512];
        SnprintfU(error, ZAMTA_ARRAY_COUNT(error), u"DobHomeService::printError - doid %llu, type %u, message '%s'",
                  static_cast<unsigned long long>(doid), static_cast<unsigned>(type), text);
        answerError(error);
    }
    void answerText(const std::u16string& text, int type)
    {
        PoPrintableTbufChain out(TBUF_HERE);
        out.appendString(text.c_str());
        PoTbufChain* chain = out.getTbufChain();
        if (chain == nullptr)
            chain = MakeTbufChain(0, TBUF_HERE);
        PixAvManRequester* requester = requester_;
        requester_ = nullptr;
        if (requester != nullptr)
            requester->onAvManResult(chain, type);
        else
            chain->deleteMe(TBUF_HERE);
        destroy();
    }
    void answerHome(u64 doid, u64 home)
    {
        WChar text[256];
        SnprintfU(text, ZAMTA_ARRAY_COUNT(text), u"<answer><doid>%llu</doid><home>%s</home></answer>",
                  static_cast<unsigned long long>(doid), HostAddrString(home, true));
        answerText(text, AvManResultXml);
    }
    void answerError(const WChar* text)
    {
        PixAvManRequester* requester = requester_;
        requester_ = nullptr;
        if (requester != nullptr)
            requester->onAvManRequestError(text, -1, 0);
        destroy();
    }
    void destroy();

    DobHomeService* service_;
    u64 authDoid_ = 0;
    int method_ = 1;
    std::u16string command_;
    PixStringMap* query_ = nullptr;
    PixAvManRequester* requester_ = nullptr;
    PixTaskRequest* request_ = nullptr;
};

class DobHomeService final : public PoxDobHomeService,
                             public PixDobHomeService,
                             public PixAvManSessionFactory,
                             private PiEventHandler
{
public:
    ~DobHomeService()
    {
        for (RequestSession* session : std::set<RequestSession*>(sessions_))
            session->abandon();
        if (knownEvent_ != EventIdNull)
            knownQueue_->removeEvent(knownEvent_);
        FidSystemScope system;
        for (AvManHomeRequest* request : pool_)
            delete request;
    }

    void setRegistry(PixAvManServiceHost* registry) override { registry_ = registry; }
    void setNameResolver(PixTnsResolver* resolver) override { resolver_ = resolver; }
    void setClientFactory(PoxAvManClientFactory* factory) override { factory_ = factory; }
    void setLoginAvatarHome(bool isHome) override { loginAvatarHome_ = isHome; }
    void setOwnHostAddr(u64 hostAddr) override { ownAddr_ = hostAddr; }
    PixDobHomeService* dobHomeService() override { return this; }
    PixAvManSessionFactory* sessionFactory() override { return this; }
    void setRunMode(RunMode mode) override
    {
        if (state_ == RunModeReboot && mode == RunModeOperating) {
            if (registry_ != nullptr)
                registry_->registerAvManService(u"dobhome", this);
            state_ = RunModeOperating;
        } else if (state_ == RunModeOperating && mode != RunModeOperating) {
            registry_ = nullptr;
            resolver_ = nullptr;
            factory_ = nullptr;
            loginAvatarHome_ = false;
            ownAddr_ = 0;
            state_ = RunModeReboot;
        }
    }
    RunMode runMode() override { return state_; }
    void deleteMe() override
    {
        setRunMode(RunModeReboot);
        FidSystemScope system;
        delete this;
    }

    PixTaskRequest* newHomeAvManRequest(u64 doid, PixDobHomeRequester* requester) override
    {
        return newAvManHomeRequest(doid, requester, nullptr);
    }
    PixTaskRequest* newHomeIhostRequest(u64 doid, PixDobHomeRequester* requester) override
    {
        FidSystemScope system;
        return ZAMTA_NEW_TAG("DobHomeServiceZivozHomeRequest", SystemNew, false)
            ZivozHomeRequest(this, doid, requester, nullptr);
    }
    PixTaskRequest* newHomeAvManTaskRequest(u64 doid, u64* addressOut) override
    {
        return newAvManHomeRequest(doid, nullptr, addressOut);
    }
    PixTaskRequest* newHomeIhostTaskRequest(u64 doid, u64* addressOut) override
    {
        FidSystemScope system;
        return ZAMTA_NEW_TAG("DobHomeServiceTaskRequest", SystemNew, false)
            ZivozHomeRequest(this, doid, nullptr, addressOut);
    }

    void registerWithHost(PixAvManServiceHost* host) override
    {
        if (host != nullptr)
            host->registerAvManService(u"dobhome", this);
    }
    PixAvManSession* newAvManSession() override
    {
        FidSystemScope system;
        RequestSession* session =
            ZAMTA_NEW_TAG("DobHomeServiceAvManRequestSession", SystemNew, false) RequestSession(this);
        sessions_.insert(session);
        return session;
    }
    const WChar* description() override { return u"dobhome"; }

    // The home without asking anyone, or 0.
    u64 knownHome(u64 doid) const
    {
        if (doid >= 9000 && doid <= 9999 && loginAvatarHome_)
            return ownAddr_;
        const u64 key = DobHomeKey(doid);
        if (key == 0)
            return 0;
        auto it = cache_.find(key);
        return it != cache_.end() ? it->second : 0;
    }
    DirectSession* lookupFor(u64 doid)
    {
        const u64 key = DobHomeKey(doid);
        auto it = pending_.find(key);
        if (it != pending_.end())
            return it->second;
        FidSystemScope system;
        DirectSession* lookup = ZAMTA_NEW_TAG("DobHomeServiceDirectSession", SystemNew, false) DirectSession(this, key);
        pending_[key] = lookup;
        return lookup;
    }
    void remember(u64 key, u64 address) { cache_[key] = address; }

    // Known homes are reported from one queued event for all requests started before it runs.
    // False when an event is already pending on another queue.
    bool reportLater(AvManHomeRequest* request, PiEventQueue* queue)
    {
        if (knownEvent_ != EventIdNull && knownQueue_ != queue)
            return false;
        if (knownEvent_ == EventIdNull) {
            knownQueue_ = queue;
            knownEvent_ = queue->addEventWithDelay(this, 0.0);
        }
        known_.push_back(request);
        return true;
    }
    // The request no longer waits for the known-homes event.
    void forgetKnown(AvManHomeRequest* request)
    {
        auto it = std::find(known_.begin(), known_.end(), request);
        if (it != known_.end())
            known_.erase(it);
        std::replace(reporting_.begin(), reporting_.end(), request, static_cast<AvManHomeRequest*>(nullptr));
    }
    // A finished request is kept for the next one, up to a few.
    void recycle(AvManHomeRequest* request)
    {
        if (pool_.size() < PoolSize) {
            pool_.push_back(request);
            return;
        }
        FidSystemScope system;
        delete request;
    }
    void dropLookup(u64 key) { pending_.erase(key); }
    void forgetSession(RequestSession* session) { sessions_.erase(session); }
    PixTnsResolver* resolver() const { return resolver_; }
    PoxAvManClientFactory* factory() const { return factory_; }

private:
    static constexpr size_t PoolSize = 64;

    AvManHomeRequest* newAvManHomeRequest(u64 doid, PixDobHomeRequester* requester, u64* out)
    {
        if (!pool_.empty()) {
            AvManHomeRequest* request = pool_.back();
            pool_.pop_back();
            request->reuse(doid, requester, out);
            return request;
        }
        FidSystemScope system;
        return ZAMTA_NEW_TAG("DobHomeServiceAvManHomeRequest", SystemNew, false)
            AvManHomeRequest(this, doid, requester, out);
    }
    void onEvent(unsigned) override
    {
        knownEvent_ = EventIdNull;
        reporting_.swap(known_);
        // A report may cancel a request still to report (forgetKnown clears its slot) or start new
        // ones (they wait for the next event).
        for (size_t i = 0; i < reporting_.size(); ++i) {
            AvManHomeRequest* request = reporting_[i];
            reporting_[i] = nullptr;
            if (request != nullptr)
                request->succeedKnown();
        }
        reporting_.clear();
    }
    Name name() override { return Name(u"DobHomeServiceKnownHomes"); }

    PixAvManServiceHost* registry_ = nullptr;
    PixTnsResolver* resolver_ = nullptr;
    PoxAvManClientFactory* factory_ = nullptr;
    bool loginAvatarHome_ = false;
    u64 ownAddr_ = 0;
    RunMode state_ = RunModeReboot;
    // Known homes by block key; only found and replaced, never walked in order.
    std::unordered_map<u64, u64> cache_;
    std::map<u64, DirectSession*> pending_;
    std::set<RequestSession*> sessions_;
    PiEventQueue* knownQueue_ = nullptr;
    unsigned knownEvent_ = EventIdNull;
    std::vector<AvManHomeRequest*> known_;
    std::vector<AvManHomeRequest*> reporting_;
    std::vector<AvManHomeRequest*> pool_;
};

void AvManHomeRequest::release()
{
    if (event_ != EventIdNull)
        queue_->removeEvent(event_);
    event_ = EventIdNull;
    if (reportQueued_)
        service_->forgetKnown(this);
    reportQueued_ = false;
    if (causality_ != nullptr)
        causality_->release();
    causality_ = nullptr;
    lookup_ = nullptr;
    known_ = 0;
}

void AvManHomeRequest::destroy()
{
    release();
    service_->recycle(this);
}

void AvManHomeRequest::startRequest()
{
    known_ = service_->knownHome(doid_);
    if (known_ != 0) {
        // Delivered from the queue, never inside this call.
        queue_ = DefaultEventQueue();
        if (queue_ == nullptr) {
            succeed(known_);
            return;
        }
        reportQueued_ = service_->reportLater(this, queue_);
        if (!reportQueued_)
            event_ = queue_->addEventWithDelay(this, 0.0);
        return;
    }
    causality_ = GetGlobalCausalityRef(u"DobHomeServiceAvManHomeRequest::startRequest");
    DirectSession* lookup = service_->lookupFor(doid_);
    lookup_ = lookup;
    lookup->join(this);
    lookup->start(doid_);
}

void AvManHomeRequest::cancelRequest()
{
    if (lookup_ != nullptr)
        lookup_->leave(this);
    destroy();
}

void DirectSession::start(u64 doid)
{
    if (resolverRequest_ != nullptr)
        return;
    PixTnsResolver* resolver = service_->resolver();
    if (resolver == nullptr) {
        onTnsError(nullptr, TnsErrorBadRequest, u"no name resolver");
        return;
    }
    if (doid >= 9000 && doid <= 9999)
        resolverRequest_ = resolver->newTnsServerTypeToHostAddrRequest(u"loginavatar", this);
    else
        resolverRequest_ = resolver->newTnsOidToHomeAvManServiceRequest(key_, this);
    resolverRequest_->startRequest();
}

void DirectSession::leave(AvManHomeRequest* request)
{
    auto it = std::find(waiters_.begin(), waiters_.end(), request);
    if (it == waiters_.end())
        return;
    *it = waiters_.back();
    waiters_.pop_back();
    if (!waiters_.empty())
        return;
    if (resolverRequest_ != nullptr)
        resolverRequest_->cancelRequest();
    service_->dropLookup(key_);
    FidSystemScope system;
    delete this;
}

void DirectSession::onTnsServerToHostAddrResult(PixTaskRequest*, u64 result)
{
    service_->remember(key_, result);
    service_->dropLookup(key_);
    std::vector<AvManHomeRequest*> waiters;
    waiters.swap(waiters_);
    {
        FidSystemScope system;
        delete this;
    }
    for (AvManHomeRequest* waiter : waiters) {
        waiter->setLookup(nullptr);
        waiter->succeedInOwnCausality(result);
    }
}

void DirectSession::onTnsError(PixTaskRequest*, int code, const WChar* text)
{
    const std::u16string copy = text != nullptr ? text : u"";
    service_->dropLookup(key_);
    std::vector<AvManHomeRequest*> waiters;
    waiters.swap(waiters_);
    {
        FidSystemScope system;
        delete this;
    }
    for (AvManHomeRequest* waiter : waiters) {
        waiter->setLookup(nullptr);
        waiter->failInOwnCausality(code == TnsErrorNotFound ? 1 : 2, copy.c_str());
    }
}

void ZivozHomeRequest::startRequest()
{
    PoxAvManClientFactory* factory = service_->factory();
    if (factory == nullptr) {
        fail(2, u"The zivozLookup request is not available since the avManClientFactory_ is not set.");
        return;
    }
    client_ = factory->newAvManClient(__FILE__, __LINE__);
    client_->setAuthDoid(1);
    client_->setAvManDoid(doid_);
    client_->setXmlUser(this);
    client_->setService(u"dobRepository");
    client_->setCommand(u"dobZivozLookup");
    client_->httpQuery()->setNumericValue(u"doid", doid_, true);
    client_->avManClientRequest()->startRequest();
}

void RequestSession::startRequest()
{
    ZLOG(sLog, 4, u"DobHomeService::onAvManRequest: authDoid %lld, command \"%s\"\n",
         static_cast<long long>(authDoid_), command_.c_str());
    if (method_ != 1 && method_ != 3) {
        answerError(u"bad request due to method");
        return;
    }
    const WChar* doidText = query_ != nullptr ? query_->value(u"doid") : nullptr;
    const bool emptyQuery = query_ == nullptr || query_->numKeys() == 0;
    if (command_.empty()) {
        answerText(u"<HTML><ul>\n<li><A HREF=/dobhome/lookup>lookup</A>\n"
                   u"<li><A HREF=/dobhome/ihostlookup>ihostlookup</A>\n</ul></HTML>\n",
                   AvManResultText);
        return;
    }
    const bool ihost = command_ == u"ihostlookup";
    if (!ihost && command_ != u"lookup") {
        answerError(u"unknown command");
        return;
    }
    if (ihost && service_->factory() == nullptr) {
        ZLOG(sLog, 2, u"tag=98df0602 DobHomeService::zivozLookup: request not available since the "
                      u"avManClientFactory_ is not set.");
        answerError(u"The zivozLookup request is not available since the avManClientFactory_ is not set.");
        return;
    }
    if (emptyQuery) {
        if (ihost)
            answerText(u"<HTML>\n  <FORM METHOD=GET ACTION=/dobhome/ihostlookup>\n"
                       u"    What doid do you want to look for sob for?    <INPUT NAME=doid>\n  </FORM>\n</HTML>\n",
                       AvManResultText);
        else
            answerText(u"<HTML>\n  <FORM METHOD=GET ACTION=/dobhome/lookup>\n"
                       u"    What doid do you want to look up the avman for?     <INPUT NAME=doid>\n  </FORM>\n"
                       u"</HTML>\n",
                       AvManResultText);
        return;
    }
    u64 doid = 0;
    if (!ParseDoid(doidText, &doid)) {
        answerError(ihost ? u"missing doid in ihostlookup request?" : u"missing doid in avmanlookup request?");
        return;
    }
    // A request without a verified identity is nobody's, doid 0 included.
    if (authDoid_ == DoidNull || (authDoid_ != doid && authDoid_ != DoidRoot)) {
        answerError(u"you do not have permission to access this resource");
        return;
    }
    if (!ihost) {
        const u64 known = service_->knownHome(doid);
        if (known != 0) {
            answerHome(doid, known);
            return;
        }
    }
    request_ = ihost ? service_->newHomeIhostRequest(doid, this) : service_->newHomeAvManRequest(doid, this);
    request_->startRequest();
}

void RequestSession::destroy()
{
    service_->forgetSession(this);
    FidSystemScope system;
    delete this;
}

}  // namespace

PoxDobHomeService* NewDobHomeService()
{
    FidSystemScope system;
    return ZAMTA_NEW_TAG("DobHomeService", SystemNew, false) DobHomeService();
}
