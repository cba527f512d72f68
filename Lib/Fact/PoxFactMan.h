// The fact receiver: binds a UDP port and hands every incoming fact to the handlers registered
// for its service, as a parsed query or as the raw datagram. Facts from outside the cluster whose
// "md5mac" does not verify against the sender's session key arrive with "authDoid" 0. The
// receiver answers the service "ping" with "pong".
//
//     PoxFactMan* man = NewFactMan();
//     man->setEnvironment(env); man->setInetStack(stack); man->setHostAddr(MakeHostAddr(0, port));
//     man->addFactHandler(u"stats", sink);
//     man->setRunMode(RunModeOperating);   // a failed bind ends the process with exit code 1
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PiInetStack;
class PiInetUdpSocket;
class PixEnvironment;
class PoTbuf;
class PoxHttpQuery;

class PixFactSink
{
public:
    virtual void onFact(const WChar* service, u64 srcHostAddr, const WChar* handler, PoxHttpQuery* query) = 0;

protected:
    ~PixFactSink() = default;
};

// The sink owns the datagram copy (from the start of the query).
class PixRawFactSink
{
public:
    virtual void onRawFact(u64 srcHostAddr, const WChar* handler, PoTbuf* datagram) = 0;

protected:
    ~PixRawFactSink() = default;
};

class PoxFactMan
{
public:
    virtual void setEnvironment(PixEnvironment* env) = 0;
    virtual void setInetStack(PiInetStack* stack) = 0;
    virtual void setHostAddr(u64 hostAddr) = 0;
    // Once operating, its port is the one bound.
    virtual u64 hostAddr() = 0;
    // Null while not operating.
    virtual PiInetUdpSocket* udpSender() = 0;
    // The service name is cut to 127 characters.
    virtual void addFactHandler(const WChar* service, PixFactSink* sink) = 0;
    virtual void addRawFactHandler(const WChar* service, PixRawFactSink* sink) = 0;
    // Operating starts only from RunModeReboot; any other mode stops and sets RunModeReboot.
    virtual void setRunMode(RunMode mode) = 0;
    virtual RunMode runMode() = 0;
    virtual void deleteMe() = 0;

protected:
    ~PoxFactMan() = default;
};

ZAMTA_NETCLIENT_API PoxFactMan* NewFactMan();
