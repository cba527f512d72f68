// One persistent channel: a continuous request to the service "etp" (or an already connected
// transport) cut into frames of one message each.
//
// Frame: control id (1 byte), payload length (2 bytes, big-endian), on an authenticated
// direction a 16-byte HMAC-MD5 under the session key over (chain value, the 3 header bytes,
// payload), then the payload. The connection's one chain value starts at zero and becomes the
// code of every authenticated frame sent or accepted, in processing order.
//
//     PoxEtpConnection1* c = NewEtpConnection1();
//     c->setEventQueue(queue); c->setAvManClientFactory(factory); c->setConnectionPointDoid(doid);
//     c->setRunMode(RunModeOperating);   // connects, retrying every 5 s until the first answer
//     ...
//     c->deleteMe();
#pragma once

#include "EtpConnection/PixEtpConnection.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PixLoginServiceSessionKeyDirectory;
class PoxAvManClientFactory;

// Longest payload of one frame.
constexpr u32 EtpMaxPayload = 65535;

class PoxEtpConnection1 : public RunModeMixIn
{
public:
    virtual void setIdentifierDoid(u64 doid) = 0;
    virtual void setIdentifierHostAddr(u64 hostAddr) = 0;
    virtual void setAvManClientFactory(PoxAvManClientFactory* factory) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setTrafficMonitor(PixEtpConnectionTrafficMonitor* monitor) = 0;
    virtual void setConnectionPointDoid(u64 doid) = 0;
    virtual void setConnectionPointHostAddr(u64 hostAddr) = 0;
    virtual void setStateObserver(PixEtpConnectionStateObserver* observer) = 0;
    virtual void setPreplumbedTransport(PixEtpPreplumbedTransport* transport) = 0;
    virtual void setLoginSessionKeyDirectory(PixLoginServiceSessionKeyDirectory* directory) = 0;
    virtual void setOutgoingAuthDoid(u64 doid) = 0;
    virtual PixEtpConnection* castToPixEtpConnection() = 0;
    virtual bool isOpen() = 0;
};

ZAMTA_NETCLIENT_API PoxEtpConnection1* NewEtpConnection1();

// Two preplumbed transports joined in memory: bytes written to one end's transmit sink arrive at
// the other end's receive sink once that end has started (held until then, in order). Free the
// pair after both connections are gone.
class PoxEtpMemoryTransportPair
{
public:
    virtual PixEtpPreplumbedTransport* end(int i) = 0;
    // Bytes waiting for an end that has not started or has no receive sink.
    virtual u32 bytesHeld(int i) = 0;
    virtual void deleteMe() = 0;

protected:
    ~PoxEtpMemoryTransportPair() = default;
};

ZAMTA_NETCLIENT_API PoxEtpMemoryTransportPair* NewEtpMemoryTransportPair();
