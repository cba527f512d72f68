// The object host's sector connections as data: one record per connected host (newest first) with
// its pilot distances, view weight and life-cycle flags; the client's weighting of the view
// servers around the pilot (which to connect, which weight each gets, which to drop); the
// disconnect rules; and the choice of the connection that feeds each clone (its sector source of
// truth). The connections themselves (a vis client and vis database each) are made and dropped
// by the connector.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class PixDobDupSource;
class PixRemoteClock;

// Kinds of sector connection.
enum HostSectorKind : int
{
    HostSectorNull = 0,
    HostSectorAdjacent = 1,
    HostSectorPilot = 2,
    HostSectorUuDobMan = 3,
    HostSectorInventory = 4,
};
ZAMTA_NETCLIENT_API const WChar* HostSectorKindName(int kind);

constexpr u32 HostSectorDistancesMax = 22;
constexpr double HostSectorOwnDistance = 1000.0;
constexpr u32 HostSectorPathUnknown = 9999;

struct ZAMTA_NETCLIENT_API HostSectorRecord
{
    u32 hostId = 0;
    int layer = -1;
    u32 sectorNumber = 0;
    int kind = HostSectorNull;
    // (sector host id, distance in metres), at most 22, and the index of the nearest (-1: none).
    std::vector<std::pair<u32, double>> distances;
    int nearest = -1;
    double weight = 0;
    double normalized = 0;
    double lastUse = 0;
    // 0: none.
    double disconnectAt = 0;
    u32 pathLength = HostSectorPathUnknown;
    bool toRemove = false;
    bool unconfirmed = false;
    // Whether the connection's vis client is connected (kept by the connector).
    bool connected = false;
    // The connection's dup source (its vis database's; set by the connector): the clones it
    // feeds report to it.
    PixDobDupSource* dupSource = nullptr;

    // Updates the entry of sector; a missing one is added only with add and room. Recomputes the
    // nearest (the first of the smallest). False when it could not be added.
    bool setSectorPilotDistance(u32 sector, double distance, bool add);
    double nearestDistance() const { return nearest >= 0 ? distances[static_cast<size_t>(nearest)].second : 0; }
};

// What the table asks of the connections.
class PixHostSectorConnector
{
public:
    // A new connection to the host was made for the record.
    virtual void connected(HostSectorRecord* record) = 0;
    // The record's view weight.
    virtual void setViewWeight(HostSectorRecord* record, double weight) = 0;
    // The record is about to go.
    virtual void removing(HostSectorRecord* record) = 0;
    // Whether the record's vis client is connected, and its estimate of the server's clock (null:
    // none). Connections kept as data only are never connected.
    virtual bool isConnected(const HostSectorRecord*) { return false; }
    virtual PixRemoteClock* remoteClock(const HostSectorRecord*) { return nullptr; }

protected:
    ~PixHostSectorConnector() = default;
};

// An ihost reported by a view server: its host id and the pilot's distance to it.
struct HostSectorEntry
{
    u32 hostId = 0;
    double distance = 0;
};

class ZAMTA_NETCLIENT_API HostSectorTable
{
public:
    explicit HostSectorTable(PixHostSectorConnector* connector) : connector_(connector) {}
    // Hears of each record just before it goes (after the connector).
    void setRemovalListener(std::function<void(HostSectorRecord*)> listener) { removal_ = std::move(listener); }

    // The existing record of the host (its layer updated) or a new one at the head.
    HostSectorRecord* connectToHost(u32 hostId, int kind, int layer, double now);
    HostSectorRecord* find(u32 hostId) const;
    // The user-uploaded dob manager's record, made when missing (host id 0, layer -1, path length
    // unknown, last use now); no connection is made for it. findUuDobMan never makes one.
    HostSectorRecord* uuDobManRecord(double now);
    HostSectorRecord* findUuDobMan() const;
    void remove(HostSectorRecord* record);
    // Every record but the user-uploaded dob manager's.
    void dropAll();
    // Newest first.
    const std::vector<std::unique_ptr<HostSectorRecord>>& records() const { return records_; }
    PixHostSectorConnector* connector() const { return connector_; }

    // The client's weighting after a view server (sector) reported the ihosts around the pilot.
    // hostLayer -1: unknown. server: this host serves a sector. pilot: a pilot is set.
    void setSectorCapacities(u32 sector, const std::vector<HostSectorEntry>& entries, int layer, int hostLayer,
                             bool server, bool pilot, double now, const WChar* logName);
    // The client's disconnect check: records that are due and stale go.
    void disconnectCheck(double now, int hostLayer);

private:
    PixHostSectorConnector* connector_;
    std::function<void(HostSectorRecord*)> removal_;
    std::vector<std::unique_ptr<HostSectorRecord>> records_;
};

// The clone's side of the choice of its feeding connection.
struct HostSsotState
{
    // The connection that feeds it (null: none) and the candidate of a pending switch.
    const HostSectorRecord* current = nullptr;
    const HostSectorRecord* candidate = nullptr;
    double lastDelivery = 0;
    double earliestSwitch = 0;
    double switchTime = 0;
};

// Whether a dup from the record (a dasp from the source host address with this path length, may
// it switch) is taken for a clone, updating the state; sob: the record is the source of truth;
// holds: the record's connection holds the doid; recordServer: the server address of the
// record's vis client; client: this host serves no sector.
ZAMTA_NETCLIENT_API bool HostAcceptDupFrom(HostSsotState* state, const HostSectorRecord* record, bool sob, bool holds,
                                           u64 sourceHost, u64 recordServer, u32 pathLength, bool maySwitch,
                                           bool client, double now);
