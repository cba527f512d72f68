#include "Causality/CausalityScopes.h"
#include "EtpConnection/PoxEtpConnection1.h"
#include "EtpConnection/PoxEtpServiceAndConnectionManager1.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "Inet/InetAddr.h"
#include "LogApi/Log.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <vector>

static LogFacilityHandle sLog(u"EtpConnection");

namespace {

unsigned long long Ull(u64 v)
{
    return static_cast<unsigned long long>(v);
}

class EtpServiceAndConnectionManager1;

struct EtpConnectionStateInfo final : PixEtpConnectionStateObserver
{
    void onEtpConnectionOpenConfirmed(PixEtpConnection* connection) override;
    void onEtpConnectionClosing(PixEtpConnection*) override { closing = true; }
    void onEtpConnectionClosed(PixEtpConnection* connection) override;

    PoxEtpConnection1* connection = nullptr;
    bool primary = false;
    EtpServiceAndConnectionManager1* manager = nullptr;
    bool closing = false;
};

class EtpServiceAndConnectionManager1 final : public PoxEtpServiceAndConnectionManager1,
                                              public PixEtpServiceManager,
                                              public PiEventHandler,
                                              public PixEtpConnectionManager,
                                              public PixEtpConnectionTrafficMonitor
{
public:
    EtpServiceAndConnectionManager1() { clearConfiguredState(); }
    ~EtpServiceAndConnectionManager1() override { freeRecords(); }

    // --- RunModeMixIn ---
    void startOperating() override { maybeCreatePrimaryEtpConnection(); }
    void stopOperating() override
    {
        closeAllConnections();
        cancelPrimaryRetry();
        primary_ = nullptr;
        services_.clear();
    }
    void clearConfiguredState() override
    {
        freeRecords();
        services_.clear();
        cancelPrimaryRetry();
        primary_ = nullptr;
        announceInvalid_ = false;
        announcing_ = nullptr;
        avManClientFactory_ = nullptr;
        pilotDoid_ = 0;
        hostAddr_ = 0;
        hostAddrBeingOpened_ = 0;
        trafficMonitor_ = nullptr;
        sessionKeyDirectory_ = nullptr;
    }

    // --- PoxEtpServiceAndConnectionManager1 ---
    void setPilotDoid(u64 doid) override;
    void setHostAddr(u64 hostAddr) override { hostAddr_ = hostAddr; }
    int numOpenConnections() override { return static_cast<int>(records_.size()); }
    void getNthOpenConnectionPoint(int n, u64* hostAddr, u64* doid) override
    {
        const size_t i = n <= 0 ? 0 : static_cast<size_t>(n);
        *hostAddr = 0;
        *doid = 0;
        if (i < records_.size()) {
            PixEtpConnection* c = records_[i]->connection->castToPixEtpConnection();
            *hostAddr = c->connectionPointHostAddr();
            *doid = c->connectionPointDoid();
        }
    }
    void setAvManClientFactory(PoxAvManClientFactory* factory) override { avManClientFactory_ = factory; }
    void setLoginSessionKeyDirectory(PixLoginServiceSessionKeyDirectory* directory) override
    {
        sessionKeyDirectory_ = directory;
    }
    void setEventQueue(PiEventQueue* queue) override { eventQueue_ = queue; }
    PixEtpServiceManager* etpServiceManager() override { return this; }
    PixEtpConnectionManager* etpConnectionManager() override { return this; }

    // --- PixEtpServiceManager ---
    void addEtpService(PixEtpService* service) override { services_.insert(services_.begin(), service); }
    void removeEtpService(PixEtpService* service) override
    {
        auto it = std::find(services_.begin(), services_.end(), service);
        if (it != services_.end())
            services_.erase(it);
    }

    // --- PiEventHandler ---
    void onEvent(unsigned) override
    {
        primaryRetryEventId_ = EventIdNull;
        maybeCreatePrimaryEtpConnection();
    }
    Name name() override { return Name(u"EtpServiceAndConnectionManager1"); }

    // --- PixEtpConnectionManager ---
    void requestMakeEtpConnection(u64 hostAddr) override;
    PixEtpConnection* makeEtpConnectionGivenHostAddr(u64 hostAddr, PixEtpPreplumbedTransport* transport) override;
    PixEtpConnection* makeEtpConnectionGivenDoid(u64 doid, PixEtpPreplumbedTransport* transport) override;
    PixEtpConnection* etpConnectionForDoid(u64 doid) override
    {
        FidInnerScope domain(this);
        for (EtpConnectionStateInfo* r : records_)
            if (r->connection->castToPixEtpConnection()->connectionPointDoid() == doid && r->connection->isOpen())
                return r->connection->castToPixEtpConnection();
        return nullptr;
    }
    PixEtpConnection* etpConnectionForHostAddr(u64 hostAddr) override
    {
        FidInnerScope domain(this);
        for (EtpConnectionStateInfo* r : records_)
            if (r->connection->castToPixEtpConnection()->connectionPointHostAddr() == hostAddr && r->connection->isOpen())
                return r->connection->castToPixEtpConnection();
        return nullptr;
    }
    void closeEtpConnection(PixEtpConnection* connection) override;
    void setTrafficMonitor(PixEtpConnectionTrafficMonitor* monitor) override { trafficMonitor_ = monitor; }
    void removeTrafficMonitor(PixEtpConnectionTrafficMonitor* monitor) override
    {
        if (trafficMonitor_ == monitor)
            trafficMonitor_ = nullptr;
    }

    // --- PixEtpConnectionTrafficMonitor: what every connection reports ---
    void onMessageSent(PixEtpConnection* c, int id, u32 length) override
    {
        if (trafficMonitor_)
            trafficMonitor_->onMessageSent(c, id, length);
    }
    void onMessageReceived(PixEtpConnection* c, int id, u32 length) override
    {
        if (trafficMonitor_)
            trafficMonitor_->onMessageReceived(c, id, length);
    }
    void onConnectionClosed(PixEtpConnection* c) override
    {
        if (trafficMonitor_)
            trafficMonitor_->onConnectionClosed(c);
    }
    void onConnectionOpened(PixEtpConnection*) override {}

    void notifyEtpServicesOfNewConnection(PixEtpConnection* connection);
    void removeEtpConnectionStateInfo(PixEtpConnection* connection);

private:
    PiEventQueue* queue() { return eventQueue_ ? eventQueue_ : DefaultEventQueue(); }
    PoxEtpConnection1* makeConnection();
    EtpConnectionStateInfo* addEtpConnection(PoxEtpConnection1* connection, bool primary, bool notifyNow);
    void maybeCreatePrimaryEtpConnection();
    void queuePrimaryRetry()
    {
        if (primaryRetryEventId_ != EventIdNull)
            return;
        PiTimeClock* clock = queue()->timeClock();
        const double now = (clock ? clock : PlatformDefaultTimeClock())->time();
        primaryRetryEventId_ = queue()->addEvent(this, now + EtpPrimaryRetrySeconds);
    }
    void cancelPrimaryRetry()
    {
        if (primaryRetryEventId_ != EventIdNull)
            queue()->removeEvent(primaryRetryEventId_);
        primaryRetryEventId_ = EventIdNull;
    }
    // The index of the record of that connection, or -1.
    int indexOf(PixEtpConnection* connection)
    {
        for (size_t i = 0; i < records_.size(); ++i)
            if (records_[i]->connection->castToPixEtpConnection() == connection)
                return static_cast<int>(i);
        return -1;
    }
    EtpConnectionStateInfo* findByHostAddr(u64 hostAddr)
    {
        for (EtpConnectionStateInfo* r : records_)
            if (r->connection->castToPixEtpConnection()->connectionPointHostAddr() == hostAddr)
                return r;
        return nullptr;
    }
    EtpConnectionStateInfo* findByDoid(u64 doid)
    {
        for (EtpConnectionStateInfo* r : records_)
            if (r->connection->castToPixEtpConnection()->connectionPointDoid() == doid)
                return r;
        return nullptr;
    }
    // Unlinks the record, detaches and deletes its connection, frees the record.
    void dropRecord(EtpConnectionStateInfo* record)
    {
        records_.erase(std::find(records_.begin(), records_.end(), record));
        if (announcing_ == record->connection->castToPixEtpConnection())
            announceInvalid_ = true;
        if (primary_ == record)
            primary_ = nullptr;
        PoxEtpConnection1* connection = record->connection;
        connection->setStateObserver(nullptr);
        delete record;
        connection->deleteMe();
    }
    void closePrimaryEtpConnection()
    {
        if (!primary_)
            return;
        ZLOG(sLog, 5, u"EtpServiceAndConnectionManager1::closePrimaryEtpConnection.\n");
        dropRecord(primary_);
    }
    void closeAllConnections()
    {
        ZLOG(sLog, 5, u"EtpServiceAndConnectionManager1::closeAllConnections\n");
        while (!records_.empty())
            dropRecord(records_.front());
        primary_ = nullptr;
    }
    // Connections made while frozen go with the manager too.
    void freeRecords()
    {
        while (!records_.empty())
            dropRecord(records_.front());
    }

    // Newest first.
    std::vector<EtpConnectionStateInfo*> records_;
    std::vector<PixEtpService*> services_;
    unsigned primaryRetryEventId_ = EventIdNull;
    EtpConnectionStateInfo* primary_ = nullptr;
    bool announceInvalid_ = false;
    PixEtpConnection* announcing_ = nullptr;
    PoxAvManClientFactory* avManClientFactory_ = nullptr;
    PiEventQueue* eventQueue_ = nullptr;
    u64 pilotDoid_ = 0;
    u64 hostAddr_ = 0;
    u64 hostAddrBeingOpened_ = 0;
    PixEtpConnectionTrafficMonitor* trafficMonitor_ = nullptr;
    PixLoginServiceSessionKeyDirectory* sessionKeyDirectory_ = nullptr;
};

void EtpConnectionStateInfo::onEtpConnectionOpenConfirmed(PixEtpConnection* c)
{
    manager->notifyEtpServicesOfNewConnection(c);
}

void EtpConnectionStateInfo::onEtpConnectionClosed(PixEtpConnection* c)
{
    // Frees this record.
    manager->removeEtpConnectionStateInfo(c);
}

PoxEtpConnection1* EtpServiceAndConnectionManager1::makeConnection()
{
    PoxEtpConnection1* c = NewEtpConnection1();
    c->setAvManClientFactory(avManClientFactory_);
    c->setLoginSessionKeyDirectory(sessionKeyDirectory_);
    c->setOutgoingAuthDoid(pilotDoid_);
    c->setEventQueue(eventQueue_);
    c->setTrafficMonitor(this);
    return c;
}

EtpConnectionStateInfo* EtpServiceAndConnectionManager1::addEtpConnection(PoxEtpConnection1* connection, bool primary,
                                                                         bool notifyNow)
{
    PixEtpConnection* etp = connection->castToPixEtpConnection();
    const u64 hostAddr = etp->connectionPointHostAddr();
    const u64 doid = etp->connectionPointDoid();
    ZLOG(sLog, 5, u"EtpServiceAndConnectionManager1::addEtpConnection Doid: %llu  HostAddr: %s Primary:%d\n", Ull(doid),
         HostAddrString(hostAddr, true), static_cast<int>(primary));
    auto* record = ZAMTA_NEW_TAG("EtpConnectionStateInfoNode", SystemNew, false) EtpConnectionStateInfo();
    record->connection = connection;
    record->primary = primary;
    record->manager = this;
    records_.insert(records_.begin(), record);
    if (primary)
        primary_ = record;
    connection->setStateObserver(record);
    connection->setRunMode(RunModeOperating);
    EtpConnectionStateInfo* found = hostAddr ? findByHostAddr(hostAddr) : findByDoid(doid);
    if (notifyNow && found)
        notifyEtpServicesOfNewConnection(found->connection->castToPixEtpConnection());
    return found;
}

void EtpServiceAndConnectionManager1::maybeCreatePrimaryEtpConnection()
{
    ZLOG(sLog, 6, u"EtpServiceAndConnectionManager1::maybeCreatePrimaryEtpConnection.\n");
    if (primary_) {
        ZLOG(sLog, 6, u"EtpServiceAndConnectionManager1::not creating primary connection - one already exists.\n");
        return;
    }
    if (!pilotDoid_) {
        ZLOG(sLog, 6, u"EtpServiceAndConnectionManager1::not creating primary connection - no pilot doid.\n");
        return;
    }
    ZLOG(sLog, 5, u"EtpServiceAndConnectionManager1::creating primary connection.\n");
    FidInnerScope domain(this);
    PoxEtpConnection1* c = makeConnection();
    c->setConnectionPointDoid(pilotDoid_);
    c->setIdentifierDoid(pilotDoid_);
    c->castToPixEtpConnection()->setAuthOutgoing(true);
    c->castToPixEtpConnection()->setAuthIncoming(false);
    if (!addEtpConnection(c, true, false))
        queuePrimaryRetry();
}

void EtpServiceAndConnectionManager1::notifyEtpServicesOfNewConnection(PixEtpConnection* connection)
{
    const u64 doid = connection->connectionPointDoid();
    const u64 hostAddr = connection->connectionPointHostAddr();
    if (trafficMonitor_)
        trafficMonitor_->onConnectionOpened(connection);
    ZLOG(sLog, 5, u"EtpServiceAndConnectionManager1::notifyEtpServicesAndTrafficMonitorOfNewConnection  for Doid: %llu  HostAddr: %s.\n",
         Ull(doid), HostAddrString(hostAddr, true));
    announcing_ = connection;
    announceInvalid_ = false;
    SuspendCausalityIf suspend(true);
    // A service may add or remove services while it is told.
    const std::vector<PixEtpService*> services = services_;
    for (PixEtpService* service : services) {
        if (announceInvalid_) {
            ZLOG(sLog, 4, u"EtpServiceAndConnectionManager1::notifyEtpServicesOfNewConnection - iteration is no longer valid.\n");
            announcing_ = nullptr;
            return;
        }
        if (std::find(services_.begin(), services_.end(), service) == services_.end())
            continue;
        connection->lockMe();
        service->onEtpConnectionOpened(connection);
        if (connection->unlockMe()) {
            announcing_ = nullptr;
            return;
        }
    }
    ZLOG(sLog, 6, u"EtpServiceAndConnectionManager1::notifyEtpServicesOfNewConnection - complete  for Doid: %llu  HostAddr: %s.\n",
         Ull(doid), HostAddrString(hostAddr, true));
    announcing_ = nullptr;
}

void EtpServiceAndConnectionManager1::removeEtpConnectionStateInfo(PixEtpConnection* connection)
{
    ZLOG(sLog, 5, u"EtpServiceAndConnectionManager1::removeEtpConnectionStateInfo for Doid: %llu  HostAddr: %s.\n",
         Ull(connection->connectionPointDoid()), HostAddrString(connection->connectionPointHostAddr(), true));
    const int i = indexOf(connection);
    if (i < 0)
        return;
    EtpConnectionStateInfo* record = records_[static_cast<size_t>(i)];
    if (announcing_ == connection)
        announceInvalid_ = true;
    records_.erase(records_.begin() + i);
    if (record == primary_) {
        ZLOG(sLog, 4, u"EtpServiceAndConnectionManager1::removeEtpConnectionStateInfo - primary connection.\n ");
        primary_ = nullptr;
        queuePrimaryRetry();
    }
    delete record;
}

void EtpServiceAndConnectionManager1::requestMakeEtpConnection(u64 hostAddr)
{
    FidInnerScope domain(this);
    ZLOG(sLog, 5, u"EtpServiceAndConnectionManager1::requestMakeEtpConnection for %s.\n", HostAddrString(hostAddr, true));
    if (hostAddr == hostAddr_)
        return;
    if (EtpConnectionStateInfo* existing = findByHostAddr(hostAddr)) {
        if (!existing->connection->isOpen())
            ZLOG(sLog, 5, u"EtpServiceAndConnectionManager1::requestMakeEtpConnection connection to %s already exists but not yet fully established.\n",
                 HostAddrString(hostAddr, true));
        return;
    }
    if (hostAddr == hostAddrBeingOpened_) {
        ZLOG(sLog, 5, u"EtpServiceAndConnectionManager1::requestMakeEtpConnection connection to %s is in the process of being opened.\n",
             HostAddrString(hostAddr, true));
        return;
    }
    PoxEtpConnection1* c = makeConnection();
    c->setConnectionPointHostAddr(hostAddr);
    c->setIdentifierHostAddr(hostAddr_);
    if (!hostAddr_)
        c->castToPixEtpConnection()->setAuthOutgoing(true);
    addEtpConnection(c, false, false);
}

PixEtpConnection* EtpServiceAndConnectionManager1::makeEtpConnectionGivenHostAddr(u64 hostAddr,
                                                                                  PixEtpPreplumbedTransport* transport)
{
    FidInnerScope domain(this);
    hostAddrBeingOpened_ = hostAddr;
    if (EtpConnectionStateInfo* existing = findByHostAddr(hostAddr)) {
        ZLOG(sLog, 5, u"EtpServiceAndConnectionManager1::makeEtpConnectionGivenHostAddr -- connection exists, closing old.\n");
        dropRecord(existing);
    }
    PoxEtpConnection1* c = makeConnection();
    c->setConnectionPointHostAddr(hostAddr);
    c->setIdentifierHostAddr(hostAddr);
    c->setPreplumbedTransport(transport);
    EtpConnectionStateInfo* record = addEtpConnection(c, false, true);
    hostAddrBeingOpened_ = 0;
    return record ? record->connection->castToPixEtpConnection() : nullptr;
}

PixEtpConnection* EtpServiceAndConnectionManager1::makeEtpConnectionGivenDoid(u64 doid,
                                                                              PixEtpPreplumbedTransport* transport)
{
    FidInnerScope domain(this);
    ZLOG(sLog, 5, u"EtpServiceAndConnectionManager1::makeEtpConnectionGivenDoid for Doid: %llu.\n", Ull(doid));
    if (EtpConnectionStateInfo* existing = findByDoid(doid)) {
        ZLOG(sLog, 5, u"EtpServiceAndConnectionManager1::makeEtpConnectionGivenDoid -- connection exists, closing old.\n");
        dropRecord(existing);
    }
    PoxEtpConnection1* c = makeConnection();
    c->setConnectionPointDoid(doid);
    c->setIdentifierDoid(doid);
    c->setPreplumbedTransport(transport);
    c->castToPixEtpConnection()->setAuthIncoming(true);
    EtpConnectionStateInfo* record = addEtpConnection(c, false, true);
    return record ? record->connection->castToPixEtpConnection() : nullptr;
}

void EtpServiceAndConnectionManager1::closeEtpConnection(PixEtpConnection* connection)
{
    FidInnerScope domain(this);
    ZLOG(sLog, 5, u"EtpServiceAndConnectionManager1::closeEtpConnection for Doid: %llu  HostAddr: %s.\n",
         Ull(connection->connectionPointDoid()), HostAddrString(connection->connectionPointHostAddr(), true));
    const int i = indexOf(connection);
    if (i < 0) {
        ZLOG(sLog, 2, u"EtpServiceAndConnectionManager1::I didn't create this PixEtpConnection.\n");
        return;
    }
    EtpConnectionStateInfo* record = records_[static_cast<size_t>(i)];
    const bool wasPrimary = record == primary_;
    dropRecord(record);
    if (wasPrimary) {
        ZLOG(sLog, 4, u"EtpServiceAndConnectionManager1::closeEtpConnection - primary connection.\n ");
        queuePrimaryRetry();
    }
}

void EtpServiceAndConnectionManager1::setPilotDoid(u64 doid)
{
    FidInnerScope domain(this);
    if (!pilotDoid_) {
        if (doid)
            pilotDoid_ = doid;
    } else if (doid != pilotDoid_) {
        closePrimaryEtpConnection();
        closeAllConnections();
        pilotDoid_ = doid;
    }
    if (runMode() == RunModeOperating)
        maybeCreatePrimaryEtpConnection();
}

}  // namespace

PoxEtpServiceAndConnectionManager1* NewEtpServiceAndConnectionManager1()
{
    return ZAMTA_NEW_TAG("EtpServiceAndConnectionManager1", SystemNew, false) EtpServiceAndConnectionManager1();
}
