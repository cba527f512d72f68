// Which zones show their walls: four process-wide switches read from the environment once a
// second (neighbourhood level 0 to 3, other zones, permission zones, sound zones), the zone type
// classes, and the wall's ring colours and line index list.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;

constexpr int ZoneWallRings = 32;

struct ZoneDisplaySwitches
{
    int neighborhoodLevel = 0;
    bool other = false;
    bool permission = false;
    bool sound = false;
};

// The process's switches (all off until the first poll).
ZoneDisplaySwitches& ZoneDisplay();
// Reads the four variables (ZoneDisplay...EnvName, 64-bit integers; unset reads 0) into the
// switches.
void ZoneDisplayPoll(PixEnvironment* environment);

// Zone type classes: A (10, 12), B (11, 13), C (9, 15); 0 for any other type.
enum ZoneTypeClass : int
{
    ZoneTypeClassNone = 0,
    ZoneTypeClassA,
    ZoneTypeClassB,
    ZoneTypeClassC,
};
ZoneTypeClass ZoneTypeClassOf(int zoneType);

// Whether a zone of that class, with or without a permission attribute and a scape, is shown
// under the switches.
bool ZoneShown(const ZoneDisplaySwitches& switches, ZoneTypeClass type, bool permission, bool scape);

// The colour word 0xFFRRGGBB of ring 0 to 31 of a zone's wall.
u32 ZoneWallRingColour(int ring, ZoneTypeClass type, bool permission, bool scape);

// The line pairs of a wall of points per ring (closed loops, 64 x points indices); writes
// 64 x points entries.
void ZoneWallIndices(int points, u16* out);
