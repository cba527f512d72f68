// Where a dropped or put-back obstacle goes: a point in front of the avatar, turned to face it,
// tested for a clear path and settled onto the ground found below it.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Roviv/RovivContact.h"

class PiWobPresence;
class PixRovivCompass;

// Ray casts of the physics root: whether something lies along a unit direction within length,
// and at what distance.
class PixObstacleRayCaster
{
public:
    virtual bool rayCastDistance(const Triple& origin, const Triple& direction, s64 step, double length,
                                 double* distance) = 0;

protected:
    ~PixObstacleRayCaster() = default;
};

// The physics root's ray casts through the world's presences, skipping one object.
class ObstacleDirectoryRays final : public PixObstacleRayCaster, public PixRovivRayFilter
{
public:
    ObstacleDirectoryRays(PixWobPresenceDirectory* directory, u64 skipDoid) : directory_(directory), skip_(skipDoid) {}
    bool rayCastDistance(const Triple& origin, const Triple& direction, s64 step, double length,
                         double* distance) override;
    bool skipObject(u64 doid, const void*) override { return doid != 0 && doid == skip_; }

private:
    PixWobPresenceDirectory* directory_;
    u64 skip_;
};

enum ObstacleDropPathResult : int
{
    ObstacleDropNoGround = 0,
    ObstacleDropBlocked = 1,
    ObstacleDropGround = 2,
};

// r + distance in front of the avatar, moved by offset in the avatar's frame; the heading turns
// the avatar's orientation half a circle into the local frame at the point. False (nothing
// written but the avatar position) when the avatar's step is 0 or its presence faults.
bool ComputeObstacleDropPoint(PiWobPresence* presence, double distance, const Triple& offset, PixRovivCompass* frames,
                              Triple* dropPoint, double* heading, Triple* avatarPosition);

// Blocked when the path from start to end hits something closer than its length + 1; else
// ground when a downward ray from end hits within maxDown.
int TestObstacleDropPath(const Triple& start, const Triple& end, double maxDown, PixRovivCompass* frames,
                         PixObstacleRayCaster* rays, s64 step, double* hitDistance, bool skipPathTest);

// Raises the point by 0.75 of its distance from start, looks for ground within 1.75 of that
// distance and puts the point heightAboveGround above it.
int SettleObstacleDropPoint(const Triple& start, Triple* dropPoint, double heightAboveGround, PixRovivCompass* frames,
                            PixObstacleRayCaster* rays, s64 step, bool skipPathTest, bool skipGroundSearch);
