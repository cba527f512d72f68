// Host ids and roles, their texts, the reverse role name of a host address and the alphanumeric
// encoding that turns any text into a DNS-safe label.
//
// A host id (also called role id) packs a role and a 24-bit index into 32 bits. Its bytes in
// memory order are the role, then the index big-endian, so that read as an InetAddr it is the
// address role.i2.i1.i0 (ihost 5 is 1.0.0.5). 0 means no host.
//
// Everything here is stateless and may be called from any thread.
#pragma once

#include "Inet/InetAddr.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

enum RoleType : u8
{
    RoleTypeNone = 0,
    RoleTypeZivoz = 1,
    RoleTypeVis = 2,
    RoleTypeAvman = 3,
    RoleTypeCluman = 4,
    RoleTypeDns = 5,
    RoleTypeOracle = 6,
    RoleTypeWebapp = 7,
    RoleTypeDeveloper = 8,
    RoleTypeSiebel = 9,
    RoleTypeNtp = 10,
    RoleTypeZudadir = 11,
    RoleTypeUdptest = 12,
    RoleTypeForumsfe = 13,
    RoleTypeForumsdb = 14,
    RoleTypeWww = 15,
    RoleTypeRizurizev = 16,
    RoleTypeSupport = 17,
    RoleTypeBilling = 18,
    RoleTypeSiebelmail = 19,
    RoleTypeBillingssl = 20,
    RoleTypeCount = 21,
};

using HostId = u32;

// Characters of the buffers of RoleIdToString (with the terminator) and of
// HostAddrToReverseRoleString.
constexpr int RoleIdStringSize = 15;
constexpr int ReverseRoleStringSize = 30;

// Host ids of the three roles of the world's hosts (only the low 24 bits of index are kept).
ZAMTA_NETCLIENT_API HostId ZivozHostId(u32 index);
ZAMTA_NETCLIENT_API HostId ViewServerHostId(u32 index);
ZAMTA_NETCLIENT_API HostId AvmanHostId(u32 index);
// The host id of any role byte and index (low 24 bits).
ZAMTA_NETCLIENT_API HostId MakeHostId(RoleType role, u32 index);

// The role byte; a role outside 1 to 20 is a programming error.
ZAMTA_NETCLIENT_API RoleType HostIdHostType(HostId id);
// The 24-bit index.
ZAMTA_NETCLIENT_API u32 HostIdHostIndex(HostId id);
// Ok only for a host of the world: role 1 to 3 and index 1 to 65535; Error otherwise.
ZAMTA_NETCLIENT_API Result HostTypeAndIndex(HostId id, RoleType* role, u32* index);
// "zivoz12" for ihost 12; null when HostTypeAndIndex fails.
ZAMTA_NETCLIENT_API StringId HostIdentifier(HostId id);
// The role name; null for no role or an unknown one.
ZAMTA_NETCLIENT_API StringId HostTypePrefix(RoleType role);

// The role name (static text) and the same interned; a role outside 1 to 20 is a programming
// error.
ZAMTA_NETCLIENT_API const WChar* RoleTypeToName(RoleType role);
ZAMTA_NETCLIENT_API StringId RoleTypeToStringId(RoleType role);
// Exact, case-sensitive match against the role names; false when none matches.
ZAMTA_NETCLIENT_API bool RoleNameToType(const WChar* name, RoleType* role);

// Role name and index ("vis7"), cut to 14 characters and terminated in a buffer of
// RoleIdStringSize characters. The id must be non-zero with a role of 1 to 20 and an index
// above 0.
ZAMTA_NETCLIENT_API void RoleIdToString(HostId id, WChar* out);
ZAMTA_NETCLIENT_API StringId RoleIdToStringId(HostId id);
// A role name followed by a decimal index ("dns3"), 2 to 14 characters; 0 when not of that form
// or for index 0.
ZAMTA_NETCLIENT_API HostId RoleIdFromString(const WChar* text);
ZAMTA_NETCLIENT_API HostId ParseHostId(const WChar* text);

// "o4_o3_o2_o1_port.(o4 mod 10).role" for the address o1.o2.o3.o4 and the port in host order,
// into a buffer of ReverseRoleStringSize characters.
ZAMTA_NETCLIENT_API void HostAddrToReverseRoleString(HostAddr host, WChar* out);

// Encodes source (sourceLength characters, 0: up to the terminator; a terminator ends it
// earlier) into letters, digits 1 to 9 and the escapes "-x" and "0hh". capacity counts the
// terminator; the first item that does not fit ends the encoding. The output is terminated; the
// result is the characters written before the terminator. With null out nothing is written and
// the result is the length of the whole encoding.
ZAMTA_NETCLIENT_API int TnsAlphanumericEncode(WChar* out, int capacity, const WChar* source, int sourceLength);
// The inverse: writes at most capacity characters and a terminator (out holds capacity + 1).
// Stops at the terminator, after encodedLength characters (0: up to the terminator) or at an
// escape cut short. The result is the characters decoded; with null out only the count of the
// whole decoding.
ZAMTA_NETCLIENT_API int TnsAlphanumericDecode(WChar* out, int capacity, const WChar* encoded, int encodedLength);

// Server numbers: the third and fourth octets of an address.
ZAMTA_NETCLIENT_API u16 TnsConvertInetAddrToServerNumber(InetAddr address);
ZAMTA_NETCLIENT_API InetAddr TnsConvertServerNumberToInetAddr(u16 number);
