// A socket stack that carries UDP over TCP for networks that block the world's UDP: datagrams to a
// host address travel framed over up to five TCP connections to that same host address, until a
// ping over real UDP is answered. Datagrams to port 53 always go over real UDP. A TCP connection to
// a port that cannot be reached is made to port 80 of the same host instead, once a scout has
// confirmed there that the host answers for the same host address. In server mode (the
// host side) it takes accepted tunnel connections, hands their datagrams to the host's UDP
// endpoints under made-up local addresses (127.1.0.n), and closes tunnels idle for 30 seconds.
// Passwords show in logs only as a fingerprint. Child stacks (newInetStack, for other threads) are
// built over the inner stack's child and belong to this stack: deleting it deletes them, so their
// threads must be done with them first; the inner stack's children stay with the inner stack.
#pragma once

#include "Tunnel/TunnelWire.h"

#include "ZamtaBase/ZamtaBase.h"

#include <vector>

class InetTcpSocket;
class PiInetStack;
class PixEnvironment;
class PoPrintableTbufChain;

class PoxTunnelInetStack
{
public:
    virtual PiInetStack* inetStack() = 0;
    virtual void setInnerStack(PiInetStack* stack) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setServerMode(bool on) = 0;
    virtual void setUdpTunneling(bool on) = 0;
    virtual bool udpTunneling() = 0;
    // Server: adds an accepted connection (its request read, its acknowledgement if any already
    // sent) to the tunnel with that password; data are the bytes that followed the request.
    virtual void addTunnelConn(InetTcpSocket* socket, const TunnelPassword& password, const std::vector<u8>& data) = 0;
    // Server: a new tunnel for the host's UDP port localPort (network order) with its first
    // connection.
    virtual void newTunnel(InetTcpSocket* socket, u16 localPort, const TunnelPassword& password,
                           const std::vector<u8>& data) = 0;
    // The status page: an HTML table of the tunnels (passwords as fingerprints).
    virtual void printStatus(PoPrintableTbufChain* out) = 0;
    // Takes the calling thread's default event queue (its clock times the tunnels); a stack that is
    // not a child sends the tunnelling fact once, 60 seconds later, when the pilot is known.
    virtual void start() = 0;
    // Removes every tunnel.
    virtual void stop() = 0;
    // A TCP socket still in use keeps the stack, and its connection open, until its user lets it
    // go; the stack runs nothing of its own meanwhile.
    virtual void deleteMe() = 0;
    virtual int tunnelCount() = 0;
    // The redirect state: 1 no information, 2 probing, 3 off (direct connections work), 4 on.
    virtual int redirectState() = 0;
    // The port that blocked connections are redirected to (network order): 80; tests set another.
    virtual void setRedirectPort(u16 port) = 0;
    // Datagrams waiting in the tunnel to host for a connection (-1 without such tunnel).
    virtual int queuedDatagrams(HostAddr host) = 0;

protected:
    ~PoxTunnelInetStack() = default;
};

// A new stack: tunnelling off, server mode off.
PoxTunnelInetStack* NewTunnelInetStack();
