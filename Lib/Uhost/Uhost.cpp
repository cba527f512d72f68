/*
 * Wires one host object to its cluster, sector connector and sector lookup, and builds the rest of
 * what it needs on the way to Operating. The setters pass the cluster and queue to the host at
 * once. The router factory, address cache and query wait for a start and are then kept for later
 * ones, so the cluster, queue and environment should be set before setRunMode(RunModeOperating).
 */
#include "Uhost/Uhost.h"

#include "DobClusterObject/PoxDobCluster.h"
#include "EventApi/PiInetStack.h"
#include "Inet/InetAddr.h"
#include "LogApi/Log.h"
#include "Vis/PixVisClientRouter.h"
#include "Vis/VisMgmtAddrQuery.h"
#include "Vis/VisSectorToVisMgmtAddrCache.h"

#include "Os/OsThread.h"

namespace {

LogFacilityHandle sLog(u"Uhost");

}  // namespace

Uhost* NewUhost() { return new Uhost(); }

Uhost::Uhost()
{
    distributor_ = NewDobDupSinkNull();
    host_->setDistributor(distributor_);
    host_->setServerRole(false);
    host_->setSectorConnector(&connector_);
    host_->setSectorLookup(&lookup_);
}

Uhost::~Uhost()
{
    // The connections go before the connector, the routers and the address cache they use.
    host_->setSectorConnector(nullptr);
    delete host_;
    distributor_->deleteMe();
    if (query_ != nullptr)
        query_->deleteMe();
    if (cache_ != nullptr) {
        // startOperating set the cache operating, so it goes back to Reboot before it is deleted.
        cache_->setRunMode(RunModeReboot);
        cache_->deleteMe();
    }
    if (routers_ != nullptr)
        routers_->deleteMe();
}

PixRequest* Uhost::ClusterSectorLookup::lookUpSectorOfDoid(u64 doid, PixDobClusterSectorUser* user)
{
    // Without a cluster the caller gets null, meaning no request was made.
    return cluster != nullptr ? cluster->lookUpSectorOfDoid(doid, user) : nullptr;
}

void Uhost::setCluster(PoxDobCluster* cluster)
{
    cluster_ = cluster;
    lookup_.cluster = cluster;
    host_->setCluster(cluster);
}

void Uhost::setEventQueue(PiEventQueue* queue)
{
    queue_ = queue;
    host_->setEventQueue(queue);
}

void Uhost::setName(const WChar* name)
{
    // Null gives an empty name; longer text is cut to 128 characters.
    name_.assign(name != nullptr ? name : u"");
    if (name_.size() > 128)
        name_.resize(128);
}

void Uhost::setRunMode(int mode)
{
    // Reboot to Operating passes through Frozen, so the host gets two calls; the way down mirrors
    // this. The loop ends only on an exact match, so mode must be one of these three.
    while (runMode_ != mode) {
        if (runMode_ == RunModeReboot) {
            runMode_ = RunModeFrozen;
        } else if (runMode_ == RunModeFrozen) {
            if (mode == RunModeOperating) {
                // Runs while runMode_ is still Frozen, so the host has its address, routers and
                // connector before it is told to operate.
                startOperating();
                runMode_ = RunModeOperating;
            } else {
                runMode_ = RunModeReboot;
            }
        } else {
            runMode_ = RunModeFrozen;
        }
        host_->setRunMode(runMode_);
    }
}

void Uhost::startOperating()
{
    // 1, 2. The cluster, and this host's address on its network (port 0).
    u32 address = 0;
    if (cluster_ != nullptr) {
        cluster_->setRunMode(RunModeOperating);
        if (PiInetStack* stack = cluster_->inetStack())
            address = stack->hostInetAddr();
    }
    // The address stays 0 without a cluster or inet stack.
    host_->setOwnHostAddress(address, 0);
    // 3.
    ZLOG(sLog, 4, u"Uhost pid %d started on %s\n", static_cast<int>(OsCurrentProcessId()),
         HostAddrString(host_->ownHostAddress(), true));
    // 4. The vis clients' routers run on a network thread of their own.
    if (routers_ == nullptr)
        routers_ = NewWin32VisClientRouterFactory(queue_, &poll_, environment_);
    host_->setVisClientRouterSource(routers_ != nullptr ? routers_->routerFactory() : nullptr);
    // The connections find their view servers through the cluster's name service.
    if (cache_ == nullptr && cluster_ != nullptr) {
        // Made once and bound to this cluster's name service; a later setCluster does not rebind
        // the cache or query.
        cache_ = NewVisSectorToVisMgmtAddrCache();
        cache_->setName(u"uhost.visMgmtAddrCache");
        cache_->setEventQueue(queue_);
        cache_->setNameService(cluster_->tnsResolver());
        query_ = NewVisMgmtAddrQuery(cluster_->tnsResolver());
    }
    if (cache_ != nullptr)
        cache_->setRunMode(RunModeOperating);
    connector_.setVisMgmtAddrCache(cache_ != nullptr ? cache_->addressCache() : nullptr);
    connector_.setVisMgmtAddrQuery(query_ != nullptr ? query_->query() : nullptr);
    connector_.setEnvironment(environment_);
    // Clones' user-upload dasps are kept in the cluster's stash.
    if (cluster_ != nullptr)
        host_->setUuDaspStore(cluster_->uuDaspStash());
}
