// The places an artist names in an obstacle's model by skeleton nodes: the light and where it
// points, the zone's height and floor outline, the animator's axis, the torch's fire points and
// the object's high point; and the light and flame settings taken from the records.
#pragma once

#include "Math/Triple.h"
#include "Obstacle/ObstacleDasp.h"
#include "Skel/Skeleton.h"

constexpr int ObstacleMaxFirePoints = 8;
constexpr int ObstacleMaxZoneFloorPoints = 16;

struct ObstacleSkeletonPoints
{
    Triple lightSource{0, 0, 0};
    bool lightSourceFound = false;
    // lightSource - lightTarget, normalised.
    Triple lightDirection{0, 0, 0};
    bool lightDirectionFound = false;
    u32 zoneCount = 0;  // at most 1
    Triple zoneHeight{0, 0, 0};
    Triple zoneFloor[ObstacleMaxZoneFloorPoints];
    u32 zoneFloorCount = 0;
    Triple axis[2];
    bool axesFound = false;
    Triple firePoints[ObstacleMaxFirePoints];
    u32 firePointCount = 0;
    // Model space; the obstacle places it.
    Triple high{0, 0, 0};
    bool highFound = false;
};

struct ObstacleSkeletonRequest
{
    u64 doid = 0;
    const WChar* modelName = u"";
    bool animatorWanted = false;
    // Torch mode on and the obstacle shown.
    bool torch = false;
};

// The model-space position of a joint: its offset plus those of all its parents (false when no
// joint has that name).
bool ObstacleJointPosition(const SkeletonJointTemplate* joints, u32 count, const WChar* name, Triple* out);

// Reads the named nodes of a skeleton (logging what it loads and finds).
void ObstacleLoadSkeletonPoints(const SkeletonJointTemplate* joints, u32 count, const ObstacleSkeletonRequest& request,
                                ObstacleSkeletonPoints* out);

// A flame of a torch: the cone's angle (degrees), its radius and its scale.
struct ObstacleFlameSettings
{
    double angle = 0.0;
    double radius = 0.0;
    double scale = 1.0;
};
ObstacleFlameSettings ObstacleFlameFromTorch(double width, double height);

// The light record of a light source: colours with alpha 255 in the top byte, then blue, green
// and red (red lowest); attenuations over 255; the cone angle (180 for a beam width of 0).
struct ObstacleLightValues
{
    u32 ambient = 0;
    u32 diffuse = 0;
    double constant = 0.0;
    double linear = 0.0;
    double quadratic = 0.0;
    double coneAngle = 180.0;
};
ObstacleLightValues ObstacleLightFromRecord(const ObstacleDaspLightSourceData& data);
