// The object host's sector connections made real: each connection record of the host gets a vis
// client (to the record's view server, or on a server to the adjacent sector's host) and a vis
// database between them. The database hands the client's dups to the record, which lets the host
// decide whether they feed the clone; the client's reports of the ihosts around the pilot go to
// the host's weighting, and the host's view weights go to the client.
//
//     UhostSectorConnector connector(host);
//     connector.setVisMgmtAddrCache(cache);
//     host->setSectorConnector(&connector);
//     ...
//     host->setSectorConnector(nullptr);  // drops the connections before the connector goes
#pragma once

#include "Host/HostSectorTable.h"
#include "ZamtaBase/ZamtaBase.h"

#include <map>
#include <memory>

class HostMan;
class PixDobDupSink;
class PixEnvironment;
class PixVisClientListener;
class PixVisMgmtAddrCache;
class PixVisMgmtAddrQuery;
class PixVisVoiceClientUser;
class PixVisVoiceReceiver;
class PixVisZoneMan;
class PoxVisClient;
class PoxVisDb;

class UhostSectorConnector final : public PixHostSectorConnector
{
public:
    explicit UhostSectorConnector(HostMan* host);
    ~UhostSectorConnector();
    UhostSectorConnector(const UhostSectorConnector&) = delete;
    UhostSectorConnector& operator=(const UhostSectorConnector&) = delete;

    // Shared by every connection's vis client; each applies to connections made afterwards.
    void setVisMgmtAddrCache(PixVisMgmtAddrCache* cache) { cache_ = cache; }
    void setVisMgmtAddrQuery(PixVisMgmtAddrQuery* query) { query_ = query; }
    void setBandwidthManager(PixVisClientListener* manager) { bandwidth_ = manager; }
    // The voice receiver of every connection's vis client, those made before too.
    void setVoiceReceiver(PixVisVoiceReceiver* receiver);
    // Told the vis client of the pilot's connection (the one that carries the pilot's voice) when
    // it is made, and null before it goes; told the current one at once.
    void setVoiceClientUser(PixVisVoiceClientUser* user);
    // The zones of the vis clients and databases (null: none).
    void setVisZoneMan(PixVisZoneMan* zones) { zones_ = zones; }
    // A sink put in front of the host for the dups of every connection (null: none). It must hand
    // each dup, at once, to hostSink(), which delivers it for the connection it came from.
    void setIncomingSink(PixDobDupSink* front) { front_ = front; }
    PixDobDupSink* hostSink();
    // The connections' environment (their request factory and event queue); unset: the host's.
    void setEnvironment(PixEnvironment* environment) { environment_ = environment; }

    // A call's own session: a vis client named "<host name>.visCall-<low half of the group>",
    // asking the vis management address for the group's session for the pilot, its voice going
    // to receiver, Operating. The caller deletes it. Null without a router source.
    PoxVisClient* makeVisCall(u64 visMgmtAddr, u64 groupId, PixVisVoiceReceiver* receiver);

    // The record's vis client and vis database; null when it has none (no router source when it
    // was made).
    PoxVisClient* visClientOf(const HostSectorRecord* record) const;
    PoxVisDb* visDbOf(const HostSectorRecord* record) const;
    size_t connectionCount() const { return connections_.size(); }

    // PixHostSectorConnector
    void connected(HostSectorRecord* record) override;
    void setViewWeight(HostSectorRecord* record, double weight) override;
    void removing(HostSectorRecord* record) override;
    bool isConnected(const HostSectorRecord* record) override;
    PixRemoteClock* remoteClock(const HostSectorRecord* record) override;

private:
    class Connection;
    class HostSink;

    HostMan* host_;
    PixVisMgmtAddrCache* cache_ = nullptr;
    PixVisMgmtAddrQuery* query_ = nullptr;
    PixVisClientListener* bandwidth_ = nullptr;
    PixVisVoiceReceiver* voice_ = nullptr;
    PixVisVoiceClientUser* voiceClientUser_ = nullptr;
    // The pilot's connection, whose client carries the pilot's voice (null: none).
    const HostSectorRecord* voiceRecord_ = nullptr;
    PixVisZoneMan* zones_ = nullptr;
    PixDobDupSink* front_ = nullptr;
    // The connection whose dup is in front_ now.
    Connection* delivering_ = nullptr;
    std::unique_ptr<HostSink> hostSink_;
    PixEnvironment* environment_ = nullptr;
    std::map<const HostSectorRecord*, std::unique_ptr<Connection>> connections_;
};
