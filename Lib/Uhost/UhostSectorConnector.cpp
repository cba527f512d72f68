/*
 * Keeps one vis client and one vis database for each of the host's connection records, in a map
 * keyed by the record's address. Dups go from the client through the database's sink to the
 * database's user, the Connection, and from there to the host, either directly or by way of the
 * front sink and HostSink. connected() builds and wires a pair and removing() takes it down; the
 * lookups in between answer null or false for a record that has no pair. The pilot's connection is
 * also remembered as the voice record, so that the voice client user hears of its client and of
 * its end.
 */
#include "Uhost/UhostSectorConnector.h"

#include "Host/HostMan.h"
#include "LogApi/Log.h"
#include "Tbuf/PiTbufBlock.h"
#include "Vis/PixVisClientRouter.h"
#include "Vis/PoxVisClient.h"
#include "Vis/PoxVisDb.h"
#include "ZamtaCore/RunMode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using ULL = unsigned long long;

LogFacilityHandle sLog(u"HostMan");

// "<host name><suffix>0x<host id>", as the connection's parts are named.
std::u16string PartName(const WChar* hostName, const char* suffix, u32 hostId)
{
    // snprintf returns the length it wanted to write, or a negative number on failure, so the
    // count is clamped to 0..47 before it is used as a range. Host name "uhost", suffix ".visDb-"
    // and id 0x1f give "uhost.visDb-0x0000001f"; a null host name leaves just the tail.
    char tail[48];
    const int n = std::snprintf(tail, sizeof tail, "%s0x%08lx", suffix, static_cast<unsigned long>(hostId));
    std::u16string name(hostName != nullptr ? hostName : u"");
    name.append(tail, tail + std::clamp(n, 0, static_cast<int>(sizeof tail) - 1));
    return name;
}

}  // namespace

// One record's vis client and vis database. It is the database's user (the dups go on to the
// host through the record) and the client's adjacent-sectors user.
class UhostSectorConnector::Connection final : public PixDobDupSink, public PixVisAdjacentSectorsUser
{
public:
    Connection(UhostSectorConnector* owner, HostSectorRecord* record) : owner_(owner), record_(record) {}
    ~Connection()
    {
        // The client goes first: it feeds the database.
        if (client != nullptr) {
            // The client holds a plain pointer to this connection, so it is taken back before the
            // connection's memory goes.
            client->clearAdjacentSectorsUser();
            client->deleteMe();
        }
        if (db != nullptr)
            db->deleteMe();
    }
    // A copy would call deleteMe on the same client and database twice.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // PixDobDupSink
    void receiveDup(DobDup dup) override
    {
        // A dup that arrives while another is inside the front sink skips that sink. There is a
        // single delivering_ slot, and a nested pass would overwrite it and then clear it under
        // the outer dup.
        if (owner_->front_ == nullptr || owner_->delivering_ != nullptr) {
            deliver(dup);
            return;
        }
        // Set just for the length of the call: this is how HostSink learns which connection the
        // dup belongs to, and why the front sink may not keep a dup for later.
        owner_->delivering_ = this;
        owner_->front_->receiveDup(dup);
        owner_->delivering_ = nullptr;
    }
    // Uses client and db unchecked; connected() fills both before it makes this object the
    // database's user.
    void deliver(DobDup dup) { owner_->host_->deliverDup(record_, dup, db->isAlive(dup.doid), client->zivozHostAddr()); }
    void noteDaspDigest(u64 doid, u32 code, u32 digest, u64 step) override
    {
        owner_->host_->noteDaspDigestFrom(record_, doid, code, digest, step);
    }
    void setDupSource(PixDobDupSource* source) override { record_->dupSource = source; }
    void resendDasps(u64 doid, bool flag) override { owner_->host_->resendDaspsTo(record_, doid, flag); }

    // PixVisAdjacentSectorsUser
    void onAdjacentSectors(int count, const VisAdjacentSector* entries, int layer) override
    {
        std::vector<HostSectorEntry> list;
        for (int i = 0; i < count; ++i)
            list.push_back({entries[i].host, entries[i].distance});
        owner_->host_->onAdjacentSectors(record_, list, layer);
    }
    int connectedSectors(u32* out, int capacity) override
    {
        // Brings the connected flag of every mapped record up to date before the host is asked.
        // The map's keys are const pointers, but the records came in through connected() as
        // non-const ones.
        for (const auto& [record, connection] : owner_->connections_)
            const_cast<HostSectorRecord*>(record)->connected = owner_->isConnected(record);
        // A negative capacity converted straight to size_t would ask for an enormous vector.
        std::vector<HostSectorEntry> found(static_cast<size_t>(std::max(capacity, 0)));
        const int n = owner_->host_->connectedSectors(found.data(), capacity);
        for (int i = 0; i < n; ++i)
            out[i] = found[static_cast<size_t>(i)].hostId;
        return n;
    }

    // Both are owned here and given up through deleteMe in the destructor.
    PoxVisClient* client = nullptr;
    PoxVisDb* db = nullptr;

private:
    UhostSectorConnector* owner_;
    HostSectorRecord* record_;
};

// Behind the front sink: the dup goes on to the host for the connection it came from.
class UhostSectorConnector::HostSink final : public PixDobDupSink
{
public:
    explicit HostSink(UhostSectorConnector* owner) : owner_(owner) {}
    void receiveDup(DobDup dup) override
    {
        // A dup doesn't say which connection it came from, so outside a delivery there is no
        // record to hand it to; it is dropped and its payload released.
        if (owner_->delivering_ != nullptr)
            owner_->delivering_->deliver(dup);
        else if (dup.payload != nullptr)
            dup.payload->release(TBUF_HERE);
    }
    // The connections report these to the host directly.
    void noteDaspDigest(u64, u32, u32, u64) override {}
    void setDupSource(PixDobDupSource*) override {}
    void resendDasps(u64, bool) override {}

private:
    UhostSectorConnector* owner_;
};

UhostSectorConnector::UhostSectorConnector(HostMan* host) : host_(host) {}

PixDobDupSink* UhostSectorConnector::hostSink()
{
    // Made on first use; later calls return the same sink, which lives as long as the connector.
    if (hostSink_ == nullptr)
        hostSink_ = std::make_unique<HostSink>(this);
    return hostSink_.get();
}

UhostSectorConnector::~UhostSectorConnector()
{
    // The map is destroyed after this body, so the voice client user is told null while the client
    // it was given still exists.
    setVoiceClientUser(nullptr);
}

void UhostSectorConnector::setVoiceReceiver(PixVisVoiceReceiver* receiver)
{
    // Stored for connections still to come, then handed to the existing ones. A null receiver
    // reaches the existing clients too.
    voice_ = receiver;
    for (auto& [record, connection] : connections_)
        if (connection->client != nullptr)
            connection->client->setVoiceReceiver(receiver);
}

void UhostSectorConnector::setVoiceClientUser(PixVisVoiceClientUser* user)
{
    // The outgoing user lets go of the client before the new one gets it. Without a pilot
    // connection neither is called, since there is no client to speak of.
    if (voiceClientUser_ != nullptr && voiceRecord_ != nullptr)
        voiceClientUser_->setVoiceClient(nullptr);
    voiceClientUser_ = user;
    if (voiceClientUser_ != nullptr && voiceRecord_ != nullptr)
        voiceClientUser_->setVoiceClient(visClientOf(voiceRecord_));
}

PoxVisClient* UhostSectorConnector::visClientOf(const HostSectorRecord* record) const
{
    auto it = connections_.find(record);
    return it != connections_.end() ? it->second->client : nullptr;
}

PoxVisDb* UhostSectorConnector::visDbOf(const HostSectorRecord* record) const
{
    auto it = connections_.find(record);
    return it != connections_.end() ? it->second->db : nullptr;
}

void UhostSectorConnector::connected(HostSectorRecord* record)
{
    PixVisClientRouterFactory* routers = host_->visClientRouterSource();
    // Returning here leaves no map entry, so isConnected() stays false, remoteClock() stays null
    // and removing() does nothing for this record.
    if (routers == nullptr) {
        ZLOG(sLog, 3, u"%s: no vis client router for host 0x%08lx; the connection is kept as data only\n",
             host_->hostName(), ULL(record->hostId));
        return;
    }
    // The view server of a pilot connection is its own host; the other kinds view this host's
    // sector and ask for the host's traffic.
    const bool pilot = record->kind == HostSectorPilot;
    // For a record with host id 0x30, a pilot connection views sector 0x30 and names no ihost (0).
    // Any other kind, on a host whose sector host is 0x20, views 0x20 and names 0x30.
    const u32 viewSector = pilot ? record->hostId : host_->sectorHost();
    const u32 ihostSector = pilot ? 0 : record->hostId;
    const double time = host_->time();
    const double latency = host_->latency();
    ZLOG(sLog, 4, u"%s: establishing new connection to host 0x%08lx time %lf latency %lf\n", host_->hostName(),
         ULL(record->hostId), time, latency);

    PixEnvironment* environment = environment_ != nullptr ? environment_ : host_->environment();
    auto connection = std::make_unique<Connection>(this, record);
    PoxVisDb* db = connection->db = NewVisDb();
    db->setEnvironment(environment);
    db->setHost(record->hostId);
    PoxVisClient* client = connection->client = NewVisClient();
    // The database runs on the client's estimate of the server's time, so the client has to be
    // made before this.
    db->setClock(client->serverClock());
    if (zones_ != nullptr)
        db->setZoneMan(zones_);

    // The client and the database get the Connection's heap address, which stays the same when the
    // unique_ptr moves into the map below.
    client->setAdjacentSectorsUser(connection.get());
    client->setVisMgmtAddrCache(cache_);
    client->setVisMgmtAddrQuery(query_);
    // A server host's connections carry no pilot's key: they stay inside the cluster.
    if (host_->isServerRole())
        client->setClusterAddrValidator(host_->clusterAddrValidator());
    client->setName(PartName(host_->hostName(), ".visClient-", record->hostId).c_str());
    client->setEnvironment(environment);
    client->setVisClientRouter(routers->newRouter());
    client->setLoginDoid(host_->pilotDoid());
    client->setViewSector(viewSector);
    client->setZivozSector(ihostSector);
    // Joins the two halves: what the client receives enters the database here.
    client->setDupSink(db->dupSink());
    if (voice_ != nullptr)
        client->setVoiceReceiver(voice_);
    client->setSendClientComputable(record->kind == HostSectorAdjacent);
    client->setSessionKeyDirectory(host_->sessionKeyDirectory());
    if (bandwidth_ != nullptr)
        client->setBandwidthManager(bandwidth_);
    client->setRunMode(RunModeOperating);
    client->setEstimatedServerTime(time);
    client->setEstimatedServerLatency(latency);

    db->setName(PartName(host_->hostName(), ".visDb-", record->hostId).c_str());
    db->setUser(connection.get());
    db->setRunMode(RunModeOperating);
    connections_[record] = std::move(connection);
    if (pilot) {
        // A newer pilot connection takes the voice over from an earlier one. The user sees null
        // first and then the new client, while the earlier connection stays in the map.
        if (voiceClientUser_ != nullptr && voiceRecord_ != nullptr)
            voiceClientUser_->setVoiceClient(nullptr);
        voiceRecord_ = record;
        if (voiceClientUser_ != nullptr)
            voiceClientUser_->setVoiceClient(client);
    }
}

PoxVisClient* UhostSectorConnector::makeVisCall(u64 visMgmtAddr, u64 groupId, PixVisVoiceReceiver* receiver)
{
    PixVisClientRouterFactory* routers = host_->visClientRouterSource();
    if (routers == nullptr) {
        ZLOG(sLog, 3, u"%s: no vis client router; no call session for group %llu\n", host_->hostName(), ULL(groupId));
        return nullptr;
    }
    char tail[32];
    // The low 32 bits are printed as a signed number: group 0x100000005 gives ".visCall-5" and
    // 0xffffffff gives ".visCall--1". The longest result has 20 characters, so the buffer always
    // holds it whole.
    std::snprintf(tail, sizeof tail, ".visCall-%d", static_cast<int>(static_cast<u32>(groupId)));
    std::u16string name(host_->hostName() != nullptr ? host_->hostName() : u"");
    name.append(tail, tail + std::strlen(tail));
    // This client never enters connections_, so setVoiceReceiver() and removing() don't reach it.
    PoxVisClient* client = NewVisClient();
    client->setName(name.c_str());
    client->setEnvironment(environment_ != nullptr ? environment_ : host_->environment());
    client->setVisClientRouter(routers->newRouter());
    client->setLoginDoid(host_->pilotDoid());
    client->setVisMgmtAddr(visMgmtAddr, groupId);
    client->setVoiceReceiver(receiver);
    client->setSessionKeyDirectory(host_->sessionKeyDirectory());
    client->setRunMode(RunModeOperating);
    client->setEstimatedServerTime(host_->time());
    client->setEstimatedServerLatency(host_->latency());
    return client;
}

bool UhostSectorConnector::isConnected(const HostSectorRecord* record)
{
    PoxVisClient* client = visClientOf(record);
    return client != nullptr && client->isConnected();
}

PixRemoteClock* UhostSectorConnector::remoteClock(const HostSectorRecord* record)
{
    PoxVisClient* client = visClientOf(record);
    return client != nullptr ? client->serverClock() : nullptr;
}

void UhostSectorConnector::setViewWeight(HostSectorRecord* record, double weight)
{
    // A weight for a record without a client is dropped, not kept for a later connection.
    if (PoxVisClient* client = visClientOf(record))
        client->setViewWeight(weight);
}

void UhostSectorConnector::removing(HostSectorRecord* record)
{
    auto it = connections_.find(record);
    if (it == connections_.end())
        return;
    ZLOG(sLog, 4, u"%s: removeInterestingHost 0x%08lx\n", host_->hostName(), ULL(record->hostId));
    // The user has to give up the client before the end of this function deletes it.
    if (record == voiceRecord_) {
        if (voiceClientUser_ != nullptr)
            voiceClientUser_->setVoiceClient(nullptr);
        voiceRecord_ = nullptr;
    }
    // The entry leaves the map before the pair is destroyed at the end of the scope, so a lookup
    // made during that teardown finds nothing instead of a half-destroyed connection.
    std::unique_ptr<Connection> gone = std::move(it->second);
    connections_.erase(it);
}
