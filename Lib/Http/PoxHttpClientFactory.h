// The HTTP/1.x client: one client performs one request (GET, PUT or POST) over the kernel's TCP
// sockets, or TLS endpoints for https, and reports the answer's body or an error to its user.
// Requests to the world's own hosts carry a "ZamtaAuthentication" signature. A factory holds
// what the clients share: identity, host, resolvers, clocks, queue, TLS manager and a pool of
// kept-alive connections.
#pragma once

#include "Http/HttpAuthToken.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PiInetStack;
class PiTbufSink;
class PiTimeClock;
class PixLoginServiceSessionKeyDirectory;
class PixRequest;
class PixSslManager;
class PoTbufChain;
class PoxHttpHeader;
class PoxHttpQuery;

// Answer length still unknown: the body lasts until the connection closes.
constexpr u32 HttpRemainingUntilClose = 0x7FFFFFFF;

enum HttpClientErrorType
{
    HttpClientErrorTransport = 1,  // resolution, connection, time-out
    HttpClientErrorRequest = 2,    // bad URL or host, missing resolver, HTTP error status, bad answer
};

class PixHttpClientUser
{
public:
    // The user owns body (may be null). remaining: body bytes still expected (0 complete).
    virtual void onHttpClientUserResult(PixRequest* request, PoTbufChain* body, u32 remaining) = 0;
    virtual void onHttpClientUserError(PixRequest* request, int type, const WChar* text) = 0;

protected:
    ~PixHttpClientUser() = default;
};

// Host-name lookups for the client. The name service and DNS give their answers through this
// face; a lookup may answer before lookup() returns.
class PixHttpResolveUser
{
public:
    // hostAddr: address and network-order port (port 0 when the lookup has none); 0: not found.
    virtual void onHttpResolved(u64 hostAddr) = 0;
    virtual void onHttpResolveError(const WChar* text) = 0;

protected:
    ~PixHttpResolveUser() = default;
};

class PixHttpLookup
{
public:
    // Ends the lookup; no answer follows.
    virtual void cancelLookup() = 0;

protected:
    ~PixHttpLookup() = default;
};

enum HttpLookupKind
{
    HttpLookupServerType = 1,  // the name service's server-type lookup of a bare name
    HttpLookupServer = 2,      // the name service's server lookup ("name:srv", or a name with a port)
    HttpLookupDnsA = 3,        // an A record from DNS, for outside hosts
};

class PixHttpResolver
{
public:
    // Null when the lookup could not start (the user is told nothing then).
    virtual PixHttpLookup* lookup(int kind, const WChar* name, PixHttpResolveUser* user) = 0;

protected:
    ~PixHttpResolver() = default;
};

class PixHttpClient
{
public:
    virtual void setAuthDoid(u64 doid) = 0;
    virtual void setUseSsl(bool useSsl) = 0;
    // 1 GET, 2 PUT, 3 POST.
    virtual void setMethod(int method) = 0;
    // 1 HTTP/0.9, 2 HTTP/1.0, 3 HTTP/1.1.
    virtual void setVersion(int version) = 0;
    // A host address text ("a.b.c.d:port"), or a host name (up to 31 characters).
    virtual void setHostAddrString(const WChar* text) = 0;
    virtual void setHostAddr(u64 hostAddr) = 0;
    virtual void setPath(const WChar* path) = 0;
    virtual void setFragment(const WChar* fragment) = 0;
    virtual void setTimeout(double seconds) = 0;
    virtual PoxHttpQuery* httpQuery() = 0;
    virtual PoxHttpHeader* requestHeader() = 0;
    virtual PoxHttpHeader* responseHeader() = 0;
    virtual void setUrl(const WChar* url, bool external) = 0;
    // The request body; the client owns it.
    virtual void setTbufChain(PoTbufChain* body) = 0;
    virtual void setContinuousMode(bool on) = 0;
    virtual void setDribbleMode(bool on) = 0;
    virtual void setHttpClientUser(PixHttpClientUser* user) = 0;
    virtual PixRequest* httpClientRequest() = 0;
    // The connection's own send face (after the connection exists).
    virtual PiTbufSink* myTransmitSink() = 0;
    // From now on the connection's incoming bytes go to the sink.
    virtual void setReceiveSink(PiTbufSink* sink) = 0;
    virtual double requestStartTime() = 0;
    // Frees a client that was never started.
    virtual void deleteMe() = 0;

protected:
    ~PixHttpClient() = default;
};

class PixHttpClientFactory
{
public:
    virtual PixHttpClient* newHttpClient() = 0;

protected:
    ~PixHttpClientFactory() = default;
};

class PoxHttpClientFactory : public RunModeMixIn
{
public:
    virtual void setDefaultAuthDoid(u64 doid) = 0;
    virtual void setDefaultHostAddr(u64 hostAddr) = 0;
    virtual void setSessionKeyDirectory(PixLoginServiceSessionKeyDirectory* directory) = 0;
    virtual void setInetStack(PiInetStack* stack) = 0;
    virtual void setTnsResolver(PixHttpResolver* resolver) = 0;
    virtual void setDnsResolver(PixHttpResolver* resolver) = 0;
    virtual void setAuthClock(PiTimeClock* clock) = 0;
    virtual void setIsExternal(bool external) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    // n > 0 makes a pool of at most n kept-alive connections over the stack set at that moment.
    virtual void setConnectionPoolSize(int n) = 0;
    virtual void setSslManager(PixSslManager* manager) = 0;
    // Largest answer body a client collects in memory (dribbled bodies are handed on as they come).
    virtual void setMaxAnswerBody(u32 bytes) = 0;
    virtual PixHttpClientFactory* httpClientFactory() = 0;
    // Pool figures for tests and statistics: connections owned, ready, in use, pending clients,
    // closed endpoints kept for reuse.
    virtual void poolCounts(int* owned, int* ready, int* inUse, int* pending, int* free = nullptr) = 0;
};

ZAMTA_NETCLIENT_API PoxHttpClientFactory* NewHttpClientFactory();

// Answer bodies collected in memory are refused beyond this size unless the factory says otherwise.
constexpr u32 HttpDefaultMaxAnswerBody = 32u << 20;

// Largest total change the answers of one factory may make to the auth clock, in seconds: the
// signature window, so that no token the client makes is good outside the window in which the
// hosts' replay check holds. Only answers over verified TLS move the clock.
constexpr double HttpMaxAuthClockDrift = HttpAuthTokenWindow;
