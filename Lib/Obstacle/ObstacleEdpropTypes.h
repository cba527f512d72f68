// The obstacle's edprop types that are not ranges of its record schema: enumerations, texts with
// their length limits, identifiers, and integer ranges with an editor option flag.
#pragma once

#include "Edprop/EdpropTypeDesc.h"
#include "Edprop/EdpropValue.h"

// ObstacleZoneBoundaryType: how an activity zone's boundary is drawn.
enum ObstacleZoneBoundaryType : u32
{
    ObstacleZoneBoundaryTypeNull = 0,
    ObstacleZoneBoundaryTypeSkeletonBased = 1,
    ObstacleZoneBoundaryTypeSquare = 2,
};

// ObsGroupStatus: a single obstacle or a group, stock or customised.
enum ObsGroupStatus : u32
{
    ObsGroupStatusSingleStock = 0,
    ObsGroupStatusSingleCustom = 1,
    ObsGroupStatusGroupStock = 2,
    ObsGroupStatusGroupCustom = 3,
};

// ObstacleCarriableDeveStatus: the carrying message of an event.
enum ObstacleCarriableDeveStatus : u32
{
    ObstacleCarriableDeveStatusDropping = 0,
    ObstacleCarriableDeveStatusGrabbing = 1,
    ObstacleCarriableDeveStatusPuttingBack = 2,
};

// ObstacleGrabDropResult: why carrying failed, or Success.
enum ObstacleGrabDropResult : u32
{
    ObstacleGrabDropResultSuccess = 0,
    ObstacleGrabDropResultTooHigh = 1,
    ObstacleGrabDropResultObscured = 2,
    ObstacleGrabDropResultNoDropper = 3,
    ObstacleGrabDropResultDropperHidden = 4,
    ObstacleGrabDropResultPermissionDenied = 5,
    ObstacleGrabDropResultTooClose = 6,
    ObstacleGrabDropResultOverlapsAnotherZone = 7,
    ObstacleGrabDropResultSpaceOccupiedByOtherAvatars = 8,
    ObstacleGrabDropResultSectorLocked = 9,
    ObstacleGrabDropResultAlreadyMessaged = 10,
    ObstacleGrabDropResultPutBackOutOfHood = 11,
};

// The short names the editor shows for each value.
extern const WChar* const ObstacleZoneBoundaryTypeNames[3];
extern const WChar* const ObsGroupStatusNames[4];
extern const WChar* const ObstacleCarriableDeveStatusNames[3];
extern const WChar* const ObstacleGrabDropResultNames[12];

// Enumerations: a value below the count is accepted.
void InitObstacleZoneBoundaryTypeEdpropTypeDesc(EdpropTypeDesc* desc);
bool CheckObstacleZoneBoundaryTypeEdpropValue(const EdpropValue& value);
void InitObstacleGroupStatusEdpropTypeDesc(EdpropTypeDesc* desc);
bool CheckObstacleGroupStatusEdpropValue(const EdpropValue& value);
// The four animation modes: None, Flag, Windmill, ConstantRotation.
void InitObstacleAnimationModeEdpropTypeDesc(EdpropTypeDesc* desc);
bool CheckObstacleAnimationModeEdpropValue(const EdpropValue& value);

// Texts: a text shorter than the limit is accepted.
void InitObstacleKillListHexEdpropTypeDesc(EdpropTypeDesc* desc);
bool CheckObstacleKillListHexEdpropValue(const EdpropValue& value);
void InitObstacleTextSlotEdpropTypeDesc(EdpropTypeDesc* desc);
bool CheckObstacleTextSlotEdpropValue(const EdpropValue& value);
void InitObstacleViewUrlTextEdpropTypeDesc(EdpropTypeDesc* desc);
bool CheckObstacleViewUrlTextEdpropValue(const EdpropValue& value);

// Identifiers (no check).
void InitObstacleActivityFlagHostEdpropTypeDesc(EdpropTypeDesc* desc);
void InitObstacleActivityFlagStartTimeEdpropTypeDesc(EdpropTypeDesc* desc);

// Integer ranges with the editor's first option flag (GroupCount, RandomSeed) or its second
// (the four levels of detail).
void InitObstacleGroupCountEdpropTypeDesc(EdpropTypeDesc* desc);
bool CheckObstacleGroupCountEdpropValue(const EdpropValue& value);
void InitObstacleRandomSeedEdpropTypeDesc(EdpropTypeDesc* desc);
bool CheckObstacleRandomSeedEdpropValue(const EdpropValue& value);
void InitObstacleLod0EdpropTypeDesc(EdpropTypeDesc* desc);
bool CheckObstacleLod0EdpropValue(const EdpropValue& value);
void InitObstacleLod1EdpropTypeDesc(EdpropTypeDesc* desc);
bool CheckObstacleLod1EdpropValue(const EdpropValue& value);
void InitObstacleLod2EdpropTypeDesc(EdpropTypeDesc* desc);
bool CheckObstacleLod2EdpropValue(const EdpropValue& value);
void InitObstacleLod3EdpropTypeDesc(EdpropTypeDesc* desc);
bool CheckObstacleLod3EdpropValue(const EdpropValue& value);
