/*
 * Works out how far an obstacle's instances must move to stand on the floor.
 * ObstacleSinkSamplePoints turns flags and a bounding box into model-space points;
 * ObstacleSinkSamples places them in the world, asks a probe for the floor under each and shifts
 * the position by the chosen distance. ObstacleDirectoryFloor is such a probe, working on the
 * world's presences. ObstacleFloorOffsetsRecord separately packs finished offsets into a record.
 */
#include "Obstacle/ObstacleFloor.h"

#include "Daspc/Daspc.h"

#include <algorithm>

int ObstacleSinkSamplePoints(u32 flags, const Triple& boxMin, const Triple& boxMax, Triple* out)
{
    // The box is shrunk about its own centre: for x from 1 to 3, cx is 2 and the samples lie at
    // 1.1 and 2.9. The middle points use 0, the model's origin, not this centre.
    const double cx = (boxMin.x() + boxMax.x()) / 2.0;
    const double cz = (boxMin.z() + boxMax.z()) / 2.0;
    const double left = cx + (boxMin.x() - cx) * 0.9;
    const double right = cx + (boxMax.x() - cx) * 0.9;
    const double front = cz + (boxMin.z() - cz) * 0.9;
    const double back = cz + (boxMax.z() - cz) * 0.9;
    const double y = (flags & ObstacletteSinkPointAtZero) != 0 ? 0.0 : boxMin.y();
    // Drops higher bits such as ObstacletteSinkPointAtZero (4096), so the equality tests below
    // compare the point choices alone.
    const u32 points = flags & 0x3FF;
    if (points == ObstacletteSinkPointOrigin) {
        out[0] = Triple(0, 0, 0);
        return 1;
    }
    int n = 0;
    if ((points & ObstacletteSinkPointMidCenter) != 0)
        out[n++] = Triple(0, y, 0);
    if (points == ObstacletteSinkPointMidCenter)
        return n;
    const struct
    {
        u32 flag;
        double x;
        double z;
    } grid[] = {
        {ObstacletteSinkPointFrontRight, right, front}, {ObstacletteSinkPointFrontCenter, 0, front},
        {ObstacletteSinkPointFrontLeft, left, front},   {ObstacletteSinkPointMidRight, right, 0},
        {ObstacletteSinkPointMidLeft, left, 0},         {ObstacletteSinkPointBackRight, right, back},
        {ObstacletteSinkPointBackCenter, 0, back},      {ObstacletteSinkPointBackLeft, left, back},
    };
    for (const auto& g : grid)
        if ((points & g.flag) != 0)
            out[n++] = Triple(g.x, y, g.z);
    return n;
}

void ObstacleSinkSamples(ObstacleSinkInfo* info, const Triple* samples, int count, const FastOri& turn,
                         PixObstacleFloorProbe* probe, double reach)
{
    const u32 flags = info->obstacletteSinkToGroundFlags;
    const bool lowest = (flags & ObstacletteSinkPointUseLowest) != 0;
    info->deeplyOffset = -1e12;
    info->offset = lowest ? 1e12 : -1e12;
    info->restingOn = nullptr;
    u32 restingKind = 0;
    bool found = false;
    for (int i = 0; i < count; ++i) {
        Triple at;
        FastOri::apply(samples[i], turn, &at);
        at.add(info->newPos);
        ObstacleFloorHit hit;
        if (!probe->floorAlong(at, info->up, reach, &hit))
            continue;
        found = true;
        if (lowest && hit.surfaceKind == ObstacleSurfaceTerrain && hit.distance > info->deeplyOffset)
            info->deeplyOffset = hit.distance;
        if (lowest ? hit.distance < info->offset : hit.distance > info->offset) {
            info->offset = hit.distance;
            info->restingOn = hit.surface;
            restingKind = hit.surfaceKind;
        }
    }
    // With the lowest flag, terrain hits at 0.2 and 0.5 give offset 0.2 and deeplyOffset 0.5.
    // Without the float flag the sink then uses 0.5, so neither sample hangs above the terrain;
    // restingOn still names the surface hit at 0.2.
    if (lowest && (flags & ObstacletteSinkPointFloat) == 0 && restingKind == ObstacleSurfaceTerrain)
        info->offset = info->deeplyOffset;
    // No floor under any sample leaves the instance where it is.
    if (!found)
        info->offset = 0.0;
    info->newPos.subtractScaled(info->up, info->offset);
}

void ObstacleFloorOffsetsRecord(const double* offsets, u32 count, ObstacleDaspYOffsets* out)
{
    *out = ObstacleDaspYOffsets{};
    out->valid = 1;
    out->yes.numObstacles = count;
    double lo = 0.0;
    double hi = 0.0;
    for (u32 i = 0; i < count; ++i) {
        // The first offset seeds both bounds. Starting from 0 would stretch the range when the
        // offsets are all positive or all negative.
        lo = i == 0 ? offsets[i] : std::min(lo, offsets[i]);
        hi = i == 0 ? offsets[i] : std::max(hi, offsets[i]);
    }
    out->yes.minYOffset = DaspQuantizeDouble(lo, -10000.0, 10000.0, 20);
    out->yes.maxYOffset = DaspQuantizeDouble(hi, -10000.0, 10000.0, 20);
    // Offsets 1, 2 and 3 give relative values 0, 0.5 and 1. Testing hi > lo avoids a division by
    // zero.
    for (u32 i = 0; i < count; ++i)
        out->yes.relativeOffset[i] = hi > lo ? DaspQuantizeDouble((offsets[i] - lo) / (hi - lo), 0.0, 1.023, 10) : 0.0;
}

bool ObstacleDirectoryFloor::normalAlong(const Triple& point, const Triple& up, double reach, Triple* normal)
{
    if (directory_ == nullptr)
        return false;
    // The same unit sphere swept down as the floor's distance.
    Triple down = up;
    down.scale(-1.0);
    RovivHitRecord hit;
    bool found = false;
    RovivRayCast(directory_, this, point, down, &hit, &found, 0.0, 0.0, reach, 1.0);
    // A wall's normal, at right angles to up, gives 0 and is refused like one facing down. So is a
    // zero normal, which leaves normalize a length to divide by.
    if (!found || Triple::dotProduct(hit.normal, up) <= 0.0)
        return false;
    *normal = hit.normal;
    normal->normalize();
    return true;
}

bool ObstacleDirectoryFloor::floorAlong(const Triple& point, const Triple& up, double reach, ObstacleFloorHit* hit)
{
    if (directory_ == nullptr)
        return false;
    // The signed distance along up to the surface below (0.001 short of it); the reach when none.
    const double d = RovivSignedDistanceAlong(directory_, this, point, up, reach);
    if (d >= reach)
        return false;
    hit->distance = d;
    // Kind 0 is not ObstacleSurfaceTerrain (8), so the terrain rules of ObstacleSinkSamples do not
    // apply with this probe.
    hit->surface = nullptr;
    hit->surfaceKind = 0;
    return true;
}
