#include "Os/OsTcpPeer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// NLMSG_OK without its signed-unsigned comparison: a whole header, and a length within what is left.
bool NetlinkMessageFits(const nlmsghdr* h, int left)
{
    return left >= static_cast<int>(sizeof(nlmsghdr)) && h->nlmsg_len >= sizeof(nlmsghdr) &&
           h->nlmsg_len <= static_cast<unsigned>(left);
}

// 1 found, 0 not found, -1 netlink unavailable.
int NetlinkPeerUid(u32 localAddr, u16 localPort, u32 remoteAddr, u16 remotePort, u32* uid)
{
    const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return -1;
    timeval timeout{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

    struct
    {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.header.nlmsg_seq = 1;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    // The peer's socket: its source is the far end of our connection.
    message.request.id.idiag_sport = remotePort;
    message.request.id.idiag_dport = localPort;
    message.request.id.idiag_src[0] = remoteAddr;
    message.request.id.idiag_dst[0] = localAddr;
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
        close(fd);
        return -1;
    }
    alignas(nlmsghdr) char buffer[8192];
    int result = 0;
    for (int rounds = 0; rounds < 8; ++rounds) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            result = -1;
            break;
        }
        bool done = false;
        int left = static_cast<int>(n);
        for (nlmsghdr* h = reinterpret_cast<nlmsghdr*>(buffer); NetlinkMessageFits(h, left); h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_type == NLMSG_DONE) {
                done = true;
                break;
            }
            if (h->nlmsg_type == NLMSG_ERROR) {
                const nlmsgerr* error = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
                // ENOENT: the kernel has no such socket; anything else: netlink cannot answer.
                result = h->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr)) && error->error == -ENOENT ? 0 : -1;
                done = true;
                break;
            }
            if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY && h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                const inet_diag_msg* m = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
                if (m->id.idiag_sport == remotePort && m->id.idiag_dport == localPort &&
                    m->id.idiag_src[0] == remoteAddr && m->id.idiag_dst[0] == localAddr) {
                    *uid = m->idiag_uid;
                    result = 1;
                }
                // One exact lookup answers with one message and no terminator.
                done = true;
                break;
            }
        }
        if (done)
            break;
    }
    close(fd);
    return result;
}

bool ReadWhole(const char* name, std::string* out)
{
    FILE* f = std::fopen(name, "re");
    if (!f)
        return false;
    char buffer[16384];
    size_t n;
    // The table is bounded: a machine with a huge one is read up to 64 MiB.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && out->size() < (64u << 20))
        out->append(buffer, n);
    std::fclose(f);
    return true;
}

}  // namespace

bool OsTcpPeerUidFromTable(const std::string& table, u32 localAddr, u16 localPort, u32 remoteAddr, u16 remotePort,
                           u32* uid)
{
    // Lines: "sl local_address rem_address st tx:rx tr:when retrnsmt uid ...", addresses as the
    // 32-bit value in hexadecimal (the bytes of network order read on this machine) and the port
    // in host order.
    const auto hostPort = [](u16 net) { return static_cast<unsigned>((net >> 8) | ((net & 0xFF) << 8)); };
    size_t at = table.find('\n');
    while (at != std::string::npos && at + 1 < table.size()) {
        const size_t end = table.find('\n', at + 1);
        const std::string line = table.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        at = end;
        unsigned sl, srcAddr, srcPort, dstAddr, dstPort, state, txq, rxq, timer, when, retr, owner;
        if (std::sscanf(line.c_str(), " %u: %8X:%4X %8X:%4X %2X %8X:%8X %2X:%8X %8X %u", &sl, &srcAddr, &srcPort,
                        &dstAddr, &dstPort, &state, &txq, &rxq, &timer, &when, &retr, &owner) != 12)
            continue;
        if (srcAddr == remoteAddr && srcPort == hostPort(remotePort) && dstAddr == localAddr &&
            dstPort == hostPort(localPort)) {
            *uid = owner;
            return true;
        }
    }
    return false;
}

bool OsTcpPeerUid(u32 localAddr, u16 localPort, u32 remoteAddr, u16 remotePort, u32* uid)
{
    const int found = NetlinkPeerUid(localAddr, localPort, remoteAddr, remotePort, uid);
    if (found >= 0)
        return found == 1;
    std::string table;
    if (!ReadWhole("/proc/net/tcp", &table))
        return false;
    return OsTcpPeerUidFromTable(table, localAddr, localPort, remoteAddr, remotePort, uid);
}

u32 OsEffectiveUid()
{
    return static_cast<u32>(geteuid());
}

std::string OsUserRuntimeDir()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
        return runtime;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        return config;
    const char* home = std::getenv("HOME");
    return std::string(home && home[0] == '/' ? home : "/tmp") + "/.config";
}

bool OsWritePrivateFile(const std::string& folder, const std::string& name, const std::string& bytes)
{
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return false;
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 0077) != 0)
        return false;
    const std::string path = folder + "/" + name;
    unlink(path.c_str());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    fchmod(fd, 0600);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            close(fd);
            unlink(path.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return close(fd) == 0;
}

int OsProcessId()
{
    return static_cast<int>(getpid());
}
