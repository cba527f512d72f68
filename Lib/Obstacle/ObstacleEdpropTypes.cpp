/*
 * Describes value types to the editor with Init functions and tests values against them with Check
 * functions. The two functions of a pair go through matching helpers with the same count, limit or
 * bounds, so a change to one side has to be made on the other too. Identifiers have a description
 * only. The checks look at the value's type tag first and read its content only when the tag fits.
 */
#include "Obstacle/ObstacleEdpropTypes.h"

#include <string>

// The names are found by position, so their order must follow the enum values in the header. A new
// enum value needs a name here, a larger array size and, where there is a pair of functions, a
// larger count in both.
const WChar* const ObstacleZoneBoundaryTypeNames[3] = {u"Null", u"SkeletonBased", u"Square"};
const WChar* const ObsGroupStatusNames[4] = {u"SingleStock", u"SingleCustom", u"GroupStock", u"GroupCustom"};
const WChar* const ObstacleCarriableDeveStatusNames[3] = {u"Dropping", u"Grabbing", u"PuttingBack"};
const WChar* const ObstacleGrabDropResultNames[12] = {
    u"Success",  u"TooHigh",      u"Obscured",       u"NoDropper",       u"DropperHidden",   u"PermissionDenied",
    u"TooClose", u"OverlapsAnotherZone", u"SpaceOccupiedByOtherAvatars", u"SectorLocked", u"AlreadyMessaged",
    u"PutBackOutOfHood"};

namespace {

const WChar* const AnimationModeNames[4] = {u"None", u"Flag", u"Windmill", u"ConstantRotation"};

// The limits count one more than the longest accepted text: 33 hex digits pass the limit of 34,
// and 34 digits fail.
constexpr u32 KillListHexLimit = 34;
constexpr u32 TextSlotLimit = 84;
constexpr u32 ViewUrlTextLimit = 32;

void enumeration(EdpropTypeDesc* desc, u32 count, const WChar* const* names)
{
    desc->type = EdpropTypeEnumeration;
    desc->filename = {};
    desc->enumeration.count = count;
    desc->enumeration.names = names;
}

// A count of 3 accepts 0, 1 and 2. The value is unsigned, so no lower bound is needed.
bool enumerationBelow(const EdpropValue& value, u32 count)
{
    return value.type == EdpropTypeEnumeration && value.enumeration < count;
}

void text(EdpropTypeDesc* desc, u32 limit)
{
    desc->type = EdpropTypeString;
    desc->filename = {};
    desc->string.maxLength = limit;
}

bool textShorter(const EdpropValue& value, u32 limit)
{
    if (value.type != EdpropTypeString)
        return false;
    const WChar* chars = value.string.chars();
    // A string without characters counts as length 0 and is accepted.
    const size_t n = chars ? std::char_traits<WChar>::length(chars) : 0;
    return n < limit;
}

// option: 0 none, 1 the first flag, 2 the second.
void integer(EdpropTypeDesc* desc, s32 minimum, s32 maximum, int option)
{
    desc->type = EdpropTypeIntegerRange;
    // At most one of the two flags is set; option 0 leaves both clear.
    desc->integerRange = {minimum, maximum, 1, {option == 1 ? 1u : 0u, option == 2 ? 1u : 0u}};
}

// Both ends are accepted: for 1 to 128, the values 1 and 128 pass while 0 and 129 fail.
bool integerIn(const EdpropValue& value, s32 minimum, s32 maximum)
{
    return value.type == EdpropTypeIntegerRange && value.integerRange >= minimum && value.integerRange <= maximum;
}

void doid(EdpropTypeDesc* desc)
{
    desc->type = EdpropTypeDoid;
    desc->filename = {};
}

}  // namespace

void InitObstacleZoneBoundaryTypeEdpropTypeDesc(EdpropTypeDesc* desc)
{
    enumeration(desc, 3, ObstacleZoneBoundaryTypeNames);
}

bool CheckObstacleZoneBoundaryTypeEdpropValue(const EdpropValue& value)
{
    return enumerationBelow(value, 3);
}

void InitObstacleGroupStatusEdpropTypeDesc(EdpropTypeDesc* desc)
{
    enumeration(desc, 4, ObsGroupStatusNames);
}

bool CheckObstacleGroupStatusEdpropValue(const EdpropValue& value)
{
    return enumerationBelow(value, 4);
}

void InitObstacleAnimationModeEdpropTypeDesc(EdpropTypeDesc* desc)
{
    enumeration(desc, 4, AnimationModeNames);
}

bool CheckObstacleAnimationModeEdpropValue(const EdpropValue& value)
{
    return enumerationBelow(value, 4);
}

void InitObstacleKillListHexEdpropTypeDesc(EdpropTypeDesc* desc)
{
    text(desc, KillListHexLimit);
}

bool CheckObstacleKillListHexEdpropValue(const EdpropValue& value)
{
    return textShorter(value, KillListHexLimit);
}

void InitObstacleTextSlotEdpropTypeDesc(EdpropTypeDesc* desc)
{
    text(desc, TextSlotLimit);
}

bool CheckObstacleTextSlotEdpropValue(const EdpropValue& value)
{
    return textShorter(value, TextSlotLimit);
}

void InitObstacleViewUrlTextEdpropTypeDesc(EdpropTypeDesc* desc)
{
    text(desc, ViewUrlTextLimit);
}

bool CheckObstacleViewUrlTextEdpropValue(const EdpropValue& value)
{
    return textShorter(value, ViewUrlTextLimit);
}

void InitObstacleActivityFlagHostEdpropTypeDesc(EdpropTypeDesc* desc)
{
    doid(desc);
}

void InitObstacleActivityFlagStartTimeEdpropTypeDesc(EdpropTypeDesc* desc)
{
    doid(desc);
}

void InitObstacleGroupCountEdpropTypeDesc(EdpropTypeDesc* desc)
{
    integer(desc, 1, 128, 1);
}

bool CheckObstacleGroupCountEdpropValue(const EdpropValue& value)
{
    return integerIn(value, 1, 128);
}

void InitObstacleRandomSeedEdpropTypeDesc(EdpropTypeDesc* desc)
{
    integer(desc, 0, 32000, 1);
}

bool CheckObstacleRandomSeedEdpropValue(const EdpropValue& value)
{
    return integerIn(value, 0, 32000);
}

// One body makes both functions of a level, so the bounds of 0 to 4095 are the same for the four
// levels. N is pasted into the names: OBSTACLE_LOD_EDPROP(2) defines
// InitObstacleLod2EdpropTypeDesc and CheckObstacleLod2EdpropValue, which must match the header's
// declarations.
#define OBSTACLE_LOD_EDPROP(N)                                     \
    void InitObstacleLod##N##EdpropTypeDesc(EdpropTypeDesc* desc)  \
    {                                                              \
        integer(desc, 0, 4095, 2);                                 \
    }                                                              \
    bool CheckObstacleLod##N##EdpropValue(const EdpropValue& value) \
    {                                                              \
        return integerIn(value, 0, 4095);                          \
    }
OBSTACLE_LOD_EDPROP(0)
OBSTACLE_LOD_EDPROP(1)
OBSTACLE_LOD_EDPROP(2)
OBSTACLE_LOD_EDPROP(3)
#undef OBSTACLE_LOD_EDPROP
