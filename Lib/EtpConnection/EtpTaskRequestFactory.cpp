#include "AccCommon/WireBytes.h"
#include "Causality/CausalityScopes.h"
#include "Causality/CausalityTaskRequestAdapter.h"
#include "Causality/TbufChainCausalityChannel.h"
#include "EtpConnection/PixEtpTaskRequestFactory.h"
#include "EventApi/PiEventQueue.h"
#include "Inet/InetAddr.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"
#include "Tbuf/WcharStringTbufChain.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaText/Name.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

static LogFacilityHandle sLog(u"EtpConnection");

namespace {

unsigned long long Ull(u64 v)
{
    return static_cast<unsigned long long>(v);
}

enum : u8
{
    MessageTypeRequest = 0,
    MessageTypeCancel = 1,
    MessageTypeComplete = 2,
    MessageTypeError = 3,
    MessageTypeOther = 4,
};
constexpr u32 kMessageHeader = 9;
constexpr u8 kFlagWantsBody = 0x01;
constexpr u8 kFlagWaits = 0x02;

const WChar* const kDisconnectedText = u"Connection was dropped after request sent - outcome is uncertain.";
const WChar* const kResponseCausalityText = u"Could not read causality information from the reponse.";
const WChar* const kRequestCausalityText = u"EtpTaskRequestFactory could not decode the marshalled causality.";
const WChar* const kBadStringText = u"Could not decode error response string.";
const WChar* const kBadBodyText = u"Could not decode error response body.";
const WChar* const kOtherResponseText = u"Unexpected response type.";

class EtpTaskRequestFactory;
struct Connection;
struct RemoteRequest;

struct IncomingRequest final : PixRequester
{
    void start(PoTbufChain* body);
    void onRequestComplete() override;
    void onRequestError(int code, const WChar* text) override;
    void cancel();
    void finish();
    void respond();

    Connection* record = nullptr;
    PoTbufChain* responseBody = nullptr;
    PixTaskRequest* inner = nullptr;
    u64 sequence = 0;
    PixCausality* causality = nullptr;
    PixCausalityRef* causalityRef = nullptr;
    u8 flags = 0;
    PixTaskRequest* finishing = nullptr;
    TbufChainCausalityChannel responseChannel;
    int errorCode = 0;
    std::u16string errorText;
    bool failed = false;
};

struct RemoteRequest final : PixTaskRequest
{
    explicit RemoteRequest(Connection* record) : record(record) {}
    ~RemoteRequest() { TbufChainDelete(payload, TBUF_HERE); }
    void startRequest() override;
    void cancelRequest() override;
    void setRequester(PixRequester* r) override { requester = r ? r : PixRequester::null(); }
    const WChar* name(Name& buffer) override;
    void onResponse(u8 type, PoTbufChain* body);
    void report(int code, const WChar* text)
    {
        PixRequester* r = requester;
        requester = nullptr;
        if (r)
            r->onRequestError(code, text);
    }

    Connection* record;
    PoTbufChain* payload = nullptr;
    PoTbufChain* responseBody = nullptr;
    u64 sequence = 0;
    bool canceled = false;
    bool sent = false;
    bool detached = false;
    PixRequester* requester = PixRequester::null();
    PixCausalityRef* causalityRef = nullptr;
    PixCausalityFork* fork = nullptr;
};

struct Connection final : PixEtpSession, PiEventHandler
{
    Connection(EtpTaskRequestFactory* factory, u64 hostAddr, u64 doid)
        : factory(factory), peerHostAddr(hostAddr), peerDoid(doid)
    {
    }
    ~Connection();

    // --- PixEtpSession ---
    void receiveTbufChain(PoTbufChain* chain) override;
    void onEtpConnectionClosed() override;
    // --- PiEventHandler: the retry timer ---
    void onEvent(unsigned) override
    {
        retryEventId = EventIdNull;
        retryConnect();
    }
    Name name() override { return Name(u"EtpTaskRequestFactory::Connection"); }

    void enqueueRequest(RemoteRequest* request);
    void unenqueueRequest(RemoteRequest* request);
    void retryConnect();
    void onConnected(PixEtpConnection* connection);
    void dispatch(RemoteRequest* request);
    void sendMessage(u8 type, u64 sequence, PoTbufChain* body);
    void endIncoming(IncomingRequest* request);
    // Frees the record when it is idle and disconnected; true when it did.
    bool maybeRelease();
    const WChar* addrText() { return HostAddrString(peerHostAddr, true); }

    EtpTaskRequestFactory* factory;
    PixEtpEndpoint* endpoint = nullptr;
    u64 peerHostAddr;
    u64 peerDoid;
    u64 sequenceCounter = 0;
    u64 lastIncomingSequence = 0;
    int live = 0;
    std::vector<RemoteRequest*> outstanding;
    std::vector<IncomingRequest*> running;
    unsigned retryEventId = EventIdNull;
};

class EtpTaskRequestFactory final : public PoxEtpTaskRequestFactory, public PixEtpService
{
public:
    EtpTaskRequestFactory(PixEtpTaskRequestFactory* local, int controlId, PixEtpTaskRequestFactoryUser* user, int filter,
                          u64 ownHostAddr, PiEventQueue* queue, PixEtpConnectionManager* connections,
                          PixEtpServiceManager* services, PixCausalityFactory* causalities)
        : local(local), controlId(controlId), user(user), filter(filter), ownHostAddr(ownHostAddr), queue(queue),
          connections(connections), services(services), causalities(causalities)
    {
        adapter = causalities ? NewAutoCausalityTaskRequestAdapter(causalities, u"EtpTaskRequestFactory", nullptr)
                              : PixTaskRequestAdapter::null();
        if (services)
            services->addEtpService(this);
    }
    ~EtpTaskRequestFactory()
    {
        if (services)
            services->removeEtpService(this);
        while (!records.empty()) {
            Connection* record = records.back();
            records.pop_back();
            delete record;
        }
        adapter->deleteMe();
    }

    PixTaskRequest* newRequest(u64 hostAddr, u64 doid, PoTbufChain* payload, PoTbufChain* responseBody) override;
    void deleteMe() override { delete this; }
    void onEtpConnectionOpened(PixEtpConnection* connection) override;

    PiEventQueue* eventQueue() { return queue ? queue : DefaultEventQueue(); }
    Connection* find(u64 hostAddr, u64 doid)
    {
        for (Connection* r : records)
            if (r->peerHostAddr == hostAddr && r->peerDoid == doid)
                return r;
        return nullptr;
    }
    Connection* make(u64 hostAddr, u64 doid)
    {
        auto* r = ZAMTA_NEW_TAG("EtpTaskRequestFactory::Connection", SystemNew, false) Connection(this, hostAddr, doid);
        records.push_back(r);
        return r;
    }

    PixEtpTaskRequestFactory* local;
    int controlId;
    PixEtpTaskRequestFactoryUser* user;
    int filter;
    u64 ownHostAddr;
    PiEventQueue* queue;
    PixEtpConnectionManager* connections;
    PixEtpServiceManager* services;
    PixCausalityFactory* causalities;
    PixTaskRequestAdapter* adapter;
    // In creation order.
    std::vector<Connection*> records;
};

// --- Remote requests ---

const WChar* RemoteRequest::name(Name& buffer)
{
    if (record->peerDoid)
        buffer.sprintf(u"EtpTaskRequestFactory:%llu", Ull(record->peerDoid));
    else
        buffer.sprintf(u"EtpTaskRequestFactory:%s", HostAddrString(record->peerHostAddr, true));
    return buffer.text();
}

void RemoteRequest::startRequest()
{
    detached = requester == PixRequester::null();
    const u8 flags = static_cast<u8>((detached ? 0 : kFlagWaits) | (responseBody ? kFlagWantsBody : 0));
    ZLOG(sLog, 8, u"EtpTaskRequestFactory::RemoteRequest::startRequest - response %u, detached %u.\n",
         static_cast<unsigned>(responseBody != nullptr), static_cast<unsigned>(detached));
    PoTbufChain* body = MakeTbufChain(1, TBUF_HERE);
    *body->head()->rwData(0, 1, TBUF_HERE) = flags;
    if (!detached) {
        causalityRef = GetGlobalCausalityRef(u"EtpTaskRequestFactory::RemoteRequest::startRequest");
        TbufChainCausalityChannel channel;
        if (record->factory->causalities) {
            Name buffer;
            fork = record->factory->causalities->fork(&channel, 1, name(buffer));
        }
        if (channel.toTbufChain(body) != Ok)
            ZLOG(sLog, 2, u"EtpTaskRequestFactory::RemoteRequest::startRequest - causality too large to marshal.\n");
    }
    body->append(payload);
    payload = body;
    record->enqueueRequest(this);
}

void RemoteRequest::cancelRequest()
{
    ZLOG(sLog, 8, u"EtpTaskRequestFactory::RemoteRequest::cancelRequest - sequence %llu.\n", Ull(sequence));
    requester = nullptr;
    responseBody = nullptr;
    if (!sent) {
        TbufChainDelete(payload, TBUF_HERE);
        payload = nullptr;
    }
    if (fork)
        fork->abandon();
    fork = nullptr;
    if (causalityRef)
        causalityRef->release();
    causalityRef = nullptr;
    Connection* r = record;
    if (sent) {
        r->sendMessage(MessageTypeCancel, sequence, nullptr);
        canceled = true;
        return;
    }
    auto it = std::find(r->outstanding.begin(), r->outstanding.end(), this);
    const bool queued = it != r->outstanding.end();
    if (queued)
        r->outstanding.erase(it);
    --r->live;
    delete this;
    if (queued)
        r->unenqueueRequest(nullptr);
    else
        r->maybeRelease();
}

void RemoteRequest::onResponse(u8 type, PoTbufChain* body)
{
    CompleteCausality scope(causalityRef);
    if (canceled) {
        ZLOG(sLog, 8, u"EtpTaskRequestFactory::RemoteRequest::onResponse - was already canceled, sequence %llu, type %u.\n",
             Ull(sequence), static_cast<unsigned>(type));
    } else if (type == MessageTypeComplete) {
        ZLOG(sLog, 8, u"EtpTaskRequestFactory::RemoteRequest::onResponse( MessageTypeComplete ) - sequence %llu.\n",
             Ull(sequence));
        TbufChainCausalityChannel channel;
        bool ok = true;
        body = channel.fromTbufChain(body, &ok);
        if (ok) {
            if (fork)
                fork->complete(&channel);
            fork = nullptr;
            if (responseBody) {
                responseBody->append(body);
                body = nullptr;
            }
            PixRequester* r = requester;
            requester = nullptr;
            if (r)
                r->onRequestComplete();
        } else {
            ZLOG(sLog, 2, u"EtpTaskRequestFactory::RemoteRequest::onResponse( MessageTypeComplete ) - failed to demarshal, returning error, sequence %llu.\n",
                 Ull(sequence));
            if (fork)
                fork->abandon();
            fork = nullptr;
            report(EtpTaskErrorResponseCausality, kResponseCausalityText);
        }
    } else {
        if (fork)
            fork->abandon();
        fork = nullptr;
        if (type == MessageTypeError) {
            ZLOG(sLog, 8, u"EtpTaskRequestFactory::RemoteRequest::onResponse( MessageTypeError ) - sequence %llu.\n",
                 Ull(sequence));
            if (TbufChainLength(body) > 4) {
                u8 bytes[4];
                body->copyChainData(0, bytes, 4);
                const u8* cursor = bytes;
                const int code = static_cast<int>(ReadBigEndianUint32(cursor));
                body = body->deleteBytesAtFront(4, TBUF_HERE);
                std::u16string text;
                bool ok = true;
                body = WcharStringDecodeTbufChain(body, text, ok);
                if (ok) {
                    report(code, text.c_str());
                } else {
                    ZLOG(sLog, 2, u"EtpTaskRequestFactory::RemoteRequest::onResponse( MessageTypeError ) - failed to demarshal error string, sequence %llu.\n",
                         Ull(sequence));
                    report(EtpTaskErrorBadResponse, kBadStringText);
                }
            } else {
                ZLOG(sLog, 2, u"EtpTaskRequestFactory::RemoteRequest::onResponse( MessageTypeError ) - failed to demarshal error, too short, sequence %llu.\n",
                     Ull(sequence));
                report(EtpTaskErrorBadResponse, kBadBodyText);
            }
        } else {
            // No outcome is defined for this type: the request fails rather than wait for ever.
            ZLOG(sLog, 2, u"EtpTaskRequestFactory::RemoteRequest::onResponse - response type %u, returning error, sequence %llu.\n",
                 static_cast<unsigned>(type), Ull(sequence));
            report(EtpTaskErrorBadResponse, kOtherResponseText);
        }
    }
    if (TbufChainLength(body) > 0)
        ZLOG(sLog, 4, u"EtpTaskRequestFactory::RemoteRequest::onResponse - unexpected surpluss payload, sequence %llu, type %u.\n",
             Ull(sequence), static_cast<unsigned>(type));
    TbufChainDelete(body, TBUF_HERE);
}

// --- Peer records ---

Connection::~Connection()
{
    if (retryEventId != EventIdNull)
        factory->eventQueue()->removeEvent(retryEventId);
    if (endpoint)
        endpoint->releaseEtpEndpoint();
    for (RemoteRequest* r : outstanding) {
        if (r->fork)
            r->fork->abandon();
        if (r->causalityRef)
            r->causalityRef->release();
        delete r;
    }
    for (IncomingRequest* r : running) {
        if (r->inner)
            r->inner->cancelRequest();
        if (r->finishing)
            r->finishing->cancelRequest();
        TbufChainDelete(r->responseBody, TBUF_HERE);
        if (r->causalityRef)
            r->causalityRef->release();
        delete r;
    }
}

void Connection::enqueueRequest(RemoteRequest* request)
{
    outstanding.push_back(request);
    if (endpoint) {
        ZLOG(sLog, 8, u"EtpTaskRequestFactory::Connection::enqueueRequest - immediate dispatch, hostaddr %s, doid %llu.\n",
             addrText(), Ull(peerDoid));
        dispatch(request);
    } else {
        ZLOG(sLog, 8, u"EtpTaskRequestFactory::Connection::retryConnect - deferred dispatch, hostaddr %s, doid %llu.\n",
             addrText(), Ull(peerDoid));
        if (retryEventId == EventIdNull)
            retryConnect();
    }
}

void Connection::unenqueueRequest(RemoteRequest* request)
{
    if (request) {
        auto it = std::find(outstanding.begin(), outstanding.end(), request);
        if (it != outstanding.end())
            outstanding.erase(it);
    }
    if (outstanding.empty() && retryEventId != EventIdNull) {
        ZLOG(sLog, 8, u"EtpTaskRequestFactory::Connection::unenqueueRequest - canceling retry connect, hostaddr %s, doid %llu.\n",
             addrText(), Ull(peerDoid));
        factory->eventQueue()->removeEvent(retryEventId);
        retryEventId = EventIdNull;
    }
    maybeRelease();
}

void Connection::retryConnect()
{
    PixEtpConnectionManager* manager = factory->connections;
    if (!manager)
        return;
    PixEtpConnection* connection =
        peerDoid ? manager->etpConnectionForDoid(peerDoid) : manager->etpConnectionForHostAddr(peerHostAddr);
    if (connection) {
        onConnected(connection);
    } else if (!peerDoid) {
        ZLOG(sLog, 8, u"EtpTaskRequestFactory::Connection::retryConnect - requesting, hostaddr %s, doid %llu.\n",
             addrText(), Ull(peerDoid));
        manager->requestMakeEtpConnection(peerHostAddr);
    }
}

void Connection::onConnected(PixEtpConnection* connection)
{
    if (endpoint)
        return;
    ZLOG(sLog, 8, u"EtpTaskRequestFactory::Connection::onConnected - hostaddr %s, doid %llu.\n", addrText(),
         Ull(peerDoid));
    sequenceCounter = 0;
    lastIncomingSequence = 0;
    endpoint = connection->newEtpEndpoint(factory->controlId, this);
    const std::vector<RemoteRequest*> waiting = outstanding;
    for (RemoteRequest* r : waiting) {
        // An earlier answer may have ended requests further on, or the connection.
        if (!endpoint)
            break;
        if (std::find(outstanding.begin(), outstanding.end(), r) != outstanding.end() && !r->sent)
            dispatch(r);
    }
}

void Connection::dispatch(RemoteRequest* request)
{
    const u64 sequence = ++sequenceCounter;
    request->sequence = sequence;
    ZLOG(sLog, 8, u"EtpTaskRequestFactory::RemoteRequest::onConnected - assigned sequence %llu.\n", Ull(sequence));
    request->sent = true;
    PoTbufChain* body = request->payload;
    request->payload = nullptr;
    // The answer may arrive inside the send: the request is not touched after it.
    if (request->detached) {
        ZLOG(sLog, 8, u"EtpTaskRequestFactory::RemoteRequest::onConnected - is detached, deleting, sequence %llu.\n",
             Ull(sequence));
        outstanding.erase(std::find(outstanding.begin(), outstanding.end(), request));
        --live;
        delete request;
    }
    sendMessage(MessageTypeRequest, sequence, body);
}

void Connection::sendMessage(u8 type, u64 sequence, PoTbufChain* body)
{
    ZLOG(sLog, 8, u"EtpTaskRequestFactory::Connection::sendMessage - type %u, sequence %llu, hostaddr %s, doid %llu.\n",
         static_cast<unsigned>(type), Ull(sequence), addrText(), Ull(peerDoid));
    PoTbufChain* message = MakeTbufChain(kMessageHeader, TBUF_HERE);
    u8* cursor = message->head()->rwData(0, kMessageHeader, TBUF_HERE);
    *cursor++ = type;
    WriteBigEndianUint64(cursor, sequence);
    message->append(body);
    if (endpoint)
        endpoint->sendTbufChain(message);
    else
        TbufChainDelete(message, TBUF_HERE);
}

void Connection::receiveTbufChain(PoTbufChain* chain)
{
    if (TbufChainLength(chain) < kMessageHeader) {
        ZLOG(sLog, 2, u"EtpTaskRequestFactory::Connection::receiveTbufChain - short message, hostaddr %s, doid %llu.\n",
             addrText(), Ull(peerDoid));
        TbufChainDelete(chain, TBUF_HERE);
        return;
    }
    u8 header[kMessageHeader];
    chain->copyChainData(0, header, kMessageHeader);
    const u8 type = header[0];
    const u8* cursor = header + 1;
    const u64 sequence = ReadBigEndianUint64(cursor);
    PoTbufChain* body = chain->deleteBytesAtFront(kMessageHeader, TBUF_HERE);
    ZLOG(sLog, 8, u"EtpTaskRequestFactory::Connection::receiveTbufChain - type %u, sequence %llu, hostaddr %s, doid %llu.\n",
         static_cast<unsigned>(type), Ull(sequence), addrText(), Ull(peerDoid));
    if (type == MessageTypeRequest) {
        if (peerHostAddr && !(factory->filter & EtpConnectionFilterHostAddrIncoming)) {
            ZLOG(sLog, 4, u"EtpTaskRequestFactory::Connection::receiveTbufChain( MessageTypeRequest ) - discarding incoming from hostaddr, hostaddr %s, doid %llu.\n",
                 addrText(), Ull(peerDoid));
        } else if (!peerHostAddr && !(factory->filter & EtpConnectionFilterDoidIncoming)) {
            ZLOG(sLog, 4, u"EtpTaskRequestFactory::Connection::receiveTbufChain( MessageTypeRequest ) - discarding incoming from doid, hostaddr %s, doid %llu.\n",
                 addrText(), Ull(peerDoid));
        } else {
            lastIncomingSequence = sequence;
            auto* request = ZAMTA_NEW(IncomingRequest)();
            request->record = this;
            request->sequence = sequence;
            running.push_back(request);
            request->start(body);
            return;
        }
    } else if (type == MessageTypeCancel) {
        for (IncomingRequest* r : running) {
            if (r->sequence == sequence) {
                r->cancel();
                break;
            }
        }
    } else if (type == MessageTypeComplete || type == MessageTypeError || type == MessageTypeOther) {
        for (RemoteRequest* r : outstanding) {
            if (r->sequence == sequence && r->sent) {
                outstanding.erase(std::find(outstanding.begin(), outstanding.end(), r));
                r->onResponse(type, body);
                body = nullptr;
                --live;
                delete r;
                unenqueueRequest(nullptr);
                return;
            }
        }
    }
    TbufChainDelete(body, TBUF_HERE);
}

void Connection::onEtpConnectionClosed()
{
    ZLOG(sLog, 6, u"EtpTaskRequestFactory::Connection::onEtpConnectionClosed - hostaddr %s, doid %llu.\n", addrText(),
         Ull(peerDoid));
    endpoint = nullptr;
    if (!peerDoid && retryEventId == EventIdNull) {
        PiEventQueue* queue = factory->eventQueue();
        PiTimeClock* clock = queue->timeClock();
        const double now = (clock ? clock : PlatformDefaultTimeClock())->time();
        retryEventId = queue->addEvent(this, now + std::fmod(now, 4.5));
    }
    while (!running.empty())
        running.front()->cancel();
    while (!outstanding.empty()) {
        RemoteRequest* r = outstanding.front();
        outstanding.erase(outstanding.begin());
        if (r->canceled) {
            ZLOG(sLog, 8, u"EtpTaskRequestFactory::RemoteRequest::onDisconnect - was already canceled, sequence %llu.\n",
                 Ull(r->sequence));
        } else {
            ZLOG(sLog, 4, u"EtpTaskRequestFactory::RemoteRequest::onDisconnect - returning error, sequence %llu.\n",
                 Ull(r->sequence));
            if (r->fork)
                r->fork->abandon();
            r->fork = nullptr;
            CompleteCausality scope(r->causalityRef);
            r->report(EtpTaskErrorDisconnected, kDisconnectedText);
        }
        --live;
        delete r;
    }
    maybeRelease();
}

void Connection::endIncoming(IncomingRequest* request)
{
    ZLOG(sLog, 8, u"EtpTaskRequestFactory::Connection::endIncoming - sequence %llu, hostaddr %s, doid %llu.\n",
         Ull(request->sequence), addrText(), Ull(peerDoid));
    auto it = std::find(running.begin(), running.end(), request);
    if (it != running.end())
        running.erase(it);
    request->record = nullptr;
}

bool Connection::maybeRelease()
{
    if (endpoint || !outstanding.empty() || live != 0 || !running.empty())
        return false;
    ZLOG(sLog, 8, u"EtpTaskRequestFactory::Connection::maybeRelease - releasing connection, hostaddr %s, doid %llu.\n",
         addrText(), Ull(peerDoid));
    EtpTaskRequestFactory* f = factory;
    f->records.erase(std::find(f->records.begin(), f->records.end(), this));
    const u64 host = peerHostAddr;
    const u64 doid = peerDoid;
    delete this;
    if (f->user)
        f->user->onConnectionReleased(host, doid);
    return true;
}

// --- Incoming requests ---

void IncomingRequest::start(PoTbufChain* body)
{
    ZLOG(sLog, 8, u"EtpTaskRequestFactory::IncomingRequest::start - sequence %llu.\n", Ull(sequence));
    EtpTaskRequestFactory* factory = record->factory;
    if (TbufChainLength(body) >= 1) {
        body->copyChainData(0, &flags, 1);
        body = body->deleteBytesAtFront(1, TBUF_HERE);
    }
    if (flags & kFlagWantsBody)
        responseBody = MakeTbufChain(0, TBUF_HERE);
    const WChar* causalityName = u"EtpTaskRequestFactory::IncomingRequest";
    if (flags & kFlagWaits) {
        TbufChainCausalityChannel channel;
        bool ok = true;
        body = channel.fromTbufChain(body, &ok);
        if (!ok) {
            ZLOG(sLog, 2, u"EtpTaskRequestFactory::IncomingRequest::start - failed to demarshal causality, sequence %llu.\n",
                 Ull(sequence));
            TbufChainDelete(body, TBUF_HERE);
            onRequestError(EtpTaskErrorRequestCausality, kRequestCausalityText);
            return;
        }
        if (factory->causalities)
            causality = factory->causalities->newCausalityFromChannel(&channel, causalityName, CausalityCompleteModeDefault);
    } else if (factory->causalities) {
        causality = factory->causalities->newCausality(causalityName, CausalityCompleteModeDefault);
    }
    if (causality)
        causalityRef = causality->ref(causalityName);
    inner = factory->local ? factory->local->newRequest(record->peerHostAddr, record->peerDoid, body,
                                                         responseBody ? responseBody : nullptr)
                           : nullptr;
    if (!inner) {
        if (!factory->local)
            TbufChainDelete(body, TBUF_HERE);
        onRequestError(EtpTaskErrorBadResponse, u"No local request for this message.");
        return;
    }
    inner->setRequester(this);
    ResumeCausality in(causalityRef);
    inner->startRequest();
}

void IncomingRequest::onRequestError(int code, const WChar* text)
{
    ZLOG(sLog, 8, u"EtpTaskRequestFactory::IncomingRequest::onRequestError - sequence %llu.\n", Ull(sequence));
    inner = nullptr;
    failed = true;
    errorCode = code;
    errorText = text ? text : u"";
    finish();
}

void IncomingRequest::onRequestComplete()
{
    if (inner) {
        inner = nullptr;
        finish();
        return;
    }
    ZLOG(sLog, 8, u"EtpTaskRequestFactory::IncomingRequest::onRequestComplete - sequence %llu.\n", Ull(sequence));
    finishing = nullptr;
    respond();
}

void IncomingRequest::finish()
{
    if (!causality || !causalityRef) {
        respond();
        return;
    }
    PixCausality* c = causality;
    causality = nullptr;
    PixTaskRequest* task;
    {
        CompleteCausality scope(causalityRef);
        task = c->complete(&responseChannel);
    }
    if (!task) {
        respond();
        return;
    }
    finishing = task;
    task->setRequester(this);
    task->startRequest();
}

void IncomingRequest::respond()
{
    Connection* r = record;
    if (r && (flags & kFlagWaits)) {
        PoTbufChain* body = MakeTbufChain(0, TBUF_HERE);
        if (failed) {
            ZLOG(sLog, 6, u"EtpTaskRequestFactory::IncomingRequest::sendErrorResponse - sequence %llu, code %u, message '%s'.\n",
                 Ull(sequence), static_cast<unsigned>(errorCode), errorText.c_str());
            u8* cursor = body->extend(4, TBUF_HERE);
            WriteBigEndianUint32(cursor, static_cast<u32>(errorCode));
            WcharStringEncodeTbufChain(errorText.c_str(), static_cast<u32>(errorText.size()), body);
            r->sendMessage(MessageTypeError, sequence, body);
        } else {
            responseChannel.toTbufChain(body);
            body->append(responseBody);
            responseBody = nullptr;
            r->sendMessage(MessageTypeComplete, sequence, body);
        }
    }
    if (r)
        r->endIncoming(this);
    TbufChainDelete(responseBody, TBUF_HERE);
    delete this;
    if (r)
        r->maybeRelease();
}

void IncomingRequest::cancel()
{
    ZLOG(sLog, 8, u"EtpTaskRequestFactory::IncomingRequest::onCancel - sequence %llu.\n", Ull(sequence));
    Connection* r = record;
    if (r)
        r->endIncoming(this);
    flags = static_cast<u8>(flags & ~kFlagWaits);
    if (finishing) {
        // The causality is already completing; its report ends the request.
        return;
    }
    PixTaskRequest* task = inner;
    inner = nullptr;
    if (task) {
        ResumeCausality in(causalityRef);
        task->cancelRequest();
    }
    finish();
}

// --- The factory ---

PixTaskRequest* EtpTaskRequestFactory::newRequest(u64 hostAddr, u64 doid, PoTbufChain* payload, PoTbufChain* responseBody)
{
    ZLOG(sLog, 8, u"EtpTaskRequestFactory::newRequest - hostaddr %s, doid %llu.\n", HostAddrString(hostAddr, true), Ull(doid));
    if (hostAddr && hostAddr == ownHostAddr) {
        ZLOG(sLog, 8, u"EtpTaskRequestFactory::newRequest - local dispatch, hostaddr %s, doid %llu.\n",
             HostAddrString(hostAddr, true), Ull(doid));
        PixTaskRequest* inner = local ? local->newRequest(hostAddr, doid, payload, responseBody) : nullptr;
        if (!local)
            TbufChainDelete(payload, TBUF_HERE);
        return inner ? adapter->adaptTaskRequest(inner) : nullptr;
    }
    Connection* record = find(hostAddr, doid);
    if (!record)
        record = make(hostAddr, doid);
    ++record->live;
    auto* request = ZAMTA_NEW_TAG("RemoteRequest", SystemNew, false) RemoteRequest(record);
    request->payload = payload;
    request->responseBody = responseBody;
    return request;
}

void EtpTaskRequestFactory::onEtpConnectionOpened(PixEtpConnection* connection)
{
    const u64 hostAddr = connection->connectionPointHostAddr();
    const u64 doid = connection->connectionPointDoid();
    Connection* record = find(hostAddr, doid);
    if (hostAddr) {
        if (!(filter & (EtpConnectionFilterHostAddrIncoming | EtpConnectionFilterHostAddrOutgoing))) {
            ZLOG(sLog, 8, u"EtpTaskRequestFactory::onEtpConnectionOpened - ignoring connection to addr %s.\n",
                 HostAddrString(hostAddr, true));
            return;
        }
        if (!record && (filter & EtpConnectionFilterHostAddrIncoming))
            record = make(hostAddr, doid);
    } else {
        if (!(filter & (EtpConnectionFilterDoidIncoming | EtpConnectionFilterDoidOutgoing))) {
            ZLOG(sLog, 8, u"EtpTaskRequestFactory::onEtpConnectionOpened - ignoring connection to doid %llu.\n", Ull(doid));
            return;
        }
        if (!record && (filter & EtpConnectionFilterDoidIncoming))
            record = make(hostAddr, doid);
    }
    if (record)
        record->onConnected(connection);
}

}  // namespace

PoxEtpTaskRequestFactory* NewEtpTaskRequestFactory(PixEtpTaskRequestFactory* local, int controlId,
                                                   PixEtpTaskRequestFactoryUser* user, int filter, u64 ownHostAddr,
                                                   PiEventQueue* queue, PixEtpConnectionManager* connections,
                                                   PixEtpServiceManager* services, PixCausalityFactory* causalities)
{
    return ZAMTA_NEW_TAG("EtpTaskRequestFactory", SystemNew, false)
        EtpTaskRequestFactory(local, controlId, user, filter, ownHostAddr, queue, connections, services, causalities);
}
