// TLS bulk transfer on loopback: 16 KiB writes from a client endpoint to a server endpoint over a
// TCP connection of the socket stack (OpenSSL on memory buffers, TLS 1.3 with AES-GCM), beside the
// same OpenSSL driven directly with socket BIOs over a TCP loopback connection (the same transport
// as ours) and over a socketpair. Figures: MB/s, and CPU milliseconds per MB of the whole process
// (both ends run in it).
#include "Http/test/HttpPeers.h"
#include "SslManager/test/SslTestSupport.h"

#include "CountingTbufSink.h"

#include <benchmark/benchmark.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Sends 64 MiB per iteration through a TLS connection and reports throughput and processor cost,
// once through the socket stack's endpoints and once through OpenSSL alone. Both ends live in this
// process, so each loop alternates between feeding the client and letting the server receive.
// Connections are set up before the timed loop, and each iteration takes its own wall and
// processor readings for Report. The test certificates are made once and shared.
constexpr size_t WriteSize = 16384;
// 67,108,864 bytes, exactly 4,096 writes of WriteSize, so a transfer ends on a write boundary.
constexpr size_t TransferBytes = 64u << 20;

// User plus system time of all threads of the process since it started; callers subtract two
// readings. 1.5 s user and 0.25 s system give 1.75.
double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Made on first use and kept until exit. Callers test ok before they use the paths.
TestCertificates& Certificates()
{
    static TestCertificates* certs = [] {
        auto* c = new TestCertificates;
        c->make();
        return c;
    }();
    return *certs;
}

// A megabyte is a million bytes here, so a transfer is 67.1 MB: 0.05 s of wall time gives about
// 1,342 MB/s, and 0.1 s of processor time about 1.49 ms per MB. Assigning a counter replaces its
// value, so the last iteration's figures are the ones shown.
void Report(benchmark::State& state, size_t bytes, double wall, double cpu)
{
    const double mb = static_cast<double>(bytes) / 1e6;
    state.counters["MB/s"] = mb / wall;
    state.counters["cpu_ms_per_MB"] = cpu * 1000.0 / mb;
}

void BM_SslConnEndpoint(benchmark::State& state)
{
    if (!Certificates().ok) {
        state.SkipWithError("test certificates could not be made");
        return;
    }
    PoBsdlikeInetStack* owner = NewBsdlikeInetStack();
    PiInetStack* stack = owner->inetStack();
    SslManager* manager = NewSslManager();
    manager->setCertificateFile(Wide(Certificates().path("server.crt")).c_str());
    manager->setPrivateKeyFile(Wide(Certificates().path("server.key")).c_str());
    manager->setCaFile(Wide(Certificates().path("ca.crt")).c_str());
    manager->setRunMode(RunModeOperating);
    // The port is taken from the low 16 bits of the result, then used unchanged for both accepting
    // and connecting.
    const u16 netPort = static_cast<u16>(stack->listen(InetAddrLoopback, 0, 4) & 0xFFFF);
    InetTcpSocket* serverSocket = stack->newTcpSocket();
    PixSslConnEndpoint* server = manager->sslManager()->newSslServerConnEndpoint(serverSocket->inetSocket());
    CountingSink received;
    StateLog serverStates, clientStates;
    // Sink and users are attached before either end is opened, so that no state change or data
    // comes too early for them.
    server->connection()->setReceiveSink(&received);
    server->connection()->setUser(&serverStates);
    serverSocket->acceptOnPort(netPort);
    server->connection()->setOpen(true);
    InetTcpSocket* clientSocket = stack->newTcpSocket();
    clientSocket->setRemoteAddr(InetAddrLoopback);
    clientSocket->setRemotePort(netPort);
    PixSslConnEndpoint* client = manager->sslManager()->newSslClientConnEndpoint(clientSocket->inetSocket(), u"localhost");
    client->connection()->setUser(&clientStates);
    client->connection()->setOpen(true);
    // Polling moves both handshakes forward; the bound of 2,000 turns keeps a failed one from
    // hanging the run.
    for (int i = 0; i < 2000 && (clientStates.last() != SslConnStateOpen || serverStates.last() != SslConnStateOpen); ++i)
        stack->poll(0.005);
    if (clientStates.last() != SslConnStateOpen) {
        state.SkipWithError("no TLS connection");
        return;
    }
    const std::string block(WriteSize, 'x');
    for (auto _ : state) {
        // The sink's count runs on across iterations, so progress is measured from here.
        const size_t start = received.bytes;
        const double cpu0 = CpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        size_t sent = 0;
        while (received.bytes - start < TransferBytes) {
            // Keep a few writes in flight.
            while (sent < TransferBytes && sent - (received.bytes - start) < 8 * WriteSize) {
                // Feeding stops once 131,072 bytes (8 writes) are under way. With 131,071
                // outstanding one more write still fits the test, so the peak stays below nine
                // writes.
                HttpFeedSink(client->connection()->tbufSink(), HttpChainFromBytes(block.data(), block.size()));
                sent += WriteSize;
            }
            // Moves data on between the ends; the inner loop can feed again once the received
            // count has grown.
            stack->poll(0.0);
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        Report(state, TransferBytes, wall, CpuSeconds() - cpu0);
    }
    // Taken down from the outside in: endpoints, their sockets, the manager, and last the stack
    // that made the sockets.
    client->close();
    server->close();
    clientSocket->deleteMe();
    serverSocket->deleteMe();
    manager->deleteMe();
    owner->deleteMe();
}

// A connected pair of TCP sockets on 127.0.0.1; false if the system refuses one.
bool TcpLoopbackPair(int fds[2])
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    // The port stays zero, so the system picks a free one; getsockname then puts it into addr for
    // the connect below.
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        if (listener >= 0)
            close(listener);
        return false;
    }
    fds[0] = socket(AF_INET, SOCK_STREAM, 0);
    const bool connected = fds[0] >= 0 && connect(fds[0], reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    // The connection waits in the listener's queue, which is why one thread can connect first and
    // accept afterwards. A failed connect also gives -1, so one branch below handles both.
    fds[1] = connected ? accept(listener, nullptr, nullptr) : -1;
    close(listener);
    if (fds[1] < 0) {
        if (fds[0] >= 0)
            close(fds[0]);
        return false;
    }
    return true;
}

// OpenSSL alone: both ends on two connected sockets (TCP on loopback, or a socketpair),
// non-blocking, in one thread, writing and reading pieces of the given size (the endpoints move
// data through the library in pieces of at most 8 KiB, so their records carry 8 KiB).
void BM_OpenSslSocketBio(benchmark::State& state)
{
    const bool tcp = state.range(0) != 0;
    const int piece = static_cast<int>(state.range(1));
    if (!Certificates().ok) {
        state.SkipWithError("test certificates could not be made");
        return;
    }
    SSL_CTX* serverContext = SSL_CTX_new(TLS_server_method());
    SSL_CTX* clientContext = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(serverContext, TLS1_2_VERSION);
    SSL_CTX_set_min_proto_version(clientContext, TLS1_2_VERSION);
    SSL_CTX_use_certificate_chain_file(serverContext, Certificates().path("server.crt").c_str());
    SSL_CTX_use_PrivateKey_file(serverContext, Certificates().path("server.key").c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_load_verify_locations(clientContext, Certificates().path("ca.crt").c_str(), nullptr);
    SSL_CTX_set_verify(clientContext, SSL_VERIFY_PEER, nullptr);
    int fds[2];
    // Both arms are true on failure: the helper returns false, socketpair a value other than zero.
    if (tcp ? !TcpLoopbackPair(fds) : socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
        state.SkipWithError("no connected sockets");
        return;
    }
    // One thread drives both ends. A blocking read would wait for bytes that the same thread has
    // yet to send.
    for (int fd : fds)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    SSL* c = SSL_new(clientContext);
    SSL* s = SSL_new(serverContext);
    SSL_set_fd(c, fds[0]);
    SSL_set_fd(s, fds[1]);
    // The server's certificate must also be valid for this name, besides being signed by the
    // loaded CA.
    SSL_set1_host(c, "localhost");
    SSL_set_connect_state(c);
    SSL_set_accept_state(s);
    // Each call goes as far as it can until it needs the other side's bytes, so the two are called
    // in turn.
    for (int i = 0; i < 1000 && !(SSL_is_init_finished(c) && SSL_is_init_finished(s)); ++i) {
        SSL_do_handshake(c);
        SSL_do_handshake(s);
    }
    if (!SSL_is_init_finished(c)) {
        state.SkipWithError("no TLS connection");
        return;
    }
    const std::string block(WriteSize, 'x');
    std::vector<char> buffer(static_cast<size_t>(piece));
    for (auto _ : state) {
        const double cpu0 = CpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        size_t sent = 0, got = 0;
        // Each pass offers up to 16 KiB, two pieces of 8,192 or one of 16,384, and then drains the
        // server's side.
        while (got < TransferBytes) {
            // A write the socket refused is retried with the same piece.
            for (int k = 0; sent < TransferBytes && k < static_cast<int>(WriteSize) / piece; ++k) {
                // A refused write leaves sent as it was, so the next try has the same address and
                // length, as OpenSSL requires of a retry.
                const size_t at = sent % WriteSize;
                const int n = SSL_write(c, block.data() + at, std::min(piece, static_cast<int>(WriteSize - at)));
                if (n <= 0)
                    break;
                sent += static_cast<size_t>(n);
            }
            // Reads until nothing is left, which makes room in the socket for the next writes.
            for (;;) {
                const int n = SSL_read(s, buffer.data(), static_cast<int>(buffer.size()));
                if (n <= 0)
                    break;
                got += static_cast<size_t>(n);
            }
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        Report(state, TransferBytes, wall, CpuSeconds() - cpu0);
        // Shows 1 if the negotiated cipher is a GCM one, to confirm that the comparison is like
        // for like.
        state.counters["cipher_is_gcm"] = std::string(SSL_get_cipher_name(c)).find("GCM") != std::string::npos;
    }
    SSL_free(c);
    SSL_free(s);
    // SSL_set_fd does not hand over ownership, so SSL_free leaves the sockets open.
    close(fds[0]);
    close(fds[1]);
    SSL_CTX_free(serverContext);
    SSL_CTX_free(clientContext);
}

}  // namespace

// Three iterations are fixed, 192 MiB in all, instead of a count chosen by the library.
BENCHMARK(BM_SslConnEndpoint)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_OpenSslSocketBio)
    ->ArgNames({"tcp", "piece"})
    ->Args({1, 8192})
    ->Args({1, 16384})
    ->Args({0, 16384})->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_MAIN();
