#include "AvManClient/AvManSessionExecutor.h"
#include "AvManClient/PoxAvManClientFactory.h"

#include "AvMan/PixAvManSession.h"
#include "Causality/CausalityScopes.h"
#include "Causality/PixCausality.h"
#include "Causality/TbufChainCausalityChannel.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "Http/HttpText.h"
#include "Http/PoxHttpClientFactory.h"
#include "Http/PoxHttpHeader.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "LogApi/Log.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbufChain.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "UnicodeTextFilters/Utf8ToUcs2Filter.h"
#include "ZamtaCore/Heap.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace {

LogFacilityHandle sLog(u"AvManClient");

constexpr double SlowRequestSeconds = 5.0;

std::u16string Format(const WChar* format, const auto&... args)
{
    WChar text[2048];
    SnprintfU(text, 2048, format, args...);
    return text;
}

bool Contains(const std::u16string& text, const WChar* part)
{
    return text.find(part) != std::u16string::npos;
}

class AvManClientFactory;

class AvManClient final : public PixAvManClient,
                          public PixDobHomeRequester,
                          public PixHttpClientUser,
                          public PixTaskRequest,
                          public PiEventHandler,
                          public PixAvManRequester,
                          private FidTerminationWatch::Context
{
public:
    AvManClient(AvManClientFactory* factory, const char* file, int line);

    // --- PixAvManClient ------------------------------------------------------------------------
    void setAvManDoid(u64 doid) override
    {
        clearTargets();
        avManDoid_ = doid;
    }
    void setHostAddrString(const WChar* text) override
    {
        clearTargets();
        const std::u16string value = text != nullptr ? text : u"";
        if (value.size() > AvManClientHostMaxLength)
            targetError_ = Format(u"host text longer than %d characters: %s", static_cast<int>(AvManClientHostMaxLength),
                                  value.c_str());
        else
            hostText_ = value;
    }
    void setHostAddr(u64 hostAddr) override
    {
        clearTargets();
        if (hostAddr != 0)
            hostText_ = HostAddrString(hostAddr, false);
    }
    void setUrl(const WChar* url) override
    {
        clearTargets();
        const std::u16string value = url != nullptr ? url : u"";
        if (value.size() > AvManClientUrlMaxLength)
            targetError_ = Format(u"url longer than %d characters: %s", static_cast<int>(AvManClientUrlMaxLength),
                                  HttpRedactSecrets(value).c_str());
        else
            url_ = value;
    }
    void setXmlUserOwnsXmlResult(bool owns) override { xmlUserOwnsXmlResult_ = owns; }
    void setZivozDoid(u64 doid) override
    {
        clearTargets();
        zivozDoid_ = doid;
    }
    void setAuthDoid(u64 doid) override { authDoid_ = doid; }
    void setMethod(int method) override
    {
        method_ = method;
        if (method >= 1 && method <= 3)
            httpMethod_ = method;
    }
    void setUseSsl(bool useSsl) override { useSsl_ = useSsl; }
    void setTimeout(double seconds) override { timeout_ = seconds; }
    void setService(const WChar* service) override { service_ = service != nullptr ? service : u""; }
    void setCommand(const WChar* command) override { command_ = command != nullptr ? command : u""; }
    void setTbufChain(PoTbufChain* body) override
    {
        TbufChainDelete(body_, TBUF_HERE);
        body_ = body;
    }
    void setContinuousMode(bool on) override { continuousMode_ = on; }
    void setXmlUser(PixAvManClientXmlUser* user) override
    {
        clearReceivers();
        xmlUser_ = user;
        watch_.watch(user);
    }
    void setTbufChainUser(PixAvManClientTbufChainUser* user) override
    {
        clearReceivers();
        chainUser_ = user;
        watch_.watch(user);
    }
    PoxHttpQuery* httpQuery() override { return &query_; }
    PixRequest* avManClientRequest() override { return this; }
    PixTaskRequest* avManClientTaskRequest() override { return this; }
    void bindTbufChain(PoTbufChain* chain) override { boundChain_ = chain; }
    void bindXmlElement(PoXmlElement* element) override { boundXml_ = element; }
    PiTbufSink* myTransmitSink() override { return httpClient_ != nullptr ? httpClient_->myTransmitSink() : nullptr; }
    void setReceiveSink(PiTbufSink* sink) override
    {
        if (httpClient_ != nullptr)
            httpClient_->setReceiveSink(sink);
    }

    // --- PixTaskRequest ------------------------------------------------------------------------
    void startRequest() override;
    void cancelRequest() override
    {
        clearReceivers();
        if (!ended_) {
            ended_ = true;
            release();
        }
    }
    void setRequester(PixRequester* requester) override
    {
        clearReceivers();
        requester_ = requester;
        if (requester != PixRequester::null())
            watch_.watch(requester);
    }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"AvManClient.%s/%s", service_.c_str(), command_.c_str());
        return buffer.text();
    }

    // --- PiEventHandler: the deferred start -----------------------------------------------------
    void onEvent(unsigned) override
    {
        startEventId_ = -1;
        hold();
        reallyStartRequest();
        release();
    }
    Name name() override { return Name(u"AvManClient"); }

    // A started request whose answer nobody waits for (its only receiver is the null XML user)
    // ends here: the object may be gone after the call.
    void endIfNobodyWaits()
    {
        if (!started_ || ended_ || inCallback_ || xmlUser_ != NewNullAvManClientXmlUser() || chainUser_ != nullptr ||
            requester_ != nullptr)
            return;
        ended_ = true;
        clearReceivers();
        release();
    }

    // --- PixDobHomeRequester -------------------------------------------------------------------
    void onDobHomeResult(PixTaskRequest*, u64, u64 homeHostAddr) override
    {
        homeRequest_ = nullptr;
        hold();
        if (homeForward_) {
            query_.unSetValue(u"homedoid");
            query_.unSetValue(u"ihostdoid");
        }
        setHostAddr(homeHostAddr);
        goLocalOrRemote();
        release();
    }
    void onDobHomeError(PixTaskRequest*, u64, const WChar* text) override
    {
        homeRequest_ = nullptr;
        fail(-1, text);
    }

    // --- PixHttpClientUser ---------------------------------------------------------------------
    void onHttpClientUserResult(PixRequest*, PoTbufChain* body, u32 remaining) override;
    void onHttpClientUserError(PixRequest*, int type, const WChar* text) override;

    // --- PixAvManRequester: the local session executor -----------------------------------------
    void onAvManRequestResult(PoTbufChain* answer, int final) override
    {
        if (final != 0)
            onAvManResult(answer, AvManResultText);
        else
            onAvManPartialResult(answer, AvManResultText);
    }
    void onAvManRequestError(const WChar* text, int code, int) override
    {
        ZLOG(sLog, 3, u"AvManLocalRequester: onAvManError: (%u) %s\n", static_cast<unsigned>(code), text);
        innerRequest_ = nullptr;
        completeLocalFork();
        fail(code, text);
    }
    void onAvManResult(PoTbufChain* answer, int type) override
    {
        innerRequest_ = nullptr;
        completeLocalFork();
        dispatch(answer, type, true);
    }
    void onAvManPartialResult(PoTbufChain* answer, int type) override
    {
        completeLocalFork();
        dispatch(answer, type, false);
    }

private:
    ~AvManClient();

    void clearTargets()
    {
        avManDoid_ = 0;
        zivozDoid_ = 0;
        hostText_.clear();
        url_.clear();
        targetError_.clear();
    }
    void clearReceivers()
    {
        watch_.watch(nullptr);
        xmlUser_ = nullptr;
        chainUser_ = nullptr;
        requester_ = nullptr;
    }
    bool hasReceiver() const { return xmlUser_ != nullptr || chainUser_ != nullptr || requester_ != nullptr; }

    void hold() { ++references_; }
    // Drops count references at once: the object may be gone after the call.
    void release(int count = 1)
    {
        references_ -= count;
        if (references_ <= 0) {
            FidSystemScope system;
            delete this;
        }
    }

    void onWatchedFidTerminated() override
    {
        watch_.watch(nullptr);
        xmlUser_ = nullptr;
        chainUser_ = nullptr;
        requester_ = nullptr;
        if (!inCallback_ && started_ && !ended_) {
            ended_ = true;
            release();
        }
    }

    void reallyStartRequest();
    void goLocalOrRemote();
    bool runsLocally();
    std::u16string buildUrl() const;
    void startHttp();
    void startLocal();
    bool namesAServiceOnlyItsHomeHas();
    void forwardByHome();
    void completeLocalFork()
    {
        if (PixCausalityFork* fork = localFork_) {
            localFork_ = nullptr;
            fork->complete(&localAnswer_);
        }
    }
    void dispatch(PoTbufChain* chain, int type, bool final);
    void fail(int code, const WChar* text);
    std::u16string expandError(const WChar* text) const;
    void tellObservers(bool failed);
    std::u16string queryForLog() const;

    AvManClientFactory* factory_;
    const char* file_;
    int line_;
    int startEventId_ = -1;
    PixHttpClient* httpClient_ = nullptr;
    PixCausalityFork* fork_ = nullptr;
    PixCausalityFork* localFork_ = nullptr;
    bool useSsl_ = false;
    bool inCallback_ = false;
    double timeout_ = -1;
    u64 authDoid_;
    std::u16string hostText_;
    std::u16string url_;
    std::u16string targetError_;
    u64 avManDoid_ = 0;
    u64 zivozDoid_ = 0;
    // Sent on to the home of its "homedoid" or "ihostdoid" instead of running here.
    bool homeForward_ = false;
    bool xmlUserOwnsXmlResult_ = false;
    std::u16string service_;
    std::u16string command_;
    std::u16string builtUrl_;
    bool hasBuiltUrl_ = false;
    PoTbufChain* body_ = nullptr;
    bool continuousMode_ = false;
    int method_ = 1;
    int httpMethod_ = 1;
    PixAvManClientTbufChainUser* chainUser_ = nullptr;
    PixAvManClientXmlUser* xmlUser_ = nullptr;
    PixRequester* requester_ = nullptr;
    FidTerminationWatch watch_;
    PoTbufChain* boundChain_ = nullptr;
    PoXmlElement* boundXml_ = nullptr;
    PoxHttpQuery query_;
    PixRequest* innerRequest_ = nullptr;
    PixTaskRequest* homeRequest_ = nullptr;
    LocalCausalityChannel localChannel_;
    LocalCausalityChannel localAnswer_;
    int references_ = 1;
    bool started_ = false;
    bool ended_ = false;
    double startTime_ = 0;
};

class AvManClientFactory final : public PoxAvManClientFactory
{
public:
    void setHttpClientFactory(PixHttpClientFactory* factory) override { httpClientFactory = factory; }
    void setDefaultAuthDoid(u64 doid) override { defaultAuth = doid; }
    u64 defaultAuthDoid() override { return defaultAuth; }
    void setEventQueue(PiEventQueue* queue) override { eventQueue = queue; }
    void setCausalityFactory(PixCausalityFactory* factory) override { causalityFactory = factory; }
    void setCounters(PixCounters* value) override { counters = value; }
    void setDobHomeService(PixDobHomeService* service) override { dobHomeService = service; }
    void setAvMan(PoxAvMan* value) override { avMan = value; }
    void setNullHostAddrIsLocal(bool local) override { nullHostAddrIsLocal = local; }
    PixAvManClient* newAvManClient(const char* file, int line) override
    {
        FidObjectScope domain(this);
        return new (::AllocTag{file, line, "AvManClient", SystemNew, false}) AvManClient(this, file, line);
    }
    void setProfEventListener(PixProfEventListener* listener) override { profEventListener = listener; }
    void setAvManClientRequestInfoSink(PixAvManClientRequestInfoSink* sink) override { requestInfoSink = sink; }
    // A factory whose clients still run goes when the last of them ends: they read its settings
    // until then. Requests whose answer nobody waits for end now: nothing else would free them
    // while their peer stays silent.
    void deleteMe() override
    {
        FidSystemScope system;
        endUnwaitedClients();
        if (!clients.empty()) {
            deleted = true;
            return;
        }
        delete this;
    }
    void clientMade(AvManClient* client) { clients.insert(client); }
    void clientEnded(AvManClient* client)
    {
        clients.erase(client);
        if (clients.empty() && deleted) {
            FidSystemScope system;
            delete this;
        }
    }
    // Before deleted is set, so that no ending client deletes the factory under the loop. One
    // client's end may end another (its inner request cancelled): each is looked up again.
    void endUnwaitedClients()
    {
        const std::vector<AvManClient*> running(clients.begin(), clients.end());
        for (AvManClient* client : running)
            if (clients.contains(client))
                client->endIfNobodyWaits();
    }
    bool deleted = false;
    std::unordered_set<AvManClient*> clients;

    PiEventQueue* queue() const { return eventQueue != nullptr ? eventQueue : DefaultEventQueue(); }
    PixCausalityFactory* causalities()
    {
        if (causalityFactory != nullptr)
            return causalityFactory;
        PixCausalityScheduler* scheduler = nullptr;
        PixCausalityReport* report = nullptr;
        return NewNullCausalityFactory(&scheduler, &report);
    }

    bool nullHostAddrIsLocal = true;
    PixHttpClientFactory* httpClientFactory = nullptr;
    PiEventQueue* eventQueue = nullptr;
    PixCausalityFactory* causalityFactory = nullptr;
    PixCounters* counters = nullptr;
    PoxAvMan* avMan = nullptr;
    u64 defaultAuth = 1;
    PixDobHomeService* dobHomeService = nullptr;
    PixProfEventListener* profEventListener = nullptr;
    PixAvManClientRequestInfoSink* requestInfoSink = nullptr;
};

AvManClient::AvManClient(AvManClientFactory* factory, const char* file, int line)
    : factory_(factory), file_(file), line_(line), authDoid_(factory->defaultAuth)
{
    watch_.setContext(this);
    factory->clientMade(this);
}

AvManClient::~AvManClient()
{
    watch_.watch(nullptr);
    if (startEventId_ >= 0)
        factory_->queue()->removeEvent(static_cast<unsigned>(startEventId_));
    if (PixTaskRequest* home = homeRequest_) {
        homeRequest_ = nullptr;
        home->cancelRequest();
    }
    if (PixRequest* inner = innerRequest_) {
        innerRequest_ = nullptr;
        inner->cancelRequest();
    }
    if (fork_ != nullptr)
        fork_->abandon();
    if (localFork_ != nullptr)
        localFork_->abandon();
    TbufChainDelete(body_, TBUF_HERE);
    if (hasBuiltUrl_) {
        if (Contains(builtUrl_, u"/login/") && Contains(builtUrl_, u"password"))
            ZLOG(sLog, 8, u"Cleaning up instance (0x%p), url_ = ***obscured request to the login service***\n",
                 static_cast<void*>(this));
        else if (Contains(builtUrl_, u"/user/") && Contains(builtUrl_, u"password"))
            ZLOG(sLog, 8, u"Cleaning up instance (0x%p), url_ = ***obscured request to the user service***\n",
                 static_cast<void*>(this));
        else
            ZLOG(sLog, 8, u"Cleaning up instance (0x%p), url_ = %s\n", static_cast<void*>(this),
                 HttpRedactSecrets(builtUrl_).c_str());
    } else {
        ZLOG(sLog, 8, u"Cleaning up instance (0x%p), service_ = %s, command_ = %s, query = %s\n",
             static_cast<void*>(this), service_.c_str(), command_.c_str(), queryForLog().c_str());
    }
    factory_->clientEnded(this);
}

std::u16string AvManClient::queryForLog() const
{
    return HttpRedactSecrets(query_.queryString() != nullptr ? query_.queryString() : u"");
}

void AvManClient::startRequest()
{
    started_ = true;
    PiEventQueue* queue = factory_->queue();
    startTime_ = queue->timeClock()->time();
    const bool keep = hasReceiver() && requester_ != PixRequester::null();
    SuspendCausalityIf suspend(!keep);
    startEventId_ = static_cast<int>(queue->addEvent(this, startTime_));
}

void AvManClient::reallyStartRequest()
{
    const double waited = factory_->queue()->timeClock()->time() - startTime_;
    if (waited > SlowRequestSeconds)
        ZLOG(sLog, 3, u"AvManClient::reallyStartRequest: took a long time (%.1lf seconds) to be called\n", waited);
    if (!url_.empty())
        ZLOG(sLog, 6, u"AvManClient: %s\n", HttpRedactSecrets(url_).c_str());
    else
        ZLOG(sLog, 6, u"AvManClient: host \"%s\", useSsl %d, service \"%s\", command \"%s\", request=\"%s\"\n",
             hostText_.c_str(), useSsl_ ? 1 : 0, service_.c_str(), command_.c_str(), queryForLog().c_str());
    if (!targetError_.empty()) {
        fail(-1, targetError_.c_str());
        return;
    }
    if (query_.value(u"homedoid") != nullptr && !hostText_.empty() && factory_->avMan != nullptr &&
        factory_->avMan->isLocalHostAddr(ParseHostAddr(hostText_.c_str()))) {
        u64 homeDoid = 0;
        query_.numericValue(u"homedoid", &homeDoid);
        query_.unSetValue(u"homedoid");
        ZLOG(sLog, 6, u"  moving homeDoid %lld to avManDoid\n", static_cast<long long>(homeDoid));
        setAvManDoid(homeDoid);
    }
    if (authDoid_ != 1 && zivozDoid_ != 0) {
        fail(-1, u"Cannot go to ihost from here -- untrusted");
        return;
    }
    if (avManDoid_ != 0 || zivozDoid_ != 0) {
        PixDobHomeService* home = factory_->dobHomeService;
        if (home == nullptr) {
            fail(-1, u"Cannot find the DobHome service");
            return;
        }
        PixTaskRequest* request = avManDoid_ != 0 ? home->newHomeAvManRequest(avManDoid_, this)
                                                  : home->newHomeIhostRequest(zivozDoid_, this);
        homeRequest_ = request;
        request->startRequest();
        return;
    }
    goLocalOrRemote();
}

bool AvManClient::runsLocally()
{
    PoxAvMan* avMan = factory_->avMan;
    if (!url_.empty() || avMan == nullptr)
        return false;
    const WChar* hostName = avMan->tnsServiceName();
    if (hostName == nullptr || hostName[0] == 0)
        return false;
    if (hostText_.empty())
        return factory_->nullHostAddrIsLocal;
    const u64 hostAddr = ParseHostAddr(hostText_.c_str());
    if (hostAddr != 0 && avMan->isLocalHostAddr(hostAddr))
        return true;
    return hostText_ == hostName;
}

// A request for a service this process does not serve, carrying the doid whose home serves it,
// must not fall to the local default (file) service: like the local host's own sessions, it goes
// to that home.
bool AvManClient::namesAServiceOnlyItsHomeHas()
{
    if (query_.value(u"homedoid") == nullptr && query_.value(u"ihostdoid") == nullptr)
        return false;
    return !factory_->avMan->hasAvManService(service_.c_str());
}

void AvManClient::goLocalOrRemote()
{
    if (!runsLocally()) {
        startHttp();
        return;
    }
    if (homeForward_ && !factory_->avMan->hasAvManService(service_.c_str())) {
        // Its home is this host, which has no such service.
        ZLOG(sLog, 3, u"  error: unknown service\n");
        fail(-1, u"unknown service");
        return;
    }
    if (hostText_.empty() && !homeForward_ && namesAServiceOnlyItsHomeHas()) {
        forwardByHome();
        return;
    }
    startLocal();
}

void AvManClient::forwardByHome()
{
    homeForward_ = true;
    PixDobHomeService* home = factory_->dobHomeService;
    if (home == nullptr) {
        // Without a home lookup the HTTP client's default host (the user's home) takes it.
        ZLOG(sLog, 5, u"  no dobhome service, sending to the default host\n");
        startHttp();
        return;
    }
    u64 doid = 0;
    PixTaskRequest* request = nullptr;
    if (query_.numericValue(u"homedoid", &doid)) {
        request = home->newHomeAvManRequest(doid, this);
    } else if (query_.numericValue(u"ihostdoid", &doid)) {
        if (authDoid_ != 1) {
            fail(-1, u"Cannot go to ihost from here -- untrusted");
            return;
        }
        request = home->newHomeIhostRequest(doid, this);
    }
    if (request == nullptr) {
        fail(-1, u"Invalid homedoid or ihostdoid parameter specified");
        return;
    }
    homeRequest_ = request;
    request->startRequest();
}

std::u16string AvManClient::buildUrl() const
{
    if (!url_.empty())
        return url_;
    std::u16string url;
    if (!hostText_.empty())
        url += useSsl_ ? u"https://" : u"http://";
    url += hostText_;
    if (!service_.empty() && service_[0] != u'/')
        url += u"/";
    url += service_;
    if (!command_.empty() && command_[0] != u'/')
        url += u"/";
    url += command_;
    url += Contains(command_, u"?") || Contains(service_, u"?") ? u"&" : u"?";
    url += query_.queryString() != nullptr ? query_.queryString() : u"";
    return url;
}

void AvManClient::startHttp()
{
    if (continuousMode_)
        query_.setValue(u"contread", u"1", true);
    else
        query_.unSetValue(u"contread");
    builtUrl_ = buildUrl();
    hasBuiltUrl_ = true;
    if (factory_->httpClientFactory == nullptr) {
        fail(-1, u"no HTTP client factory");
        return;
    }
    PixHttpClient* client = factory_->httpClientFactory->newHttpClient();
    httpClient_ = client;
    client->setHttpClientUser(this);
    client->setUrl(builtUrl_.c_str(), false);
    client->setAuthDoid(authDoid_);
    client->setContinuousMode(continuousMode_);
    client->setTbufChain(body_);
    body_ = nullptr;
    if (timeout_ > 0)
        client->setTimeout(timeout_);
    client->setMethod(httpMethod_);
    {
        HttpHeaderCausalityChannel channel(client->requestHeader());
        const std::u16string name = Format(u"AvMan.%s/%s", service_.c_str(), command_.c_str());
        fork_ = factory_->causalities()->fork(&channel, 1, name.c_str());
    }
    innerRequest_ = client->httpClientRequest();
    innerRequest_->startRequest();
}

void AvManClient::startLocal()
{
    PixAvManSession* session = factory_->avMan->newAvManSession(service_.c_str());
    if (session == nullptr) {
        ZLOG(sLog, 3, u"  error: unknown service\n");
        fail(-1, u"unknown service");
        return;
    }
    session->setAuthDoid(authDoid_);
    session->setMethod(method_);
    session->setCommand(command_.c_str());
    session->setQuery(&query_);
    session->setTbufChain(body_);
    body_ = nullptr;
    const std::u16string name = service_.empty()
                                    ? Format(u"AvManClient.Local.%s/%s", service_.c_str(), u"<local-file-access>")
                                    : Format(u"AvManClient.Local.%s/%s", service_.c_str(), command_.c_str());
    PixCausalityFactory* causalities = factory_->causalities();
    localFork_ = causalities->fork(&localChannel_, 1, name.c_str());
    PixRequest* executor = NewAvManSessionExecutor(causalities, name.c_str(), nullptr, service_.c_str(),
                                                   command_.c_str(), factory_->counters, this, session,
                                                   &localChannel_, &localAnswer_);
    innerRequest_ = executor;
    executor->startRequest();
}

void AvManClient::tellObservers(bool failed)
{
    if (httpClient_ == nullptr)
        return;
    PiTimeClock* clock = PlatformDefaultTimeClock();
    const double seconds = clock->time() - httpClient_->requestStartTime();
    if (seconds > SlowRequestSeconds && factory_->profEventListener != nullptr)
        factory_->profEventListener->onSlowRequest();
    if (factory_->requestInfoSink != nullptr)
        factory_->requestInfoSink->onAvManClientRequestInfo(authDoid_, ParseHostAddr(hostText_.c_str()),
                                                            service_.c_str(), command_.c_str(), &query_, seconds,
                                                            failed);
}

void AvManClient::onHttpClientUserResult(PixRequest*, PoTbufChain* body, u32)
{
    hold();
    if (!continuousMode_)
        innerRequest_ = nullptr;
    if (PixCausalityFork* fork = fork_) {
        fork_ = nullptr;
        HttpHeaderCausalityChannel channel(httpClient_->responseHeader());
        fork->complete(&channel);
    }
    tellObservers(false);
    if (!continuousMode_)
        httpClient_ = nullptr;
    const bool convert = xmlUser_ != nullptr || (requester_ != nullptr && boundXml_ != nullptr && chainUser_ == nullptr);
    if (convert && body != nullptr) {
        body = ConvertUtf8ToUcs2(body);
        if (body == nullptr) {
            fail(0, u"filter conversion error");
            release();
            return;
        }
    }
    dispatch(body, xmlUser_ != nullptr ? AvManResultXml : AvManResultNone, !continuousMode_);
    release();
}

void AvManClient::onHttpClientUserError(PixRequest*, int, const WChar* text)
{
    hold();
    innerRequest_ = nullptr;
    if (PixCausalityFork* fork = fork_) {
        fork_ = nullptr;
        HttpHeaderCausalityChannel channel(httpClient_->responseHeader());
        fork->complete(&channel);
    }
    tellObservers(true);
    httpClient_ = nullptr;
    fail(-1, text);
    release();
}

void AvManClient::dispatch(PoTbufChain* chain, int type, bool final)
{
    if (ended_) {
        TbufChainDelete(chain, TBUF_HERE);
        return;
    }
    hold();
    inCallback_ = true;
    if (PixAvManClientXmlUser* user = xmlUser_) {
        bool parseError = false;
        PoXmlDocument* document = nullptr;
        PoXmlElement* root = nullptr;
        if (chain != nullptr && type == AvManResultNone) {
            chain = ConvertUtf8ToUcs2(chain);
            parseError = chain == nullptr;
        }
        if (chain != nullptr) {
            document = NewXmlDocument(file_, line_);
            const bool ok = document->readFromTbufChain(chain);
            root = document->rootElement();
            parseError = !ok || root == nullptr;
        }
        if (parseError) {
            if (document != nullptr)
                document->release();
            ZLOG(sLog, 3, u"AvManClient::localOnAvManResult: error, %s\n", u"xml parse error");
            inCallback_ = false;
            fail(0, u"xml parse error");
            release();
            return;
        }
        if (root != nullptr && xmlUserOwnsXmlResult_)
            document->setRootElement(nullptr);
        FidGuardedCall(user, [&] { user->onAvManClientXmlUserResult(this, root); });
        if (document != nullptr)
            document->release();
    } else if (PixAvManClientTbufChainUser* user = chainUser_) {
        if (continuousMode_)
            FidGuardedCall(user, [&] { user->onAvManClientTbufChainUserPartialResult(this, chain); });
        else
            FidGuardedCall(user, [&] { user->onAvManClientTbufChainUserResult(this, chain); });
    } else if (PixRequester* requester = requester_) {
        std::u16string error;
        int code = 0;
        if (chain != nullptr && boundChain_ != nullptr) {
            boundChain_->append(chain);
        } else if (chain != nullptr && boundXml_ != nullptr) {
            PoXmlDocument* document = NewXmlDocument(file_, line_);
            const bool ok = document->readFromTbufChain(chain);
            PoXmlElement* root = document->rootElement();
            if (ok && root != nullptr) {
                document->setRootElement(nullptr);
                boundXml_->appendChild(root);
            } else {
                error = u"xml parse error";
            }
            document->release();
        } else {
            TbufChainDelete(chain, TBUF_HERE);
        }
        u64 result = 1;
        u64 errorCode = 0;
        const WChar* details = nullptr;
        if (error.empty() && boundXml_ != nullptr && boundXml_->searchTreeForXmlElement(u"Result", -1) != nullptr &&
            boundXml_->searchTreeForNumericValue(u"Result", &result, -1) && result == 0 &&
            boundXml_->searchTreeForNumericValue(u"ErrorCode", &errorCode, -1) &&
            (details = boundXml_->searchTreeForStringValue(u"ErrorDetails", -1)) != nullptr) {
            error = details;
            code = static_cast<int>(errorCode);
        }
        const bool endNow = final && !ended_;
        if (endNow) {
            ended_ = true;
            clearReceivers();
        }
        if (!error.empty()) {
            ZLOG(sLog, 3, u"AvManClient: notifyUserOfError: (%u) %s\n", static_cast<unsigned>(code), error.c_str());
            FidGuardedCall(requester, [&] { requester->onRequestError(code, error.c_str()); });
        } else {
            FidGuardedCall(requester, [&] { requester->onRequestComplete(); });
        }
        inCallback_ = false;
        release(endNow ? 2 : 1);
        return;
    } else {
        TbufChainDelete(chain, TBUF_HERE);
    }
    inCallback_ = false;
    const bool endNow = final && !ended_;
    if (endNow)
        ended_ = true;
    release(endNow ? 2 : 1);
}

std::u16string AvManClient::expandError(const WChar* text) const
{
    return Format(u"%s for authDoid %llu, host %s, service \"%s\", command \"%s\", query \"%.1024s\"",
                  text != nullptr ? text : u"(unknown error)", static_cast<unsigned long long>(authDoid_),
                  hostText_.c_str(), service_.c_str(), command_.c_str(), queryForLog().c_str());
}

void AvManClient::fail(int code, const WChar* text)
{
    if (ended_)
        return;
    ended_ = true;
    hold();
    const std::u16string expanded = expandError(text);
    ZLOG(sLog, 3, u"AvManClient: notifyUserOfError: (%u) %s\n", static_cast<unsigned>(code), expanded.c_str());
    const std::u16string bare = text != nullptr ? text : u"(unknown error)";
    inCallback_ = true;
    if (PixAvManClientXmlUser* user = xmlUser_)
        FidGuardedCall(user, [&] { user->onAvManClientXmlUserError(this, expanded.c_str()); });
    else if (PixAvManClientTbufChainUser* user = chainUser_)
        FidGuardedCall(user, [&] { user->onAvManClientTbufChainUserError(this, expanded.c_str()); });
    else if (PixRequester* requester = requester_)
        FidGuardedCall(requester, [&] { requester->onRequestError(code, bare.c_str()); });
    inCallback_ = false;
    clearReceivers();
    release(2);
}

class NullXmlUser final : public PixAvManClientXmlUser
{
public:
    void onAvManClientXmlUserResult(PixRequest*, PoXmlElement*) override {}
    void onAvManClientXmlUserError(PixRequest*, const WChar*) override {}
};

}  // namespace

PoxAvManClientFactory* NewAvManClientFactory()
{
    return ZAMTA_NEW_TAG("AvManClientFactory", SystemNew, false) AvManClientFactory;
}

PixAvManClientXmlUser* NewNullAvManClientXmlUser()
{
    static NullXmlUser* user = [] {
        FidSystemScope system;
        return ZAMTA_NEW_LEAKY(NullXmlUser);
    }();
    return user;
}
