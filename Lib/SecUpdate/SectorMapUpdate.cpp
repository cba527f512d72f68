/*
 * Runs the version exchange and the map download behind PoxSectorMapUpdate. One SectorMapUpdate
 * owns a table of SectorMapUpdateConnection records, one for each peer key, each with its channel
 * endpoint and a repeating timer. A record compares versions with its peer and calls the owner's
 * redownload() when told to; the downloaded chain goes to the map. The map reports its changes
 * back through onSectorMapUpdate(), which passes the news to peers that have asked before. Failed
 * lookups, downloads and connects come back as events on the owner's queue, so retries depend on a
 * queue being set.
 */
#include "SecUpdate/PoxSectorMapUpdate.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "Env/EnvAccessors.h"
#include "EtpConnection/PixEtpConnection.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "Inet/InetAddr.h"
#include "LogApi/Log.h"
#include "Sec/SectorMapDasp.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "Tns/PixTnsResolver.h"
#include "ZamtaCore/HashFunctions.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

static LogFacilityHandle sLog(u"SectorMapUpdate");

namespace {

const WChar* const kMapFile = u"/system/sectormapcache/simplesectormap";

// The update host is looked up as {0, address}, so only a connection that has no doid is found as
// the update host's.
struct ConnectionKey
{
    u64 doid;
    u64 hostAddr;
    bool operator==(const ConnectionKey& other) const { return doid == other.doid && hostAddr == other.hostAddr; }
};

struct ConnectionKeyHash
{
    size_t operator()(const ConnectionKey& key) const
    {
        // Uses one field only. Equal keys still hash alike, since the same doid picks the same
        // branch; keys that share a doid but not an address collide and are told apart by
        // operator==.
        return key.doid != 0 ? DoidHash(key.doid) : HostAddrHash(key.hostAddr);
    }
};

// Doubles with each failure in a row and stops at 64 seconds. Callers count the failure first, so
// the first retry waits 2 seconds, the second 4, and the sixth and later ones 64.
double RetryDelay(int failures) { return static_cast<double>(1 << std::min(failures, 6)); }

class SectorMapUpdate;

class SectorMapUpdateConnection final : public PixEtpSession, public PiEventHandler
{
public:
    SectorMapUpdateConnection(SectorMapUpdate* owner, ConnectionKey key) : owner_(owner), key_(key) {}
    // The timer must go before the object does, or the queue would call a dead handler. stop()
    // asks the owner for the queue, so a record must not outlive its owner.
    ~SectorMapUpdateConnection() { stop(); }

    // Also used when a peer connects again under a key that already has a record. The new
    // connection starts without a subscription, and the old endpoint is released before its
    // pointer is overwritten.
    void attach(PixEtpConnection* connection)
    {
        wantsUpdates_ = false;
        stop();
        if (sender_ != nullptr)
            sender_->releaseEtpEndpoint();
        sender_ = connection->newEtpEndpoint(SectorMapUpdateControlId, this);
    }
    void start();
    void stop();
    void sendVersionRequest();
    void sendRedownload();
    // True once the peer has sent a version request over the present connection.
    bool wantsUpdates() const { return wantsUpdates_ && sender_ != nullptr; }

    void receiveTbufChain(PoTbufChain* chain) override;
    void onEtpConnectionClosed() override;
    void onEvent(unsigned) override;
    Name name() override { return Name(u"SectorMapUpdateConnection"); }

private:
    void send(const SectorMapUpdateMessage& message);

    SectorMapUpdate* owner_;
    ConnectionKey key_;
    // Null before the first attach() and again after the connection closes; send() does nothing
    // then.
    PixEtpEndpoint* sender_ = nullptr;
    // EventIdNull while no timer is pending.
    unsigned timer_ = EventIdNull;
    bool wantsUpdates_ = false;
};

class SectorMapUpdate final : public PoxSectorMapUpdate,
                              public PixSectorMapInterestControl,
                              public PixEtpService,
                              public PixSectorMapObserver,
                              public PixTnsSingleResultRequester,
                              public PixAvManClientTbufChainUser,
                              public PiEventHandler
{
public:
    SectorMapUpdate() { connections_.reserve(64); }
    ~SectorMapUpdate() override
    {
        // Requests still open would report to a dead object.
        if (lookup_ != nullptr)
            lookup_->cancelRequest();
        if (download_ != nullptr)
            download_->avManClientRequest()->cancelRequest();
        // Pending retries hold a pointer to this object as their handler.
        cancelRetries();
        // Done here in the body because each record's destructor calls back for queue(), which
        // needs the members still alive.
        for (auto& entry : connections_)
            delete entry.second;
    }

    void setConnectionStarter(PixSectorMapUpdateConnectionStarter* starter) override { starter_ = starter; }
    void setEnvironment(PixEnvironment* environment) override { env_ = environment; }
    void setTnsResolver(PixTnsResolver* resolver) override { resolver_ = resolver; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setUpdateHost(u64 hostAddr) override;
    void setSectorMap(PixSectorMapUpdateFace* map) override { map_ = map; }
    void setUnreadFlag(bool flag) override { unreadFlag_ = flag; }
    void setUseTnsLookup(bool use) override { useTns_ = use; }
    PixSectorMapInterestControl* asInterestControl() override { return this; }

    void addInterest() override { ++interest_; }
    void removeInterest() override { --interest_; }
    int interestCount() override { return interest_; }

    void startOperating() override;
    void clearConfiguredState() override
    {
        if (lookup_ != nullptr)
            lookup_->cancelRequest();
        if (download_ != nullptr)
            download_->avManClientRequest()->cancelRequest();
        // Has to come before queue_ is cleared, since removing the events needs the queue.
        cancelRetries();
        env_ = nullptr;
        queue_ = nullptr;
        resolver_ = nullptr;
        manager_ = nullptr;
        factory_ = nullptr;
        map_ = nullptr;
        starter_ = nullptr;
        updateHost_ = 0;
        interest_ = 0;
        lookupFailures_ = 0;
        downloadFailures_ = 0;
        lookup_ = nullptr;
        download_ = nullptr;
        useTns_ = true;
    }

    void onEtpConnectionOpened(PixEtpConnection* connection) override;
    void onSectorMapUpdate() override;
    void onTnsServerToHostAddrResult(PixTaskRequest*, u64 result) override
    {
        // The request is finished, so the pointer is dropped first; otherwise the destructor would
        // cancel a request that has already ended.
        lookup_ = nullptr;
        ZLOG(sLog, 4, u"SectorMapUpdate::onTnsServerToHostAddrResult: sectormapupdate:srv resolves to %s\n",
             HostAddrString(result, true));
        setUpdateHost(result);
    }
    StringId requesterName() override { return StringId(u"SectorMapUpdate"); }
    void onTnsError(PixTaskRequest*, int, const WChar* text) override
    {
        lookup_ = nullptr;
        ZLOG(sLog, 2, u"Couldn't lookup sector map update host: %s \n", text);
        ++lookupFailures_;
        // Each failure is logged above; every fifth one adds a line with the count so far.
        if (lookupFailures_ % 5 == 0)
            ZLOG(sLog, 2, u"Couldn't lookup sector map update host after %d tries: %s \n", lookupFailures_, text);
        schedule(&lookupRetry_, RetryDelay(lookupFailures_));
    }
    void onAvManClientTbufChainUserResult(PixRequest*, PoTbufChain* chain) override
    {
        download_ = nullptr;
        // A success ends the row of failures, so the next failed download waits 2 seconds again.
        downloadFailures_ = 0;
        ZLOG(sLog, 4, u"got response from %s\n", HostAddrString(updateHost_, true));
        // The map may have been taken away since the download began. The chain is deleted in
        // either case.
        if (map_ != nullptr)
            map_->processWholeMapUpdate(chain);
        TbufChainDelete(chain, TBUF_HERE);
    }
    void onAvManClientTbufChainUserPartialResult(PixRequest*, PoTbufChain* chain) override
    {
        // Partial data never reaches the map; the chain is only released.
        TbufChainDelete(chain, TBUF_HERE);
    }
    void onAvManClientTbufChainUserError(PixRequest*, const WChar* text) override
    {
        // Must be cleared before the retry fires, because redownload() returns at once while a
        // download is noted as open.
        download_ = nullptr;
        ZLOG(sLog, 2, u"Failed to download sector map: %s \n", text);
        ++downloadFailures_;
        schedule(&downloadRetry_, RetryDelay(downloadFailures_));
    }
    void onEvent(unsigned id) override
    {
        if (id == lookupRetry_) {
            // The event has fired and its id is spent. Clearing it before the work lets that work
            // schedule a new retry without removing an event that no longer exists.
            lookupRetry_ = EventIdNull;
            lookUpUpdateHost();
        } else if (id == downloadRetry_) {
            downloadRetry_ = EventIdNull;
            redownload();
        } else if (id == connectRetry_) {
            connectRetry_ = EventIdNull;
            // The retry goes straight to the connection manager, not through the starter that made
            // the first attempt.
            if (manager_ != nullptr && updateHost_ != 0)
                manager_->requestMakeEtpConnection(updateHost_);
        }
    }
    Name name() override { return Name(u"SectorMapUpdate"); }

    // Without a map the version is 0, so a peer with any other version counts as different.
    u32 mapVersion() { return map_ != nullptr ? map_->version() : 0; }
    PiEventQueue* queue() { return queue_; }
    void redownload();
    // Called by a record about itself, and key is a reference into that same record. It is
    // therefore used only for the lookup, before the delete, and the caller must not touch its
    // members afterwards.
    void connectionClosed(const ConnectionKey& key)
    {
        auto it = connections_.find(key);
        if (it != connections_.end()) {
            SectorMapUpdateConnection* record = it->second;
            connections_.erase(it);
            FidSystemScope system;
            delete record;
        }
        if (updateHost_ != 0)
            connectToUpdateHost();
    }

private:
    // Keeps at most one event per id: a pending one is removed and the delay starts again. Without
    // a queue nothing is scheduled and no retry follows.
    void schedule(unsigned* event, double delay)
    {
        if (queue_ == nullptr)
            return;
        if (*event != EventIdNull)
            queue_->removeEvent(*event);
        *event = queue_->addEventWithDelay(this, delay);
    }
    void cancelRetries()
    {
        for (unsigned* event : {&lookupRetry_, &downloadRetry_, &connectRetry_}) {
            if (*event != EventIdNull && queue_ != nullptr)
                queue_->removeEvent(*event);
            *event = EventIdNull;
        }
    }
    void lookUpUpdateHost()
    {
        if (resolver_ == nullptr) {
            ZLOG(sLog, 2, u"Can't lookup sector map update host because I have no tnsResolver\n");
            return;
        }
        // The request is stored before it is started, so a callback that arrives during
        // startRequest() can clear lookup_ and it stays cleared.
        lookup_ = resolver_->newTnsServerToHostAddrRequest(u"sectormapupdate:srv", this);
        if (lookup_ != nullptr)
            lookup_->startRequest();
    }
    void connectToUpdateHost()
    {
        const bool started = starter_ != nullptr && starter_->connectToHost(updateHost_);
        // A pending retry keeps its time. Calling schedule() each time would push it back by 10
        // seconds with every new failure.
        if (!started && connectRetry_ == EventIdNull)
            schedule(&connectRetry_, 10.0);
    }

    PixEnvironment* env_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PixTnsResolver* resolver_ = nullptr;
    PixEtpConnectionManager* manager_ = nullptr;
    PoxAvManClientFactory* factory_ = nullptr;
    PixSectorMapUpdateFace* map_ = nullptr;
    PixSectorMapUpdateConnectionStarter* starter_ = nullptr;
    u64 updateHost_ = 0;
    bool useTns_ = true;
    bool unreadFlag_ = false;
    // Starts at 0, so no version request goes out until someone calls addInterest().
    int interest_ = 0;
    // Owns the records. They are deleted when their connection closes or when this object is
    // destroyed.
    std::unordered_map<ConnectionKey, SectorMapUpdateConnection*, ConnectionKeyHash> connections_;
    unsigned lookupRetry_ = EventIdNull;
    unsigned downloadRetry_ = EventIdNull;
    unsigned connectRetry_ = EventIdNull;
    int lookupFailures_ = 0;
    int downloadFailures_ = 0;
    // Set only while a lookup is open; the same holds for download_ and downloads.
    PixTaskRequest* lookup_ = nullptr;
    PixAvManClient* download_ = nullptr;

    friend class SectorMapUpdateConnection;
};

void SectorMapUpdateConnection::start()
{
    // Clears an earlier timer, so calling start() twice does not leave two running.
    stop();
    if (owner_->queue() != nullptr)
        timer_ = owner_->queue()->addEventWithDelay(this, 60.0);
    // The first version goes out at once and does not wait for the first 60 seconds to pass.
    sendVersionRequest();
}

void SectorMapUpdateConnection::stop()
{
    if (timer_ != EventIdNull && owner_->queue() != nullptr)
        owner_->queue()->removeEvent(timer_);
    timer_ = EventIdNull;
}

void SectorMapUpdateConnection::onEvent(unsigned)
{
    // An event fires once, so each one sets up the next. This happens even when nobody is
    // interested, so the exchange resumes within 60 seconds after interest returns.
    timer_ = owner_->queue()->addEventWithDelay(this, 60.0);
    sendVersionRequest();
}

void SectorMapUpdateConnection::sendVersionRequest()
{
    if (owner_->interestCount() == 0)
        return;
    SectorMapUpdateMessage message{};
    message.type = 0;
    message.updateRequestVersion = owner_->mapVersion();
    send(message);
}

void SectorMapUpdateConnection::sendRedownload()
{
    // Value-initialized, so the version field is 0; the type alone carries this message.
    SectorMapUpdateMessage message{};
    message.type = 1;
    send(message);
}

void SectorMapUpdateConnection::send(const SectorMapUpdateMessage& message)
{
    if (sender_ == nullptr)
        return;
    // Zeroed first, so the six bytes sent are defined whatever the marshalling writes.
    u8 bytes[SectorMapUpdateMessageBytes] = {};
    SectorMapUpdateMessageMarshal(message, bytes, sizeof bytes);
    PoPrintableTbufChain out(TBUF_HERE);
    out.appendData(bytes, sizeof bytes);
    sender_->sendTbufChain(out.getTbufChain());
}

void SectorMapUpdateConnection::receiveTbufChain(PoTbufChain* chain)
{
    ZLOG(sLog, 5, u"SectorMapUpdateConnection::receiveTbufChain: from %s\n", HostAddrString(key_.hostAddr, true));
    u8 bytes[270] = {};
    // At most 270 bytes are copied and the rest of a longer message is ignored. Because of the
    // copy, the chain can be deleted before parsing, and the early return below leaks nothing.
    const u32 length = std::min<u32>(TbufChainLength(chain), sizeof bytes);
    if (chain != nullptr)
        chain->copyChainData(0, bytes, length);
    TbufChainDelete(chain, TBUF_HERE);
    SectorMapUpdateMessage message{};
    unsigned consumed = 0;
    if (SectorMapUpdateMessageDemarshal(bytes, length, &message, &consumed) != Ok) {
        ZLOG(sLog, 2, u"SectorMapUpdateConnection: Ack!, problem demarshaling sectorMapUpdateMessage\n");
        ZLOG(sLog, 2, u"SectorMapUpdateConnection::receiveTbufChain.  Got invalid SectorMapUpdate tbuf.\n");
        return;
    }
    if (message.type == 0) {
        ZLOG(sLog, 5, u"SectorMapUpdateConnection::receiveTbufChain( SectorMapUpdateMessageTypeRequestUpdate ) \n");
        // A version request also subscribes the peer. The flag is set before the versions are
        // compared, so a peer that matches today still hears of the next change.
        wantsUpdates_ = true;
        const u32 mine = owner_->mapVersion();
        // Only equality counts, not which version is higher. With 5 here, a peer at 5 gets no
        // reply, while peers at 4 and at 7 are both told to download.
        if (message.updateRequestVersion == mine) {
            ZLOG(sLog, 5, u"  versions match, %d, doing nothing \n", static_cast<int>(mine));
        } else {
            ZLOG(sLog, 4, u"  version mismatch (%d != %d), sending redownload request\n",
                 static_cast<int>(message.updateRequestVersion), static_cast<int>(mine));
            sendRedownload();
        }
    } else {
        ZLOG(sLog, 4, u"SectorMapUpdateConnection::receiveTbufChain( SectorMapUpdateMessageTypeRedownloadMap ) \n");
        // Any message type other than 0 ends up here, and it leads to a download only while
        // someone is interested.
        if (owner_->interestCount() > 0)
            owner_->redownload();
    }
}

void SectorMapUpdateConnection::onEtpConnectionClosed()
{
    ZLOG(sLog, 4, u"SectorMapUpdateConnection::onEtpConnectionClosed.\n");
    sender_ = nullptr;
    // The timer is removed while the record is still whole.
    stop();
    // Must stay the last statement, since the owner deletes this record in the call.
    owner_->connectionClosed(key_);
}

void SectorMapUpdate::startOperating()
{
    if (env_ != nullptr) {
        manager_ = GetEtpConnectionManager(env_);
        factory_ = GetAvManClientFactory(env_);
        // From here on the manager can report opened connections to onEtpConnectionOpened().
        if (PixEtpServiceManager* services = GetEtpServiceManager(env_))
            services->addEtpService(this);
    }
    if (map_ != nullptr)
        map_->addObserver(this);
    // A host that is already known is used directly, even with the name service switched on; the
    // lookup is only for a missing one.
    if (updateHost_ != 0)
        connectToUpdateHost();
    else if (useTns_)
        lookUpUpdateHost();
}

void SectorMapUpdate::onEtpConnectionOpened(PixEtpConnection* connection)
{
    const ConnectionKey key{connection->connectionPointDoid(), connection->connectionPointHostAddr()};
    ZLOG(sLog, 4, u"SectorMapUpdate::onEtpConnectionOpened.  Doid: %llu, HostAddr: %s.\n",
         static_cast<unsigned long long>(key.doid), HostAddrString(key.hostAddr, true));
    // The lookup inserts a null entry for a new key, and the reference lets the new record be
    // stored in place.
    SectorMapUpdateConnection*& record = connections_[key];
    if (record == nullptr) {
        FidSystemScope system;
        record = ZAMTA_NEW_TAG("SectorMapUpdateConnection", SystemNew, false) SectorMapUpdateConnection(this, key);
    }
    record->attach(connection);
    // With the name service on, only the update host's connection gets a timer. Other peers are
    // still attached, so their requests are received and answered. If the host is not known yet,
    // setUpdateHost() starts the record later.
    if (!useTns_ || (key.hostAddr == updateHost_ && updateHost_ != 0))
        record->start();
}

void SectorMapUpdate::onSectorMapUpdate()
{
    ZLOG(sLog, 4, u"SectorMapUpdate::onSectorMapUpdate: version is now %d\n", static_cast<int>(mapVersion()));
    // Peers that never sent their version are left out, as are records without an endpoint.
    for (auto& entry : connections_)
        if (entry.second->wantsUpdates())
            entry.second->sendRedownload();
}

void SectorMapUpdate::redownload()
{
    // One download at a time: several peers may ask for a new one while the first is still
    // running.
    if (download_ != nullptr)
        return;
    // The download starts now: a retry still pending would only fetch the map a second time.
    if (downloadRetry_ != EventIdNull && queue_ != nullptr)
        queue_->removeEvent(downloadRetry_);
    downloadRetry_ = EventIdNull;
    if (factory_ == nullptr) {
        ZLOG(sLog, 2, u"SectorMapUpdate: no service requests, the map is not downloaded\n");
        return;
    }
    ZLOG(sLog, 4, u"requesting redownload of sector map from %s, file %s \n", HostAddrString(updateHost_, true),
         kMapFile);
    download_ = factory_->newAvManClient(__FILE__, __LINE__);
    download_->setAuthDoid(1);
    download_->setHostAddr(updateHost_);
    download_->setTbufChainUser(this);
    download_->setCommand(kMapFile);
    download_->setMethod(1);
    // Started last, when host, command and receiver are set and download_ already points to the
    // request.
    download_->avManClientRequest()->startRequest();
}

void SectorMapUpdate::setUpdateHost(u64 hostAddr)
{
    ZLOG(sLog, 4, u"SectorMapUpdate: sectorMapUpdateHost set to %s\n", HostAddrString(hostAddr, true));
    if (updateHost_ != 0) {
        ZLOG(sLog, 4, u"SectorMapUpdate: sectorMapUpdateHost was %s", HostAddrString(updateHost_, true));
        // The old host's record only loses its timer; it stays in the table and its connection
        // stays open.
        auto it = connections_.find({0, updateHost_});
        if (it != connections_.end())
            it->second->stop();
    }
    updateHost_ = hostAddr;
    // 0 means no host: the old timer is stopped above and no connection is tried.
    if (hostAddr == 0)
        return;
    auto it = connections_.find({0, hostAddr});
    // If the host is already connected, the exchange starts at once. Otherwise a connection is
    // opened, but only while operating; before that, startOperating() does it with the address
    // stored here.
    if (it != connections_.end())
        it->second->start();
    else if (runMode() == RunModeOperating)
        connectToUpdateHost();
}

}  // namespace

PoxSectorMapUpdate* NewSectorMapUpdate()
{
    FidSystemScope system;
    return ZAMTA_NEW_TAG("SectorMapUpdate", SystemNew, false) SectorMapUpdate();
}
