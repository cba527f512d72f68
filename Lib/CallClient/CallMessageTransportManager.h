// Carries conversation records on control id Call of every channel connection that opens:
// incoming chains are decoded for the receiver, records handed to the transmitter are encoded
// and sent while the manager is Operating and a connection is open.
//
//     PoxCallMessageTransportManager* t = NewCallMessageTransportManager();
//     t->setEtpServiceManager(services); t->setCallMessageReceiver(receiver);
//     t->setRunMode(RunModeOperating);
//     t->transmitter()->receiveCallMessage(record);   // false when there is no channel
#pragma once

#include "CallClient/PixCallMessageSink.h"
#include "ZamtaCore/RunMode.h"

class PixEtpServiceManager;

// The control id of conversation records.
constexpr int CallControlId = 8;

class PoxCallMessageTransportManager : public RunModeMixIn
{
public:
    virtual void setEtpServiceManager(PixEtpServiceManager* services) = 0;
    // Receives every decoded record and takes it.
    virtual void setCallMessageReceiver(PixCallMessageSink* receiver) = 0;
    virtual void setConnectionNotify(PixCallMessageTransportManagerNotify* notify) = 0;
    // Sends records; it never keeps or frees them.
    virtual PixCallMessageSink* transmitter() = 0;
};

// A manager in run mode Frozen.
PoxCallMessageTransportManager* NewCallMessageTransportManager();
