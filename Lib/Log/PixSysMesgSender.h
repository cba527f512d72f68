// Sender of system messages to the local user; the network library implements it and the
// environment holds it.
#pragma once

#include "Zamta/ZamtaBase.h"

class PixSysMesgSender
{
public:
    // Sends text as a system message of the given type to the target object without delay: the
    // same as sendSysMesgWithDelay with 0.0 seconds.
    virtual void sendSysMesg(u64 target, int type, const WChar* text) = 0;
    virtual void sendSysMesgWithDelay(u64 target, int type, const WChar* text, double delaySeconds) = 0;

protected:
    ~PixSysMesgSender() = default;
};

// System-message type of debug messages.
constexpr int SysMesgTypeDebug = 9;
