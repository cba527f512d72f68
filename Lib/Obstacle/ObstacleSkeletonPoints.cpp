/*
 * Finds named joints in a skeleton and sums their positions up the parent chain, giving the points
 * for lights, zones, axes, fire and the high point. The remaining functions turn torch sizes and
 * light records into flame and light values. Nothing here keeps state between calls; results go to
 * the caller's output or return value.
 */
#include "Obstacle/ObstacleSkeletonPoints.h"

#include "Math/MathFunc.h"
#include "Obstacle/ObstacleTexts.h"

#include <cstdio>

namespace {

// Equal only if both strings end together, so "sign" does not match "signtop". Case matters.
bool SameName(const WChar* a, const WChar* b)
{
    for (; *a != 0 && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

// The node name as UTF-16 from ASCII.
void NodeName(WChar* out, const char* text)
{
    int i = 0;
    for (; text[i] != 0 && i < SkeletonJointNameCapacity - 1; ++i)
        out[i] = static_cast<WChar>(text[i]);
    // Longer text is cut to leave room for this terminator.
    out[i] = 0;
}

u32 Colour(u32 red, u32 green, u32 blue)
{
    // Alpha is always full and red sits in the lowest byte: red 255, green 128, blue 0 gives
    // 0xFF0080FF.
    return 0xFF000000u | ((blue & 0xFFu) << 16) | ((green & 0xFFu) << 8) | (red & 0xFFu);
}

}  // namespace

// The first joint of that name wins, and out is left untouched when there is none. A joint at (0,
// 1, 0) under a root at (0, 2, 0) gives (0, 3, 0).
bool ObstacleJointPosition(const SkeletonJointTemplate* joints, u32 count, const WChar* name, Triple* out)
{
    for (u32 i = 0; i < count; ++i) {
        if (!SameName(joints[i].name, name))
            continue;
        Triple p(0, 0, 0);
        // Up the parent chain (at most count steps: a cycle ends the walk).
        s32 j = static_cast<s32>(i);
        for (u32 guard = 0; j >= 0 && static_cast<u32>(j) < count && guard <= count; ++guard) {
            p.add(joints[j].localPosition);
            j = joints[j].parent;
        }
        *out = p;
        return true;
    }
    return false;
}

void ObstacleLoadSkeletonPoints(const SkeletonJointTemplate* joints, u32 count, const ObstacleSkeletonRequest& r,
                                ObstacleSkeletonPoints* out)
{
    const unsigned long long doid = r.doid;
    ObstacleLog(4, u"%llu - Loading Skeleton Data (%s)\n", doid, r.modelName);
    ObstacleSkeletonPoints p;
    if (ObstacleJointPosition(joints, count, u"lightSource", &p.lightSource)) {
        p.lightSourceFound = true;
        Triple target;
        if (ObstacleJointPosition(joints, count, u"lightTarget", &target)) {
            p.lightDirection.setToDifference(p.lightSource, target);
            // Two nodes at the same place give a zero vector, which cannot be normalized.
            if (p.lightDirection.lengthSquared() > 0.0)
                p.lightDirection.normalize();
            p.lightDirectionFound = true;
        }
    }

    ObstacleLog(4, u"%llu - Looking for zone points in skeleton\n", doid);
    WChar name[SkeletonJointNameCapacity];
    char text[SkeletonJointNameCapacity];
    const int zone = 1;
    std::snprintf(text, sizeof text, "zone%dheight", zone);
    NodeName(name, text);
    if (ObstacleJointPosition(joints, count, name, &p.zoneHeight)) {
        p.zoneCount = 1;
        ObstacleLog(4, u"%llu - Found zone %d height point is x=%f, y=%f, z=%f\n", doid, zone, p.zoneHeight.x(),
                    p.zoneHeight.y(), p.zoneHeight.z());
        // Missing numbers are skipped and the points found are packed: floor1 and floor3 fill
        // entries 0 and 1, with a count of 2.
        for (int j = 1; j <= ObstacleMaxZoneFloorPoints; ++j) {
            std::snprintf(text, sizeof text, "zone%dfloor%d", zone, j);
            NodeName(name, text);
            Triple floor;
            if (!ObstacleJointPosition(joints, count, name, &floor))
                continue;
            p.zoneFloor[p.zoneFloorCount++] = floor;
            ObstacleLog(4, u"%llu - Found zone %d poly point %d is x=%f, y=%f, z=%f\n", doid, zone, j, floor.x(),
                        floor.y(), floor.z());
        }
    }

    if (r.animatorWanted) {
        ObstacleLog(4, u"%llu - Loading Animators\n", doid);
        // Both axes are required; axis1 is not even looked up when axis0 is missing.
        p.axesFound = ObstacleJointPosition(joints, count, u"axis0", &p.axis[0]) &&
                      ObstacleJointPosition(joints, count, u"axis1", &p.axis[1]);
    }

    if (r.torch) {
        ObstacleLog(4, u"%llu - Loading Torch\n", doid);
        // Numbered from 0, unlike the floor points, but packed in the same way.
        for (int d = 0; d < ObstacleMaxFirePoints; ++d) {
            std::snprintf(text, sizeof text, "firenode0%d", d);
            NodeName(name, text);
            Triple fire;
            if (ObstacleJointPosition(joints, count, name, &fire))
                p.firePoints[p.firePointCount++] = fire;
        }
    }
    p.highFound = ObstacleJointPosition(joints, count, u"objhigh", &p.high);
    *out = p;
}

ObstacleFlameSettings ObstacleFlameFromTorch(double width, double height)
{
    ObstacleFlameSettings f;
    // The factor turns radians into degrees, so equal width and height give 45.
    f.angle = MathAtan(width / height) * 57.29577951308232;
    const double half = width / 2.0;
    // The radius stops at 0.15 and the scale carries the rest: width 0.6 gives radius 0.15 and
    // scale 2, width 0.2 gives 0.1 and 1.
    if (half > 0.15) {
        f.radius = 0.15;
        f.scale = half / 0.15;
    } else {
        f.radius = half;
        f.scale = 1.0;
    }
    return f;
}

ObstacleLightValues ObstacleLightFromRecord(const ObstacleDaspLightSourceData& d)
{
    ObstacleLightValues v;
    v.ambient = Colour(d.ambientRed, d.ambientGreen, d.ambientBlue);
    v.diffuse = Colour(d.diffuseRed, d.diffuseGreen, d.diffuseBlue);
    // Record values are fractions of 255, so 51 becomes 0.2.
    v.constant = d.attenuateC / 255.0;
    v.linear = d.attenuateL / 255.0;
    v.quadratic = d.attenuateQ / 255.0;
    // A beam width of 0 means no narrowing and becomes 180 degrees.
    v.coneAngle = d.beamWidth == 0 ? 180.0 : static_cast<double>(d.beamWidth);
    return v;
}
