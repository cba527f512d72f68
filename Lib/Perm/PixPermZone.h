// What a permission check asks of the zone side: the zone manager (published in the environment
// under ZoneManEnvName, "zoneMan") finds the zone at a position; a zone names the checker it
// configures for an action and may answer checks itself.
#pragma once

#include "Script/ScriptValue.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>

class Triple;
struct PermissionBinding;

// Answers one permission check: a PermResult number, or PermResultDontCare / a non-number for no
// opinion.
class ZAMTA_NETCLIENT_API PixPermChecker
{
public:
    virtual ScriptValue checkPerm(const WChar* action, const Triple& position, int bindingCount,
                                  const PermissionBinding* bindings) = 0;

protected:
    ~PixPermChecker() = default;
};

class ZAMTA_NETCLIENT_API PixPermZone
{
public:
    // The zone's configuration for an action: true with the zone that holds it and the configured
    // checker name (empty when none); false when the zone has no configuration for the action.
    virtual bool permissionConfig(const WChar* action, PixPermZone** configuringZone, std::u16string* checkerName) = 0;
    // The zone's own checker, or null.
    virtual PixPermChecker* permissionChecker() = 0;
    virtual u64 doid() = 0;

protected:
    ~PixPermZone() = default;
};

class ZAMTA_NETCLIENT_API PixPermZoneMan
{
public:
    // The zone at a position, or null outside every zone.
    virtual PixPermZone* zoneAt(const Triple& position) = 0;
    // Set while a permission script runs with verbose logging asked.
    virtual void setPermissionLogging(bool on) = 0;

protected:
    ~PixPermZoneMan() = default;
};
