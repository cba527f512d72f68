#include "Tunnel/PoxTunnelInetStack.h"

#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Env/EnvAccessors.h"
#include "EventApi/PiEventQueue.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "World/PixWorld.h"
#include "EventApi/PiInetStack.h"
#include "Inet/InetTcpSocket.h"
#include "Inet/InetUdpSocket.h"
#include "LogApi/Log.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbuf.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Tunnel");

constexpr int kMaxConnections = 5;
constexpr size_t kMaxQueued = 5;
constexpr u16 kDnsPort = 53;
constexpr double kIdleSeconds = 30.0;
constexpr double kIdleCheckSeconds = 2.0;
constexpr double kFirstPingInterval = 0.5;
constexpr double kFactDelay = 60.0;
constexpr u32 kTunnelingFactCode = 273;

// The fact type, registered when the first root stack starts.
RegisteredFactData* TunnelingFactType()
{
    static RegisteredFactData* const type = RegisterFactType(
        kTunnelingFactCode, u"TunnelingBehavior", u"udpOverTcp=1&tcpRedirect=0", DataWarehouseFactOriginNone);
    return type;
}

u32 Low32(const void* p)
{
    return static_cast<u32>(reinterpret_cast<uintptr_t>(p));
}

std::vector<u8> TbufBytes(const PoTbuf* tbuf)
{
    std::vector<u8> out(tbuf->length());
    if (!out.empty())
        tbuf->copyData(0, out.data(), static_cast<u32>(out.size()));
    return out;
}

// A buffer of as many of the bytes as its free block slots hold (all of a datagram's); *taken
// tells how many.
PoTbuf* MakeTbuf(const u8* data, size_t size, u32 blockSize = 4000, size_t* taken = nullptr)
{
    PoTbuf* tbuf = NewTbuf();
    size_t at = 0;
    do {
        const u32 n = static_cast<u32>(std::min<size_t>(blockSize, size - at));
        PiTbufBlock* block = NewTbufBlock(n, TBUF_HERE);
        if (n != 0)
            std::copy(data + at, data + at + n, block->rwData());
        tbuf->addTail(block);
        at += n;
    } while (at < size && tbuf->tailRoom() > 0);
    if (taken != nullptr)
        *taken = at;
    return tbuf;
}

class Stack;
class Tunnel;
class Endpoint;
class Mapping;

enum RedirectState
{
    RedirectStateNull = 0,
    RedirectStateNoInfo = 1,
    RedirectStateProbing = 2,
    RedirectStateOff = 3,
    RedirectStateOn = 4,
};

const WChar* RedirectStateName(int state)
{
    switch (state) {
    case RedirectStateNull: return u"RedirectStateNull";
    case RedirectStateNoInfo: return u"RedirectStateNoInfo";
    case RedirectStateProbing: return u"RedirectStateProbing";
    case RedirectStateOff: return u"RedirectStateOff";
    case RedirectStateOn: return u"RedirectStateOn";
    }
    return u"Invalid";
}

// A TCP socket of this stack: everything goes to the inner socket, except that the remote port is
// held back until redirect resolution says which port to connect to.
class TcpEndpoint final : public InetTcpSocket, public PiInetSocket, public PiInetTcpSocketUser
{
public:
    TcpEndpoint(Stack* s, InetTcpSocket* i) : stack(s), inner(i) { inner->inetSocket()->setUser(this); }
    // InetTcpSocket
    u16 localPort() override { return inner->localPort(); }
    u32 localAddr() override { return inner->localAddr(); }
    void acceptOnPort(u16 port) override { inner->acceptOnPort(port); }
    void setNoDelay(bool on) override { inner->setNoDelay(on); }
    int inputPending() override { return inner->inputPending(); }
    u32 remoteAddr() override { return recorded ? address : inner->remoteAddr(); }
    u16 remotePort() override { return recorded ? port : inner->remotePort(); }
    void setRemoteAddr(u32 a) override
    {
        address = a;
        recorded = true;
        inner->setRemoteAddr(a);
    }
    void setRemotePort(u16 p) override
    {
        port = p;
        recorded = true;
    }
    PiInetSocket* inetSocket() override { return this; }
    void deleteMe() override;
    // PiInetSocket
    void setOpen(bool open) override;
    int state() override
    {
        if (failed)
            return InetTcpStateFailed;
        if (waiting)
            return InetTcpStateOpening;
        return inner->inetSocket()->state();
    }
    const WChar* errorText() override { return failed ? error.c_str() : inner->inetSocket()->errorText(); }
    void setUser(PiInetTcpSocketUser* u) override { user = u; }
    InetTcpSocket* tcpSocket() override { return this; }
    void setReceiveSink(PiTbufSink* sink) override { inner->inetSocket()->setReceiveSink(sink); }
    void setHoldSends(bool hold) override { inner->inetSocket()->setHoldSends(hold); }
    Name name() override { return Name(u"TunnelTcpEndpoint"); }
    PiTbufSink* tbufSink() override { return inner->inetSocket()->tbufSink(); }
    // The inner socket's notices.
    void onTcpSocketState(InetTcpSocket*, int s) override
    {
        if (user != nullptr)
            user->onTcpSocketState(this, s);
    }

    void connectTo(u16 netPort)
    {
        waiting = false;
        inner->setRemotePort(netPort);
        if (openRequested)
            inner->inetSocket()->setOpen(true);
    }
    void fail(const std::u16string& text)
    {
        waiting = false;
        failed = true;
        error = text;
        if (user != nullptr)
            user->onTcpSocketState(this, InetTcpStateFailed);
    }

    Stack* stack;
    InetTcpSocket* inner;
    PiInetTcpSocketUser* user = nullptr;
    u32 address = 0;
    u16 port = 0;
    bool recorded = false;
    bool openRequested = false;
    bool waiting = false;
    bool failed = false;
    bool released = false;
    std::u16string error;
};

// One probe of a host: a connection to the host's own port (direct) or to the redirect port with the
// primary-address question (redirect).
class Scout final : public PiInetTcpSocketUser, public PiTbufSink
{
public:
    enum State
    {
        Idle = 0,
        Connecting = 1,
        RequestSent = 2,
        Succeeded = 3,
        Failed = 4,
    };
    Scout(Mapping* m, bool redirect) : mapping(m), asksAddress(redirect) {}
    ~Scout() { stop(); }
    void start();
    void stop();
    void succeed();
    void fail();
    void onTcpSocketState(InetTcpSocket* s, int state) override;
    bool doTbuf(PoTbuf* tbuf) override;
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(u"RedirectScout"); }

    Mapping* mapping;
    bool asksAddress;
    InetTcpSocket* socket = nullptr;
    u16 scoutPort = 0;
    int state = Idle;
    bool done = false;
    TunnelScoutAnswerReader answer;
    std::u16string errorText;
};

class Mapping
{
public:
    Mapping(Stack* s, HostAddr h);
    void startScouts();
    void onScoutFinished(Scout* scout, bool succeeded);
    void notifyWaiters();
    void addWaiter(TcpEndpoint* e);
    void removeWaiter(TcpEndpoint* e) { waiters.erase(std::remove(waiters.begin(), waiters.end(), e), waiters.end()); }

    Stack* stack;
    HostAddr host;
    Scout direct;
    Scout redirect;
    u16 resolvedPort = 0;
    std::u16string error;
    std::vector<TcpEndpoint*> waiters;
};

// One TCP connection of a tunnel.
class Conn final : public PiInetTcpSocketUser, public PiTbufSink
{
public:
    Conn(Tunnel* t, InetTcpSocket* s) : tunnel(t), socket(s) {}
    ~Conn();
    void destroySocket()
    {
        if (socket != nullptr) {
            socket->inetSocket()->setUser(nullptr);
            socket->inetSocket()->setReceiveSink(nullptr);
            socket->deleteMe();
        }
    }
    Name tcpSocketUserName() override { return Name(u"UdpOverTcpTunnelConn"); }
    void onTcpSocketState(InetTcpSocket* s, int state) override;
    bool doTbuf(PoTbuf* tbuf) override;
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(u"UdpOverTcpTunnelConn"); }

    void connect();
    bool send(const std::vector<u8>& bytes);
    bool sendFrame(const u8* data, size_t size, const u8* sequence);
    void flush();
    // The socket's unread received bytes, asked once per round of the stack (the stack reads
    // its sockets only while it polls).
    int unreadBytes();
    void close();

    Tunnel* tunnel;
    InetTcpSocket* socket;
    TunnelFrameReader frames;
    TunnelAckReader ack;
    double lastSend = 0.0;
    // Frames given since the last flush wait here and leave in one send.
    std::vector<u8> pending;
    int pendingPieces = 0;
    int unread = 0;
    u64 unreadRound = 0;
    bool held = false;
    bool ready = false;
    bool connecting = false;
    bool awaitingAck = false;
    bool closed = false;
    bool creator = false;
};

class Tunnel
{
public:
    Tunnel(Stack* s, u16 port, HostAddr h, bool serverSide);
    ~Tunnel();

    void doUdpDatagram(const u8* data, size_t size);
    void doUdpDatagram(const std::vector<u8>& payload) { doUdpDatagram(payload.data(), payload.size()); }
    // Carries a datagram given as a buffer (which it deletes).
    void doUdpDatagram(PoTbuf* tbuf);
    void openConnections();
    void onConnReady();
    void onConnClosed(Conn* conn);
    void processReceivedData();
    // False when the tunnel deleted itself.
    bool checkForDeletedConnections();
    void sendPing();

    Stack* stack;
    TunnelPassword password;
    bool hasPassword = false;
    bool server;
    u16 localPort;
    HostAddr host;
    std::vector<Conn*> conns;
    std::deque<std::vector<u8>> queue;
    double created, lastSent, lastReceived, nextPing = 0.0, pingInterval = kFirstPingInterval;
    u32 bytesSent = 0, bytesReceived = 0, datagramsSent = 0, datagramsReceived = 0;
    u8 sequence = 0;
    bool connClosed = false;
    bool hasReceived = false;
};

class Endpoint final : public InetUdpSocket, public PiInetUdpSocket, public PiUdpDatagramSink
{
public:
    Endpoint(Stack* s, InetUdpSocket* r);
    bool bind(u32 address, u16 port) override { return real->bind(address, port); }
    u32 localAddr() override { return real->localAddr(); }
    u16 localPort() override { return real->localPort(); }
    PiInetUdpSocket* udpSocket() override { return this; }
    void setReceiveSink(PiUdpDatagramSink* s) override { sink = s; }
    void deleteMe() override;
    Name name() override { return Name(u"TunnelUdpEndpoint"); }
    void sendDatagram(PoTbuf* tbuf, u32 address, u16 port) override;
    void doUdpDatagram(PoTbuf* tbuf, u32 address, u16 port) override;
    void receiveTunneled(const std::vector<u8>& payload, HostAddr from);
    void sendReal(const u8* data, size_t size, HostAddr to);

    Stack* stack;
    InetUdpSocket* real;
    PiUdpDatagramSink* sink = nullptr;
    u32 sent = 0;
    bool released = false;
};

class Stack final : public PoxTunnelInetStack, public PiInetStack, public PiEventHandler
{
public:
    ~Stack();
    void onEvent(unsigned id) override;
    Name name() override { return Name(u"TunnelInetStack"); }
    void askParentToDisable();
    void printStatus(PoPrintableTbufChain* out) override;
    void sendFact();
    // PoxTunnelInetStack
    PiInetStack* inetStack() override { return this; }
    void setInnerStack(PiInetStack* stack) override { inner = stack; }
    void setEnvironment(PixEnvironment* environment) override { env = environment; }
    void setServerMode(bool on) override
    {
        if (on != serverMode)
            ZLOG(sLog, 4, u"TunnelInetStack(0x%x)::setServerMode -  transitioning %s server mode\n", Low32(this),
                 on ? u"into" : u"out of");
        serverMode = on;
    }
    void setUdpTunneling(bool on) override;
    bool udpTunneling() override { return tunnelling; }
    void addTunnelConn(InetTcpSocket* socket, const TunnelPassword& password, const std::vector<u8>& data) override;
    void newTunnel(InetTcpSocket* socket, u16 localPort, const TunnelPassword& password,
                   const std::vector<u8>& data) override;
    void start() override
    {
        queue = DefaultEventQueue();
        started = true;
        for (Stack* child : children)
            if (!child->started)
                child->start();
        if (parent == nullptr && queue != nullptr && factEvent == EventIdNull) {
            TunnelingFactType();
            factEvent = queue->addEventWithDelay(this, kFactDelay);
        }
    }
    void stop() override { removeAllTunnels(); }
    void deleteMe() override;
    int tunnelCount() override { return static_cast<int>(tunnels.size()); }
    int redirectState() override { return redirect; }
    void setRedirectPort(u16 port) override { redirectPort = port; }
    void setTcpRedirectState(int state)
    {
        if (state == redirect)
            return;
        redirect = state;
        ZLOG(sLog, 4, u"TunnelInetStack(0x%x)::setTcpRedirectState - new state %s\n", Low32(this),
             RedirectStateName(state));
        if (state == RedirectStateOff)
            mappingsStale = true;
    }
    void resolve(TcpEndpoint* e);
    void discardMappings();
    void freeReleased();
    // A TCP socket of this stack that its user has not let go.
    bool inUse() const
    {
        return std::any_of(tcpEndpoints.begin(), tcpEndpoints.end(), [](const TcpEndpoint* e) { return !e->released; });
    }
    void removeEvents();
    int queuedDatagrams(HostAddr host) override
    {
        auto it = tunnels.find(host);
        return it != tunnels.end() ? static_cast<int>(it->second->queue.size()) : -1;
    }

    // PiInetStack
    Name hostName() override { return inner->hostName(); }
    u32 hostInetAddr() override { return inner->hostInetAddr(); }
    InetTcpSocket* newTcpSocket() override;
    InetUdpSocket* newUdpSocket() override;
    u32 listen(u32 address, u16 port, int backlog) override { return inner->listen(address, port, backlog); }
    void poll() override { poll(0.0); }
    void poll(double timeout) override;
    void pollRound(double timeout);
    PiInetStack* newInetStack() override;
    PiInetStats* stats() override { return inner->stats(); }
    int waitDescriptor() override { return inner->waitDescriptor(); }

    double now() const
    {
        PiTimeClock* clock = queue != nullptr ? queue->timeClock() : nullptr;
        return clock != nullptr ? clock->time() : 0.0;
    }
    Endpoint* endpointOfPort(u16 port)
    {
        for (Endpoint* e : endpoints)
            if (!e->released && e->localPort() == port)
                return e;
        return nullptr;
    }
    Tunnel* tunnelFor(HostAddr host)
    {
        auto it = tunnels.find(host);
        return it != tunnels.end() ? it->second : nullptr;
    }
    Tunnel* newClientTunnel(u16 localPort, HostAddr host);
    void deleteTunnel(Tunnel* t);
    void removeAllTunnels();
    void noteReceived(Tunnel* t)
    {
        if (std::find(received.begin(), received.end(), t) == received.end())
            received.push_back(t);
    }
    void noteClosed(Tunnel* t)
    {
        if (std::find(closedList.begin(), closedList.end(), t) == closedList.end())
            closedList.push_back(t);
    }

    PiInetStack* inner = nullptr;
    Stack* parent = nullptr;
    // The child stacks made for other threads; this stack deletes them when it is deleted, so
    // their threads must be done with them by then.
    std::vector<Stack*> children;
    unsigned factEvent = EventIdNull;
    // Set by a child's thread: a disable request is on its way through this stack's queue.
    std::atomic<bool> disableAsked{false};
    std::atomic<unsigned> disableEvent{EventIdNull};
    int redirect = RedirectStateNoInfo;
    u16 redirectPort = InetPortToNet(80);
    bool mappingsStale = false;
    std::map<HostAddr, Mapping*> mappings;
    std::vector<TcpEndpoint*> tcpEndpoints;
    std::vector<Mapping*> retiredMappings;
    PixEnvironment* env = nullptr;
    PiEventQueue* queue = nullptr;
    bool serverMode = false;
    bool tunnelling = false;
    bool removeTunnels = false;
    bool started = false;
    u16 serverCounter = 1;
    double lastIdleCheck = 0.0;
    std::map<HostAddr, Tunnel*> tunnels;
    std::vector<Endpoint*> endpoints;
    std::vector<Tunnel*> received;
    std::vector<Tunnel*> closedList;
    // Connections holding frames back; a flush sends them. Frames given inside a poll go out at
    // its end, others at the start of the next poll or with the next event of the queue,
    // whichever comes first.
    std::vector<Conn*> heldConns;
    unsigned flushEvent = EventIdNull;
    bool polling = false;
    // Deleted while TCP sockets were in use: it goes when the last of them is let go.
    bool deleted = false;
    // Counts the inner stack's polls (from 1).
    u64 round = 1;
    void holdSends(Conn* c);
    void releaseHeld(Conn* c);
    void flushHeld();
};

// --- Connections ---------------------------------------------------------------------------------

void Conn::connect()
{
    socket->inetSocket()->setUser(this);
    socket->inetSocket()->setReceiveSink(this);
    // Each frame is a datagram on its way: none waits for the next.
    socket->setNoDelay(true);
    if (socket->inetSocket()->state() == InetTcpStateOpen) {
        ready = true;  // accepted on the server side
        return;
    }
    ZLOG(sLog, 4, u"UdpOverTcpTunnelConn(0x%x)::connect - making outbound tunnel connection to %s\n", Low32(this),
         HostAddrString(tunnel->host, true));
    connecting = true;
    socket->setRemoteAddr(HostAddrInetAddr(tunnel->host));
    socket->setRemotePort(HostAddrNetPort(tunnel->host));
    socket->inetSocket()->setOpen(true);
}

Conn::~Conn()
{
    // What the connection still holds leaves before its socket goes.
    if (held)
        tunnel->stack->releaseHeld(this);
    destroySocket();
}

bool Conn::send(const std::vector<u8>& bytes)
{
    return sendFrame(bytes.data(), bytes.size(), nullptr);
}

// Appends the bytes (or, with a sequence number, the datagram's frame) to what the connection
// holds for the next flush; a socket that cannot take data refuses at once.
bool Conn::sendFrame(const u8* data, size_t size, const u8* sequence)
{
    if (socket == nullptr || socket->inetSocket()->state() != InetTcpStateOpen) {
        ZLOG(sLog, 3, u"UdpOverTcpTunnelConn(0x%x)::send - transmit sink refused datagram, dropping it!\n",
             Low32(this));
        return false;
    }
    if (sequence != nullptr) {
        if (!AppendTunnelFrame(pending, data, size, *sequence))
            return false;
    } else {
        pending.insert(pending.end(), data, data + size);
    }
    ++pendingPieces;
    if (!held)
        tunnel->stack->holdSends(this);
    lastSend = tunnel->stack->now();
    return true;
}

int Conn::unreadBytes()
{
    if (unreadRound != tunnel->stack->round) {
        unreadRound = tunnel->stack->round;
        unread = socket->inputPending();
    }
    return unread;
}

// Gives what the connection holds to its socket in one piece.
void Conn::flush()
{
    held = false;
    if (pending.empty())
        return;
    const int pieces = pendingPieces;
    bool refused = socket == nullptr;
    for (size_t at = 0, taken = 0; at < pending.size() && !refused; at += taken) {
        PoTbuf* tbuf = MakeTbuf(pending.data() + at, pending.size() - at, 16000, &taken);
        if (!socket->inetSocket()->tbufSink()->doTbuf(tbuf)) {
            tbuf->deleteMe(TBUF_HERE);
            refused = true;
        }
    }
    pending.clear();
    pendingPieces = 0;
    if (!refused)
        return;
    for (int i = 0; i < pieces; ++i)
        ZLOG(sLog, 3, u"UdpOverTcpTunnelConn(0x%x)::send - transmit sink refused datagram, dropping it!\n",
             Low32(this));
}

void Conn::close()
{
    if (closed)
        return;
    closed = true;
    ready = false;
    tunnel->onConnClosed(this);
}

void Conn::onTcpSocketState(InetTcpSocket*, int state)
{
    if (state == InetTcpStateOpen && connecting) {
        connecting = false;
        const bool first = !tunnel->hasPassword;
        if (first)
            ZLOG(sLog, 4,
                 u"UdpOverTcpTunnelConn(0x%x)::sendNewTunnelRequest - sending request to create tunnel to HostAddr %s\n",
                 Low32(this), HostAddrString(tunnel->host, true));
        else
            ZLOG(sLog, 4,
                 u"UdpOverTcpTunnelConn(0x%x)::sendNewTunnelRequest - sending request to add connection to HostAddr %s "
                 u"with password %s\n",
                 Low32(this), HostAddrString(tunnel->host, true), tunnel->password.fingerprint().c_str());
        const std::string request =
            TunnelNewConnectionRequest(InetPortFromNet(HostAddrNetPort(tunnel->host)), first ? nullptr : &tunnel->password);
        send(std::vector<u8>(request.begin(), request.end()));
        if (first) {
            creator = true;
            awaitingAck = true;
        } else {
            ready = true;
            tunnel->onConnReady();
        }
    } else if (state == InetTcpStateClosed || state == InetTcpStateFailed) {
        if (awaitingAck) {
            awaitingAck = false;
            ack.closed();
            ZLOG(sLog, 3,
                 u"UdpOverTcpTunnelConn(0x%x)::doTbuf - I was expecting a %d byte ack from the server, but got something "
                 u"else!\n",
                 Low32(this), static_cast<int>(TunnelAckSize));
            tunnel->stack->setUdpTunneling(false);
        }
        close();
    }
}

bool Conn::doTbuf(PoTbuf* tbuf)
{
    const std::vector<u8> bytes = TbufBytes(tbuf);
    tbuf->deleteMe(TBUF_HERE);
    if (closed)
        return true;
    if (awaitingAck) {
        const TunnelAckReader::Result r = ack.feed(bytes.data(), bytes.size());
        if (r == TunnelAckReader::Result::Pending)
            return true;
        awaitingAck = false;
        if (r != TunnelAckReader::Result::Accepted) {
            if (r == TunnelAckReader::Result::WrongStart)
                ZLOG(sLog, 3, u"UdpOverTcpTunnelConn(0x%x)::doTbuf - ack data is incorrect!\n", Low32(this));
            else
                ZLOG(sLog, 3, u"UdpOverTcpTunnelConn(0x%x)::doTbuf - password data is incorrect!\n", Low32(this));
            close();
            // The tunnels go at the next poll, sending their queues over real UDP.
            tunnel->stack->setUdpTunneling(false);
            return true;
        }
        tunnel->password = ack.password();
        tunnel->hasPassword = true;
        ZLOG(sLog, 4, u"UdpOverTcpTunnelConn(0x%x)::doTbuf - new tunnel created successfully, got password %s\n",
             Low32(this), tunnel->password.fingerprint().c_str());
        ready = true;
        if (!ack.rest().empty()) {
            frames.append(ack.rest().data(), ack.rest().size());
            tunnel->stack->noteReceived(tunnel);
        }
        tunnel->onConnReady();
        return true;
    }
    frames.append(bytes.data(), bytes.size());
    tunnel->stack->noteReceived(tunnel);
    return true;
}

// --- Tunnels -------------------------------------------------------------------------------------

Tunnel::Tunnel(Stack* s, u16 port, HostAddr h, bool serverSide) : stack(s), server(serverSide), localPort(port), host(h)
{
    created = lastSent = lastReceived = s->now();
}

Tunnel::~Tunnel()
{
    for (Conn* c : conns)
        delete c;
    if (!queue.empty()) {
        Endpoint* e = stack->endpointOfPort(localPort);
        const bool sending = !stack->tunnelling && e != nullptr;
        ZLOG(sLog, 4, u"UdpOverTcpTunnel(0x%x)::deleteMe - %s %d datagrams from the send queue\n", Low32(this),
             sending ? u"sending" : u"dropping", static_cast<int>(queue.size()));
        if (sending)
            for (const std::vector<u8>& d : queue)
                e->sendReal(d.data(), d.size(), host);
    }
    password.wipe();
}

void Tunnel::doUdpDatagram(PoTbuf* tbuf)
{
    // A datagram is read into the stack's frame when it fits: no allocation per datagram.
    const u32 length = tbuf->length();
    if (length <= 2048) {
        u8 bytes[2048];
        if (length != 0)
            tbuf->copyData(0, bytes, length);
        tbuf->deleteMe(TBUF_HERE);
        doUdpDatagram(bytes, length);
        return;
    }
    const std::vector<u8> bytes = TbufBytes(tbuf);
    tbuf->deleteMe(TBUF_HERE);
    doUdpDatagram(bytes);
}

void Tunnel::doUdpDatagram(const u8* data, size_t size)
{
    // Only the usable connections are ranked: the first usable one in the order is the one taken.
    std::pair<TunnelConnRank, Conn*> order[kMaxConnections];
    int usable = 0;
    for (Conn* c : conns)
        if (c->ready && !c->closed && usable < kMaxConnections)
            order[usable++] = {{c->socket != nullptr, 0, c->lastSend}, c};
    if (server && usable > 1)
        for (int i = 0; i < usable; ++i)
            if (order[i].second->socket != nullptr)
                order[i].first.inputPending = order[i].second->unreadBytes();
    // The first of the order: the earliest usable connection that none comes before.
    int best = 0;
    for (int i = 1; i < usable; ++i)
        if (TunnelConnBefore(order[i].first, order[best].first, server))
            best = i;
    Conn* chosen = usable > 0 ? order[best].second : nullptr;
    if (size > TunnelMaxPayload) {
        ZLOG(sLog, 3, u"UdpOverTcpTunnel(0x%x)::doUdpDatagram - a datagram of %d bytes is too long to tunnel, dropping it\n",
             Low32(this), static_cast<int>(size));
    } else if (chosen != nullptr) {
        ZLOG(sLog, 5, u"UdpOverTcpTunnel(0x%x)::doUdpDatagram - sending tunneled datagram seqNum %d, length %d to %s\n",
             Low32(this), static_cast<int>(sequence), static_cast<int>(size), HostAddrString(host, true));
        const u8 number = sequence++;
        if (chosen->sendFrame(data, size, &number)) {
            lastSent = stack->now();
            bytesSent += static_cast<u32>(size + TunnelFrameHeaderSize);
            ++datagramsSent;
        }
    } else if (!server) {
        ZLOG(sLog, 4, u"UdpOverTcpTunnel(0x%x)::doUdpDatagram - no open connections; queueing outgoing datagram\n",
             Low32(this));
        queue.emplace_back(data, data + size);
        if (queue.size() > kMaxQueued) {
            ZLOG(sLog, 4, u"UdpOverTcpTunnel(0x%x)::doUdpDatagram - dropping oldest datagram from the send queue\n",
                 Low32(this));
            queue.pop_front();
        }
    } else {
        ZLOG(sLog, 4, u"UdpOverTcpTunnel(0x%x)::doUdpDatagram - no open connections; dropping outgoing datagram\n",
             Low32(this));
    }
    if (!checkForDeletedConnections() || server)
        return;
    if (stack->now() >= nextPing) {
        nextPing = stack->now() + pingInterval;
        pingInterval *= 2;
        sendPing();
    }
    openConnections();
}

void Tunnel::sendPing()
{
    static const u8 ping[] = {'/', 'p', 'i', 'n', 'g', '?', 0};
    if (Endpoint* e = stack->endpointOfPort(localPort))
        e->sendReal(ping, sizeof ping, host);
}

void Tunnel::openConnections()
{
    if (server || !stack->tunnelling)
        return;
    const int want = hasPassword ? kMaxConnections : (conns.empty() ? 1 : 0);
    while (static_cast<int>(conns.size()) < want) {
        InetTcpSocket* socket = stack->newTcpSocket();
        if (socket == nullptr)
            return;
        Conn* c = ZAMTA_NEW_TAG("UdpOverTcpTunnelConn", SystemNew, false) Conn(this, socket);
        c->creator = conns.empty() && !hasPassword;
        conns.push_back(c);
        c->connect();
    }
}

void Tunnel::onConnReady()
{
    if (!queue.empty())
        ZLOG(sLog, 4, u"UdpOverTcpTunnel(0x%x)::onTunnelConnReady - sending %d queued datagrams\n", Low32(this),
             static_cast<int>(queue.size()));
    std::deque<std::vector<u8>> waiting;
    waiting.swap(queue);
    for (const std::vector<u8>& d : waiting)
        doUdpDatagram(d);
    openConnections();
}

void Tunnel::onConnClosed(Conn* conn)
{
    ZLOG(sLog, 4, u"UdpOverTcpTunnel(0x%x)::onTunnelConnClosed - UdpOverTcpTunnelConn 0x%x has closed\n", Low32(this),
         Low32(conn));
    connClosed = true;
    stack->noteClosed(this);
}

void Tunnel::processReceivedData()
{
    ZLOG(sLog, 5, u"UdpOverTcpTunnel(0x%x)::processReceivedData - delivering tunneled data\n", Low32(this));
    std::vector<std::pair<u8, std::vector<u8>>> datagrams;
    for (Conn* c : conns) {
        if (c->closed)
            continue;
        for (;;) {
            const size_t before = c->frames.unread();
            u8 seq = 0;
            std::vector<u8> payload;
            const TunnelFrameReader::Result r = c->frames.next(&seq, &payload);
            if (r == TunnelFrameReader::Result::NeedMore)
                break;
            if (r == TunnelFrameReader::Result::Bad) {
                ZLOG(sLog, 3, u"TunnelUdpDatagramFromTbufChain - error reading header - discarding received data\n");
                c->close();
                break;
            }
            ZLOG(sLog, 5,
                 u"TunnelUdpDatagramFromTbufChain - reading datagram seqNum %d, length %d from TbufChain of length %d\n",
                 static_cast<int>(seq), static_cast<int>(payload.size()), static_cast<int>(before));
            datagrams.emplace_back(seq, std::move(payload));
        }
    }
    const auto before = [](const auto& a, const auto& b) { return TunnelSequenceBefore(a.first, b.first); };
    if (!std::is_sorted(datagrams.begin(), datagrams.end(), before))
        std::stable_sort(datagrams.begin(), datagrams.end(), before);
    if (!datagrams.empty()) {
        lastReceived = stack->now();
        hasReceived = true;
    }
    Endpoint* e = stack->endpointOfPort(localPort);
    for (auto& d : datagrams) {
        bytesReceived += static_cast<u32>(d.second.size() + TunnelFrameHeaderSize);
        ++datagramsReceived;
        if (e != nullptr)
            e->receiveTunneled(d.second, host);
    }
}

bool Tunnel::checkForDeletedConnections()
{
    if (!connClosed)
        return true;
    connClosed = false;
    for (auto it = conns.begin(); it != conns.end();) {
        if ((*it)->closed) {
            delete *it;
            it = conns.erase(it);
        } else {
            ++it;
        }
    }
    if (!conns.empty())
        return true;
    if (server || queue.empty()) {
        ZLOG(sLog, 4,
             u"UdpOverTcpTunnel(0x%x)::checkForDeletedConnections - all tunnel connections are closed, deleting myself "
             u"(remote HostAddr %s)\n",
             Low32(this), HostAddrString(host, true));
        stack->deleteTunnel(this);
        return false;
    }
    // The next connection makes a new tunnel.
    password.wipe();
    hasPassword = false;
    return true;
}

// --- Endpoints -----------------------------------------------------------------------------------

Endpoint::Endpoint(Stack* s, InetUdpSocket* r) : stack(s), real(r)
{
    real->setReceiveSink(this);
}

void Endpoint::deleteMe()
{
    // Freed by the next poll, outside every callback.
    released = true;
    sink = nullptr;
}

void Endpoint::sendReal(const u8* data, size_t size, HostAddr to)
{
    real->udpSocket()->sendDatagram(MakeTbuf(data, size), HostAddrInetAddr(to), HostAddrNetPort(to));
}

void Endpoint::sendDatagram(PoTbuf* tbuf, u32 address, u16 port)
{
    const HostAddr to = MakeHostAddr(address, port);
    ++sent;
    if (stack->serverMode) {
        if (Tunnel* t = stack->tunnelFor(to)) {
            t->doUdpDatagram(tbuf);
            return;
        }
    } else if (stack->tunnelling && InetPortFromNet(port) != kDnsPort) {
        Tunnel* t = stack->tunnelFor(to);
        if (t == nullptr)
            t = stack->newClientTunnel(localPort(), to);
        t->doUdpDatagram(tbuf);
        return;
    }
    real->udpSocket()->sendDatagram(tbuf, address, port);
}

void Endpoint::doUdpDatagram(PoTbuf* tbuf, u32 address, u16 port)
{
    if (stack->tunnelling && InetPortFromNet(port) != kDnsPort) {
        const std::vector<u8> bytes = TbufBytes(tbuf);
        tbuf->deleteMe(TBUF_HERE);
        if (bytes.size() >= 4 && bytes[0] == 'p' && bytes[1] == 'o' && bytes[2] == 'n' && bytes[3] == 'g') {
            ZLOG(sLog, 4, u"TunnelUdpEndpoint(0x%x)::receiveRealDatagram - received pong from %s:%d\n", Low32(this),
                 InetAddrString(address), static_cast<int>(InetPortFromNet(port)));
            stack->setUdpTunneling(false);
        } else {
            ZLOG(sLog, 3, u"TunnelUdpEndpoint(0x%x)::receiveRealDatagram - received unknown packet from %s:%d\n",
                 Low32(this), InetAddrString(address), static_cast<int>(InetPortFromNet(port)));
        }
        return;
    }
    if (sink == nullptr) {
        ZLOG(sLog, 4,
             u"TunnelUdpEndpoint(0x%x)::receiveRealDatagram - dropping incoming data from %s:%d because receiveSink_ == "
             u"NULL\n",
             Low32(this), InetAddrString(address), static_cast<int>(InetPortFromNet(port)));
        tbuf->deleteMe(TBUF_HERE);
        return;
    }
    sink->doUdpDatagram(tbuf, address, port);
}

void Endpoint::receiveTunneled(const std::vector<u8>& payload, HostAddr from)
{
    if (sink == nullptr) {
        ZLOG(sLog, 4,
             u"TunnelUdpEndpoint(0x%x)::receiveTunneledDatagram - dropping incoming data from %s:%d because "
             u"receiveSink_ == NULL\n",
             Low32(this), InetAddrString(HostAddrInetAddr(from)), static_cast<int>(InetPortFromNet(HostAddrNetPort(from))));
        return;
    }
    sink->doUdpDatagram(MakeTbuf(payload.data(), payload.size()), HostAddrInetAddr(from), HostAddrNetPort(from));
}

// --- Redirection ---------------------------------------------------------------------------------

void TcpEndpoint::setOpen(bool open)
{
    if (open && recorded && !openRequested && inner->inetSocket()->state() == InetTcpStateClosed) {
        openRequested = true;
        failed = false;
        stack->resolve(this);
        return;
    }
    if (!open && waiting) {
        // Closing while waiting only leaves the waiting list.
        waiting = false;
        openRequested = false;
        for (auto& [host, m] : stack->mappings)
            m->removeWaiter(this);
        return;
    }
    inner->inetSocket()->setOpen(open);
}

void TcpEndpoint::deleteMe()
{
    for (auto& [host, m] : stack->mappings)
        m->removeWaiter(this);
    waiting = false;
    user = nullptr;
    released = true;
    inner->inetSocket()->setUser(nullptr);
    inner->inetSocket()->setReceiveSink(nullptr);
    inner->deleteMe();
    inner = nullptr;
    // The last socket of a deleted stack takes the stack, and itself, with it.
    Stack* s = stack;
    if (s->deleted && !s->inUse())
        delete s;
}

void Scout::start()
{
    stop();
    done = false;
    state = Connecting;
    answer = TunnelScoutAnswerReader();
    scoutPort = asksAddress ? mapping->stack->redirectPort : HostAddrNetPort(mapping->host);
    ZLOG(sLog, 4, u"RedirectScout(0x%x)::start - opening scout connection to %s:%d\n", Low32(this),
         InetAddrString(HostAddrInetAddr(mapping->host)), static_cast<int>(InetPortFromNet(scoutPort)));
    socket = mapping->stack->inner->newTcpSocket();
    socket->inetSocket()->setUser(this);
    socket->inetSocket()->setReceiveSink(this);
    socket->setRemoteAddr(HostAddrInetAddr(mapping->host));
    socket->setRemotePort(scoutPort);
    socket->inetSocket()->setOpen(true);
}

void Scout::stop()
{
    if (socket == nullptr)
        return;
    ZLOG(sLog, 4, u"RedirectScout(0x%x)::stop\n", Low32(this));
    socket->inetSocket()->setUser(nullptr);
    socket->inetSocket()->setReceiveSink(nullptr);
    socket->deleteMe();
    socket = nullptr;
}

void Scout::succeed()
{
    if (done)
        return;
    state = Succeeded;
    done = true;
    mapping->onScoutFinished(this, true);
}

void Scout::fail()
{
    if (done)
        return;
    ZLOG(sLog, 4, u"RedirectScout(0x%x)::fail\n", Low32(this));
    state = Failed;
    done = true;
    mapping->onScoutFinished(this, false);
}

void Scout::onTcpSocketState(InetTcpSocket* s, int st)
{
    if (done)
        return;
    if (st == InetTcpStateOpen) {
        if (!asksAddress) {
            succeed();
            return;
        }
        ZLOG(sLog, 4, u"RedirectScout(0x%x)::sendPrimaryAddrRequest\n", Low32(this));
        const std::string request = TunnelScoutRequest();
        s->inetSocket()->tbufSink()->doTbuf(MakeTbuf(reinterpret_cast<const u8*>(request.data()), request.size()));
        state = RequestSent;
    } else if (st == InetTcpStateClosed || st == InetTcpStateFailed) {
        ZLOG(sLog, 4, u"RedirectScout(0x%x)::onConnState - closed/failed\n", Low32(this));
        const WChar* text = s->inetSocket()->errorText();
        errorText = text != nullptr ? text : u"";
        if (asksAddress && answer.closed() == TunnelScoutAnswerReader::Result::NoEnd)
            ZLOG(sLog, 3, u"RedirectScout(0x%x)::doTbuf - the answer has <Addr> but no </Addr>\n", Low32(this));
        fail();
    }
}

bool Scout::doTbuf(PoTbuf* tbuf)
{
    const std::vector<u8> bytes = TbufBytes(tbuf);
    tbuf->deleteMe(TBUF_HERE);
    if (done || !asksAddress)
        return true;
    switch (answer.feed(bytes.data(), bytes.size())) {
    case TunnelScoutAnswerReader::Result::Pending:
        break;
    case TunnelScoutAnswerReader::Result::Found: {
        const std::u16string got = HostAddrString(answer.address(), true);
        ZLOG(sLog, 4, u"RedirectScout(0x%x)::doTbuf - received primaryAddr result %s\n", Low32(this), got.c_str());
        if (answer.address() == mapping->host) {
            succeed();
        } else {
            const std::u16string wanted = HostAddrString(mapping->host, true);
            ZLOG(sLog, 3,
                 u"RedirectScout::doTbuf - I was attempting to connect to %s, which doesn't match the server's "
                 u"primaryAddr %s\n",
                 wanted.c_str(), got.c_str());
            fail();
        }
        break;
    }
    case TunnelScoutAnswerReader::Result::NoEnd:
        ZLOG(sLog, 3, u"RedirectScout(0x%x)::doTbuf - the answer has <Addr> but no </Addr>\n", Low32(this));
        fail();
        break;
    case TunnelScoutAnswerReader::Result::BadAddress:
        ZLOG(sLog, 3, u"RedirectScout(0x%x)::doTbuf - the primaryAddr answer is no host address\n", Low32(this));
        fail();
        break;
    case TunnelScoutAnswerReader::Result::NoMarker:
        break;  // ignored; the close decides
    }
    return true;
}

Mapping::Mapping(Stack* s, HostAddr h) : stack(s), host(h), direct(this, false), redirect(this, true)
{
    ZLOG(sLog, 4, u"RedirectMapping(0x%x)::init - HostAddr %s\n", Low32(this), HostAddrString(h, true));
}

void Mapping::startScouts()
{
    direct.start();
    redirect.start();
}

void Mapping::addWaiter(TcpEndpoint* e)
{
    ZLOG(sLog, 4, u"RedirectMapping(0x%x)::addWaiter - 0x%x\n", Low32(this), Low32(e));
    e->waiting = true;
    waiters.push_back(e);
}

void Mapping::onScoutFinished(Scout* scout, bool succeeded)
{
    ZLOG(sLog, 4, u"RedirectMapping(0x%x)::onScoutFinished - port %d, succeeded=%s\n", Low32(this),
         static_cast<int>(InetPortFromNet(scout->scoutPort)), succeeded ? u"true" : u"false");
    if (scout == &direct) {
        if (succeeded) {
            resolvedPort = HostAddrNetPort(host);
            if (stack->redirect == RedirectStateProbing)
                stack->setTcpRedirectState(RedirectStateOff);
            redirect.done = true;
        } else {
            stack->setTcpRedirectState(RedirectStateOn);
            error = scout->errorText.empty() ? u"Unknown error" : scout->errorText;
        }
    } else if (succeeded && resolvedPort == 0) {
        resolvedPort = stack->redirectPort;
        ZLOG(sLog, 4, u"TunnelInetStack(0x%x) future TCP connections to %s will be redirected to port %d\n",
             Low32(stack), HostAddrString(host, true), static_cast<int>(InetPortFromNet(resolvedPort)));
    }
    if (succeeded || (direct.done && redirect.done))
        notifyWaiters();
}

void Mapping::notifyWaiters()
{
    ZLOG(sLog, 4, u"RedirectMapping(0x%x)::notifyWaiters - notifying %d waiters\n", Low32(this),
         static_cast<int>(waiters.size()));
    std::vector<TcpEndpoint*> told;
    told.swap(waiters);
    for (TcpEndpoint* e : told) {
        if (resolvedPort != 0)
            e->connectTo(resolvedPort);
        else
            e->fail(error.empty() ? u"Unknown error" : error);
    }
}

void Stack::resolve(TcpEndpoint* e)
{
    if (redirect == RedirectStateOff || e->port == redirectPort) {
        e->connectTo(e->port);
        return;
    }
    const HostAddr host = MakeHostAddr(e->address, e->port);
    auto it = mappings.find(host);
    if (it == mappings.end()) {
        if (redirect == RedirectStateNoInfo)
            setTcpRedirectState(RedirectStateProbing);
        auto* m = ZAMTA_NEW_TAG("RedirectMapping", SystemNew, false) Mapping(this, host);
        mappings[host] = m;
        m->addWaiter(e);
        m->startScouts();
        return;
    }
    Mapping* m = it->second;
    if (m->resolvedPort != 0) {
        e->connectTo(m->resolvedPort);
        return;
    }
    m->addWaiter(e);
    if (m->direct.done && m->redirect.done)
        m->startScouts();
}

void Stack::discardMappings()
{
    mappingsStale = false;
    for (auto& [host, m] : mappings) {
        m->direct.stop();
        m->redirect.stop();
        std::vector<TcpEndpoint*> waiting;
        waiting.swap(m->waiters);
        for (TcpEndpoint* e : waiting)
            e->connectTo(e->port);
        // Freed at the next poll: a scout may be inside its own callback now.
        retiredMappings.push_back(m);
    }
    mappings.clear();
}

void Stack::freeReleased()
{
    for (Mapping* m : retiredMappings)
        delete m;
    retiredMappings.clear();
    for (auto it = tcpEndpoints.begin(); it != tcpEndpoints.end();) {
        if ((*it)->released) {
            delete *it;
            it = tcpEndpoints.erase(it);
        } else {
            ++it;
        }
    }
}

InetTcpSocket* Stack::newTcpSocket()
{
    if (serverMode || redirect == RedirectStateOff) {
        if (mappingsStale)
            discardMappings();
        return inner->newTcpSocket();
    }
    InetTcpSocket* socket = inner->newTcpSocket();
    if (socket == nullptr)
        return nullptr;
    auto* e = ZAMTA_NEW_TAG("TunnelTcpEndpoint", SystemNew, false) TcpEndpoint(this, socket);
    tcpEndpoints.push_back(e);
    return e;
}

// --- The stack -----------------------------------------------------------------------------------

Stack::~Stack()
{
    // Its sockets go with it here, whatever their users hold.
    deleted = false;
    // The children go first: none of them can post another request afterwards.
    for (Stack* child : children)
        delete child;
    children.clear();
    removeEvents();
    removeAllTunnels();
    for (auto& [host, m] : mappings)
        retiredMappings.push_back(m);
    mappings.clear();
    for (TcpEndpoint* e : tcpEndpoints)
        if (!e->released)
            e->deleteMe();
    freeReleased();
    for (Endpoint* e : endpoints) {
        e->real->setReceiveSink(nullptr);
        e->real->deleteMe();
        delete e;
    }
}

// Sockets still in use keep the stack, and their connections stay open, until their users let
// them go; meanwhile it runs no event, tunnels nothing and sends no fact.
void Stack::deleteMe()
{
    // Its own tunnels' connections are no user's.
    if (inUse())
        removeAllTunnels();
    if (!inUse()) {
        delete this;
        return;
    }
    deleted = true;
    removeEvents();
    queue = nullptr;
    env = nullptr;
    tunnelling = false;
}

void Stack::removeEvents()
{
    if (queue == nullptr)
        return;
    queue->removeEvent(factEvent);
    queue->removeEvent(flushEvent);
    if (disableAsked.load())
        queue->removeEvent(disableEvent.load());
    factEvent = EventIdNull;
    flushEvent = EventIdNull;
}

void Stack::setUdpTunneling(bool on)
{
    if (on == tunnelling)
        return;
    ZLOG(sLog, 4, u"TunnelInetStack(0x%x)::setUdpTunneling - %s UDP tunneling\n", Low32(this),
         on ? u"enabling" : u"disabling");
    tunnelling = on;
    if (!on)
        removeTunnels = true;
    if (!on)
        askParentToDisable();
}

// A child stack asks its parent (on the parent's thread, 1 ms later) to stop tunnelling too; one
// request at a time.
void Stack::askParentToDisable()
{
    if (parent == nullptr || parent->queue == nullptr || parent->disableAsked.exchange(true))
        return;
    unsigned id = EventIdNull;
    const double when = parent->now() + 0.001;
    if (parent->queue->addEventThreadSafe(parent, when, GetStringId(u"TunnelInetStackDisable"), &id) == Ok)
        parent->disableEvent.store(id);
    else
        parent->disableAsked.store(false);
}

void Stack::onEvent(unsigned id)
{
    if (id == factEvent) {
        factEvent = EventIdNull;
        sendFact();
    } else if (id == flushEvent) {
        flushEvent = EventIdNull;
        flushHeld();
    } else if (disableAsked.exchange(false)) {
        // The request may run before its poster stored its id: the flag, not the id, tells it.
        disableEvent.store(EventIdNull);
        setUdpTunneling(false);
    }
}

void Stack::sendFact()
{
    PixWobLocatarDirectory* locatars = env != nullptr ? GetWobLocatarDirectory(env) : nullptr;
    PixDataWarehouseFactSender* facts = env != nullptr ? GetDataWarehouseFactSender(env) : nullptr;
    if (locatars == nullptr || facts == nullptr)
        return;
    const u64 doid = locatars->pilotDoid();
    if (doid == 0)
        return;
    const float position[3] = {0, 0, 0};
    PoxHttpQuery* query = NewHttpQuery();
    query->setBoolValue(u"udpOverTcp", tunnelling, true);
    query->setBoolValue(u"tcpRedirect", redirect != RedirectStateOff, true);
    facts->sendRegisteredFact(TunnelingFactType(), doid, position, now(), query);
    query->deleteMe();
}

void Stack::printStatus(PoPrintableTbufChain* out)
{
    if (tunnels.empty()) {
        out->print(u"<p>There are no tunnels at the moment.</p>");
        return;
    }
    out->print(u"<table border=1><tr><th>Remote IP</th><th>Local Port</th><th>Tunnel Addr</th><th>Password</th>"
               u"<th>Datagrams Sent</th><th>Bytes Sent</th><th>Datagrams Received</th><th>Bytes Received</th>"
               u"<th>Age (seconds)</th><th>Last sent (seconds ago)</th><th>Last received (seconds ago)</th>"
               u"<th>Number of connections</th></tr>\n");
    const double t = now();
    for (auto& [host, tunnel] : tunnels) {
        std::u16string remote = u"unknown";
        if (!tunnel->conns.empty() && tunnel->conns[0]->socket != nullptr && tunnel->conns[0]->socket->remoteAddr() != 0)
            remote = InetAddrString(tunnel->conns[0]->socket->remoteAddr());
        const std::u16string hostText = HostAddrString(host, true);
        const std::u16string password = tunnel->hasPassword ? tunnel->password.fingerprint() : u"";
        out->print(u"<tr><td>%s</td><td>%d</td><td>%s</td><td>%s</td><td>%u</td><td>%u</td><td>%u</td><td>%u</td>"
                   u"<td>%.3f</td><td>%.3f</td><td>%.3f</td><td>%d</td></tr>\n",
                   remote.c_str(), static_cast<int>(InetPortFromNet(tunnel->localPort)), hostText.c_str(),
                   password.c_str(), tunnel->datagramsSent, tunnel->bytesSent, tunnel->datagramsReceived,
                   tunnel->bytesReceived, t - tunnel->created, t - tunnel->lastSent, t - tunnel->lastReceived,
                   static_cast<int>(tunnel->conns.size()));
    }
    out->print(u"</table>\n");
}

InetUdpSocket* Stack::newUdpSocket()
{
    InetUdpSocket* real = inner->newUdpSocket();
    if (real == nullptr || !(serverMode || tunnelling))
        return real;
    auto* e = ZAMTA_NEW_TAG("TunnelUdpEndpoint", SystemNew, false) Endpoint(this, real);
    endpoints.push_back(e);
    return e;
}

PiInetStack* Stack::newInetStack()
{
    auto* child = ZAMTA_NEW_TAG("TunnelInetStack", SystemNew, false) Stack();
    child->inner = inner->newInetStack();
    child->parent = this;
    child->env = env;
    child->serverMode = serverMode;
    child->tunnelling = tunnelling;
    children.push_back(child);
    if (started)
        child->start();
    return child;
}

Tunnel* Stack::newClientTunnel(u16 localPort, HostAddr host)
{
    auto* t = ZAMTA_NEW_TAG("UdpOverTcpTunnel", SystemNew, false) Tunnel(this, localPort, host, false);
    tunnels[host] = t;
    ZLOG(sLog, 4, u"TunnelInetStack(0x%x)::newUdpOverTcpTunnel - created new tunnel 0x%x with HostAddr %s\n",
         Low32(this), Low32(t), HostAddrString(host, true));
    return t;
}

void Stack::newTunnel(InetTcpSocket* socket, u16 localPort, const TunnelPassword& password, const std::vector<u8>& data)
{
    for (auto& [host, t] : tunnels)
        if (t->hasPassword && t->password.equals(password)) {
            ZLOG(sLog, 3, u"TunnelInetStack(0x%x)::newTunnel - I already have a tunnel that matches!\n", Low32(this));
            socket->deleteMe();
            return;
        }
    const HostAddr host = MakeHostAddr(MakeInetAddr(127, 1, 0, 0), InetPortToNet(serverCounter++));
    auto* t = ZAMTA_NEW_TAG("UdpOverTcpTunnel", SystemNew, false) Tunnel(this, localPort, host, true);
    t->password = password;
    t->hasPassword = true;
    tunnels[host] = t;
    ZLOG(sLog, 4, u"TunnelInetStack(0x%x)::newUdpOverTcpTunnel - created new tunnel 0x%x with HostAddr %s, password %s\n",
         Low32(this), Low32(t), HostAddrString(host, true), password.fingerprint().c_str());
    addTunnelConn(socket, password, data);
}

void Stack::addTunnelConn(InetTcpSocket* socket, const TunnelPassword& password, const std::vector<u8>& data)
{
    Tunnel* found = nullptr;
    for (auto& [host, t] : tunnels)
        if (t->server && t->hasPassword && t->password.equals(password))
            found = t;
    if (found == nullptr) {
        ZLOG(sLog, 3, u"TunnelInetStack(0x%x)::addTunnelConn - no matching tunnel found!\n", Low32(this));
        socket->deleteMe();
        return;
    }
    ZLOG(sLog, 4, u"TunnelInetStack(0x%x)::addTunnelConn - adding connection to tunnel 0x%x HostAddr %s, password %s\n",
         Low32(this), Low32(found), HostAddrString(found->host, true), password.fingerprint().c_str());
    if (static_cast<int>(found->conns.size()) >= kMaxConnections) {
        socket->deleteMe();
        return;
    }
    Conn* c = ZAMTA_NEW_TAG("UdpOverTcpTunnelConn", SystemNew, false) Conn(found, socket);
    found->conns.push_back(c);
    c->connect();
    if (!data.empty()) {
        c->frames.append(data.data(), data.size());
        noteReceived(found);
    }
}

void Stack::deleteTunnel(Tunnel* t)
{
    tunnels.erase(t->host);
    received.erase(std::remove(received.begin(), received.end(), t), received.end());
    closedList.erase(std::remove(closedList.begin(), closedList.end(), t), closedList.end());
    delete t;
}

void Stack::removeAllTunnels()
{
    while (!tunnels.empty())
        deleteTunnel(tunnels.begin()->second);
}

void Stack::holdSends(Conn* c)
{
    c->held = true;
    heldConns.push_back(c);
    if (!polling && queue != nullptr && flushEvent == EventIdNull)
        flushEvent = queue->addEventWithDelay(this, 0.0);
}

void Stack::releaseHeld(Conn* c)
{
    heldConns.erase(std::remove(heldConns.begin(), heldConns.end(), c), heldConns.end());
    c->flush();
}

void Stack::flushHeld()
{
    // A refusal only logs; a state change the send reports only marks the connection closed.
    std::vector<Conn*> work;
    work.swap(heldConns);
    for (Conn* c : work)
        c->flush();
}

void Stack::poll(double timeout)
{
    flushHeld();
    polling = true;
    pollRound(timeout);
    flushHeld();
    polling = false;
}

void Stack::pollRound(double timeout)
{
    if (removeTunnels) {
        removeTunnels = false;
        removeAllTunnels();
    }
    inner->poll(timeout);
    ++round;
    freeReleased();
    std::vector<Tunnel*> work;
    work.swap(received);
    for (Tunnel* t : work)
        if (tunnels.count(t->host) != 0 && tunnels[t->host] == t)
            t->processReceivedData();
    work.clear();
    work.swap(closedList);
    for (Tunnel* t : work)
        if (tunnels.count(t->host) != 0 && tunnels[t->host] == t)
            t->checkForDeletedConnections();
    if (serverMode && now() - lastIdleCheck >= kIdleCheckSeconds) {
        lastIdleCheck = now();
        std::vector<Tunnel*> idle;
        for (auto& [host, t] : tunnels)
            if (now() - t->lastSent > kIdleSeconds && now() - t->lastReceived > kIdleSeconds)
                idle.push_back(t);
        for (Tunnel* t : idle) {
            ZLOG(sLog, 4,
                 u"TunnelInetStack(0x%x)::checkForTimedOutTunnels - closing tunnel 0x%x HostAddr %s due to inactivity\n",
                 Low32(this), Low32(t), HostAddrString(t->host, true));
            deleteTunnel(t);
        }
    }
    for (auto it = endpoints.begin(); it != endpoints.end();) {
        Endpoint* e = *it;
        if (!e->released) {
            ++it;
            continue;
        }
        // The endpoint's tunnels go with it.
        std::vector<Tunnel*> its;
        for (auto& [host, t] : tunnels)
            if (!t->server && t->localPort == e->real->localPort())
                its.push_back(t);
        for (Tunnel* t : its)
            deleteTunnel(t);
        e->real->setReceiveSink(nullptr);
        e->real->deleteMe();
        delete e;
        it = endpoints.erase(it);
    }
}

}  // namespace

PoxTunnelInetStack* NewTunnelInetStack()
{
    return ZAMTA_NEW_TAG("TunnelInetStack", SystemNew, false) Stack();
}
