// The faces between the chat manager and the chat record transport on the channel.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

struct AccMessage;
class PixAccMessageSink;

// Takes decoded records; true when it took the record (else the transport frees it).
class PixAccMessageReceiver
{
public:
    virtual bool receiveAccMessage(AccMessage* message) = 0;
    virtual void onAccMessageReceiverIdle() {}

protected:
    ~PixAccMessageReceiver() = default;
};

class PixAccMessageSinkReadyListener
{
public:
    virtual void onAccMessageSinkReady(PixAccMessageSink* sink) = 0;

protected:
    ~PixAccMessageSinkReadyListener() = default;
};

class PixAccLinkListener
{
public:
    virtual void onAccLinkUp() = 0;
    virtual void onAccLinkDown() = 0;

protected:
    ~PixAccLinkListener() = default;
};

// Sends records; the record stays the caller's. False when nothing could be sent.
class PixAccMessageSink
{
public:
    virtual bool sendAccMessage(const AccMessage* message) = 0;
    virtual void setSinkReadyListener(PixAccMessageSinkReadyListener* listener) = 0;

protected:
    ~PixAccMessageSink() = default;
};

// What the chat manager configures on the transport.
class PixAccMessageTransportConfiguration
{
public:
    virtual void setAccMessageReceiver(PixAccMessageReceiver* receiver) = 0;
    virtual void setLinkListener(PixAccLinkListener* listener) = 0;
    virtual PixAccMessageSink* sender() = 0;

protected:
    ~PixAccMessageTransportConfiguration() = default;
};
