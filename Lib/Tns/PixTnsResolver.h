// The name service: which host address serves a role or a server type, which host is home to an
// object id, which object id or name a registered name maps to, which role id a host address
// has, and which hosts serve a service; and the registration of such names. Every answer comes
// from a DNS resolver and every registration goes to a DNS updater.
//
// Requests are task requests: nothing happens before startRequest; each reports exactly once
// (to its result requester, or to the PixRequester set on it) and then deletes itself;
// cancelRequest deletes it without a report.
#pragma once

#include "Dns/PiDnsResolver.h"
#include "Inet/InetAddr.h"
#include "Tns/TnsHostId.h"
#include "ZamtaCore/PixDisposable.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

class PiEventQueue;

// Error codes: 1, 2, 3 and 5 come from DNS (3: the name does not exist), 4 a malformed request
// or answer, 6 a role text that does not parse.
enum TnsError
{
    TnsErrorNoBuffer = 1,
    TnsErrorBadName = 2,
    TnsErrorNotFound = 3,
    TnsErrorBadRequest = 4,
    TnsErrorNameTooLong = 5,
    TnsErrorBadRole = 6,
};

// Default lifetime of registered records, in seconds.
constexpr u32 TnsDefaultLifetime = 86400;

class ZAMTA_NETCLIENT_API PixTnsSingleResultRequester
{
public:
    // A HostAddr, or an object id for name lookups.
    virtual void onTnsServerToHostAddrResult(PixTaskRequest* request, u64 result) = 0;
    virtual StringId requesterName() = 0;
    virtual void onTnsError(PixTaskRequest* request, int code, const WChar* text) = 0;

protected:
    ~PixTnsSingleResultRequester() = default;
};

class ZAMTA_NETCLIENT_API PixTnsSetResultRequester
{
public:
    virtual void onTnsHostAddr(PixTaskRequest* request, HostAddr host) = 0;
    virtual void onTnsComplete(PixTaskRequest* request) = 0;
    virtual StringId requesterName() = 0;
    virtual void onTnsError(PixTaskRequest* request, int code, const WChar* text) = 0;

protected:
    ~PixTnsSetResultRequester() = default;
};

class ZAMTA_NETCLIENT_API PixTnsRoleIdSetRequester
{
public:
    virtual void onTnsRoleId(PixTaskRequest* request, HostId roleId) = 0;

protected:
    ~PixTnsRoleIdSetRequester() = default;
};

class ZAMTA_NETCLIENT_API PixTnsUpdateRequester
{
public:
    virtual void onTnsUpdateComplete(PixTaskRequest* request) = 0;
    virtual void onTnsUpdateError(PixTaskRequest* request, int code, const WChar* text) = 0;

protected:
    ~PixTnsUpdateRequester() = default;
};

class ZAMTA_NETCLIENT_API PixTnsResolver
{
public:
    virtual void setTranslationAddr(InetAddr address) = 0;
    virtual InetAddr translationAddr() = 0;
    virtual PixTaskRequest* newTnsOidToHomeAvManServiceRequest(u64 oid, PixTnsSingleResultRequester* requester) = 0;
    // "avman12:srv": SRV, then A of the asset.
    virtual PixTaskRequest* newTnsServerToHostAddrRequest(const WChar* role, PixTnsSingleResultRequester* requester) = 0;
    virtual PixTaskRequest* newTnsServerTypeToHostAddrRequest(const WChar* type,
                                                              PixTnsSingleResultRequester* requester) = 0;
    virtual PixTaskRequest* newTnsNameToOidRequest(const WChar* name, const WChar* nameType,
                                                   PixTnsSingleResultRequester* requester, bool encode) = 0;
    // The decoded target is written to out (capacity characters and a terminator).
    virtual PixTaskRequest* newTnsNameToNameRequest(const WChar* name, const WChar* nameType, void* unused, WChar* out,
                                                    int capacity) = 0;
    virtual PixTaskRequest* newTnsServiceToSetHostAddrsRequest(const WChar* service,
                                                               PixTnsSetResultRequester* requester) = 0;
    virtual PixTaskRequest* newHostAddrToRoleIdRequest(HostAddr host, HostId* roleId) = 0;
    virtual PixTaskRequest* newRoleIdToHostAddrRequest(HostId roleId, HostAddr* host) = 0;
    virtual PixTaskRequest* newTnsServiceToRoleIdsRequest(const WChar* service, PixTnsRoleIdSetRequester* requester) = 0;
    virtual PixTaskRequest* newOidToHomeRoleIdRequest(u64 oid, HostId* roleId) = 0;

protected:
    ~PixTnsResolver() = default;
};

class ZAMTA_NETCLIENT_API PixTnsUpdater
{
public:
    virtual PixTaskRequest* newTnsAddNameToOidRequest(const WChar* name, const WChar* nameType, u64 oid,
                                                      PixTnsUpdateRequester* requester, u32 lifetime, bool encode) = 0;
    virtual PixTaskRequest* newTnsRemoveNameToOidRequest(const WChar* name, const WChar* nameType, u64 oid,
                                                         PixTnsUpdateRequester* requester, bool encode) = 0;
    virtual PixTaskRequest* newTnsAddNameToNameRequest(const WChar* name, const WChar* nameType, void* unused,
                                                       const WChar* target, u32 lifetime) = 0;
    virtual PixTaskRequest* newTnsRemoveNameToNameRequest(const WChar* name, const WChar* nameType, void* unused,
                                                          const WChar* target) = 0;
    virtual PixTaskRequest* newTnsAddRoleIdRequest(const WChar* name, const WChar* role,
                                                   PixTnsUpdateRequester* requester, u32 lifetime) = 0;
    virtual PixTaskRequest* newTnsRemoveRoleIdRequest(const WChar* name, const WChar* role,
                                                      PixTnsUpdateRequester* requester) = 0;
    virtual PixTaskRequest* newTnsAddOidHomeRequest(u64 oid, const WChar* target) = 0;

protected:
    ~PixTnsUpdater() = default;
};

class ZAMTA_NETCLIENT_API PoxTnsResolver1 : public RunModeMixIn
{
public:
    virtual void setName(const WChar* name) = 0;
    virtual void setDnsResolver(PiDnsResolver* resolver) = 0;
    virtual void setDnsUpdater(PiDnsUpdater* updater) = 0;
    virtual PixTnsResolver* tnsResolver() = 0;
    virtual PixTnsUpdater* tnsUpdater() = 0;
};

ZAMTA_NETCLIENT_API PoxTnsResolver1* NewTnsResolver1();

// Synchronous-style adapters: task requests that write the result (0 on error) and report to
// their PixRequester.
ZAMTA_NETCLIENT_API PixTaskRequest* NewTnsServerToHostAddrTask(PixTnsResolver* resolver, const WChar* role, u64* out);
ZAMTA_NETCLIENT_API PixTaskRequest* NewTnsServerTypeToHostAddrTask(PixTnsResolver* resolver, const WChar* type,
                                                                   u64* out);
ZAMTA_NETCLIENT_API PixTaskRequest* NewTnsResolveNameToOidTask(PixTnsResolver* resolver, const WChar* name,
                                                               const WChar* nameType, u64* out, bool encode);
ZAMTA_NETCLIENT_API PixTaskRequest* NewTnsAddNameToOidTask(PixTnsUpdater* updater, const WChar* name,
                                                           const WChar* nameType, u64 oid, u32 lifetime, bool encode);

// The DNS names the resolver asks for (before the DNS resolver's zone and qualifier).
// "123.23.oh" for an object id whose quotient by 10000 is 123.
ZAMTA_NETCLIENT_API void TnsOidHomeLookupName(u64 oid, WChar* out, int capacity);
// "%llu.%llu%llu.oh": the object id, its tens and units digits.
ZAMTA_NETCLIENT_API void TnsOidHomeRegistrationName(u64 oid, WChar* out, int capacity);
// "name.<last character>.type", the name lowercased and alphanumerically encoded when asked.
ZAMTA_NETCLIENT_API void TnsNameWithTypeName(const WChar* name, const WChar* nameType, bool encode, WChar* out,
                                             int capacity);

// Told of the hosts of a service as they come and go.
class ZAMTA_NETCLIENT_API PixAddressSetUser
{
public:
    virtual void onAddressAdded(HostAddr host) = 0;
    virtual void onAddressRemoved(HostAddr host) = 0;

protected:
    ~PixAddressSetUser() = default;
};

// Polls the hosts of a service now and every period seconds and tells the user of each host that
// appears or disappears.
ZAMTA_NETCLIENT_API PixDisposable* NewTnsHostClassPoll(PixTnsResolver* resolver, PiEventQueue* queue, double period,
                                                       const StringId& service, PixAddressSetUser* user);
