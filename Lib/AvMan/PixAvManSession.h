// In-process services of the network library's service host, seen from the kernel: a service
// registers a session factory under its name; the host makes one session per request, hands it
// the request's settings and the requester, and starts it. A session answers once (a result or an
// error) and then releases itself. The host's side is implemented by the network library.
#pragma once

#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/DoidConstants.h"

class PixAvManSession;
class PixAvManSessionFactory;
class PiTbufSink;
class PixRequest;
class PixStringMap;
class PoTbufChain;

// Identities a session is given by setAuthDoid: DoidNull (no verified identity) or DoidRoot (the
// cluster's own services), from ZamtaCore/DoidConstants.h, or a user's doid.

// Kinds of answer a session gives with its typed results.
enum AvManResultType : int
{
    AvManResultText = 1,         // UTF-16 text
    AvManResultXml = 2,          // XML as UTF-16 text
    AvManResultBinary = 3,       // bytes
    AvManResultNone = 4,         // nothing produced yet; over HTTP: the bytes as received (UTF-8)
    AvManResultXmlOther = 6,     // taken as XML
    AvManResultBinaryOther = 7,  // taken as bytes
};

// Receiver of a session's answer.
class PixAvManRequester
{
public:
    // The whole answer; the requester takes the chain over. final is 1 for the last piece.
    virtual void onAvManRequestResult(PoTbufChain* answer, int final) = 0;
    // An error text, its code (-1) and a flag (0).
    virtual void onAvManRequestError(const WChar* text, int code, int flag) = 0;

    // Typed forms for sessions that know what they answer. By default they map onto the two
    // operations above (a partial answer is a piece with final 0).
    virtual void onAvManResult(PoTbufChain* answer, int type)
    {
        (void)type;
        onAvManRequestResult(answer, 1);
    }
    virtual void onAvManPartialResult(PoTbufChain* answer, int type)
    {
        (void)type;
        onAvManRequestResult(answer, 0);
    }
    // Only the answer's length is known; its bytes go elsewhere.
    virtual void onAvManResultLength(u32 length, int type)
    {
        (void)length;
        (void)type;
    }
    // The transport's sending side, or null (a request from this process has none).
    virtual PiTbufSink* myTransmitSink() { return nullptr; }
    // The transport's incoming bytes go to the sink from now on.
    virtual void setReceiveSink(PiTbufSink* sink) { (void)sink; }
    // Hands the transport over to the session: 0 done, 1 nothing to hand over.
    virtual int hijackConnection(void** endpoint, void** connection)
    {
        *endpoint = nullptr;
        *connection = nullptr;
        return 1;
    }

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
    // The verified identity of the request, or DoidNull.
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
    // The address a network request came from (not set for requests from this process).
    virtual void setPeerHostAddr(u64 hostAddr) { (void)hostAddr; }
    // A flag of the listening address a network request came in on.
    virtual void setListenFlag(bool flag) { (void)flag; }
    // Sessions that can be cancelled while they run give their request here: starting it runs
    // the call, cancelling it abandons it. Null: startRequest and releaseSession are used.
    virtual PixRequest* request() { return nullptr; }
    // Whether this call (as set so far) changes state and so needs the root identity; the host
    // refuses it otherwise for requests from the network.
    virtual bool requiresRootIdentity() { return false; }
    // Runs the call: the requester gets the answer, then the session releases itself.
    virtual void startRequest() = 0;
    // Releases a session that was not started.
    virtual void releaseSession() = 0;

protected:
    ~PixAvManSession() = default;
};
