/*
 * Translates between the configuration record and the values the group layout works with. The
 * group status decides which arm of the record is read or written: 1 is a single custom obstacle,
 * 2 a stock group, and 3 a custom group that contains a stock group. Edits to the kill list go
 * into the record itself, so values digested earlier do not show them until ObstacleDigestGroup
 * runs again.
 */
#include "Obstacle/ObstacleGroupRecord.h"

#include <algorithm>

namespace {

void TakeStock(const ObstacleDaspStockGroup& s, ObstacleGroupValues* g)
{
    g->numTypes = s.numTypes;
    g->numInstances = s.numObstacles;
    g->seed = s.rndSeed;
    g->widthX = s.groupWidthX;
    g->widthZ = s.groupWidthZ;
    // Only the value 1 switches a stock group flag on, whereas the single custom modes take any
    // nonzero value.
    g->killMode = s.inKillMode == 1;
    g->showIdMode = s.inShowIdMode == 1;
    g->resetKillListFlag = s.resetKillListFlag == 1;
    // The count comes from the record, so it is limited to the 17 bytes both loops may touch.
    const u32 n = std::min<u32>(s.killList.count, ObstacleKillListBytes);
    g->killListCount = n;
    for (u32 i = 0; i < n; ++i)
        g->killList[i] = s.killList.bytes[i];
    g->aggregateMesh = s.useAggregateMesh == 1;
}

}  // namespace

ObstacleGroupValues ObstacleDigestGroup(const ObstacleDaspConfig& c)
{
    ObstacleGroupValues g;
    g.status = c.groupStatus;
    switch (c.groupStatus) {
    case 1: {
        const ObstacleDaspSingleCustom& s = c.singleCustom;
        g.scale = s.scale;
        g.megaphoneMode = s.inMegaphoneMode != 0;
        g.torchMode = s.inTorchMode != 0;
        g.lightSourceMode = s.inLightSourceMode != 0;
        g.dispersionMode = s.isDispersionPoint != 0;
        g.tiltX = s.tiltDegreesX;
        g.tiltZ = s.tiltDegreesZ;
        g.megaphoneGroupId = s.megaphoneGroupId;
        break;
    }
    case 2: TakeStock(c.groupStock, &g); break;
    case 3: {
        const ObstacleDaspGroupCustom& s = c.groupCustom;
        TakeStock(s.stockGroup, &g);
        g.minSpace = s.minSpace;
        g.scaleMin = s.scaleMin;
        g.scaleMax = s.scaleMax;
        g.minSinkPercent = s.minSinkPercent;
        g.maxSinkPercent = s.maxSinkPercent;
        g.maxSpinDegrees = s.maxSpinDegrees;
        g.maxTiltDegrees = s.maxTiltDegrees;
        g.tiltIterations = s.numTiltIterations;
        break;
    }
    // With another status the defaults stay, which describe one instance of one type.
    default: break;
    }
    return g;
}

ObstacleDaspStockGroup* ObstacleStockGroupOf(ObstacleDaspConfig* c)
{
    if (c->groupStatus == 2)
        return &c->groupStock;
    if (c->groupStatus == 3)
        return &c->groupCustom.stockGroup;
    return nullptr;
}

bool ObstacleSetKillBit(ObstacleDaspConfig* c, u32 index, bool killed)
{
    ObstacleDaspStockGroup* s = ObstacleStockGroupOf(c);
    if (s == nullptr || index >= ObstacleMaxInstances)
        return false;
    // A shorter list reads as zero bytes past its end.
    for (u32 i = std::min<u32>(s->killList.count, ObstacleKillListBytes); i < ObstacleKillListBytes; ++i)
        s->killList.bytes[i] = 0;
    // Index 19 sets or clears mask 8 in byte 2.
    const u8 bit = static_cast<u8>(1u << (index % 8));
    if (killed)
        s->killList.bytes[index / 8] |= bit;
    else
        s->killList.bytes[index / 8] &= static_cast<u8>(~bit);
    // The list is stored at full length, since ObstacleIsKilled ignores bits beyond the count. The
    // bytes that this brings into use were zeroed above, so they kill nothing by accident.
    s->killList.count = ObstacleKillListBytes;
    return true;
}

void ObstacleLayoutFloorOffsets(const ObstacleDaspYOffsets& offsets, ObstacleLayoutInput* in)
{
    in->floorOffsetsValid = offsets.valid != 0;
    in->floorOffsetCount = offsets.yes.numObstacles;
    in->minFloorOffset = offsets.yes.minYOffset;
    in->maxFloorOffset = offsets.yes.maxYOffset;
    // The offsets are not copied here, so the record must stay alive and unchanged until the
    // layout has been made.
    in->relativeFloorOffsets = offsets.yes.relativeOffset;
}
