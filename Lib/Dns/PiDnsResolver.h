// The faces of the DNS client: resolvers answer lookups, updaters register and remove records.
// Both report through requesters that their callers implement. Every request is a PixRequest:
// nothing happens before startRequest; it reports exactly once and then deletes itself;
// cancelRequest deletes it without a report.
#pragma once

#include "Inet/InetAddr.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaBase/ZamtaBase.h"

// Record types.
enum DnsRecordType
{
    DnsTypeA = 1,
    DnsTypeNs = 2,
    DnsTypeCname = 5,
    DnsTypeSoa = 6,
    DnsTypePtr = 12,
    DnsTypeMx = 15,
    DnsTypeSrv = 33,
    DnsTypeAny = 255,
};

// Lookup failure kinds.
enum DnsLookupError
{
    DnsLookupBadName = 1,
    DnsLookupNoBuffer = 2,
    DnsLookupNotFound = 3,
    DnsLookupFailed = 4,
    DnsLookupNameTooLong = 5,
};

// Update failure kinds.
enum DnsUpdateError
{
    DnsUpdateFailed = 1,
    DnsUpdateNameExists = 2,
    DnsUpdateNameMissing = 3,
    DnsUpdateRecordMissing = 4,
    DnsUpdateNameTooLong = 5,
};

class ZAMTA_NETCLIENT_API PiDnsSingleResultRequester
{
public:
    virtual void onDnsResult(PixRequest* request, const WChar* result) = 0;
    virtual void onDnsError(PixRequest* request, int kind, const WChar* text) = 0;

protected:
    ~PiDnsSingleResultRequester() = default;
};

class ZAMTA_NETCLIENT_API PiDnsSetResultRequester
{
public:
    virtual void onDnsAddress(PixRequest* request, InetAddr address) = 0;
    virtual void onDnsComplete(PixRequest* request) = 0;
    virtual void onDnsError(PixRequest* request, int kind, const WChar* text) = 0;

protected:
    ~PiDnsSetResultRequester() = default;
};

class ZAMTA_NETCLIENT_API PiDnsResolver
{
public:
    // One answer of the type (A, CNAME or SRV; an SRV answer reads "target:port").
    virtual PixRequest* newSingleResultDnsRequest(const WChar* name, PiDnsSingleResultRequester* requester,
                                                  int type) = 0;
    // Every A record of the name.
    virtual PixRequest* newSetResultDnsRequest(const WChar* name, PiDnsSetResultRequester* requester) = 0;

protected:
    ~PiDnsResolver() = default;
};

class ZAMTA_NETCLIENT_API PiDnsUpdateRequester
{
public:
    virtual void onDnsUpdateComplete(PixRequest* request) = 0;
    virtual void onDnsUpdateError(PixRequest* request, int kind, const WChar* text) = 0;

protected:
    ~PiDnsUpdateRequester() = default;
};

class ZAMTA_NETCLIENT_API PiDnsUpdater
{
public:
    // Adds an A (type 1) or CNAME (type 5) record; the lifetime is in seconds.
    virtual PixRequest* newAddDnsRecordRequest(const WChar* name, const WChar* value, int type, u32 lifetime,
                                               PiDnsUpdateRequester* requester) = 0;
    // Removes an A or CNAME record of that value.
    virtual PixRequest* newRemoveDnsCnameRecordRequest(const WChar* name, const WChar* value, int type,
                                                       PiDnsUpdateRequester* requester) = 0;

protected:
    ~PiDnsUpdater() = default;
};
