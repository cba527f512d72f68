// Senders of system messages and their sounds through the service "message" (and
// "soundMessage") of the target's home host. Nothing waits for the answers.
#pragma once

#include "LogApi/PixSysMesgSender.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
class PoxAvManClientFactory;

class ZAMTA_NETCLIENT_API PoxSysMesgServerSender : public RunModeMixIn
{
public:
    virtual void setAvManClientFactory(PoxAvManClientFactory* factory) = 0;
    virtual PixSysMesgSender* sysMesgSender() = 0;
};

ZAMTA_NETCLIENT_API PoxSysMesgServerSender* NewSysMesgServerSender();

class ZAMTA_NETCLIENT_API PixSysMesgSoundSender
{
public:
    virtual void sendSoundMessage(u64 target, const StringId& fileName, double volume) = 0;

protected:
    ~PixSysMesgSoundSender() = default;
};

class ZAMTA_NETCLIENT_API PoxSysMesgSoundServerSender : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual PixSysMesgSoundSender* sysMesgSoundSender() = 0;
};

ZAMTA_NETCLIENT_API PoxSysMesgSoundServerSender* NewSysMesgSoundServerSender();
// The environment holds the sound sender under SysMesgSoundSenderEnvName (Env/EnvAccessors.h).
