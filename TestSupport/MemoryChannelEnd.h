// One end of a channel joined in memory, operating on the local services' virtual queue.
#pragma once

#include "EtpConnection/PoxEtpConnection1.h"
#include "LocalServices.h"

inline PoxEtpConnection1* NewMemoryChannelEnd(LocalServices& local, PixEtpPreplumbedTransport* transport)
{
    PoxEtpConnection1* c = NewEtpConnection1();
    c->setEventQueue(local.vq.queue());
    c->setAvManClientFactory(local.factory);
    c->setPreplumbedTransport(transport);
    c->setRunMode(RunModeOperating);
    return c;
}
