// Faces between the conversation record transport and its users.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

struct CallMessage;
class PixCallMessageSink;

class PixCallMessageSinkReadyNotify
{
public:
    virtual void onCallMessageSinkReady(PixCallMessageSink* sink) = 0;

protected:
    ~PixCallMessageSinkReadyNotify() = default;
};

// Takes conversation records. A receiver of decoded records takes ownership of each; the
// transmitter of the transport only reads it and the caller keeps and frees it.
class PixCallMessageSink
{
public:
    virtual bool receiveCallMessage(CallMessage* message) = 0;
    virtual void setCallMessageSinkReadyNotify(PixCallMessageSinkReadyNotify* notify) = 0;

protected:
    ~PixCallMessageSink() = default;
};

class PixCallMessageTransportManagerNotify
{
public:
    virtual void notifyCallMessageTransportManagerConnectionActivated() = 0;
    virtual void notifyCallMessageTransportManagerConnectionSuspended() = 0;

protected:
    ~PixCallMessageTransportManagerNotify() = default;
};
