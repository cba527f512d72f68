// Kinds and states of a host's object record, their printed names, and the escalating delay with
// which a record reloads an object whose code died.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

enum DiraType
{
    DiraTypeNone = 0,
    DiraTypeSob = 1,
    DiraTypeClob = 2,
};

enum DiraState
{
    DiraStateEmbryonic = 0,
    DiraStateWaitingForStateRecord = 1,
    DiraStateWaitingToBeReadyToGo = 2,
    DiraStateOperating = 3,
    DiraStateMigratingOut = 4,
    DiraStateShutdown = 5,
    DiraStateLimbo = 6,
};

// "Embryonic" ... "Limbo"; "???" outside the table.
ZAMTA_NETCLIENT_API const WChar* DiraStateName(int state);
// "???", "Dasp", "Deve", "Danim"; "???" outside the table.
ZAMTA_NETCLIENT_API const WChar* HostDupTypeName(int dupType);

// The reload escalation of one record: a death more than 10 s after the last reload starts again
// at 0.05 s and level 0; each further death within 10 s doubles the delay (at most 10 s) and
// raises the level; from level 2 on the record's failure reason says so.
class ZAMTA_NETCLIENT_API HostDiraReload
{
public:
    static constexpr double FirstDelay = 0.05;
    static constexpr double MaxDelay = 10.0;
    static constexpr double CalmPeriod = 10.0;

    // A reload is scheduled at now: the delay after which the record polls again. Logs the
    // escalation line for doid.
    double schedule(u64 doid, double now);

    double reloadTime() const { return reloadTime_; }
    void setReloadTime(double t) { reloadTime_ = t; }
    double delay() const { return delay_; }
    int level() const { return level_; }
    void raiseLevel() { ++level_; }
    // Empty when none.
    const WChar* failureReason() const { return failureReason_; }
    void setFailureReason(const WChar* reason) { failureReason_ = reason ? reason : u""; }

private:
    double reloadTime_ = 0;
    double delay_ = FirstDelay;
    int level_ = 0;
    const WChar* failureReason_ = u"";
};
