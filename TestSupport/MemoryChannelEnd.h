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
