#include "VersionedXmlService/VersionedXmlService.h"

#include "AvManClient/PoxAvMan.h"
#include "AvManSession/AvManSessionMixIn.h"
#include "Causality/CausalityScopes.h"
#include "Causality/PixCausality.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "Html/PoxHtmlPageBuilder.h"
#include "Http/HttpText.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Pob/FidSafePtr.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TimeApi/PiTimeClock.h"
#include "TxmlSources/XmlDocument.h"
#include "UnicodeApi/StdlibU.h"

#include <memory>
#include <string>

namespace {

LogFacilityHandle sLog(u"VersionedXmlService");

using Text = std::u16string;

const WChar* const ServiceName = u"VersionedXmlSvc";

PoTbufChain* CopyChain(const PoTbufChain* chain)
{
    const std::string bytes = HttpChainBytes(chain);
    return HttpChainFromBytes(bytes.data(), bytes.size());
}

}  // namespace

// One registered command.
class VersionedXmlCommand final : public FidTerminationWatch::Context
{
public:
    void onWatchedFidTerminated() override;

    VersionedXmlCommand* next = nullptr;
    VersionedXmlCommand* previous = nullptr;
    bool dataAvailable = false;
    StringId command;
    u64 doid = 0;
    FidSafePtr<PixVersionedXmlUser> provider;
    bool versioned = false;
    int version = 0;
    PoTbufChain* cachedAnswer = nullptr;
    std::unique_ptr<PoxHttpQuery> cachedQuery;
    VersionedXmlOpenRequest* waiting = nullptr;

    void dropCache()
    {
        TbufChainDelete(cachedAnswer, TBUF_HERE);
        cachedAnswer = nullptr;
    }
};

class VersionedXmlServiceSession;

// One request not yet answered; its event is the time-out.
class VersionedXmlOpenRequest final : public PiEventHandler
{
public:
    void onEvent(unsigned id) override;
    Name name() override { return Name(u"VersionedXmlServiceFactory"); }

    void scheduleTimeout()
    {
        PiEventQueue* queue = factory->eventQueue();
        if (timeoutEvent < 0 && queue)
            timeoutEvent = static_cast<int>(queue->addEventWithDelay(this, VersionedXmlServiceFactory::RequestTimeout));
    }
    void removeTimeout()
    {
        if (timeoutEvent >= 0 && factory->eventQueue())
            factory->eventQueue()->removeEvent(static_cast<unsigned>(timeoutEvent));
        timeoutEvent = -1;
    }
    // Out of its command's list.
    void unlink()
    {
        if (previous)
            previous->next = next;
        else if (command && command->waiting == this)
            command->waiting = next;
        if (next)
            next->previous = previous;
        next = previous = nullptr;
    }
    void releaseCausality()
    {
        if (causality) {
            causality->release();
            causality = nullptr;
        }
    }

    VersionedXmlServiceFactory* factory = nullptr;
    VersionedXmlOpenRequest* next = nullptr;
    VersionedXmlOpenRequest* previous = nullptr;
    VersionedXmlServiceSession* session = nullptr;
    u64 doid = 0;
    bool versioned = false;
    int lastVer = 0;
    VersionedXmlCommand* command = nullptr;
    int timeoutEvent = -1;
    double startTime = 0;
    PixCausalityRef* causality = nullptr;
};

class VersionedXmlServiceSession final : public AvManSessionMixIn, public PixRequest
{
public:
    explicit VersionedXmlServiceSession(VersionedXmlServiceFactory* factory) : factory_(factory) {}

    PixRequest* request() override { return this; }
    void startRequest() override;
    // Also after every answer: forgets the request and frees the session.
    void cancelRequest() override
    {
        if (request_) {
            VersionedXmlOpenRequest* r = request_;
            request_ = nullptr;
            factory_->cancelSessionRequest(r);
        }
        finish();
    }
    void releaseSession() override { cancelRequest(); }

    // "<Answer>", Result 0, the Error text and (when not 0) the ErrorCode; then the session ends.
    void sendErrorAnswer(int code, const WChar* text) override
    {
        Text body = u"<Answer>\n";
        body += StaticBufPrintfU(u"<%s>0</%s>\n", u"Result", u"Result");
        body += StaticBufPrintfU(u"<%s>%s</%s>\n", u"Error", HtmlEscape(text).c_str(), u"Error");
        if (code != 0)
            body += StaticBufPrintfU(u"<%s>%d</%s>\n", u"ErrorCode", code, u"ErrorCode");
        body += u"</Answer>\n";
        PixAvManRequester* requester = takeRequester();
        cancelRequest();
        if (requester)
            requester->onAvManResult(HttpChainFromWide(body), AvManResultXml);
    }
    // The final answer; the session ends.
    void sendFinal(PoTbufChain* chain)
    {
        PixAvManRequester* requester = takeRequester();
        cancelRequest();
        if (requester)
            requester->onAvManResult(chain, AvManResultXml);
        else
            TbufChainDelete(chain, TBUF_HERE);
    }
    PoxHttpQuery* query() const { return static_cast<PoxHttpQuery*>(query_); }
    const Text& commandText() const { return command_; }
    void forgetRequest() { request_ = nullptr; }
    // Before the request may be answered.
    void attach(VersionedXmlOpenRequest* request) { request_ = request; }

    static PoTbufChain* HttpChainFromWide(const Text& text)
    {
        PoPrintableTbufChain out(TBUF_HERE);
        out.appendString(text.c_str());
        return out.getTbufChain();
    }

private:
    ~VersionedXmlServiceSession() override = default;

    VersionedXmlServiceFactory* factory_;
    VersionedXmlOpenRequest* request_ = nullptr;
};

void VersionedXmlServiceSession::startRequest()
{
    ZLOG(sLog, 6, u"VersionedXmlServiceSession::startRequest: method %d, command %s\n", method_, command_.c_str());
    if (factory_->authenticationRequired() && authDoid_ == DoidNull) {
        sendErrorAnswer(0, u"You are not authorized to use the VersionedXmlService");
        return;
    }
    if (command_.empty()) {
        Text page = u"<HTML><ul>\n";
        for (VersionedXmlCommand* c = factory_->firstCommand(); c; c = c->next) {
            const Text name = HtmlEscape(c->command.chars());
            page += StaticBufPrintfU(u"<li> <FORM action=/%s/%s><A HREF=/%s/%s>%s</A> %s: <INPUT name=%s value=%lld "
                                     u"size=5><INPUT type=submit value=Go></FORM>\n",
                                     ServiceName, name.c_str(), ServiceName, name.c_str(), name.c_str(), u"Oid", u"Oid",
                                     static_cast<long long>(c->doid ? c->doid : 69101));
        }
        page += u"</ul></HTML>\n";
        PixAvManRequester* requester = takeRequester();
        cancelRequest();
        if (requester)
            requester->onAvManResult(HttpChainFromWide(page), AvManResultText);
        return;
    }
    u64 doid = 0;
    int lastVer = 0;
    PoxHttpQuery* q = query();
    if (q)
        q->numericValue(u"Oid", &doid);
    const bool hasLastVer = q && q->value(u"LastVer") != nullptr;
    if (hasLastVer)
        q->signedNumericValue(u"LastVer", &lastVer);
    // The session may be answered, and gone, when this returns.
    factory_->addSessionRequest(this, hasLastVer, lastVer, doid);
}

void VersionedXmlCommand::onWatchedFidTerminated()
{
    ZLOG(sLog, 4, u"VersionedXmlCommand::onUserWentAway called for user 0x%x\n",
         static_cast<u32>(reinterpret_cast<uintptr_t>(provider.get())));
    provider = nullptr;
    dataAvailable = false;
    dropCache();
    cachedQuery.reset();
}

void VersionedXmlOpenRequest::onEvent(unsigned)
{
    timeoutEvent = -1;
    PiEventQueue* queue = factory->eventQueue();
    const double now = queue ? queue->timeClock()->time() : startTime;
    WChar text[1024];
    SnprintfU(text, 1024,
              u"Command timed out after %f seconds  please retry. [command=%s, doid=%lld, lastVer=%d, "
              u"availableVersion=%d, requestStartTime=%f]",
              now - startTime, command->command.chars(), static_cast<long long>(doid), lastVer, command->version,
              startTime);
    ZLOG(sLog, 3, u"VersionedXmlOpenRequest::onEvent cancelling request 0x%x with message '%s'\n",
         static_cast<u32>(reinterpret_cast<uintptr_t>(this)), text);
    VersionedXmlServiceSession* s = session;
    unlink();
    releaseCausality();
    session = nullptr;
    s->forgetRequest();
    delete this;
    s->sendErrorAnswer(0, text);
}

// --- The factory ---------------------------------------------------------------------------------

namespace {

bool SameIgnoringLastVer(const PoxHttpQuery& a, const PoxHttpQuery& b)
{
    for (u32 i = 0; i < a.numKeys(); ++i) {
        const WChar* key = a.nthKey(i);
        if (WcsicmpU(key, u"LastVer") == 0)
            continue;
        const WChar* other = b.value(key);
        const WChar* mine = a.value(key);
        if (!other || !mine || WcsicmpU(other, mine) != 0)
            return false;
    }
    return true;
}

}  // namespace

VersionedXmlServiceFactory::~VersionedXmlServiceFactory()
{
    while (commands_)
        unregisterCommand(commands_);
}

int VersionedXmlServiceFactory::NextVersion(int version)
{
    const int next = static_cast<int>(static_cast<unsigned>(version) + 1u);
    return next == 0 ? 1 : next;
}

int VersionedXmlServiceFactory::commandVersion(const VersionedXmlCommand* command)
{
    return command ? command->version : 0;
}

void VersionedXmlServiceFactory::registerWithHost(PixAvManServiceHost* host)
{
    if (host)
        host->registerAvManService(ServiceName, this);
}

void VersionedXmlServiceFactory::registerWithAvMan(PoxAvMan* host)
{
    if (!host)
        return;
    host->setAvManSessionFactory(ServiceName, static_cast<PixAvManSessionFactory*>(this));
    host->setAllowDoidNull(ServiceName, true);
    host->setStateChanging(ServiceName, false);
    if (!keepConnections_)
        host->setConnectionMode(ServiceName, 2);
}

PixAvManSession* VersionedXmlServiceFactory::newAvManSession()
{
    return new VersionedXmlServiceSession(this);
}

VersionedXmlCommand* VersionedXmlServiceFactory::registerCommand(PixVersionedXmlUser* provider, bool versioned,
                                                                 const StringId& command, u64 doid)
{
    FidSystemScope system;
    for (VersionedXmlCommand* c = commands_; c; c = c->next) {
        if (c->command == command && c->doid == doid) {
            c->provider = provider;
            return c;
        }
    }
    auto* c = new VersionedXmlCommand();
    c->command = command;
    c->doid = doid;
    c->versioned = versioned;
    c->provider.setContext(c);
    c->provider.setTerminationCallback([](FidTerminationWatch* watch, const void*) {
        if (auto* context = watch->context())
            context->onWatchedFidTerminated();
    });
    c->provider = provider;
    c->next = commands_;
    if (commands_)
        commands_->previous = c;
    commands_ = c;
    return c;
}

void VersionedXmlServiceFactory::unregisterCommand(VersionedXmlCommand* command)
{
    FidSystemScope system;
    if (!command)
        return;
    if (command->previous)
        command->previous->next = command->next;
    else if (commands_ == command)
        commands_ = command->next;
    if (command->next)
        command->next->previous = command->previous;
    command->dropCache();
    command->cachedQuery.reset();
    while (VersionedXmlOpenRequest* r = command->waiting) {
        CompleteCausality in(r->causality);
        r->removeTimeout();
        r->unlink();
        VersionedXmlServiceSession* s = r->session;
        s->forgetRequest();
        delete r;
        s->sendErrorAnswer(0, u"Command Handler unregistered.");
    }
    command->provider = nullptr;
    delete command;
}

VersionedXmlOpenRequest* VersionedXmlServiceFactory::addSessionRequest(VersionedXmlServiceSession* session,
                                                                       bool hasLastVer, int lastVer, u64 doid)
{
    ZLOG(sLog, 7, u"VersionedXmlServiceFactory::addSessionRequest called\n");
    const StringId name = LookupStringId(session->commandText().c_str());
    bool nameFound = false;
    bool doidFound = false;
    for (VersionedXmlCommand* c = commands_; c; c = c->next) {
        const bool sameName = !name.isNull() && c->command == name;
        if (sameName && (c->doid == 0 || c->doid == doid)) {
            auto* r = new VersionedXmlOpenRequest();
            r->factory = this;
            r->session = session;
            r->doid = doid;
            r->versioned = c->versioned && hasLastVer;
            r->lastVer = lastVer;
            r->command = c;
            r->startTime = queue_ ? queue_->timeClock()->time() : 0.0;
            r->causality = GetGlobalCausalityRef(u"VersionedXmlServiceFactory::addSessionRequest");
            r->next = c->waiting;
            if (c->waiting)
                c->waiting->previous = r;
            c->waiting = r;
            session->attach(r);
            ZLOG(sLog, 7, u"VersionedXmlOpenRequest 0x%x initiated in addSessionRequest\n",
                 static_cast<u32>(reinterpret_cast<uintptr_t>(r)));
            startRequestIfReady(r);
            return r;
        }
        if (sameName)
            nameFound = true;
        if (c->doid == doid)
            doidFound = true;
    }
    const Text command = session->commandText();
    WChar message[101];
    if (nameFound && doid != 0)
        SnprintfU(message, 101, u"Command \"%s\" found, but not for Doid %llu.", command.c_str(),
                  static_cast<unsigned long long>(doid));
    else if (nameFound)
        SnprintfU(message, 101, u"Command \"%s\" found, but no Doid was specified.", command.c_str());
    else if (doidFound && doid != 0)
        SnprintfU(message, 101, u"Doid %llu found, but not command \"%s\".", static_cast<unsigned long long>(doid),
                  command.c_str());
    else if (doid != 0)
        SnprintfU(message, 101, u"No match for either Doid %llu or command \"%s\".",
                  static_cast<unsigned long long>(doid), command.c_str());
    else
        SnprintfU(message, 101, u"Unrecognized command \"%s\".", command.c_str());
    ZLOG(sLog, 3, u"%s\n", message);
    session->sendErrorAnswer(0, message);
    return nullptr;
}

void VersionedXmlServiceFactory::startRequestIfReady(VersionedXmlOpenRequest* request)
{
    ZLOG(sLog, 8, u"VersionedXmlOpenRequest::startRequestIfReady for request 0x%x\n",
         static_cast<u32>(reinterpret_cast<uintptr_t>(request)));
    VersionedXmlCommand* c = request->command;
    const bool wait = !c->provider ||
                      (c->versioned && (!c->dataAvailable || (request->versioned && request->lastVer == c->version)));
    if (wait) {
        request->scheduleTimeout();
        return;
    }
    PoxHttpQuery* query = request->session->query();
    if (c->cachedAnswer && c->cachedQuery && !(query && query->boolValue(u"nocache"))) {
        PoxHttpQuery empty;
        const PoxHttpQuery& mine = query ? *query : empty;
        if (SameIgnoringLastVer(*c->cachedQuery, mine) && SameIgnoringLastVer(mine, *c->cachedQuery)) {
            ZLOG(sLog, 7, u"VersionedXmlOpenRequest 0x%x startRequestIfReady returning cached copy\n",
                 static_cast<u32>(reinterpret_cast<uintptr_t>(request)));
            answerRequest(request, CopyChain(c->cachedAnswer));
            return;
        }
    }
    request->scheduleTimeout();
    ZLOG(sLog, 7, u"VersionedXmlServiceFactory::startRequestIfReady requestXmlData for command %s, doid %llu, request 0x%x\n",
         c->command.chars(), static_cast<unsigned long long>(request->doid),
         static_cast<u32>(reinterpret_cast<uintptr_t>(request)));
    PixVersionedXmlUser* provider = c->provider.get();
    PixVersionedXmlServiceMan* manager = this;
    const u64 doid = request->doid;
    void* entry = FidPushEntry(static_cast<const void*>(provider));
    FidGuardedCall(provider, [&] { provider->requestXmlData(manager, c, request, doid, query); });
    FidPopEntry(entry);
    ZLOG(sLog, 7, u"VersionedXmlServiceFactory::startRequestIfReady requestXmlData complete\n");
}

void VersionedXmlServiceFactory::onRequestedXmlDataReady(VersionedXmlOpenRequest* request, PoXmlDocument* document)
{
    FidSystemScope system;
    ZLOG(sLog, 7, u"VersionedXmlServiceFactory::onRequestedXmlDataReady called for request 0x%x\n",
         static_cast<u32>(reinterpret_cast<uintptr_t>(request)));
    VersionedXmlCommand* c = request->command;
    PoPrintableTbufChain out(TBUF_HERE);
    out.appendString(u"<Answer>\n");
    out.print(u"<%s>1</%s>\n", u"Result", u"Result");
    if (c->versioned)
        out.print(u"<%s>%d</%s>\n", u"version", c->version, u"version");
    if (document)
        out.appendTbufChain(document->tbufChain(true, false));
    out.appendString(u"</Answer>\n");
    PoTbufChain* chain = out.getTbufChain();
    if (c->versioned) {
        c->dropCache();
        c->cachedAnswer = CopyChain(chain);
        if (!c->cachedQuery)
            c->cachedQuery = std::make_unique<PoxHttpQuery>();
        PoxHttpQuery* query = request->session->query();
        c->cachedQuery->setQueryString(query ? query->queryString() : u"");
    }
    answerRequest(request, chain);
}

void VersionedXmlServiceFactory::answerRequest(VersionedXmlOpenRequest* request, PoTbufChain* chain)
{
    CompleteCausality in(request->causality);
    ZLOG(sLog, 7, u"VersionedXmlServiceFactory::answerRequest( request 0x%x, finalData length %d )\n",
         static_cast<u32>(reinterpret_cast<uintptr_t>(request)), static_cast<int>(TbufChainLength(chain)));
    request->session->sendFinal(chain);
}

void VersionedXmlServiceFactory::onRequestedXmlDataUnavailable(VersionedXmlOpenRequest* request)
{
    FidSystemScope system;
    ZLOG(sLog, 7, u"VersionedXmlServiceFactory::onRequestedXmlDataUnavailable called for request 0x%x\n",
         static_cast<u32>(reinterpret_cast<uintptr_t>(request)));
    VersionedXmlCommand* c = request->command;
    if (c->versioned && !(c->cachedQuery && c->cachedQuery->boolValue(u"noblock"))) {
        ResumeCausality in(request->causality);
        request->scheduleTimeout();
        return;
    }
    CompleteCausality in(request->causality);
    ZLOG(sLog, 7, u"VersionedXmlServiceFactory::onRequestedXmlDataUnavailable cancelling request 0x%x\n",
         static_cast<u32>(reinterpret_cast<uintptr_t>(request)));
    request->removeTimeout();
    request->unlink();
    VersionedXmlServiceSession* s = request->session;
    s->forgetRequest();
    delete request;
    s->sendErrorAnswer(0, u"Sorry, data for command unavailable. Try again later.");
}

void VersionedXmlServiceFactory::onNewXmlDataAvailable(VersionedXmlCommand* command)
{
    FidSystemScope system;
    command->version = NextVersion(command->version);
    ZLOG(sLog, 6, u"VersionedXmlCommand::onNewXmlDataAvailable for command %s, new version %d\n",
         command->command.chars(), command->version);
    command->dataAvailable = true;
    command->dropCache();
    if (command->cachedQuery)
        command->cachedQuery->clear();
    VersionedXmlOpenRequest* r = command->waiting;
    while (r) {
        VersionedXmlOpenRequest* next = r->next;
        startRequestIfReady(r);
        r = next;
    }
}

void VersionedXmlServiceFactory::cancelSessionRequest(VersionedXmlOpenRequest* request)
{
    request->removeTimeout();
    request->unlink();
    request->releaseCausality();
    delete request;
}

void VersionedXmlServiceFactory::stopOperating()
{
    while (commands_)
        unregisterCommand(commands_);
}

void VersionedXmlServiceFactory::clearConfiguredState()
{
    keepConnections_ = false;
    authRequired_ = false;
    commands_ = nullptr;
    queue_ = nullptr;
}
