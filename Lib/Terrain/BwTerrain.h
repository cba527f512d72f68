// The planet's terrain: one terrain database over an earth coordinate system, radius 6,000,000 m.
#pragma once

#include "ZamtaCore/RunMode.h"

class PixEnvironment;
class PixHostObject;
class PixTerrainDb;
class PixTerrainRenderer;
class PoxTerrainDb;

class PoxTerrain : public RunModeMixIn
{
public:
    virtual PixTerrainDb* terrainDb() = 0;
    virtual PoxTerrainDb* database() = 0;
    // The database's face for the object host.
    virtual PixHostObject* hostObject() = 0;
    virtual void setEnvironment(PixEnvironment* env) = 0;
    // Enables roads and art maps; handed to the database when it starts operating.
    virtual void setDetailFlag(u8 flag) = 0;
    // A new terrain renderer over this database (the caller owns it through its drawable); null
    // if it cannot be made.
    virtual PixTerrainRenderer* newRenderer() = 0;
};

// Made Frozen with its database and coordinate system.
PoxTerrain* NewBwTerrain();
