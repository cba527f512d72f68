// A replication session packing and sending vdus on loopback: 1,000 visible objects each get a new
// 12-byte state record, and the session packs them into signed vdus and sends each tick's vdus with
// one sendmmsg to a socket that drains them; the client's acknowledgement of each round comes back.
// Beside an ENet host sending unreliable packets of up to the same size to an ENet peer that drains them. The
// counter is datagrams per second.
#include "Dob/DobDasp.h"
#include "Http/PixLoginServiceSessionKeyDirectory.h"
#include "Inet/InetAddr.h"
#include "Inet/InetUdpSocket.h"
#include "Os/OsSocket.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbuf.h"
#include "Tvp/TvpDasp.h"
#include "VirtualQueue.h"
#include "Vis/PoxVis.h"
#include "Vis/TvpVdu.h"
#include "ZamtaCore/StringId.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int Objects = 1000;
constexpr int RecordBytes = 12;
const u8 kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

struct Keys final : PixLoginServiceSessionKeyDirectory
{
    int sessionKeyAndNumber(u64, u8* key, int, u32* number) override
    {
        std::memcpy(key, kKey, 16);
        *number = 1;
        return 0;
    }
    void onSessionKeyFailure(u64, u32) override {}
};

int Socket(u16* netPort)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *netPort = a.sin_port;
    int size = 8 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    return fd;
}

// Sends with sendto and notes each vdu's sequence number and size.
struct RawSender final : PiInetUdpSocket
{
    int fd = -1;
    std::vector<u16> seqs;
    std::vector<size_t> sizes;
    Name name() override { return Name(u"RawSender"); }
    void sendDatagram(PoTbuf* tbuf, u32 address, u16 port) override
    {
        u8 bytes[1500];
        const u32 n = tbuf->copyData(0, bytes, sizeof bytes);
        tbuf->deleteMe(TBUF_HERE);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = address;
        to.sin_port = port;
        sendto(fd, bytes, n, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        seqs.push_back(static_cast<u16>(bytes[0] << 8 | bytes[1]));
        sizes.push_back(n);
    }
    // A tick's vdus with one sendmmsg, as the socket stack sends them.
    void sendDatagrams(PoTbuf* const* tbufs, int count, u32 address, u16 port) override
    {
        constexpr int Batch = 8;
        Iovec pieces[Batch][50];
        OsOutDatagram out[Batch];
        for (int from = 0; from < count; from += Batch) {
            const int n = std::min(Batch, count - from);
            for (int i = 0; i < n; ++i) {
                PoTbuf* t = tbufs[from + i];
                u8 head[2];
                t->copyData(0, head, 2);
                seqs.push_back(static_cast<u16>(head[0] << 8 | head[1]));
                sizes.push_back(t->length());
                out[i] = {pieces[i], t->getIovec(0, pieces[i], 50, false), address, port, 0};
            }
            OsSocketSendBatch(fd, out, n);
            for (int i = 0; i < n; ++i)
                tbufs[from + i]->deleteMe(TBUF_HERE);
        }
    }
};

int Drain(int fd)
{
    u8 buffer[1500];
    int n = 0;
    while (recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0)
        ++n;
    return n;
}

PiTbufBlock* Block(const u8* bytes, u32 n)
{
    PiTbufBlock* b = NewTbufBlockAnySize(n, TBUF_HERE);
    std::memcpy(b->rwData(), bytes, n);
    b->setLength(n);
    return b;
}

void Dasp(PoxVis* vis, u64 doid, u32 code, const u8* bytes, u32 n)
{
    DobDup d;
    d.doid = doid;
    d.dupType = 1;
    d.recordCode = code;
    d.distType = 0;
    d.payload = Block(bytes, n);
    vis->dupSink()->receiveDup(d);
}

// The mean vdu size of the session's rounds, for the peer.
size_t sMeanVdu = 1000;

void BM_VisSessionSend(benchmark::State& state)
{
    VirtualQueue vq;
    u16 clientPort = 0, hostPort = 0;
    const int client = Socket(&clientPort);
    RawSender sender;
    sender.fd = Socket(&hostPort);
    Keys keys;
    PoxVis* vis = NewVis();
    vis->setName(u"bench");
    vis->setEventQueue(vq.queue());
    vis->setSender(&sender);
    vis->setSessionKeyDirectory(&keys);
    vis->setPilot(5000, false);
    const u64 clientAddr = MakeHostAddr(InetAddrLoopback, clientPort);
    vis->setClientAddr(clientAddr);
    vis->setRunState(3);
    DobStandardDasp r{};
    r.code = 0;
    r.dStatic.clide = StringIdToStringIdLeaky(GetStringId(u"Chair"));
    r.dStatic.visible = 1;
    r.dStatic.visClass = 2;
    u8 buffer[128];
    const unsigned staticBytes = DobStandardDaspMarshal(r, buffer, sizeof buffer);
    for (int i = 0; i < Objects; ++i)
        Dasp(vis, 1000 + static_cast<u64>(i), 0, buffer, staticBytes);
    u8 record[RecordBytes];
    u32 round = 0;
    long sent = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        ++round;
        std::memset(record, static_cast<int>(round), sizeof record);
        record[0] = 20;
        for (int i = 0; i < Objects; ++i)
            Dasp(vis, 1000 + static_cast<u64>(i), 20, record, sizeof record);
        sender.seqs.clear();
        sender.sizes.clear();
        // A few ticks drain the bucket and send everything queued.
        for (int i = 0; i < 3; ++i)
            vq.advance(1.0 / 30 + 1e-6);
        Drain(client);
        sent += static_cast<long>(sender.seqs.size());
        for (size_t n : sender.sizes)
            bytes += n;
        // The client acknowledges the round's vdus in runs.
        TvpVduAck ack{};
        ack.opcode = 1;
        ack.viewWeight = 1.0;
        ack.bandwidthLimit = 20000;
        for (size_t i = 0; i < sender.seqs.size() && ack.ackCount < 100;) {
            const u16 first = sender.seqs[i];
            u32 count = 1;
            while (i + count < sender.seqs.size() && count < 255 &&
                   sender.seqs[i + count] == TvpSeqAdvance(first, count))
                ++count;
            ack.ackArray[ack.ackCount++] = {first, count};
            i += count;
        }
        u8 datagram[1024];
        const u32 n = TvpWriteAckDatagram(ack, datagram, sizeof datagram, kKey, 16);
        PoTbuf* t = NewTbuf();
        t->addTail(Block(datagram, n));
        vis->doUdpDatagram(t, HostAddrInetAddr(clientAddr), HostAddrNetPort(clientAddr));
    }
    if (sent > 0)
        sMeanVdu = bytes / static_cast<size_t>(sent);
    state.counters["datagrams/s"] = benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kIsRate);
    state.counters["bytes/vdu"] = static_cast<double>(sMeanVdu);
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * Objects, benchmark::Counter::kIsRate);
    vis->deleteMe();
    close(client);
    close(sender.fd);
}

void BM_EnetUnreliableSend(benchmark::State& state)
{
    enet_initialize();
    ENetAddress address{};
    address.host = htonl(INADDR_LOOPBACK);
    ENetHost* server = enet_host_create(&address, 4, 1, 0, 0);
    ENetAddress bound{};
    enet_socket_get_address(server->socket, &bound);
    ENetHost* client = enet_host_create(nullptr, 1, 1, 0, 0);
    ENetAddress to{};
    to.host = htonl(INADDR_LOOPBACK);
    to.port = bound.port;
    ENetPeer* peer = enet_host_connect(client, &to, 1, 0);
    ENetEvent event;
    bool connected = false;
    for (int i = 0; i < 200 && !connected; ++i) {
        enet_host_service(client, &event, 5);
        connected = event.type == ENET_EVENT_TYPE_CONNECT;
        enet_host_service(server, &event, 5);
    }
    // As many datagrams per round as the session sends, of its mean size.
    const int perRound = Objects * (RecordBytes + 3) / static_cast<int>(std::min<size_t>(sMeanVdu, 1000)) + 1;
    // ENet fragments packets above its 1,400-byte datagrams (and then waits for acknowledgements),
    // so the peer's packets stop at 1,000 bytes: it sends more, smaller datagrams than the session.
    std::vector<u8> payload(std::min<size_t>(sMeanVdu, 1000), 7);
    long sent = 0;
    for (auto _ : state) {
        for (int i = 0; i < perRound; ++i) {
            ENetPacket* p = enet_packet_create(payload.data(), payload.size(), ENET_PACKET_FLAG_UNSEQUENCED);
            enet_peer_send(peer, 0, p);
            enet_host_flush(client);
        }
        sent += perRound;
        // The peer drains them, as the session's client socket does.
        int got = 0;
        for (int spin = 0; spin < 100000 && got < perRound; ++spin) {
            while (enet_host_service(server, &event, got < perRound ? 1 : 0) > 0) {
                if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                    ++got;
                    enet_packet_destroy(event.packet);
                }
                if (got >= perRound)
                    break;
            }
        }
    }
    state.counters["datagrams/s"] = benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kIsRate);
    enet_peer_reset(peer);
    enet_host_destroy(client);
    enet_host_destroy(server);
    enet_deinitialize();
}

// The same work as the session's round: each of the 1,000 records (its 3-byte item head and 12
// bytes) an unsequenced ENet packet of its own, which ENet frames into datagrams of up to its
// 1,400-byte size when the host flushes, once for each of the session's three ticks; the peer
// drains the 1,000 packets. The counter is ENet's own count of the datagrams it sent.
void BM_EnetRecordsSend(benchmark::State& state)
{
    enet_initialize();
    ENetAddress address{};
    address.host = htonl(INADDR_LOOPBACK);
    ENetHost* server = enet_host_create(&address, 4, 1, 0, 0);
    ENetAddress bound{};
    enet_socket_get_address(server->socket, &bound);
    ENetHost* client = enet_host_create(nullptr, 1, 1, 0, 0);
    ENetAddress to{};
    to.host = htonl(INADDR_LOOPBACK);
    to.port = bound.port;
    ENetPeer* peer = enet_host_connect(client, &to, 1, 0);
    ENetEvent event;
    bool connected = false;
    for (int i = 0; i < 200 && !connected; ++i) {
        enet_host_service(client, &event, 5);
        connected = event.type == ENET_EVENT_TYPE_CONNECT;
        enet_host_service(server, &event, 5);
    }
    u8 record[RecordBytes + 3];
    u32 round = 0;
    const u32 sentBefore = client->totalSentPackets;
    for (auto _ : state) {
        ++round;
        std::memset(record, static_cast<int>(round), sizeof record);
        for (int tick = 0; tick < 3; ++tick) {
            const int from = Objects * tick / 3, until = Objects * (tick + 1) / 3;
            for (int i = from; i < until; ++i) {
                record[0] = static_cast<u8>(i >> 8);
                record[1] = static_cast<u8>(i);
                ENetPacket* p = enet_packet_create(record, sizeof record, ENET_PACKET_FLAG_UNSEQUENCED);
                enet_peer_send(peer, 0, p);
            }
            enet_host_flush(client);
        }
        int got = 0;
        for (int spin = 0; spin < 100000 && got < Objects; ++spin) {
            while (enet_host_service(server, &event, got < Objects ? 1 : 0) > 0) {
                if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                    ++got;
                    enet_packet_destroy(event.packet);
                }
                if (got >= Objects)
                    break;
            }
        }
    }
    state.counters["datagrams/s"] =
        benchmark::Counter(static_cast<double>(client->totalSentPackets - sentBefore), benchmark::Counter::kIsRate);
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * Objects, benchmark::Counter::kIsRate);
    enet_peer_reset(peer);
    enet_host_destroy(client);
    enet_host_destroy(server);
    enet_deinitialize();
}

BENCHMARK(BM_VisSessionSend)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnetUnreliableSend)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnetRecordsSend)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
