// DNS names: checks, the wire encoding, the zone and cluster qualifier of request names, the
// system's DNS server, and the names of record types.
#pragma once

#include "Inet/InetAddr.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

// Characters of qualifiers, full names and result texts (without the terminator).
constexpr int DnsTextCapacity = 192;
// Longest wire name (RFC 1035) and label.
constexpr int DnsMaxNameLength = 255;
constexpr int DnsMaxLabelLength = 63;

struct DnsUdpResolverInfo
{
    WChar postfixQualifier[DnsTextCapacity + 1];
    InetAddr serverAddr;
    // Host byte order.
    u16 serverPort;
};

// "A", "NS", "CNAME", "SOA", "PTR", "MX", "SRV", or "UNKNOWN" for any other type.
ZAMTA_NETCLIENT_API const WChar* DnsRecordTypeName(int type);

// True for the empty name; false when a label exceeds 63 characters or the name 255.
ZAMTA_NETCLIENT_API bool DnsNameLengthCheck(const WChar* name);

// Writes name as length-prefixed labels and a zero byte at cursor (no further than end) and
// advances cursor. Error for an empty label (also a leading, doubled or trailing dot), a label
// over 63 bytes, or too little room; cursor is then unchanged.
ZAMTA_NETCLIENT_API Result EncodeDnsDomainName(u8*& cursor, const u8* end, const char* name);

// A postfix beginning with '_' holds a cluster qualifier up to its first '.', and the zone after
// it (the zone is not written when there is no '.'); any other postfix is all zone (the cluster
// buffer is not written). Capacities count the terminator.
ZAMTA_NETCLIENT_API void SplitPostfixQualifierIntoClusterQualifierAndZone(const WChar* postfix, WChar* cluster,
                                                                          int clusterCapacity, WChar* zone,
                                                                          int zoneCapacity);

// The full DNS name of a request name: with a cluster qualifier it follows the request's first
// label; the zone goes last ("." adds nothing; another zone carries its own leading dot when there
// is no cluster qualifier). Cut to capacity (which counts the terminator).
ZAMTA_NETCLIENT_API void CombineZoneAndClusterQualifierAndRequestString(const WChar* zone, const WChar* cluster,
                                                                       const WChar* request, WChar* out, int capacity);

// The first IPv4 "nameserver" of the resolver configuration file (/etc/resolv.conf), port 53,
// postfix ".". Error when the file cannot be read or names no IPv4 server.
ZAMTA_NETCLIENT_API Result GetSystemDnsServerAddr(DnsUdpResolverInfo* info);
// The same from a given configuration file.
ZAMTA_NETCLIENT_API Result GetDnsServerAddrFromFile(const char* path, DnsUdpResolverInfo* info);

// Logs the bytes in uppercase hexadecimal at priorities below 5; returns "::PrintRaw - done".
ZAMTA_NETCLIENT_API const WChar* PrintRaw(int priority, const u8* bytes, size_t length);
