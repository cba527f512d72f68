// TCP sockets of a socket stack. A socket never blocks and calls back only from its stack's poll.
#pragma once

#include "ZamtaText/Name.h"
#include "ZamtaBase/ZamtaBase.h"

class InetTcpSocket;
class PiTbufSink;

enum InetTcpSocketState
{
    InetTcpStateDeleted = 0,
    InetTcpStateClosed = 1,
    InetTcpStateOpening = 2,
    InetTcpStateOpen = 3,
    InetTcpStateFailed = 4,
};

// Told of a socket's state changes.
class PiInetTcpSocketUser
{
public:
    // The user's name for logs.
    virtual Name tcpSocketUserName() { return Name(u"unnamed"); }
    virtual void onTcpSocketState(InetTcpSocket* socket, int state) = 0;

protected:
    ~PiInetTcpSocketUser() = default;
};

// The socket's control face.
class PiInetSocket
{
public:
    // The wish to be open: connect (after setRemoteAddr/Port) or accept (after acceptOnPort).
    // Cleared while data is queued, the connection stays until the data is sent.
    virtual void setOpen(bool open) = 0;
    virtual int state() = 0;
    // The text of the last failure, or null.
    virtual const WChar* errorText() = 0;
    virtual void setUser(PiInetTcpSocketUser* user) = 0;
    virtual InetTcpSocket* tcpSocket() = 0;
    // Where received data goes, buffer by buffer; a refusal holds further reading back.
    virtual void setReceiveSink(PiTbufSink* sink) = 0;
    // While set, data given is only queued; clearing it sends what is queued.
    virtual void setHoldSends(bool hold) = 0;
    virtual Name name() = 0;
    // The face that takes data to send: refuses unless open is wanted and the socket is open.
    virtual PiTbufSink* tbufSink() = 0;

protected:
    ~PiInetSocket() = default;
};

class InetTcpSocket
{
public:
    // Ports are u16 in network byte order, addresses InetAddr values.
    virtual u16 localPort() = 0;
    // The connection's own address (through the platform; 0 without a descriptor).
    virtual u32 localAddr() = 0;
    // Accepts on a port that the stack's listen has opened.
    virtual void acceptOnPort(u16 port) = 0;
    virtual void setNoDelay(bool on) = 0;
    virtual int inputPending() = 0;
    virtual u32 remoteAddr() = 0;
    virtual u16 remotePort() = 0;
    virtual void setRemoteAddr(u32 address) = 0;
    virtual void setRemotePort(u16 port) = 0;
    virtual PiInetSocket* inetSocket() = 0;
    // Marks the socket deleted (it drops its receive sink); the next poll destroys it. Safe from
    // inside the socket's own callbacks.
    virtual void deleteMe() = 0;

protected:
    ~InetTcpSocket() = default;
};
