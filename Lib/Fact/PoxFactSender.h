// The fact sender: signs facts with the sender's session key when the query names an "authDoid"
// the session-key directory knows, and sends them from its own UDP port to an address, to the
// object host that holds a doid, or to a doid's home host. Facts are dropped while it is not
// operating; nothing is retried.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PiInetStack;
class PixEnvironment;
class PoxHttpQuery;

class PixFactSender
{
public:
    // The query may be null (an empty query); the sender may add the signing keys to it.
    virtual void sendFact(u64 hostAddr, const WChar* service, const WChar* handler, PoxHttpQuery* query) = 0;
    virtual void sendFactToZivoz(u64 doid, const WChar* service, const WChar* handler, PoxHttpQuery* query) = 0;
    virtual void sendFactToDobHome(u64 doid, const WChar* service, const WChar* handler, PoxHttpQuery* query) = 0;

protected:
    ~PixFactSender() = default;
};

// A home-host table answered at once, without a request.
class PixLocalDobHomeService
{
public:
    // 0 when the doid's home is unknown.
    virtual u64 dobHomeHostAddr(u64 doid) = 0;

protected:
    ~PixLocalDobHomeService() = default;
};

class ZAMTA_NETCLIENT_API PoxFactSender : public RunModeMixIn
{
public:
    virtual void setInetStack(PiInetStack* stack) = 0;
    virtual void setEnvironment(PixEnvironment* env) = 0;
    virtual void setLocalDobHomeService(PixLocalDobHomeService* service) = 0;
    virtual PixFactSender* factSender() = 0;
};

ZAMTA_NETCLIENT_API PoxFactSender* NewFactSender();
