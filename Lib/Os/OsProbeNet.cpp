/*
 * Runs small network exchanges on non-blocking sockets and does its waiting in poll. An HTTP probe
 * or a UDP wait fixes one deadline on the monotonic clock, and each poll gets only the time left
 * until then, so partial transfers and interrupted calls do not stretch the limit. The HTTP probe
 * goes through parsing, resolving, connecting, sending and reading in that order, and the stage
 * that fails decides the result. The UDP functions share a plain descriptor that the caller owns
 * and hands back to OsUdpClose.
 */
#include "Os/OsProbeNet.h"

#include "Os/OsClock.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

struct ParsedUrl
{
    std::string host;
    u16 port = 80;
    std::string path = "/";
};

bool ParseHttpUrl(const char* url, ParsedUrl* out)
{
    if (!url || std::strncmp(url, "http://", 7) != 0) return false;
    const char* p = url + 7;
    const char* end = p + std::strcspn(p, ":/");
    out->host.assign(p, end);
    if (out->host.empty()) return false;
    if (*end == ':') {
        char* stop = nullptr;
        const unsigned long port = std::strtoul(end + 1, &stop, 10);
        // The port must have digits, lie in 1 to 65535 and be followed by the path or the end of
        // the text, so ":80x" is refused.
        if (stop == end + 1 || port == 0 || port > 65535 || (*stop != '/' && *stop != '\0')) return false;
        out->port = static_cast<u16>(port);
        end = stop;
    }
    if (*end == '/') out->path = end;
    // The path goes into the request line as it stands, where a space or line break would end it
    // early or start a new header.
    for (char c : out->path)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
    return true;
}

// Rounds up, so that a remainder under one millisecond does not become 0 and count as expired: 1
// ns left gives 1, and 1000001 ns gives 2.
int RemainingMs(u64 deadline)
{
    const u64 now = OsMonotonicNanoseconds();
    return now >= deadline ? 0 : static_cast<int>((deadline - now + 999999) / 1000000);
}

}  // namespace

bool OsResolveIpv4(const char* host, std::vector<u32>* addresses)
{
    addresses->clear();
    if (!host || !*host) return false;
    struct addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing the same address once for each type.
    hints.ai_socktype = SOCK_DGRAM;
    struct addrinfo* list = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &list) != 0) return false;
    for (struct addrinfo* a = list; a; a = a->ai_next) {
        const u32 address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
        bool seen = false;
        // A linear search drops repeats while keeping the order of the first appearances.
        for (u32 x : *addresses) seen = seen || x == address;
        if (!seen) addresses->push_back(address);
    }
    freeaddrinfo(list);
    return !addresses->empty();
}

std::string OsIpv4Text(u32 address)
{
    char text[INET_ADDRSTRLEN] = {};
    struct in_addr a;
    a.s_addr = address;
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

OsHttpProbeResult OsHttpProbe(const char* url, const char* agent, int timeoutMs, bool* connected)
{
    *connected = false;
    ParsedUrl parsed;
    if (!ParseHttpUrl(url, &parsed)) return OsHttpProbeResult::BadUrl;
    const u64 deadline = OsMonotonicNanoseconds() + static_cast<u64>(timeoutMs) * 1000000u;

    std::vector<u32> addresses;
    if (!OsResolveIpv4(parsed.host.c_str(), &addresses)) return OsHttpProbeResult::NoConnection;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return OsHttpProbeResult::NoConnection;
    // Closes the socket on each of the return paths below.
    struct Closer
    {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};

    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(parsed.port);
    sa.sin_addr.s_addr = addresses.front();
    // A non-blocking connect normally reports EINPROGRESS. The socket turns writable once the
    // attempt has ended, whether well or badly, and SO_ERROR then tells which.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        if (errno != EINPROGRESS) return OsHttpProbeResult::NoConnection;
        struct pollfd p = {fd, POLLOUT, 0};
        const int n = poll(&p, 1, RemainingMs(deadline));
        if (n == 0) return OsHttpProbeResult::TimedOut;
        int soError = 0;
        socklen_t len = sizeof soError;
        if (n < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0 || soError != 0)
            return OsHttpProbeResult::NoConnection;
    }
    *connected = true;

    const std::string request = "GET " + parsed.path + " HTTP/1.0\r\nHost: " + parsed.host +
                                "\r\nUser-Agent: " + (agent ? agent : "") +
                                "\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n";
    size_t sent = 0;
    while (sent < request.size()) {
        // MSG_NOSIGNAL turns a connection closed by the peer into an EPIPE error instead of a
        // SIGPIPE that could end the process.
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return OsHttpProbeResult::Failed;
        struct pollfd p = {fd, POLLOUT, 0};
        if (poll(&p, 1, RemainingMs(deadline)) == 0) return OsHttpProbeResult::TimedOut;
    }

    // The status line's start is enough: "HTTP/".
    char head[5];
    size_t got = 0;
    // TCP may deliver the first five bytes in several pieces, so reading goes on until the array
    // is full.
    while (got < sizeof head) {
        const ssize_t n = recv(fd, head + got, sizeof head - got, 0);
        if (n > 0) {
            got += static_cast<size_t>(n);
            continue;
        }
        // Zero means the peer closed its side before five bytes had come.
        if (n == 0) return OsHttpProbeResult::Failed;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return OsHttpProbeResult::Failed;
        struct pollfd p = {fd, POLLIN, 0};
        const int remaining = RemainingMs(deadline);
        if (remaining == 0 || poll(&p, 1, remaining) == 0) return OsHttpProbeResult::TimedOut;
    }
    return std::memcmp(head, "HTTP/", 5) == 0 ? OsHttpProbeResult::Answered : OsHttpProbeResult::Failed;
}

int OsUdpConnect(u32 address, u16 port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = address;
    // Connecting a UDP socket sends nothing; it fixes the peer, so that send and recv need no
    // address.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool OsUdpSend(int socket, const void* data, size_t size)
{
    return send(socket, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
}

OsUdpWaitResult OsUdpWaitDatagram(int socket, int timeoutMs)
{
    const u64 deadline = OsMonotonicNanoseconds() + static_cast<u64>(timeoutMs) * 1000000u;
    char buffer[1024];
    for (;;) {
        // Reading comes before waiting, so a datagram already queued is found even with a timeout
        // of 0.
        const ssize_t n = recv(socket, buffer, sizeof buffer, 0);
        // An empty datagram is legal in UDP, so a count of 0 is an arrival here and not a closed
        // connection.
        if (n >= 0) return OsUdpWaitResult::Datagram;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return OsUdpWaitResult::Error;
        const int remaining = RemainingMs(deadline);
        if (remaining == 0) return OsUdpWaitResult::TimedOut;
        struct pollfd p = {socket, POLLIN, 0};
        if (poll(&p, 1, remaining) == 0) return OsUdpWaitResult::TimedOut;
    }
}

void OsUdpClose(int socket)
{
    if (socket >= 0) close(socket);
}
