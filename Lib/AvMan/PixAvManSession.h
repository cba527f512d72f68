// In-process services of the network library's service host, seen from the kernel: a service
// registers a session factory under its name; the host makes one session per request, hands it
// the request's settings and the requester, and starts it. A session answers once (a result or an
// error) and then releases itself. The host's side is implemented by the network library.
#pragma once

#include "Zamta/ZamtaBase.h"

class PixAvManSession;
class PixAvManSessionFactory;
class PixStringMap;
class PoTbufChain;

// Receiver of a session's answer.
class PixAvManRequester
{
public:
    // The whole answer; the requester takes the chain over. final is 1 for the last piece.
    virtual void onAvManRequestResult(PoTbufChain* answer, int final) = 0;
    // An error text, its code (-1) and a flag (0).
    virtual void onAvManRequestError(const WChar* text, int code, int flag) = 0;

protected:
    ~PixAvManRequester() = default;
};

// The host's registry of local services.
class PixAvManServiceHost
{
public:
    // Registers factory under the service name; the host looks services up by that name.
    virtual void registerAvManService(const WChar* name, PixAvManSessionFactory* factory) = 0;

protected:
    ~PixAvManServiceHost() = default;
};

// What an in-process service implements.
class PixAvManSessionFactory
{
public:
    // Registers the service with the host under its own name.
    virtual void registerWithHost(PixAvManServiceHost* host) = 0;
    // A new session for one call of the service.
    virtual PixAvManSession* newAvManSession() = 0;
    // The service's title.
    virtual const WChar* description() = 0;

protected:
    ~PixAvManSessionFactory() = default;
};

// One call of an in-process service. The host sets what it has, then starts the session once,
// or releases it unstarted.
class PixAvManSession
{
public:
    virtual void setAuthDoid(u64 doid) = 0;
    // 1 GET, 2 PUT, 3 POST.
    virtual void setMethod(int method) = 0;
    // The text is copied.
    virtual void setCommand(const WChar* command) = 0;
    // The host keeps the query; the session only looks at it while it runs.
    virtual void setQuery(PixStringMap* query) = 0;
    // The request body; the session takes the chain over.
    virtual void setTbufChain(PoTbufChain* body) = 0;
    virtual void setRequester(PixAvManRequester* requester) = 0;
    // Runs the call: the requester gets the answer, then the session releases itself.
    virtual void startRequest() = 0;
    // Releases a session that was not started.
    virtual void releaseSession() = 0;

protected:
    ~PixAvManSession() = default;
};
