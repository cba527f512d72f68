#include "Inet/PoBsdlikeInetStack.h"

#include "Inet/InetAddr.h"
#include "Inet/InetTcpSocket.h"
#include "Inet/InetUdpSocket.h"
#include "Inet/PiBsdlikeInetPlatform.h"
#include "Inet/PoxInetStatsHelper.h"
#include "Log/Log.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbufChain.h"
#include "Time/PiTimeClock.h"
#include "Time/TimeClock.h"
#include "Zamta/Heap.h"
#include "Zamta/Lock.h"

static LogFacilityHandle sLog(u"Inet");

namespace {

constexpr int MaxStackOpenFiles = 8192;
constexpr int SendPieces = 64;
constexpr int DatagramPieces = 50;
constexpr u32 TcpReceiveBlockSize = 1000;
constexpr u32 UdpReceiveSize = 1472;
constexpr double SlowSinkSeconds = 0.015;

enum SocketMode
{
    ModeNone = 0,
    ModeConnect = 1,
    ModeAccept = 2,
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

double Now()
{
    return PlatformDefaultTimeClock()->time();
}

int HostPort(u16 netPort)
{
    return static_cast<int>(InetPortFromNet(netPort));
}

struct ListenInfo
{
    u16 port = 0;
    int fd = -1;
    int users = 0;
    ListenInfo* next = nullptr;
};

class BsdlikeInetStack;

class TcpSocket final : public InetTcpSocket, public PiInetSocket, public PiTbufSink
{
public:
    explicit TcpSocket(BsdlikeInetStack* stack) : stack_(stack) {}

    // InetTcpSocket
    u16 localPort() override { return localPort_; }
    void acceptOnPort(u16 port) override;
    void setNoDelay(bool on) override;
    int inputPending() override;
    u32 remoteAddr() override { return remoteAddr_; }
    u16 remotePort() override { return remotePort_; }
    void setRemoteAddr(u32 address) override
    {
        mode_ = ModeConnect;
        remoteAddr_ = address;
        updateState();
    }
    void setRemotePort(u16 port) override
    {
        mode_ = ModeConnect;
        remotePort_ = port;
        updateState();
    }
    PiInetSocket* inetSocket() override { return this; }
    void deleteMe() override
    {
        receiveSink_ = nullptr;
        flags_ |= FlagDeleted;
        state_ = InetTcpStateDeleted;
    }

    // PiInetSocket
    void setOpen(bool open) override
    {
        if (open == has(FlagOpenWanted))
            return;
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
        set(FlagHoldSends, hold);
        if (!hold && sendChain_ != nullptr && state_ == InetTcpStateOpen)
            sendQueued(false);
    }
    Name name() override;
    PiTbufSink* tbufSink() override { return this; }

    // PiTbufSink
    bool doTbuf(PoTbuf* tbuf) override
    {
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

    BsdlikeInetStack* stack_;
    TcpSocket* next_ = nullptr;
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
    UdpSocket(BsdlikeInetStack* stack, int fd) : stack_(stack), fd_(fd) {}

    bool bind(u32 address, u16 port) override;
    u32 localAddr() override;
    u16 localPort() override;
    PiInetUdpSocket* udpSocket() override { return this; }
    void setReceiveSink(PiUdpDatagramSink* sink) override { receiveSink_ = sink; }
    void deleteMe() override { deleted_ = true; }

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

    void queue(PoTbuf* tbuf, u32 address, u16 port)
    {
        UdpDatagram* d = ZAMTA_NEW_TAG("InetUdpDatagram", SystemNew, false) UdpDatagram{tbuf, address, port, nullptr};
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
    void freeQueue()
    {
        while (head_ != nullptr) {
            UdpDatagram* d = pop();
            d->tbuf->deleteMe(TBUF_HERE);
            delete d;
        }
    }
    void destroy();

    BsdlikeInetStack* stack_;
    int fd_;
    PiUdpDatagramSink* receiveSink_ = nullptr;
    u32 receiveSize_ = UdpReceiveSize;
    bool deleted_ = false;
    UdpDatagram* head_ = nullptr;
    UdpDatagram* tail_ = nullptr;
    UdpSocket* next_ = nullptr;
};

class BsdlikeInetStack final : public PoBsdlikeInetStack, public PiInetStack
{
public:
    explicit BsdlikeInetStack(PiBsdlikeInetPlatform* platform, bool ownsPlatform)
        : platform_(platform), ownsPlatform_(ownsPlatform), stats_(NewInetStatsHelper())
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
        if (ownsPlatform_ && platform_ != nullptr && platform_ != platform)
            platform_->deleteMe();
        ownsPlatform_ = false;
        platform_ = platform;
    }
    void deleteMe() override;

    // PiInetStack
    Name hostName() override { return platform_->hostName(); }
    u32 hostInetAddr() override { return platform_->hostInetAddr(); }
    InetTcpSocket* newTcpSocket() override
    {
        TcpSocket* s = ZAMTA_NEW_TAG("InetTcpSocket", SystemNew, false) TcpSocket(this);
        s->next_ = tcpSockets_;
        tcpSockets_ = s;
        return s;
    }
    InetUdpSocket* newUdpSocket() override
    {
        UdpSocket* s = ZAMTA_NEW_TAG("InetUdpSocket", SystemNew, false) UdpSocket(this, platform_->newUdpSocket());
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
    int maxOpenFiles_ = 0;
    ListenInfo* listenInfos_ = nullptr;
    TcpSocket* tcpSockets_ = nullptr;
    UdpSocket* udpSockets_ = nullptr;
    double selectSeconds_ = 0.0;
    int selectCalls_ = 0;
    int selectReady_ = 0;
    double windowStart_ = 0.0;
    bool inPoll_ = false;

private:
    ~BsdlikeInetStack() = default;
    void account(double spent, int ready);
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

void TcpSocket::acceptOnPort(u16 port)
{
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
            platform->close(fd_);
            fd_ = -1;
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
    PiBsdlikeInetPlatform* platform = stack_->platform_;
    while (sendChain_ != nullptr && fd_ >= 0) {
        if (sendChain_->chainLength() == 0) {
            // Nothing but empty buffers: drop them.
            sendChain_->deleteMe(TBUF_HERE);
            sendChain_ = nullptr;
            break;
        }
        Iovec pieces[SendPieces];
        const int count = sendChain_->getChainIovec(0, pieces, SendPieces, false);
        PartlySentLock()->hold();
        const int sent = platform->send(fd_, pieces, count);
        PartlySentLock()->release();
        if (sent > 0) {
            stack_->stats_->countTcpOut(static_cast<u32>(sent));
            sendChain_ = sendChain_->deleteBytesAtFront(static_cast<u32>(sent), TBUF_HERE);
            continue;
        }
        if (sent == 0) {
            // Nothing taken: try again when the descriptor is writable.
            set(FlagWantsWrite, true);
            break;
        }
        const int result = platform->genericResult(platform->lastError());
        if (result == InetResultWouldBlock) {
            set(FlagWantsWrite, true);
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
    PiBsdlikeInetPlatform* platform = stack_->platform_;
    bool readSome = false;
    while (!has(FlagDeleted) && fd_ >= 0) {
        PiTbufBlock* block = NewTbufBlock(receiveBlockSize_, TBUF_HERE);
        const int n = platform->recv(fd_, block->rwData(), static_cast<int>(receiveBlockSize_));
        if (n > 0) {
            stack_->stats_->countTcpIn(static_cast<u32>(n));
            block->setLength(static_cast<u32>(n));
            PoTbuf* tbuf = NewTbuf();
            tbuf->addTail(block);
            TbufChainAppend(&receiveChain_, MakeTbufChain(tbuf));
            readSome = true;
            continue;
        }
        block->release(TBUF_HERE);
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
}

void TcpSocket::offerReceived()
{
    while (receiveChain_ != nullptr && receiveSink_ != nullptr && !has(FlagDeleted) &&
           state_ == InetTcpStateOpen) {
        PoTbuf* tbuf = receiveChain_->head();
        receiveChain_ = receiveChain_->rest();
        tbuf->setNext(nullptr);
        PiTbufSink* sink = receiveSink_;
        const double start = Now();
        const bool taken = sink->doTbuf(tbuf);
        const double spent = Now() - start;
        if (spent > SlowSinkSeconds && sLog.enabled(3))
            ZLOG(sLog, 3, u"bsdlikeInetStack::poll() took %4.5lf seconds to call doTbuf for receiveSink %s\n", spent,
                 name().text());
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
    TbufChainDelete(sendChain_, TBUF_HERE);
    TbufChainDelete(receiveChain_, TBUF_HERE);
    if (fd_ >= 0)
        stack_->platform_->close(fd_);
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
    Iovec pieces[DatagramPieces];
    const int count = tbuf->getIovec(0, pieces, DatagramPieces, false);
    const int sent = fd_ >= 0 ? stack_->platform_->sendto(fd_, pieces, count, address, port) : -1;
    if (sent > 0)
        stack_->stats_->countUdpOut(static_cast<u32>(sent));
    tbuf->deleteMe(TBUF_HERE);
}

void UdpSocket::destroy()
{
    if (fd_ >= 0)
        stack_->platform_->close(fd_);
    freeQueue();
    delete this;
}

// --- Stack --------------------------------------------------------------------------------------

void BsdlikeInetStack::deleteMe()
{
    while (tcpSockets_ != nullptr) {
        TcpSocket* s = tcpSockets_;
        tcpSockets_ = s->next_;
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
            platform_->close(l->fd);
        delete l;
    }
    stats_->deleteMe();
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
    }
    if (platform_->listen(info->fd, backlog) != 0) {
        platform_->close(info->fd);
        info->fd = -1;
        return 0;
    }
    return info->port;
}

void BsdlikeInetStack::account(double spent, int ready)
{
    selectSeconds_ += spent;
    ++selectCalls_;
    if (ready > 0)
        selectReady_ += ready;
    const double now = Now();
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

void BsdlikeInetStack::poll(double seconds)
{
    const double deadline = Now() + seconds;
    InetFdSet readSet;
    InetFdSet writeSet;
    InetFdSet errorSet;
    int maxFd = -1;
    bool added = false;
    auto add = [&](InetFdSet& set, int fd) {
        if (fd < 0)
            return;
        if (set.add(fd)) {
            added = true;
            if (fd > maxFd)
                maxFd = fd;
        }
    };

    // A poll run from inside a callback of an outer poll leaves destruction to the outer one.
    const bool nested = inPoll_;
    inPoll_ = true;
    for (TcpSocket **link = &tcpSockets_, *s = *link; s != nullptr; s = *link) {
        s->report();
        if (s->has(FlagDeleted) && !nested) {
            *link = s->next_;
            s->destroy();
            continue;
        }
        if (s->state_ == InetTcpStateOpening && s->mode_ == ModeAccept) {
            if (s->listenInfo_ != nullptr)
                add(readSet, s->listenInfo_->fd);
        } else if (s->state_ == InetTcpStateOpening && s->mode_ == ModeConnect) {
            add(writeSet, s->fd_);
            add(errorSet, s->fd_);
        } else if (s->state_ == InetTcpStateOpen) {
            if (s->receiveChain_ == nullptr)
                add(readSet, s->fd_);
            if (s->has(FlagWantsWrite))
                add(writeSet, s->fd_);
        }
        link = &s->next_;
    }
    for (UdpSocket **link = &udpSockets_, *u = *link; u != nullptr; u = *link) {
        if (u->deleted_ && !nested) {
            *link = u->next_;
            u->destroy();
            continue;
        }
        if (!u->deleted_)
            add(readSet, u->fd_);
        link = &u->next_;
    }

    // Without descriptors the call still waits out its time (ended early by the wake signal),
    // so that the stack can serve as a scheduler's wait.
    double left = deadline - Now();
    if (left < 0.0)
        left = 0.0;
    const double start = Now();
    const int ready = platform_->select(maxFd + 1, &readSet, &writeSet, &errorSet, left);
    if (added)
        account(Now() - start, ready);

    // Received data that a sink refused is offered again at every poll, whether or not a
    // descriptor became ready: its socket is not watched for reading meanwhile.
    const bool anyReady = added && ready > 0;
    for (TcpSocket* s = tcpSockets_; s != nullptr; s = s->next_) {
        if (s->has(FlagDeleted)) {
            readSet.remove(s->fd_);
            writeSet.remove(s->fd_);
            errorSet.remove(s->fd_);
            continue;
        }
        if (!anyReady) {
            if (s->state_ == InetTcpStateOpen && s->receiveChain_ != nullptr) {
                s->offerReceived();
                s->report();
            }
            continue;
        }
        {
            if (s->state_ == InetTcpStateOpening && s->mode_ == ModeAccept) {
                ListenInfo* info = s->listenInfo_;
                if (info == nullptr || info->fd < 0 || !readSet.contains(info->fd))
                    continue;
                const int fd = platform_->accept(info->fd);
                if (fd < 0) {
                    readSet.remove(info->fd);
                    continue;
                }
                u32 address = 0;
                u16 port = 0;
                platform_->getpeername(fd, &address, &port);
                s->remoteAddr_ = address;
                s->remotePort_ = port;
                ZLOG(sLog, 4, u"BsdlikeInetStack::select accepted connection on port %d fd %d from %s:%d\n",
                     HostPort(s->localPort_), fd, InetAddrString(address), HostPort(port));
                s->fd_ = fd;
                s->setState(InetTcpStateOpen, nullptr);
                s->report();
                if (s->fd_ >= 0)
                    platform_->setNoDelay(s->fd_, s->has(FlagNoDelay));
            } else if (s->state_ == InetTcpStateOpening && s->mode_ == ModeConnect) {
                if (errorSet.contains(s->fd_)) {
                    errorSet.remove(s->fd_);
                    writeSet.remove(s->fd_);
                    s->setState(InetTcpStateFailed, platform_->errorText(platform_->socketError(s->fd_)));
                    s->report();
                } else if (writeSet.contains(s->fd_)) {
                    writeSet.remove(s->fd_);
                    const int err = platform_->socketError(s->fd_);
                    if (platform_->genericResult(err) == InetResultOk)
                        s->setState(InetTcpStateOpen, nullptr);
                    else
                        s->setState(InetTcpStateFailed, platform_->errorText(err));
                    s->report();
                }
            } else if (s->state_ == InetTcpStateOpen) {
                if (s->fd_ >= 0 && readSet.contains(s->fd_)) {
                    readSet.remove(s->fd_);
                    s->readAll();
                    s->report();
                }
                if (s->state_ == InetTcpStateOpen && s->fd_ >= 0 && writeSet.contains(s->fd_)) {
                    writeSet.remove(s->fd_);
                    s->set(FlagWantsWrite, false);
                    s->sendQueued(true);
                    s->report();
                }
                if (s->state_ == InetTcpStateOpen && !s->has(FlagDeleted)) {
                    s->offerReceived();
                    s->report();
                }
            }
        }
    }

    if (anyReady) {
        for (UdpSocket* u = udpSockets_; u != nullptr; u = u->next_) {
            if (u->deleted_ || u->fd_ < 0 || !readSet.contains(u->fd_))
                continue;
            readSet.remove(u->fd_);
            for (;;) {
                PiTbufBlock* block = NewTbufBlock(u->receiveSize_, TBUF_HERE);
                u32 address = 0;
                u16 port = 0;
                const int n = platform_->recvfrom(u->fd_, block->rwData(), static_cast<int>(u->receiveSize_), &address,
                                                  &port);
                if (n < 1) {
                    block->release(TBUF_HERE);
                    break;
                }
                stats_->countUdpIn(static_cast<u32>(n));
                block->setLength(static_cast<u32>(n));
                PoTbuf* tbuf = NewTbuf();
                tbuf->addTail(block);
                u->queue(tbuf, address, port);
            }
        }
        for (UdpSocket* u = udpSockets_; u != nullptr; u = u->next_) {
            if (u->fd_ < 0)
                continue;
            while (!u->deleted_ && u->head_ != nullptr) {
                if (u->receiveSink_ == nullptr) {
                    ZLOG(sLog, 3,
                         u"bsdlikeInetStackPoll::poll() flushing data for udp socket %s without receive sink\n",
                         u->name().text());
                    u->freeQueue();
                    break;
                }
                UdpDatagram* d = u->pop();
                PiUdpDatagramSink* sink = u->receiveSink_;
                const double start = Now();
                sink->doUdpDatagram(d->tbuf, d->address, d->port);
                const double spent = Now() - start;
                if (spent > SlowSinkSeconds && sLog.enabled(3))
                    ZLOG(sLog, 3,
                         u"bsdlikeInetStack::poll() took %4.5lf seconds to call doUdpDatagram for receiveSink %s\n",
                         spent, sink->name().text());
                delete d;
            }
        }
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

PiInetStack* PlatformDefaultInetStack()
{
    if (tStack == nullptr)
        tStack = NewBsdlikeInetStack()->inetStack();
    return tStack;
}
