// The process's local service host: an HTTP server on loopback whose paths name services
// ("/service/command?query"), and the registry that in-process requests use as well.
//
//     PoxAvMan* host = NewAvMan();                       // program module AvManHost
//     host->setEventQueue(queue);
//     host->addInetStack(stack, false, 0, 8, false);     // any free port, 8 connections
//     host->setAvManSessionFactory(u"strings", factory);
//     host->setRunMode(3);
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PiInetStack;
class PixAvManRequester;
class PixAvManSession;
class PixAvManSessionFactory;
class PixCausalityFactory;
class PixCounters;
class PixDobHomeService;
class PixEnvironment;
class PixStringMap;
class PixTnsResolver;
class PoTbufChain;

// A plain request handler served as a service. start answers through the result user (results,
// partial results, one error); cancel abandons the request of that result user.
class PixAvManRequestHandler
{
public:
    virtual void startAvManRequest(u64 authDoid, int method, const WChar* command, PixStringMap* query,
                                   PoTbufChain* body, PixAvManRequester* resultUser) = 0;
    virtual void cancelAvManRequest(PixAvManRequester* resultUser) = 0;

protected:
    ~PixAvManRequestHandler() = default;
};

class PoxAvMan
{
public:
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setTnsResolver(PixTnsResolver* resolver) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setCausalityFactory(PixCausalityFactory* factory) = 0;
    virtual void setCounters(PixCounters* counters) = 0;
    virtual void setDobHomeService(PixDobHomeService* service) = 0;
    // Port in network order (0: any free one). The entry's index, or -1 when all ten are used.
    virtual int addInetStack(PiInetStack* stack, bool useSsl, u16 port, int connections, bool auxiliary) = 0;
    // False for a free entry or an index of 10 or more; any output may be null.
    virtual bool inetStack(int index, PiInetStack** stack, bool* useSsl, u16* port, int* connections) = 0;
    virtual PixEnvironment* environment() = 0;
    // IPv4, network order.
    virtual void setBindAddr(u32 address) = 0;
    // Whether the address is one of the host's listening addresses (a port of 0 matches any).
    virtual bool isLocalHostAddr(u64 hostAddr) = 0;
    // The first active entry that is not auxiliary, else 0.
    virtual u64 primaryHostAddr() = 0;
    virtual void setName(const WChar* name) = 0;
    virtual void setAvManSessionFactory(const WChar* service, PixAvManRequestHandler* handler) = 0;
    virtual void setHttpdConnFlag(bool flag) = 0;
    virtual void setAvManSessionFactory(const WChar* service, PixAvManSessionFactory* factory) = 0;
    virtual void setTnsServiceName(const WChar* name) = 0;
    // Empty when the host has none.
    virtual const WChar* tnsServiceName() = 0;
    // 1 stopped, 3 operating.
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    virtual void deleteMe() = 0;
    virtual void setAllowDoidNull(const WChar* service, bool allow) = 0;
    virtual void setDoidRootOnly(const WChar* service, bool rootOnly) = 0;
    virtual void setHideTopLevelPage(const WChar* service, bool hide) = 0;
    // Off: listening on loopback only. On: any address, and peers from elsewhere are served.
    virtual void setExternal(bool external) = 0;
    // 1 keep the connection; 2 close it after a final answer (and serve only a connection's first
    // request).
    virtual void setConnectionMode(const WChar* service, int mode) = 0;
    virtual int numOutstandingRequests() = 0;
    virtual int numRequestsAvailable() = 0;
    virtual int numRequestsIssued() = 0;
    // A new session from the factory registered under the service name, else from the default
    // one (empty name), else null.
    virtual PixAvManSession* newAvManSession(const WChar* service) = 0;
    // Whether a factory is registered under exactly this service name (no default fallback).
    virtual bool hasAvManService(const WChar* service) = 0;

    // Whether the service changes state (default true): such services refuse cross-site
    // requests from browsers.
    virtual void setStateChanging(const WChar* service, bool changing) = 0;
    // Whether the service answers only peers of this machine's own user (default false).
    virtual void setLocalOnly(const WChar* service, bool localOnly) = 0;

protected:
    ~PoxAvMan() = default;
};
