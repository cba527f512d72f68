// The sector map of a cluster in which one host serves the whole world: one sector, fixed answers.
#pragma once

#include "Sec/PiSectorMap.h"
#include "ZamtaCore/RunMode.h"

class PoxSingleSectorMap : public RunModeMixIn
{
public:
    virtual PiSectorMap* asPiSectorMap() = 0;
    virtual void setUnreadValue(void* value) = 0;
    virtual void setSectorId(u16 id) = 0;
    virtual void setHostId(u32 id) = 0;
};

// Made Frozen; release with deleteMe.
ZAMTA_NETCLIENT_API PoxSingleSectorMap* NewSingleSectorMap();
