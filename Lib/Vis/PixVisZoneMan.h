// The zone manager as the vis database sees it: the zone and place of a position, the interior
// and one-way zones, zone visibility, and listeners told when the zone data change. The zones
// themselves belong to the terrain and zone code.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PixVisZone
{
public:
    // The doid of the object the zone belongs to.
    virtual u64 zoneDoid() = 0;

protected:
    ~PixVisZone() = default;
};

class PixVisZoneListener
{
public:
    virtual void onZonesChanged() = 0;

protected:
    ~PixVisZoneListener() = default;
};

class PixVisZoneMan
{
public:
    // The zone and the place (0 when none) of a position; the zone may be null.
    virtual void zoneAndPlace(const Triple& position, PixVisZone** zone, u64* place) = 0;
    // The interior zone holding the position: false when none.
    virtual bool interiorZone(const Triple& position, PixVisZone** zone) = 0;
    virtual bool oneWayZone(const Triple& position, PixVisZone** zone) = 0;
    // Whether an object at objectPosition is visible from viewerPosition by the interior rule.
    virtual bool zoneVisible(const Triple& viewerPosition, const Triple& objectPosition, u64 objectDoid) = 0;
    virtual void addZoneListener(PixVisZoneListener* listener) = 0;
    virtual void removeZoneListener(PixVisZoneListener* listener) = 0;

protected:
    ~PixVisZoneMan() = default;
};
