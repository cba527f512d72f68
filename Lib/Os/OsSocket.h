// IPv4 sockets over the POSIX calls, for the socket platform. Addresses and ports are in network
// byte order. Calls that fail return -1 with errno set; interrupted calls are retried.
#pragma once

#include "Os/OsIovec.h"
#include "ZamtaBase/ZamtaBase.h"

// A new non-blocking IPv4 socket (stream or datagram), closed on exec, with address reuse on.
ZAMTA_KERNEL_API int OsSocketOpen(bool stream);
ZAMTA_KERNEL_API int OsSocketClose(int fd);
// A datagram socket bound to any port (0) binds without the address reuse, so that it gets a port
// of its own, and has it on again afterwards.
ZAMTA_KERNEL_API int OsSocketBind(int fd, u32 address, u16 port);
// Joins the multicast group on any interface.
ZAMTA_KERNEL_API int OsSocketJoinMulticast(int fd, u32 group);
ZAMTA_KERNEL_API int OsSocketListen(int fd, int backlog);
// The accepted connection, non-blocking, closed on exec, with address reuse on.
ZAMTA_KERNEL_API int OsSocketAccept(int fd);
ZAMTA_KERNEL_API int OsSocketConnect(int fd, u32 address, u16 port);
// The socket's own address (peer false) or its peer's.
ZAMTA_KERNEL_API int OsSocketName(int fd, bool peer, u32* address, u16* port);
// The socket's pending error (SO_ERROR) into *error.
ZAMTA_KERNEL_API int OsSocketPendingError(int fd, int* error);
ZAMTA_KERNEL_API int OsSocketSetNoDelay(int fd, bool on);
// The bytes received and not yet read (a datagram socket: the size of the next datagram); -1 on
// failure.
ZAMTA_KERNEL_API int OsSocketInputPending(int fd);
// send(2) without SIGPIPE: the bytes sent.
ZAMTA_KERNEL_API s64 OsSocketSend(int fd, const void* data, u32 length);
ZAMTA_KERNEL_API s64 OsSocketRecv(int fd, void* buffer, u32 size);
// One send(2) of count pieces (at most 64) gathered on a stream, without SIGPIPE: the bytes sent.
ZAMTA_KERNEL_API s64 OsSocketSendPieces(int fd, const Iovec* pieces, int count);
// One datagram gathered from count pieces (at most 64), without SIGPIPE.
ZAMTA_KERNEL_API s64 OsSocketSendTo(int fd, const Iovec* pieces, int count, u32 address, u16 port);
ZAMTA_KERNEL_API s64 OsSocketRecvFrom(int fd, void* buffer, u32 size, u32* address, u16* port);

// One datagram of a batched receive: the buffer to fill (in), then the bytes received (a longer
// datagram is cut to size) and its sender.
struct OsDatagram
{
    void* data;
    u32 size;
    u32 length;
    u32 address;
    u16 port;
};

// Receives up to count datagrams (at most 64) with one recvmmsg(2), each into its own buffer, in
// arrival order, without waiting for more: the number received (fewer than count when no more
// were waiting), or -1 with errno set when none could be received. Interrupted calls are retried.
ZAMTA_KERNEL_API int OsSocketRecvBatch(int fd, OsDatagram* datagrams, int count);

// One datagram of a batched send: its pieces (at most 64) and where it goes (in), then the bytes
// sent (out).
struct OsOutDatagram
{
    const Iovec* pieces;
    int count;
    u32 address;
    u16 port;
    u32 sent;
};

// Sends up to count datagrams (at most 64) in order with one sendmmsg(2), without SIGPIPE: the
// number sent from the first (fewer than count when the next one could not be sent), or -1 with
// errno set when not even the first could be. Interrupted calls are retried.
ZAMTA_KERNEL_API int OsSocketSendBatch(int fd, OsOutDatagram* datagrams, int count);

// gethostname(2) into name (size bytes, always terminated): 0, or -1.
ZAMTA_KERNEL_API int OsHostName(char* name, int size);
// The first IPv4 address of the name, 0 when it has none.
ZAMTA_KERNEL_API u32 OsLookUpIpv4(const char* name);
// The first IPv4 address of an interface that is up and not loopback, 0 when none.
ZAMTA_KERNEL_API u32 OsFirstInterfaceIpv4();

// Readiness of descriptors, as poll(2).
enum OsPollEvents : short
{
    OsPollIn = 0x001,
    OsPollPri = 0x002,
    OsPollOut = 0x004,
    OsPollErr = 0x008,
    OsPollHup = 0x010,
    OsPollNval = 0x020,
};

struct OsPollEntry
{
    int fd;
    short events;
    short revents;
};

// Waits up to seconds (at most about 30 years; negative: not at all) for any entry to become
// ready: the number of ready entries, 0 on time-out, or -1 with errno set (EINTR included).
ZAMTA_KERNEL_API int OsPoll(OsPollEntry* entries, int count, double seconds);
