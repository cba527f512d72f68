/*
 * Wraps the POSIX calls for IPv4 sockets, name lookup and polling in thin functions over plain
 * descriptors. Addresses and ports pass through unchanged in network byte order, so a value read
 * by one call can go straight into another. A stream server goes through open, bind, listen and
 * accept; a client opens and connects. No state is kept here between calls: what persists lives in
 * the kernel's socket, and the caller closes each descriptor. Results follow the system calls,
 * with errno left for the caller to read.
 */
#include "Os/OsSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// OsPoll hands its entries to the kernel by casting the array to pollfd, so size and field offsets
// must agree exactly.
static_assert(sizeof(OsPollEntry) == sizeof(pollfd) && offsetof(OsPollEntry, events) == offsetof(pollfd, events) &&
              offsetof(OsPollEntry, revents) == offsetof(pollfd, revents));
// Event bits are passed and returned untranslated, so each constant must equal the system's own.
static_assert(OsPollIn == POLLIN && OsPollPri == POLLPRI && OsPollOut == POLLOUT && OsPollErr == POLLERR &&
              OsPollHup == POLLHUP && OsPollNval == POLLNVAL);

namespace {

sockaddr_in MakeSockaddr(u32 address, u16 port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = address;
    sa.sin_port = port;
    return sa;
}

bool SetNonBlocking(int fd)
{
    // The current flags are read first and kept, since F_SETFL replaces the whole set.
    const int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool SetReuseAddr(int fd)
{
    const int one = 1;
    return setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0;
}

}  // namespace

int OsSocketOpen(bool stream)
{
    const int fd = ::socket(AF_INET, (stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (!SetNonBlocking(fd) || !SetReuseAddr(fd)) {
        // close may overwrite errno, so the cause of the failure is saved across it.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

int OsSocketClose(int fd)
{
    return ::close(fd);
}

int OsSocketBind(int fd, u32 address, u16 port)
{
    const sockaddr_in sa = MakeSockaddr(address, port);
    // A datagram socket that asks for any port must get one of its own: with the address reuse
    // every socket carries, Linux may hand two such sockets the same ephemeral port, and one of
    // them then receives the other's datagrams. So it binds without the reuse and takes it back
    // afterwards (a later socket may still bind the port it got once it is closed or closing).
    int type = 0;
    socklen_t length = sizeof type;
    // A fixed port, a stream socket or a failed type query takes the plain bind.
    if (port != 0 || getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_DGRAM)
        return ::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    const int zero = 0;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &zero, sizeof zero);
    const int result = ::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    // Turning the reuse back on may change errno, and the caller must see the one from bind. The
    // reuse returns whether or not bind succeeded.
    const int saved = errno;
    SetReuseAddr(fd);
    errno = saved;
    return result;
}

int OsSocketJoinMulticast(int fd, u32 group)
{
    ip_mreq request{};
    request.imr_multiaddr.s_addr = group;
    request.imr_interface.s_addr = htonl(INADDR_ANY);
    return setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request);
}

int OsSocketListen(int fd, int backlog)
{
    return ::listen(fd, backlog);
}

int OsSocketAccept(int fd)
{
    // Linux does not pass the listener's non-blocking flag on to accepted sockets, so both flags
    // are requested here, in the same call that creates the descriptor.
    const int s = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (s >= 0)
        SetReuseAddr(s);
    return s;
}

int OsSocketConnect(int fd, u32 address, u16 port)
{
    const sockaddr_in sa = MakeSockaddr(address, port);
    int ret;
    do {
        // On a non-blocking stream socket the usual result is -1 with EINPROGRESS, which is
        // returned as it is. The caller then waits for OsPollOut and reads the outcome with
        // OsSocketPendingError.
        ret = ::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    } while (ret != 0 && errno == EINTR);
    return ret;
}

int OsSocketName(int fd, bool peer, u32* address, u16* port)
{
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    const int ret = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &length)
                         : ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length);
    // On failure neither output is written. Either pointer may be null when the caller wants only
    // the other value.
    if (ret != 0)
        return ret;
    if (address != nullptr)
        *address = sa.sin_addr.s_addr;
    if (port != nullptr)
        *port = sa.sin_port;
    return 0;
}

int OsSocketPendingError(int fd, int* error)
{
    // Reading SO_ERROR also clears it, so a second call does not report the same error again.
    socklen_t size = sizeof *error;
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, error, &size);
}

int OsSocketSetNoDelay(int fd, bool on)
{
    const int value = on ? 1 : 0;
    return setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value);
}

int OsSocketInputPending(int fd)
{
    int pending = 0;
    return ioctl(fd, FIONREAD, &pending) == 0 ? pending : -1;
}

s64 OsSocketSend(int fd, const void* data, u32 length)
{
    ssize_t n;
    do {
        // With MSG_NOSIGNAL a stream whose peer has gone gives EPIPE instead of a signal that
        // would end the process. The count may be less than length, and the caller sends the rest.
        n = ::send(fd, data, length, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
}

s64 OsSocketRecv(int fd, void* buffer, u32 size)
{
    ssize_t n;
    do {
        // On a stream, 0 for a non-zero size means the peer has finished sending; no data yet on a
        // non-blocking socket is -1 with EAGAIN.
        n = ::recv(fd, buffer, size, 0);
    } while (n < 0 && errno == EINTR);
    return n;
}

namespace {

// One sendmsg of count pieces (at most 64), to address when given, without SIGPIPE.
s64 SendGathered(int fd, const Iovec* pieces, int count, sockaddr_in* address)
{
    constexpr int MaxPieces = 64;
    // The check comes before the copy because v has room for exactly MaxPieces entries.
    if (count < 0 || count > MaxPieces) {
        errno = EINVAL;
        return -1;
    }
    iovec v[MaxPieces];
    for (int i = 0; i < count; ++i) {
        v[i].iov_base = pieces[i].data;
        v[i].iov_len = pieces[i].length;
    }
    msghdr message{};
    // Without an address the name stays null and the data goes to the connected peer.
    if (address != nullptr) {
        message.msg_name = address;
        message.msg_namelen = sizeof *address;
    }
    message.msg_iov = v;
    message.msg_iovlen = static_cast<size_t>(count);
    ssize_t n;
    do {
        n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
}

}  // namespace

s64 OsSocketSendPieces(int fd, const Iovec* pieces, int count)
{
    return SendGathered(fd, pieces, count, nullptr);
}

s64 OsSocketSendTo(int fd, const Iovec* pieces, int count, u32 address, u16 port)
{
    sockaddr_in sa = MakeSockaddr(address, port);
    return SendGathered(fd, pieces, count, &sa);
}

s64 OsSocketRecvFrom(int fd, void* buffer, u32 size, u32* address, u16* port)
{
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    ssize_t n;
    do {
        n = ::recvfrom(fd, buffer, size, 0, reinterpret_cast<sockaddr*>(&sa), &length);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return n;
    if (address != nullptr)
        *address = sa.sin_addr.s_addr;
    if (port != nullptr)
        *port = sa.sin_port;
    return n;
}

int OsSocketRecvBatch(int fd, OsDatagram* datagrams, int count)
{
    constexpr int MaxDatagrams = 64;
    // Zero is refused too, so a result of 0 never stands for an empty request.
    if (count <= 0 || count > MaxDatagrams) {
        errno = EINVAL;
        return -1;
    }
    mmsghdr messages[MaxDatagrams];
    iovec pieces[MaxDatagrams];
    sockaddr_in senders[MaxDatagrams];
    for (int i = 0; i < count; ++i) {
        pieces[i].iov_base = datagrams[i].data;
        pieces[i].iov_len = datagrams[i].size;
        senders[i] = sockaddr_in{};
        // Clearing the header leaves no control buffer and no stray flags for the kernel to read.
        messages[i] = mmsghdr{};
        messages[i].msg_hdr.msg_name = &senders[i];
        messages[i].msg_hdr.msg_namelen = sizeof senders[i];
        messages[i].msg_hdr.msg_iov = &pieces[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    int n;
    do {
        // MSG_DONTWAIT keeps the call from blocking even on a blocking socket; with nothing queued
        // it gives -1 and EAGAIN.
        n = ::recvmmsg(fd, messages, static_cast<unsigned>(count), MSG_DONTWAIT, nullptr);
    } while (n < 0 && errno == EINTR);
    // Only the first n entries are filled in; the rest keep their old length and sender. When n is
    // -1 the loop does not run.
    for (int i = 0; i < n; ++i) {
        datagrams[i].length = messages[i].msg_len;
        datagrams[i].address = senders[i].sin_addr.s_addr;
        datagrams[i].port = senders[i].sin_port;
    }
    return n;
}

int OsSocketSendBatch(int fd, OsOutDatagram* datagrams, int count)
{
    constexpr int MaxDatagrams = 64;
    constexpr int MaxPieces = 64;
    if (count <= 0 || count > MaxDatagrams) {
        errno = EINVAL;
        return -1;
    }
    int total = 0;
    for (int i = 0; i < count; ++i) {
        // All counts are checked before anything is sent, so a bad entry late in the batch does
        // not leave it half sent. The limit also keeps total at 64 * 64 = 4096 or less.
        if (datagrams[i].count < 0 || datagrams[i].count > MaxPieces) {
            errno = EINVAL;
            return -1;
        }
        total += datagrams[i].count;
    }
    mmsghdr messages[MaxDatagrams];
    sockaddr_in receivers[MaxDatagrams];
    iovec pieces[MaxDatagrams * 4];
    // Most datagrams are one or a few pieces; many pieces go to the heap.
    std::unique_ptr<iovec[]> more;
    iovec* v = pieces;
    // The stack array holds 256 pieces: 64 datagrams of 4 just fit, while 64 of 5 make 320 and use
    // the heap. The heap array lives until the function returns, past the send.
    if (total > MaxDatagrams * 4) {
        more.reset(new iovec[static_cast<size_t>(total)]);
        v = more.get();
    }
    // All pieces share one array, and at marks where the current datagram's run begins. Counts of
    // 2, 3 and 1 start at 0, 2 and 5.
    for (int i = 0, at = 0; i < count; ++i) {
        const OsOutDatagram& d = datagrams[i];
        for (int k = 0; k < d.count; ++k) {
            v[at + k].iov_base = d.pieces[k].data;
            v[at + k].iov_len = d.pieces[k].length;
        }
        receivers[i] = MakeSockaddr(d.address, d.port);
        messages[i] = mmsghdr{};
        messages[i].msg_hdr.msg_name = &receivers[i];
        messages[i].msg_hdr.msg_namelen = sizeof receivers[i];
        messages[i].msg_hdr.msg_iov = v + at;
        messages[i].msg_hdr.msg_iovlen = static_cast<size_t>(d.count);
        at += d.count;
    }
    int n;
    do {
        n = ::sendmmsg(fd, messages, static_cast<unsigned>(count), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    // Entries from n onwards keep their old sent value, so the caller must go by the returned
    // number.
    for (int i = 0; i < n; ++i)
        datagrams[i].sent = messages[i].msg_len;
    return n;
}

int OsHostName(char* name, int size)
{
    if (size <= 0)
        return -1;
    const int ret = gethostname(name, static_cast<size_t>(size));
    if (ret != 0)
        name[0] = 0;
    // gethostname need not terminate a name that it cuts short, so the last byte is always set.
    name[size - 1] = 0;
    return ret;
}

u32 OsLookUpIpv4(const char* name)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* list = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &list) != 0 || list == nullptr)
        return 0;
    u32 address = 0;
    for (addrinfo* a = list; a != nullptr && address == 0; a = a->ai_next)
        if (a->ai_family == AF_INET && a->ai_addr != nullptr)
            address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(list);
    return address;
}

u32 OsFirstInterfaceIpv4()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return 0;
    u32 address = 0;
    for (ifaddrs* i = list; i != nullptr && address == 0; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET)
            continue;
        const u32 a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
        if ((a & 0xFF) != 127)
            address = a;
    }
    freeifaddrs(list);
    return address;
}

int OsPoll(OsPollEntry* entries, int count, double seconds)
{
    // The negated test also catches NaN, which fails every comparison. NaN and negative values
    // become 0, an immediate check; positive infinity becomes 1e9 seconds.
    if (!(seconds >= 0.0) || std::isinf(seconds))
        seconds = seconds >= 0.0 ? 1e9 : 0.0;
    timespec timeout;
    timeout.tv_sec = static_cast<time_t>(seconds);
    // The fraction becomes nanoseconds: 1.5 gives 1 second and 500000000.
    timeout.tv_nsec = static_cast<long>((seconds - static_cast<double>(timeout.tv_sec)) * 1e9);
    // ppoll refuses a nanosecond field of a full second with EINVAL, so the value is capped just
    // below.
    if (timeout.tv_nsec >= 1000000000L)
        timeout.tv_nsec = 999999999L;
    return ppoll(reinterpret_cast<pollfd*>(entries), static_cast<nfds_t>(count), &timeout, nullptr);
}
