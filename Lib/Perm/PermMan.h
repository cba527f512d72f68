// The permission manager: whether a named action at a position is allowed, asked of the zone there,
// of the checker it configures, or of a permission script loaded lazily by name.
//
//     PoxPermMan* p = NewPermMan();
//     p->setEnvironment(env);                      // finds "zoneMan"; publishes "permMan"
//     p->setRunMode(RunModeOperating);
//     PermissionBinding b[] = {{"productType", ScriptValue("Buggy")}};
//     ScriptValue r = p->pixPermMan()->checkPerm(u"canDrive", where, 1, b, PermResultAllow, false);
//
// A script answers through its global function "evaluatePermission" (the action its argument); the
// bindings and the key globals (PermKeyCanUseGun = "canUseGun", ...) are its globals. A script that
// failed to load is tried again, with a new engine, no sooner than 60 s after the failure; until
// then checks naming it answer their default.
#pragma once

#include "Perm/PermKeys.h"
#include "Perm/PixPermChecker.h"
#include "Script/ScriptValue.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PixEnvironment;
class PixZoneMan;
class Triple;

// One named argument of a check.
struct PermissionBinding
{
    const char* name;
    ScriptValue binding;
};

// The check interface, published in the environment under PermManEnvName ("permMan").
class ZAMTA_NETCLIENT_API PixPermMan
{
public:
    // The result of the check; `fallback` when nothing answers. At most MaxPermissionBindings
    // bindings; a larger or negative count is refused with a log line and gives `fallback`.
    virtual ScriptValue checkPerm(const WChar* action, const Triple& position, int bindingCount,
                                  const PermissionBinding* bindings, const ScriptValue& fallback, bool verbose) = 0;

protected:
    ~PixPermMan() = default;
};

class ZAMTA_NETCLIENT_API PoxPermMan : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    // Queue given to the script engines and whose clock times the retry; the default queue when
    // none is set.
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    // Zone manager to ask instead of the environment's "zoneMan".
    virtual void setZoneMan(PixZoneMan* zoneMan) = 0;
    virtual PixPermMan* pixPermMan() = 0;
    // Number of script records (loading, loaded or waiting to be tried again).
    virtual int scriptCount() = 0;
};

// A new manager (Frozen), in the active fault-isolation domain.
ZAMTA_NETCLIENT_API PoxPermMan* NewPermMan();

// Script checked when the zone configures no checker for an action.
extern ZAMTA_NETCLIENT_API const WChar PermDefaultScriptName[];
// Longest permission script name, in characters.
constexpr int PermScriptNameMax = 254;
// Seconds before a script that failed to load is tried again.
constexpr double PermScriptRetrySeconds = 60.0;

// The object pointer of the binding named "av", or null.
ZAMTA_NETCLIENT_API void* FindScriptHookArgAv(const PermissionBinding* bindings, int count);
