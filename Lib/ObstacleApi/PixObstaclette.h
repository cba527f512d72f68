// One model of an obstacle (an obstaclette) and the obstacle's container of them.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiWobPresence;
class PixSubthobUser;

class PixObstaclette
{
public:
    // The presence of the model in the world, or null while it has none.
    virtual PiWobPresence* obstacletteSelfPresence() = 0;
    virtual u32 obstacletteIndex() = 0;

protected:
    ~PixObstaclette() = default;
};

class PixObstacletteManager
{
public:
    // A further presence with its own owner: the next free slot from the model count up to 127,
    // or null when none is free (logged).
    virtual PixObstaclette* addFurtherPresence(PixSubthobUser* owner) = 0;
    virtual u32 obstacletteCount() = 0;

protected:
    ~PixObstacletteManager() = default;
};
