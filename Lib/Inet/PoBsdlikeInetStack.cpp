#include "Inet/PoBsdlikeInetStack.h"

#include "Inet/InetAddr.h"
#include "Inet/InetTcpSocket.h"
#include "Inet/InetUdpSocket.h"
#include "Inet/PiBsdlikeInetPlatform.h"
#include "Inet/PoxInetStatsHelper.h"
#include "LogApi/Log.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbufChain.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/Lock.h"
#include "ZamtaCore/OwnerGate.h"

#include <algorithm>
#include <cstdint>
#include <vector>

static LogFacilityHandle sLog(u"Inet");

namespace {

constexpr int MaxStackOpenFiles = 8192;
constexpr int SendPieces = 64;
constexpr int DatagramPieces = 50;
constexpr u32 TcpReceiveBlockSize = 1000;
constexpr u32 UdpReceiveSize = 1472;
// Datagrams asked for per receive call: a socket starts with a few and doubles while calls fill.
constexpr int DatagramBatchStart = 4;
constexpr int DatagramBatchMax = 32;
constexpr double SlowSinkSeconds = 0.015;
// A read that fills its first block goes on with this many blocks of this size per receive call.
constexpr u32 LargeReceiveBlockSize = 16384;
constexpr int ReceiveBatchMax = 4;
// Ready descriptors taken per wait, and sockets visited per poll without walking the list.
constexpr int ReadyCapacity = 512;
constexpr int VisitCapacity = 512;

// Readiness keys: the object's address with its kind in the low bits.
enum WatchKind : uintptr_t
{
    WatchTcp = 0,
    WatchUdp = 1,
    WatchListen = 2,
    WatchKindMask = 3,
};

void* WatchKey(void* object, WatchKind kind)
{
    return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(object) | kind);
}

// What a descriptor watched for `watched` is ready for, as select's three sets see it: a
// stream's end or error counts as readable and writable.
u32 ReadyFor(u32 watched, u32 events)
{
    u32 ready = 0;
    if ((watched & OsPollIn) != 0 && (events & (OsPollIn | OsPollHup | OsPollErr)) != 0)
        ready |= OsPollIn;
    if ((watched & OsPollOut) != 0 && (events & (OsPollOut | OsPollHup | OsPollErr)) != 0)
        ready |= OsPollOut;
    if ((watched & OsPollPri) != 0 && (events & (OsPollPri | OsPollErr)) != 0)
        ready |= OsPollPri;
    return ready;
}

int FlagCount(u32 ready)
{
    return ((ready & OsPollIn) != 0) + ((ready & OsPollOut) != 0) + ((ready & OsPollPri) != 0);
}

enum SocketMode
{
    ModeNone = 0,
    ModeConnect = 1,
    ModeAccept = 2,
};

// What changed on a socket since the stack last prepared it.
enum SocketChange : u8
{
    ChangeNone = 0,
    // Only what its descriptor is watched for.
    ChangeWatch = 1,
    // Its state or wishes: reported, destroyed when deleted, recounted as an acceptor.
    ChangeFull = 2,
};

enum SocketFlag : u32
{
    FlagOpenWanted = 1u << 0,
    FlagNoDelay = 1u << 1,
    FlagHoldSends = 1u << 2,
    FlagDeleted = 1u << 3,
    FlagWantsWrite = 1u << 4,
    FlagUnreported = 1u << 5,
};

Lock* PartlySentLock()
{
    static Lock* lock = ZAMTA_NEW_TAG("Lock", SystemNew, true) Lock(u"partlySent lock");
    return lock;
}

// Sends through one platform are made one at a time, as under one process-wide lock, without a
// locked instruction on the thread that first made a stack over it (OwnerGate); other threads go
// through the send lock.
struct SendGate
{
    const PiBsdlikeInetPlatform* platform = nullptr;
    OwnerGate gate;
    // Stacks over the platform; the gate goes with the last one.
    int users = 0;
    SendGate* next = nullptr;
};

Lock* SendGatesLock()
{
    static Lock* lock = ZAMTA_NEW_TAG("Lock", SystemNew, true) Lock(u"send gates lock");
    return lock;
}

SendGate* gSendGates = nullptr;

SendGate* AcquireSendGate(const PiBsdlikeInetPlatform* platform)
{
    if (platform == nullptr)
        return nullptr;
    LockHolder hold(SendGatesLock());
    SendGate* g = gSendGates;
    while (g != nullptr && g->platform != platform)
        g = g->next;
    if (g == nullptr) {
        g = ZAMTA_NEW_TAG("InetSendGate", SystemNew, false) SendGate;
        g->platform = platform;
        g->next = gSendGates;
        gSendGates = g;
    }
    ++g->users;
    return g;
}

void ReleaseSendGate(SendGate* gate)
{
    if (gate == nullptr)
        return;
    LockHolder hold(SendGatesLock());
    if (--gate->users > 0)
        return;
    for (SendGate** link = &gSendGates; *link != nullptr; link = &(*link)->next)
        if (*link == gate) {
            *link = gate->next;
            break;
        }
    delete gate;
}

// The platform's send of fd's pieces, made while no other thread sends through the platform.
int GatedSend(SendGate* gate, PiBsdlikeInetPlatform* platform, int fd, const Iovec* pieces, int count)
{
    if (gate != nullptr && gate->gate.ownedByThisThread() && gate->gate.ownerTryEnter()) {
        const int sent = platform->send(fd, pieces, count);
        gate->gate.ownerLeave();
        return sent;
    }
    LockHolder hold(PartlySentLock());
    if (gate == nullptr)
        return platform->send(fd, pieces, count);
    gate->gate.enterLocked();
    const int sent = platform->send(fd, pieces, count);
    gate->gate.leaveLocked();
    return sent;
}

// Exclusion over a stack's sockets, their send queues and its lists of changed sockets. The
// stack belongs to the thread that made it, which enters without a locked instruction; another
// thread (one that sends on a socket, for instance) holds the stack's lock and waits until the
// owner is out. The owner is inside for each call on the stack or a socket and for a whole poll
// but its wait.
struct StackGate : OwnerLockGate
{
    StackGate() : OwnerLockGate(u"inet stack lock") {}
};

// Inside the gate for the scope's length; leave and enter step out for a while.
class StackScope
{
public:
    explicit StackScope(StackGate* gate) : gate_(gate) { gate_->enter(); }
    ~StackScope() { gate_->leave(); }
    StackScope(const StackScope&) = delete;
    StackScope& operator=(const StackScope&) = delete;
    void leave() { gate_->leave(); }
    void enter() { gate_->enter(); }

private:
    StackGate* gate_;
};

double Now()
{
    return PlatformDefaultTimeClock()->time();
}

int HostPort(u16 netPort)
{
    return static_cast<int>(InetPortFromNet(netPort));
}

class TcpSocket;

struct ListenInfo
{
    u16 port = 0;
    int fd = -1;
    int users = 0;
    ListenInfo* next = nullptr;
    // Sockets waiting to accept on it in the last preparation; what it is watched for and ready
    // for in this poll.
    int waiting = 0;
    u32 watchEvents = 0;
    u32 readyEvents = 0;
    // Those sockets, linked through their accept links.
    TcpSocket* acceptors = nullptr;
};

class BsdlikeInetStack;

class TcpSocket final : public InetTcpSocket, public PiInetSocket, public PiTbufSink
{
public:
    TcpSocket(BsdlikeInetStack* stack, StackGate* gate) : stack_(stack), gate_(gate) {}

    // InetTcpSocket
    u16 localPort() override { return localPort_; }
    u32 localAddr() override;
    void acceptOnPort(u16 port) override;
    void setNoDelay(bool on) override;
    int inputPending() override;
    u32 remoteAddr() override { return remoteAddr_; }
    u16 remotePort() override { return remotePort_; }
    void setRemoteAddr(u32 address) override
    {
        StackScope inside(gate_);
        touch();
        mode_ = ModeConnect;
        remoteAddr_ = address;
        updateState();
    }
    void setRemotePort(u16 port) override
    {
        StackScope inside(gate_);
        touch();
        mode_ = ModeConnect;
        remotePort_ = port;
        updateState();
    }
    PiInetSocket* inetSocket() override { return this; }
    void deleteMe() override
    {
        StackScope inside(gate_);
        touch();
        receiveSink_ = nullptr;
        flags_ |= FlagDeleted;
        state_ = InetTcpStateDeleted;
    }

    // PiInetSocket
    void setOpen(bool open) override
    {
        StackScope inside(gate_);
        if (open == has(FlagOpenWanted))
            return;
        touch();
        set(FlagOpenWanted, open);
        updateState();
    }
    int state() override { return state_; }
    const WChar* errorText() override { return hasErrorText_ ? errorText_ : nullptr; }
    void setUser(PiInetTcpSocketUser* user) override { user_ = user; }
    InetTcpSocket* tcpSocket() override { return this; }
    void setReceiveSink(PiTbufSink* sink) override { receiveSink_ = sink; }
    void setHoldSends(bool hold) override
    {
        StackScope inside(gate_);
        touch();
        set(FlagHoldSends, hold);
        if (!hold && sendChain_ != nullptr && state_ == InetTcpStateOpen)
            sendQueued(false);
    }
    Name name() override;
    PiTbufSink* tbufSink() override { return this; }

    // PiTbufSink
    // From any thread: the queue and the send are made inside the stack's gate.
    bool doTbuf(PoTbuf* tbuf) override
    {
        StackScope inside(gate_);
        if (!has(FlagOpenWanted) || state_ != InetTcpStateOpen)
            return false;
        TbufChainAppend(&sendChain_, MakeTbufChain(tbuf));
        if (!has(FlagHoldSends))
            sendQueued(false);
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener* listener) override { sendListener_ = listener; }

    // Used by the stack.
    bool has(u32 flag) const { return (flags_ & flag) != 0; }
    void set(u32 flag, bool on) { flags_ = on ? (flags_ | flag) : (flags_ & ~flag); }
    void setState(int state, const WChar* text);
    void updateState();
    void report();
    void sendQueued(bool causedByWritable);
    void readAll();
    void offerReceived();
    void destroy();
    // Lists the socket for the stack's next preparation: reported, recounted and watched again
    // (destroyed when deleted) before the next wait.
    void touch();
    // Only what this socket's descriptor is watched for may have changed: the stack brings that
    // up to date before its next wait without going through its other sockets.
    void touchWatch();
    // Watches the descriptor for what the state asks (nothing when deleted or without one).
    void syncWatch();
    // Stops watching and closes the descriptor.
    void closeFd();
    void visit();

    BsdlikeInetStack* stack_;
    StackGate* gate_;
    TcpSocket* next_ = nullptr;
    TcpSocket* prev_ = nullptr;
    // Creation order: the list holds the newest first.
    u64 seq_ = 0;
    int watchedFd_ = -1;
    u32 watchEvents_ = 0;
    u32 readyEvents_ = 0;
    u64 visitRound_ = 0;
    // On the stack's list of changed sockets (what changed), or taken from it by a preparation
    // that has not reached it yet.
    u8 change_ = ChangeNone;
    bool inBatch_ = false;
    TcpSocket* changeNext_ = nullptr;
    TcpSocket* changePrev_ = nullptr;
    // The listener this socket was counted as waiting on when last prepared, and its links in
    // that listener's acceptors.
    ListenInfo* countedIn_ = nullptr;
    TcpSocket* acceptNext_ = nullptr;
    TcpSocket* acceptPrev_ = nullptr;
    // On the stack's list of sockets whose received data waits for their sink.
    bool pendingListed_ = false;
    TcpSocket* pendingNext_ = nullptr;
    PiInetTcpSocketUser* user_ = nullptr;
    PiTbufSinkListener* sendListener_ = nullptr;
    PiTbufSink* receiveSink_ = nullptr;
    u16 localPort_ = 0;
    u16 remotePort_ = 0;
    u32 remoteAddr_ = 0;
    int mode_ = ModeNone;
    u32 flags_ = FlagNoDelay;
    int fd_ = -1;
    int state_ = InetTcpStateClosed;
    bool hasErrorText_ = false;
    WChar errorText_[Name::Capacity] = {};
    PoTbufChain* sendChain_ = nullptr;
    PoTbufChain* receiveChain_ = nullptr;
    u32 receiveBlockSize_ = TcpReceiveBlockSize;
    ListenInfo* listenInfo_ = nullptr;
};

struct UdpDatagram
{
    PoTbuf* tbuf;
    u32 address;
    u16 port;
    UdpDatagram* next;
};

class UdpSocket final : public InetUdpSocket, public PiInetUdpSocket
{
public:
    UdpSocket(BsdlikeInetStack* stack, StackGate* gate, int fd) : stack_(stack), gate_(gate), fd_(fd) {}

    bool bind(u32 address, u16 port) override;
    u32 localAddr() override;
    u16 localPort() override;
    PiInetUdpSocket* udpSocket() override { return this; }
    void setReceiveSink(PiUdpDatagramSink* sink) override { receiveSink_ = sink; }
    void deleteMe() override;

    Name name() override
    {
        Name n;
        if (receiveSink_ != nullptr)
            n.sprintf(u"InetUdpSocket(%s)", receiveSink_->name().text());
        else
            n.sprintf(u"InetUdpSocket(%s)", u"unset");
        return n;
    }
    void sendDatagram(PoTbuf* tbuf, u32 address, u16 port) override;
    void sendDatagrams(PoTbuf* const* tbufs, int count, u32 address, u16 port) override;

    void queue(PoTbuf* tbuf, u32 address, u16 port)
    {
        UdpDatagram* d = freeRecords_;
        if (d != nullptr) {
            freeRecords_ = d->next;
            *d = UdpDatagram{tbuf, address, port, nullptr};
        } else {
            d = ZAMTA_NEW_TAG("InetUdpDatagram", SystemNew, false) UdpDatagram{tbuf, address, port, nullptr};
        }
        if (tail_ != nullptr)
            tail_->next = d;
        else
            head_ = d;
        tail_ = d;
    }
    UdpDatagram* pop()
    {
        UdpDatagram* d = head_;
        head_ = d->next;
        if (head_ == nullptr)
            tail_ = nullptr;
        return d;
    }
    // A delivered datagram's record, kept for the next one.
    void recycle(UdpDatagram* d)
    {
        d->tbuf = nullptr;
        d->next = freeRecords_;
        freeRecords_ = d;
    }
    void freeQueue()
    {
        while (head_ != nullptr) {
            UdpDatagram* d = pop();
            d->tbuf->deleteMe(TBUF_HERE);
            recycle(d);
        }
    }
    // Receives what waits on the descriptor into buffers on the queue, a batch per call.
    void receive();
    void destroy();

    BsdlikeInetStack* stack_;
    StackGate* gate_;
    int fd_;
    PiUdpDatagramSink* receiveSink_ = nullptr;
    u32 receiveSize_ = UdpReceiveSize;
    bool deleted_ = false;
    UdpDatagram* head_ = nullptr;
    UdpDatagram* tail_ = nullptr;
    UdpSocket* next_ = nullptr;
    u32 watchEvents_ = 0;
    u32 readyEvents_ = 0;
    // Empty blocks for the next receive call, kept between polls; how many a call asks for.
    PiTbufBlock* spare_[DatagramBatchMax] = {};
    int spareCount_ = 0;
    int batch_ = DatagramBatchStart;
    UdpDatagram* freeRecords_ = nullptr;
};

// The order of the socket list and of every walk that stands for it: the latest made first.
bool NewestFirst(const TcpSocket* a, const TcpSocket* b)
{
    return a->seq_ > b->seq_;
}

// Puts s first in the doubly linked list at *head whose links are the members prev and next.
template <typename T>
void PushFront(T** head, T* s, T* T::* prev, T* T::* next)
{
    s->*prev = nullptr;
    s->*next = *head;
    if (*head != nullptr)
        (*head)->*prev = s;
    *head = s;
}

// Takes s out of such a list.
template <typename T>
void Unlink(T** head, T* s, T* T::* prev, T* T::* next)
{
    if (s->*prev != nullptr)
        (s->*prev)->*next = s->*next;
    else
        *head = s->*next;
    if (s->*next != nullptr)
        (s->*next)->*prev = s->*prev;
    s->*next = nullptr;
    s->*prev = nullptr;
}

class BsdlikeInetStack final : public PoBsdlikeInetStack, public PiInetStack
{
public:
    explicit BsdlikeInetStack(PiBsdlikeInetPlatform* platform, bool ownsPlatform)
        : platform_(platform), ownsPlatform_(ownsPlatform), stats_(NewInetStatsHelper()),
          sendGate_(AcquireSendGate(platform))
    {
        maxOpenFiles_ = platform_->maxOpenFiles();
        if (maxOpenFiles_ > MaxStackOpenFiles)
            maxOpenFiles_ = MaxStackOpenFiles;
        ZLOG(sLog, 4, u"BsdlikeInetStack::BsdlikeInetStack: max open files is %d\n", maxOpenFiles_);
        windowStart_ = Now();
    }

    // PoBsdlikeInetStack
    PiInetStack* inetStack() override { return this; }
    void setPlatform(PiBsdlikeInetPlatform* platform) override
    {
        // Descriptors are watched again through the new platform's readiness set.
        dropReadiness();
        if (ownsPlatform_ && platform_ != nullptr && platform_ != platform)
            platform_->deleteMe();
        ownsPlatform_ = false;
        SendGate* gate = AcquireSendGate(platform);
        ReleaseSendGate(sendGate_);
        sendGate_ = gate;
        platform_ = platform;
    }
    void deleteMe() override;

    // PiInetStack
    Name hostName() override { return platform_->hostName(); }
    u32 hostInetAddr() override { return platform_->hostInetAddr(); }
    InetTcpSocket* newTcpSocket() override
    {
        StackScope inside(&gate_);
        TcpSocket* s = ZAMTA_NEW_TAG("InetTcpSocket", SystemNew, false) TcpSocket(this, &gate_);
        s->seq_ = ++nextSeq_;
        PushFront(&tcpSockets_, s, &TcpSocket::prev_, &TcpSocket::next_);
        listChange(s, ChangeFull);
        return s;
    }
    InetUdpSocket* newUdpSocket() override
    {
        StackScope inside(&gate_);
        UdpSocket* s = ZAMTA_NEW_TAG("InetUdpSocket", SystemNew, false) UdpSocket(this, &gate_, platform_->newUdpSocket());
        udpChanged_ = true;
        s->next_ = udpSockets_;
        udpSockets_ = s;
        return s;
    }
    u32 listen(u32 address, u16 port, int backlog) override;
    void poll() override { poll(0.0); }
    void poll(double seconds) override;
    PiInetStack* newInetStack() override
    {
        BsdlikeInetStack* s =
            ZAMTA_NEW_TAG("BsdlikeInetStack", SystemNew, false) BsdlikeInetStack(platform_->newPlatform(), true);
        return s;
    }
    PiInetStats* stats() override { return stats_->stats(); }
    int waitDescriptor() override
    {
        PiInetReadiness* r = readiness();
        return r != nullptr ? r->descriptor() : -1;
    }

    ListenInfo* findListenInfo(u16 port)
    {
        for (ListenInfo* l = listenInfos_; l != nullptr; l = l->next)
            if (l->port == port)
                return l;
        return nullptr;
    }

    PiBsdlikeInetPlatform* platform_;
    bool ownsPlatform_;
    PoxInetStatsHelper* stats_;
    SendGate* sendGate_;
    StackGate gate_;
    int maxOpenFiles_ = 0;
    ListenInfo* listenInfos_ = nullptr;
    TcpSocket* tcpSockets_ = nullptr;
    UdpSocket* udpSockets_ = nullptr;
    double selectSeconds_ = 0.0;
    int selectCalls_ = 0;
    int selectReady_ = 0;
    double windowStart_ = 0.0;
    // Whether windowStart_ begins the current window (not while the accounting's log is off).
    bool windowOpen_ = true;
    bool inPoll_ = false;
    // Every descriptor is to be watched again (a new readiness set).
    bool prepareAll_ = true;
    // A datagram socket was made or deleted; a listener was opened.
    bool udpChanged_ = false;
    bool listenersChanged_ = false;
    u64 nextSeq_ = 0;
    u64 round_ = 0;
    // Descriptors watched, in all.
    int watched_ = 0;
    PiInetReadiness* readiness_ = nullptr;
    bool readinessFailed_ = false;
    TcpSocket* pending_ = nullptr;
    // Sockets changed since their last preparation, the latest listed first; how many full
    // changes were listed so far (a preparation notices those its callbacks make).
    TcpSocket* changed_ = nullptr;
    u64 fullChanges_ = 0;
    // Sockets listed with a full change.
    int fullListed_ = 0;
    // Storage for a preparation's sockets, kept for the next one.
    std::vector<TcpSocket*> spareBatch_;

    PiInetReadiness* readiness()
    {
        if (readiness_ == nullptr && !readinessFailed_) {
            readiness_ = platform_->newReadiness();
            readinessFailed_ = readiness_ == nullptr;
        }
        return readiness_;
    }
    // Changes what fd is watched for; *have holds what it was watched for.
    void watch(int fd, u32* have, u32 want, void* key)
    {
        if (*have == want)
            return;
        PiInetReadiness* r = readiness();
        if (r == nullptr || r->watch(fd, *have, want, key) != 0) {
            if (want != 0)
                return;
        }
        watched_ += (want != 0) - (*have != 0);
        *have = want;
    }
    void addPending(TcpSocket* s)
    {
        if (s->pendingListed_)
            return;
        s->pendingListed_ = true;
        s->pendingNext_ = pending_;
        pending_ = s;
    }
    void removePending(TcpSocket* s)
    {
        if (!s->pendingListed_)
            return;
        for (TcpSocket** link = &pending_; *link != nullptr; link = &(*link)->pendingNext_)
            if (*link == s) {
                *link = s->pendingNext_;
                break;
            }
        s->pendingListed_ = false;
    }
    void closeListener(ListenInfo* info)
    {
        watch(info->fd, &info->watchEvents, 0, nullptr);
        platform_->close(info->fd);
        info->fd = -1;
    }
    void dropReadiness()
    {
        if (readiness_ != nullptr)
            readiness_->deleteMe();
        readiness_ = nullptr;
        readinessFailed_ = false;
        watched_ = 0;
        for (TcpSocket* s = tcpSockets_; s != nullptr; s = s->next_)
            s->watchEvents_ = 0;
        for (UdpSocket* u = udpSockets_; u != nullptr; u = u->next_)
            u->watchEvents_ = 0;
        for (ListenInfo* l = listenInfos_; l != nullptr; l = l->next)
            l->watchEvents = 0;
        prepareAll_ = true;
    }
    bool changesWaiting() const
    {
        return prepareAll_ || udpChanged_ || listenersChanged_ || changed_ != nullptr;
    }
    // Whether the next preparation does more than watch descriptors (callbacks may run).
    bool fullChangesWaiting() const { return prepareAll_ || udpChanged_ || listenersChanged_ || fullListed_ > 0; }
    void listChange(TcpSocket* s, SocketChange change)
    {
        if (change == ChangeFull) {
            ++fullChanges_;
            if (s->change_ != ChangeFull)
                ++fullListed_;
        }
        if (s->change_ != ChangeNone) {
            if (change > s->change_)
                s->change_ = change;
            return;
        }
        s->change_ = change;
        PushFront(&changed_, s, &TcpSocket::changePrev_, &TcpSocket::changeNext_);
    }
    void unlistChange(TcpSocket* s)
    {
        if (s->change_ == ChangeNone)
            return;
        if (s->change_ == ChangeFull)
            --fullListed_;
        Unlink(&changed_, s, &TcpSocket::changePrev_, &TcpSocket::changeNext_);
        s->change_ = ChangeNone;
    }
    // Whether a socket created before seq is listed with a full change.
    bool fullChangeListedBefore(u64 seq) const
    {
        for (const TcpSocket* c = changed_; c != nullptr; c = c->changeNext_)
            if (c->change_ == ChangeFull && c->seq_ < seq)
                return true;
        return false;
    }
    void unlinkTcp(TcpSocket* s) { Unlink(&tcpSockets_, s, &TcpSocket::prev_, &TcpSocket::next_); }
    // Counts the socket on the listener it waits to accept on, if any.
    void recount(TcpSocket* s);

private:
    ~BsdlikeInetStack() = default;
    // Adds a wait from start to now that found ready descriptors; logs each window's figures.
    void account(double start, double now, int ready);
    // Brings what changed up to date.
    void prepare(bool nested);
    // Reports, destroys (unless nested), recounts and watches the sockets of batch, newest first,
    // taking along those that its callbacks change and that a walk of every socket would still
    // have reached.
    void prepareSockets(std::vector<TcpSocket*>& batch, bool nested);
    void prunePending();
    void receiveDatagrams();
};

// --- TCP socket ---------------------------------------------------------------------------------

Name TcpSocket::name()
{
    Name n;
    Name sinkName;
    if (receiveSink_ != nullptr)
        sinkName = receiveSink_->name();
    else
        sinkName.sprintf(u"%s", u"unset");
    // The address text lives in a per-thread buffer: copy it first.
    Name address(InetAddrString(remoteAddr_));
    n.sprintf(u"%s <%d,%d-to-%s:%d>", sinkName.text(), fd_, HostPort(localPort_), address.text(),
              HostPort(remotePort_));
    return n;
}

void TcpSocket::touch()
{
    stack_->listChange(this, ChangeFull);
}

void TcpSocket::touchWatch()
{
    stack_->listChange(this, ChangeWatch);
}

void TcpSocket::syncWatch()
{
    u32 want = 0;
    if (!has(FlagDeleted) && fd_ >= 0) {
        if (state_ == InetTcpStateOpening && mode_ == ModeConnect)
            want = OsPollOut | OsPollPri;
        else if (state_ == InetTcpStateOpen)
            want = (receiveChain_ == nullptr ? u32{OsPollIn} : 0u) | (has(FlagWantsWrite) ? u32{OsPollOut} : 0u);
    }
    if (watchedFd_ != fd_ && watchEvents_ != 0)
        stack_->watch(watchedFd_, &watchEvents_, 0, nullptr);
    watchedFd_ = fd_;
    stack_->watch(fd_, &watchEvents_, want, WatchKey(this, WatchTcp));
}

void TcpSocket::closeFd()
{
    if (watchEvents_ != 0)
        stack_->watch(watchedFd_, &watchEvents_, 0, nullptr);
    stack_->platform_->close(fd_);
    fd_ = -1;
}

void TcpSocket::acceptOnPort(u16 port)
{
    StackScope inside(gate_);
    touch();
    mode_ = ModeAccept;
    localPort_ = port;
    if (listenInfo_ != nullptr)
        --listenInfo_->users;
    listenInfo_ = stack_->findListenInfo(port);
    if (listenInfo_ != nullptr)
        ++listenInfo_->users;
    else
        ZLOG(sLog, 3, u"InetTcpSocket::acceptOnPort: no listening socket on port %d\n", HostPort(port));
    updateState();
}

void TcpSocket::setNoDelay(bool on)
{
    StackScope inside(gate_);
    set(FlagNoDelay, on);
    if (fd_ >= 0)
        stack_->platform_->setNoDelay(fd_, on);
}

int TcpSocket::inputPending()
{
    return fd_ >= 0 ? stack_->platform_->inputPending(fd_) : 0;
}

void TcpSocket::setState(int state, const WChar* text)
{
    touch();
    PiBsdlikeInetPlatform* platform = stack_->platform_;
    if (state == InetTcpStateFailed && text == nullptr)
        text = platform->errorText(platform->lastError());
    if (text != nullptr) {
        ZLOG(sLog, 5, u"InetTcpSocket::setState from %d to %d, with error %s\n", state_, state, text);
        SnprintfU(errorText_, Name::Capacity, u"%s", text);
        hasErrorText_ = true;
    }
    if (state_ == InetTcpStateOpen && state != InetTcpStateOpen) {
        TbufChainDelete(receiveChain_, TBUF_HERE);
        receiveChain_ = nullptr;
    }
    if (state == InetTcpStateClosed || state == InetTcpStateFailed) {
        TbufChainDelete(sendChain_, TBUF_HERE);
        sendChain_ = nullptr;
        set(FlagOpenWanted, false);
        if (fd_ >= 0) {
            if (state == InetTcpStateClosed)
                ZLOG(sLog, 4, u"InetTcpSocket::setState closed connection on port %d fd %d from %s:%d\n",
                     HostPort(localPort_), fd_, InetAddrString(remoteAddr_), HostPort(remotePort_));
            closeFd();
        }
    }
    state_ = state;
    set(FlagUnreported, true);
}

void TcpSocket::updateState()
{
    if (has(FlagDeleted))
        return;
    bool wanted = has(FlagOpenWanted);
    if (mode_ == ModeConnect)
        wanted = wanted && remoteAddr_ != 0 && remotePort_ != 0;
    else if (mode_ == ModeAccept)
        wanted = wanted && localPort_ != 0;
    else
        wanted = false;

    PiBsdlikeInetPlatform* platform = stack_->platform_;
    if ((state_ == InetTcpStateClosed || state_ == InetTcpStateFailed) && wanted) {
        set(FlagWantsWrite, true);
        if (mode_ == ModeConnect) {
            fd_ = platform->newTcpSocket();
            if (fd_ < 0) {
                setState(InetTcpStateFailed, nullptr);
                return;
            }
            platform->setNoDelay(fd_, has(FlagNoDelay));
            if (platform->connect(fd_, remoteAddr_, remotePort_) == 0) {
                setState(InetTcpStateOpen, nullptr);
            } else {
                const int err = platform->lastError();
                if (platform->genericResult(err) != InetResultWouldBlock)
                    setState(InetTcpStateFailed, platform->errorText(err));
                else
                    setState(InetTcpStateOpening, nullptr);
            }
        } else {
            setState(InetTcpStateOpening, nullptr);
        }
    } else if ((state_ == InetTcpStateOpening || state_ == InetTcpStateOpen) && !wanted && sendChain_ == nullptr) {
        setState(InetTcpStateClosed, nullptr);
    }
}

void TcpSocket::report()
{
    if (!has(FlagUnreported) || has(FlagDeleted))
        return;
    set(FlagUnreported, false);
    if (user_ != nullptr)
        user_->onTcpSocketState(this, state_);
}

void TcpSocket::sendQueued(bool causedByWritable)
{
    // Of what the descriptor is watched for, a send changes only the wish to write (set here;
    // cleared by the poll that finds the descriptor writable).
    PiBsdlikeInetPlatform* platform = stack_->platform_;
    while (sendChain_ != nullptr && fd_ >= 0) {
        Iovec pieces[SendPieces];
        const int count = sendChain_->getChainIovec(0, pieces, SendPieces, false);
        u64 bytes = 0;
        for (int i = 0; i < count; ++i)
            bytes += pieces[i].length;
        if (bytes == 0 && sendChain_->chainLength() == 0) {
            // Nothing but empty buffers: drop them.
            sendChain_->deleteMe(TBUF_HERE);
            sendChain_ = nullptr;
            break;
        }
        const int sent = GatedSend(stack_->sendGate_, platform, fd_, pieces, count);
        if (sent > 0) {
            stack_->stats_->countTcpOut(static_cast<u32>(sent));
            sendChain_ = sendChain_->deleteBytesAtFront(static_cast<u32>(sent), TBUF_HERE);
            continue;
        }
        if (sent == 0) {
            // Nothing taken: try again when the descriptor is writable.
            set(FlagWantsWrite, true);
            touchWatch();
            break;
        }
        const int result = platform->genericResult(platform->lastError());
        if (result == InetResultWouldBlock) {
            set(FlagWantsWrite, true);
            touchWatch();
        } else if (result == InetResultConnectionLost || result == InetResultInvalid) {
            ZLOG(sLog, 5, u"Connection has gone dead\n");
        } else if (const WChar* resultName = InetResultName(result)) {
            ZLOG(sLog, 3, u"Unexpected InetResult returned from genericResult(err): %s\n", resultName);
        } else {
            ZLOG(sLog, 3, u"Unexpected InetResult returned from genericResult(err): %d\n", result);
        }
        break;
    }
    if (state_ == InetTcpStateOpen && sendChain_ == nullptr) {
        if (has(FlagOpenWanted)) {
            if (causedByWritable && sendListener_ != nullptr)
                sendListener_->tbufSinkReady(this);
        } else {
            updateState();
        }
    }
}

void TcpSocket::readAll()
{
    // One buffer per block. A message that fits the receive block size arrives as before, in one
    // block; more data is read into larger blocks, several per receive call.
    PiBsdlikeInetPlatform* platform = stack_->platform_;
    bool readSome = false;
    PoTbuf* first = nullptr;
    PoTbuf* last = nullptr;
    u32 blockSize = receiveBlockSize_;
    int batch = 1;
    while (!has(FlagDeleted) && fd_ >= 0) {
        PiTbufBlock* blocks[ReceiveBatchMax];
        Iovec pieces[ReceiveBatchMax];
        for (int i = 0; i < batch; ++i) {
            blocks[i] = NewTbufBlock(blockSize, TBUF_HERE);
            pieces[i] = Iovec{blocks[i]->rwData(), blockSize};
        }
        const int n = batch == 1 ? platform->recv(fd_, pieces[0].data, static_cast<int>(blockSize))
                                 : platform->recvPieces(fd_, pieces, batch);
        int used = 0;
        if (n > 0) {
            stack_->stats_->countTcpIn(static_cast<u32>(n));
            u32 left = static_cast<u32>(n);
            for (; used < batch && left > 0; ++used) {
                const u32 length = left < blockSize ? left : blockSize;
                blocks[used]->setLength(length);
                left -= length;
                PoTbuf* tbuf = NewTbuf();
                tbuf->addTail(blocks[used]);
                if (last != nullptr)
                    last->setNext(tbuf);
                else
                    first = tbuf;
                last = tbuf;
            }
            readSome = true;
        }
        for (int i = used; i < batch; ++i)
            blocks[i]->release(TBUF_HERE);
        if (n > 0) {
            // A call that did not fill every block has emptied the socket for now.
            if (static_cast<u32>(n) < static_cast<u32>(batch) * blockSize)
                break;
            blockSize = LargeReceiveBlockSize;
            batch = ReceiveBatchMax;
            continue;
        }
        if (n == 0) {
            if (!readSome)
                setState(InetTcpStateClosed, nullptr);
        } else {
            const int err = platform->lastError();
            if (!(readSome && platform->genericResult(err) == InetResultWouldBlock))
                setState(InetTcpStateFailed, platform->errorText(err));
        }
        break;
    }
    if (first != nullptr) {
        if (state_ == InetTcpStateOpen)
            TbufChainAppend(&receiveChain_, PoTbufChain::fromTbuf(first));
        else
            TbufChainDelete(PoTbufChain::fromTbuf(first), TBUF_HERE);
    }
}

void TcpSocket::offerReceived()
{
    while (receiveChain_ != nullptr && receiveSink_ != nullptr && !has(FlagDeleted) &&
           state_ == InetTcpStateOpen) {
        PoTbuf* tbuf = receiveChain_->head();
        receiveChain_ = receiveChain_->rest();
        tbuf->setNext(nullptr);
        PiTbufSink* sink = receiveSink_;
        // Slow sinks are timed while their log line is on.
        const bool timed = sLog.enabled(3);
        const double start = timed ? Now() : 0.0;
        const bool taken = sink->doTbuf(tbuf);
        if (timed) {
            const double spent = Now() - start;
            if (spent > SlowSinkSeconds)
                ZLOG(sLog, 3, u"bsdlikeInetStack::poll() took %4.5lf seconds to call doTbuf for receiveSink %s\n",
                     spent, name().text());
        }
        if (!taken) {
            // Back to the head, unless the socket has left the open state meanwhile.
            if (state_ != InetTcpStateOpen)
                tbuf->deleteMe(TBUF_HERE);
            else if (receiveChain_ != nullptr)
                receiveChain_ = receiveChain_->insert(tbuf);
            else
                receiveChain_ = MakeTbufChain(tbuf);
            break;
        }
    }
}
void TcpSocket::destroy()
{
    stack_->removePending(this);
    stack_->unlistChange(this);
    if (countedIn_ != nullptr) {
        --countedIn_->waiting;
        Unlink(&countedIn_->acceptors, this, &TcpSocket::acceptPrev_, &TcpSocket::acceptNext_);
    }
    TbufChainDelete(sendChain_, TBUF_HERE);
    TbufChainDelete(receiveChain_, TBUF_HERE);
    if (fd_ >= 0)
        closeFd();
    if (listenInfo_ != nullptr)
        --listenInfo_->users;
    delete this;
}

// --- UDP socket ---------------------------------------------------------------------------------

bool UdpSocket::bind(u32 address, u16 port)
{
    return fd_ < 0 || stack_->platform_->bind(fd_, address, port) != 0;
}

u32 UdpSocket::localAddr()
{
    u32 address = 0;
    u16 port = 0;
    if (fd_ < 0 || stack_->platform_->getsockname(fd_, &address, &port) != 0)
        return 0;
    return address;
}

u32 TcpSocket::localAddr()
{
    u32 address = 0;
    u16 port = 0;
    if (fd_ < 0 || stack_->platform_->getsockname(fd_, &address, &port) != 0)
        return 0;
    return address;
}

u16 UdpSocket::localPort()
{
    u32 address = 0;
    u16 port = 0;
    if (fd_ < 0 || stack_->platform_->getsockname(fd_, &address, &port) != 0)
        return 0;
    return port;
}

void UdpSocket::sendDatagram(PoTbuf* tbuf, u32 address, u16 port)
{
    StackScope inside(gate_);
    Iovec pieces[DatagramPieces];
    const int count = tbuf->getIovec(0, pieces, DatagramPieces, false);
    const int sent = fd_ >= 0 ? stack_->platform_->sendto(fd_, pieces, count, address, port) : -1;
    if (sent > 0)
        stack_->stats_->countUdpOut(static_cast<u32>(sent));
    tbuf->deleteMe(TBUF_HERE);
}

void UdpSocket::sendDatagrams(PoTbuf* const* tbufs, int count, u32 address, u16 port)
{
    StackScope inside(gate_);
    constexpr int Batch = 8;
    Iovec pieces[Batch][DatagramPieces];
    OsOutDatagram out[Batch];
    for (int from = 0; from < count; from += Batch) {
        const int n = std::min(Batch, count - from);
        for (int i = 0; i < n; ++i)
            out[i] = {pieces[i], tbufs[from + i]->getIovec(0, pieces[i], DatagramPieces, false), address, port, 0};
        // A datagram the socket refuses is dropped, as one sendto would drop it; the rest still go.
        for (int at = 0; fd_ >= 0 && at < n;) {
            const int sent = stack_->platform_->sendtoBatch(fd_, out + at, n - at);
            if (sent <= 0) {
                ++at;
                continue;
            }
            for (int i = at; i < at + sent; ++i)
                if (out[i].sent > 0)
                    stack_->stats_->countUdpOut(out[i].sent);
            at += sent;
        }
        for (int i = 0; i < n; ++i)
            tbufs[from + i]->deleteMe(TBUF_HERE);
    }
}

void UdpSocket::deleteMe()
{
    StackScope inside(gate_);
    deleted_ = true;
    stack_->udpChanged_ = true;
}

void UdpSocket::destroy()
{
    if (fd_ >= 0) {
        stack_->watch(fd_, &watchEvents_, 0, nullptr);
        stack_->platform_->close(fd_);
    }
    freeQueue();
    while (spareCount_ > 0)
        spare_[--spareCount_]->release(TBUF_HERE);
    while (UdpDatagram* d = freeRecords_) {
        freeRecords_ = d->next;
        delete d;
    }
    delete this;
}

void UdpSocket::receive()
{
    PiBsdlikeInetPlatform* platform = stack_->platform_;
    for (;;) {
        const int want = batch_;
        while (spareCount_ < want)
            spare_[spareCount_++] = NewTbufBlock(receiveSize_, TBUF_HERE);
        // Datagram i lands in the i-th block from the top of the spares.
        PiTbufBlock* blocks[DatagramBatchMax];
        OsDatagram got[DatagramBatchMax];
        for (int i = 0; i < want; ++i) {
            blocks[i] = spare_[spareCount_ - 1 - i];
            got[i] = OsDatagram{blocks[i]->rwData(), receiveSize_, 0, 0, 0};
        }
        const int n = platform->recvfromBatch(fd_, got, want);
        if (n < 1)
            return;
        spareCount_ -= n;
        for (int i = 0; i < n; ++i) {
            const u32 length = got[i].length;
            if (length == 0) {
                // An empty datagram carries nothing to deliver.
                spare_[spareCount_++] = blocks[i];
                continue;
            }
            stack_->stats_->countUdpIn(length);
            blocks[i]->setLength(length);
            PoTbuf* tbuf = NewTbuf();
            tbuf->addTail(blocks[i]);
            queue(tbuf, got[i].address, got[i].port);
        }
        // A short batch: nothing more was waiting.
        if (n < want)
            return;
        if (batch_ < DatagramBatchMax)
            batch_ *= 2;
    }
}

// --- Stack --------------------------------------------------------------------------------------

void BsdlikeInetStack::deleteMe()
{
    while (TcpSocket* s = tcpSockets_) {
        unlinkTcp(s);
        s->destroy();
    }
    while (udpSockets_ != nullptr) {
        UdpSocket* s = udpSockets_;
        udpSockets_ = s->next_;
        s->destroy();
    }
    while (listenInfos_ != nullptr) {
        ListenInfo* l = listenInfos_;
        listenInfos_ = l->next;
        if (l->fd >= 0)
            closeListener(l);
        delete l;
    }
    if (readiness_ != nullptr)
        readiness_->deleteMe();
    stats_->deleteMe();
    ReleaseSendGate(sendGate_);
    if (ownsPlatform_)
        platform_->deleteMe();
    delete this;
}

u32 BsdlikeInetStack::listen(u32 address, u16 port, int backlog)
{
    ListenInfo* info = findListenInfo(port);
    if (info == nullptr) {
        info = ZAMTA_NEW_TAG("ListenInfo", SystemNew, false) ListenInfo;
        info->port = port;
        info->next = listenInfos_;
        listenInfos_ = info;
    }
    if (info->fd < 0) {
        const int fd = platform_->newTcpSocket();
        if (fd < 0)
            return 0xFFFF0000u;
        if (platform_->bind(fd, address, port) != 0) {
            platform_->close(fd);
            return 0;
        }
        if (port == 0) {
            u32 boundAddress = 0;
            u16 boundPort = 0;
            if (platform_->getsockname(fd, &boundAddress, &boundPort) != 0 || boundPort == 0) {
                platform_->close(fd);
                return 0;
            }
            // The chosen port may already have an entry (a listener that failed before).
            if (ListenInfo* existing = findListenInfo(boundPort); existing != nullptr && existing != info) {
                if (existing->fd >= 0) {
                    platform_->close(fd);
                    return 0;
                }
                info = existing;
            }
            info->port = boundPort;
        }
        info->fd = fd;
        listenersChanged_ = true;
    }
    if (platform_->listen(info->fd, backlog) != 0) {
        closeListener(info);
        return 0;
    }
    return info->port;
}

void BsdlikeInetStack::account(double start, double now, int ready)
{
    if (!windowOpen_) {
        // The first wait accounted since the log line was off begins a window.
        windowOpen_ = true;
        windowStart_ = start;
        selectSeconds_ = 0.0;
        selectCalls_ = 0;
        selectReady_ = 0;
    }
    selectSeconds_ += now - start;
    ++selectCalls_;
    if (ready > 0)
        selectReady_ += ready;
    const double window = now - windowStart_;
    if (window >= 1.0) {
        const double perCall = selectCalls_ > 0 ? static_cast<double>(selectReady_) / selectCalls_ : 0.0;
        if (perCall > 1.0)
            ZLOG(sLog, 4, u"select(): in the last ~second, spent %0.1f%% CPU in %d calls to select (%0.1f fds/call)\n",
                 100.0 * selectSeconds_ / window, selectCalls_, perCall);
        windowStart_ = now;
        selectSeconds_ = 0.0;
        selectCalls_ = 0;
        selectReady_ = 0;
    }
}

void TcpSocket::visit()
{
    BsdlikeInetStack* stack = stack_;
    PiBsdlikeInetPlatform* platform = stack->platform_;
    const u32 ready = readyEvents_;
    readyEvents_ = 0;
    if (has(FlagDeleted))
        return;
    if (state_ == InetTcpStateOpening && mode_ == ModeAccept) {
        ListenInfo* info = listenInfo_;
        if (info == nullptr || info->fd < 0 || (info->readyEvents & OsPollIn) == 0)
            return;
        const int fd = platform->accept(info->fd);
        if (fd < 0) {
            // Other sockets on the same port do not try again in this poll.
            info->readyEvents &= ~u32{OsPollIn};
            return;
        }
        u32 address = 0;
        u16 port = 0;
        platform->getpeername(fd, &address, &port);
        remoteAddr_ = address;
        remotePort_ = port;
        ZLOG(sLog, 4, u"BsdlikeInetStack::select accepted connection on port %d fd %d from %s:%d\n",
             HostPort(localPort_), fd, InetAddrString(address), HostPort(port));
        fd_ = fd;
        setState(InetTcpStateOpen, nullptr);
        report();
        if (fd_ >= 0)
            platform->setNoDelay(fd_, has(FlagNoDelay));
    } else if (state_ == InetTcpStateOpening && mode_ == ModeConnect) {
        if ((ready & OsPollPri) != 0) {
            setState(InetTcpStateFailed, platform->errorText(platform->socketError(fd_)));
            report();
        } else if ((ready & OsPollOut) != 0) {
            const int err = platform->socketError(fd_);
            if (platform->genericResult(err) == InetResultOk)
                setState(InetTcpStateOpen, nullptr);
            else
                setState(InetTcpStateFailed, platform->errorText(err));
            report();
        }
    } else if (state_ == InetTcpStateOpen) {
        if (fd_ >= 0 && (ready & OsPollIn) != 0) {
            readAll();
            report();
        }
        if (state_ == InetTcpStateOpen && fd_ >= 0 && (ready & OsPollOut) != 0) {
            set(FlagWantsWrite, false);
            sendQueued(true);
            report();
        }
        if (state_ == InetTcpStateOpen && !has(FlagDeleted)) {
            offerReceived();
            report();
        }
    }
    if (receiveChain_ != nullptr && state_ == InetTcpStateOpen && !has(FlagDeleted))
        stack->addPending(this);
}

void BsdlikeInetStack::recount(TcpSocket* s)
{
    ListenInfo* on = nullptr;
    if (!s->has(FlagDeleted) && s->state_ == InetTcpStateOpening && s->mode_ == ModeAccept)
        on = s->listenInfo_;
    if (on == s->countedIn_)
        return;
    if (s->countedIn_ != nullptr) {
        --s->countedIn_->waiting;
        Unlink(&s->countedIn_->acceptors, s, &TcpSocket::acceptPrev_, &TcpSocket::acceptNext_);
    }
    if (on != nullptr) {
        ++on->waiting;
        PushFront(&on->acceptors, s, &TcpSocket::acceptPrev_, &TcpSocket::acceptNext_);
    }
    s->countedIn_ = on;
    listenersChanged_ = true;
}

void BsdlikeInetStack::prepareSockets(std::vector<TcpSocket*>& batch, bool nested)
{
    u64 seenChanges = fullChanges_;
    // Creation number of the socket last prepared: older ones are still ahead in the walk.
    u64 cursor = ~u64{0};
    for (size_t i = 0;; ++i) {
        if (fullChanges_ != seenChanges) {
            // Callbacks changed sockets: those still ahead join the walk in their place.
            seenChanges = fullChanges_;
            const size_t before = batch.size();
            for (TcpSocket *c = changed_, *next; c != nullptr; c = next) {
                next = c->changeNext_;
                if (c->change_ != ChangeFull || c->inBatch_ || c->seq_ >= cursor)
                    continue;
                unlistChange(c);
                c->inBatch_ = true;
                batch.push_back(c);
            }
            if (batch.size() != before)
                std::sort(batch.begin() + static_cast<std::ptrdiff_t>(i), batch.end(), NewestFirst);
        }
        if (i >= batch.size())
            break;
        TcpSocket* s = batch[i];
        cursor = s->seq_;
        s->inBatch_ = false;
        s->report();
        if (s->has(FlagDeleted)) {
            if (!nested) {
                unlinkTcp(s);
                s->destroy();
                continue;
            }
            // Destroyed by a later poll, outside the outer poll's callbacks.
            listChange(s, ChangeFull);
        }
        recount(s);
        s->syncWatch();
    }
}

void BsdlikeInetStack::prepare(bool nested)
{
    if (!fullChangesWaiting()) {
        // Only watches changed (sends): no callbacks, no order.
        while (TcpSocket* s = changed_) {
            unlistChange(s);
            if (!s->inBatch_)
                s->syncWatch();
        }
        return;
    }
    // The sockets changed since the last preparation, or all of them.
    std::vector<TcpSocket*> batch;
    batch.swap(spareBatch_);
    batch.clear();
    const bool all = prepareAll_;
    prepareAll_ = false;
    while (TcpSocket* s = changed_) {
        const bool full = s->change_ == ChangeFull;
        unlistChange(s);
        if (all || s->inBatch_)
            continue;
        if (full) {
            s->inBatch_ = true;
            batch.push_back(s);
        } else {
            s->syncWatch();
        }
    }
    if (all) {
        for (TcpSocket* s = tcpSockets_; s != nullptr; s = s->next_)
            if (!s->inBatch_) {
                s->inBatch_ = true;
                batch.push_back(s);
            }
    } else {
        std::sort(batch.begin(), batch.end(), NewestFirst);
    }
    prepareSockets(batch, nested);
    batch.clear();
    if (spareBatch_.capacity() < batch.capacity())
        spareBatch_.swap(batch);

    if (udpChanged_ || all) {
        udpChanged_ = false;
        bool keptDeleted = false;
        for (UdpSocket **link = &udpSockets_, *u = *link; u != nullptr; u = *link) {
            if (u->deleted_) {
                if (!nested) {
                    *link = u->next_;
                    u->destroy();
                    continue;
                }
                keptDeleted = true;
            }
            if (u->fd_ >= 0)
                watch(u->fd_, &u->watchEvents_, u->deleted_ ? 0u : u32{OsPollIn}, WatchKey(u, WatchUdp));
            link = &u->next_;
        }
        // Sockets deleted inside an outer poll's callbacks are destroyed by a later poll.
        if (keptDeleted)
            udpChanged_ = true;
    }
    if (listenersChanged_ || all) {
        listenersChanged_ = false;
        for (ListenInfo* l = listenInfos_; l != nullptr; l = l->next)
            if (l->fd >= 0)
                watch(l->fd, &l->watchEvents, l->waiting > 0 ? u32{OsPollIn} : 0u, WatchKey(l, WatchListen));
    }
}

void BsdlikeInetStack::prunePending()
{
    for (TcpSocket **link = &pending_, *s = *link; s != nullptr; s = *link) {
        if (s->receiveChain_ == nullptr || s->state_ != InetTcpStateOpen || s->has(FlagDeleted)) {
            *link = s->pendingNext_;
            s->pendingListed_ = false;
            continue;
        }
        link = &s->pendingNext_;
    }
}

void BsdlikeInetStack::receiveDatagrams()
{
    for (UdpSocket* u = udpSockets_; u != nullptr; u = u->next_) {
        const bool readable = (u->readyEvents_ & OsPollIn) != 0;
        u->readyEvents_ = 0;
        if (u->deleted_ || u->fd_ < 0 || !readable)
            continue;
        u->receive();
    }
    for (UdpSocket* u = udpSockets_; u != nullptr; u = u->next_) {
        if (u->fd_ < 0)
            continue;
        while (!u->deleted_ && u->head_ != nullptr) {
            if (u->receiveSink_ == nullptr) {
                ZLOG(sLog, 3, u"bsdlikeInetStackPoll::poll() flushing data for udp socket %s without receive sink\n",
                     u->name().text());
                u->freeQueue();
                break;
            }
            UdpDatagram* d = u->pop();
            PiUdpDatagramSink* sink = u->receiveSink_;
            const bool timed = sLog.enabled(3);
            // The sink may end itself in the call: its name is taken before.
            const Name sinkName = timed ? sink->name() : Name();
            const double start = timed ? Now() : 0.0;
            sink->doUdpDatagram(d->tbuf, d->address, d->port);
            if (timed) {
                const double spent = Now() - start;
                if (spent > SlowSinkSeconds)
                    ZLOG(sLog, 3,
                         u"bsdlikeInetStack::poll() took %4.5lf seconds to call doUdpDatagram for receiveSink %s\n",
                         spent, sinkName.text());
            }
            u->recycle(d);
        }
    }
}

void BsdlikeInetStack::poll(double seconds)
{
    StackScope inside(&gate_);
    // A poll run from inside a callback of an outer poll leaves destruction to the outer one.
    const bool nested = inPoll_;
    inPoll_ = true;
    // Descriptors stay watched from poll to poll; only what changed since is prepared again.
    // The wait gets what the preparation's callbacks left of the time.
    double left = seconds;
    if (changesWaiting()) {
        const bool timed = seconds > 0.0 && fullChangesWaiting();
        const double before = timed ? Now() : 0.0;
        prepare(nested);
        if (timed)
            left -= Now() - before;
    }

    // Without descriptors the call still waits out its time (ended early by the wake signal),
    // so that the stack can serve as a scheduler's wait.
    if (left < 0.0)
        left = 0.0;
    // The accounting only feeds its log line: the clock is read for it while that line is on.
    const bool accounting = sLog.enabled(4);
    const double start = accounting ? Now() : 0.0;
    InetReady ready[ReadyCapacity];
    PiInetReadiness* r = readiness();
    // Other threads may send meanwhile.
    inside.leave();
    const int n = r != nullptr ? r->wait(ready, ReadyCapacity, left)
                               : platform_->select(0, nullptr, nullptr, nullptr, left);
    inside.enter();

    // What each descriptor is ready for; the sockets to visit, in list order (newest first).
    ++round_;
    TcpSocket* visits[VisitCapacity];
    int visitCount = 0;
    bool walkAll = false;
    bool listenerReady = false;
    int total = 0;
    auto addVisit = [&](TcpSocket* s) {
        if (s->visitRound_ == round_)
            return;
        s->visitRound_ = round_;
        if (visitCount < VisitCapacity)
            visits[visitCount++] = s;
        else
            walkAll = true;
    };
    for (int i = 0; i < n; ++i) {
        const uintptr_t key = reinterpret_cast<uintptr_t>(ready[i].key);
        void* object = reinterpret_cast<void*>(key & ~uintptr_t{WatchKindMask});
        switch (key & WatchKindMask) {
        case WatchTcp: {
            TcpSocket* s = static_cast<TcpSocket*>(object);
            s->readyEvents_ = ReadyFor(s->watchEvents_, ready[i].events);
            total += FlagCount(s->readyEvents_);
            if (s->readyEvents_ != 0)
                addVisit(s);
            break;
        }
        case WatchUdp: {
            UdpSocket* u = static_cast<UdpSocket*>(object);
            u->readyEvents_ = ReadyFor(u->watchEvents_, ready[i].events);
            total += FlagCount(u->readyEvents_);
            break;
        }
        case WatchListen: {
            ListenInfo* l = static_cast<ListenInfo*>(object);
            l->readyEvents = ReadyFor(l->watchEvents, ready[i].events);
            total += FlagCount(l->readyEvents);
            if (l->readyEvents != 0)
                listenerReady = true;
            break;
        }
        default:
            break;
        }
    }
    if (watched_ > 0) {
        if (accounting) {
            const double now = Now();
            account(start, now, n < 0 ? n : total);
        } else {
            windowOpen_ = false;
        }
    }

    // The sockets counted as waiting on a ready listener are visited. One changed since its
    // preparation may have started or stopped waiting unseen: then every socket is.
    if (listenerReady && !walkAll) {
        if (fullListed_ > 0) {
            walkAll = true;
        } else {
            for (ListenInfo* l = listenInfos_; l != nullptr; l = l->next)
                if (l->readyEvents != 0)
                    for (TcpSocket* a = l->acceptors; a != nullptr; a = a->acceptNext_)
                        addVisit(a);
        }
    }

    // Received data that a sink refused is offered again at every poll, whether or not a
    // descriptor became ready: its socket is not watched for reading meanwhile.
    prunePending();
    const bool anyReady = watched_ > 0 && total > 0;
    if (!anyReady) {
        for (TcpSocket* s = pending_; s != nullptr; s = s->pendingNext_)
            addVisit(s);
        if (visitCount > 1)
            std::sort(visits, visits + visitCount, NewestFirst);
        for (int i = 0; i < visitCount; ++i) {
            TcpSocket* s = visits[i];
            s->readyEvents_ = 0;
            if (!s->has(FlagDeleted) && s->state_ == InetTcpStateOpen && s->receiveChain_ != nullptr) {
                s->offerReceived();
                s->report();
                // Reading resumes once the sink has taken everything.
                s->syncWatch();
            }
        }
    } else {
        // Every open socket is offered its waiting data; those without any have nothing to do
        // unless ready.
        for (TcpSocket* s = pending_; s != nullptr; s = s->pendingNext_)
            addVisit(s);
        if (walkAll) {
            for (TcpSocket* s = tcpSockets_; s != nullptr; s = s->next_) {
                s->visit();
                s->syncWatch();
            }
        } else {
            if (visitCount > 1)
                std::sort(visits, visits + visitCount, NewestFirst);
            u64 seenChanges = fullChanges_;
            for (int i = 0; i < visitCount; ++i) {
                TcpSocket* s = visits[i];
                s->visit();
                s->syncWatch();
                if (listenerReady && fullChanges_ != seenChanges) {
                    seenChanges = fullChanges_;
                    // A callback changed a socket still ahead (it may now wait to accept): the
                    // rest of the list is visited, as a walk of every socket would have done.
                    if (fullChangeListedBefore(s->seq_)) {
                        for (TcpSocket* t = s->next_; t != nullptr; t = t->next_) {
                            t->visit();
                            t->syncWatch();
                        }
                        break;
                    }
                }
            }
        }
        for (ListenInfo* l = listenInfos_; l != nullptr; l = l->next)
            l->readyEvents = 0;
        receiveDatagrams();
    }
    stats_->update();
    inPoll_ = nested;
}

constinit thread_local PiInetStack* tStack = nullptr;

}  // namespace

PoBsdlikeInetStack* NewBsdlikeInetStack()
{
    return ZAMTA_NEW_TAG("BsdlikeInetStack", SystemNew, false)
        BsdlikeInetStack(PlatformDefaultBsdlikeInetPlatform(), false);
}

PoBsdlikeInetStack* NewBsdlikeInetStackOnPlatform(PiBsdlikeInetPlatform* platform)
{
    return ZAMTA_NEW_TAG("BsdlikeInetStack", SystemNew, false) BsdlikeInetStack(platform, false);
}

PiInetStack* PlatformDefaultInetStack()
{
    if (tStack == nullptr)
        tStack = NewBsdlikeInetStack()->inetStack();
    return tStack;
}
