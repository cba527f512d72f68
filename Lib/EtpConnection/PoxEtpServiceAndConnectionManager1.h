// The client's channel connections and the services that talk on them: one primary connection
// for the logged-in user (the pilot), further connections on request, and each connection that
// opens offered to every registered service.
//
//     PoxEtpServiceAndConnectionManager1* m = NewEtpServiceAndConnectionManager1();
//     m->setEventQueue(queue); m->setAvManClientFactory(factory);
//     m->setLoginSessionKeyDirectory(keys); m->setPilotDoid(doid);
//     m->setRunMode(RunModeOperating);          // makes the primary, replaced 2 s after it is lost
//     m->etpServiceManager()->addEtpService(feature);
#pragma once

#include "EtpConnection/PixEtpConnection.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PixLoginServiceSessionKeyDirectory;
class PoxAvManClientFactory;

// Seconds after which a lost or failed primary connection is made again.
constexpr double EtpPrimaryRetrySeconds = 2.0;

class PoxEtpServiceAndConnectionManager1 : public RunModeMixIn
{
public:
    // A new doid closes every connection; the same one changes nothing.
    virtual void setPilotDoid(u64 doid) = 0;
    // The client's own host address (0: none).
    virtual void setHostAddr(u64 hostAddr) = 0;
    // Connections made and not yet closed, open or not.
    virtual int numOpenConnections() = 0;
    // The far end of the n-th connection of the list, counted from its head, where each new
    // connection goes (n <= 0: the head, the newest); zeros past the end. Connections still being
    // established count.
    virtual void getNthOpenConnectionPoint(int n, u64* hostAddr, u64* doid) = 0;
    virtual void setAvManClientFactory(PoxAvManClientFactory* factory) = 0;
    virtual void setLoginSessionKeyDirectory(PixLoginServiceSessionKeyDirectory* directory) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual PixEtpServiceManager* etpServiceManager() = 0;
    virtual PixEtpConnectionManager* etpConnectionManager() = 0;
};

ZAMTA_NETCLIENT_API PoxEtpServiceAndConnectionManager1* NewEtpServiceAndConnectionManager1();
