// The server side of one TCP connection of the embedded HTTP server: parses requests, checks their
// "ZamtaAuthentication" signature, hands each request to its server object, writes the answers and
// drops connections that are idle, too slow or too greedy.
#pragma once

#include "AvMan/PixAvManSession.h"
#include "ZamtaText/Name.h"
#include "ZamtaBase/ZamtaBase.h"

class PiInetSocket;
class PiTbufSink;
class PixEnvironment;
class PoTbufChain;
class PoxHttpHeader;
class PoxHttpQuery;
class PoxHttpdConn;
class PoxTbufDribbler;
class PiTimeClock;
class PixLoginServiceSessionKeyDirectory;

enum HttpdMethod
{
    HttpdMethodGet = 1,
    HttpdMethodPut = 2,
    HttpdMethodPost = 3,
    HttpdMethodOther = 4,
};

// Results of the signature check, sent back as "zamta-auth-result".
enum HttpdAuthResult
{
    HttpdAuthNone = 0,            // no signature, or an unverified Basic identity
    HttpdAuthOk = 1,              // signature verified
    HttpdAuthBadSession = 2,      // session number differs from the stored one
    HttpdAuthBadToken = 3,        // short token, no key directory, or another server's token
    HttpdAuthBadTime = 4,         // time more than 10 s off, a token seen before, or no room to remember it
    HttpdAuthBadMac = 5,          // keyed hash does not match
    HttpdAuthUnknownKey = 6,      // no session key for the doid
};

// A content length that is not announced: the answer's end is the connection's end.
constexpr u32 HttpdNoContentLength = 0xFFFFFFFFu;

// The object that handles the requests of its connections.
class PixHttpdServer
{
public:
    // 0 when the host address (address and network-order port) is one of this server's own.
    virtual int checkHttpdHostAddr(u64 hostAddr) = 0;
    // One request. The handler owns body (may be null). doid is the verified identity when
    // authenticated; otherwise DoidNull (0), whatever the request claimed.
    virtual void onHttpdRequest(PoxHttpdConn* conn, int method, bool external, const WChar* path,
                                PoxHttpQuery* query, PoxHttpHeader* header, PoTbufChain* body, u64 doid,
                                bool authenticated, int authResult) = 0;
    // The peer's name for logs.
    virtual Name httpdPeerName(PoxHttpdConn* conn) = 0;

protected:
    ~PixHttpdServer() = default;
};

// Told when the connection closes (1), starts connecting (2) or is connected (3).
class PixHttpdConnStateListener
{
public:
    virtual void onHttpdConnState(PoxHttpdConn* conn, int state) = 0;

protected:
    ~PixHttpdConnStateListener() = default;
};

class ZAMTA_NETCLIENT_API PoxHttpdConn
{
public:
    static constexpr u32 GreedLimit = 5242881;
    // Longest request line and header line (without the line end), and all header lines of a
    // request together; beyond them the request is refused (414, 431) and the connection ends.
    static constexpr size_t MaxRequestLine = 8192;
    static constexpr size_t MaxHeaderLine = 8192;
    static constexpr size_t MaxHeaderBytes = 65536;
    static constexpr double RequestTimeout = 60.0;
    static constexpr double IdleTimeout = 5.0;
    static constexpr double AuthWindow = 10.0;
    // Signatures remembered at once (each for twice the window); beyond that new ones are refused.
    static constexpr int ReplayCapacity = 4096;

    // Takes the pointer variables "loginServiceSessionKeyDirectory" and "authTimeClock".
    virtual void configure(PixEnvironment* environment) = 0;
    // The same two directly.
    virtual void setAuthentication(PixLoginServiceSessionKeyDirectory* directory, PiTimeClock* authClock) = 0;
    virtual PoxTbufDribbler* dribbler() = 0;
    virtual void setServer(PixHttpdServer* server) = 0;
    virtual void setStateListener(PixHttpdConnStateListener* listener) = 0;
    // Ends the connection once the answers are sent, or at once.
    virtual void close(bool atOnce) = 0;
    // Becomes the socket's user and receive sink and writes to it (null detaches).
    virtual void setConnection(PiInetSocket* connection) = 0;
    virtual PiInetSocket* connection() = 0;
    // Writes an answer. closeMode 2 ends the connection after it; keep keeps the connection open
    // with no idle timer. byteCount is the length of body when given (informational).
    virtual void sendResponse(int status, const WChar* reason, u32 contentLength, const WChar* contentType,
                              PoxHttpHeader* extraHeader, int closeMode, PoTbufChain* body, u32 byteCount,
                              bool keep) = 0;
    // Incoming bytes go to the sink from now on (null: back to the parser).
    virtual void setReceiveSink(PiTbufSink* sink) = 0;
    // The bytes after the request being handled, in the current buffer, or null.
    virtual PoTbufChain* takeLeftover() = 0;
    virtual Name name() = 0;
    // Detaches from the connection and frees the object (deferred while inside its own calls).
    virtual void deleteMe() = 0;

protected:
    ~PoxHttpdConn() = default;
};

ZAMTA_NETCLIENT_API PoxHttpdConn* NewHttpdConn(int sessionNumber);

// Forgets every signature seen (the replay cache is process-wide).
ZAMTA_NETCLIENT_API void HttpdClearReplayCache();
