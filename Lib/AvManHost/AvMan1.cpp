/*
 * Runs an HTTP service host that listens on the added inet stacks and keeps a set number of
 * connection slots for each. A slot admits its peer, checks every request and finds the service by
 * path, then runs it locally or forwards the request to another host. Answers come back through
 * requester callbacks and are queued for the slot's connection. Host and slots share the service
 * records and the request counters, so a request noted as started has to be noted as finished
 * once. Slots are made when a stack is activated and freed at stop.
 */
#include "AvManHost/AvMan1.h"

#include "AvManHost/AvManAccessPolicy.h"
#include "AvManHost/FileServPath.h"

#include "AvMan/PixAvManSession.h"
#include "AvManClient/AvManSessionExecutor.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "Causality/TbufChainCausalityChannel.h"
#include "DobCluster/PixDobClusterAddrValidator.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "EventApi/PiInetStack.h"
#include "Html/PoxHtmlPageBuilder.h"
#include "Http/HttpText.h"
#include "Http/PoxHttpHeader.h"
#include "Http/PoxHttpdConn.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "Inet/InetTcpSocket.h"
#include "LogApi/Log.h"
#include "Os/OsFile.h"
#include "SslManager/PixSslManager.h"
#include "Os/OsProcess.h"
#include "Os/OsRandom.h"
#include "Os/OsTcpPeer.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"
#include "Tbuf/PoxTbufDribbler.h"
#include "TimeApi/TimeClock.h"
#include "Tns/PixTnsResolver.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"AvMan");

using Text = std::u16string;

constexpr int InetStackCount = 10;
constexpr double CheckInterval = 60.0;
// Must have the value of DoidRoot: resolveIdentity() assigns this constant, and the permission
// checks compare authDoid_ with DoidRoot.
constexpr u32 IdentityRoot = 1;
// The slot owner of a peer on another machine, or of one whose user is not known.
constexpr u64 AvManRemotePeer = ~u64{0};

// Starts with 4096 characters and grows fourfold until the text fits. After five steps the buffer
// holds 1 << 22 characters, and then the text is returned as far as it went.
template <PrintfArgument... A>
Text Format(const WChar* format, const A&... args)
{
    std::vector<WChar> buffer(4096);
    for (;;) {
        const int n = SnprintfU(buffer.data(), buffer.size(), format, args...);
        // A text that fills the buffer up to the terminator counts as not fitting: 4095 characters
        // in 4096 places lead to one more round. A negative result leads to a larger buffer as
        // well.
        if (n >= 0 && static_cast<size_t>(n) + 1 < buffer.size())
            return Text(buffer.data(), static_cast<size_t>(n));
        if (buffer.size() >= (1u << 22))
            return Text(buffer.data());
        buffer.resize(buffer.size() * 4);
    }
}

// Registration and the public lookups both cut at 127, so an overlong service name still finds its
// own record. A null name becomes the empty one, which is the key of the default service.
Text CutName(const WChar* name, size_t max)
{
    Text text = name ? Text(name) : Text();
    if (text.size() > max)
        text.resize(max);
    return text;
}

Text Lower(Text text)
{
    for (auto& c : text)
        c = towlowerU(c);
    return text;
}

std::string Narrow(const Text& text)
{
    return HttpUtf8(text);
}

// Entity-escaped text for HTML and XML answers.
Text MarkupEscape(const Text& text)
{
    return HtmlEscape(text.c_str());
}

// Percent-encoded text for a link's path.
Text LinkEscape(const Text& text)
{
    static const char hex[] = "0123456789ABCDEF";
    Text out;
    // Works on UTF-8 bytes, so one character may become several escapes: U+00E9 gives "%C3%A9".
    // The unsigned type keeps the table index below from going negative. A '/' stays as it is, to
    // keep the structure of the path.
    for (unsigned char b : Narrow(text)) {
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' || b == '_' ||
            b == '.' || b == '~' || b == '/') {
            out += static_cast<char16_t>(b);
        } else {
            out += u'%';
            out += static_cast<char16_t>(hex[b >> 4]);
            out += static_cast<char16_t>(hex[b & 15]);
        }
    }
    return out;
}

// Puts the UTF-16 units into the chain as raw bytes, two for each. This is the form sendResponse()
// expects for its text and XML types, which it turns into UTF-8.
PoTbufChain* WideChain(const Text& text)
{
    return HttpChainFromBytes(text.data(), text.size() * sizeof(char16_t));
}

// Goes through all bytes without stopping at the first difference, so the time taken does not tell
// how much of a key matched. Only a difference in length ends it early.
bool ConstantTimeEqual(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Ports travel in network order.
u16 HostPort(u16 netPort)
{
    // Port 80 is 0x0050 here and 0x5000 in network order. Swapping twice gives the start value, so
    // the function converts in both directions.
    return static_cast<u16>((netPort >> 8) | (netPort << 8));
}

bool IsLoopback(u32 inetAddr)
{
    // Network order: the first byte is the low one.
    return (inetAddr & 0xFF) == 127;
}

class AvMan1;
class AvManSession;

// One registered service.
struct AvManFactoryInfo
{
    // Borrowed from the program, unless owned holds the same pointer.
    PixAvManSessionFactory* factory = nullptr;
    // A factory the host made (request-handler adapters, the management service) and frees.
    std::unique_ptr<PixAvManSessionFactory, void (*)(PixAvManSessionFactory*)> owned{nullptr, nullptr};
    Text name;
    int active = 0;
    int maxActive = 0;
    int total = 0;
    double averageTime = 0;
    double maxTime = 0;
    // Negative until a first request has finished, so that its duration replaces this value
    // instead of being compared with it.
    double minTime = -1.0;
    double sumTime = 0;
    // A new record starts out strict: DoidRoot needed, top page hidden, requests treated as state
    // changing. The setters relax it for each service after registration.
    bool doidRootOnly = true;
    bool allowDoidNull = false;
    // With 2 a request is refused with 503 when an answer has already gone out on its connection.
    int connectionMode = 1;
    bool hideTopLevelPage = true;
    bool stateChanging = true;
    bool localOnly = false;
};

// One queued answer of a session.
struct AvManResultInfo
{
    // Nothing frees this when the entry is destroyed. sendNext() has to pass it on or delete it,
    // and dropResults() deletes what is still queued.
    PoTbufChain* body = nullptr;
    u32 length = 0;
    Text contentType;
    bool hasContentType = false;
    u16 status = 200;
    Text statusText;
    bool isPartial = false;
    int connectionMode = 1;
    // The length is announced, the bytes follow through the session's sink.
    bool lengthOnly = false;
};

struct InetStackEntry
{
    PiInetStack* stack = nullptr;
    bool useSsl = false;
    bool auxiliary = false;
    // In network order. It holds the requested port until activateInetStack() replaces it with the
    // one that was bound.
    u16 port = 0;
    int connections = 0;
    u64 hostAddr = 0;
    // Set once the port is bound. The address lookups skip entries without it, since their
    // hostAddr is not valid.
    bool active = false;
};

// --- Request handlers served as services ---------------------------------------------------------

class ServiceAdapterAvManSessionFactory;

// Lets a plain request handler run as a session. It stands between the handler and the host's
// requester, passes answers on, and deletes itself at a final answer, an error, a cancel or a
// release. After one of those, neither side may use the pointer again.
class ServiceAdapterAvManSession final : public PixAvManSession, public PixAvManRequester, public PixRequest
{
public:
    explicit ServiceAdapterAvManSession(PixAvManRequestHandler* handler) : handler_(handler) {}

    void setAuthDoid(u64 doid) override { authDoid_ = doid; }
    void setMethod(int method) override { method_ = method; }
    void setCommand(const WChar* command) override { command_ = command ? command : u""; }
    void setQuery(PixStringMap* query) override { query_ = query; }
    void setTbufChain(PoTbufChain* body) override
    {
        // A second call replaces the body, so the earlier one is freed first.
        TbufChainDelete(body_, TBUF_HERE);
        body_ = body;
    }
    void setRequester(PixAvManRequester* requester) override { requester_ = requester; }
    PixRequest* request() override { return this; }
    void startRequest() override
    {
        running_ = true;
        // Detached before the call, because the handler takes the body over and may answer at
        // once. That deletes this session, and its destructor must not free the body a second
        // time.
        PoTbufChain* body = body_;
        body_ = nullptr;
        handler_->startAvManRequest(authDoid_, method_, command_.c_str(), query_, body, this);
    }
    void cancelRequest() override
    {
        // The handler hears of the cancel only if it was started. The session is freed either way.
        if (running_) {
            running_ = false;
            handler_->cancelAvManRequest(this);
        }
        delete this;
    }
    void releaseSession() override { delete this; }

    // Results go straight on; a final one or an error ends the session first.
    void onAvManRequestResult(PoTbufChain* answer, int final) override
    {
        // Copied out because the session is gone before the answer is passed on, and members
        // cannot be read after that.
        PixAvManRequester* requester = requester_;
        if (final)
            delete this;
        if (requester)
            requester->onAvManRequestResult(answer, final);
        else
            TbufChainDelete(answer, TBUF_HERE);
    }
    void onAvManRequestError(const WChar* text, int code, int flag) override
    {
        PixAvManRequester* requester = requester_;
        // The text may live in memory that ends with the session or its request, so a copy is made
        // before the delete.
        const Text copy = text ? text : u"";
        delete this;
        if (requester)
            requester->onAvManRequestError(copy.c_str(), code, flag);
    }
    void onAvManResult(PoTbufChain* answer, int type) override
    {
        PixAvManRequester* requester = requester_;
        delete this;
        if (requester)
            requester->onAvManResult(answer, type);
        else
            TbufChainDelete(answer, TBUF_HERE);
    }
    void onAvManPartialResult(PoTbufChain* answer, int type) override
    {
        // A partial answer leaves the session alive. Without a requester the chain has no taker
        // and is deleted here.
        if (requester_)
            requester_->onAvManPartialResult(answer, type);
        else
            TbufChainDelete(answer, TBUF_HERE);
    }
    void onAvManResultLength(u32 length, int type) override
    {
        if (requester_)
            requester_->onAvManResultLength(length, type);
    }
    PiTbufSink* myTransmitSink() override { return requester_ ? requester_->myTransmitSink() : nullptr; }
    void setReceiveSink(PiTbufSink* sink) override
    {
        if (requester_)
            requester_->setReceiveSink(sink);
    }
    int hijackConnection(void** endpoint, void** connection) override
    {
        if (!requester_) {
            *endpoint = nullptr;
            *connection = nullptr;
            return 1;
        }
        return requester_->hijackConnection(endpoint, connection);
    }

private:
    // Private, so the session can only live on the heap and end through its own methods. It frees
    // a body that was set but not handed to the handler.
    ~ServiceAdapterAvManSession() { TbufChainDelete(body_, TBUF_HERE); }

    PixAvManRequestHandler* handler_;
    PixAvManRequester* requester_ = nullptr;
    u64 authDoid_ = DoidNull;
    int method_ = 1;
    Text command_;
    PixStringMap* query_ = nullptr;
    PoTbufChain* body_ = nullptr;
    bool running_ = false;
};

class ServiceAdapterAvManSessionFactory final : public PixAvManSessionFactory
{
public:
    // The handler is borrowed and has to outlive the factory and its sessions. The description is
    // also the name under which registerWithHost() registers the service.
    ServiceAdapterAvManSessionFactory(PixAvManRequestHandler* handler, const WChar* description)
        : handler_(handler), description_(description ? description : u"")
    {
    }
    void registerWithHost(PixAvManServiceHost* host) override
    {
        host->registerAvManService(description_.c_str(), this);
    }
    PixAvManSession* newAvManSession() override { return new ServiceAdapterAvManSession(handler_); }
    const WChar* description() override { return description_.c_str(); }

private:
    PixAvManRequestHandler* handler_;
    Text description_;
};

// --- The management service -----------------------------------------------------------------------

class AvManMgmt final : public PixAvManSession
{
public:
    explicit AvManMgmt(AvMan1* host) : host_(host) {}
    void setAuthDoid(u64 doid) override { authDoid_ = doid; }
    void setMethod(int method) override { method_ = method; }
    void setCommand(const WChar* command) override { command_ = command ? command : u""; }
    void setQuery(PixStringMap*) override {}
    // The body is not used.
    void setTbufChain(PoTbufChain* body) override { TbufChainDelete(body, TBUF_HERE); }
    void setRequester(PixAvManRequester* requester) override { requester_ = requester; }
    void startRequest() override;
    void releaseSession() override { delete this; }

private:
    // Deletes the session before the requester hears the answer. The text is still read after
    // that, so it must not be a member of this session.
    void answer(const Text& text, int type)
    {
        PixAvManRequester* requester = requester_;
        delete this;
        if (requester)
            requester->onAvManResult(WideChain(text), type);
    }
    // The pointer is used after the delete, so callers pass literals and not text from the
    // session.
    void fail(const WChar* text)
    {
        PixAvManRequester* requester = requester_;
        delete this;
        if (requester)
            requester->onAvManRequestError(text, -1, 0);
    }

    AvMan1* host_;
    PixAvManRequester* requester_ = nullptr;
    u64 authDoid_ = DoidNull;
    int method_ = 1;
    Text command_;
};

class AvManMgmtFactory final : public PixAvManSessionFactory
{
public:
    explicit AvManMgmtFactory(AvMan1* host) : host_(host) {}
    void registerWithHost(PixAvManServiceHost* host) override { host->registerAvManService(u"mgmt", this); }
    PixAvManSession* newAvManSession() override { return new AvManMgmt(host_); }
    const WChar* description() override { return u"AvMan management"; }

private:
    AvMan1* host_;
};

// --- One connection slot --------------------------------------------------------------------------

class AvManSession final : public PixHttpdServer,
                           public PixHttpdConnStateListener,
                           public PixAvManRequester,
                           public PiTbufSink,
                           public PixAvManClientTbufChainUser,
                           public PixDobHomeRequester,
                           public PixSslPeerGate
{
public:
    // Only stores its place. The connection and the socket are made by arm().
    AvManSession(AvMan1* owner, int stackIndex, int sessionNumber)
        : owner_(owner), stackIndex_(stackIndex), sessionNumber_(sessionNumber)
    {
    }
    ~AvManSession();

    // Makes the HTTP connection and waits for a client.
    void arm();
    bool waitingForClient() const
    {
        // Used for the count of free slots in the periodic check: the slot has a socket, no client
        // has opened it, and no request is running.
        return socket_ && socket_->inetSocket()->state() != InetTcpStateOpen && !requestOutstanding_;
    }
    // Ends the connection and whatever runs on it.
    void shutdown();

    // PixHttpdServer.
    int checkHttpdHostAddr(u64 hostAddr) override;
    void onHttpdRequest(PoxHttpdConn* conn, int method, bool external, const WChar* path, PoxHttpQuery* query,
                        PoxHttpHeader* header, PoTbufChain* body, u64 doid, bool authenticated,
                        int authResult) override;
    Name httpdPeerName(PoxHttpdConn*) override
    {
        Name n;
        n.sprintf(u"%s:%d", peerText_.c_str(), static_cast<int>(HostPort(peerPort_)));
        return n;
    }
    // PixHttpdConnStateListener.
    void onHttpdConnState(PoxHttpdConn* conn, int state) override;
    // PixSslPeerGate: on a TLS entry the peer is checked before the handshake reads from it.
    bool admitSslPeer() override { return admitPeer(); }

    // PixAvManRequester.
    void onAvManRequestResult(PoTbufChain* answer, int final) override
    {
        // This form of the callback carries no type, so the answer is taken as text and its chain
        // has to hold UTF-16 units.
        if (final)
            onAvManResult(answer, AvManResultText);
        else
            onAvManPartialResult(answer, AvManResultText);
    }
    void onAvManRequestError(const WChar* text, int code, int flag) override;
    void onAvManResult(PoTbufChain* answer, int type) override;
    void onAvManPartialResult(PoTbufChain* answer, int type) override;
    void onAvManResultLength(u32 length, int type) override;
    // The service writes to the slot itself, so its bytes pass through doTbuf() and are counted
    // against the announced length.
    PiTbufSink* myTransmitSink() override { return this; }
    void setReceiveSink(PiTbufSink* sink) override;
    int hijackConnection(void** endpoint, void** connection) override;

    // PiTbufSink: bytes of a result announced by length.
    bool doTbuf(PoTbuf* tbuf) override;
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override
    {
        Name n;
        n.sprintf(u"AvManSession(%d)", sessionNumber_);
        return n;
    }

    // PixAvManClientTbufChainUser: forwarded requests.
    void onAvManClientTbufChainUserResult(PixRequest*, PoTbufChain* chain) override;
    void onAvManClientTbufChainUserPartialResult(PixRequest*, PoTbufChain* chain) override;
    void onAvManClientTbufChainUserError(PixRequest*, const WChar* text) override;

    // PixDobHomeRequester.
    void onDobHomeResult(PixTaskRequest*, u64 doid, u64 homeHostAddr) override;
    void onDobHomeError(PixTaskRequest*, u64 doid, const WChar* text) override;

    AvManSession* next = nullptr;
    int stackIndex() const { return stackIndex_; }
    // The peer's user while a connection holds this slot (AvManRemotePeer for another machine).
    bool holdsSlotOf(u64 user) const { return admitted_ && peerUser_ == user; }

private:
    const WChar* hostName() const;
    void startLocal();
    void forward(u64 hostAddr, bool blind);
    void resolveHomeDoid();
    void noteStart();
    int clearActiveLocalRequest();
    void sendResponse(int code, const WChar* text, PoTbufChain* body, int type, int mode, bool partial);
    void sendError(int code, const Text& text, int mode, int serviceCode);
    void sendNext();
    void cancelRunning();
    void dropResults();
    // Detaches and frees the TLS wrapper, if any.
    void closeSsl()
    {
        // The pointer is cleared before the close, so a call back into the slot during the close
        // finds no wrapper.
        if (ssl_) {
            PixSslConnEndpoint* e = ssl_;
            ssl_ = nullptr;
            e->close();
        }
    }
    // All bytes of an answer announced by length have been passed on.
    void endLengthAnswer();
    // The access checks: of the peer when it connects, of each request before any page.
    bool admitPeer();
    bool checkHost();
    bool checkCrossSite(const AvManFactoryInfo& info);
    // Sets authDoid (a verified signature's doid, else DoidRoot with the key, else DoidNull); true
    // when the request presented this start's local key.
    bool resolveIdentity(u64 doid, bool authenticated);
    // The key cookie's name carries the port, so each host's cookie stays its own.
    Text cookieName() const;
    // Logs the refusal of the target (path and query, secrets hidden) and answers it, closing.
    void refuse(const Text& target, const WChar* reason);

    AvMan1* owner_;
    int stackIndex_;
    int sessionNumber_;
    PoxHttpdConn* conn_ = nullptr;
    InetTcpSocket* socket_ = nullptr;
    PixSslConnEndpoint* ssl_ = nullptr;
    std::vector<AvManResultInfo> results_;
    // True until a first answer goes out on the connection. Services with connection mode 2 depend
    // on it.
    bool fresh_ = true;
    // Tied to the host's count of outstanding requests: noteStart() sets it, and wherever it is
    // cleared after a start the host is told once.
    bool requestOutstanding_ = false;
    double startTime_ = -1;
    // Shared with the host's table, so the record survives if the service is registered again
    // while its request runs. A set pointer also marks the slot as busy.
    std::shared_ptr<AvManFactoryInfo> active_;
    Text service_;
    Text command_;
    int method_ = 1;
    // A copy that outlives the connection's callback. A running session holds a pointer to it, so
    // it must not be replaced before that request has ended.
    PoxHttpQuery query_;
    PoxHttpHeader requestHeader_;
    bool hadHeader_ = false;
    PoTbufChain* body_ = nullptr;
    u64 authDoid_ = DoidNull;
    int authResult_ = 0;
    Text peerText_;
    u32 peerAddr_ = 0;
    u16 peerPort_ = 0;
    u64 forwardAddr_ = 0;
    bool forwardByHome_ = false;
    u32 bytesRemaining_ = 0;
    bool lengthPending_ = false;
    // Cleared before a cancel and at the final callbacks, so that a request that has ended is not
    // cancelled again.
    PixRequest* running_ = nullptr;
    // Tells a forwarded request from a local handler. A forwarded one leaves the statistics of the
    // service records alone.
    bool runningIsClient_ = false;
    PixTaskRequest* homeRequest_ = nullptr;
    PoxHttpHeader responseHeader_;
    LocalCausalityChannel localChannel_;
    // Both channels point at header members of this slot, so those headers must stay in place
    // while the executor runs.
    std::unique_ptr<HttpHeaderCausalityChannel> inChannel_;
    std::unique_ptr<HttpHeaderCausalityChannel> outChannel_;
    // Per connection: admitted (rule of the peer's user), and whether the peer is this user's.
    bool admitted_ = false;
    bool localPeer_ = false;
    u64 peerUser_ = 0;
    bool continuous_ = false;
    // True from the head of an answer of unknown length until its last piece. Until then further
    // results are body bytes only.
    bool headSent_ = false;
    Text setCookie_;
};

// Owns the slots, the service records and the local key, and keeps the counters. It is either
// stopped (run mode 1) or running (3). Slots reach back into it for settings, so they have to be
// gone before it is deleted.
class AvMan1 final : public PoxAvMan,
                     public PixAvManServiceHost,
                     public PiEventHandler,
                     public PixTnsSingleResultRequester
{
public:
    AvMan1() = default;

    // PoxAvMan.
    void setEventQueue(PiEventQueue* queue) override
    {
        if (queue == queue_)
            return;
        // The event id belongs to the old queue, so the event is removed there before the pointer
        // changes.
        if (queue_ && checkEvent_ >= 0)
            queue_->removeEvent(static_cast<unsigned>(checkEvent_));
        checkEvent_ = -1;
        queue_ = queue;
        if (runMode_ == 3 && queue_)
            checkEvent_ = static_cast<int>(queue_->addEventWithDelay(this, CheckInterval));
    }
    void setTnsResolver(PixTnsResolver* resolver) override { resolver_ = resolver; }
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void setCausalityFactory(PixCausalityFactory* factory) override { causalityFactory_ = factory; }
    void setCounters(PixCounters* counters) override { counters_ = counters; }
    void setDobHomeService(PixDobHomeService* service) override { dobHome_ = service; }
    int addInetStack(PiInetStack* stack, bool useSsl, u16 port, int connections, bool auxiliary) override
    {
        // Takes the first free one of the ten entries and returns its index, or -1 when none is
        // left. On a running host the new entry starts to listen at once, otherwise start()
        // activates it.
        for (int i = 0; i < InetStackCount; ++i) {
            if (stacks_[i].stack)
                continue;
            stacks_[i] = InetStackEntry{};
            stacks_[i].stack = stack;
            stacks_[i].useSsl = useSsl;
            stacks_[i].port = port;
            stacks_[i].connections = connections;
            stacks_[i].auxiliary = auxiliary;
            capacity_ += connections;
            if (runMode_ == 3)
                activateInetStack(i);
            return i;
        }
        return -1;
    }
    bool inetStack(int index, PiInetStack** stack, bool* useSsl, u16* port, int* connections) override
    {
        if (index < 0 || index >= InetStackCount || !stacks_[index].stack)
            return false;
        if (stack)
            *stack = stacks_[index].stack;
        if (useSsl)
            *useSsl = stacks_[index].useSsl;
        if (port)
            *port = stacks_[index].port;
        if (connections)
            *connections = stacks_[index].connections;
        return true;
    }
    PixEnvironment* environment() override { return environment_; }
    void setBindAddr(u32 address) override
    {
        // While external connections are off only loopback addresses pass, so 0 for all interfaces
        // is refused too. Call setExternal() first, since it overwrites the address. Stacks that
        // already listen keep theirs.
        if (!external_ && !IsLoopback(address)) {
            ZLOG(sLog, 2, u"AvMan::setBindAddr: refusing %s while external connections are not allowed\n",
                 InetAddrString(address));
            return;
        }
        bindAddr_ = address;
    }
    bool isLocalHostAddr(u64 hostAddr) override
    {
        // The port sits above the low 32 bits, in network order like the entry's own. A port of 0
        // asks about the address alone and matches any active entry with it.
        const u16 port = static_cast<u16>(hostAddr >> 32);
        for (const InetStackEntry& e : stacks_) {
            if (!e.active)
                continue;
            if (HostAddrInetAddr(e.hostAddr) != HostAddrInetAddr(hostAddr))
                continue;
            if (port == 0 || port == e.port)
                return true;
        }
        return false;
    }
    u64 primaryHostAddr() override
    {
        // The first active entry that is not auxiliary decides. A stopped host has no active entry
        // and gives 0.
        for (const InetStackEntry& e : stacks_)
            if (e.active && !e.auxiliary)
                return e.hostAddr;
        return 0;
    }
    void setName(const WChar* name) override { name_ = CutName(name, 127); }
    void setAvManSessionFactory(const WChar* service, PixAvManRequestHandler* handler) override
    {
        const Text name = CutName(service, 127);
        auto* factory = new ServiceAdapterAvManSessionFactory(handler, name.c_str());
        // Marks the adapter as owned, so it is freed together with its service record.
        install(name, factory, true);
    }
    void setHttpdConnFlag(bool flag) override { connFlag_ = flag; }
    void setAvManSessionFactory(const WChar* service, PixAvManSessionFactory* factory) override
    {
        install(CutName(service, 127), factory, false);
    }
    void setTnsServiceName(const WChar* name) override { tnsServiceName_ = CutName(name, 31); }
    const WChar* tnsServiceName() override { return tnsServiceName_.c_str(); }
    void setRunMode(int mode) override
    {
        if (mode == runMode_)
            return;
        // The requested number only matters by being different from the current one: a stopped
        // host starts, and a running one stops.
        if (runMode_ == 1)
            start();
        else
            stop();
    }
    int runMode() override { return runMode_; }
    void deleteMe() override
    {
        // The stop comes first, because the slots use both the host and the service records. The
        // services are then cleared while the host is still whole.
        if (runMode_ == 3)
            stop();
        services_.clear();
        delete this;
    }
    void setAllowDoidNull(const WChar* service, bool allow) override
    {
        // Letting DoidNull in and demanding DoidRoot exclude each other, so allowing one switches
        // the other off, and the later call wins. An unknown service is ignored, so it has to be
        // registered first.
        if (AvManFactoryInfo* info = find(service)) {
            if (allow)
                info->doidRootOnly = false;
            info->allowDoidNull = allow;
        }
    }
    void setDoidRootOnly(const WChar* service, bool rootOnly) override
    {
        if (AvManFactoryInfo* info = find(service)) {
            // Passing false does not let DoidNull in by itself: a service with both flags off
            // still needs some doid other than null.
            if (rootOnly)
                info->allowDoidNull = false;
            info->doidRootOnly = rootOnly;
        }
    }
    void setHideTopLevelPage(const WChar* service, bool hide) override
    {
        if (AvManFactoryInfo* info = find(service))
            info->hideTopLevelPage = hide;
    }
    void setExternal(bool external) override
    {
        external_ = external;
        if (external) {
            ZLOG(sLog, 2, u"AvMan %s: warning, external connections allowed: peers on other machines reach "
                          u"this host\n",
                 name_.c_str());
            // 0 binds to all interfaces. Either branch replaces an address set earlier with
            // setBindAddr(), and the new one applies to stacks activated afterwards.
            bindAddr_ = 0;
        } else {
            bindAddr_ = InetAddrLoopback;
        }
    }
    void setConnectionMode(const WChar* service, int mode) override
    {
        if (AvManFactoryInfo* info = find(service))
            info->connectionMode = mode;
    }
    int numOutstandingRequests() override { return outstanding_; }
    int numRequestsAvailable() override { return capacity_ - outstanding_; }
    int numRequestsIssued() override { return issued_; }
    PixAvManSession* newAvManSession(const WChar* service) override
    {
        // Looks for the exact name, then for the default service under the empty name. The caller
        // gets null when neither has a factory.
        std::shared_ptr<AvManFactoryInfo> info = lookup(CutName(service, 127));
        if (!info || !info->factory) {
            ZLOG(sLog, 4, u"  can't find matching session factory: %s\n", service ? service : u"");
            info = lookup(Text());
            if (!info || !info->factory) {
                ZLOG(sLog, 4, u"  can't find default session factory\n");
                return nullptr;
            }
        }
        return info->factory->newAvManSession();
    }
    bool hasAvManService(const WChar* service) override
    {
        std::shared_ptr<AvManFactoryInfo> info = lookup(CutName(service, 127));
        return info && info->factory;
    }
    void setStateChanging(const WChar* service, bool changing) override
    {
        if (AvManFactoryInfo* info = find(service))
            info->stateChanging = changing;
    }
    void setLocalOnly(const WChar* service, bool localOnly) override
    {
        if (AvManFactoryInfo* info = find(service))
            info->localOnly = localOnly;
    }

    // PixAvManServiceHost.
    void registerAvManService(const WChar* name, PixAvManSessionFactory* factory) override
    {
        setAvManSessionFactory(name, factory);
    }

    // PiEventHandler: the periodic check.
    void onEvent(unsigned id) override;
    Name name() override { return Name(u"AvMan"); }

    // PixTnsSingleResultRequester.
    void onTnsServerToHostAddrResult(PixTaskRequest*, u64 result) override;
    StringId requesterName() override { return GetStringId(u"AvMan"); }
    void onTnsError(PixTaskRequest*, int code, const WChar* text) override;

    // For sessions.
    std::shared_ptr<AvManFactoryInfo> lookup(const Text& name)
    {
        auto it = services_.find(name);
        return it == services_.end() ? nullptr : it->second;
    }
    const Text& hostName() const { return name_; }
    const InetStackEntry& entry(int index) const { return stacks_[index]; }
    bool external() const { return external_; }
    bool connFlag() const { return connFlag_; }
    PixEnvironment* env() const { return environment_; }
    PixCausalityFactory* causalityFactory() const { return causalityFactory_; }
    PixCounters* counters() const { return counters_; }
    PoxAvManClientFactory* clientFactory() const { return clientFactory_; }
    PixDobClusterAddrValidator* validator() const { return validator_; }
    PixDobHomeService* dobHome() const { return dobHome_; }
    PixSslManager* sslManager() const { return sslManager_; }
    const std::string& localKey() const { return localKey_; }
    // Connections of this user now held on the entry's slots.
    int slotsHeld(int stackIndex, u64 user) const
    {
        int held = 0;
        // Each comparison adds 0 or 1. A slot still in its admission check is not counted, as its
        // admitted_ flag is set after the check.
        for (const AvManSession* s = sessions_; s; s = s->next)
            held += s->stackIndex() == stackIndex && s->holdsSlotOf(user);
        return held;
    }
    double now() const
    {
        // Without a queue the platform clock is used, so durations can still be measured.
        return queue_ ? queue_->timeClock()->time() : PlatformDefaultTimeClock()->time();
    }
    void noteRequestStarted();
    void noteRequestFinished() { --outstanding_; }
    void rootPage(AvManSession* session, u64 authDoid);
    Text statusPage();
    std::vector<std::shared_ptr<AvManFactoryInfo>> servicesInOrder()
    {
        // The map sorts by name, so the default service with its empty name comes first. The
        // shared pointers keep the records alive while a page is built.
        std::vector<std::shared_ptr<AvManFactoryInfo>> all;
        for (auto& [name, info] : services_)
            if (info->factory)
                all.push_back(info);
        return all;
    }

private:
    ~AvMan1() = default;

    AvManFactoryInfo* find(const WChar* service)
    {
        auto it = services_.find(CutName(service, 127));
        return it == services_.end() ? nullptr : it->second.get();
    }
    void install(const Text& name, PixAvManSessionFactory* factory, bool owned)
    {
        if (name.empty())
            ZLOG(sLog, 4, u"AvMan::setAvManSessionFactory: (default)\n");
        else
            ZLOG(sLog, 4, u"AvMan::setAvManSessionFactory: %s\n", name.c_str());
        // A new record replaces an earlier one of the same name, with the flags back at their
        // defaults, so the setters have to be called again. Requests that are running keep the old
        // record.
        auto info = std::make_shared<AvManFactoryInfo>();
        info->factory = factory;
        info->name = name;
        // The program's debugging and control services answer only this machine's user.
        static const char16_t* const localOnly[] = {u"strings", u"ScriptHook", u"VersionedXmlSvc", u"AutoPilot"};
        for (const char16_t* n : localOnly)
            if (name == n)
                info->localOnly = true;
        // The deleter casts to the adapter type, so owned may be true only for factories of that
        // class.
        if (owned)
            info->owned = {factory, [](PixAvManSessionFactory* f) { delete static_cast<ServiceAdapterAvManSessionFactory*>(f); }};
        services_[name] = info;
    }
    bool activateInetStack(int index);
    void start();
    void stop();
    void makeLocalKey();
    void writeLocalKeyFile(u16 netPort);
    void removeLocalKey();

    PoxAvManClientFactory* clientFactory_ = nullptr;
    PixDobClusterAddrValidator* validator_ = nullptr;
    PixDobHomeService* dobHome_ = nullptr;
    PixSslManager* sslManager_ = nullptr;
    // 1 while stopped and 3 while running. The code here sets no other value.
    int runMode_ = 1;
    Text name_;
    PixTaskRequest* tnsRequest_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PixTnsResolver* resolver_ = nullptr;
    PixCausalityFactory* causalityFactory_ = nullptr;
    PixCounters* counters_ = nullptr;
    bool external_ = false;
    // The id of the pending periodic event, or -1 when there is none to remove.
    int checkEvent_ = -1;
    bool connFlag_ = true;
    Text tnsServiceName_;
    PixEnvironment* environment_ = nullptr;
    InetStackEntry stacks_[InetStackCount];
    int capacity_ = 0;
    u32 bindAddr_ = InetAddrLoopback;
    AvManSession* sessions_ = nullptr;
    int outstanding_ = 0;
    int issued_ = 0;
    // Counts the requests started while more than nine tenths of the capacity is in use, and
    // returns to 0 once the load has fallen.
    int highWater_ = 0;
    std::map<Text, std::shared_ptr<AvManFactoryInfo>> services_;
    std::unique_ptr<AvManMgmtFactory> mgmt_;
    std::string localKey_;
    // The files written by this run. They are unlinked at stop, together with clearing the key.
    std::vector<std::string> localKeyPaths_;
};

// --- The host ------------------------------------------------------------------------------------

void AvMan1::start()
{
    // Read at each start, so the environment has to be complete before the run mode changes.
    // Without a client factory, forward() can only answer with an error.
    if (environment_) {
        sslManager_ = static_cast<PixSslManager*>(environment_->variable(GetStringId(u"sslManager")));
        clientFactory_ = static_cast<PoxAvManClientFactory*>(environment_->variable(GetStringId(u"avManClientFactory")));
        validator_ = static_cast<PixDobClusterAddrValidator*>(
            environment_->variable(GetStringId(u"DobClusterAddrValidator")));
    }
    ZLOG(sLog, 4, u"AvMan %s pid %d started:\n", name_.c_str(), OsProcessId());
    runMode_ = 3;
    // The key has to exist before a stack is activated, because activation writes it to the key
    // file of the bound port.
    makeLocalKey();
    for (int i = 0; i < InetStackCount; ++i)
        activateInetStack(i);
    mgmt_ = std::make_unique<AvManMgmtFactory>(this);
    // The record must be in the table before the setters below, since they ignore a name they do
    // not find.
    mgmt_->registerWithHost(this);
    // The service lets every identity in and decides by command: AvManMgmt itself asks for
    // DoidRoot before it shows the status page.
    setDoidRootOnly(u"mgmt", false);
    setAllowDoidNull(u"mgmt", true);
    setStateChanging(u"mgmt", false);
    outstanding_ = 0;
    issued_ = 0;
    highWater_ = 0;
    if (queue_)
        checkEvent_ = static_cast<int>(queue_->addEventWithDelay(this, CheckInterval));
}

// Ends the sources of callbacks first, the periodic event and the name lookup, then the slots with
// their requests. The key files and the management factory go last, when no slot can use them any
// more.
void AvMan1::stop()
{
    if (queue_ && checkEvent_ >= 0)
        queue_->removeEvent(static_cast<unsigned>(checkEvent_));
    checkEvent_ = -1;
    if (tnsRequest_) {
        tnsRequest_->cancelRequest();
        tnsRequest_ = nullptr;
    }
    // Live sessions are closed, their handlers cancelled and their queued answers dropped.
    while (AvManSession* s = sessions_) {
        // Taken off the list before it is closed, so that code walking the list meanwhile does not
        // meet a slot that is being freed.
        sessions_ = s->next;
        s->shutdown();
        delete s;
    }
    for (InetStackEntry& e : stacks_) {
        e.active = false;
        e.hostAddr = 0;
    }
    removeLocalKey();
    runMode_ = 1;
    outstanding_ = 0;
    // The mgmt record keeps pointing at the factory until it is registered again.
    if (auto info = lookup(u"mgmt"); info && info->factory == mgmt_.get())
        services_.erase(u"mgmt");
    // Freed after its record has been taken out. If the program registered its own service as
    // "mgmt", the comparison above fails and that record stays.
    mgmt_.reset();
}

// Binds one entry and fills it with slots. An auxiliary port that cannot be bound is logged and
// left out, while a main port that cannot be bound ends the process. An entry without a stack is
// skipped.
bool AvMan1::activateInetStack(int index)
{
    InetStackEntry& e = stacks_[index];
    if (!e.stack)
        return false;
    const u32 bound = e.stack->listen(bindAddr_, e.port, e.connections > 0 ? e.connections : 1);
    // The low 16 bits of the result are the bound port, in network order, and 0 means that nothing
    // was bound.
    const u16 port = static_cast<u16>(bound & 0xFFFF);
    if (e.auxiliary && port == 0) {
        ZLOG(sLog, 2, u"AvMan::activateInetStack - failed to bind to auxiliary port %d.\n",
             static_cast<int>(HostPort(e.port)));
        return false;
    }
    // With a requested port of 0 any bound port will do. Otherwise a different port counts as
    // failure, since clients would look in the wrong place.
    if (!e.auxiliary && (port == 0 || (e.port != 0 && port != e.port))) {
        ZLOG(sLog, 1, u"AvMan::activateInetStack - failed to bind to port %d, exiting\n",
             static_cast<int>(HostPort(e.port)));
        OsExitProcess(1);
    }
    e.port = port;
    // When bound to all interfaces the address is 0, which would match no peer's idea of this
    // host. The stack's own address is stored instead, so that isLocalHostAddr() can compare it.
    e.hostAddr = MakeHostAddr(bindAddr_ ? bindAddr_ : e.stack->hostInetAddr(), port);
    e.active = true;
    ZLOG(sLog, 4, u"  InetStack 0x%x, HostAddr %s, useSsl %d, num connections %d\n", index,
         HostAddrString(e.hostAddr, true), e.useSsl ? 1 : 0, e.connections);
    // Written before the slots below accept clients, so that a client that can connect can also
    // find the key.
    writeLocalKeyFile(port);
    for (int n = 0; n < e.connections; ++n) {
        auto* s = new AvManSession(this, index, n);
        // New slots go to the head of the list. Each is linked before it is armed, so the host can
        // find it from its first callback on.
        s->next = sessions_;
        sessions_ = s;
        s->arm();
    }
    return true;
}

// Replaces characters that could upset a file name: "my host" on port 80 gives "my_host-80.key",
// and an empty name gives "AvMan-80.key". The port is in host order.
std::string AvManLocalKeyName(const Text& name, u16 hostPort)
{
    std::string file;
    // The cast matters, because isalnum() is not defined for the negative values that a UTF-8 byte
    // can have as a plain char.
    for (char c : Narrow(name.empty() ? Text(u"AvMan") : name))
        file += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_') ? c : '_';
    return file + "-" + std::to_string(hostPort) + ".key";
}

std::string AvManKeyFolder()
{
    return OsUserRuntimeDir() + "/zamta";
}

void AvMan1::makeLocalKey()
{
    // Removes the files of an earlier key and empties the string, since the loop below appends to
    // it.
    removeLocalKey();
    u8 bytes[32];
    // Without random bytes the key stays empty. The host still runs, but resolveIdentity() then
    // accepts no key and no key file is written.
    if (!OsRandomBytes(bytes, sizeof bytes)) {
        ZLOG(sLog, 1, u"AvMan %s: no random bytes for the local key; local root access is off\n", name_.c_str());
        return;
    }
    static const char hex[] = "0123456789abcdef";
    // Each byte gives two hex digits, so 32 bytes become a key of 64 characters.
    for (u8 b : bytes) {
        localKey_ += hex[b >> 4];
        localKey_ += hex[b & 15];
    }
    std::fill(std::begin(bytes), std::end(bytes), u8{0});
}

// One file per bound port, written once the port is known, so that a client finds the key of the
// port it connects to.
void AvMan1::writeLocalKeyFile(u16 netPort)
{
    if (localKey_.empty())
        return;
    const std::string file = AvManLocalKeyName(name_, HostPort(netPort));
    const std::string path = AvManKeyFolder() + "/" + file;
    // A port whose file was already written in this run is skipped, so a path is listed for
    // removal just once.
    if (std::find(localKeyPaths_.begin(), localKeyPaths_.end(), path) != localKeyPaths_.end())
        return;
    // The file ends with a newline that is not part of the key, so a reader has to strip it before
    // sending the key.
    if (!OsWritePrivateFile(AvManKeyFolder(), file, localKey_ + "\n")) {
        ZLOG(sLog, 1, u"AvMan %s: cannot write the local key file in %s\n", name_.c_str(),
             HttpFromUtf8(AvManKeyFolder()).c_str());
        return;
    }
    // Recorded after the write has succeeded, so removeLocalKey() unlinks only files this host has
    // made.
    localKeyPaths_.push_back(path);
    // Never the key itself: its length tells it was made.
    ZLOG(sLog, 4, u"AvMan %s: local key for port %d written (%d bytes)\n", name_.c_str(),
         static_cast<int>(HostPort(netPort)), static_cast<int>(localKey_.size() / 2));
}

void AvMan1::removeLocalKey()
{
    for (const std::string& path : localKeyPaths_)
        OsFileUnlink(path.c_str());
    localKeyPaths_.clear();
    // Overwritten before the clear, because clear() only sets the length to 0 and leaves the
    // characters in the buffer.
    std::fill(localKey_.begin(), localKey_.end(), '\0');
    localKey_.clear();
}

// Warns above nine tenths of the capacity: with 20 slots, from the 19th outstanding request on.
// While the load stays high the line appears for the first such request and then for every tenth.
// The next request started below the mark logs that things are normal again.
void AvMan1::noteRequestStarted()
{
    ++outstanding_;
    ++issued_;
    if (outstanding_ > 0.9 * capacity_) {
        const int before = highWater_++;
        if (before % 10 == 0)
            ZLOG(sLog, 2, u"AvMan %s now has only %d requests remaining!\n", name_.c_str(), numRequestsAvailable());
    } else if (highWater_ >= 1) {
        ZLOG(sLog, 2, u"AvMan %s had exceeded the high water mark for %d requests but is OK now.\n", name_.c_str(),
             highWater_);
        highWater_ = 0;
    }
}

void AvMan1::onEvent(unsigned)
{
    // An event fires once, so the next one is added here, before the rest of the work.
    if (queue_)
        checkEvent_ = static_cast<int>(queue_->addEventWithDelay(this, CheckInterval));
    if (!tnsServiceName_.empty() && resolver_) {
        // A lookup still open from the last round is cancelled, so at most one is pending and
        // tnsRequest_ stands for it.
        if (tnsRequest_) {
            tnsRequest_->cancelRequest();
            tnsRequest_ = nullptr;
        }
        // Stored before it is started. An answer that comes during the start clears the pointer,
        // and that must not be overwritten afterwards.
        tnsRequest_ = resolver_->newTnsServerToHostAddrRequest(tnsServiceName_.c_str(), this);
        if (tnsRequest_)
            tnsRequest_->startRequest();
    }
    int all = 0;
    int waiting = 0;
    for (AvManSession* s = sessions_; s; s = s->next) {
        ++all;
        if (s->waitingForClient())
            ++waiting;
    }
    ZLOG(sLog, 4, u"%s: %d/%d (%.1f%%) requests available\n", name_.c_str(), waiting, all,
         all ? 100.0 * waiting / all : 0.0);
}

// A check for the log alone: it tells whether the service name leads back to this host. The host
// goes on in the same way whatever the result.
void AvMan1::onTnsServerToHostAddrResult(PixTaskRequest*, u64 result)
{
    tnsRequest_ = nullptr;
    if (isLocalHostAddr(result)) {
        ZLOG(sLog, 4, u"AvMan::onTnsServerToHostAddrResult: serviceName \"%s\", hostAddr %s, is local\n",
             tnsServiceName_.c_str(), HostAddrString(result, true));
        return;
    }
    ZLOG(sLog, 2,
         u"AvMan::onTnsServerToHostAddrResult: error, serviceName \"%s\" doesn't correspond to the host addr returned "
         u"by TNS, \"%s\", is the DNS server configured correctly?\n",
         tnsServiceName_.c_str(), HostAddrString(result, true));
    for (int i = 0; i < InetStackCount; ++i)
        if (stacks_[i].active)
            ZLOG(sLog, 2, u"AvMan::onTnsServerToHostAddrResult:   inetStack %d: hostAddr %s\n", i,
                 HostAddrString(stacks_[i].hostAddr, true));
}

void AvMan1::onTnsError(PixTaskRequest*, int code, const WChar* text)
{
    tnsRequest_ = nullptr;
    ZLOG(sLog, 2, u"AvMan::onTnsError: error resolving service name %s, error %d, %s\n", tnsServiceName_.c_str(), code,
         text ? text : u"");
    // This code gets a second line with a hint about the name service entry.
    if (code == 3)
        ZLOG(sLog, 2,
             u"AvMan::onTnsError: error, serviceName \"%s\" doesn't have an entry in TNS, is the DNS server configured "
             u"correctly?",
             tnsServiceName_.c_str());
}

void AvMan1::rootPage(AvManSession* session, u64)
{
    PoxHtmlPageBuilder* page = NewHtmlPageBuilder(__FILE__, __LINE__);
    if (environment_)
        page->setEnvironment(environment_);
    // The title is the name service name without its last four characters (":srv").
    Text title = tnsServiceName_.empty() ? Text(u"Cluster")
                                         : tnsServiceName_.substr(0, tnsServiceName_.size() > 4
                                                                         ? tnsServiceName_.size() - 4
                                                                         : 0);
    // "west:srv" gives the title "west". A name of four characters or fewer leaves an empty title.
    page->beginPage(title.c_str());
    for (const auto& info : servicesInOrder()) {
        const WChar* description = info->factory->description();
        // The name is escaped for a path here, while the description goes to the page builder as
        // it is.
        page->addCommandRow(HtmlCommandSafe, description ? description : u"", u"", LinkEscape(info->name).c_str());
    }
    page->endPage();
    // The chain is fetched before the builder is deleted. It then goes to the session, which sends
    // it as text.
    PoTbufChain* chain = page->getTbufChain();
    page->deleteMe();
    session->onAvManResult(chain, AvManResultText);
}

Text AvMan1::statusPage()
{
    Text page = u"<HTML>\n";
    page += Format(u"<h2>%s</h2>\n", MarkupEscape(name_).c_str());
    page += u"<a name=Overall Statistics><h3>Overall Statistics</h3>\n<table border=\"1\">\n";
    page += Format(u"<tr><td>Total requests issued<td>%d\n", issued_);
    page += Format(u"<tr><td>Number of outstanding requests<td>%d\n", outstanding_);
    page += Format(u"<tr><td>Number of requests available<td>%d\n", numRequestsAvailable());
    page += u"</table>\n";
    page += u"<a name=Service Statistics><h3>Service Statistics</h3>A red value in 'Require DoidRoot' and 'Allow "
            u"DoidNull' means non-default.<BR>\n<table border=\"1\"><tr><th>Service<th>Require DoidRoot<th>Allow "
            u"DoidNull<th># Active Requests<th>Max Requests<th>Total Requests<th>Average Time<th>Max Time<th>Min "
            u"Time\n";
    for (const auto& info : servicesInOrder()) {
        const Text shown = info->name.empty() ? Text(u"(default)") : MarkupEscape(info->name);
        // The name is escaped twice in different ways, for the link's path and for the shown text.
        // A service without a finished request shows -1.00000 as its minimum time.
        page += Format(u"<tr><td><A HREF=/%s>%s</A><td>%s<td>%s<td>%d<td>%d<td>%d<td>%0.5f<td>%0.5f<td>%0.5f<td>\n",
                       LinkEscape(info->name).c_str(), shown.c_str(),
                       info->doidRootOnly ? u"yes" : u"<font COLOR=\"#FF0000\">no</font>",
                       info->allowDoidNull ? u"<font COLOR=\"#FF0000\">yes</font>" : u"no", info->active,
                       info->maxActive, info->total, info->averageTime, info->maxTime, info->minTime);
    }
    page += u"</table>\n";
    page += u"</HTML>\n";
    return page;
}

void AvManMgmt::startRequest()
{
    // Each branch ends in answer() or fail(), and both delete this session. That is why a return
    // follows at once and no member may be read after them.
    if (command_.empty()) {
        Text page = u"<HTML>\n";
        page += u"The AvMan Management Interface\n";
        page += u"<ul>\n";
        page += Format(u"<li><A HREF=/%s/%s>%s</A>\n", u"mgmt", u"status", u"status");
        page += Format(u"<li><A HREF=/%s/%s>%s</A> - returns primary HostAddr of this server\n", u"mgmt",
                       u"primaryAddr", u"primaryAddr");
        page += u"</ul></HTML>\n";
        answer(page, AvManResultText);
        return;
    }
    // Checked after the empty command, so the overview page is answered for any method and the
    // commands only for method 1.
    if (method_ != 1) {
        fail(u"bad method");
        return;
    }
    if (command_ == u"status") {
        // The service lets DoidNull in, so this page needs a check of its own. The other command
        // works without DoidRoot.
        if (authDoid_ != DoidRoot) {
            fail(u"Must be DoidRoot");
            return;
        }
        answer(host_->statusPage(), AvManResultText);
        return;
    }
    if (command_ == u"primaryAddr") {
        answer(Format(u"<Addr>%s</Addr>\n", HostAddrString(host_->primaryHostAddr(), true)), AvManResultXml);
        return;
    }
    fail(u"bad command");
}

// --- Sessions ------------------------------------------------------------------------------------

AvManSession::~AvManSession()
{
    // stop() calls shutdown() itself before the delete. The second run finds the pointers null and
    // the queue empty, so it changes nothing.
    shutdown();
}

const WChar* AvManSession::hostName() const
{
    return owner_->hostName().c_str();
}

void AvManSession::arm()
{
    const InetStackEntry& e = owner_->entry(stackIndex_);
    // The HTTP connection is made once and serves the slot for its whole life. The socket is new
    // for each client.
    if (!conn_) {
        conn_ = NewHttpdConn(sessionNumber_);
        conn_->configure(owner_->env());
        conn_->setServer(this);
        conn_->setStateListener(this);
    }
    socket_ = e.stack->newTcpSocket();
    PiInetSocket* face = socket_->inetSocket();
    // With TLS the HTTP connection talks to the wrapper's plain side and the wrapper to the
    // socket. The gate is set before the socket opens, so that the peer is checked before the
    // handshake reads.
    if (e.useSsl && owner_->sslManager()) {
        ssl_ = owner_->sslManager()->newSslServerConnEndpoint(socket_->inetSocket());
        ssl_->setPeerGate(this);
        face = ssl_->connection();
    }
    // Attached before the socket starts to accept, so that the connection sees the state changes
    // of the new client from the first one on.
    conn_->setConnection(face);
    socket_->acceptOnPort(e.port);
    face->setOpen(true);
    fresh_ = true;
    // The admission belongs to one client, so the next one on this slot has to be checked anew.
    admitted_ = false;
    localPeer_ = false;
}

// Ends the requests first, while the counters and records they use are still there, then frees
// queue, connection, wrapper and socket. All pointers are null afterwards, so a repeated call does
// no harm.
void AvManSession::shutdown()
{
    cancelRunning();
    if (requestOutstanding_)
        clearActiveLocalRequest();
    dropResults();
    TbufChainDelete(body_, TBUF_HERE);
    body_ = nullptr;
    if (conn_) {
        // The listener goes before the delete. A state change reported during the teardown would
        // otherwise reach onHttpdConnState(), which arms the slot again.
        conn_->setStateListener(nullptr);
        conn_->setServer(nullptr);
        conn_->deleteMe();
        conn_ = nullptr;
    }
    // The wrapper works on the socket, so it is closed while the socket still exists.
    closeSsl();
    if (socket_) {
        socket_->inetSocket()->setUser(nullptr);
        socket_->inetSocket()->setReceiveSink(nullptr);
        socket_->deleteMe();
        socket_ = nullptr;
    }
}

// Each pointer is cleared before its cancel, so that a call back into the slot meanwhile does not
// cancel the same request twice.
void AvManSession::cancelRunning()
{
    if (homeRequest_) {
        PixTaskRequest* r = homeRequest_;
        homeRequest_ = nullptr;
        r->cancelRequest();
    }
    if (running_) {
        PixRequest* r = running_;
        running_ = nullptr;
        r->cancelRequest();
    }
}

void AvManSession::dropResults()
{
    // An entry does not free its own body, so clearing the vector alone would leak the chains.
    for (AvManResultInfo& r : results_)
        TbufChainDelete(r.body, TBUF_HERE);
    results_.clear();
}

int AvManSession::checkHttpdHostAddr(u64 hostAddr)
{
    // Gives 0 for an address this host listens on and 1 for any other.
    return owner_->isLocalHostAddr(hostAddr) ? 0 : 1;
}

bool AvManSession::admitPeer()
{
    // Called from the TLS gate, from the accept and from each request. The first success holds for
    // the rest of the connection, while a refusal is worked out again at the next call.
    if (admitted_)
        return true;
    InetTcpSocket* tcp = socket_;
    peerAddr_ = tcp ? tcp->remoteAddr() : 0;
    peerPort_ = tcp ? tcp->remotePort() : 0;
    peerText_ = InetAddrString(peerAddr_);
    localPeer_ = false;
    // The starting value covers peers on other machines and peers whose user cannot be found, so
    // these share one count of slots.
    peerUser_ = AvManRemotePeer;
    u32 uid = 0;
    // A user id can be looked up only for a loopback connection, as the other end has to be a
    // process on this machine.
    const bool found = tcp && IsLoopback(peerAddr_) &&
                       OsTcpPeerUid(tcp->localAddr(), tcp->localPort(), peerAddr_, peerPort_, &uid);
    if (found)
        peerUser_ = uid;
    const bool ownUser = found && uid == OsEffectiveUid();
    if (!owner_->external()) {
        // On a host without external connections the peer must be a process of the same user as
        // this one. A failed lookup counts as a refusal, not as a pass.
        if (!ownUser) {
            if (found)
                ZLOG(sLog, 2, u"%s: session %d, refusing peer %s:%d of uid %u: peer is not the local user\n",
                     hostName(), sessionNumber_, peerText_.c_str(), static_cast<int>(HostPort(peerPort_)), uid);
            else
                ZLOG(sLog, 2, u"%s: session %d, refusing peer %s:%d of uid unknown: peer is not the local user\n",
                     hostName(), sessionNumber_, peerText_.c_str(), static_cast<int>(HostPort(peerPort_)));
            return false;
        }
        localPeer_ = true;
    } else if (!ownUser) {
        // Every other user (and all other machines together) leaves this user one slot free.
        const int slots = owner_->entry(stackIndex_).connections;
        // With 8 slots another user may hold 7, and its next connection is refused. The current
        // slot is not in the count yet. With a single slot, peers of other users are not admitted
        // at all.
        if (owner_->slotsHeld(stackIndex_, peerUser_) >= slots - 1) {
            ZLOG(sLog, 2, u"%s: session %d, refusing peer %s:%d: no slot left for its user\n", hostName(),
                 sessionNumber_, peerText_.c_str(), static_cast<int>(HostPort(peerPort_)));
            return false;
        }
    }
    admitted_ = true;
    return true;
}

bool AvManSession::checkHost()
{
    // The Host header is compared with the port in host order, as clients write it. An external
    // host may be reached under names unknown here, so it skips the check.
    return owner_->external() ||
           AvManHostHeaderAdmitted(requestHeader_.value(u"host"), HostPort(owner_->entry(stackIndex_).port));
}

void AvManSession::refuse(const Text& target, const WChar* reason)
{
    ZLOG(sLog, 2, u"%s: session %d, refusing %.200s from %s:%d: %s\n", hostName(), sessionNumber_, target.c_str(),
         peerText_.c_str(), static_cast<int>(HostPort(peerPort_)), reason);
    // The refused names are dropped so that nothing later, such as the choice of headers in
    // sendNext(), goes by a path that was not admitted. The request body is not touched, so a
    // caller that still holds one has to free it.
    service_.clear();
    command_.clear();
    sendError(403, reason, 2, -1);
}

bool AvManSession::checkCrossSite(const AvManFactoryInfo& info)
{
    const InetStackEntry& e = owner_->entry(stackIndex_);
    // A service that changes no state may be called from pages of other sites. For the rest, the
    // decision rests on three request headers and on the scheme and port of this entry.
    return !info.stateChanging ||
           AvManCrossSiteAdmitted(requestHeader_.value(u"sec-fetch-site"), requestHeader_.value(u"origin"),
                                  requestHeader_.value(u"referer"), e.useSsl, HostPort(e.port));
}

Text AvManSession::cookieName() const
{
    return Format(u"zamtalocal%d", static_cast<int>(HostPort(owner_->entry(stackIndex_).port)));
}

// Returns whether the key was presented, which is separate from the identity: a signed request
// keeps its own doid even when it also carries the key. The sources are tried in the order header,
// query, cookie. The first one present decides, so a wrong header is not made good by a valid
// cookie.
bool AvManSession::resolveIdentity(u64 doid, bool authenticated)
{
    // A cookie prepared for an earlier request on this connection must not go out with this
    // answer.
    setCookie_.clear();
    if (!authenticated && doid != DoidNull)
        ZLOG(sLog, 4, u"%s: onHttpdRequest: session %d, unauthenticated request from %s, authdoid was %llu, clearing\n",
             hostName(), sessionNumber_, peerText_.c_str(), static_cast<unsigned long long>(doid));
    // A verified signature keeps its identity; the key alone makes the caller this user (DoidRoot).
    authDoid_ = authenticated ? doid : DoidNull;
    const std::string& key = owner_->localKey();
    // An empty key stands for no key at all. Without this check an empty value in the request
    // would compare as equal to it.
    if (!localPeer_ || key.empty())
        return false;
    bool given = false;
    if (const WChar* header = requestHeader_.value(u"zamta-local-key")) {
        given = ConstantTimeEqual(Narrow(header), key);
    } else if (const WChar* fromQuery = query_.value(u"localkey")) {
        // The user's own navigation may hand the key over once; the cookie keeps it.
        const Text key16 = fromQuery;
        // The value was copied first, since the pointer leads into the query. Removing it keeps
        // the key out of the query that the service or a forward target gets to see.
        query_.unSetValue(u"localkey");
        const WChar* site = requestHeader_.value(u"sec-fetch-site");
        // "none" is what a browser sends for a navigation the user started, such as a typed
        // address. A client that sends no such header is accepted too.
        const bool navigation = !site || Lower(site) == u"none";
        given = navigation && ConstantTimeEqual(Narrow(key16), key);
        if (given)
            setCookie_ = Format(u"%s=%s; HttpOnly; SameSite=Strict; Path=/", cookieName().c_str(), key16.c_str());
    } else {
        Text fromCookie;
        given = AvManCookieValue(requestHeader_.value(u"cookie"), cookieName(), &fromCookie) &&
                ConstantTimeEqual(Narrow(fromCookie), key);
    }
    // The key makes the caller root only when there is no verified signature, so a signed doid is
    // not raised to root.
    if (given && !authenticated)
        authDoid_ = IdentityRoot;
    return given;
}

// Takes one request from the connection and owns its body from here on. The checks run from the
// general to the particular: peer, busy slot, headers, key, service, permissions. Then comes a
// forward or a local start. Each refusal sends its own answer and returns, and nothing is counted
// as started until noteStart().
void AvManSession::onHttpdRequest(PoxHttpdConn*, int method, bool external, const WChar* path, PoxHttpQuery* query,
                                  PoxHttpHeader* header, PoTbufChain* body, u64 doid, bool authenticated,
                                  int authResult)
{
    authResult_ = authResult;
    if (!admitPeer()) {
        TbufChainDelete(body, TBUF_HERE);
        refuse(path ? path : u"", u"peer is not the local user");
        return;
    }
    const PixDobClusterAddrValidator* validatorConst = owner_->validator();
    // Used for the log line below and for nothing else. It grants no rights.
    const bool internal = !external && validatorConst && owner_->validator()->isInternalToCluster(peerAddr_);
    const Text pathText = path ? path : u"";
    const Text queryText = query ? Text(query->queryString()) : Text();
    // Secrets in the query are never logged, whatever the path.
    const Text shownQuery = HttpRedactSecrets(queryText);
    ZLOG(sLog, 4, u"%s: session %d, request from %s:%d (%s), %s, authDoid %llu, length %d, %s%s%.100s\n", hostName(),
         sessionNumber_, peerText_.c_str(), static_cast<int>(HostPort(peerPort_)),
         internal ? u"internal" : u"external", authenticated ? u"authenticated" : u"unauthenticated",
         static_cast<unsigned long long>(doid), static_cast<int>(TbufChainLength(body)), pathText.c_str(),
         query && query->numKeys() > 0 ? u"?" : u"", shownQuery.c_str());
    // The form shown in refusals, with the query already redacted.
    const Text target = query && query->numKeys() > 0 ? pathText + u"?" + shownQuery : pathText;
    // Comes before the first change to the members, because a running service still reads query_
    // and the headers. The extra request is dropped without an answer.
    if (active_ || requestOutstanding_) {
        ZLOG(sLog, 3,
             u"%s: onHttpdRequest: session %d, ignoring this request since a request is already in progress\n",
             hostName(), sessionNumber_);
        TbufChainDelete(body, TBUF_HERE);
        return;
    }
    // Query and headers belong to the connection and are copied, since a service may run on after
    // this callback has returned.
    if (query)
        query_ = *query;
    else
        query_.clear();
    requestHeader_.clear();
    hadHeader_ = header && header->numKeys() > 0;
    if (header)
        for (u32 i = 0; i < header->numKeys(); ++i)
            requestHeader_.setValue(header->nthKey(i), header->nthValue(i));
    TbufChainDelete(body_, TBUF_HERE);
    // An empty chain is treated like no body: it is deleted and body_ stays null.
    body_ = TbufChainLength(body) > 0 ? body : nullptr;
    if (!body_)
        TbufChainDelete(body, TBUF_HERE);
    continuous_ = query_.boolValue(u"contread");
    headSent_ = false;
    service_.clear();
    command_.clear();

    // Every page, "/" and "mgmt" included, answers only requests that pass these.
    if (!checkHost()) {
        refuse(target, u"bad Host header");
        return;
    }
    // Gives a reason to refuse, or null when the fetch headers are acceptable.
    if (const WChar* why = AvManFetchMetadataRefusal(requestHeader_.value(u"sec-fetch-site"),
                                                      requestHeader_.value(u"sec-fetch-mode"),
                                                      requestHeader_.value(u"sec-fetch-dest"))) {
        refuse(target, why);
        return;
    }
    // Every page and service of a local host answers only this user's key.
    if (!resolveIdentity(doid, authenticated) && !owner_->external()) {
        refuse(target, u"the local key is required");
        return;
    }

    // The root page lists the services. It is made by the host itself, so it needs its own checks
    // for a local peer and for DoidRoot.
    if (pathText == u"/") {
        if (!localPeer_) {
            sendError(403, u"service only answers local requests", 2, -1);
            return;
        }
        if (authDoid_ != DoidRoot) {
            sendError(402, u"operation not supported", 2, -1);
            return;
        }
        owner_->rootPage(this, authDoid_);
        return;
    }
    method_ = method;
    forwardAddr_ = 0;
    // Only the presence of the parameters counts here. resolveHomeDoid() reads the values and
    // reports those that are not numbers.
    forwardByHome_ = query_.value(u"homedoid") != nullptr || query_.value(u"ihostdoid") != nullptr;

    AvManPathParts parts = AvManSplitPath(pathText);
    Text& name = parts.name;
    Text& command = parts.command;
    std::shared_ptr<AvManFactoryInfo> info;
    // A first part of 32 characters or more cannot name a service here. It goes to the default
    // service with an empty command.
    if (name.size() >= 32) {
        info = owner_->lookup(Text());
        name.clear();
        command.clear();
    } else {
        info = owner_->lookup(name);
        // An unknown name falls to the default service with the whole path as command:
        // "/img/a.png" without a service "img" gives an empty name and "/img/a.png". With a home
        // parameter the name is kept, since the home host may know the service.
        if (!info && !forwardByHome_) {
            info = owner_->lookup(Text());
            name.clear();
            command = pathText;
        }
    }
    service_ = name;
    // The command is cut to 1023 characters, and it stays empty when the request will be refused
    // for want of a service.
    command_ = (info || forwardByHome_) ? command.substr(0, std::min<size_t>(command.size(), 1023)) : Text();

    // Forwarding carries the caller's identity: only for this machine's user or a verified doid.
    const bool mayForward = localPeer_ || authenticated;
    if (!info) {
        // The service is unknown here but the caller names a home, so the request may still go to
        // the host that has it.
        if (forwardByHome_) {
            if (!mayForward) {
                sendError(407, u"operation not supported", 1, -1);
                return;
            }
            resolveHomeDoid();
            return;
        }
        sendError(402, u"could not find matching service", 2, -1);
        return;
    }
    const int mode = info->connectionMode;
    if (!checkCrossSite(*info)) {
        refuse(target, u"cross-site request refused");
        return;
    }
    if ((info->localOnly || (service_ == u"mgmt" && command_ == u"status")) && !localPeer_) {
        sendError(403, u"service only answers local requests", 2, -1);
        return;
    }
    // Such a service needs a connection of its own, so a request that follows an earlier answer on
    // the same connection is turned away and the connection is closed.
    if (mode == 2 && !fresh_) {
        ZLOG(sLog, 3, u"AvMan rejecting (503) reused connection for service '%s', command '%s'\n", service_.c_str(),
             command_.c_str());
        sendError(503, Format(u"cannot reuse connection for service %s", service_.c_str()), 2, -1);
        return;
    }
    // A caller without identity is turned away here. The next check then asks for DoidRoot where
    // the service demands it, so the two cases get different messages.
    if (!info->allowDoidNull && authDoid_ == DoidNull) {
        ZLOG(sLog, 3,
             u"tag=e26f4e8c AvMan::onHttpdRequest: permission error, service \"%s\" is not set to allowDoidNull_, "
             u"but authDoid_ is %llu\n",
             service_.c_str(), static_cast<unsigned long long>(authDoid_));
        sendError(407, u"DoidNull does not have permission to do this", mode, -1);
        return;
    }
    if (info->doidRootOnly && authDoid_ != DoidRoot) {
        ZLOG(sLog, 3,
             u"tag=46b46358 AvMan::onHttpdRequest: permission error, service \"%s\" is set to doidRootOnly, but "
             u"authDoid_ is %llu\n",
             service_.c_str(), static_cast<unsigned long long>(authDoid_));
        sendError(407, u"Only DoidRoot has permission to do this", mode, -1);
        return;
    }
    // The page shown for an empty command is for DoidRoot, unless the service has switched this
    // off or the host is external.
    if (!owner_->external() && info->hideTopLevelPage && command_.empty() && authDoid_ != DoidRoot) {
        ZLOG(sLog, 3,
             u"tag=02e759af AvMan::onHttpdRequest: permission error, service \"%s\" is set to hideTopLevelPage, but "
             u"authDoid_ is %llu\n",
             service_.c_str(), static_cast<unsigned long long>(authDoid_));
        sendError(407, u"operation not supported", mode, -1);
        return;
    }
    // From here the slot counts as busy. Every refusal below resets it, or the next request on
    // this connection would be ignored.
    active_ = info;
    // A home forward, or "homeaddr" naming another host.
    if (forwardByHome_) {
        if (!mayForward) {
            active_.reset();
            sendError(407, u"operation not supported", 1, -1);
            return;
        }
        resolveHomeDoid();
        return;
    }
    // Each pass removes the value it has read. One that names this host is skipped and the loop
    // looks for a further one, so it ends when none is left or one leads elsewhere.
    while (const WChar* homeAddr = query_.value(u"homeaddr")) {
        const u64 target = ParseHostAddr(homeAddr);
        query_.unSetValue(u"homeaddr");
        if (target == 0) {
            active_.reset();
            sendError(406, u"Invalid homeaddr parameter specified", 1, -1);
            return;
        }
        if (owner_->isLocalHostAddr(target))
            continue;
        PixDobClusterAddrValidator* validator = owner_->validator();
        // With a validator the target has to belong to the cluster. Without one only loopback
        // targets are allowed, so the caller's identity does not travel to an unknown machine.
        if (!mayForward || (validator && !validator->isClusterHostAddr(target)) ||
            (!validator && !IsLoopback(HostAddrInetAddr(target)))) {
            active_.reset();
            sendError(407, u"operation not supported", 1, -1);
            return;
        }
        // A forwarded request is not counted on the local service record, so the record is let go
        // first.
        active_.reset();
        forward(target, false);
        return;
    }
    startLocal();
}

// Has to be matched by one noteRequestFinished(), which clearActiveLocalRequest() or the forward
// callbacks send. Until then the slot refuses further requests.
void AvManSession::noteStart()
{
    requestOutstanding_ = true;
    startTime_ = owner_->now();
    owner_->noteRequestStarted();
}

// Needs active_ to be set. It counts the request, sets up the session and starts it, either
// directly in continuous mode or inside an executor.
void AvManSession::startLocal()
{
    noteStart();
    AvManFactoryInfo& info = *active_;
    ++info.active;
    info.maxActive = std::max(info.maxActive, info.active);
    ++info.total;
    PixAvManSession* session = info.factory->newAvManSession();
    if (!session) {
        // The request is already counted, so it ends through the ordinary error path, which takes
        // the counts back.
        onAvManRequestError(u"service made no session", -1, 0);
        return;
    }
    session->setAuthDoid(authDoid_);
    session->setMethod(method_);
    session->setCommand(command_.c_str());
    session->setQuery(&query_);
    // Only the address is passed on, with 0 in place of the port.
    session->setPeerHostAddr(MakeHostAddr(peerAddr_, 0));
    session->setListenFlag(owner_->entry(stackIndex_).useSsl);
    // Asked after the command and the query are set, so a session can decide by them. At this
    // point it holds no body and no requester, so a plain release ends it.
    if (authDoid_ != DoidRoot && session->requiresRootIdentity()) {
        session->releaseSession();
        ZLOG(sLog, 3, u"AvMan::startLocal: service \"%s\" command \"%s\" needs DoidRoot, authDoid_ is %llu\n",
             service_.c_str(), command_.c_str(), static_cast<unsigned long long>(authDoid_));
        const int mode = clearActiveLocalRequest();
        sendError(407, u"Only DoidRoot has permission to do this", mode, -1);
        return;
    }
    // The body passes to the session. The member is cleared so that shutdown() or the next request
    // does not free it again.
    session->setTbufChain(body_);
    body_ = nullptr;
    responseHeader_.clear();
    if (continuous_) {
        // In continuous mode the session answers to this slot without an executor in between, so
        // its pieces and its transport calls arrive here directly.
        session->setRequester(this);
        // Stored before the start, because the session may finish during it and clear the pointer.
        // A session without a request object is started directly and leaves nothing here to
        // cancel.
        running_ = session->request();
        if (running_)
            running_->startRequest();
        else
            session->startRequest();
        return;
    }
    // The label contains the query string, so secrets are hidden before it leaves this method.
    const Text label = HttpRedactSecrets(
        Format(u"AvMan.%s/%s?%s", service_.c_str(), command_.c_str(), query_.queryString()));
    const Text number = Format(u"%d", sessionNumber_);
    const Text counter = Format(u"avman/%s/%s", service_.c_str(), command_.c_str());
    const Text user = Format(u"user/%llu", static_cast<unsigned long long>(authDoid_));
    // A request that came without headers gets the local channel in place of one that reads the
    // request header.
    inChannel_.reset(hadHeader_ ? new HttpHeaderCausalityChannel(&requestHeader_) : nullptr);
    outChannel_ = std::make_unique<HttpHeaderCausalityChannel>(&responseHeader_);
    PixCausalityChannel* in = inChannel_ ? static_cast<PixCausalityChannel*>(inChannel_.get()) : &localChannel_;
    // The user label is passed only for doids above DoidRoot, so root and callers without identity
    // are not counted as users. The session writes its outgoing data to responseHeader_, which
    // sendNext() adds to the answer.
    running_ = NewAvManSessionExecutor(owner_->causalityFactory(), label.c_str(), number.c_str(), counter.c_str(),
                                       authDoid_ > DoidRoot ? user.c_str() : nullptr, owner_->counters(), this,
                                       session, in, outChannel_.get());
    running_->startRequest();
}

// Finds the host that is home to a doid and goes on in onDobHomeResult() or onDobHomeError(). No
// request is counted as started while the lookup runs. The slot is kept busy by active_ when the
// service is known here.
void AvManSession::resolveHomeDoid()
{
    PixDobHomeService* home = owner_->dobHome();
    if (!home) {
        ZLOG(sLog, 3, u"AvManSession::resolveHomeDoid - No dobhome service present, issuing blind forward\n");
        if (forwardByHome_) {
            // Blind means that the client is given neither a host nor the caller's identity, and
            // it has to find the target on its own.
            forward(0, true);
            return;
        }
        sendError(406, u"could not find dob home (no dobhome service available)", 1, -1);
        return;
    }
    u64 doid = 0;
    // "homedoid" comes first. If it is absent or not a number, "ihostdoid" is tried, and only when
    // both fail is the request answered with 406.
    if (query_.numericValue(u"homedoid", &doid)) {
        homeRequest_ = home->newHomeAvManRequest(doid, this);
    } else if (query_.numericValue(u"ihostdoid", &doid)) {
        homeRequest_ = home->newHomeIhostRequest(doid, this);
    } else {
        sendError(406, u"Invalid homedoid or ihostdoid parameter specified", 1, -1);
        return;
    }
    if (homeRequest_)
        homeRequest_->startRequest();
}

void AvManSession::onDobHomeResult(PixTaskRequest*, u64, u64 homeHostAddr)
{
    homeRequest_ = nullptr;
    // Taken out so that the target host does not begin a home lookup of its own for the same
    // request.
    query_.unSetValue(u"homedoid");
    query_.unSetValue(u"ihostdoid");
    // The doid lives here, so the service runs locally if it was found earlier. Otherwise there is
    // nobody else to ask.
    if (owner_->isLocalHostAddr(homeHostAddr)) {
        forwardByHome_ = false;
        if (active_) {
            startLocal();
            return;
        }
        sendError(402, u"could not find matching service", 1, -1);
        return;
    }
    active_.reset();
    forward(homeHostAddr, false);
}

void AvManSession::onDobHomeError(PixTaskRequest*, u64, const WChar* text)
{
    homeRequest_ = nullptr;
    active_.reset();
    sendError(407, Format(u"AvManSession dob home lookup failed: %s", text ? text : u""), 1, -1);
}

// Hands the request to a service client that plays it to another host, with this slot as the
// receiver of the answer. The body goes along, and the counters treat the request like a local
// one.
void AvManSession::forward(u64 hostAddr, bool blind)
{
    PoxAvManClientFactory* factory = owner_->clientFactory();
    if (!factory) {
        sendError(456, u"no service-request client available to forward", 1, -1);
        return;
    }
    PixAvManClient* client = factory->newAvManClient(__FILE__, __LINE__);
    if (!blind && hostAddr != 0) {
        client->setHostAddr(hostAddr);
        client->setAuthDoid(authDoid_);
    }
    client->setMethod(method_);
    // With the default service the command is the whole path, so it is split again for the target:
    // "/svc/a/b" becomes service "svc" and command "a/b". A path without a second slash gives an
    // empty command.
    if (service_.empty() && !command_.empty()) {
        Text rest = command_.substr(1);
        const size_t slash = rest.find(u'/');
        const Text service = CutName(rest.substr(0, slash).c_str(), 31);
        const Text command = slash == Text::npos ? Text() : rest.substr(slash + 1);
        client->setService(service.c_str());
        client->setCommand(command.c_str());
    } else {
        client->setService(service_.c_str());
        client->setCommand(command_.c_str());
    }
    client->setTbufChain(body_);
    body_ = nullptr;
    client->setContinuousMode(continuous_);
    // The query as it stands now, without the key and without the routing parameters that were
    // removed on the way.
    client->httpQuery()->setQueryString(query_.queryString());
    client->setTbufChainUser(this);
    // Counted before the start, so that an answer arriving during the start finds the request
    // outstanding.
    noteStart();
    forwardAddr_ = hostAddr;
    running_ = client->avManClientRequest();
    runningIsClient_ = true;
    running_->startRequest();
}

void AvManSession::onAvManClientTbufChainUserResult(PixRequest*, PoTbufChain* chain)
{
    // The forwarded request has ended by itself, so it is let go without a cancel. The bytes go
    // out unconverted and without a content type, because the type is not known here.
    running_ = nullptr;
    runningIsClient_ = false;
    requestOutstanding_ = false;
    owner_->noteRequestFinished();
    sendResponse(200, u"OK", chain, AvManResultNone, 1, false);
}

void AvManSession::onAvManClientTbufChainUserPartialResult(PixRequest*, PoTbufChain* chain)
{
    // The request stays outstanding and running_ stays set, since more pieces or the final result
    // will follow.
    sendResponse(200, u"OK", chain, AvManResultNone, 0, true);
}

void AvManSession::onAvManClientTbufChainUserError(PixRequest*, const WChar* text)
{
    running_ = nullptr;
    runningIsClient_ = false;
    requestOutstanding_ = false;
    owner_->noteRequestFinished();
    Text flat = text ? text : u"";
    // The text also goes into the status line, which must not contain a line break.
    std::replace(flat.begin(), flat.end(), u'\n', u' ');
    sendError(456, HttpRedactSecrets(flat), 1, -1);
}

// Closes the books on a request and returns the connection mode of its service. Callers fetch it
// before they answer, because the record is released here. A second call finds nothing outstanding
// and leaves the counters as they are.
int AvManSession::clearActiveLocalRequest()
{
    ZLOG(sLog, 7, u"%s::clearActiveLocalRequest session %d\n", hostName(), sessionNumber_);
    int mode = 1;
    if (requestOutstanding_)
        owner_->noteRequestFinished();
    const double elapsed = startTime_ >= 0 ? owner_->now() - startTime_ : 0.0;
    if (active_) {
        AvManFactoryInfo& info = *active_;
        mode = info.connectionMode;
        // The record may be set without a started request, for example during a home lookup. Then
        // there is nothing to take back.
        if (requestOutstanding_) {
            --info.active;
            info.sumTime += elapsed;
            info.averageTime = info.total ? info.sumTime / info.total : 0;
            info.maxTime = std::max(info.maxTime, elapsed);
            // The first duration replaces the -1, and later ones are compared with the smallest so
            // far.
            info.minTime = info.minTime < 0 ? elapsed : std::min(info.minTime, elapsed);
        }
        active_.reset();
    }
    requestOutstanding_ = false;
    if (startTime_ >= 0)
        ZLOG(sLog, 6, u"%s: session %d, request finished; duration %5.3f\n", hostName(), sessionNumber_, elapsed);
    startTime_ = -1;
    return mode;
}

void AvManSession::onAvManResult(PoTbufChain* answer, int type)
{
    running_ = nullptr;
    // Comes before the answer, so the slot can take the next request as soon as this one has gone
    // out.
    const int mode = clearActiveLocalRequest();
    sendResponse(200, u"OK", answer, type, mode, false);
}

void AvManSession::onAvManPartialResult(PoTbufChain* answer, int type)
{
    sendResponse(200, u"OK", answer, type, 0, true);
}

// Sends the head of the answer now, with the full length and no body. The service then writes the
// bytes to its transmit sink, which is this slot, and doTbuf() counts them down.
void AvManSession::onAvManResultLength(u32 length, int)
{
    bytesRemaining_ = length;
    lengthPending_ = true;
    AvManResultInfo r;
    r.length = length;
    r.contentType = u"application/octet-stream";
    r.hasContentType = true;
    // Together with lengthOnly this keeps the answer open for bytes while sendNext() still
    // announces a definite length.
    r.isPartial = true;
    r.connectionMode = active_ ? active_->connectionMode : 1;
    r.lengthOnly = true;
    r.statusText = u"OK";
    results_.push_back(std::move(r));
    sendNext();
    // With a length of 0 no byte will arrive to trigger the end, so the answer is ended here.
    if (length == 0)
        endLengthAnswer();
}

void AvManSession::endLengthAnswer()
{
    lengthPending_ = false;
    // The books are closed before the handler is cancelled, so a call back from it finds the
    // request finished.
    clearActiveLocalRequest();
    // The session handed its bytes over and waits to be released: end its handler.
    if (running_) {
        PixRequest* r = running_;
        running_ = nullptr;
        r->cancelRequest();
    }
}

// Takes over the Tbuf on every path: it goes to the dribbler or is deleted. It is cut loose from
// its list first, so that only this one is sent.
bool AvManSession::doTbuf(PoTbuf* tbuf)
{
    tbuf->setNext(nullptr);
    u32 length = tbuf->length();
    ZLOG(sLog, 8, u"%s::doTbuf: session %d, %d bytes\n", hostName(), sessionNumber_, static_cast<int>(length));
    // Bytes that arrive without an announced length, after the last one, or without a connection
    // are dropped.
    if (!lengthPending_ || !conn_) {
        tbuf->deleteMe(TBUF_HERE);
        return true;
    }
    // More bytes than announced would run into the next answer on the connection. With 10 left and
    // 16 arriving, the Tbuf is cut to 10 and the answer then ends.
    if (length > bytesRemaining_) {
        ZLOG(sLog, 2, u"%s::doTbuf: session %d, error, truncating %d bytes of data since it is too big\n", hostName(),
             sessionNumber_, static_cast<int>(length - bytesRemaining_));
        tbuf->setLength(bytesRemaining_, TBUF_HERE);
        length = bytesRemaining_;
    }
    bytesRemaining_ -= length;
    if (length > 0)
        conn_->dribbler()->addTbuf(tbuf);
    else
        tbuf->deleteMe(TBUF_HERE);
    if (bytesRemaining_ == 0)
        endLengthAnswer();
    return true;
}

void AvManSession::onAvManRequestError(const WChar* text, int code, int)
{
    running_ = nullptr;
    const int mode = clearActiveLocalRequest();
    Text flat = text ? text : u"";
    // A text with several lines, such as a dump, is cut to 511 characters. A long text on a single
    // line is kept whole.
    if (flat.find(u'\n') != Text::npos && flat.size() > 511)
        flat.resize(511);
    std::replace(flat.begin(), flat.end(), u'\n', u' ');
    // Redacted before it is logged and sent, so both see the same text.
    flat = HttpRedactSecrets(flat);
    ZLOG(sLog, 3, u"%s::onAvManError: session %d, service \"%s\", command \"%s\", error (%u) \"%s\"\n", hostName(),
         sessionNumber_, service_.c_str(), command_.c_str(), static_cast<u32>(code), flat.c_str());
    sendError(456, flat, mode, code);
}

// Answers with a small XML document and repeats the text in the status line. The service code is
// printed unsigned, so the -1 used by the checks here appears as 4294967295.
void AvManSession::sendError(int code, const Text& text, int mode, int serviceCode)
{
    ZLOG(sLog, 4, u"%s::sendError: session %d, result %d, %s\n", hostName(), sessionNumber_, code, text.c_str());
    const Text body = Format(u"<Answer><Result>0</Result><ErrorDetails>%s</ErrorDetails><ErrorCode>%u</ErrorCode></Answer>\n",
                             MarkupEscape(text).c_str(), static_cast<u32>(serviceCode));
    // The status line carries the text too, kept to one printable line.
    Text reason = text.substr(0, std::min<size_t>(text.size(), 191));
    // A control character, above all a line break, would end the status line early and turn the
    // rest into headers.
    for (auto& c : reason)
        if (c < 32)
            c = u' ';
    sendResponse(code, reason.c_str(), WideChain(body), AvManResultXml, mode, false);
}

void AvManSession::sendResponse(int code, const WChar* text, PoTbufChain* body, int type, int mode, bool partial)
{
    ZLOG(sLog, 7, u"%s::sendResponse: session %d, result %d, isPartial %s, %s\n", hostName(), sessionNumber_, code,
         partial ? u"Yes" : u"No", text ? text : u"");
    // Covers answers to requests that were not started, such as refusals. The slot then no longer
    // counts as busy.
    if (!requestOutstanding_)
        active_.reset();
    // These types arrive as UTF-16 units in a byte chain, as WideChain() makes them, and leave as
    // UTF-8. The others pass through unchanged. An answer that is empty after the conversion goes
    // out without a body.
    if (type == AvManResultText || type == AvManResultXml || type == AvManResultXmlOther) {
        const std::string bytes = HttpChainBytes(body);
        TbufChainDelete(body, TBUF_HERE);
        const Text wide(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
        const std::string utf8 = HttpUtf8(wide);
        body = utf8.empty() ? nullptr : HttpChainFromBytes(utf8.data(), utf8.size());
    }
    AvManResultInfo r;
    r.body = body;
    r.length = TbufChainLength(body);
    // The content type depends on there being a body. An empty answer is sent without one.
    if (r.length > 0) {
        switch (type) {
        case AvManResultText: r.contentType = u"text/html"; r.hasContentType = true; break;
        case AvManResultXml: r.contentType = u"text/xml"; r.hasContentType = true; break;
        case AvManResultBinary: r.contentType = u"application/octet-stream"; r.hasContentType = true; break;
        case AvManResultXmlOther: r.contentType = u"application/zamta.login"; r.hasContentType = true; break;
        case AvManResultBinaryOther: r.contentType = u"image/png"; r.hasContentType = true; break;
        default: break;
        }
    }
    // Looks for errors inside answers that are short enough to log. A count that starts with 0, as
    // in "<Errors>0", is a success and is left out.
    if (r.length > 0 && r.length < 199) {
        const std::string bytes = HttpChainBytes(body);
        if (bytes.find("<Error") != std::string::npos && bytes.find("<Error>0") == std::string::npos &&
            bytes.find("<Errors>0") == std::string::npos)
            ZLOG(sLog, 4, u"%s: returning error in %s/%s to %s: %s\n", hostName(), service_.c_str(), command_.c_str(),
                 peerText_.c_str(), HttpRedactSecrets(HttpFromUtf8(bytes)).c_str());
    }
    r.status = static_cast<u16>(code);
    r.statusText = text ? text : u"";
    r.isPartial = partial;
    r.connectionMode = mode;
    results_.push_back(std::move(r));
    sendNext();
}

void AvManSession::sendNext()
{
    // The connection's own dribbler keeps the answers in order, so each goes out at once.
    while (!results_.empty()) {
        // Removed from the queue before it is sent, so a call back into this method during the
        // send goes on with the next entry.
        AvManResultInfo r = std::move(results_.front());
        results_.erase(results_.begin());
        ZLOG(sLog, 8, u"%s::onAllTbufsDribbled: session %d, results left %d\n", hostName(), sessionNumber_,
             static_cast<int>(results_.size()));
        if (!conn_) {
            // With the connection gone the body has no taker, so it is freed here and the loop
            // goes on to empty the queue.
            TbufChainDelete(r.body, TBUF_HERE);
            continue;
        }
        fresh_ = false;
        if (headSent_) {
            // Further pieces of a continuous answer.
            conn_->dribbler()->addTbufChain(r.body);
            // The head named no length, so closing the connection is what tells the client that
            // the answer is complete.
            if (!r.isPartial) {
                headSent_ = false;
                conn_->close(false);
            }
            continue;
        }
        // These headers go with every answer that has a head, errors included. Headers a service
        // or the causality channel has left in responseHeader_ are added at the end.
        PoxHttpHeader extra;
        extra.setValue(u"X-Content-Type-Options", u"nosniff");
        extra.setValue(u"X-Frame-Options", u"SAMEORIGIN");
        if (service_.empty() && FileServSandboxedPath(command_))
            extra.setValue(u"Content-Security-Policy", u"sandbox");
        if (!setCookie_.empty())
            extra.setValue(u"Set-Cookie", setCookie_.c_str());
        for (u32 i = 0; i < responseHeader_.numKeys(); ++i)
            extra.setValue(responseHeader_.nthKey(i), responseHeader_.nthValue(i));
        // A whole answer and one announced by length both have a known length. Only open-ended
        // pieces go out without one.
        const bool lengthKnown = !r.isPartial || r.lengthOnly;
        // A continuous answer has to keep its connection, so mode 2 is not applied to it. The 0
        // that partial answers carry becomes 1.
        const int mode = r.connectionMode == 2 && !continuous_ ? 2 : 1;
        conn_->sendResponse(r.status, r.statusText.c_str(), lengthKnown ? r.length : HttpdNoContentLength,
                            r.hasContentType ? r.contentType.c_str() : nullptr, &extra, mode, r.body, r.length,
                            r.isPartial);
        // From now on further results are pieces of this body. An answer announced by length is
        // left out, as its bytes come through doTbuf() and not through the queue.
        if (r.isPartial && !r.lengthOnly)
            headSent_ = true;
    }
}

void AvManSession::setReceiveSink(PiTbufSink* sink)
{
    if (conn_)
        conn_->setReceiveSink(sink);
    // A null sink is how a service says that it is done with the transport. The request is closed
    // without a cancel, because the call comes from the service itself.
    if (!sink) {
        if (requestOutstanding_)
            clearActiveLocalRequest();
        active_.reset();
        running_ = nullptr;
        if (conn_)
            conn_->close(false);
    }
}

// Gives the socket and the bytes already read from it to the service, and returns 0. The slot
// itself goes on with a new socket. Without a socket or a connection it returns 1 and both results
// stay null.
int AvManSession::hijackConnection(void** endpoint, void** connection)
{
    *endpoint = nullptr;
    *connection = nullptr;
    if (!socket_ || !conn_) {
        ZLOG(sLog, 3, u"AvManSession::hijackConnection - no TCP endpoint available to hijack\n");
        return 1;
    }
    ZLOG(sLog, 4, u"%s::hijackConnection: session %d, service \"%s\", command \"%s\"\n", hostName(), sessionNumber_,
         service_.c_str(), command_.c_str());
    // Let go without a cancel, since the session making this call lives on with the transport.
    running_ = nullptr;
    clearActiveLocalRequest();
    // The connection may have read past the end of the request. Those bytes are taken out before
    // the socket is detached, or the service would miss the start of its own data.
    PoTbufChain* leftover = conn_->takeLeftover();
    // Output still waiting here belongs to the old transport and must not reach the next client of
    // this slot.
    conn_->dribbler()->clear();
    InetTcpSocket* old = socket_;
    conn_->setConnection(nullptr);
    // The service takes the plain transport; a TLS wrapper ends here.
    closeSsl();
    // The old socket must stop calling this connection before the service attaches itself.
    old->inetSocket()->setUser(nullptr);
    old->inetSocket()->setReceiveSink(nullptr);
    // Cleared before arm(), which puts a new socket in its place. The old one now belongs to the
    // caller.
    socket_ = nullptr;
    arm();
    *endpoint = old;
    *connection = leftover;
    return 0;
}

void AvManSession::onHttpdConnState(PoxHttpdConn*, int state)
{
    ZLOG(sLog, 7, u"%s::onHttpdState: session %d, state %d, requestOutstanding %d\n", hostName(), sessionNumber_, state,
         requestOutstanding_ ? 1 : 0);
    // State 1 means that the client is gone: drop what was queued, stop what was running and make
    // the slot ready for the next client.
    if (state == 1) {
        dropResults();
        headSent_ = false;
        lengthPending_ = false;
        TbufChainDelete(body_, TBUF_HERE);
        body_ = nullptr;
        if (homeRequest_) {
            PixTaskRequest* r = homeRequest_;
            homeRequest_ = nullptr;
            r->cancelRequest();
        }
        // A forwarded request is settled first and clears requestOutstanding_, so the part for
        // local handlers below is skipped and the request is counted down once.
        if (runningIsClient_ && running_) {
            PixRequest* r = running_;
            running_ = nullptr;
            runningIsClient_ = false;
            r->cancelRequest();
            if (requestOutstanding_) {
                requestOutstanding_ = false;
                owner_->noteRequestFinished();
            }
        }
        if (requestOutstanding_) {
            ZLOG(sLog, 3, u"%s: %s dropped HTTP connection for %s/%s; cancelling local service handler\n", hostName(),
                 peerText_.c_str(), service_.c_str(), command_.c_str());
            if (running_) {
                PixRequest* r = running_;
                running_ = nullptr;
                r->cancelRequest();
            }
            // Must follow even without a request to cancel, since it takes back the counts of the
            // service record and of the host.
            clearActiveLocalRequest();
        }
        active_.reset();
        fresh_ = true;
        admitted_ = false;
        localPeer_ = false;
        // Wait for the next client on the same slot.
        if (socket_) {
            // The connection lets go of the socket or wrapper before either is freed, and the
            // wrapper is closed before the socket under it.
            conn_->setConnection(nullptr);
            closeSsl();
            socket_->inetSocket()->setUser(nullptr);
            socket_->deleteMe();
            socket_ = nullptr;
        }
        arm();
    } else if (state == 3 && !admitPeer()) {
        // Checked as the connection is accepted, before a byte of it is read: a refused peer
        // never holds the slot.
        conn_->close(true);
    }
}

}  // namespace

// Gives a client the path of the key file for a host name and a port in host order. It uses the
// same name rules as the host that writes the file, so the two have to change together. It does
// not look whether the file exists.
std::string AvManLocalKeyPath(const WChar* hostName, u16 hostPort)
{
    return AvManKeyFolder() + "/" + AvManLocalKeyName(hostName ? Text(hostName) : Text(), hostPort);
}

PoxAvMan* NewAvMan()
{
    // The host starts out stopped. It has to be ended with deleteMe(), since its destructor is
    // private and a running host must be stopped first.
    return new AvMan1();
}
