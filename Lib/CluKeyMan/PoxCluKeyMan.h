// The ticket manager's management face.
#pragma once

#include "CluKeyMan/PixCluKeyMan.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PiTimeClock;

// Made Frozen with both keys empty and no hook; the run mode does not gate ticket work. Reboot
// empties both keys and clears the hook. Used from one thread at a time.
class PoxCluKeyMan : public RunModeMixIn
{
public:
    virtual void setTicketHook(PixCluKeyManTicketHook* hook) = 0;
    virtual PixCluKeyMan* ticketInterface() = 0;
    // The clock that stamps and ages tickets; null selects the default clock.
    virtual void setTimeClock(PiTimeClock* clock) = 0;

protected:
    ~PoxCluKeyMan() override = default;
};

// A new ticket manager (type name "CluKeyMan"); release through deleteMe.
ZAMTA_KERNEL_API PoxCluKeyMan* NewCluKeyMan();
