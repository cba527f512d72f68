// Small blocking network clients for the connectivity probes: an HTTP request that waits for
// the server's status line and a UDP datagram exchange.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>
#include <vector>

// The IPv4 addresses of a host name or dotted address (network byte order), in the resolver's
// order. False when it does not resolve.
ZAMTA_KERNEL_API bool OsResolveIpv4(const char* host, std::vector<u32>* addresses);
// "a.b.c.d" of an address in network byte order.
ZAMTA_KERNEL_API std::string OsIpv4Text(u32 address);

enum class OsHttpProbeResult
{
    Answered,      // a status line arrived
    BadUrl,        // not "http://host[:port][/path]"
    NoConnection,  // the host did not resolve or the connection was refused or failed
    TimedOut,      // no answer within the time allowed
    Failed,        // the connection broke before a status line
};

// Sends "GET path HTTP/1.0" with the agent name and waits at most timeoutMs in all for a status
// line. *connected tells whether a connection was made.
ZAMTA_KERNEL_API OsHttpProbeResult OsHttpProbe(const char* url, const char* agent, int timeoutMs, bool* connected);

// A UDP socket connected to one address and port (so that refusals come back as errors);
// -1 when it cannot be made.
ZAMTA_KERNEL_API int OsUdpConnect(u32 address, u16 port);
// Sends one datagram; false when the send fails.
ZAMTA_KERNEL_API bool OsUdpSend(int socket, const void* data, size_t size);

enum class OsUdpWaitResult
{
    Datagram,
    TimedOut,
    Error,
};
// Waits at most timeoutMs for a datagram (read and discarded, up to 1024 bytes).
ZAMTA_KERNEL_API OsUdpWaitResult OsUdpWaitDatagram(int socket, int timeoutMs);
ZAMTA_KERNEL_API void OsUdpClose(int socket);
