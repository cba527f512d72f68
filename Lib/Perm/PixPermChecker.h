// A zone's own permission checker, found through the zone's getInterface ("PixPermChecker"). A
// zone names the checker it configures for an action by a string-valued named attribute whose name
// is the action.
#pragma once

#include "Script/ScriptValue.h"
#include "ZamtaBase/ZamtaBase.h"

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
