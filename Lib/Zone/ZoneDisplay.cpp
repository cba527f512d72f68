/*
 * Turns environment variables into process-wide display switches, decides whether a zone is shown
 * under them, and gives its wall colours and lines. ZoneDisplayPoll writes the single shared set
 * of switches, while the functions after it work from their arguments alone. The class found by
 * ZoneTypeClassOf is what ZoneShown and ZoneWallRingColour expect as their type.
 */
#include "Zone/ZoneDisplay.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"

ZoneDisplaySwitches& ZoneDisplay()
{
    static ZoneDisplaySwitches switches;
    return switches;
}

void ZoneDisplayPoll(PixEnvironment* environment)
{
    ZoneDisplaySwitches& s = ZoneDisplay();
    if (environment == nullptr) {
        s = ZoneDisplaySwitches();
        return;
    }
    const u64 level = environment->integerVariable(ZoneDisplayNeighborhoodEnvName, 0);
    // Capped at 3 because ZoneShown tests for exactly 3 before it shows class C; a variable of 7
    // gives 3.
    s.neighborhoodLevel = level > 2 ? 3 : level > 1 ? 2 : level != 0 ? 1 : 0;
    s.other = environment->integerVariable(ZoneDisplayOtherEnvName, 0) != 0;
    s.permission = environment->integerVariable(ZoneDisplayPermissionEnvName, 0) != 0;
    s.sound = environment->integerVariable(ZoneDisplaySoundEnvName, 0) != 0;
}

ZoneTypeClass ZoneTypeClassOf(int zoneType)
{
    switch (zoneType) {
    case 10:
    case 12: return ZoneTypeClassA;
    case 11:
    case 13: return ZoneTypeClassB;
    case 9:
    case 15: return ZoneTypeClassC;
    default: return ZoneTypeClassNone;
    }
}

bool ZoneShown(const ZoneDisplaySwitches& s, ZoneTypeClass type, bool permission, bool scape)
{
    return (s.permission && permission) || (s.sound && scape) ||
           (s.neighborhoodLevel >= 1 && type == ZoneTypeClassA) ||
           (s.neighborhoodLevel >= 2 && type == ZoneTypeClassB) ||
           (s.neighborhoodLevel == 3 && type == ZoneTypeClassC) || s.other;
}

u32 ZoneWallRingColour(int ring, ZoneTypeClass type, bool permission, bool scape)
{
    // Green is brightest at both ends of the wall and dimmest at ring 16: rings 0 and 31 give k =
    // 0 and g = 255, ring 16 gives g = 128, ring 17 gives k = 14 and g = 143.
    const int k = ring <= 16 ? ring : 31 - ring;
    const u32 g = 128u + static_cast<u32>(127 * (32 - 2 * k) / 32);
    u32 r, b;
    if (type == ZoneTypeClassC) {
        r = 0x00;
        b = g;
    } else if (type == ZoneTypeClassB) {
        r = 0xFF;
        b = 0xFF;
    } else {
        r = scape ? 0xFF : 0x00;
        b = permission ? 0xFF : 0x00;
    }
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

void ZoneWallIndices(int points, u16* out)
{
    const int n = points;
    for (int k = 0; k < ZoneWallRings; ++k)
        for (int j = 0; j < n; ++j) {
            *out++ = static_cast<u16>(k * n + j);
            *out++ = static_cast<u16>(j + 1 < n ? k * n + j + 1 : k * n);
        }
}
