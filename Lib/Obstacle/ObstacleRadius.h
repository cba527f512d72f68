// An obstacle's physics and view radii from what its instances and model types report: the
// reach of their collision, the radius of their models, the spread of the group and its zone.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

struct ObstacleRadiusInstance
{
    bool counts = false;  // not killed and its pose known
    Triple position{0, 0, 0};
    bool hasHandle = false;
    bool hasPresenceReach = false;
    double presenceReach = 0.0;
    bool hasCollidingModel = false;
    bool collisionReady = false;
    double collisionRadius = 0.0;
};

struct ObstacleRadiusModelType
{
    bool exists = false;
    bool loaded = false;
    bool hasGeometry = false;
    double geometryRadius = 0.0;
};

struct ObstacleRadiusInput
{
    const WChar* diraType = u"Sob";
    u64 doid = 0;
    bool visible = true;
    // A glob model: its sphere stands for everything.
    bool hasGlob = false;
    bool globReady = false;
    Triple globCentre{0, 0, 0};
    double globPhysicsRadius = 0.0;
    double globViewRadius = 0.0;

    u32 instanceCount = 0;
    u32 presenceCount = 0;
    const ObstacleRadiusInstance* instances = nullptr;  // max(instanceCount, presenceCount)
    u32 typeCount = 0;
    const ObstacleRadiusModelType* types = nullptr;
    // The centre of the instances (false: none counts).
    bool centreKnown = false;
    Triple centre{0, 0, 0};

    bool experienceFramework = false;
    bool carriableFunSpot = false;
    bool squareBoundary = false;
    double visibilityRadius = 0.0;
    double sideLength = 0.0;
    double zoneRadius = 0.0;
    Triple zonePosition{0, 0, 0};
    bool wantExtra = false;
};

struct ObstacleRadii
{
    Triple centre{0, 0, 0};
    double physics = 0.0;
    double view = 0.0;
    double extra = 0.0;
};

// 0 on success with the radii; 1 on failure (logged, nothing written).
int ObstacleCalculateRadii(const ObstacleRadiusInput& in, ObstacleRadii* out);
