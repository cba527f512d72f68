// The client's directory of zones: the zones at a position in priority order, the zone there that
// answers an attribute, interior and one-way zones, and listeners told when zones change.
#pragma once

#include "Edprop/EdpropValue.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Math/Triple.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixTerrainCoordSystem;
class PixZone;
class PixZoneMan;
class PixZsZone;
class Zone;

// Zones from the highest priority down; equal priorities in directory order.
class PixZoneIterator
{
public:
    // The next zone, or null at the end.
    virtual PixZone* next() = 0;
    virtual void release() = 0;

protected:
    ~PixZoneIterator() = default;
};

class PixZoneManListener
{
public:
    virtual void onZoneManChanged(PixZoneMan* zoneMan) = 0;

protected:
    ~PixZoneManListener() = default;
};

class PixZoneMan
{
public:
    // The first zone at the position, in priority order, that answers the attribute.
    virtual PixZone* zoneWithAttributeAt(const StringId& name, EdpropValue* out, const Triple& position) = 0;
    // The first zone at the position that answers the interface.
    virtual void* interfaceAt(const Triple& position, const char* interfaceName) = 0;
    // Whether both positions lie in the same interior zone (or none), or the interior zone is the
    // object's own.
    virtual bool sameInteriorOrOwner(const Triple& a, const Triple& b, u64 doid) = 0;
    virtual bool interiorZoneAt(const Triple& position, PixZone** zone) = 0;
    virtual bool onewayZoneAt(const Triple& position, PixZone** zone) = 0;
    virtual PixZoneIterator* zonesAt(const Triple& position) = 0;
    virtual PixZoneIterator* allZones() = 0;
    // Names compared without regard to case.
    virtual PixZone* zoneNamed(const WChar* name) = 0;
    // A zone for a world object that carries one; the object deletes it.
    virtual Zone* newZone() = 0;
    // A new script view of the zones at the position; the caller releases it.
    virtual PixZsZone* zoneInfoAt(const Triple& position) = 0;
    virtual void addZoneManListener(PixZoneManListener* listener) = 0;
    virtual void removeZoneManListener(PixZoneManListener* listener) = 0;
    virtual void setLogAttributeLookups(bool on) = 0;
    virtual bool logAttributeLookups() = 0;
    virtual PixTerrainCoordSystem* coordSystem() = 0;

protected:
    ~PixZoneMan() = default;
};

// The manager published in the environment variable "zoneMan"; null when unset.
inline PixZoneMan* GetZoneMan(PixEnvironment* environment)
{
    return static_cast<PixZoneMan*>(environment->variable(ZoneManEnvName));
}

inline void SetZoneMan(PixZoneMan* zoneMan, PixEnvironment* environment)
{
    environment->setVariable(ZoneManEnvName, zoneMan);
}
