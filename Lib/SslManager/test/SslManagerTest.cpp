// TLS endpoints: the state machine over an in-memory transport, real sockets with a private CA,
// and the HTTP client and embedded server over TLS.
#include "SslTestSupport.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

namespace {

// Drives TLS endpoints at two levels: pairs joined by in-memory transports, where a test carries
// bytes and state changes across by hand, and endpoints on loopback sockets that talk to nginx,
// curl or a small server in this file. A set of certificates is made once per suite and shared
// through a global pointer, while the fixture gives each test its own manager. Endpoints hold
// pointers to transports, sockets, recorders and gates, so tests close them before those go away.
// Timeouts run on a virtual clock; work with child processes is polled.
TestCertificates* sCerts = nullptr;

// HttpsClientTest inherits the suite hooks, so gtest runs them again for that suite and it gets
// its own folder of certificates.
class SslTest : public HttpStackFixture
{
protected:
    static void SetUpTestSuite()
    {
        sCerts = new TestCertificates;
        // The result is kept in ok and checked by SetUp, where a failed assertion is charged to a
        // test.
        sCerts->make();
    }
    static void TearDownTestSuite()
    {
        delete sCerts;
        sCerts = nullptr;
    }
    void SetUp() override
    {
        HttpStackFixture::SetUp();
        // A failure here leaves SetUp with manager still null, yet gtest runs TearDown all the
        // same.
        ASSERT_TRUE(sCerts && sCerts->ok) << "test certificates could not be made";
        manager = makeManager("server");
        ASSERT_EQ(manager->runMode(), RunModeOperating);
    }
    void TearDown() override
    {
        // Null when SetUp stopped early or when the test let the manager go itself.
        if (manager)
            manager->deleteMe();
        HttpStackFixture::TearDown();
    }
    // Without a key name the certificate's own key is used; makeManager("server", "other") pairs
    // server.crt with other.key. The caller owns the result and must check runMode(), since a bad
    // pair gives a manager that stays Frozen, not a null pointer.
    SslManager* makeManager(const std::string& certificate, const std::string& key = "")
    {
        SslManager* m = NewSslManager();
        m->setCertificateFile(Wide(sCerts->path(certificate + ".crt")).c_str());
        m->setPrivateKeyFile(Wide(sCerts->path((key.empty() ? certificate : key) + ".key")).c_str());
        m->setCaFile(Wide(sCerts->path("ca.crt")).c_str());
        // Comes last so that the three file paths are in place when the manager goes Operating.
        m->setRunMode(RunModeOperating);
        return m;
    }

    // Owned by the fixture. A test that calls deleteMe() itself must set this to null, or TearDown
    // deletes it a second time.
    SslManager* manager = nullptr;
};

// Client and server endpoints over memory transports; open completes their handshake.
struct EndpointPair
{
    // attach() hands out the addresses of these transports and of the recorders below, so a pair
    // must stay where it is once attached.
    MemoryTransport clientNet, serverNet;
    PixSslConnEndpoint* client = nullptr;
    PixSslConnEndpoint* server = nullptr;
    StateLog clientStates, serverStates;
    CollectingBytes clientIn, serverIn;

    // Makes both endpoints, wired to the recorders, wanting their connections.
    void attach(SslManager* manager)
    {
        // The name is what the client checks the certificate against; "server" lists
        // DNS:localhost, so this pair verifies.
        client = manager->sslManager()->newSslClientConnEndpoint(&clientNet, u"localhost");
        server = manager->sslManager()->newSslServerConnEndpoint(&serverNet);
        client->connection()->setUser(&clientStates);
        client->connection()->setReceiveSink(&clientIn);
        server->connection()->setUser(&serverStates);
        server->connection()->setReceiveSink(&serverIn);
        // With the transports still closed this just records the wish for a connection; the test
        // decides when the transports open.
        client->connection()->setOpen(true);
        server->connection()->setOpen(true);
    }
    // Returns whatever the outcome, because shuttle() simply stops when no bytes are left or after
    // 20 rounds. Tests that need an open connection assert the state afterwards.
    void open(SslManager* manager)
    {
        attach(manager);
        serverNet.changeState(InetTcpStateOpen);
        clientNet.changeState(InetTcpStateOpen);
        shuttle();
    }
    void shuttle() { Shuttle(clientNet, serverNet); }
    // Takes plain text on the application side of an endpoint. The encrypted form collects in that
    // endpoint's transport and goes nowhere until take() or shuttle() moves it.
    static void send(PixSslConnEndpoint* e, const std::string& bytes)
    {
        HttpFeedSink(e->connection()->tbufSink(), HttpChainFromBytes(bytes.data(), bytes.size()));
    }
    // The body of a destructor runs before the members are destroyed, so the endpoints are closed
    // while their transports and recorders still exist. The pointers are null if attach() was
    // never called.
    ~EndpointPair()
    {
        if (client)
            client->close();
        if (server)
            server->close();
    }
};

// Covers the queue for data written before the connection exists, and a server read in which the
// last handshake bytes are followed directly by application data.
TEST_F(SslTest, DataWrittenBeforeTheHandshakeArrivesInOrderAndWithTheLastHandshakeBytes)
{
    EndpointPair pair;
    pair.attach(manager);
    PixSslConnEndpoint* client = pair.client;
    PixSslConnEndpoint* server = pair.server;
    EXPECT_TRUE(pair.clientNet.wanted);

    // A TLS record holds at most 16384 bytes of plain text, so 20000 bytes need at least two. The
    // repeating alphabet shows lost or swapped pieces: the byte at 16384 must be 'e', as 16384 %
    // 26 is 4.
    std::string payload(20000, '\0');
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>('a' + i % 26);
    PoTbufChain* chain = HttpChainFromBytes(payload.data(), payload.size());
    while (chain) {
        PoTbuf* head = chain->head();
        // The rest is fetched before setNext(nullptr) cuts the link, otherwise the remaining
        // buffers could not be reached.
        chain = chain->rest();
        head->setNext(nullptr);
        // The sink must accept data although no transport is open yet.
        ASSERT_TRUE(client->connection()->tbufSink()->doTbuf(head));
    }

    pair.serverNet.changeState(InetTcpStateOpen);
    pair.clientNet.changeState(InetTcpStateOpen);
    // Open transports are not enough: the handshake needs bytes from both sides, and none have
    // been carried across yet.
    EXPECT_EQ(client->connection()->state(), SslConnStateOpening);
    // Round by round; the server must hand over application data from the same buffer that ends
    // its handshake.
    for (int i = 0; i < 10 && pair.serverIn.data.size() < payload.size(); ++i) {
        // Both directions are emptied before either is delivered, so a reply waits for the next
        // round. In a TLS 1.3 handshake round 1 carries the client hello, round 2 the server's
        // answer, and round 3 the client's last handshake message together with the queued
        // payload.
        const std::string toServer = pair.clientNet.take();
        const std::string toClient = pair.serverNet.take();
        // Sampled before the delivery, so that the check below applies just to the round in which
        // the server turns Open.
        const bool serverWasOpen = server->connection()->state() == SslConnStateOpen;
        pair.serverNet.receive(toServer);
        if (!serverWasOpen && server->connection()->state() == SslConnStateOpen) {
            EXPECT_FALSE(pair.serverIn.data.empty()) << "handshake end and data came in one read";
        }
        pair.clientNet.receive(toClient);
    }
    EXPECT_EQ(pair.clientStates.last(), SslConnStateOpen);
    EXPECT_EQ(pair.serverStates.last(), SslConnStateOpen);
    EXPECT_EQ(pair.serverIn.data, payload);

    // And back.
    EndpointPair::send(server, "pong");
    pair.shuttle();
    EXPECT_EQ(pair.clientIn.data, "pong");
}

// A client that loses its transport before reaching Open did not get the connection it asked for
// and reports Failed. A server in the same position has merely lost a peer and reports Closed,
// ready to be told apart from an error. The third case cuts the client off after its transport
// opened, in mid-handshake.
TEST_F(SslTest, ClosingWhileOpeningFailsAClientAndClosesAServer)
{
    struct Case {
        bool server;
        std::vector<int> transport;
        int final;
    } cases[] = {
        {false, {InetTcpStateOpening, InetTcpStateClosed}, SslConnStateFailed},
        {true, {InetTcpStateOpening, InetTcpStateClosed}, SslConnStateClosed},
        {false, {InetTcpStateOpen, InetTcpStateClosed}, SslConnStateFailed},
        {false, {InetTcpStateOpening, InetTcpStateFailed}, SslConnStateFailed},
    };
    for (const Case& c : cases) {
        MemoryTransport net;
        PixSslConnEndpoint* e = c.server ? manager->sslManager()->newSslServerConnEndpoint(&net)
                                         : manager->sslManager()->newSslClientConnEndpoint(&net, u"localhost");
        StateLog states;
        e->connection()->setUser(&states);
        for (int s : c.transport)
            net.changeState(s);
        // The getter and the last state reported to the user are checked separately, since they
        // could disagree.
        EXPECT_EQ(e->connection()->state(), c.final);
        EXPECT_EQ(states.last(), c.final);
        e->close();
    }
}

// The peer connects and then stays silent. Time is virtual, so the test does not wait for real.
TEST_F(SslTest, ServerHandshakeTimerAbortsAfterFiveSeconds)
{
    TestLogCapture log;
    MemoryTransport net;
    PixSslConnEndpoint* e = manager->sslManager()->newSslServerConnEndpoint(&net);
    e->connection()->setOpen(true);
    net.changeState(InetTcpStateOpen);
    // 4.9 is still under SslHandshakeTimeout (5.0); the next step of 0.2 brings the total to 5.1
    // and past it. Giving up shows as the endpoint no longer wanting its transport.
    vq.advance(4.9);
    EXPECT_TRUE(net.wanted);
    vq.advance(0.2);
    EXPECT_FALSE(net.wanted);
    EXPECT_TRUE(log.contains(u"SSL handshake took too long, aborting connection"));
    e->close();
}

// The manager's owner lets it go while a server endpoint is still in its handshake: closing the
// endpoint afterwards still finds the manager's queue to cancel the timer.
TEST_F(SslTest, AnEndpointOutlivingItsManagersOwnerClosesCleanly)
{
    MemoryTransport net;
    PixSslConnEndpoint* e = manager->sslManager()->newSslServerConnEndpoint(&net);
    e->connection()->setOpen(true);
    net.changeState(InetTcpStateOpen);
    manager->setRunMode(RunModeFrozen);
    manager->deleteMe();
    // Keeps TearDown from deleting the manager again.
    manager = nullptr;
    e->close();
    // Ten seconds is twice the handshake limit, so a timer left behind would run here, after the
    // endpoint was closed.
    vq.advance(10.0);
    EXPECT_TRUE(vq.queue()->isEmpty());
}

TEST_F(SslTest, PlainHttpOnTheTlsPortGetsTheRefusalText)
{
    MemoryTransport net;
    PixSslConnEndpoint* e = manager->sslManager()->newSslServerConnEndpoint(&net);
    e->connection()->setOpen(true);
    net.changeState(InetTcpStateOpen);
    // Arrives where the server expects a client hello. No TLS session exists at this point, so the
    // refusal can be read as plain text in the transport's output.
    net.receive("GET / HTTP/1.0\r\n\r\n");
    EXPECT_EQ(net.out, "HTTP/1.0 400 Bad Request\nContent-type: text/plain\n\nError: HTTP request received on SSL port.\n");
    EXPECT_FALSE(net.wanted);
    e->close();
}

TEST_F(SslTest, AFlippedByteInARecordFailsTheReaderWithoutARefusal)
{
    EndpointPair pair;
    pair.open(manager);
    ASSERT_EQ(pair.server->connection()->state(), SslConnStateOpen);
    // Starts after the handshake so that its log lines are not captured.
    TestLogCapture log(u"ssl");
    EndpointPair::send(pair.client, "secret data");
    std::string record = pair.clientNet.take();
    // Keeps the index below in range and clear of the record's 5-byte header: for the smallest
    // size let through, 21, it is 16.
    ASSERT_GT(record.size(), 20u);
    // Flipping one bit always changes the byte. So close to the end it hits the authentication tag
    // of an AEAD record, so decryption must reject the whole record and deliver nothing.
    record[record.size() - 5] ^= 0x40;
    pair.serverNet.receive(record);
    EXPECT_EQ(pair.serverIn.data, "");
    EXPECT_TRUE(log.contains(u"SSL_read() failed"));
    EXPECT_FALSE(pair.serverNet.wanted);
    // Whatever goes out is TLS (an alert at most), never the plain refusal.
    EXPECT_EQ(pair.serverNet.out.find("HTTP/1.0 400"), std::string::npos);
    // The read error already made the endpoint drop its wish for the transport; the server settles
    // on Closed when the transport reports its end.
    pair.serverNet.changeState(InetTcpStateClosed);
    EXPECT_EQ(pair.server->connection()->state(), SslConnStateClosed);
}

TEST_F(SslTest, APeerEndingTheTransportWithoutTheClosingAlertIsAClose)
{
    // The peer's last data arrives with the close, or nothing is in flight; the client may also
    // still have data of its own waiting.
    struct Case {
        std::string fromPeer;
        std::string fromClient;
    } cases[] = {{"", ""}, {"last words", ""}, {"", "unsent"}, {"last words", "unsent"}};
    for (const Case& c : cases) {
        EndpointPair pair;
        pair.open(manager);
        ASSERT_EQ(pair.client->connection()->state(), SslConnStateOpen);
        TestLogCapture log(u"ssl");
        if (!c.fromPeer.empty()) {
            EndpointPair::send(pair.server, c.fromPeer);
            // Only this direction is carried across. Whatever the client sends below stays in its
            // transport, as if the peer had gone before reading it.
            pair.clientNet.receive(pair.serverNet.take());
        }
        if (!c.fromClient.empty())
            EndpointPair::send(pair.client, c.fromClient);
        pair.clientNet.changeState(InetTcpStateClosed);
        EXPECT_EQ(pair.client->connection()->state(), SslConnStateClosed) << c.fromPeer << "/" << c.fromClient;
        EXPECT_EQ(pair.clientStates.last(), SslConnStateClosed);
        EXPECT_EQ(pair.clientIn.data, c.fromPeer);
        // The state is Closed either way; this is what tells a bare end of the transport from a
        // session the peer ended with TLS's closing alert.
        EXPECT_FALSE(pair.client->peerEndedSession());
        EXPECT_FALSE(log.contains(u"failed")) << c.fromPeer << "/" << c.fromClient;
        EXPECT_FALSE(log.contains(u"SSL_ERROR_SYSCALL"));
    }
}

// other.key is a sound key on the same curve as the certificate's, so it is the pairing that is
// rejected and not the file.
TEST_F(SslTest, AKeyThatDoesNotMatchKeepsTheManagerFrozen)
{
    TestLogCapture log;
    SslManager* bad = makeManager("server", "other");
    EXPECT_EQ(bad->runMode(), RunModeFrozen);
    EXPECT_TRUE(log.contains(u"does not match the certificate"));
    bad->deleteMe();
}

// HTTPS through the client against nginx with the test CA.
class HttpsClientTest : public SslTest
{
protected:
    void SetUp() override
    {
        SslTest::SetUp();
        // Built after the manager whose sslManager() it is given, and deleted before it in
        // TearDown.
        factory = NewLoopbackHttpClientFactory(stack, vq.queue(), &resolver);
        factory->setSslManager(manager->sslManager());
        // Leaves room for pooled connections, so that a pool count of zero for TLS means
        // something.
        factory->setConnectionPoolSize(4);
    }
    void TearDown() override
    {
        factory->deleteMe();
        SslTest::TearDown();
    }
    bool startNginx(NginxPeer& nginx, const std::string& certificate)
    {
        return nginx.start(sCerts->path(certificate + ".crt"), sCerts->path(certificate + ".key"));
    }
    // Returns when the user has an answer or an error, and the test then checks which. Running out
    // of time records a failure but still returns, so the checks after it run too.
    void run(const std::string& url, RecordingUser* user)
    {
        PixHttpClient* c = factory->httpClientFactory()->newHttpClient();
        c->setUrl(Wide(url).c_str(), false);
        c->setHttpClientUser(user);
        c->httpClientRequest()->startRequest();
        EXPECT_TRUE(pollUntil([&] { return user->done(); })) << url;
    }

    PoxHttpClientFactory* factory = nullptr;
    LoopbackResolver resolver;
};

TEST_F(HttpsClientTest, VerifiedNginxAnswersOverTls)
{
    NginxPeer nginx;
    ASSERT_TRUE(startNginx(nginx, "server"));
    resolver.netPort = nginx.tlsNetPort();
    RecordingUser named, numeric;
    run("https://localhost:" + std::to_string(nginx.tlsPort) + "/ok", &named);
    EXPECT_EQ(named.body(), "hello nginx") << named.error;
    run("https://127.0.0.1:" + std::to_string(nginx.tlsPort) + "/hundred", &numeric);
    EXPECT_EQ(numeric.body(), std::string(100, 'h')) << numeric.error;
    // TLS connections stay out of the pool.
    int owned, ready, inUse, pending;
    // Two requests have finished by now and the pool could hold four connections, yet it must own
    // none.
    factory->poolCounts(&owned, &ready, &inUse, &pending);
    EXPECT_EQ(owned, 0);
}

// Each certificate against each way of naming the server: the verdict, the reason the log line
// gives, and the name the server saw.
struct VerifyCase
{
    const char* certificate;
    // Serves both as the host in the URL and as the name the certificate is checked against.
    const char* host;
    const char* reason;  // null: verified
    // The expected body of nginx's /sni page. It is "[]" for an address because TLS server names
    // carry host names, not IP addresses; null where no request gets through.
    const char* sni;
};
// Each refused row has one main defect: "wrong" and "ip2" are signed by the CA but name something
// else, "expired" and "self" carry the right names. The reasons are OpenSSL's own texts matched as
// substrings, so a library that words them differently fails the tables.
const VerifyCase kVerifyCases[] = {
    {"server", "localhost", nullptr, "[localhost]"},
    {"server", "127.0.0.1", nullptr, "[]"},
    {"wrong", "localhost", "hostname mismatch", nullptr},
    {"ip2", "127.0.0.1", "IP address mismatch", nullptr},
    {"expired", "localhost", "certificate has expired", nullptr},
    {"self", "localhost", "self-signed certificate", nullptr},
};

// A TLS client endpoint over a real socket to nginx.
TEST_F(HttpsClientTest, EndpointVerificationTable)
{
    // nginx gets its certificate at start, so each row needs a new one.
    for (const VerifyCase& c : kVerifyCases) {
        NginxPeer nginx;
        ASSERT_TRUE(startNginx(nginx, c.certificate));
        TestLogCapture log(u"ssl");
        InetTcpSocket* socket = stack->newTcpSocket();
        socket->setRemoteAddr(InetAddrLoopback);
        socket->setRemotePort(nginx.tlsNetPort());
        PixSslConnEndpoint* e = manager->sslManager()->newSslClientConnEndpoint(socket->inetSocket(), Wide(c.host).c_str());
        StateLog states;
        CollectingBytes in;
        e->connection()->setUser(&states);
        e->connection()->setReceiveSink(&in);
        e->connection()->setOpen(true);
        // Waits for either outcome, so a wrong verdict shows up in the checks below and not as a
        // timeout.
        ASSERT_TRUE(pollUntil([&] { return states.last() == SslConnStateOpen || states.last() == SslConnStateFailed; }))
            << c.certificate << " " << c.host;
        if (!c.reason) {
            EXPECT_EQ(states.last(), SslConnStateOpen) << c.certificate << " " << c.host;
            const std::string request = "GET /sni HTTP/1.0\r\nHost: x\r\n\r\n";
            HttpFeedSink(e->connection()->tbufSink(), HttpChainFromBytes(request.data(), request.size()));
            // The answer may come in pieces, so this waits for the blank line, the opening bracket
            // and a closing bracket at the very end. back() is reached only after the search
            // succeeded, when the data cannot be empty.
            EXPECT_TRUE(pollUntil([&] { return in.data.find("\r\n\r\n[") != std::string::npos &&
                                               in.data.back() == ']'; }));
            // Adding 4 skips the blank line's "\r\n\r\n" and leaves the body, such as
            // "[localhost]".
            EXPECT_EQ(in.data.substr(in.data.find("\r\n\r\n") + 4), c.sni) << c.host;
        } else {
            // The whole history is compared: a refused certificate must never show as Open, not
            // even briefly.
            EXPECT_EQ(states.states, (std::vector<int>{SslConnStateOpening, SslConnStateFailed}))
                << c.certificate << " " << c.host;
            // Each line about a failed verification overwrites the flag, so the last such line has
            // to give the reason.
            bool named = false;
            for (const auto& line : log.lines)
                if (Narrow(line.message).find("certificate verify failed") != std::string::npos)
                    named = Narrow(line.message).find(c.reason) != std::string::npos;
            EXPECT_TRUE(named) << c.certificate << " " << c.host << ": no line names " << c.reason;
        }
        // The endpoint sits on the socket and reports to the two local recorders, so it is closed
        // before any of them goes.
        e->close();
        socket->deleteMe();
    }
}

// Runs the same rows through the HTTP client, where the reason must reach the user's error text
// and not just the log.
TEST_F(HttpsClientTest, HttpClientVerificationTable)
{
    for (const VerifyCase& c : kVerifyCases) {
        NginxPeer nginx;
        ASSERT_TRUE(startNginx(nginx, c.certificate));
        resolver.netPort = nginx.tlsNetPort();
        RecordingUser user;
        run(std::string("https://") + c.host + ":" + std::to_string(nginx.tlsPort) + "/sni", &user);
        if (!c.reason) {
            EXPECT_EQ(user.body(), c.sni) << c.host << ": " << user.error;
        } else {
            EXPECT_EQ(user.results, 0) << c.certificate;
            EXPECT_EQ(user.type, HttpClientErrorTransport) << c.certificate;
            EXPECT_NE(user.error.find(c.reason), std::string::npos) << c.certificate << ": " << user.error;
        }
    }
}

TEST_F(HttpsClientTest, WrongNameAndSelfSignedCertificatesAreRefused)
{
    // "wrong" is signed by the trusted CA but for another name, while "self" has the right name
    // but no trusted signer, so neither check can stand in for the other.
    for (const std::string certificate : {"wrong", "self"}) {
        NginxPeer nginx;
        ASSERT_TRUE(startNginx(nginx, certificate));
        resolver.netPort = nginx.tlsNetPort();
        RecordingUser user;
        run("https://localhost:" + std::to_string(nginx.tlsPort) + "/ok", &user);
        EXPECT_EQ(user.results, 0) << certificate;
        EXPECT_EQ(user.errors, 1) << certificate;
        EXPECT_EQ(user.type, HttpClientErrorTransport) << certificate;
        EXPECT_NE(user.error.find("certificate verify failed"), std::string::npos) << certificate << ": " << user.error;
    }
}

TEST_F(HttpsClientTest, HttpsWithoutAPortGoesTo443)
{
    resolver.netPort = 0;
    RecordingUser user;
    run("https://localhost/ok", &user);
    EXPECT_EQ(user.errors, 1);
    // rfind with position 0 can match only at the start, which makes this a test for the prefix.
    EXPECT_EQ(user.error.rfind("HTTP connection to 127.0.0.1 port 443 ", 0), 0u) << user.error;
}

TEST_F(HttpsClientTest, ClockMovesOnVerifiedAnswersOnlyWithinTheSignatureWindow)
{
    NginxPeer nginx;
    ASSERT_TRUE(startNginx(nginx, "server"));
    VirtualClock clock{7000.0};
    factory->setAuthClock(&clock);
    // Each answer says 99999: a verified server moves the clock, but all its answers together
    // only within the signature window.
    for (int i = 0; i < 3; ++i) {
        RecordingUser user;
        run("https://127.0.0.1:" + std::to_string(nginx.tlsPort) + "/clock", &user);
        ASSERT_EQ(user.body(), "t") << user.error;
        // The allowance is shared and not granted per answer: the first answer uses it up and the
        // next two must leave the clock alone, where a fresh window each time would end at 7000
        // plus three windows.
        EXPECT_DOUBLE_EQ(clock.time(), 7000.0 + HttpAuthTokenWindow);
    }
}

// A TLS listener that answers every connection with fixed bytes and then closes the connection
// without ending the TLS session.
class CuttingTlsServer final : public PiInetTcpSocketUser
{
public:
    CuttingTlsServer(PiInetStack* stack, PixSslManager* manager, std::string answer) : answer_(std::move(answer))
    {
        // Port 0 lets the stack pick a free one. The low 16 bits of the result are the port in
        // network order, hence HostPort() where a URL is built.
        netPort = static_cast<u16>(stack->listen(InetAddrLoopback, 0, 4) & 0xFFFF);
        socket_ = stack->newTcpSocket();
        endpoint_ = manager->newSslServerConnEndpoint(socket_->inetSocket());
        // Set before the socket accepts, so that the change to Open cannot be missed.
        endpoint_->connection()->setUser(this);
        socket_->acceptOnPort(netPort);
        endpoint_->connection()->setOpen(true);
    }
    ~CuttingTlsServer()
    {
        endpoint_->close();
        socket_->deleteMe();
    }
    // The endpoint reports through the plain socket's interface, but the numbers are SslConnState
    // values.
    void onTcpSocketState(InetTcpSocket*, int state) override
    {
        if (state != SslConnStateOpen || sent_)
            return;
        // Set before sending, so a state change reported from within the calls below cannot send
        // twice. It is never reset: one instance answers one connection.
        sent_ = true;
        HttpFeedSink(endpoint_->connection()->tbufSink(), HttpChainFromBytes(answer_.data(), answer_.size()));
        // Follows the answer at once; this gives the bare close that the client has to recognise
        // as a cut.
        endpoint_->connection()->setOpen(false);
    }
    Name tcpSocketUserName() override { return Name(u"CuttingTlsServer"); }

    u16 netPort = 0;

private:
    std::string answer_;
    InetTcpSocket* socket_ = nullptr;
    PixSslConnEndpoint* endpoint_ = nullptr;
    bool sent_ = false;
};

// A body without a length ends where the connection ends, so the client needs TLS's closing
// message to tell a whole body from a shortened one.
TEST_F(HttpsClientTest, BodyWithoutLengthEndsOnlyWithTheTlsSessionsEnd)
{
    // nginx ends the session with TLS's closing message: the body is whole.
    NginxPeer nginx;
    ASSERT_TRUE(startNginx(nginx, "server"));
    RecordingUser whole;
    PixHttpClient* c = factory->httpClientFactory()->newHttpClient();
    c->setUrl(Wide("https://127.0.0.1:" + std::to_string(nginx.tlsPort) + "/chunked").c_str(), false);
    c->setVersion(2);
    c->requestHeader()->setValue(u"Accept-Encoding", u"gzip");
    c->setHttpClientUser(&whole);
    c->httpClientRequest()->startRequest();
    ASSERT_TRUE(pollUntil([&] { return whole.done(); }));
    ASSERT_EQ(whole.results, 1) << whole.error;
    // A gzip stream has a 10-byte header and an 8-byte trailer, so a whole one cannot be shorter.
    // 0x1F is the format's first byte, which shows that the body is handed on still compressed.
    ASSERT_GE(whole.body().size(), 18u);
    EXPECT_EQ(static_cast<u8>(whole.body()[0]), 0x1F);

    // A bare close after part of a body without length is a cut, not the end.
    CuttingTlsServer cutter(stack, manager->sslManager(), "HTTP/1.1 200 OK\r\nX: y\r\n\r\npart of a bo");
    RecordingUser cut;
    run("https://127.0.0.1:" + std::to_string(HostPort(cutter.netPort)) + "/x", &cut);
    // The part that did arrive must not be passed off as an answer.
    EXPECT_EQ(cut.results, 0);
    EXPECT_EQ(cut.type, HttpClientErrorTransport);
    EXPECT_EQ(cut.error, "HTTP connection to 127.0.0.1 port " + std::to_string(HostPort(cutter.netPort)) +
                             " closed without ending TLS, answer cut short (for /x)");
}

TEST_F(SslTest, EmbeddedServerOverTlsAnswersCurl)
{
    TestHttpServer server(stack);
    // Swap the plain acceptor's connection for a TLS endpoint on a second listener.
    const u16 tlsNetPort = static_cast<u16>(stack->listen(InetAddrLoopback, 0, 8) & 0xFFFF);
    InetTcpSocket* socket = stack->newTcpSocket();
    PixSslConnEndpoint* endpoint = manager->sslManager()->newSslServerConnEndpoint(socket->inetSocket());
    PoxHttpdConn* conn = NewHttpdConn(99);
    conn->setServer(&server);
    // The HTTP connection gets the endpoint's face in place of a socket's, so the server code
    // works on plain text without knowing about TLS.
    conn->setConnection(endpoint->connection());
    socket->acceptOnPort(tlsNetPort);
    endpoint->connection()->setOpen(true);

    ChildPeer curl;
    ASSERT_TRUE(curl.start({"curl", "-s", "--max-time", "10", "--cacert", sCerts->path("ca.crt"),
                            "https://localhost:" + std::to_string(HostPort(tlsNetPort)) + "/secure"}));
    // The limit of 15 seconds lies above curl's own 10, so a stuck transfer ends with curl's exit
    // status and error text.
    ASSERT_TRUE(pollUntil([&] { return curl.pump(); }, 15.0));
    EXPECT_EQ(curl.status, 0) << curl.err;
    EXPECT_EQ(curl.out, "hello");
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests[0].path, "/secure");

    // Taken down from the top: the HTTP connection uses the endpoint, and the endpoint uses the
    // socket.
    conn->deleteMe();
    endpoint->close();
    socket->deleteMe();
}

// Counts the peers it is asked about and admits them as told.
class CountingGate final : public PixSslPeerGate
{
public:
    explicit CountingGate(bool admit) : admit_(admit) {}
    // Counts the calls as well as deciding, so the test can show when the question is asked and
    // that it is asked once.
    bool admitSslPeer() override
    {
        ++asked;
        return admit_;
    }
    int asked = 0;

private:
    bool admit_;
};

TEST_F(SslTest, AServerEndpointsGateDecidesBeforeTheHandshake)
{
    for (const bool admit : {true, false}) {
        SCOPED_TRACE(admit ? "admitted" : "refused");
        TestHttpServer server(stack);
        const u16 tlsNetPort = static_cast<u16>(stack->listen(InetAddrLoopback, 0, 8) & 0xFFFF);
        InetTcpSocket* socket = stack->newTcpSocket();
        PixSslConnEndpoint* endpoint = manager->sslManager()->newSslServerConnEndpoint(socket->inetSocket());
        CountingGate gate(admit);
        // In place before the socket accepts, so the first peer already meets it. The gate is
        // local to the loop and must outlive the endpoint's use of it, which ends with close()
        // below.
        endpoint->setPeerGate(&gate);
        PoxHttpdConn* conn = NewHttpdConn(98);
        conn->setServer(&server);
        conn->setConnection(endpoint->connection());
        socket->acceptOnPort(tlsNetPort);
        endpoint->connection()->setOpen(true);
        // Wanting a connection is not enough to ask the gate; a peer has to arrive first.
        EXPECT_EQ(gate.asked, 0) << "no peer yet";

        ChildPeer curl;
        ASSERT_TRUE(curl.start({"curl", "-s", "--max-time", "10", "--cacert", sCerts->path("ca.crt"),
                                "https://localhost:" + std::to_string(HostPort(tlsNetPort)) + "/secure"}));
        ASSERT_TRUE(pollUntil([&] { return curl.pump(); }, 15.0));
        // Exactly one question per connection, whichever way it is answered.
        EXPECT_EQ(gate.asked, 1);
        if (admit) {
            EXPECT_EQ(curl.status, 0) << curl.err;
            EXPECT_EQ(curl.out, "hello");
            EXPECT_EQ(server.requests.size(), 1u);
        } else {
            // curl's "SSL connect error": the connection ended before a server hello.
            EXPECT_EQ(curl.status, 35) << curl.err;
            // A refused peer never gets as far as sending a request, so the HTTP server must not
            // have seen one.
            EXPECT_TRUE(server.requests.empty());
            EXPECT_NE(endpoint->connection()->state(), SslConnStateOpen);
        }
        conn->deleteMe();
        endpoint->close();
        socket->deleteMe();
    }
}

}  // namespace
