// DNS dynamic updates over UDP: adds and removes A and CNAME records on one server, each with the
// prerequisite that keeps a wrong state from doing harm. A CNAME registration that meets an
// existing name is confirmed by a lookup before it counts as a failure. Each update sends from its
// own endpoint with a random id, retransmits after 4, 8, 16 and 32 seconds and takes only an
// answer from the server with its id and, when the answer copies it, its zone. With a key set,
// updates are signed with TSIG (HMAC-SHA256) and an answer, error answers included, counts only
// when its signature checks (or when the server says, unsigned, that it could not check ours).
#pragma once

#include "Dns/PiDnsResolver.h"
#include "Inet/InetAddr.h"
#include "ZamtaCore/RunMode.h"

class PiEventQueue;
class PiInetStack;

class ZAMTA_NETCLIENT_API PoxUdpDnsUpdater : public RunModeMixIn
{
public:
    virtual void setName(const WChar* name) = 0;
    // The server; port 53 when the address carries no port.
    virtual void setServerHostAddr(HostAddr server) = 0;
    virtual void setInetStack(PiInetStack* stack) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    // Confirms CNAME registrations that meet an existing name.
    virtual void setDnsResolver(PiDnsResolver* resolver) = 0;
    virtual void setRequestPostfixQualifier(const WChar* postfix) = 0;
    // The TSIG key's name and its secret in base64; an empty name signs nothing. Error for a
    // secret that is not strict base64 or a name that is not a valid DNS name.
    virtual Result setTsigKey(const char* keyName, const char* base64Secret) = 0;
    virtual PiDnsUpdater* dnsUpdater() = 0;
};

ZAMTA_NETCLIENT_API PoxUdpDnsUpdater* NewUdpDnsUpdater();

