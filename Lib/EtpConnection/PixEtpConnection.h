// The faces of the persistent channel: a connection, the endpoints that features open on it for
// their control id, the sessions that receive those frames, and the observers of its traffic and
// state. The manager's faces (services and connections) are at the end.
#pragma once

#include "EtpConnection/EtpControlId.h"
#include "ZamtaBase/ZamtaBase.h"

class PiTbufSink;
class PoTbufChain;
class PixEtpConnection;

// A feature's receiver of one control id.
class PixEtpSession
{
public:
    // One payload; the session owns it.
    virtual void receiveTbufChain(PoTbufChain* chain) = 0;
    // The connection stops; the endpoint is destroyed right after.
    virtual void onEtpConnectionClosed() = 0;

protected:
    ~PixEtpSession() = default;
};

class PixEtpEndpoint
{
public:
    // One message on the endpoint's control id; the chain is consumed. An empty chain sends nothing.
    virtual bool sendTbufChain(PoTbufChain* chain) = 0;
    // Leaves the connection and destroys the endpoint.
    virtual void releaseEtpEndpoint() = 0;

protected:
    ~PixEtpEndpoint() = default;
};

class PixEtpConnectionTrafficMonitor
{
public:
    virtual void onMessageSent(PixEtpConnection* connection, int controlId, u32 length) = 0;
    virtual void onMessageReceived(PixEtpConnection* connection, int controlId, u32 length) = 0;
    virtual void onConnectionClosed(PixEtpConnection* connection) = 0;
    virtual void onConnectionOpened(PixEtpConnection* connection) = 0;

protected:
    ~PixEtpConnectionTrafficMonitor() = default;
};

class PixEtpConnectionStateObserver
{
public:
    virtual void onEtpConnectionOpenConfirmed(PixEtpConnection* connection) = 0;
    virtual void onEtpConnectionClosing(PixEtpConnection* connection) = 0;
    virtual void onEtpConnectionClosed(PixEtpConnection* connection) = 0;

protected:
    ~PixEtpConnectionStateObserver() = default;
};

// An already connected byte stream that a connection can run on instead of a service request.
class PixEtpPreplumbedTransport
{
public:
    // Where the connection writes its outgoing bytes.
    virtual PiTbufSink* transmitSink() = 0;
    // Where incoming bytes go (null detaches).
    virtual void setReceiveSink(PiTbufSink* sink) = 0;
    // Starts delivering incoming bytes.
    virtual void start() = 0;

protected:
    ~PixEtpPreplumbedTransport() = default;
};

class PixEtpConnection
{
public:
    virtual u64 connectionPointDoid() = 0;
    virtual u64 connectionPointHostAddr() = 0;
    // Frames in that direction carry a 16-byte chained code after the length.
    virtual void setAuthOutgoing(bool on) = 0;
    virtual void setAuthIncoming(bool on) = 0;
    // Several endpoints may share a control id; the newest is told first.
    virtual PixEtpEndpoint* newEtpEndpoint(int controlId, PixEtpSession* session) = 0;
    // One message; the chain is consumed. False when it was not sent: the connection is not open,
    // the payload is empty or longer than 65,535 bytes, or no key signs it.
    virtual bool sendTbufChain(int controlId, PoTbufChain* chain) = 0;
    // Adds and drops a reference; unlockMe answers true when the connection is gone.
    virtual void lockMe() = 0;
    virtual bool unlockMe() = 0;

protected:
    ~PixEtpConnection() = default;
};

// A feature that talks on the channel: offered every connection that opens.
class PixEtpService
{
public:
    virtual void onEtpConnectionOpened(PixEtpConnection* connection) = 0;

protected:
    ~PixEtpService() = default;
};

class PixEtpServiceManager
{
public:
    virtual void addEtpService(PixEtpService* service) = 0;
    virtual void removeEtpService(PixEtpService* service) = 0;

protected:
    ~PixEtpServiceManager() = default;
};

class PixEtpConnectionManager
{
public:
    virtual void requestMakeEtpConnection(u64 hostAddr) = 0;
    virtual PixEtpConnection* makeEtpConnectionGivenHostAddr(u64 hostAddr, PixEtpPreplumbedTransport* transport) = 0;
    virtual PixEtpConnection* makeEtpConnectionGivenDoid(u64 doid, PixEtpPreplumbedTransport* transport) = 0;
    // The open connection to that far end, else null.
    virtual PixEtpConnection* etpConnectionForDoid(u64 doid) = 0;
    virtual PixEtpConnection* etpConnectionForHostAddr(u64 hostAddr) = 0;
    virtual void closeEtpConnection(PixEtpConnection* connection) = 0;
    virtual void setTrafficMonitor(PixEtpConnectionTrafficMonitor* monitor) = 0;
    // Clears the monitor only when it is this one.
    virtual void removeTrafficMonitor(PixEtpConnectionTrafficMonitor* monitor) = 0;

protected:
    ~PixEtpConnectionManager() = default;
};
