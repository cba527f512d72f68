#include "AvManClient/PoxAvManClientFactory.h"
#include "Auth/KeyedMd5.h"
#include "Causality/CausalityScopes.h"
#include "EtpConnection/PoxEtpConnection1.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "Http/PixLoginServiceSessionKeyDirectory.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"
#include "Tbuf/PoxTbufDribbler.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaText/Name.h"
#include "ZamtaCore/SecretMemory.h"

#include <cstdlib>
#include <cstring>
#include <vector>

static LogFacilityHandle sLog(u"EtpConnection");

namespace {

constexpr u32 kHeader = 3;
constexpr u32 kMac = 16;
constexpr double kReportPeriod = 180.0;
constexpr double kRetrySeconds = 5.0;
constexpr u32 kPacedBytes = 206;
constexpr double kPacedSeconds = 0.25;

unsigned long long Ull(u64 v)
{
    return static_cast<unsigned long long>(v);
}

bool SameCode(const u8* a, const u8* b)
{
    return SecretBytesEqual(a, b, kMac);
}

class EtpConnection1;

class EtpEndpointState final : public PixEtpEndpoint
{
public:
    EtpEndpointState(EtpConnection1* connection, int controlId, PixEtpSession* session)
        : connection(connection), controlId(controlId), session(session)
    {
    }
    bool sendTbufChain(PoTbufChain* chain) override;
    void releaseEtpEndpoint() override;

    EtpConnection1* connection;
    int controlId;
    PixEtpSession* session;
};

struct EtpEndpointStateInfoNode
{
    u32 messagesReceivedQuantum = 0;
    u32 messagesReceivedTotal = 0;
    double lastReceived = 0;
    u32 messagesSentQuantum = 0;
    u32 messagesSentTotal = 0;
    double lastSent = 0;
    EtpEndpointState* endpoint = nullptr;
    // Released while frames were being handed out; freed when that ends.
    bool dead = false;
};

// The HMAC of one direction, keyed once per key change.
class ChainMac
{
public:
    ~ChainMac() { SecretWipe(key_, sizeof(key_)); }
    void compute(const u8 key[16], const u8 chain[16], const u8 header[kHeader], const PoTbufChain* payload,
                 u8 out[16])
    {
        if (!keyed_ || !SameCode(key, key_)) {
            std::memcpy(key_, key, sizeof(key_));
            mac_.setKey(key_, 16);
            keyed_ = true;
        }
        mac_.addData(chain, 16);
        mac_.addData(header, static_cast<int>(kHeader));
        mac_.addData(payload);
        mac_.finalizeHashAndResetData(out);
    }

private:
    KeyedMd5 mac_;
    u8 key_[16] = {};
    bool keyed_ = false;
};

class EtpConnection1 final : public PiEventHandler,
                             public PiTbufSink,
                             public PixAvManClientTbufChainUser,
                             public PixEtpConnection,
                             public PoxEtpConnection1
{
public:
    EtpConnection1()
    {
        clearConfiguredState();
        setUpResources();
    }
    ~EtpConnection1() override { freeNodes(); }

    // --- PiEventHandler ---
    void onEvent(unsigned id) override;
    Name name() override { return name_; }

    // --- PiTbufSink: raw incoming bytes ---
    bool doTbuf(PoTbuf* tbuf) override;
    void setTbufSinkListener(PiTbufSinkListener*) override {}

    // --- PixAvManClientTbufChainUser ---
    void onAvManClientTbufChainUserResult(PixRequest* request, PoTbufChain* chain) override;
    void onAvManClientTbufChainUserPartialResult(PixRequest* request, PoTbufChain* chain) override;
    void onAvManClientTbufChainUserError(PixRequest* request, const WChar* text) override;

    // --- PixEtpConnection ---
    u64 connectionPointDoid() override { return connectionPointDoid_; }
    u64 connectionPointHostAddr() override { return connectionPointHostAddr_; }
    void setAuthOutgoing(bool on) override { authOutgoing_ = on; }
    void setAuthIncoming(bool on) override;
    PixEtpEndpoint* newEtpEndpoint(int controlId, PixEtpSession* session) override;
    bool sendTbufChain(int controlId, PoTbufChain* chain) override { return addTbufChainToOutgoingData(controlId, chain); }
    void lockMe() override { RunModeMixIn::lockMe(); }
    bool unlockMe() override { return RunModeMixIn::unlockMe(); }

    // --- RunModeMixIn ---
    void deleteMe() override;
    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;
    void setUpResources() override { dribbler_ = NewTbufDribbler(); }
    void releaseResources() override
    {
        if (dribbler_)
            dribbler_->deleteMe();
        dribbler_ = nullptr;
    }

    // --- PoxEtpConnection1 ---
    void setIdentifierDoid(u64 doid) override { identifierDoid_ = doid; }
    void setIdentifierHostAddr(u64 hostAddr) override { identifierHostAddr_ = hostAddr; }
    void setAvManClientFactory(PoxAvManClientFactory* factory) override { avManClientFactory_ = factory; }
    void setEventQueue(PiEventQueue* queue) override { eventQueue_ = queue; }
    void setTrafficMonitor(PixEtpConnectionTrafficMonitor* monitor) override { trafficMonitor_ = monitor; }
    void setConnectionPointDoid(u64 doid) override { connectionPointDoid_ = doid; }
    void setConnectionPointHostAddr(u64 hostAddr) override { connectionPointHostAddr_ = hostAddr; }
    void setStateObserver(PixEtpConnectionStateObserver* observer) override { stateObserver_ = observer; }
    void setPreplumbedTransport(PixEtpPreplumbedTransport* transport) override { preplumbedTransport_ = transport; }
    void setLoginSessionKeyDirectory(PixLoginServiceSessionKeyDirectory* directory) override
    {
        sessionKeyDirectory_ = directory;
    }
    void setOutgoingAuthDoid(u64 doid) override { outgoingAuthDoid_ = doid; }
    PixEtpConnection* castToPixEtpConnection() override { return this; }
    bool isOpen() override { return open_; }

    void releaseEndpoint(EtpEndpointState* endpoint);
    bool addTbufChainToOutgoingData(int controlId, PoTbufChain* chain);

private:
    PiEventQueue* queue() { return eventQueue_ ? eventQueue_ : DefaultEventQueue(); }
    double now()
    {
        PiTimeClock* clock = queue()->timeClock();
        return (clock ? clock : PlatformDefaultTimeClock())->time();
    }
    void cancelEvent(unsigned* id)
    {
        if (*id != EventIdNull)
            queue()->removeEvent(*id);
        *id = EventIdNull;
    }
    void scheduleRetryConnectEvent(bool justRandomDelay);
    void attemptEstablishHttpConnection();
    void detachFromClient();
    void processReceivedData();
    // False when the connection was deleted meanwhile.
    bool dispatch(int controlId, PoTbufChain* payload, u32 length);
    void wakeUpAndReport();
    void sweepDeadNodes();
    void freeNodes();
    bool sessionKey(u64 doid, u8 key[16], u32* sessionNumber)
    {
        return sessionKeyDirectory_ && sessionKeyDirectory_->sessionKeyAndNumber(doid, key, 16, sessionNumber) == 0;
    }

    // Newest first.
    std::vector<EtpEndpointStateInfoNode*> nodes_;
    int dispatchDepth_ = 0;
    PixRequest* connectRequest_ = nullptr;
    PixAvManClient* avManClient_ = nullptr;
    PoTbufChain* receivedData_ = nullptr;
    bool processing_ = false;
    unsigned retryEventId_ = EventIdNull;
    unsigned spareEventId_ = EventIdNull;
    unsigned reportEventId_ = EventIdNull;
    u32 buffersReceivedTotal_ = 0;
    u32 bytesReceivedTotal_ = 0;
    double lastReceiveTime_ = 0;
    u32 buffersReceivedQuantum_ = 0;
    u32 bytesReceivedQuantum_ = 0;
    double startTime_ = 0;
    bool open_ = false;
    PiTbufSink* transmitSink_ = nullptr;
    u8 chainValue_[kMac] = {};
    PoxAvManClientFactory* avManClientFactory_ = nullptr;
    PiEventQueue* eventQueue_ = nullptr;
    PixEtpConnectionTrafficMonitor* trafficMonitor_ = nullptr;
    PixEtpConnectionStateObserver* stateObserver_ = nullptr;
    PixEtpPreplumbedTransport* preplumbedTransport_ = nullptr;
    u64 connectionPointHostAddr_ = 0;
    u64 connectionPointDoid_ = 0;
    PixLoginServiceSessionKeyDirectory* sessionKeyDirectory_ = nullptr;
    u64 outgoingAuthDoid_ = 0;
    bool authOutgoing_ = false;
    bool authIncoming_ = false;
    PoxTbufDribbler* dribbler_ = nullptr;
    u64 identifierDoid_ = 0;
    u64 identifierHostAddr_ = 0;
    Name name_;
    ChainMac outgoingMac_;
    ChainMac incomingMac_;
};

bool EtpEndpointState::sendTbufChain(PoTbufChain* chain)
{
    if (!connection) {
        TbufChainDelete(chain, TBUF_HERE);
        return false;
    }
    if (TbufChainLength(chain) == 0) {
        TbufChainDelete(chain, TBUF_HERE);
        return true;
    }
    return connection->addTbufChainToOutgoingData(controlId, chain);
}

void EtpEndpointState::releaseEtpEndpoint()
{
    // During the connection's close the connection destroys the endpoint itself.
    if (connection)
        connection->releaseEndpoint(this);
}

void EtpConnection1::setAuthIncoming(bool on)
{
    // Once frames are checked on an open connection they stay checked: turning the check off
    // would let unauthenticated frames in mid-session.
    if (!on && authIncoming_ && open_) {
        ZLOG(sLog, 2, u"EtpConnection1::setAuthIncoming(false) on %s ignored: incoming authentication is established.\n",
             name_.text());
        return;
    }
    authIncoming_ = on;
}

void EtpConnection1::clearConfiguredState()
{
    cancelEvent(&retryEventId_);
    cancelEvent(&spareEventId_);
    cancelEvent(&reportEventId_);
    TbufChainDelete(receivedData_, TBUF_HERE);
    receivedData_ = nullptr;
    connectRequest_ = nullptr;
    avManClient_ = nullptr;
    buffersReceivedTotal_ = bytesReceivedTotal_ = buffersReceivedQuantum_ = bytesReceivedQuantum_ = 0;
    lastReceiveTime_ = startTime_ = 0;
    open_ = false;
    transmitSink_ = nullptr;
    SecretWipe(chainValue_, sizeof(chainValue_));
    avManClientFactory_ = nullptr;
    trafficMonitor_ = nullptr;
    stateObserver_ = nullptr;
    preplumbedTransport_ = nullptr;
    connectionPointHostAddr_ = connectionPointDoid_ = 0;
    sessionKeyDirectory_ = nullptr;
    outgoingAuthDoid_ = 0;
    authOutgoing_ = authIncoming_ = false;
    identifierDoid_ = identifierHostAddr_ = 0;
    name_ = Name(u"EtpConnection1(unset)");
}

void EtpConnection1::deleteMe()
{
    ZLOG(sLog, 6, u"EtpConnection1::deleteMe (%s) refCount: %d, deleted: %d.\n", name_.text(), refCount(),
         static_cast<int>(deleted()));
    open_ = false;
    if (preplumbedTransport_)
        preplumbedTransport_->setReceiveSink(nullptr);
    preplumbedTransport_ = nullptr;
    RunModeMixIn::deleteMe();
}

void EtpConnection1::startOperating()
{
    ZLOG(sLog, 6, u"EtpConnection1::startOperating.\n");
    name_.sprintf(u"EtpConnection1(%llu, %s)", Ull(connectionPointDoid_), HostAddrString(connectionPointHostAddr_, true));
    {
        SuspendCausalityIf suspend(true);
        if (reportEventId_ == EventIdNull)
            reportEventId_ = queue()->addEvent(this, now() + kReportPeriod);
        startTime_ = PlatformDefaultTimeClock()->time();
    }
    if (preplumbedTransport_) {
        ZLOG(sLog, 6, u"EtpConnection1::startOperating (%s) - preplumbed.\n", name_.text());
        open_ = true;
        transmitSink_ = preplumbedTransport_->transmitSink();
        dribbler_->setTbufSink(transmitSink_);
        preplumbedTransport_->setReceiveSink(this);
        preplumbedTransport_->start();
    } else {
        scheduleRetryConnectEvent(true);
    }
}

void EtpConnection1::scheduleRetryConnectEvent(bool justRandomDelay)
{
    SuspendCausalityIf suspend(true);
    double t = now();
    if (justRandomDelay) {
        int r = ((std::rand() & 0x7FFF) * 10) / 0x7FFF;
        t += r * 0.1;
    } else {
        t += kRetrySeconds;
    }
    cancelEvent(&retryEventId_);
    retryEventId_ = queue()->addEvent(this, t);
}

void EtpConnection1::attemptEstablishHttpConnection()
{
    ZLOG(sLog, 6, u"EtpConnection1::attemptEstablishHttpConnection identifier doid %llu, connection point %s.\n",
         Ull(identifierDoid_), HostAddrString(connectionPointHostAddr_, true));
    if (!connectionPointHostAddr_) {
        ZLOG(sLog, 6, u"EtpConnection1::attemptEstablishHttpConnection limiting Tbuf dribbler to %d bytes every %f seconds.\n",
             static_cast<int>(kPacedBytes), kPacedSeconds);
        dribbler_->setEventQueue(queue());
        dribbler_->setRateLimit(kPacedSeconds, kPacedBytes);
    }
    if (!avManClientFactory_) {
        ZLOG(sLog, 2, u"EtpConnection1::attemptEstablishHttpConnection (%s) - no request factory.\n", name_.text());
        scheduleRetryConnectEvent(false);
        return;
    }
    {
        SuspendCausalityIf suspend(true);
        avManClient_ = avManClientFactory_->newAvManClient(__FILE__, __LINE__);
        avManClient_->setService(u"etp");
        avManClient_->setCommand(u"createetpconnection");
        avManClient_->setContinuousMode(true);
        avManClient_->setTbufChainUser(this);
        if (identifierDoid_) {
            avManClient_->setAuthDoid(identifierDoid_);
            avManClient_->httpQuery()->setNumericValue(u"doid", identifierDoid_, true);
        } else {
            avManClient_->setAuthDoid(1);
            avManClient_->httpQuery()->setValue(u"hostaddr", HostAddrString(identifierHostAddr_, false), true);
        }
        if (connectionPointHostAddr_)
            avManClient_->setHostAddr(connectionPointHostAddr_);
        else if (connectionPointDoid_ != identifierDoid_)
            avManClient_->setAvManDoid(connectionPointDoid_);
    }
    scheduleRetryConnectEvent(false);
    connectRequest_ = avManClient_->avManClientRequest();
    connectRequest_->startRequest();
}

void EtpConnection1::onEvent(unsigned id)
{
    if (id == retryEventId_) {
        retryEventId_ = EventIdNull;
        if (avManClient_) {
            ZLOG(sLog, 4, u"EtpConnection1::onEvent haven't heard from AvMan connection request in a bit. Scheduling retry.\n");
            PixRequest* request = connectRequest_;
            avManClient_ = nullptr;
            connectRequest_ = nullptr;
            if (request)
                request->cancelRequest();
            scheduleRetryConnectEvent(false);
        } else {
            ZLOG(sLog, 6, u"EtpConnection1::onEvent calling attemptEstablishHttpConnection to retry connection.\n");
            attemptEstablishHttpConnection();
        }
    } else if (id == spareEventId_) {
        spareEventId_ = EventIdNull;
    } else {
        reportEventId_ = EventIdNull;
        wakeUpAndReport();
    }
}

void EtpConnection1::detachFromClient()
{
    if (avManClient_)
        avManClient_->setReceiveSink(nullptr);
    dribbler_->setTbufSink(nullptr);
    avManClient_ = nullptr;
    connectRequest_ = nullptr;
    transmitSink_ = nullptr;
}

void EtpConnection1::onAvManClientTbufChainUserPartialResult(PixRequest*, PoTbufChain* chain)
{
    TbufChainDelete(chain, TBUF_HERE);
    if (open_)
        return;
    ZLOG(sLog, 5, u"EtpConnection1::onAvManClientTbufChainUserPartialResult (%s).  Connection now open.\n", name_.text());
    cancelEvent(&retryEventId_);
    open_ = true;
    transmitSink_ = avManClient_ ? avManClient_->myTransmitSink() : nullptr;
    dribbler_->setTbufSink(transmitSink_);
    if (avManClient_)
        avManClient_->setReceiveSink(this);
    if (stateObserver_)
        stateObserver_->onEtpConnectionOpenConfirmed(this);
}

void EtpConnection1::onAvManClientTbufChainUserError(PixRequest*, const WChar* text)
{
    ZLOG(sLog, 3, u"EtpConnection1::onAvManClientTbufChainUserError.  Error: '%s'.\n", text ? text : u"");
    cancelEvent(&retryEventId_);
    detachFromClient();
    if (open_) {
        ZLOG(sLog, 3, u"EtpConnection1::onAvManClientTbufChainUserError.  Connection was previously open.\n");
        deleteMe();
    } else {
        ZLOG(sLog, 4, u"EtpConnection1::onAvManClientTbufChainUserError.  Scheduling for retry.\n");
        scheduleRetryConnectEvent(false);
    }
}

void EtpConnection1::onAvManClientTbufChainUserResult(PixRequest*, PoTbufChain* chain)
{
    TbufChainDelete(chain, TBUF_HERE);
    cancelEvent(&retryEventId_);
    detachFromClient();
    open_ = false;
    ZLOG(sLog, 2, u"EtpConnection1::onAvManClientTbufChainUserResult - shouldn't get a complete result!");
    ZLOG(sLog, 2, u"  -- Closing connection.\n");
    deleteMe();
}

PixEtpEndpoint* EtpConnection1::newEtpEndpoint(int controlId, PixEtpSession* session)
{
    FidInnerScope domain(this);
    auto* node = ZAMTA_NEW(EtpEndpointStateInfoNode)();
    node->endpoint = ZAMTA_NEW(EtpEndpointState)(this, controlId, session);
    nodes_.insert(nodes_.begin(), node);
    return node->endpoint;
}

void EtpConnection1::releaseEndpoint(EtpEndpointState* endpoint)
{
    for (size_t i = 0; i < nodes_.size(); ++i) {
        EtpEndpointStateInfoNode* node = nodes_[i];
        if (node->endpoint != endpoint || node->dead)
            continue;
        endpoint->connection = nullptr;
        if (dispatchDepth_ > 0) {
            node->dead = true;
        } else {
            nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(i));
            delete node->endpoint;
            delete node;
        }
        return;
    }
}

void EtpConnection1::sweepDeadNodes()
{
    for (size_t i = 0; i < nodes_.size();) {
        EtpEndpointStateInfoNode* node = nodes_[i];
        if (node->dead) {
            nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(i));
            delete node->endpoint;
            delete node;
        } else {
            ++i;
        }
    }
}

void EtpConnection1::freeNodes()
{
    for (EtpEndpointStateInfoNode* node : nodes_) {
        delete node->endpoint;
        delete node;
    }
    nodes_.clear();
}

bool EtpConnection1::addTbufChainToOutgoingData(int controlId, PoTbufChain* chain)
{
    if (!open_) {
        ZLOG(sLog, 4, u"EtpConnection1::addTbufChainToOutgoingData - connection is not open - dropping tbufChain.\n");
        TbufChainDelete(chain, TBUF_HERE);
        return false;
    }
    const u32 length = TbufChainLength(chain);
    if (length == 0 || length > EtpMaxPayload) {
        ZLOG(sLog, 2, u"EtpConnection1::addTbufChainToOutgoingData (%s) - payload of %u bytes refused, etpControlId: %d.\n",
             name_.text(), length, controlId);
        TbufChainDelete(chain, TBUF_HERE);
        return false;
    }
    for (EtpEndpointStateInfoNode* node : nodes_) {
        if (!node->dead && node->endpoint->controlId == controlId) {
            ++node->messagesSentQuantum;
            ++node->messagesSentTotal;
            node->lastSent = now();
            break;
        }
    }
    const u32 headerLength = authOutgoing_ ? kHeader + kMac : kHeader;
    u8 header[kHeader + kMac];
    header[0] = static_cast<u8>(controlId);
    header[1] = static_cast<u8>(length >> 8);
    header[2] = static_cast<u8>(length);
    if (authOutgoing_) {
        u8 key[16];
        u32 session = 0;
        if (!sessionKey(outgoingAuthDoid_, key, &session)) {
            ZLOG(sLog, 2, u"EtpConnection1::addTbufChainToOutgoingData: no session key for doid %llu, etpControlId: %d, dropping\n",
                 Ull(outgoingAuthDoid_), controlId);
            TbufChainDelete(chain, TBUF_HERE);
            return false;
        }
        outgoingMac_.compute(key, chainValue_, header, chain, chainValue_);
        SecretWipe(key, sizeof(key));
        std::memcpy(header + kHeader, chainValue_, kMac);
    }
    if (trafficMonitor_)
        trafficMonitor_->onMessageSent(this, controlId, length);

    // The header goes into a buffer of its own in front of the payload, which is not copied.
    PoTbufChain* headerChain = MakeTbufChain(headerLength, TBUF_HERE);
    std::memcpy(headerChain->head()->rwData(0, headerLength, TBUF_HERE), header, headerLength);
    headerChain->append(chain);

    const u32 queued = headerLength + length;
    lockMe();
    dribbler_->addTbufChain(headerChain);
    if (unlockMe())
        return false;
    ZLOG(sLog, 10, u"EtpConnection1::addTbufChainToOutgoingData (%s) added %u bytes, %u to send.\n", name_.text(),
         queued, dribbler_->bytesQueued());
    return true;
}

bool EtpConnection1::doTbuf(PoTbuf* tbuf)
{
    const u32 length = tbuf->length();
    bytesReceivedTotal_ += length;
    bytesReceivedQuantum_ += length;
    ++buffersReceivedTotal_;
    ++buffersReceivedQuantum_;
    lastReceiveTime_ = PlatformDefaultTimeClock()->time();
    TbufChainAppend(&receivedData_, MakeTbufChain(tbuf));
    // Bytes that arrive while frames are handed out wait for the running loop.
    if (!processing_)
        processReceivedData();
    return true;
}

void EtpConnection1::processReceivedData()
{
    processing_ = true;
    for (;;) {
        const u32 headerLength = authIncoming_ ? kHeader + kMac : kHeader;
        const u32 buffered = TbufChainLength(receivedData_);
        if (buffered < headerLength) {
            ZLOG(sLog, 10, u"EtpConnection1::processReceivedData - not enough data for header.\n");
            break;
        }
        u8 header[kHeader + kMac];
        receivedData_->copyChainData(0, header, headerLength);
        const int controlId = header[0];
        const u32 length = (static_cast<u32>(header[1]) << 8) | header[2];
        if (length == 0) {
            ZLOG(sLog, 6, u"EtpConnection1::processReceivedData - no data (just header) for EtpControlId: %d.\n", controlId);
            receivedData_ = receivedData_->deleteBytesAtFront(headerLength, TBUF_HERE);
            continue;
        }
        if (buffered < headerLength + length) {
            ZLOG(sLog, 10, u"EtpConnection1::processReceivedData - not enough data for header + data.\n");
            break;
        }
        PoTbufChain* payload = receivedData_->newCopy(TBUF_HERE);
        payload = payload->deleteBytesAtFront(headerLength, TBUF_HERE);
        payload->setChainLength(length, TBUF_HERE);
        receivedData_ = receivedData_->deleteBytesAtFront(headerLength + length, TBUF_HERE);

        if (authIncoming_) {
            u8 key[16];
            u32 session = 0;
            if (!sessionKey(connectionPointDoid_, key, &session)) {
                ZLOG(sLog, 2, u"EtpConnection1::processReceivedData: cannot find session key for doid %llu, dropping\n",
                     Ull(connectionPointDoid_));
                TbufChainDelete(payload, TBUF_HERE);
                continue;
            }
            u8 code[kMac];
            incomingMac_.compute(key, chainValue_, header, payload, code);
            SecretWipe(key, sizeof(key));
            if (!SameCode(code, header + kHeader)) {
                // A forged or damaged frame must not move the chain: drop it and close, so that
                // the channel starts again from a fresh chain.
                ZLOG(sLog, 1, u"EtpConnection1::processReceivedData for %llu session %d - authentication failed (hash mismatch)\n",
                     Ull(connectionPointDoid_), static_cast<int>(session));
                TbufChainDelete(payload, TBUF_HERE);
                processing_ = false;
                lockMe();
                deleteMe();
                unlockMe();
                return;
            }
            std::memcpy(chainValue_, code, kMac);
        }
        if (!dispatch(controlId, payload, length))
            return;
    }
    processing_ = false;
}

bool EtpConnection1::dispatch(int controlId, PoTbufChain* payload, u32 length)
{
    if (controlId == EtpControlIdEtpControl) {
        u8 bytes[4];
        if (length == 4 && payload->copyChainData(0, bytes, 4) == 4 &&
            ((static_cast<u32>(bytes[0]) << 24) | (static_cast<u32>(bytes[1]) << 16) | (static_cast<u32>(bytes[2]) << 8) |
             bytes[3]) == EtpControlNoEchoValue) {
            TbufChainDelete(payload, TBUF_HERE);
            return true;
        }
        lockMe();
        addTbufChainToOutgoingData(EtpControlIdEtpControl, payload);
        return !unlockMe();
    }
    std::vector<EtpEndpointStateInfoNode*> targets;
    for (EtpEndpointStateInfoNode* node : nodes_)
        if (!node->dead && node->endpoint->controlId == controlId)
            targets.push_back(node);
    if (trafficMonitor_)
        trafficMonitor_->onMessageReceived(this, controlId, length);
    if (targets.empty()) {
        TbufChainDelete(payload, TBUF_HERE);
        return true;
    }
    ++dispatchDepth_;
    for (size_t i = 0; i < targets.size(); ++i) {
        EtpEndpointStateInfoNode* node = targets[i];
        if (node->dead)
            continue;
        bool later = false;
        for (size_t j = i + 1; j < targets.size() && !later; ++j)
            later = !targets[j]->dead;
        ++node->messagesReceivedQuantum;
        ++node->messagesReceivedTotal;
        node->lastReceived = now();
        PoTbufChain* copy = later ? payload->newCopy(TBUF_HERE) : payload;
        if (!later)
            payload = nullptr;
        lockMe();
        node->endpoint->session->receiveTbufChain(copy);
        if (unlockMe()) {
            TbufChainDelete(payload, TBUF_HERE);
            return false;
        }
    }
    TbufChainDelete(payload, TBUF_HERE);
    if (--dispatchDepth_ == 0)
        sweepDeadNodes();
    return true;
}

void EtpConnection1::wakeUpAndReport()
{
    const double t = PlatformDefaultTimeClock()->time();
    ZLOG(sLog, 8, u"Etp::WUAR- Identifier: doid %llu, hostaddr %s.\n", Ull(identifierDoid_),
         HostAddrString(identifierHostAddr_, true));
    ZLOG(sLog, 8, u"Etp::WUAR- Connection point: doid %llu, hostaddr %s.\n", Ull(connectionPointDoid_),
         HostAddrString(connectionPointHostAddr_, true));
    ZLOG(sLog, 8, u"Etp::WUAR- Report period: %d\n", static_cast<int>(kReportPeriod));
    ZLOG(sLog, 8, u"Etp::WUAR- Operating for %.0f seconds.\n", t - startTime_);
    ZLOG(sLog, 8, u"Etp::WUAR- Received %u buffers (%u total), %u bytes (%u total).\n", buffersReceivedQuantum_,
         buffersReceivedTotal_, bytesReceivedQuantum_, bytesReceivedTotal_);
    ZLOG(sLog, 8, u"Etp::WUAR- %.2f seconds since last receive.\n", lastReceiveTime_ > 0 ? t - lastReceiveTime_ : -1.0);
    for (EtpEndpointStateInfoNode* node : nodes_) {
        if (node->dead)
            continue;
        const WChar* logName = EtpControlIdLogName(node->endpoint->controlId);
        if (node->messagesReceivedTotal) {
            ZLOG(sLog, 8, u"Etp::WUAR- Rcv  - '%12s' \t %6d mesgs (%7d total)\t %4.2f since last.\n", logName,
                 static_cast<int>(node->messagesReceivedQuantum), static_cast<int>(node->messagesReceivedTotal),
                 now() - node->lastReceived);
            node->messagesReceivedQuantum = 0;
        }
        if (node->messagesSentTotal) {
            ZLOG(sLog, 8, u"Etp::WUAR- Sent - '%12s'\t %6d mesgs (%7d total)\t %4.2f since last.\n", logName,
                 static_cast<int>(node->messagesSentQuantum), static_cast<int>(node->messagesSentTotal),
                 now() - node->lastSent);
            node->messagesSentQuantum = 0;
        }
    }
    buffersReceivedQuantum_ = bytesReceivedQuantum_ = 0;
    SuspendCausalityIf suspend(true);
    reportEventId_ = queue()->addEvent(this, now() + kReportPeriod);
}

void EtpConnection1::stopOperating()
{
    ZLOG(sLog, 5, u"EtpConnection1::stopOperating (%s)\n", name_.text());
    TbufChainDelete(receivedData_, TBUF_HERE);
    receivedData_ = nullptr;
    cancelEvent(&retryEventId_);
    cancelEvent(&spareEventId_);
    cancelEvent(&reportEventId_);
    if (stateObserver_)
        stateObserver_->onEtpConnectionClosing(this);
    while (!nodes_.empty()) {
        EtpEndpointStateInfoNode* node = nodes_.front();
        nodes_.erase(nodes_.begin());
        EtpEndpointState* endpoint = node->endpoint;
        endpoint->connection = nullptr;
        if (!node->dead) {
            ZLOG(sLog, 6, u"EtpConnection1: (%s) notifying endpoint %s of imminent close\n", name_.text(),
                 EtpControlIdLogName(endpoint->controlId));
            endpoint->session->onEtpConnectionClosed();
        }
        delete endpoint;
        delete node;
    }
    dribbler_->setTbufSink(nullptr);
    transmitSink_ = nullptr;
    if (avManClient_)
        avManClient_->setReceiveSink(nullptr);
    PixRequest* request = connectRequest_;
    connectRequest_ = nullptr;
    avManClient_ = nullptr;
    if (request)
        request->cancelRequest();
    open_ = false;
    if (preplumbedTransport_)
        preplumbedTransport_->setReceiveSink(nullptr);
    if (trafficMonitor_)
        trafficMonitor_->onConnectionClosed(this);
    if (stateObserver_)
        stateObserver_->onEtpConnectionClosed(this);
}

}  // namespace

PoxEtpConnection1* NewEtpConnection1()
{
    return ZAMTA_NEW_TAG("EtpConnection1", SystemNew, false) EtpConnection1();
}
