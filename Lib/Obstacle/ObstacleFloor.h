// Standing an obstacle's instances on the floor of a round world: the sample points of a sink,
// the deepest or highest floor found under them, and the floor offsets the source of truth
// records for its clones.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Obstacle/ObstacleDasp.h"
#include "Obstacle/ObstacleSinkInfo.h"
#include "Roviv/RovivContact.h"

// Samples at height 0 instead of the bounding box's bottom (not offered to scripts).
constexpr u32 ObstacletteSinkPointAtZero = 4096;
// Surface kind of the terrain.
constexpr u32 ObstacleSurfaceTerrain = 8;
// An object whose origin is farther from the floor is first moved onto it.
constexpr double ObstacleFloorSnapDistance = 20.0;

// The floor along -up from a point: the distance down to it and the surface hit.
struct ObstacleFloorHit
{
    double distance = 0.0;
    PiWobPresence* surface = nullptr;
    u32 surfaceKind = 0;
};

class PixObstacleFloorProbe
{
public:
    // False when no floor lies within reach.
    virtual bool floorAlong(const Triple& point, const Triple& up, double reach, ObstacleFloorHit* hit) = 0;

protected:
    ~PixObstacleFloorProbe() = default;
};

// The floor through the world's presences below a point, skipping the obstacle's own.
class ObstacleDirectoryFloor final : public PixObstacleFloorProbe, public PixRovivRayFilter
{
public:
    ObstacleDirectoryFloor(PixWobPresenceDirectory* directory, u64 skipDoid) : directory_(directory), skip_(skipDoid) {}
    bool floorAlong(const Triple& point, const Triple& up, double reach, ObstacleFloorHit* hit) override;
    // The unit normal of the floor below a point (facing up); false when none lies within reach.
    bool normalAlong(const Triple& point, const Triple& up, double reach, Triple* normal);
    bool skipObject(u64 doid, const void*) override { return doid != 0 && doid == skip_; }

private:
    PixWobPresenceDirectory* directory_;
    u64 skip_;
};

// How far below a point the floor is looked for when a point is put on it.
constexpr double ObstacleFloorSnapReach = 2048.0;

// Told when a sink it asked for was carried out (found through its owner's interface query).
class PixObstacleSinkInfoOwner
{
public:
    virtual void onSinkToGroundComplete(PixObstaclette* sunk, const ObstacleSinkInfo& info) = 0;

protected:
    ~PixObstacleSinkInfoOwner() = default;
};

// The model-space sample points of the flags over a bounding box (shrunk to 0.9 along x and z
// about its centre); returns their count (at most 9).
int ObstacleSinkSamplePoints(u32 flags, const Triple& boxMin, const Triple& boxMax, Triple* out);

// Sinks info->newPos (already set, with info->up) by the floor under the samples turned by turn;
// fills offset, deeplyOffset and restingOn and moves newPos down by offset along up.
void ObstacleSinkSamples(ObstacleSinkInfo* info, const Triple* samples, int count, const FastOri& turn,
                         PixObstacleFloorProbe* probe, double reach);

// The record of the instances' floor offsets: minimum and maximum on the record's 20-bit grid,
// each offset relative to that range on its 10-bit grid (all 0 when every offset is equal).
void ObstacleFloorOffsetsRecord(const double* offsets, u32 count, ObstacleDaspYOffsets* out);
