// IPv4 addresses and host addresses (address and port in one value) and their texts.
//
// An InetAddr is the address as it lies in a socket address: the first octet of a dotted quad is
// the low byte. Ports are u16 in network byte order. A host address keeps the InetAddr in its
// low 32 bits and the port (network order) in bits 32 to 47; 0 means none.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

using InetAddr = u32;
using HostAddr = u64;

constexpr InetAddr InetAddrAny = 0;
// 127.0.0.1
constexpr InetAddr InetAddrLoopback = 0x0100007Fu;

// Byte order of a port: host to network and back (the same swap).
constexpr u16 InetPortToNet(u16 port) { return static_cast<u16>((port >> 8) | (port << 8)); }
constexpr u16 InetPortFromNet(u16 port) { return InetPortToNet(port); }

// The InetAddr of a.b.c.d.
constexpr InetAddr MakeInetAddr(u8 a, u8 b, u8 c, u8 d)
{
    return static_cast<u32>(a) | (static_cast<u32>(b) << 8) | (static_cast<u32>(c) << 16) | (static_cast<u32>(d) << 24);
}
constexpr HostAddr MakeHostAddr(InetAddr address, u16 netPort) { return address | (static_cast<u64>(netPort) << 32); }
constexpr InetAddr HostAddrInetAddr(HostAddr host) { return static_cast<u32>(host); }
constexpr u16 HostAddrNetPort(HostAddr host) { return static_cast<u16>(host >> 32); }

// True for 224.0.0.0 to 239.255.255.255.
constexpr bool InetAddrIsMulticast(InetAddr address) { return (address & 0xF0u) == 0xE0u; }

// The texts below live in a per-thread buffer that the next call of the same function on that
// thread overwrites.

// "a.b.c.d".
ZAMTA_KERNEL_API const WChar* InetAddrString(InetAddr address);
// The address of a dotted quad; 0 for empty or malformed text (a part above 255 or an empty part
// is malformed).
ZAMTA_KERNEL_API InetAddr ParseInetAddr(const WChar* text);
// "a.b.c.d:port" when colon, else "a.b.c.d.port"; the port in host order.
ZAMTA_KERNEL_API const WChar* HostAddrString(HostAddr host, bool colon);
// A dotted quad, optionally followed by '.' or ':' and a decimal port (at most 65,535); the port
// may be empty (0). 0 when malformed.
ZAMTA_KERNEL_API HostAddr ParseHostAddr(const WChar* text);
