// What the world's teleport service and the host's admin pages ask of an object that avatars can
// be teleported to.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class Triple;

class PixTeleportServiceTeleportDestProvider
{
public:
    // Where an avatar (requester, with its 64-bit privilege set) teleported to this object lands:
    // 0 with the position, layer and heading (degrees) written, 1 when there is no destination.
    virtual int teleportDestination(u64 requester, u64 privileges, Triple* position, int* layer, double* heading) = 0;

protected:
    ~PixTeleportServiceTeleportDestProvider() = default;
};
