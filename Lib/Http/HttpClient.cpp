/*
 * Runs HTTP requests over plain, pooled or TLS connections for clients made by a factory.
 * startRequest checks the target, finds the address and connects; once the connection is open the
 * head and body are written, and received buffers pass through doTbuf to the parser, which hands
 * the body to the user. A client deletes itself after its answer, an error or a cancel, so
 * reference guards surround calls that can lead there. Plain connections come from the factory's
 * pool, if there is one, and return to it when another request can follow. The factory also holds
 * the clock, keys and signatures its clients share.
 */
#include "Causality/CausalityScopes.h"
#include "EventApi/PiEventQueue.h"
#include "EventApi/PiInetStack.h"
#include "Fid/Fid.h"
#include "Http/HttpAuthToken.h"
#include "Http/HttpText.h"
#include "Http/PixLoginServiceSessionKeyDirectory.h"
#include "Http/PoxHttpClientFactory.h"
#include "Http/PoxHttpHeader.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "Inet/InetTcpSocket.h"
#include "LogApi/Log.h"
#include "SslManager/PixSslManager.h"
#include "Tbuf/PoTbufChain.h"
#include "Tbuf/PoxTbufDribbler.h"
#include "TimeApi/PiTimeClock.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaText/Base64.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaProcessApi/ZamtaVersion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <list>
#include <string>

namespace {

LogFacilityHandle sLog(u"Http");

class HttpClient;
class HttpClientFactory;

// Turns a port number into its stored form and back on a little-endian machine: 80 is 0x0050 and
// becomes 0x5000, and swapping that gives 80 again.
u16 SwapPort(u16 port)
{
    return static_cast<u16>((port >> 8) | (port << 8));
}

std::u16string Format(const WChar* format, const auto&... args)
{
    // Results have to fit these 1024 units, terminator included. Request lines can be longer, and
    // sendHttpRequest builds them by appending strings.
    WChar text[1024];
    SnprintfU(text, 1024, format, args...);
    return text;
}

// Blanks and control characters would end or split the request line.
bool HasUnsafeRequestText(const std::u16string& text)
{
    for (char16_t c : text)
        if (c <= u' ' || c == u'\x7F')
            return true;
    return false;
}

// The text for logs and error texts: secrets redacted, blanks and control characters shown as "?".
std::u16string ShownRequestText(const std::u16string& text)
{
    std::u16string shown = HttpRedactSecrets(text);
    for (char16_t& c : shown)
        if (c <= u' ' || c == u'\x7F')
            c = u'?';
    return shown;
}

// A pooled connection.
struct HttpConnInfo
{
    // acquire reuses an idle connection only when both address and port match. The port is kept in
    // its stored, byte-swapped form.
    InetAddr addr = 0;
    u16 port = 0;
    // Set while the entry is pending or in use, null while the connection is idle or the endpoint
    // is closed and kept.
    HttpClient* client = nullptr;
    // Null in a pending entry, which only records who waits for which server.
    InetTcpSocket* socket = nullptr;
    double queuedAt = 0;
};

// Kept-alive connections shared by a factory's plain-HTTP clients.
class HttpClientConnectionPool final : public PiInetTcpSocketUser, public PiTbufSink
{
public:
    HttpClientConnectionPool(PiInetStack* stack, int maximum) : stack_(stack), maximum_(maximum) {}
    ~HttpClientConnectionPool();

    // Gives the client a connection now, or queues it.
    void acquire(HttpClient* client, InetAddr addr, u16 port);
    // The client has ended; reusable: its connection is open and between answers.
    void release(HttpClient* client, bool reusable);
    // The client was cancelled.
    void cancel(HttpClient* client);
    // Reopens the client's connection for a retry; false when the pool does not know it.
    bool reconnect(HttpClient* client);

    void counts(int* owned, int* ready, int* inUse, int* pending, int* free)
    {
        if (free)
            *free = static_cast<int>(free_.size());
        *owned = owned_;
        *ready = static_cast<int>(ready_.size());
        *inUse = static_cast<int>(inUse_.size());
        *pending = static_cast<int>(pending_.size());
    }

    // A ready connection changed state (the server closed it) or sent bytes nobody asked for.
    Name tcpSocketUserName() override { return Name(u"HttpClientConnectionPool"); }
    void onTcpSocketState(InetTcpSocket* socket, int state) override;
    bool doTbuf(PoTbuf* tbuf) override;
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(u"HttpClientConnectionPool"); }

private:
    void give(HttpConnInfo* info, HttpClient* client);
    // Takes the client out of pending (answer null) or in use (answer its connection); logs
    // unknownText when it is in neither.
    HttpConnInfo* takeClientsConnection(HttpClient* client, const WChar* unknownText);
    // Closes a connection the pool owned, then serves a waiting client. An endpoint that is
    // already closed is kept for reuse (at most the pool's size); one still open is deleted.
    void retire(HttpConnInfo* info)
    {
        // Copied first, since info may be deleted below and the address is still needed to choose
        // the next waiting client.
        const InetAddr addr = info->addr;
        const u16 port = info->port;
        const int state = info->socket ? info->socket->inetSocket()->state() : InetTcpStateDeleted;
        if ((state == InetTcpStateClosed || state == InetTcpStateFailed) &&
            static_cast<int>(free_.size()) < maximum_) {
            PiInetSocket* socket = info->socket->inetSocket();
            // The endpoint loses its user before it is put aside, so nothing it reports later can
            // reach the client that had it.
            socket->setUser(nullptr);
            socket->setReceiveSink(nullptr);
            socket->setOpen(false);
            info->client = nullptr;
            free_.push_back(info);
        } else {
            dropSocket(info);
            delete info;
        }
        // The place is given up before the queue is served; otherwise a full pool would still look
        // full and the waiting client would stay queued.
        --owned_;
        dequeuePendingConnection(addr, port);
    }
    void dequeuePendingConnection(InetAddr addr, u16 port);
    void dropSocket(HttpConnInfo* info)
    {
        if (info->socket) {
            // User and sink are taken off before the socket is deleted, so its end is not reported
            // to an object that has already let it go.
            info->socket->inetSocket()->setUser(nullptr);
            info->socket->inetSocket()->setReceiveSink(nullptr);
            info->socket->deleteMe();
            info->socket = nullptr;
        }
    }
    HttpConnInfo* findIn(std::list<HttpConnInfo*>& list, HttpClient* client)
    {
        for (HttpConnInfo* info : list)
            if (info->client == client)
                return info;
        return nullptr;
    }

    PiInetStack* stack_;
    int maximum_;
    // Counts the connections in ready_ and inUse_; pending entries and closed endpoints are not
    // part of it. acquire opens no further connection once it reaches maximum_.
    int owned_ = 0;
    // Waiting requests in order of arrival, except that one is put in front while an idle
    // connection is being closed for it.
    std::list<HttpConnInfo*> pending_;
    std::list<HttpConnInfo*> ready_;
    std::list<HttpConnInfo*> inUse_;
    // Closed endpoints whose sockets can be opened again, for any server.
    std::list<HttpConnInfo*> free_;
};

class HttpClientFactory final : public PoxHttpClientFactory, public PixHttpClientFactory
{
public:
    ~HttpClientFactory() override { delete pool_; }

    void setDefaultAuthDoid(u64 doid) override { defaultAuthDoid = doid; }
    void setDefaultHostAddr(u64 hostAddr) override { defaultHostAddr = hostAddr; }
    void setSessionKeyDirectory(PixLoginServiceSessionKeyDirectory* directory) override { keyDirectory = directory; }
    void setInetStack(PiInetStack* stack) override { inetStack = stack; }
    void setTnsResolver(PixHttpResolver* resolver) override { tnsResolver = resolver; }
    void setDnsResolver(PixHttpResolver* resolver) override { dnsResolver = resolver; }
    void setAuthClock(PiTimeClock* clock) override { authClock = clock; }
    void setIsExternal(bool external) override { isExternal = external; }
    void setEventQueue(PiEventQueue* queue) override { eventQueue = queue; }
    void setConnectionPoolSize(int n) override
    {
        connectionPoolSize = n;
        // The pool is made once, and only when a stack is already set, so setInetStack has to come
        // first. A later call with another size does not change the limit of a pool that exists.
        if (n > 0 && !pool_ && inetStack)
            pool_ = new HttpClientConnectionPool(inetStack, n);
    }
    void setSslManager(PixSslManager* manager) override { sslManager = manager; }
    void setMaxAnswerBody(u32 bytes) override { maxAnswerBody = bytes; }
    PixHttpClientFactory* httpClientFactory() override { return this; }
    void poolCounts(int* owned, int* ready, int* inUse, int* pending, int* free) override
    {
        if (pool_) {
            pool_->counts(owned, ready, inUse, pending, free);
        } else {
            *owned = *ready = *inUse = *pending = 0;
            if (free)
                *free = 0;
        }
    }
    PixHttpClient* newHttpClient() override;

    HttpClientConnectionPool* pool() { return pool_; }

    // Signatures sent lately. The same request signed again in the same second would carry the
    // same code, which a host refuses as a replay.
    bool signatureSent(const u8* mac) const
    {
        for (const SentSignature& sent : sentSignatures_)
            if (HttpAuthMacEqual(sent.mac, mac))
                return true;
        return false;
    }
    void rememberSignature(u32 time, const u8* mac)
    {
        // A second can come round again only while the clock moves back, at most twice the window.
        const double keep = 2 * HttpMaxAuthClockDrift + 1;
        // Old entries go whenever a new one is added, which keeps the list short. If the drift
        // limit were 10, keep would be 21, and an entry of second 100 would be dropped by a
        // signature made in second 122.
        std::erase_if(sentSignatures_, [&](const SentSignature& sent) { return sent.time + keep < time; });
        SentSignature& sent = sentSignatures_.emplace_back();
        sent.time = time;
        std::memcpy(sent.mac, mac, 16);
    }

    u64 defaultAuthDoid = 1;
    u64 defaultHostAddr = 0;
    PixLoginServiceSessionKeyDirectory* keyDirectory = nullptr;
    PiInetStack* inetStack = nullptr;
    PixHttpResolver* tnsResolver = nullptr;
    PixHttpResolver* dnsResolver = nullptr;
    PiTimeClock* authClock = nullptr;
    bool isExternal = false;
    PiEventQueue* eventQueue = nullptr;
    int connectionPoolSize = 0;
    PixSslManager* sslManager = nullptr;
    // Applies outside dribble mode, where the body is held in memory until the answer ends.
    u32 maxAnswerBody = HttpDefaultMaxAnswerBody;
    // What answers have moved the auth clock so far, in seconds.
    double authClockDrift = 0;

private:
    struct SentSignature
    {
        u32 time;
        u8 mac[16];
    };

    HttpClientConnectionPool* pool_ = nullptr;
    std::deque<SentSignature> sentSignatures_;
};

enum ParseState
{
    // The order of the values matters. Below ParseBody the status line or headers are still being
    // read, and parse stops as soon as the state reaches ParseBody or one of the error states
    // above it.
    ParseVersion = 1,
    ParseCode = 2,
    ParseReason = 3,
    ParseHeaders = 4,
    ParseBody = 7,
    ParseHttpError = 8,
    ParseBad = 9,
};

enum ChunkState
{
    // A chunked body goes round through size line, data and the line end after the data. A size of
    // zero leads to the trailer lines and from there to ChunkDone.
    ChunkSize,
    ChunkData,
    ChunkDataEnd,
    ChunkTrailer,
    ChunkDone,
};

class HttpClient final : public PixRequest,
                         public PixHttpClient,
                         public PiInetTcpSocketUser,
                         public PixHttpResolveUser,
                         public PiEventHandler,
                         public PiTbufSink,
                         private FidTerminationWatch::Context
{
public:
    // The client holds a reference on its factory: a request still running, or one cancelled
    // late, reads the factory's settings after its owner has let it go.
    explicit HttpClient(HttpClientFactory* factory) : factory_(factory)
    {
        // Paired with the unlockMe at the end of destroy.
        factory->lockMe();
        authDoid_ = factory->defaultAuthDoid;
        hostAddr_ = factory->defaultHostAddr;
        dribbler_ = NewTbufDribbler();
        clientName_ = u"HttpClient(unset)";
        userWatch_.setContext(this);
    }

    // PixRequest.
    void startRequest() override;
    void cancelRequest() override;

    // PixHttpClient.
    void setAuthDoid(u64 doid) override { authDoid_ = doid; }
    void setUseSsl(bool useSsl) override { useSsl_ = useSsl; }
    void setMethod(int method) override { method_ = method; }
    void setVersion(int version) override { version_ = version; }
    void setHostAddrString(const WChar* text) override
    {
        // Text that parses as an address clears the host text; other text is kept, up to 31
        // characters, and resolved later. The clearing matters because extractHostAndPort looks at
        // hostAddr_ only when hostText_ is empty.
        const HostAddr parsed = text ? ParseHostAddr(text) : 0;
        if (parsed != 0) {
            hostAddr_ = parsed;
            hostText_.clear();
        } else {
            hostText_ = text ? std::u16string(text).substr(0, 31) : std::u16string();
        }
        hostSet_ = true;
    }
    void setHostAddr(u64 hostAddr) override
    {
        hostAddr_ = hostAddr;
        hostText_.clear();
        hostSet_ = true;
    }
    void setPath(const WChar* path) override { path_ = path ? path : u""; }
    void setFragment(const WChar* fragment) override { fragment_ = fragment ? fragment : u""; }
    void setTimeout(double seconds) override { timeout_ = seconds; }
    PoxHttpQuery* httpQuery() override { return &query_; }
    PoxHttpHeader* requestHeader() override { return &requestHeader_; }
    PoxHttpHeader* responseHeader() override { return &responseHeader_; }
    void setUrl(const WChar* url, bool external) override
    {
        url_ = url ? url : u"";
        hasUrl_ = url != nullptr;
        external_ = external;
        // The name goes into logs and error texts, so secrets are redacted before it is cut to 100
        // characters.
        clientName_ = u"HttpClient(" + HttpRedactSecrets(url_).substr(0, 100) + u")";
    }
    void setTbufChain(PoTbufChain* body) override
    {
        // The client owns the body and deletes a former one. It keeps the chain until destroy,
        // because a retry signs and sends it again.
        TbufChainDelete(body_, TBUF_HERE);
        body_ = body;
    }
    void setContinuousMode(bool on) override { continuousMode_ = on; }
    void setDribbleMode(bool on) override { dribbleMode_ = on; }
    void setHttpClientUser(PixHttpClientUser* user) override { watchUser(user); }
    PixRequest* httpClientRequest() override { return this; }
    PiTbufSink* myTransmitSink() override { return connection_ ? connection_->tbufSink() : nullptr; }
    void setReceiveSink(PiTbufSink* sink) override
    {
        // Remembered even without a connection, so that connect or attachPooled can apply it. A
        // null sink gives the received data back to this client.
        receiveSink_ = sink;
        if (connection_)
            connection_->setReceiveSink(sink ? sink : this);
    }
    double requestStartTime() override { return requestStartTime_; }
    void deleteMe() override
    {
        // A client that never started has no request to end and is deleted at once. After the
        // start the cancel drops the request's reference, and guards further up the call stack
        // delay the deletion until they return.
        if (!started_) {
            destroy();
            return;
        }
        cancelRequest();
    }

    // PiInetTcpSocketUser.
    Name tcpSocketUserName() override { return Name(u"HttpClient"); }
    void onTcpSocketState(InetTcpSocket* socket, int state) override;

    // PixHttpResolveUser.
    void onHttpResolved(u64 hostAddr) override;
    void onHttpResolveError(const WChar* text) override;

    // PiEventHandler.
    void onEvent(unsigned id) override;

    // PiTbufSink.
    bool doTbuf(PoTbuf* tbuf) override;
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override
    {
        Name n;
        n.sprintf(u"%s", clientName_.c_str());
        return n;
    }

    // From the pool.
    void attachPooled(HttpConnInfo* info)
    {
        // reconnect also comes here after putting a new socket into the same entry, so connection_
        // has to be read from the entry again.
        poolInfo_ = info;
        connection_ = info->socket->inetSocket();
        connection_->setUser(this);
        connection_->setReceiveSink(receiveSink_ ? receiveSink_ : this);
    }
    void detachPooled() { poolInfo_ = nullptr, connection_ = nullptr; }
    HttpConnInfo* poolInfo() { return poolInfo_; }

private:
    ~HttpClient() = default;

    // The user is watched: when its domain dies the request is cancelled.
    void watchUser(PixHttpClientUser* user)
    {
        user_ = user;
        userWatch_.watch(user);
    }
    void onWatchedFidTerminated() override
    {
        ZLOG(sLog, 4, u"HttpClient: 0x%p, the user's domain ended, canceling %s\n", this, clientName_.c_str());
        // Cleared before the cancel, so nothing on the way out calls into the domain that has
        // ended.
        user_ = nullptr;
        userWatch_.watch(nullptr);
        cancelRequest();
    }
    void lockMe() { ++refs_; }
    bool unlockMe()
    {
        if (--refs_ > 0)
            return false;
        destroy();
        return true;
    }
    void destroy();

    bool splitUrlIntoAddrAndRest();
    void extractHostAndPort();
    void connect();
    void sendHttpRequest();
    // The signature line with its line end, or nothing when no session key is held, in *line.
    // False when this request was signed already in the clock's current second: it is sent in
    // the next one (waitToSign).
    bool authenticationLine(const std::string& linePart, std::u16string* line);
    void waitToSign();
    // Removes a pending event from the factory's queue and forgets its id.
    void dropEvent(unsigned* id);
    void resetParser();
    void parse(const char* data, size_t size, size_t& at);
    void endOfHeaders();
    void validateHeaders();
    // Takes body bytes of the piece (data, size) from at; the piece starts at base in tbuf, whose
    // blocks the body then shares.
    size_t takeBody(const char* data, size_t size, size_t at, const PoTbuf* tbuf, u32 base);
    // False when the body would grow beyond the factory's limit (the bytes are not added).
    bool addBody(const PoTbuf* tbuf, u32 offset, u32 n);
    // The text of a ParseBad answer.
    std::u16string badAnswerText() const
    {
        if (!bodyTooLarge_)
            return u"could not parse http response";
        return Format(u"http answer from %s:%d is larger than %u bytes", serverText().c_str(), serverPort(),
                      factory_->maxAnswerBody);
    }
    void dropBody();
    // One piece of a received buffer; false when the rest of the buffer is not for the parser.
    bool pieceArrived(const PoTbuf* tbuf, const char* data, size_t size, u32 base);
    void deliver(bool final);
    void endAnswer();
    void finish();
    bool retry();
    void restartTimer();
    void stopTimer();
    void fail(int type, const std::u16string& text);
    void notifyUserOfErrorAndCancelRequest(int type, const std::u16string& text);
    std::u16string serverText() const { return InetAddrString(inetAddr_); }
    int serverPort() const { return SwapPort(port_); }
    std::u16string connectionFailedText()
    {
        const WChar* error = connection_ ? connection_->errorText() : nullptr;
        return Format(u"HTTP connection to %s port %d failed: %s (for %s)", serverText().c_str(), serverPort(),
                      error ? error : u"closed", hasUrl_ ? HttpRedactSecrets(std::u16string(urlPath_)).c_str()
                                                          : u"NONE");
    }
    bool answerReusable() const
    {
        // True only between answers: the last one was read to its end, no byte of another has
        // come, no foreign sink holds the connection and the server is expected to keep it open.
        return connected_ && parseState_ == ParseVersion && !answerOpen_ && !receiveSink_ && !serverCloses_;
    }

    HttpClientFactory* factory_;
    PixCausalityRef* causality_ = nullptr;
    PoTbufChain* body_ = nullptr;
    // The answer's body not yet delivered: parts of the received buffers, sharing their blocks.
    PoTbufChain* partialBody_ = nullptr;
    // Last buffer of partialBody_, so that appending needs no walk along the chain. Both are
    // cleared together.
    PoTbuf* partialBodyTail_ = nullptr;
    PoxHttpHeader requestHeader_;
    PoxHttpQuery query_;
    // Index into the method names of sendHttpRequest: 1 is GET, 2 is PUT and 3 is POST.
    int method_ = 1;
    // 1 sends HTTP/0.9, 2 sends HTTP/1.0 and other values HTTP/1.1. Below 3 the connection also
    // counts as one the server closes.
    int version_ = 3;
    u64 authDoid_;
    PiTbufSink* receiveSink_ = nullptr;
    std::u16string hostText_;
    HostAddr hostAddr_;
    std::u16string hostHeader_;
    std::u16string tlsName_;
    InetAddr inetAddr_ = 0;
    u16 port_ = 0;
    std::u16string url_;
    bool hasUrl_ = false;
    std::u16string urlPath_;
    std::u16string path_;
    std::u16string fragment_;
    bool continuousMode_ = false;
    bool dribbleMode_ = false;
    bool active_ = false;
    bool started_ = false;
    bool cancelled_ = false;
    bool useSsl_ = false;
    bool connected_ = false;
    bool external_ = false;
    double timeout_ = 35.0;
    double requestStartTime_ = 0;
    int parseState_ = ParseVersion;
    bool cr_ = false;
    PoxHttpHeader responseHeader_;
    // Body bytes still to come. HttpRemainingUntilClose marks an unknown length; a chunked body
    // carries the same marker until its end, so code that tests for it has to look at chunked_ as
    // well.
    u32 remaining_ = 0;
    // True from the first byte of an answer until its end, interim answers included.
    bool answerOpen_ = false;
    bool serverCloses_ = false;
    bool chunked_ = false;
    u64 answerBodyBytes_ = 0;
    bool bodyTooLarge_ = false;
    int chunkState_ = ChunkSize;
    u64 chunkLeft_ = 0;
    std::string chunkLine_;
    std::u16string statusVersion_, statusCode_, statusReason_, headerLine_;
    PoxTbufDribbler* dribbler_;
    unsigned timeoutEventId_ = EventIdNull;
    InetTcpSocket* socket_ = nullptr;
    PiInetSocket* connection_ = nullptr;
    PixSslConnEndpoint* tls_ = nullptr;
    HttpConnInfo* poolInfo_ = nullptr;
    bool pooled_ = false;
    bool waitingForPool_ = false;
    // Set by the first bytes received and not cleared between answers. A closed connection is
    // retried only while this is false.
    bool dataReceived_ = false;
    // Tells retry whether a body may already have gone out, and the signature wait whether the
    // request still has to be sent.
    bool requestWritten_ = false;
    bool hostSet_ = false;
    bool tokenSent_ = false;
    u32 sessionNumber_ = 0;
    int retryCount_ = 0;
    std::u16string clientName_;
    std::u16string deferredErrorText_;
    int deferredErrorType_ = 0;
    unsigned deferredErrorEventId_ = EventIdNull;
    unsigned signWaitEventId_ = EventIdNull;
    // The first reference stands for the request itself and is dropped once, by finish or by
    // cancelRequest. Further ones are guards held during callbacks; at zero the client deletes
    // itself.
    int refs_ = 1;
    // While set, and with an event queue at hand, fail postpones the error to an event, so the
    // user is not called back from inside startRequest.
    bool inStart_ = false;
    PixHttpLookup* lookup_ = nullptr;
    PixHttpClientUser* user_ = nullptr;
    FidTerminationWatch userWatch_;

    friend class HttpClientConnectionPool;
};

PixHttpClient* HttpClientFactory::newHttpClient()
{
    HttpClient* client = nullptr;
    // client stays null when the guarded call does not get as far as the assignment.
    FidGuardedCall(this, [&] { client = new HttpClient(this); });
    return client;
}

// ---- Pool ------------------------------------------------------------------------------------

HttpClientConnectionPool::~HttpClientConnectionPool()
{
    for (auto* list : {&pending_, &ready_, &inUse_, &free_}) {
        for (HttpConnInfo* info : *list) {
            // Pending entries have no socket to drop.
            if (list != &pending_)
                dropSocket(info);
            delete info;
        }
        list->clear();
    }
}

void HttpClientConnectionPool::give(HttpConnInfo* info, HttpClient* client)
{
    info->client = client;
    inUse_.push_back(info);
    client->attachPooled(info);
}

void HttpClientConnectionPool::acquire(HttpClient* client, InetAddr addr, u16 port)
{
    for (auto it = ready_.begin(); it != ready_.end(); ++it) {
        HttpConnInfo* info = *it;
        if (info->addr == addr && info->port == port) {
            ready_.erase(it);
            give(info, client);
            // The socket is open already and will not report that again, so the pool passes the
            // state on itself. The client normally writes its request before acquire returns.
            client->onTcpSocketState(info->socket, InetTcpStateOpen);
            return;
        }
    }
    if (owned_ >= maximum_) {
        HttpConnInfo* waiting = new HttpConnInfo;
        waiting->addr = addr;
        waiting->port = port;
        waiting->client = client;
        client->waitingForPool_ = true;
        if (!ready_.empty()) {
            // Closing an idle connection to another host frees a place.
            pending_.push_front(waiting);
            // Released connections join at the back, so the front one has been idle longest. With
            // a limit of 2 and two idle connections to one server, a request for another closes
            // one of them, owned_ falls to 1, and the dequeue below serves the entry just put in
            // front.
            HttpConnInfo* idle = ready_.front();
            ready_.pop_front();
            dropSocket(idle);
            delete idle;
            --owned_;
            dequeuePendingConnection(addr, port);
        } else {
            pending_.push_back(waiting);
        }
        return;
    }
    HttpConnInfo* info;
    if (!free_.empty()) {
        // A kept endpoint may have gone to another server before; address and port are set again
        // below.
        info = free_.front();
        free_.pop_front();
    } else {
        // A stack out of sockets fails the request instead of handing it no connection.
        InetTcpSocket* socket = stack_->newTcpSocket();
        if (socket == nullptr) {
            client->fail(HttpClientErrorTransport, u"HTTP connection never opened: no socket");
            return;
        }
        info = new HttpConnInfo;
        info->socket = socket;
    }
    info->addr = addr;
    info->port = port;
    info->socket->setRemoteAddr(addr);
    info->socket->setRemotePort(port);
    // Counting and attaching come before setOpen, so state changes reported while opening already
    // find the client as user and the entry in inUse_.
    ++owned_;
    give(info, client);
    info->socket->inetSocket()->setOpen(true);
}

void HttpClientConnectionPool::dequeuePendingConnection(InetAddr addr, u16 port)
{
    // There is room when fewer than maximum_ connections are owned, or when an idle one can be
    // reused or closed.
    if (pending_.empty() || (owned_ >= maximum_ && ready_.empty()))
        return;
    // A client waiting for the same server is preferred, since it can take over an idle
    // connection; otherwise the head of the queue is served.
    auto it = std::find_if(pending_.begin(), pending_.end(),
                           [&](HttpConnInfo* i) { return i->addr == addr && i->port == port; });
    if (it == pending_.end())
        it = pending_.begin();
    HttpConnInfo* waiting = *it;
    pending_.erase(it);
    HttpClient* client = waiting->client;
    // Address and port are copied and the entry deleted before acquire runs, which makes an entry
    // of its own if the client has to wait again.
    const InetAddr a = waiting->addr;
    const u16 p = waiting->port;
    delete waiting;
    client->waitingForPool_ = false;
    acquire(client, a, p);
}

HttpConnInfo* HttpClientConnectionPool::takeClientsConnection(HttpClient* client, const WChar* unknownText)
{
    // Null covers two cases, a client that was only waiting and one the pool does not know. In
    // both, the callers have no connection to close.
    if (HttpConnInfo* waiting = findIn(pending_, client)) {
        pending_.remove(waiting);
        delete waiting;
        return nullptr;
    }
    HttpConnInfo* info = findIn(inUse_, client);
    if (!info) {
        ZLOG(sLog, 2, u"%s", unknownText);
        return nullptr;
    }
    inUse_.remove(info);
    return info;
}

void HttpClientConnectionPool::release(HttpClient* client, bool reusable)
{
    HttpConnInfo* info = takeClientsConnection(
        client, u"tag=c0630c01 HttpClientConnectionPool::release called on TCP endpoint not in inProgress pool!");
    if (!info)
        return;
    info->client = nullptr;
    if (reusable && info->socket->inetSocket()->state() == InetTcpStateOpen) {
        // From here on the pool itself hears when the server closes the idle connection.
        info->socket->inetSocket()->setUser(this);
        info->socket->inetSocket()->setReceiveSink(this);
        // The connection joins ready_ before the queue is served, so a client waiting for the same
        // server gets it without opening a new one.
        ready_.push_back(info);
        dequeuePendingConnection(info->addr, info->port);
    } else {
        retire(info);
    }
}

void HttpClientConnectionPool::cancel(HttpClient* client)
{
    if (HttpConnInfo* info = takeClientsConnection(
            client, u"tag=410b354e HttpClientConnectionPool::removeClientFromList - client is not in given list!"))
        retire(info);
}

bool HttpClientConnectionPool::reconnect(HttpClient* client)
{
    HttpConnInfo* info = findIn(inUse_, client);
    if (!info) {
        ZLOG(sLog, 2, u"tag=9e1eb32e Asked to reconnect to %s, but I don't know about that connection!",
             client->serverText().c_str());
        return false;
    }
    // A fresh socket: the old one may still be closing.
    InetTcpSocket* old = info->socket;
    old->inetSocket()->setUser(nullptr);
    old->inetSocket()->setReceiveSink(nullptr);
    old->deleteMe();
    // The entry stays in inUse_ and keeps its place in owned_; only the socket changes.
    info->socket = stack_->newTcpSocket();
    info->socket->setRemoteAddr(info->addr);
    info->socket->setRemotePort(info->port);
    client->attachPooled(info);
    info->socket->inetSocket()->setOpen(true);
    return true;
}

void HttpClientConnectionPool::onTcpSocketState(InetTcpSocket* socket, int state)
{
    if (state == InetTcpStateOpen)
        return;
    for (auto it = ready_.begin(); it != ready_.end(); ++it) {
        HttpConnInfo* info = *it;
        if (info->socket == socket) {
            // Taken out before retire, which may serve a waiting client and so change ready_
            // itself. The iterator must not be used after that, hence the return.
            ready_.erase(it);
            retire(info);
            return;
        }
    }
    ZLOG(sLog, 2, u"tag=5596d9f0 HttpClientConnectionPool::release called on endpoint not in ready pool!");
}

bool HttpClientConnectionPool::doTbuf(PoTbuf* tbuf)
{
    // Bytes on an idle connection belong to no request.
    tbuf->deleteMe(TBUF_HERE);
    return true;
}

// ---- Client ----------------------------------------------------------------------------------

void HttpClient::destroy()
{
    // Reached when the last reference goes, or directly for a client that never started. Timers,
    // lookup and dribbler are let go first, so that none of them can call the client after its
    // deletion.
    dropBody();
    watchUser(nullptr);
    stopTimer();
    dropEvent(&signWaitEventId_);
    dropEvent(&deferredErrorEventId_);
    if (lookup_) {
        lookup_->cancelLookup();
        lookup_ = nullptr;
    }
    if (dribbler_) {
        dribbler_->setTbufSink(nullptr);
        dribbler_->deleteMe();
        dribbler_ = nullptr;
    }
    if (pooled_ && factory_->pool()) {
        // cancelRequest clears pooled_, so a cancelled client does not give its entry back a
        // second time here.
        factory_->pool()->release(this, answerReusable() && !cancelled_);
    } else {
        // The TLS endpoint was built on socket_, so it is closed while the socket still exists.
        if (tls_) {
            tls_->close();
            tls_ = nullptr;
        }
        if (socket_) {
            socket_->inetSocket()->setUser(nullptr);
            socket_->inetSocket()->setReceiveSink(nullptr);
            socket_->deleteMe();
            socket_ = nullptr;
        }
    }
    if (causality_) {
        causality_->release();
        causality_ = nullptr;
    }
    TbufChainDelete(body_, TBUF_HERE);
    // Kept in a local, since the member is gone after the delete. The reference is dropped last,
    // because the factory may end with it and the steps above still use its pool and event queue.
    HttpClientFactory* factory = factory_;
    delete this;
    factory->unlockMe();
}

void HttpClient::startRequest()
{
    // A client runs one request in its life; a second start does nothing.
    if (started_)
        return;
    started_ = true;
    if (hasUrl_)
        ZLOG(sLog, 6, u"HttpClient::startRequest (with url): 0x%p, %s\n", this, HttpRedactSecrets(url_).c_str());
    else
        ZLOG(sLog, 6, u"HttpClient::startRequest: 0x%p, %s\n", this, HttpRedactSecrets(path_).c_str());
    dataReceived_ = false;
    active_ = true;
    restartTimer();
    causality_ = GetGlobalCausalityRef(u"HttpClient");
    // The steps below can connect, send, fail or cancel and so drop the request's own reference,
    // while inStart_ still has to be cleared at the end.
    lockMe();
    inStart_ = true;
    const std::u16string& target = hasUrl_ ? url_ : path_;
    if (HasUnsafeRequestText(target) || HasUnsafeRequestText(hostText_)) {
        const std::u16string shown = ShownRequestText(HasUnsafeRequestText(target) ? target : hostText_);
        ZLOG(sLog, 3, u"HttpClient::startRequest: 0x%p, refusing blanks or control characters in %s\n", this,
             shown.c_str());
        fail(HttpClientErrorRequest, Format(u"url contains invalid characters: %s", shown.c_str()));
    } else if (!hasUrl_ || splitUrlIntoAddrAndRest()) {
        extractHostAndPort();
    }
    inStart_ = false;
    unlockMe();
}

bool HttpClient::splitUrlIntoAddrAndRest()
{
    urlPath_.clear();
    const std::u16string& url = url_;
    size_t schemeLength = 0;
    if (url.rfind(u"http://", 0) == 0)
        schemeLength = 7;
    else if (url.rfind(u"https://", 0) == 0)
        schemeLength = 8;
    if (schemeLength != 0) {
        const size_t slash = url.find(u'/', schemeLength);
        // The host needs 2 to 31 characters and a slash behind it. With a scheme of 7 characters
        // and the slash at index 12, the host is the 5 characters between, such as ab:80, and the
        // path starts at the slash.
        const size_t hostLength = slash == std::u16string::npos ? 0 : slash - schemeLength;
        if (slash == std::u16string::npos || hostLength < 2 || hostLength > 31) {
            ZLOG(sLog, 3, u"HttpClient::splitUrlIntoAddrAndRest: url must contain the hostaddr, %s\n",
                 HttpRedactSecrets(url).c_str());
            fail(HttpClientErrorRequest, Format(u"url contains invalid hostaddr: %s", HttpRedactSecrets(url).c_str()));
            return false;
        }
        hostText_ = url.substr(schemeLength, hostLength);
        urlPath_ = url.substr(slash);
        // The scheme replaces whatever setUseSsl said before.
        useSsl_ = schemeLength == 8;
    } else {
        if (factory_->defaultHostAddr == 0) {
            ZLOG(sLog, 3, u"HttpClient::splitUrlIntoAddrAndRest: url must begin with 'http://', %s\n",
                 HttpRedactSecrets(url).c_str());
            fail(HttpClientErrorRequest, Format(u"url must begin with http://: %s", HttpRedactSecrets(url).c_str()));
            return false;
        }
        // A URL without a scheme is taken as a path on the factory's default host, and useSsl_
        // stays as it was set.
        hostText_ = HostAddrString(factory_->defaultHostAddr, false);
        urlPath_ = url;
        if (!hostSet_ && factory_->defaultAuthDoid == 1 && WcsnicmpU(url.c_str(), u"/resources/", 11) != 0)
            ZLOG(sLog, 4, u"Warning: using default HostAddr %s for request '%s'\n",
                 HostAddrString(factory_->defaultHostAddr, true), HttpRedactSecrets(url).c_str());
    }
    // The fragment stays with the client.
    const size_t hash = urlPath_.find(u'#');
    if (hash != std::u16string::npos)
        urlPath_.resize(hash);
    return true;
}

void HttpClient::extractHostAndPort()
{
    // The host forms are tried from the most definite to the least: no text, a plain address, an
    // address with a port, and a name. The first three connect at once, while a name goes to a
    // resolver and continues in onHttpResolved.
    const u16 defaultPort = SwapPort(useSsl_ ? 443 : 80);
    tlsName_.clear();
    if (hostText_.empty()) {
        inetAddr_ = HostAddrInetAddr(hostAddr_);
        port_ = HostAddrNetPort(hostAddr_);
        if (port_ == 0)
            port_ = defaultPort;
        hostHeader_ = HostAddrString(MakeHostAddr(inetAddr_, port_), true);
        tlsName_ = InetAddrString(inetAddr_);
        connect();
        return;
    }
    const InetAddr dotted = ParseInetAddr(hostText_.c_str());
    if (dotted != 0) {
        inetAddr_ = dotted;
        port_ = defaultPort;
        hostHeader_ = hostText_;
        tlsName_ = hostText_;
        connect();
        return;
    }
    const HostAddr parsed = ParseHostAddr(hostText_.c_str());
    if (parsed != 0) {
        inetAddr_ = HostAddrInetAddr(parsed);
        port_ = HostAddrNetPort(parsed);
        hostHeader_ = HostAddrString(parsed, true);
        tlsName_ = InetAddrString(inetAddr_);
        connect();
        return;
    }
    // External requests use the DNS resolver and others the TNS resolver. A request whose own
    // resolver is not set fails and does not fall back to the other.
    PixHttpResolver* resolver = external_ ? factory_->dnsResolver : factory_->tnsResolver;
    if (!factory_->tnsResolver && !external_) {
        fail(HttpClientErrorRequest, u"unable to extract hostname (no TnsResolver)");
        return;
    }
    if (external_ && !factory_->dnsResolver) {
        fail(HttpClientErrorRequest, u"unable to extract hostname (no DnsResolver)");
        return;
    }
    const size_t colon = hostText_.rfind(u':');
    std::u16string name = hostText_;
    // A bare internal name asks for a server type; with a port or the ending :srv it asks for a
    // server instead.
    int kind = external_ ? HttpLookupDnsA : HttpLookupServerType;
    port_ = 0;
    if (colon != std::u16string::npos) {
        const std::u16string after = hostText_.substr(colon + 1);
        if (after == u"srv") {
            kind = HttpLookupServer;
            hostHeader_ = hostText_.substr(0, colon);
            tlsName_ = hostHeader_;
            ZLOG(sLog, 6, u"HttpClient::extractHostAndPortFromHostAddrString: 0x%p, 2, resolving %s\n", this,
                 hostText_.c_str());
            // The resolver gets the whole text here, while the Host field and TLS name use the
            // part before the colon. port_ is still 0, so the answer supplies the port.
            lookup_ = resolver->lookup(kind, hostText_.c_str(), this);
            return;
        }
        WChar* end = nullptr;
        // An empty text after the colon gets 70000, above the highest port, and leaves end null,
        // so it fails the test below. Trailing characters and larger numbers fail there too.
        const u32 port = after.empty() ? 70000 : StrtoulU(after.c_str(), &end, 0);
        if (!end || *end != 0 || port > 65535) {
            fail(HttpClientErrorRequest,
                 Format(u"unable to extract hostname: %s", HttpRedactSecrets(hasUrl_ ? url_ : hostText_).c_str()));
            return;
        }
        port_ = SwapPort(static_cast<u16>(port));
        name = hostText_.substr(0, colon);
        if (!external_)
            kind = HttpLookupServer;
    }
    // The default port is left out of the Host field: over plain HTTP web:80 gives web, while
    // web:8080 stays whole.
    hostHeader_ = port_ == 0 || port_ == defaultPort ? name : hostText_;
    tlsName_ = name;
    if (kind == HttpLookupDnsA)
        ZLOG(sLog, 6, u"HttpClient::extractHostAndPortFromHostAddrString: 0x%p, 1, resolving host %s\n", this,
             name.c_str());
    else
        ZLOG(sLog, 6, u"HttpClient::extractHostAndPortFromHostAddrString: 0x%p, 1, resolving service %s\n", this,
             name.c_str());
    lookup_ = resolver->lookup(kind, name.c_str(), this);
}

void HttpClient::onHttpResolved(u64 hostAddr)
{
    // The lookup is over, so destroy must not try to cancel it.
    lookup_ = nullptr;
    if (!active_)
        return;
    if (hostAddr == 0) {
        fail(HttpClientErrorTransport, u"unable to resolve the HostAddr (got a HostAddrNull)");
        return;
    }
    inetAddr_ = HostAddrInetAddr(hostAddr);
    // A port given in the request wins over the one the resolver returns, and the default of the
    // scheme comes last.
    if (port_ == 0)
        port_ = HostAddrNetPort(hostAddr);
    if (port_ == 0)
        port_ = SwapPort(useSsl_ ? 443 : 80);
    connect();
}

void HttpClient::onHttpResolveError(const WChar* text)
{
    lookup_ = nullptr;
    if (!active_)
        return;
    fail(HttpClientErrorTransport, Format(external_ ? u"onDnsError: %s" : u"onTnsError: %s", text ? text : u""));
}

void HttpClient::connect()
{
    if (factory_->pool() && !useSsl_) {
        // Set before acquire, which may already send, fail or queue the request before it returns.
        pooled_ = true;
        factory_->pool()->acquire(this, inetAddr_, port_);
        return;
    }
    if (!factory_->inetStack) {
        fail(HttpClientErrorTransport, u"HTTP connection never opened?");
        return;
    }
    socket_ = factory_->inetStack->newTcpSocket();
    if (socket_ == nullptr) {
        fail(HttpClientErrorTransport, u"HTTP connection never opened: no socket");
        return;
    }
    socket_->setRemoteAddr(inetAddr_);
    socket_->setRemotePort(port_);
    connection_ = socket_->inetSocket();
    if (useSsl_) {
        if (!factory_->sslManager) {
            fail(HttpClientErrorRequest, u"https requested but no TLS manager is set");
            return;
        }
        // connection_ switches from the raw socket to the TLS side, so user, sink and opening
        // below go through TLS. tlsName_ is the host without its port.
        tls_ = factory_->sslManager->newSslClientConnEndpoint(connection_, tlsName_.c_str());
        connection_ = tls_->connection();
    }
    connection_->setUser(this);
    connection_->setReceiveSink(receiveSink_ ? receiveSink_ : this);
    // Opening comes last, when user and sink are in place for the first state change and the first
    // data.
    connection_->setOpen(true);
}

void HttpClient::onTcpSocketState(InetTcpSocket*, int state)
{
    if (!active_)
        return;
    // fail, deliver and retry can lead to a cancel or to finish; the guard keeps the members valid
    // until the end of this call.
    lockMe();
    PiEventQueue* queue = factory_->eventQueue;
    if (state == InetTcpStateOpening) {
        if (queue)
            requestStartTime_ = queue->timeClock()->time();
    } else if (state == InetTcpStateOpen) {
        // A connection reused from the pool goes straight to the open state, so its start time is
        // taken here.
        if (requestStartTime_ == 0 && queue)
            requestStartTime_ = queue->timeClock()->time();
        // A reopened connection begins a new answer, so what an earlier attempt left in the parser
        // has to go before the request is sent.
        resetParser();
        connected_ = true;
        dribbler_->setTbufSink(connection_->tbufSink());
        sendHttpRequest();
    } else if (state == InetTcpStateFailed && !connected_) {
        dribbler_->setTbufSink(nullptr);
        fail(HttpClientErrorTransport, connectionFailedText());
    } else if (state == InetTcpStateClosed || state == InetTcpStateFailed) {
        dribbler_->setTbufSink(nullptr);
        if (!connected_) {
            fail(HttpClientErrorTransport, u"HTTP connection never opened?");
        } else {
            connected_ = false;
            // A body of unknown length is complete when the connection closes. Chunked bodies
            // carry the same marker but have an end of their own, so a close inside one is an
            // error.
            if (parseState_ == ParseBody && remaining_ == HttpRemainingUntilClose && !chunked_ && tls_ &&
                !tls_->peerEndedSession()) {
                // Over TLS only the session's end marks the end of the body; a bare close may be a cut.
                fail(HttpClientErrorTransport,
                     Format(u"HTTP connection to %s port %d closed without ending TLS, answer cut short (for %s)",
                            serverText().c_str(), serverPort(),
                            hasUrl_ ? HttpRedactSecrets(urlPath_).c_str() : u"NONE"));
            } else if (parseState_ == ParseBody && remaining_ == HttpRemainingUntilClose && !chunked_) {
                remaining_ = 0;
                answerOpen_ = false;
                deliver(true);
                if (active_ && !continuousMode_ && !dribbleMode_)
                    finish();
            } else if (active_ && !dataReceived_ && retry()) {
                // reopened
            } else if (active_) {
                // An answer broken off in its head, in a counted body or in a chunked body ends
                // here, as does a request that may not be retried.
                fail(HttpClientErrorTransport, connectionFailedText());
            }
        }
    }
    unlockMe();
}

bool HttpClient::authenticationLine(const std::string& linePart, std::u16string* line)
{
    u8 key[16];
    tokenSent_ = false;
    line->clear();
    // A result of 0 means that key and session number have been filled in.
    if (factory_->keyDirectory && factory_->keyDirectory->sessionKeyAndNumber(authDoid_, key, 16, &sessionNumber_) == 0) {
        HttpAuthTokenFields fields;
        fields.doid = authDoid_;
        fields.sessionNumber = sessionNumber_;
        // Rounded down to whole seconds, which is why equal requests within one second give equal
        // codes.
        fields.time = factory_->authClock ? static_cast<u32>(std::floor(factory_->authClock->time())) : 0;
        fields.inetAddr = inetAddr_;
        fields.netPort = port_;
        u8 token[HttpAuthTokenLength];
        HttpAuthTokenMake(fields, key, linePart, body_, token);
        // The key is wiped from the stack as soon as the token is made.
        std::memset(key, 0, sizeof key);
        const u8* mac = token + HttpAuthTokenSignedLength;
        // Waiting needs both the clock and the event queue, so without either of them the token is
        // used as it is.
        if (factory_->authClock && factory_->eventQueue && factory_->signatureSent(mac))
            return false;
        factory_->rememberSignature(fields.time, mac);
        WChar text[64];
        // 38 bytes make 13 groups of 4, that is 52 Base64 characters, which leaves room in the 64
        // units.
        Base64Encode(token, token + sizeof token, text, text + 64);
        tokenSent_ = true;
        *line = std::u16string(u"ZamtaAuthentication: ") + text + u"\r\n";
    }
    // Without a key no identity is claimed: the host could not verify it.
    return true;
}

void HttpClient::waitToSign()
{
    const double now = factory_->authClock->time();
    // The time left in the current second, plus a millisecond to land behind the boundary: at
    // 100.25 the wait is 101 - 100.25 + 0.001 = 0.751 seconds.
    const double wait = std::floor(now) + 1.0 - now + 0.001;
    ZLOG(sLog, 6, u"HttpClient::sendHttpRequest: 0x%p, %s was signed this second already, sending it in %.3f s\n",
         this, clientName_.c_str(), wait);
    SuspendCausalityIf suspend(true);
    signWaitEventId_ = factory_->eventQueue->addEventWithDelay(this, wait);
}

void HttpClient::dropEvent(unsigned* id)
{
    if (*id != EventIdNull && factory_->eventQueue)
        factory_->eventQueue->removeEvent(*id);
    *id = EventIdNull;
}

void HttpClient::sendHttpRequest()
{
    ZLOG(sLog, 8, u"HttpClient::sendHttpRequest: 0x%p\n", this);
    // A reopened connection may get here while a wait for the next second is still pending. That
    // event is dropped, since this call takes over the sending.
    dropEvent(&signWaitEventId_);
    static const WChar* const methods[] = {u"unknown", u"GET", u"PUT", u"POST"};
    std::u16string line = (method_ >= 1 && method_ <= 3 ? methods[method_] : methods[0]) + std::u16string(u" ");
    if (hasUrl_) {
        line += urlPath_;
    } else {
        line += path_;
        if (query_.numKeys() > 0) {
            line += u"?";
            line += query_.queryString();
        }
    }
    // The signature covers just these bytes, before version and headers are added. They are
    // converted once, so the signed bytes and the sent ones are the same.
    const std::string linePart = HttpUtf8(line);
    std::u16string rest = version_ == 1 ? u" HTTP/0.9\r\n" : version_ == 2 ? u" HTTP/1.0\r\n" : u" HTTP/1.1\r\n";
    rest += u"Host: " + hostHeader_ + u"\r\n";
    const u32 bodyLength = TbufChainLength(body_);
    if (bodyLength != 0)
        rest += Format(u"content-length: %u\r\n", bodyLength);
    if (!external_) {
        std::u16string authLine;
        if (!authenticationLine(linePart, &authLine)) {
            // Nothing has been written yet. The event calls this method again, and the whole head
            // is built anew with the time of the next second.
            waitToSign();
            return;
        }
        rest += authLine;
    } else {
        rest += Format(u"User-Agent: ZamtaClient (build %s)\r\n", ZamtaVersionBuildNumberString());
    }
    for (u32 i = 0; i < requestHeader_.numKeys(); ++i)
        rest += std::u16string(requestHeader_.nthKey(i)) + u": " + requestHeader_.nthValue(i) + u"\r\n";
    rest += u"\r\n";
    const std::string head = linePart + HttpUtf8(rest);
    ZLOG(sLog, 9, u"HttpClient: converting %d-byte request to UTF8\n", static_cast<int>(head.size()));
    // Sends are held while head and body are queued, so that the two can leave together.
    connection_->setHoldSends(true);
    dribbler_->addTbufChain(HttpChainFromBytes(head.data(), head.size()));
    if (body_)
        dribbler_->addTbufChain(body_->newCopy(TBUF_HERE));
    if (connection_)
        connection_->setHoldSends(false);
    // From here on a request with a body is not repeated by retry.
    requestWritten_ = true;
}

void HttpClient::resetParser()
{
    // Clears what belongs to one answer. The response headers are left alone and stay readable
    // until parse has read the next status line.
    parseState_ = ParseVersion;
    cr_ = false;
    statusVersion_.clear();
    statusCode_.clear();
    statusReason_.clear();
    headerLine_.clear();
    remaining_ = 0;
    chunked_ = false;
    answerBodyBytes_ = 0;
    bodyTooLarge_ = false;
    chunkState_ = ChunkSize;
    chunkLine_.clear();
    answerOpen_ = false;
}

void HttpClient::parse(const char* data, size_t size, size_t& at)
{
    constexpr size_t MaxPiece = 8192;
    // The state lives in members, so an answer may be split between buffers at any byte. Of the
    // status line HTTP/1.1 200 OK the three parts go to statusVersion_, statusCode_ and
    // statusReason_; header lines follow until an empty one calls endOfHeaders.
    while (at < size && parseState_ < ParseBody) {
        const char c = data[at++];
        answerOpen_ = true;
        switch (parseState_) {
        case ParseVersion:
            if (c == ' ')
                parseState_ = ParseCode;
            else if (c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || statusVersion_.size() > 16)
                parseState_ = ParseBad;
            else
                statusVersion_ += static_cast<u8>(c);
            break;
        case ParseCode:
            if (c == ' ')
                parseState_ = ParseReason;
            else if (statusCode_.size() > 16)
                parseState_ = ParseBad;
            else
                statusCode_ += static_cast<u8>(c);
            break;
        case ParseReason:
        case ParseHeaders: {
            std::u16string& text = parseState_ == ParseReason ? statusReason_ : headerLine_;
            // A carriage return belongs to the line end only directly before a line feed;
            // elsewhere it is put back into the text.
            if (cr_ && c != '\n')
                text += u'\r';
            cr_ = false;
            if (c == '\r') {
                cr_ = true;
            } else if (c == '\n') {
                if (parseState_ == ParseReason) {
                    responseHeader_.clear();
                    headerLine_.clear();
                    parseState_ = ParseHeaders;
                } else if (headerLine_.empty()) {
                    endOfHeaders();
                } else {
                    ZLOG(sLog, 9, u"HttpClient::parseResponse: got a header: %s\n", headerLine_.c_str());
                    if (responseHeader_.numKeys() >= PoxHttpHeader::MaxLines)
                        parseState_ = ParseBad;
                    responseHeader_.addHeaderLine(headerLine_.c_str());
                    headerLine_.clear();
                }
            } else if (text.size() < MaxPiece) {
                // The cast through u8 keeps bytes from 0x80 up at 0x80 to 0xFF, where a signed
                // char would be extended to a different unit.
                text += static_cast<u8>(c);
            } else {
                parseState_ = ParseBad;
            }
            break;
        }
        default:
            parseState_ = ParseBad;
            break;
        }
    }
}

void HttpClient::endOfHeaders()
{
    if (statusCode_.size() == 3 && statusCode_[0] == u'1') {
        // 101 switches protocols, which no request asks for; other 1xx answers are interim: the
        // final answer follows on the connection.
        if (statusCode_ == u"101") {
            parseState_ = ParseBad;
            return;
        }
        ZLOG(sLog, 8, u"HttpClient::parseResponse: skipping the interim answer %s\n", statusCode_.c_str());
        statusVersion_.clear();
        statusCode_.clear();
        statusReason_.clear();
        headerLine_.clear();
        responseHeader_.clear();
        // answerOpen_ stays set, because the final answer is still owed and the connection must
        // not count as reusable before it.
        parseState_ = ParseVersion;
        return;
    }
    // Codes that begin with 2 lead to a body, others to an error. The headers are checked in both
    // cases, since an auth result can come with an error answer.
    parseState_ = !statusCode_.empty() && statusCode_[0] == u'2' ? ParseBody : ParseHttpError;
    validateHeaders();
}

void HttpClient::validateHeaders()
{
    const WChar* connectionField = responseHeader_.value(u"connection");
    serverCloses_ = (connectionField && WcsicmpU(connectionField, u"close") == 0) || version_ < 3 ||
                    statusVersion_ == u"HTTP/1.0";
    if (parseState_ == ParseBody) {
        const WChar* coding = responseHeader_.value(u"transfer-encoding");
        u64 length = 0;
        const int code = static_cast<int>(StrtoulU(statusCode_.c_str(), nullptr, 10));
        if (code == 204 || code == 304) {
            remaining_ = 0;
        } else if (coding && WcsicmpU(coding, u"identity") != 0) {
            // A transfer coding takes precedence, and content-length is not read beside it. The
            // last coding decides: a list ending in chunked, such as gzip, chunked, is accepted,
            // while chunked, gzip is refused because chunks would not mark its end.
            std::u16string lower;
            for (const WChar* p = coding; *p; ++p)
                lower += towlowerU(*p);
            if (lower.size() < 7 || lower.compare(lower.size() - 7, 7, u"chunked") != 0) {
                parseState_ = ParseBad;
            } else {
                chunked_ = true;
                chunkState_ = ChunkSize;
                remaining_ = HttpRemainingUntilClose;
            }
        } else {
            switch (HttpHeaderDecimalValue(&responseHeader_, u"content-length", &length)) {
            case HttpHeaderNumberFound:
                // A length equal to the marker would be taken for a body that runs until the
                // close, so it is refused together with anything larger.
                if (length >= HttpRemainingUntilClose) {
                    parseState_ = ParseBad;
                } else if (!dribbleMode_ && length > factory_->maxAnswerBody) {
                    // The announced length alone is enough to refuse the answer, before any of its
                    // body is stored.
                    parseState_ = ParseBad;
                    bodyTooLarge_ = true;
                } else {
                    remaining_ = static_cast<u32>(length);
                }
                break;
            case HttpHeaderNumberInvalid:
                parseState_ = ParseBad;
                break;
            case HttpHeaderNumberAbsent:
                ZLOG(sLog, 8, u"HttpClient::validateHeaders: handling content-length-less result\n");
                remaining_ = HttpRemainingUntilClose;
                // The close is what ends this body, so the connection cannot serve another
                // request.
                serverCloses_ = true;
                break;
            }
        }
    }
    // The auth headers count only from the world's own hosts, on signed or TLS answers.
    if (external_ || !(tokenSent_ || useSsl_))
        return;
    u64 result = 0;
    if (responseHeader_.numericValue(u"zamta-auth-result", &result)) {
        if (result != 0 && result != 1)
            ZLOG(sLog, 3, u"HttpClient: auth failed: authDoid %llu, auth result %lld\n",
                 static_cast<unsigned long long>(authDoid_), static_cast<long long>(result));
        if ((result == 2 || result == 5 || result == 6) && factory_->keyDirectory && tokenSent_)
            factory_->keyDirectory->onSessionKeyFailure(authDoid_, sessionNumber_);
    }
    // The timestamp counts only from a server that proved itself: over TLS, whose certificate
    // every connection of the client verifies. A plain answer carries no proof of its own, so its
    // "zamta-auth-result" may be anyone's. All answers together move the clock at most the
    // signature window.
    const bool verifiedTls = useSsl_ && tls_ != nullptr;
    u64 stamp = 0;
    if (factory_->authClock && verifiedTls && responseHeader_.numericValue(u"zamta-auth-timestamp", &stamp)) {
        const double now = factory_->authClock->time();
        const double drift = factory_->authClockDrift;
        // The range counts from the time without earlier corrections. If the limit were 10 and
        // answers had moved the clock by 4 so far, this one could move it by -14 to +6 seconds,
        // which keeps the sum between -10 and +10.
        const double target = std::clamp(static_cast<double>(static_cast<u32>(stamp)),
                                         now - HttpMaxAuthClockDrift - drift, now + HttpMaxAuthClockDrift - drift);
        if (target != now) {
            // Adds up the moves actually made, signs included, so a move back gives room again.
            factory_->authClockDrift += target - now;
            factory_->authClock->setTime(target);
        }
    }
}

bool HttpClient::addBody(const PoTbuf* tbuf, u32 offset, u32 n)
{
    if (n == 0)
        return true;
    // Counted over the whole answer, so many small chunks meet the same limit as one large body.
    // In dribble mode pieces are passed on as they come and the limit does not apply.
    answerBodyBytes_ += n;
    if (!dribbleMode_ && answerBodyBytes_ > factory_->maxAnswerBody) {
        bodyTooLarge_ = true;
        return false;
    }
    PoTbuf* part = tbuf->newPartialCopy(offset, n, TBUF_HERE);
    if (partialBody_)
        partialBodyTail_->setNext(part);
    else
        partialBody_ = PoTbufChain::fromTbuf(part);
    partialBodyTail_ = part;
    return true;
}

void HttpClient::dropBody()
{
    TbufChainDelete(partialBody_, TBUF_HERE);
    partialBody_ = nullptr;
    partialBodyTail_ = nullptr;
}

size_t HttpClient::takeBody(const char* data, size_t size, size_t at, const PoTbuf* tbuf, u32 base)
{
    if (!chunked_) {
        size_t n = size - at;
        // A counted body takes no more than it is owed, and bytes behind it are left for the next
        // answer. A body that runs until the close takes the whole piece.
        if (remaining_ != HttpRemainingUntilClose) {
            n = std::min<size_t>(n, remaining_);
            remaining_ -= static_cast<u32>(n);
        }
        // base is where the piece starts in the buffer: for a piece at 100 and a body starting 20
        // bytes into it, the shared part begins at offset 120.
        if (!addBody(tbuf, base + static_cast<u32>(at), static_cast<u32>(n)))
            parseState_ = ParseBad;
        return at + n;
    }
    while (at < size && chunkState_ != ChunkDone && parseState_ == ParseBody) {
        if (chunkState_ == ChunkData) {
            const size_t n = static_cast<size_t>(std::min<u64>(chunkLeft_, size - at));
            if (!addBody(tbuf, base + static_cast<u32>(at), static_cast<u32>(n))) {
                parseState_ = ParseBad;
                break;
            }
            at += n;
            chunkLeft_ -= n;
            if (chunkLeft_ == 0)
                chunkState_ = ChunkDataEnd;
            continue;
        }
        const char c = data[at++];
        if (c != '\n') {
            // Bounds a size or trailer line that does not end. chunkLine_ keeps the part already
            // read when a line is split between buffers.
            if (chunkLine_.size() > 1024)
                parseState_ = ParseBad;
            chunkLine_ += c;
            continue;
        }
        std::string line;
        line.swap(chunkLine_);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (chunkState_ == ChunkDataEnd) {
            if (!line.empty())
                parseState_ = ParseBad;
            chunkState_ = ChunkSize;
        } else if (chunkState_ == ChunkSize) {
            size_t i = 0;
            u64 size = 0;
            int digits = 0;
            for (; i < line.size(); ++i) {
                const char d = line[i];
                const int v = d >= '0' && d <= '9' ? d - '0' : d >= 'a' && d <= 'f' ? d - 'a' + 10
                                                               : d >= 'A' && d <= 'F' ? d - 'A' + 10 : -1;
                if (v < 0)
                    break;
                if (++digits > 8) {
                    parseState_ = ParseBad;
                    break;
                }
                size = size * 16 + static_cast<u64>(v);
            }
            // An extension may follow the size after a semicolon, blank or tab and is ignored. Any
            // other character there, or a line without digits, makes the answer bad.
            if (digits == 0 || (i < line.size() && line[i] != ';' && line[i] != ' ' && line[i] != '\t')) {
                parseState_ = ParseBad;
            } else if (size == 0) {
                chunkState_ = ChunkTrailer;
            } else {
                chunkLeft_ = size;
                chunkState_ = ChunkData;
            }
        } else if (chunkState_ == ChunkTrailer) {
            // Trailer lines are read and dropped until the empty one, which ends the body.
            if (line.empty()) {
                chunkState_ = ChunkDone;
                remaining_ = 0;
            }
        }
    }
    return at;
}

void HttpClient::deliver(bool final)
{
    PoTbufChain* chain = partialBody_;
    // The members are cleared before the callback. The chain then belongs to the user, and a
    // cancel from inside the call finds no body to delete a second time.
    partialBody_ = nullptr;
    partialBodyTail_ = nullptr;
    if (!user_) {
        TbufChainDelete(chain, TBUF_HERE);
        return;
    }
    PixHttpClientUser* user = user_;
    // 0 tells the user that the answer is complete. A piece in dribble mode comes with the bytes
    // still owed, or with the marker when the length is not known.
    const u32 remaining = final ? 0 : remaining_;
    ResumeCausality causality(causality_);
    // When the guarded call reports failure the request is cancelled, so that user gets no further
    // data.
    if (!FidGuardedCall(user, [&] { user->onHttpClientUserResult(this, chain, remaining); }))
        cancelRequest();
}

void HttpClient::endAnswer()
{
    const bool keepActive = continuousMode_ || dribbleMode_;
    // The parser state is put back before finish, because destroy may follow and asks
    // answerReusable whether the connection can go back to the pool.
    parseState_ = ParseVersion;
    answerOpen_ = false;
    chunked_ = false;
    answerBodyBytes_ = 0;
    if (!keepActive)
        finish();
    else
        resetParser();
}

void HttpClient::finish()
{
    if (!active_)
        return;
    // With active_ cleared a later cancelRequest knows that the request's reference is already
    // gone and does not drop it again.
    active_ = false;
    watchUser(nullptr);
    stopTimer();
    unlockMe();
}

bool HttpClient::pieceArrived(const PoTbuf* tbuf, const char* data, size_t size, u32 base)
{
    size_t at = 0;
    while (at < size && active_) {
        // Tested anew in each round, since the user may set a sink from the callback of the answer
        // just delivered.
        if (receiveSink_) {
            // Whoever took over the connection gets the bytes after the answer.
            const u32 from = base + static_cast<u32>(at);
            // The copy runs to the end of the whole buffer, past the current piece. The false
            // below stops doTbuf from passing the same bytes to the parser.
            HttpFeedSink(receiveSink_,
                         PoTbufChain::fromTbuf(tbuf->newPartialCopy(from, tbuf->length() - from, TBUF_HERE)));
            return false;
        }
        if (parseState_ < ParseBody) {
            parse(data, size, at);
            // Handled right after the head, because an answer without a body may end with the
            // piece, and no more data need come to trigger the step below.
            if (parseState_ == ParseBody && remaining_ == 0 && !chunked_) {
                // No body: the answer is delivered at once, without a chain.
                answerOpen_ = false;
                deliver(true);
                if (active_)
                    endAnswer();
                continue;
            }
        }
        if (parseState_ == ParseHttpError) {
            fail(HttpClientErrorRequest, Format(u"http error from %s:%d: %s", serverText().c_str(), serverPort(),
                                                statusReason_.c_str()));
            return false;
        }
        if (parseState_ == ParseBad) {
            fail(HttpClientErrorRequest, badAnswerText());
            return false;
        }
        // The piece ended within the head or right behind it; the body continues with the next
        // piece.
        if (parseState_ != ParseBody || at >= size)
            continue;
        at = takeBody(data, size, at, tbuf, base);
        if (parseState_ == ParseBad) {
            fail(HttpClientErrorRequest, badAnswerText());
            return false;
        }
        const bool complete = chunked_ ? chunkState_ == ChunkDone : remaining_ == 0;
        if (complete) {
            answerOpen_ = false;
            deliver(true);
            // Read again after the callback, in which the user may have cancelled the request.
            if (active_)
                endAnswer();
        } else if (dribbleMode_ && partialBody_) {
            deliver(false);
        }
    }
    return true;
}

bool HttpClient::doTbuf(PoTbuf* tbuf)
{
    tbuf->setNext(nullptr);
    if (!active_) {
        ZLOG(sLog, 6, u"HttpClient::doTbuf, file %s, dropping data received while no request is active\n",
             clientName_.c_str());
        tbuf->deleteMe(TBUF_HERE);
        return true;
    }
    // Each buffer received restarts the timeout, so it limits the silence between buffers and not
    // the length of the whole answer.
    restartTimer();
    dataReceived_ = true;
    const u32 length = tbuf->length();
    if (length == 0) {
        tbuf->deleteMe(TBUF_HERE);
        return true;
    }
    // Parsed straight from the buffer's blocks; the body shares them.
    Iovec pieces[PoTbuf::MaxBlocks];
    const int count = tbuf->getIovec(0, pieces, PoTbuf::MaxBlocks, false);
    lockMe();
    u32 base = 0;
    // base stays the offset of the current block within tbuf: with blocks of 100 and 50 bytes it
    // is 0 and then 100. The loop ends early when a callback ends the request.
    for (int i = 0; i < count && active_; base += pieces[i].length, ++i) {
        const char* data = static_cast<const char*>(pieces[i].data);
        const size_t size = pieces[i].length;
        if (!pieceArrived(tbuf, data, size, base))
            break;
    }
    // Body parts still to be delivered are partial copies of their own that share the blocks, so
    // the received buffer itself can go.
    tbuf->deleteMe(TBUF_HERE);
    unlockMe();
    return true;
}

bool HttpClient::retry()
{
    ++retryCount_;
    // The count rises before the test, so there are at most three attempts: the first one and two
    // retries.
    if (retryCount_ >= 3) {
        ZLOG(sLog, 3, u"HttpClient::retry: this:0x%p, hit maximum number of retry attempts, giving up.\n", this);
        return false;
    }
    // A request with a body may have been acted on: it goes again only when nothing was sent.
    if (TbufChainLength(body_) != 0 && requestWritten_)
        return false;
    restartTimer();
    // The signature wait sends only a request that is marked as not yet written, so the mark is
    // taken back for the new attempt.
    requestWritten_ = false;
    if (pooled_ && factory_->pool()) {
        ZLOG(sLog, 5, u"HttpClient::retry: this:0x%p, on try %d for %s (using pool)\n", this, retryCount_ + 1,
             clientName_.c_str());
        return factory_->pool()->reconnect(this);
    }
    ZLOG(sLog, 5, u"HttpClient::retry: this:0x%p, on try %d for %s (not using pool)\n", this, retryCount_ + 1,
         clientName_.c_str());
    connection_->setOpen(true);
    return true;
}

void HttpClient::restartTimer()
{
    // A continuous request may stay silent for any time and gets no timeout; without an event
    // queue there is none either.
    if (continuousMode_ || !factory_->eventQueue)
        return;
    stopTimer();
    SuspendCausalityIf suspend(true);
    timeoutEventId_ = factory_->eventQueue->addEventWithDelay(this, timeout_);
}

void HttpClient::stopTimer()
{
    dropEvent(&timeoutEventId_);
}

void HttpClient::fail(int type, const std::u16string& text)
{
    if (!active_)
        return;
    if (inStart_ || !factory_->eventQueue) {
        // The first error during the start is the one the user hears of; later ones are dropped
        // while its event is pending.
        if (deferredErrorEventId_ != EventIdNull)
            return;
        deferredErrorText_ = text;
        deferredErrorType_ = type;
        // Without a queue there is nothing to postpone the error with, so the user is called
        // directly below, even from inside startRequest.
        if (factory_->eventQueue) {
            SuspendCausalityIf suspend(true);
            deferredErrorEventId_ = factory_->eventQueue->addEventWithDelay(this, 0.0);
            return;
        }
    }
    notifyUserOfErrorAndCancelRequest(type, text);
}

void HttpClient::notifyUserOfErrorAndCancelRequest(int type, const std::u16string& text)
{
    ZLOG(sLog, 3, u"HttpClient::notifyUserOfErrorAndCancelRequest: 0x%p, type %d, %s\n", this, type, text.c_str());
    lockMe();
    // The user is told before the cancel, which clears user_. The guard above covers a user who
    // cancels or deletes the client from the callback.
    if (PixHttpClientUser* user = user_) {
        ResumeCausality causality(causality_);
        FidGuardedCall(user, [&] { user->onHttpClientUserError(this, type, text.c_str()); });
    }
    cancelRequest();
    unlockMe();
}

void HttpClient::onEvent(unsigned id)
{
    lockMe();
    if (id == deferredErrorEventId_) {
        // The id is forgotten before anything else happens, so the cleanup that may follow does
        // not try to remove an event that has already run.
        deferredErrorEventId_ = EventIdNull;
        if (active_)
            notifyUserOfErrorAndCancelRequest(deferredErrorType_, deferredErrorText_);
    } else if (id == signWaitEventId_) {
        signWaitEventId_ = EventIdNull;
        // The connection may have closed during the wait, or a reopened one may have sent the
        // request by now; in both cases this event has nothing to do.
        if (active_ && connected_ && !requestWritten_)
            sendHttpRequest();
    } else if (id == timeoutEventId_) {
        timeoutEventId_ = EventIdNull;
        if (active_) {
            const std::u16string text = Format(u"HTTP connection to %s port %d for %s timeout reached, canceling connection",
                                               serverText().c_str(), serverPort(), clientName_.c_str());
            ZLOG(sLog, 3, u"%s\n", text.c_str());
            notifyUserOfErrorAndCancelRequest(HttpClientErrorTransport, text);
        }
    }
    unlockMe();
}

void HttpClient::cancelRequest()
{
    // deleteMe, errors and the end of the user's domain also lead here, so a repeated cancel has
    // to be harmless. A client that never started is deleted directly.
    if (cancelled_ || !started_) {
        if (!started_)
            destroy();
        return;
    }
    const bool wasActive = active_;
    // Cleared before anything is taken down, so that late calls from the socket, the resolver or
    // the event queue return early.
    active_ = false;
    watchUser(nullptr);
    cancelled_ = true;
    stopTimer();
    dropEvent(&signWaitEventId_);
    if (causality_) {
        causality_->release();
        causality_ = nullptr;
    }
    if (dribbler_) {
        dribbler_->setTbufSink(nullptr);
        dribbler_->deleteMe();
        dribbler_ = nullptr;
    }
    if (pooled_ && factory_->pool()) {
        // The answer may be half read, so the pool retires the connection and does not offer it to
        // others. Clearing pooled_ keeps destroy from releasing it again.
        factory_->pool()->cancel(this);
        pooled_ = false;
        connection_ = nullptr;
    }
    // A request that already ended gave its reference up then.
    if (wasActive)
        unlockMe();
}

}  // namespace

PoxHttpClientFactory* NewHttpClientFactory()
{
    // The new factory has no stack, resolvers, clock or keys. Its setters have to supply what the
    // requests need before these start, since clients read most settings from the factory while
    // they run.
    return new HttpClientFactory();
}
