// The flat terrain of the messenger's local world as a world object: one presence covering
// everything, the ground's compass published as "rovivCompass", its collision and target testers
// for the physics, and renderers that clear the sky and light the scene.
#pragma once

#include "HostApi/PiWobPresence.h"
#include "HostApi/PixHostObject.h"
#include "PlaneTerrain/PlaneTerrainGround.h"
#include "ZamtaCore/RunMode.h"

class PixEnvironment;
class PixTerrainRenderer;
class PixWobPresenceDirectory;
class WobClock;
class WobPresenceNode;

constexpr double PlaneTerrainRadius = 6000000.0;
constexpr double PlaneTerrainDirectoryRadius = 1e20;

class PoxPlaneTerrain
{
public:
    // Operating publishes the presence and the compass; Reboot clears the environment; any
    // other mode withdraws the presence; nothing happens when the mode is unchanged.
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    // Reboot, then destroys the object.
    virtual void deleteMe() = 0;
    virtual PixHostObject* hostObject() = 0;
    // Takes the world-object clock from "wobClock".
    virtual void setEnvironment(PixEnvironment* env) = 0;
    // A new flat-terrain renderer (its own stopOperating destroys it); null if it cannot be made.
    virtual PixTerrainRenderer* newRenderer() = 0;

    virtual PiWobPresence* presence() = 0;
    virtual PlaneTerrainGround* ground() = 0;

protected:
    ~PoxPlaneTerrain() = default;
};

PoxPlaneTerrain* NewPlaneTerrain();
