/*
 * Turns state and type numbers into printed names, and computes the growing delay between reloads
 * of an object that keeps dying.
 */
#include "Host/HostDiraReload.h"

#include "LogApi/Log.h"

static LogFacilityHandle sLog(u"HostMan");

const WChar* DiraStateName(int state)
{
    static const WChar* const names[] = {u"Embryonic", u"WaitingForStateRecord", u"WaitingToBeReadyToGo",
                                         u"Operating", u"MigratingOut",          u"Shutdown",
                                         u"Limbo"};
    return state >= 0 && state < 7 ? names[state] : u"???";
}

const WChar* HostDupTypeName(int dupType)
{
    static const WChar* const names[] = {u"???", u"Dasp", u"Deve", u"Danim"};
    return dupType >= 0 && dupType < 4 ? names[dupType] : u"???";
}

double HostDiraReload::schedule(u64 doid, double now)
{
    if (now - reloadTime_ > CalmPeriod) {
        delay_ = FirstDelay;
        failureReason_ = u"";
        level_ = 0;
    } else {
        delay_ *= 2;
        if (delay_ < FirstDelay)
            delay_ = FirstDelay;
        if (delay_ > MaxDelay)
            delay_ = MaxDelay;
        ++level_;
    }
    // The calm period counts from this planned reload, not from the death. Deaths at 100, 101 and
    // 102 on a fresh record give delays 0.05, 0.1 and 0.2 and levels 0, 1 and 2; the third sets
    // the failure reason.
    reloadTime_ = now + delay_;
    if (level_ >= 2)
        failureReason_ = u"dira has suffered multiple FID deaths";
    ZLOG(sLog, 4, u"HostManDira %lld: scheduled reload for %f seconds from now. New failure escalation level is %d.\n",
         static_cast<long long>(doid), delay_, level_);
    return delay_;
}
