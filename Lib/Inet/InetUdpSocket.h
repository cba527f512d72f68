// UDP sockets of a socket stack.
#pragma once

#include "ZamtaText/Name.h"
#include "ZamtaBase/ZamtaBase.h"

class InetUdpSocket;
class PoTbuf;

// Receiver of datagrams; takes the buffer.
class PiUdpDatagramSink
{
public:
    virtual Name name() = 0;
    virtual void doUdpDatagram(PoTbuf* tbuf, u32 address, u16 port) = 0;

protected:
    ~PiUdpDatagramSink() = default;
};

class PiInetUdpSocket
{
public:
    virtual Name name() = 0;
    // Sends the buffer's data (at most 50 pieces) as one datagram and deletes the buffer.
    virtual void sendDatagram(PoTbuf* tbuf, u32 address, u16 port) = 0;
    // Sends count buffers in order as datagrams to one receiver and deletes them; by default one
    // sendDatagram each.
    virtual void sendDatagrams(PoTbuf* const* tbufs, int count, u32 address, u16 port)
    {
        for (int i = 0; i < count; ++i)
            sendDatagram(tbufs[i], address, port);
    }

protected:
    ~PiInetUdpSocket() = default;
};

class InetUdpSocket
{
public:
    // True on failure.
    virtual bool bind(u32 address, u16 port) = 0;
    virtual u32 localAddr() = 0;
    // 0 on failure.
    virtual u16 localPort() = 0;
    virtual PiInetUdpSocket* udpSocket() = 0;
    // Datagrams that arrive while no sink is set are dropped.
    virtual void setReceiveSink(PiUdpDatagramSink* sink) = 0;
    // Marks the socket deleted; the next poll destroys it.
    virtual void deleteMe() = 0;

protected:
    ~InetUdpSocket() = default;
};
