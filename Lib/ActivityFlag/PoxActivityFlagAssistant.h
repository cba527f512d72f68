// The activity flag's assistant as the flag's obstacle makes it on the flag's source of truth: it
// runs the flag's count and checks (ActivityFlagAssistant) on the event queue while operating,
// with the world's services of the environment: the host's "/p_activityflags" listing in the
// object properties, the facts, the host's system messages, and the "AvPriv" privilege check
// and "dalloc" destroy requests.
//
//     PoxActivityFlagAssistant* a = NewActivityFlagAssistant();
//     a->setEnvironment(env);
//     a->setActivityFlag(flag);
//     a->setRunMode(RunModeOperating);
//     ...
//     a->deleteMe();
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PixActivityFlag;
class PixEnvironment;

class PoxActivityFlagAssistant : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setActivityFlag(PixActivityFlag* flag) = 0;
    // Ends the flag (reason 0, on request).
    virtual void deleteActivityFlag() = 0;
    // The flag's host changed: its listing is asked for again.
    virtual void refreshHostListing() = 0;
    virtual int participantCount() = 0;
};

PoxActivityFlagAssistant* NewActivityFlagAssistant();
