// The socket stack: TCP and UDP sockets that move data only inside poll, which also serves as
// the event scheduler's wait.
#pragma once

#include "ZamtaText/Name.h"
#include "ZamtaBase/ZamtaBase.h"

class InetTcpSocket;
class InetUdpSocket;
class PiInetStats;

class PiInetStack
{
public:
    virtual Name hostName() = 0;
    // The host's own IPv4 address.
    virtual u32 hostInetAddr() = 0;
    // A new closed TCP socket on this stack.
    virtual InetTcpSocket* newTcpSocket() = 0;
    // A new UDP socket with its descriptor.
    virtual InetUdpSocket* newUdpSocket() = 0;
    // Listens on address and port (network order; 0 lets the system choose). The port in the low
    // 16 bits, 0 there on failure.
    virtual u32 listen(u32 address, u16 port, int backlog) = 0;
    // One round without waiting.
    virtual void poll() = 0;
    // One round: waits up to timeout seconds for traffic, then moves data.
    virtual void poll(double timeout) = 0;
    // A new stack of the same kind on a new platform object (for another thread).
    virtual PiInetStack* newInetStack() = 0;
    virtual PiInetStats* stats() = 0;
    // The descriptor of the readiness set that poll waits on (it holds the wake signal too),
    // readable while a watched descriptor is ready; -1 when the stack has none. Changes made
    // since the last round are watched after the next round.
    virtual int waitDescriptor() { return -1; }

protected:
    ~PiInetStack() = default;
};

// The calling thread's stack, made on first use and kept for the thread's life.
ZAMTA_KERNEL_API PiInetStack* PlatformDefaultInetStack();
