// One end of a channel joined in memory, operating on the local services' virtual queue.
#pragma once

#include "EtpConnection/PoxEtpConnection1.h"
#include "LocalServices.h"

#include <vector>

inline PoxEtpConnection1* NewMemoryChannelEnd(LocalServices& local, PixEtpPreplumbedTransport* transport)
{
    PoxEtpConnection1* c = NewEtpConnection1();
    c->setEventQueue(local.vq.queue());
    c->setAvManClientFactory(local.factory);
    c->setPreplumbedTransport(transport);
    c->setRunMode(RunModeOperating);
    return c;
}

// The services registered with a test's service manager; open() offers them a connection.
struct MemoryChannelServices final : PixEtpServiceManager
{
    void addEtpService(PixEtpService* s) override { services.push_back(s); }
    void removeEtpService(PixEtpService* s) override { std::erase(services, s); }
    void open(PixEtpConnection* c)
    {
        for (PixEtpService* s : std::vector<PixEtpService*>(services))
            s->onEtpConnectionOpened(c);
    }
    std::vector<PixEtpService*> services;
};

// Tears a joined channel down: the far end's endpoint, then both ends, then their transports
// (each may be null).
inline void ReleaseMemoryChannel(PixEtpEndpoint* farEndpoint, PoxEtpConnection1* client, PoxEtpConnection1* server,
                                 PoxEtpMemoryTransportPair* pair)
{
    if (farEndpoint != nullptr)
        farEndpoint->releaseEtpEndpoint();
    for (PoxEtpConnection1* c : {client, server})
        if (c != nullptr)
            c->deleteMe();
    if (pair != nullptr)
        pair->deleteMe();
}
