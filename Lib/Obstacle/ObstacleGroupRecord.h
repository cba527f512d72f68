// An obstacle group's values as its configuration record carries them, and the kill list in it.
#pragma once

#include "Obstacle/ObstacleDasp.h"
#include "Obstacle/ObstacleGroup.h"

// The values of a configuration record by its group status (the defaults where the status does
// not carry them).
ObstacleGroupValues ObstacleDigestGroup(const ObstacleDaspConfig& config);
// The stock group arm a group status writes (null outside a group).
ObstacleDaspStockGroup* ObstacleStockGroupOf(ObstacleDaspConfig* config);
// Sets or clears instance index's bit and makes the list 17 bytes long; false for an index
// outside the list or outside a group.
bool ObstacleSetKillBit(ObstacleDaspConfig* config, u32 index, bool killed);
// The layout input's floor offsets from the record (none unless valid).
void ObstacleLayoutFloorOffsets(const ObstacleDaspYOffsets& offsets, ObstacleLayoutInput* in);
