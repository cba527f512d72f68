// The full client's user host: one object host in client role (its distributor discards what it
// is given), connected to the cluster and the event queue; going operating brings the cluster up,
// gives the host its address and the threaded router factory of its vis clients, then starts the
// host. The host's sector connections are real vis clients (UhostSectorConnector); the cluster
// finds the pilot's sector, names the view servers' management addresses and keeps the clones'
// user-upload stash.
//
//     Uhost* u = NewUhost();
//     u->setCluster(cluster); u->setEventQueue(queue); u->setEnvironment(env); u->setName(u"uhost");
//     u->setRunMode(RunModeOperating);
#pragma once

#include "Dob/DobDupSinkNull.h"
#include "Host/HostMan.h"
#include "Uhost/UhostSectorConnector.h"
#include "Vis/VisMultiPriorityPoll.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

#include <memory>
#include <string>

class PiEventQueue;
class PixEnvironment;
class PoxDobCluster;
class PoxVisMgmtAddrQuery;
class PoxVisSectorToVisMgmtAddrCache;
class PoxWin32VisClientRouterFactory;

class Uhost
{
public:
    Uhost();
    ~Uhost();
    Uhost(const Uhost&) = delete;
    Uhost& operator=(const Uhost&) = delete;

    void setCluster(PoxDobCluster* cluster);
    void setEventQueue(PiEventQueue* queue);
    // Only kept.
    void setReservedValue(u32 value) { reserved_ = value; }
    // Handed to the router factory.
    void setEnvironment(PixEnvironment* environment) { environment_ = environment; }
    u64 ownHostAddress() const { return host_->ownHostAddress(); }
    void setName(const WChar* name);
    const WChar* name() const { return name_.c_str(); }
    HostMan* hostMan() const { return host_; }
    VisMultiPriorityPoll* multiPriorityPoll() { return &poll_; }
    // Steps one mode at a time; the host follows each step. Entering Operating starts first.
    void setRunMode(int mode);
    int runMode() const { return runMode_; }
    int reserved() const { return 0; }
    // The component's name.
    static const WChar* componentName() { return u"Uhost"; }
    // The router factory made when going operating (null before).
    PoxWin32VisClientRouterFactory* routerFactory() const { return routers_; }
    // The maker of the host's sector connections.
    UhostSectorConnector* sectorConnector() { return &connector_; }
    // The cache of the view servers' management addresses the connections share (null before
    // going operating).
    PoxVisSectorToVisMgmtAddrCache* visMgmtAddrCache() const { return cache_; }

private:
    void startOperating();

    std::u16string name_;
    PoxDobCluster* cluster_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    u32 reserved_ = 0;
    HostMan* host_ = NewHostMan();
    DobDupSinkNull* distributor_ = nullptr;
    VisMultiPriorityPoll poll_;
    PoxWin32VisClientRouterFactory* routers_ = nullptr;
    PoxVisSectorToVisMgmtAddrCache* cache_ = nullptr;
    PoxVisMgmtAddrQuery* query_ = nullptr;
    UhostSectorConnector connector_{host_};
    // The cluster's look-up of the pilot's sector.
    class ClusterSectorLookup final : public PixHostSectorLookup
    {
    public:
        PoxDobCluster* cluster = nullptr;
        PixRequest* lookUpSectorOfDoid(u64 doid, PixDobClusterSectorUser* user) override;
    };
    ClusterSectorLookup lookup_;
    int runMode_ = RunModeReboot;
};

Uhost* NewUhost();
