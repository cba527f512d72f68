// The channel side of system messages: reads the records on control id 4, drops malformed,
// answer-typed, empty and filtered ones, acknowledges those that need no answer, hands the rest
// to the handler, and sends the handler's answers back on the channel.
#pragma once

#include "SysMesgClient/PixSysMesgHandler.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
class PixEtpServiceManager;

class PoxSysMesgManager1 : public RunModeMixIn
{
public:
    virtual void setEtpServiceManager(PixEtpServiceManager* manager) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setSysMesgHandler(PixSysMesgHandler* handler) = 0;
    virtual PixSysMesgReplySender* asSysMesgReplySender() = 0;
};

PoxSysMesgManager1* NewSysMesgManager1();

// The integer preference that hides messages of the type ("HideEventInfo" for 14 ... 18), or null
// for the types that are never hidden.
const WChar* SysMesgFilterPreference(u32 type);
