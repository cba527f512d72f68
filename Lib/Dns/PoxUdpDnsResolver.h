// The DNS client over UDP: standard queries to one server for A, CNAME and SRV records, with the
// zone and cluster qualifier added to every name, retransmission after 4, 8, ... 28 seconds
// (seven sends) and one answer text (or, for set lookups, every address) per request.
//
// Query ids come from the cryptographic random source and are never shared by two pending
// requests; the endpoint's port is chosen by the system. Answers count only from the server's
// address and port and only when their id and question match a pending query; anything else is
// logged and ignored (the request keeps waiting).
#pragma once

#include "Dns/PiDnsResolver.h"
#include "Inet/InetAddr.h"
#include "ZamtaCore/RunMode.h"

class PiEventQueue;
class PiInetStack;

class ZAMTA_NETCLIENT_API PoxUdpDnsResolver : public RunModeMixIn
{
public:
    // A label for the logs (up to 128 characters; "Udp" after a reset).
    virtual void setName(const WChar* name) = 0;
    // The server; port 53 when the address carries no port.
    virtual void setServerHostAddr(HostAddr server) = 0;
    virtual void setInetStack(PiInetStack* stack) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    // "_cluster.zone", ".zone" or ".".
    virtual void setRequestPostfixQualifier(const WChar* postfix) = 0;
    virtual PiDnsResolver* dnsResolver() = 0;
    virtual const WChar* label() = 0;
    // Pending requests (for diagnostics and tests).
    virtual int pendingCount() = 0;
};

ZAMTA_NETCLIENT_API PoxUdpDnsResolver* NewUdpDnsResolver();
