// The client's health channels, in creation order. Starting to operate builds the four reported
// channels: "sys" (system facts, one sample, sampled once, on), and "perf", "vr" and "knob"
// (performance, voice statistics and performance settings: six samples every 10 s, off until the
// services switch them on). The client program keeps it in the environment under
// ClientHealthChannelManEnvName.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class ClientHealthChannel;

class PoxClientHealthChannelMan : public RunModeMixIn
{
public:
    // The channel of that name, made and appended when missing.
    virtual ClientHealthChannel* channel(const StringId& name) = 0;
    // The channel of that name, or null.
    virtual ClientHealthChannel* channelByName(const WChar* name) = 0;
    virtual ClientHealthChannel* channelByName(const StringId& name) = 0;
    virtual int numChannels() = 0;
    // The n-th channel in creation order, or null.
    virtual ClientHealthChannel* nthChannel(int n) = 0;
};

ZAMTA_NETCLIENT_API PoxClientHealthChannelMan* NewClientHealthChannelMan();
