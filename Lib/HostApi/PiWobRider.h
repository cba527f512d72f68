// The face of a world object that rides a seat (an avatar), asked for by its interface name.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiWobPresence;

class PiWobRider
{
public:
    virtual u64 riderDoid() = 0;
    // The rider's presence, or null.
    virtual PiWobPresence* riderPresence() = 0;
    // The rider's physics peer, or null.
    virtual void* riderVsnPeer() { return nullptr; }

protected:
    ~PiWobRider() = default;
};
