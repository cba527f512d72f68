// A channel from end to end on loopback: the client's continuous request to "etp" goes through the
// HTTP client to the embedded server, where a stand-in for the channel service answers it and takes
// the connection over; from then on both ends exchange frames over the same TCP connection.
#include "AvManClientsOverHttp.h"
#include "EtpTestSupport.h"

#include "Http/PoxHttpClientFactory.h"
#include "Tbuf/PoxTbufDribbler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kControlId = 5;

// The server connection after the hand-over, as a channel transport: it writes behind the answer
// through the connection's own queue, and holds what arrives until the channel starts.
class HttpdTransport final : public PixEtpPreplumbedTransport, public PiTbufSink
{
public:
    explicit HttpdTransport(PoxHttpdConn* conn) : conn_(conn) { conn_->setReceiveSink(this); }
    ~HttpdTransport()
    {
        if (conn_ != nullptr)
            conn_->setReceiveSink(nullptr);
    }
    PiTbufSink* transmitSink() override { return conn_->dribbler()->tbufSink(); }
    void setReceiveSink(PiTbufSink* sink) override { receive_ = sink; }
    void start() override
    {
        started_ = true;
        if (!held_.empty())
            FeedSink(receive_, TakeHeld());
    }
    bool doTbuf(PoTbuf* tbuf) override
    {
        if (!started_ || receive_ == nullptr) {
            held_ += TakeTbufBytes(tbuf);
            return true;
        }
        return receive_->doTbuf(tbuf);
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(u"HttpdTransport"); }
    // Gives the connection back (it is closed by the test).
    void detach()
    {
        conn_->setReceiveSink(nullptr);
        conn_ = nullptr;
    }

private:
    std::string TakeHeld()
    {
        std::string out;
        out.swap(held_);
        return out;
    }
    PoxHttpdConn* conn_;
    PiTbufSink* receive_ = nullptr;
    bool started_ = false;
    std::string held_;
};

class EtpHttpHandOverTest : public HttpStackFixture
{
protected:
    void SetUp() override
    {
        HttpStackFixture::SetUp();
        server = std::make_unique<TestHttpServer>(stack);
        server->handler = [this](PoxHttpdConn* conn, SeenRequest& r) { serve(conn, r); };
        clients = NewAvManClientsOverHttp(stack, vq.queue(), &http);
        client = NewEtpConnection1();
        client->setEventQueue(vq.queue());
        client->setAvManClientFactory(clients);
        client->setIdentifierHostAddr(MakeHostAddr(MakeInetAddr(10, 1, 2, 3), InetPortToNet(8080)));
        client->setConnectionPointHostAddr(MakeHostAddr(InetAddrLoopback, server->netPort));
        client->setStateObserver(&clientStates);
    }
    void TearDown() override
    {
        if (client != nullptr && !closed(clientStates))
            client->deleteMe();
        if (far != nullptr && !closed(farStates))
            far->deleteMe();
        transport.reset();
        clients->deleteMe();
        http->deleteMe();
        server.reset();
        HttpStackFixture::TearDown();
    }

    // The stand-in for the channel service: answers the request, keeps the connection open and
    // runs the far end of the channel over it.
    void serve(PoxHttpdConn* conn, const SeenRequest& r)
    {
        if (r.path != "/etp/createetpconnection") {
            conn->sendResponse(404, u"Not Found", 0, u"text/plain", nullptr, 0, nullptr, 0, false);
            return;
        }
        httpdConn = conn;
        conn->sendResponse(200, u"OK", 2, u"text/plain", nullptr, 0, ChainOf("ok"), 2, true);
        transport = std::make_unique<HttpdTransport>(conn);
        far = NewEtpConnection1();
        far->setEventQueue(vq.queue());
        far->setPreplumbedTransport(transport.get());
        far->setStateObserver(&farStates);
        far->setRunMode(RunModeOperating);
        farEndpoint = far->castToPixEtpConnection()->newEtpEndpoint(kControlId, &farSession);
    }
    // Starts the client's first attempt (it waits up to a second) and runs until the channel is open.
    bool open()
    {
        client->setRunMode(RunModeOperating);
        vq.advance(1.0);
        if (!pollUntil([&] { return client->isOpen() && far != nullptr; }))
            return false;
        clientEndpoint = client->castToPixEtpConnection()->newEtpEndpoint(kControlId, &clientSession);
        return true;
    }
    static bool closed(const StateRecorder& states)
    {
        return !states.events.empty() && states.events.back() == "closed";
    }

    std::unique_ptr<TestHttpServer> server;
    PoxHttpClientFactory* http = nullptr;
    PoxAvManClientFactory* clients = nullptr;
    PoxEtpConnection1* client = nullptr;
    PoxEtpConnection1* far = nullptr;
    std::unique_ptr<HttpdTransport> transport;
    PoxHttpdConn* httpdConn = nullptr;
    PixEtpEndpoint* clientEndpoint = nullptr;
    PixEtpEndpoint* farEndpoint = nullptr;
    StateRecorder clientStates;
    StateRecorder farStates;
    RecordingSession clientSession;
    RecordingSession farSession;
};

TEST_F(EtpHttpHandOverTest, FramesTravelBothWaysOverTheHandedOverConnection)
{
    ASSERT_TRUE(open());
    EXPECT_EQ(clientStates.events, std::vector<std::string>{"open"});
    ASSERT_EQ(server->requests.size(), 1u);
    const SeenRequest& request = server->requests[0];
    EXPECT_EQ(request.path, "/etp/createetpconnection");
    EXPECT_NE(request.query.find("contread=1"), std::string::npos) << request.query;
    EXPECT_NE(request.query.find("hostaddr=10.1.2.3.8080"), std::string::npos) << request.query;

    // A small message each way, then one of the largest payload, which spans many TCP segments.
    ASSERT_TRUE(clientEndpoint->sendTbufChain(ChainOf("hello")));
    ASSERT_TRUE(pollUntil([&] { return farSession.payloads.size() == 1; }));
    EXPECT_EQ(farSession.payloads[0], "hello");
    ASSERT_TRUE(farEndpoint->sendTbufChain(ChainOf("world")));
    ASSERT_TRUE(pollUntil([&] { return clientSession.payloads.size() == 1; }));
    EXPECT_EQ(clientSession.payloads[0], "world");

    const std::string large = Counting(EtpMaxPayload);
    ASSERT_TRUE(clientEndpoint->sendTbufChain(ChainOf(large)));
    ASSERT_TRUE(farEndpoint->sendTbufChain(ChainOf(large)));
    ASSERT_TRUE(pollUntil([&] { return farSession.payloads.size() == 2 && clientSession.payloads.size() == 2; }));
    EXPECT_TRUE(farSession.payloads[1] == large);
    EXPECT_TRUE(clientSession.payloads[1] == large);

    // One connection carried the request and every frame.
    EXPECT_EQ(server->accepted, 1);
    EXPECT_EQ(server->requests.size(), 1u);
}

TEST_F(EtpHttpHandOverTest, TheServerClosingTheConnectionClosesTheChannel)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(clientEndpoint->sendTbufChain(ChainOf("ping")));
    ASSERT_TRUE(pollUntil([&] { return farSession.payloads.size() == 1; }));
    far->deleteMe();
    far = nullptr;
    transport->detach();
    httpdConn->close(true);
    ASSERT_TRUE(pollUntil([&] { return closed(clientStates); }));
    EXPECT_EQ(clientStates.events, (std::vector<std::string>{"open", "closing", "closed"}));
    EXPECT_EQ(clientSession.closed, 1);
}

TEST_F(EtpHttpHandOverTest, AnotherServiceAnswerLeavesTheChannelClosedAndRetrying)
{
    // The server knows no channel service: the request fails and the client tries again.
    server->handler = [](PoxHttpdConn* conn, SeenRequest&) {
        conn->sendResponse(404, u"Not Found", 0, u"text/plain", nullptr, 0, nullptr, 0, false);
    };
    TestLogCapture log(u"EtpConnection");
    client->setRunMode(RunModeOperating);
    vq.advance(1.0);
    ASSERT_TRUE(pollUntil([&] { return log.contains(u"Scheduling for retry"); }));
    EXPECT_EQ(server->requests.size(), 1u);
    EXPECT_FALSE(client->isOpen());
    EXPECT_TRUE(clientStates.events.empty());
    vq.advance(5.0);
    ASSERT_TRUE(pollUntil([&] { return server->requests.size() == 2; }));
    EXPECT_FALSE(client->isOpen());
}

}  // namespace
