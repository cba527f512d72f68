// The vis client's vdu intake over loopback: signed vdus of about 1,000 bytes (eight state
// records of 110 bytes for eight objects) sent with sendto from another socket and taken through
// the socket stack, the simple router, the vis client (check, widen, walk) and the vis database
// into a host that drops them; beside an ENet host receiving unreliable packets of the same size
// from an ENet peer, an ENet host receiving the same eight records a datagram as ENet packets, and
// a raw recvmmsg loop. One iteration is a burst of 64 datagrams; the
// counter is datagrams per second.
#include "EventApi/PiInetStack.h"
#include "HostApi/PixDobDupSink.h"
#include "Inet/InetAddr.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbuf.h"
#include "Tvp/TvpDoidTable.h"
#include "Vis/PixVisClientRouter.h"
#include "Vis/PoxVisClient.h"
#include "Vis/PoxVisDb.h"
#include "Vis/TvpVdu.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

constexpr int Burst = 64;
constexpr int Items = 8;
constexpr int ItemBytes = 110;
// Used both to write the vdus and to adopt the session; the two must agree or the client's check
// would refuse the datagrams.
const u8 kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// End of the receiving path. The dup arrives with a reference to its payload that the host must
// release, or the blocks would pile up over the run.
struct DropHost final : PixDobDupSink
{
    long dups = 0;
    void receiveDup(DobDup dup) override
    {
        ++dups;
        dup.payload->release(TBUF_HERE);
    }
    void noteDaspDigest(u64, u32, u32, u64) override {}
    void setDupSource(PixDobDupSource*) override {}
    void resendDasps(u64, bool) override {}
};

// Binds to port 0, so the kernel picks a free one, and getsockname reads it back. The port is
// handed out in network byte order, as SendTo needs it.
int RawSocket(u16* port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *port = a.sin_port;
    // Asks for 4 MiB, since a whole burst of 64 datagrams is sent before anything is read and has
    // to wait in the kernel. The system's own limit may grant less.
    int size = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    return fd;
}

void SendTo(int fd, const std::vector<u8>& bytes, u16 netPort)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Copied without htons, so callers pass a port already in network byte order.
    to.sin_port = netPort;
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

// The vdus of one burst after the first: objects 256 to 263 bound once, then eight records each.
struct Vdus
{
    // Registers doids 1000 to 1007 in a sender-side table. For each it keeps the item word that
    // later records carry and the announcement that tells the receiver about the binding.
    Vdus()
    {
        TvpDoidTable table;
        std::vector<u8> bindings;
        for (int i = 0; i < Items; ++i) {
            PiTbufBlock* a = nullptr;
            const TvpDoidTableEntry* e = table.addDoid(1000 + i, &a);
            words.push_back(static_cast<u16>(e->tvpDoid | (e->parity ? TvpItemWordParityBit : 0)));
            // The bytes are copied out because the block is released on the next line.
            announcements.emplace_back(a->roData(), a->roData() + a->length());
            a->release(TBUF_HERE);
        }
    }
    // With bind set, the eight items are the announcements; otherwise they are state records
    // filled from round. Either way the call uses up one sequence number, so vdus must be sent in
    // the order they were made.
    std::vector<u8> make(bool bind, u32 round)
    {
        TvpVdu v(1420);
        for (int i = 0; i < Items; ++i) {
            const bool control = bind;
            std::vector<u8> data;
            if (control)
                data = announcements[static_cast<size_t>(i)];
            else {
                // The low byte of round fills the record, and the high byte then goes into the
                // second byte. Round 300 (0x012C) gives 20, 1, and then 44 in the remaining 108
                // bytes.
                data.assign(ItemBytes, static_cast<u8>(round));
                data[0] = 20;  // dasp code 20
                data[1] = static_cast<u8>(round >> 8);
            }
            PiTbufBlock* b = NewTbufBlockAnySize(static_cast<u32>(data.size()), TBUF_HERE);
            std::memcpy(b->rwData(), data.data(), data.size());
            // The length is set explicitly, as the block is requested by capacity and the item
            // must cover just the copied bytes.
            b->setLength(static_cast<u32>(data.size()));
            TvpVduItem it;
            // An announcement goes out under the table's reserved word, since the receiver can't
            // know the object's own word yet.
            it.itemWord = control ? TvpDoidTableAssign : words[static_cast<size_t>(i)];
            it.data = b;
            it.length = static_cast<u32>(data.size());
            it.holdsData = true;
            v.addItem(it);
        }
        PoTbuf* t = v.write(static_cast<u16>(seq), 0, kKey, 16);
        // Steps through the protocol's own function, which deals with the wrap at the end of the
        // range; a plain increment would run past it.
        seq = TvpSeqAdvance(seq, 1);
        // Flattened into one vector, because sendto wants contiguous bytes and the buffer chain is
        // deleted here.
        std::vector<u8> out(t->length());
        t->copyData(0, out.data(), t->length());
        t->deleteMe(TBUF_HERE);
        return out;
    }
    std::vector<u16> words;
    std::vector<std::vector<u8>> announcements;
    u32 seq = 256;
};

// Wires the path from its end backwards: host into database, database sink into client, client
// into router. Only then does the router start, so nothing arrives before it has somewhere to go.
void BM_VisClientIntake(benchmark::State& state)
{
    PiInetStack* stack = PlatformDefaultInetStack();
    u16 senderPort = 0;
    const int sender = RawSocket(&senderPort);
    DropHost host;
    PoxVisDb* db = NewVisDb();
    db->setUser(&host);
    PoxVisClient* client = NewVisClient();
    client->setName(u"bench");
    client->setDupSink(db->dupSink());
    client->setLoginDoid(5000);
    PixVisClientRouter* router = NewSimpleVisClientRouter(stack);
    client->setVisClientRouter(router);
    router->start(client->routerUser());
    // Gives the client a session directly, without a login exchange. The address is that of the
    // sending socket, so its datagrams match the session.
    client->adoptSession(MakeHostAddr(InetAddrLoopback, senderPort), 1, kKey);
    const u16 port = router->localPort();
    Vdus vdus;
    // Bind the objects first.
    SendTo(sender, vdus.make(true, 0), port);
    // The records refer to objects by words that the client knows only from this vdu, so it must
    // be accepted before the stream starts. The wait gives up after 100 polls of 10 ms, about a
    // second.
    for (int i = 0; i < 100 && client->connectionStats().accepted < 1; ++i)
        stack->poll(0.01);
    // Pre-built vdus over one whole turn of the sequence numbers, so that the stream continues
    // across the wrap for ever; each record differs from the one before so that the database
    // keeps it.
    std::vector<std::vector<u8>> ring;
    // One vdu for each sequence number in the range. After the last entry the index returns to the
    // first, and the number again moves on by one, so a replayed vdu doesn't look like a stale
    // one.
    for (u32 r = 1; r <= TvpVduSeqHighest - TvpVduSeqLowest + 1; ++r)
        ring.push_back(vdus.make(false, r));
    size_t next = 0;
    long datagrams = 0;
    for (auto _ : state) {
        // The target is read before sending, so it stands for this burst alone.
        const u32 target = client->connectionStats().accepted + Burst;
        for (int i = 0; i < Burst; ++i)
            SendTo(sender, ring[next++ % ring.size()], port);
        // Polls until the client has accepted the whole burst, not merely until the socket is
        // empty. The limit on spins ends the wait if a datagram is lost.
        for (int spin = 0; spin < 100000 && client->connectionStats().accepted < target; ++spin)
            stack->poll(0.001);
        datagrams += Burst;
    }
    state.counters["datagrams/s"] = benchmark::Counter(static_cast<double>(datagrams), benchmark::Counter::kIsRate);
    state.counters["dups"] = static_cast<double>(host.dups);
    // Traffic stops first, then the client goes, and the database after it, because the client
    // holds the database's sink.
    router->stop();
    client->deleteMe();
    db->deleteMe();
    close(sender);
    stack->poll();
}

void BM_EnetUnreliable(benchmark::State& state)
{
    enet_initialize();
    ENetAddress address{};
    address.host = htonl(INADDR_LOOPBACK);
    // Port 0 again lets the system choose. ENet keeps the port in host byte order but the host
    // address in network order, hence htonl above and no conversion of bound.port below.
    address.port = 0;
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
    // Both ends live in this one thread, so the handshake advances only if they are serviced in
    // turn. With 5 ms waits, 200 rounds last two seconds at most.
    for (int i = 0; i < 200 && !connected; ++i) {
        enet_host_service(client, &event, 5);
        connected = event.type == ENET_EVENT_TYPE_CONNECT;
        enet_host_service(server, &event, 5);
    }
    std::vector<u8> payload(1000, 7);
    long received = 0;
    for (auto _ : state) {
        for (int i = 0; i < Burst; ++i) {
            // Unsequenced packets are neither resent nor put in order, which is closest to a plain
            // datagram. Once sent, the packet belongs to ENet.
            ENetPacket* p = enet_packet_create(payload.data(), payload.size(), ENET_PACKET_FLAG_UNSEQUENCED);
            enet_peer_send(peer, 0, p);
            // Flushing after each packet keeps it in a datagram of its own.
            enet_host_flush(client);
        }
        int got = 0;
        for (int spin = 0; spin < 100000 && got < Burst; ++spin) {
            while (enet_host_service(server, &event, got < Burst ? 1 : 0) > 0) {
                // Other events, such as a late connect, are passed over without being counted. A
                // received packet belongs to the caller and must be destroyed.
                if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                    ++got;
                    enet_packet_destroy(event.packet);
                }
                if (got >= Burst)
                    break;
            }
        }
        // Adds what really arrived, since unreliable packets may be lost and the wait above is
        // bounded.
        received += got;
    }
    state.counters["datagrams/s"] = benchmark::Counter(static_cast<double>(received), benchmark::Counter::kIsRate);
    enet_peer_reset(peer);
    enet_host_destroy(client);
    enet_host_destroy(server);
    enet_deinitialize();
}

// The same records as the vdus: each datagram eight unsequenced ENet packets of 110 bytes (one
// flush per datagram, so ENet frames the eight into one), received and handed out one packet
// each. The counter is datagrams (eight packets) per second.
void BM_EnetRecords(benchmark::State& state)
{
    enet_initialize();
    ENetAddress address{};
    address.host = htonl(INADDR_LOOPBACK);
    address.port = 0;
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
    std::vector<u8> record(ItemBytes, 7);
    long received = 0;
    // Taken after the handshake, so its datagrams stay out of the "sent datagrams" counter, which
    // shows whether eight records really shared one datagram.
    const u32 sentBefore = client->totalSentPackets;
    for (auto _ : state) {
        for (int i = 0; i < Burst; ++i) {
            for (int k = 0; k < Items; ++k) {
                ENetPacket* p = enet_packet_create(record.data(), record.size(), ENET_PACKET_FLAG_UNSEQUENCED);
                enet_peer_send(peer, 0, p);
            }
            // Outside the inner loop on purpose: the eight records, 880 bytes in all, are queued
            // first and then leave together.
            enet_host_flush(client);
        }
        int got = 0;
        // Waits for packets, not datagrams: 64 * 8 = 512 per burst.
        for (int spin = 0; spin < 100000 && got < Burst * Items; ++spin) {
            while (enet_host_service(server, &event, got < Burst * Items ? 1 : 0) > 0) {
                if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                    ++got;
                    enet_packet_destroy(event.packet);
                }
                if (got >= Burst * Items)
                    break;
            }
        }
        received += got;
    }
    // Divided by Items to get back to datagrams, so 512 packets count as 64 and the figure
    // compares with the other benchmarks.
    state.counters["datagrams/s"] =
        benchmark::Counter(static_cast<double>(received) / Items, benchmark::Counter::kIsRate);
    state.counters["sent datagrams"] = static_cast<double>(client->totalSentPackets - sentBefore);
    enet_peer_reset(peer);
    enet_host_destroy(client);
    enet_host_destroy(server);
    enet_deinitialize();
}

// The floor for the others: the same burst through the kernel with no protocol work on top.
void BM_RawRecvmmsg(benchmark::State& state)
{
    u16 senderPort = 0, port = 0;
    const int sender = RawSocket(&senderPort);
    const int receiver = RawSocket(&port);
    std::vector<u8> payload(1000, 7);
    std::vector<std::vector<u8>> buffers(Burst, std::vector<u8>(1500));
    std::vector<iovec> iov(Burst);
    std::vector<mmsghdr> msgs(Burst);
    long received = 0;
    for (auto _ : state) {
        for (int i = 0; i < Burst; ++i)
            SendTo(sender, payload, port);
        int got = 0;
        while (got < Burst) {
            // The headers are rebuilt before each call because recvmmsg writes its results, such
            // as lengths and flags, into them.
            for (int i = 0; i < Burst; ++i) {
                iov[static_cast<size_t>(i)] = {buffers[static_cast<size_t>(i)].data(), 1500};
                msgs[static_cast<size_t>(i)] = {};
                msgs[static_cast<size_t>(i)].msg_hdr.msg_iov = &iov[static_cast<size_t>(i)];
                msgs[static_cast<size_t>(i)].msg_hdr.msg_iovlen = 1;
            }
            // Blocks for the first datagram, then takes only what is already there. If 40 came,
            // the next call asks for 24. The loop ends only with the full burst, so it depends on
            // the receive buffer holding all of it.
            const int n = recvmmsg(receiver, msgs.data(), static_cast<unsigned>(Burst - got), MSG_WAITFORONE, nullptr);
            if (n > 0)
                got += n;
        }
        received += got;
    }
    state.counters["datagrams/s"] = benchmark::Counter(static_cast<double>(received), benchmark::Counter::kIsRate);
    close(sender);
    close(receiver);
}

// Wall time also counts the waits in poll and in the kernel, and the per-second counters are then
// divided by it.
BENCHMARK(BM_VisClientIntake)->UseRealTime();
BENCHMARK(BM_EnetUnreliable)->UseRealTime();
BENCHMARK(BM_EnetRecords)->UseRealTime();
BENCHMARK(BM_RawRecvmmsg)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
