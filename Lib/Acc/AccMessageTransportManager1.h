// Carries chat records on control id Acc of the channel: one endpoint, on the connection that
// opened last; records are sent one per frame while Operating, frames decoded for the receiver.
//
//     PoxAccMessageTransportManager1* t = NewAccMessageTransportManager1();
//     t->setEtpServiceManager(services);
//     t->setRunMode(RunModeOperating);
//     chatManager->setMessageTransport(t->configuration());
#pragma once

#include "Acc/PixAccMessageTransport.h"
#include "ZamtaCore/RunMode.h"

class PixEtpServiceManager;

class PoxAccMessageTransportManager1 : public RunModeMixIn
{
public:
    virtual void setEtpServiceManager(PixEtpServiceManager* services) = 0;
    virtual PixAccMessageTransportConfiguration* configuration() = 0;
};

// A transport in run mode Frozen.
PoxAccMessageTransportManager1* NewAccMessageTransportManager1();
