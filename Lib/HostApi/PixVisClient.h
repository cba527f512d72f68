// A vis client (one per sector host the client is connected to) as the bandwidth manager sees it,
// and the listener the vis clients tell about their connections, losses and wishes.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixVisClient
{
public:
    // Shown in log lines.
    virtual const WChar* visClientName() = 0;
    // The bytes per second the host may send; the vis client passes it on to its host.
    virtual void setBandwidthLimit(u32 bytesPerSecond) = 0;

protected:
    ~PixVisClient() = default;
};

class PixVisClientListener
{
public:
    virtual void visClientAdded(u32 sector, PixVisClient* client) = 0;
    virtual void visClientRemoved(u32 sector) = 0;
    virtual void visClientConnected(u32 sector) = 0;
    virtual void visClientDisconnected(u32 sector) = 0;
    virtual void visClientLostPacket(u32 sector) = 0;
    // The vis client added under sector, or null.
    virtual PixVisClient* visClient(u32 sector) = 0;
    virtual void visClientBandwidthDesired(u32 sector, u32 bytesPerSecond) = 0;
    // The view weight of the vis client of sector; a manager that does not share by weight ignores it.
    virtual void visClientViewWeight(u32 /*sector*/, double /*weight*/) {}

protected:
    ~PixVisClientListener() = default;
};
