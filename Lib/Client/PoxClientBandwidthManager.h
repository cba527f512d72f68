// Divides the world traffic among the vis clients (one per sector host): one aggregate limit
// that grows when hosts ask for more and shrinks when packets are lost, shared among the
// connected vis clients, each of which passes its limit on to its host.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiEventHandler;
class PiEventQueue;
class PixEnvironment;
class PixVisClientListener;

class PoxClientBandwidthManager
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    // Starts the knob checks (the first in 3 seconds).
    virtual void start() = 0;
    // Removes the pending events, then the manager.
    virtual void deleteMe() = 0;
    virtual PixVisClientListener* visClientListener() = 0;
    virtual PiEventHandler* eventHandler() = 0;

    // The figures the tests and the status read.
    virtual u32 aggregateLimit() = 0;
    virtual u32 maxAggregateLimit() = 0;
    // The limit given to the vis client of sector (0 for an unknown sector).
    virtual u32 limit(u32 sector) = 0;

protected:
    ~PoxClientBandwidthManager() = default;
};

PoxClientBandwidthManager* NewClientBandwidthManager();
