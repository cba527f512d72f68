// The client's sender of system messages: builds each message locally and hands it to the
// handler, at once or after a delay on the event queue. Nothing goes to the server.
#pragma once

#include "LogApi/PixSysMesgSender.h"
#include "SysMesgClient/PixSysMesgHandler.h"
#include "ZamtaCore/RunMode.h"

class PixEnvironment;

class PoxSysMesgClientSender : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setSysMesgHandler(PixSysMesgHandler* handler) = 0;
    // Debug messages (type 9) are dropped unless shown; off at construction.
    virtual void setDebugMessagesShown(bool shown) = 0;
    virtual bool debugMessagesShown() = 0;
    virtual PixSysMesgSender* asSysMesgSender() = 0;
};

PoxSysMesgClientSender* NewSysMesgClientSender();
