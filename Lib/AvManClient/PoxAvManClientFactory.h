// Requests to named services ("scheme://host/service/command?query") answered with XML or raw
// bytes. One PixAvManClient is one request; the shared factory makes them. A request decides
// where it goes: over HTTP(S) through the HTTP client, or, when its target is the process's own
// local service host, in process through a session of that host.
//
//     PixAvManClient* c = factory->newAvManClient(__FILE__, __LINE__);
//     c->setService(u"dobhome"); c->setCommand(u"lookup");
//     c->httpQuery()->setNumericValue(u"doid", 42, true);
//     c->setXmlUser(user);
//     c->avManClientRequest()->startRequest();   // nothing is reported inside startRequest
#pragma once

#include "AvManClient/PoxAvMan.h"
#include "EventApi/ProfTracker.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PiTbufSink;
class PixAvManSession;
class PixAvManSessionFactory;
class PixCausalityFactory;
class PixCounters;
class PixHttpClientFactory;
class PoTbufChain;
class PoXmlElement;
class PoxHttpQuery;

// Longest host text and URL a request takes (characters); longer ones are refused.
constexpr size_t AvManClientHostMaxLength = 31;
constexpr size_t AvManClientUrlMaxLength = 191;

class PixAvManClientXmlUser
{
public:
    // root is null when no answer came; the request keeps it unless the user was told to own it.
    virtual void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) = 0;
    virtual void onAvManClientXmlUserError(PixRequest* request, const WChar* text) = 0;

protected:
    ~PixAvManClientXmlUser() = default;
};

// The user owns the chains it receives.
class PixAvManClientTbufChainUser
{
public:
    virtual void onAvManClientTbufChainUserResult(PixRequest* request, PoTbufChain* chain) = 0;
    virtual void onAvManClientTbufChainUserPartialResult(PixRequest* request, PoTbufChain* chain) = 0;
    virtual void onAvManClientTbufChainUserError(PixRequest* request, const WChar* text) = 0;

protected:
    ~PixAvManClientTbufChainUser() = default;
};

class PixAvManClient
{
public:
    // Targets; setting one clears the others.
    virtual void setAvManDoid(u64 doid) = 0;
    // Up to 31 characters; a longer text is refused (the request then fails when started).
    virtual void setHostAddrString(const WChar* text) = 0;
    virtual void setHostAddr(u64 hostAddr) = 0;
    // Up to 191 characters; a longer URL is refused like a long host.
    virtual void setUrl(const WChar* url) = 0;
    virtual void setXmlUserOwnsXmlResult(bool owns) = 0;
    virtual void setZivozDoid(u64 doid) = 0;

    virtual void setAuthDoid(u64 doid) = 0;
    // 1 GET, 2 PUT, 3 POST.
    virtual void setMethod(int method) = 0;
    virtual void setUseSsl(bool useSsl) = 0;
    virtual void setTimeout(double seconds) = 0;
    virtual void setService(const WChar* service) = 0;
    virtual void setCommand(const WChar* command) = 0;
    // The body; the request owns it.
    virtual void setTbufChain(PoTbufChain* body) = 0;
    virtual void setContinuousMode(bool on) = 0;
    // Receivers: at most one is set; each setter clears the others.
    virtual void setXmlUser(PixAvManClientXmlUser* user) = 0;
    virtual void setTbufChainUser(PixAvManClientTbufChainUser* user) = 0;
    virtual PoxHttpQuery* httpQuery() = 0;
    virtual PixRequest* avManClientRequest() = 0;
    virtual PixTaskRequest* avManClientTaskRequest() = 0;
    // Where a requester's answer goes: bytes appended to the chain, or the tree added under the
    // element.
    virtual void bindTbufChain(PoTbufChain* chain) = 0;
    virtual void bindXmlElement(PoXmlElement* element) = 0;
    // The HTTP connection's sending side and incoming bytes (continuous requests).
    virtual PiTbufSink* myTransmitSink() = 0;
    virtual void setReceiveSink(PiTbufSink* sink) = 0;

protected:
    ~PixAvManClient() = default;
};

// Home-host lookups by doid.
class PixDobHomeRequester
{
public:
    virtual void onDobHomeResult(PixTaskRequest* request, u64 doid, u64 homeHostAddr) = 0;
    virtual void onDobHomeError(PixTaskRequest* request, u64 doid, const WChar* text) = 0;

protected:
    ~PixDobHomeRequester() = default;
};

class PixDobHomeService
{
public:
    // Requests that find the home service host, or the home object host (ihost), of a doid. The
    // caller starts the request; cancelling it ends the lookup without a report.
    virtual PixTaskRequest* newHomeAvManRequest(u64 doid, PixDobHomeRequester* requester) = 0;
    virtual PixTaskRequest* newHomeIhostRequest(u64 doid, PixDobHomeRequester* requester) = 0;

protected:
    ~PixDobHomeService() = default;
};

class PixAvManClientRequestInfoSink
{
public:
    virtual void onAvManClientRequestInfo(u64 authDoid, u64 hostAddr, const WChar* service, const WChar* command,
                                          PoxHttpQuery* query, double seconds, bool failed) = 0;

protected:
    ~PixAvManClientRequestInfoSink() = default;
};

class PoxAvManClientFactory
{
public:
    virtual void setHttpClientFactory(PixHttpClientFactory* factory) = 0;
    virtual void setDefaultAuthDoid(u64 doid) = 0;
    virtual u64 defaultAuthDoid() = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setCausalityFactory(PixCausalityFactory* factory) = 0;
    virtual void setCounters(PixCounters* counters) = 0;
    virtual void setDobHomeService(PixDobHomeService* service) = 0;
    virtual void setAvMan(PoxAvMan* avMan) = 0;
    virtual void setNullHostAddrIsLocal(bool local) = 0;
    virtual PixAvManClient* newAvManClient(const char* file, int line) = 0;
    virtual void setProfEventListener(PixProfEventListener* listener) = 0;
    virtual void setAvManClientRequestInfoSink(PixAvManClientRequestInfoSink* sink) = 0;
    virtual void deleteMe() = 0;

protected:
    ~PoxAvManClientFactory() = default;
};

ZAMTA_NETCLIENT_API PoxAvManClientFactory* NewAvManClientFactory();
// A shared XML user that ignores results and errors.
ZAMTA_NETCLIENT_API PixAvManClientXmlUser* NewNullAvManClientXmlUser();
