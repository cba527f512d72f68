#include "Uhost/Uhost.h"

#include "DobClusterObject/PoxDobCluster.h"
#include "EventApi/PiInetStack.h"
#include "Inet/InetAddr.h"
#include "LogApi/Log.h"
#include "Vis/PixVisClientRouter.h"

#include "Os/OsThread.h"

namespace {

LogFacilityHandle sLog(u"Uhost");

}  // namespace

Uhost* NewUhost() { return new Uhost(); }

Uhost::Uhost()
{
    host_ = NewHostMan();
    distributor_ = NewDobDupSinkNull();
    host_->setDistributor(distributor_);
    host_->setServerRole(false);
}

Uhost::~Uhost()
{
    delete host_;
    distributor_->deleteMe();
    if (routers_ != nullptr)
        routers_->deleteMe();
}

void Uhost::setCluster(PoxDobCluster* cluster)
{
    cluster_ = cluster;
    host_->setCluster(cluster);
}

void Uhost::setEventQueue(PiEventQueue* queue)
{
    queue_ = queue;
    host_->setEventQueue(queue);
}

void Uhost::setName(const WChar* name)
{
    name_.assign(name != nullptr ? name : u"");
    if (name_.size() > 128)
        name_.resize(128);
}

void Uhost::setRunMode(int mode)
{
    while (runMode_ != mode) {
        if (runMode_ == RunModeReboot) {
            runMode_ = RunModeFrozen;
        } else if (runMode_ == RunModeFrozen) {
            if (mode == RunModeOperating) {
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
    host_->setOwnHostAddress(address, 0);
    // 3.
    ZLOG(sLog, 4, u"Uhost pid %d started on %s\n", static_cast<int>(OsCurrentProcessId()),
         HostAddrString(host_->ownHostAddress(), true));
    // 4. The vis clients' routers run on a network thread of their own.
    if (routers_ == nullptr)
        routers_ = NewWin32VisClientRouterFactory(queue_, &poll_, environment_);
    host_->setVisClientRouterSource(routers_ != nullptr ? routers_->routerFactory() : nullptr);
}
