// The chat record transport over two channel connections joined in memory: the endpoint on
// control id 2, sends only while a connection is open, decoding for the receiver, malformed
// frames dropped with their line, frames before a receiver released undecoded.
#include "Acc/AccMessageTransportManager1.h"

#include "AccMessage/AccMessage.h"
#include "EtpConnection/PoxEtpConnection1.h"
#include "Fid/Fid.h"
#include "LocalServices.h"
#include "MemoryChannelEnd.h"
#include "TestLogCapture.h"
#include "WireRecordBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Msg = std::unique_ptr<AccMessage>;
using Bytes = std::vector<u8>;

PoTbufChain* ChainOf(const Bytes& bytes)
{
    u8* data;
    PoTbufChain* chain = MakeTbufChain(NewWireTbuf(bytes.size(), &data, TBUF_HERE));
    std::memcpy(data, bytes.data(), bytes.size());
    return chain;
}

// The server half's session on control id 2.
struct FarSession final : PixEtpSession
{
    void receiveTbufChain(PoTbufChain* chain) override { payloads.push_back(TakeChainBytes(chain)); }
    void onEtpConnectionClosed() override {}
    std::vector<Bytes> payloads;
};

struct Listener final : PixAccMessageReceiver, PixAccLinkListener, PixAccMessageSinkReadyListener
{
    bool receiveAccMessage(AccMessage* m) override
    {
        if (!consume) {
            ++refused;
            return false;
        }
        records.emplace_back(m);
        return true;
    }
    void onAccLinkUp() override { events.push_back("up"); }
    void onAccLinkDown() override { events.push_back("down"); }
    void onAccMessageSinkReady(PixAccMessageSink* sink) override
    {
        events.push_back("ready");
        readySink = sink;
    }
    bool consume = true;
    int refused = 0;
    std::vector<Msg> records;
    std::vector<std::string> events;
    PixAccMessageSink* readySink = nullptr;
};

class AccTransportTest : public ::testing::Test
{
protected:
    AccTransportTest()
    {
        FidEnableFidsInThread();
        transport = NewAccMessageTransportManager1();
        transport->setEtpServiceManager(&services);
    }
    ~AccTransportTest() override
    {
        transport->deleteMe();
        ReleaseMemoryChannel(serverEndpoint, client, server, pair);
    }
    PixAccMessageTransportConfiguration* config() { return transport->configuration(); }
    void wireListener()
    {
        config()->setAccMessageReceiver(&listener);
        config()->setLinkListener(&listener);
        config()->sender()->setSinkReadyListener(&listener);
    }
    // The transport's connection and the server half, which listens on control id 2.
    void connect()
    {
        pair = NewEtpMemoryTransportPair();
        client = NewMemoryChannelEnd(local, pair->end(0));
        server = NewMemoryChannelEnd(local, pair->end(1));
        serverEndpoint = server->castToPixEtpConnection()->newEtpEndpoint(2, &far);
        services.open(client->castToPixEtpConnection());
        local.settle();
    }
    bool send(AccMessage* m) { return config()->sender()->sendAccMessage(m); }
    void fromServer(const Bytes& bytes)
    {
        serverEndpoint->sendTbufChain(ChainOf(bytes));
        local.settle();
    }

    LocalServices local;
    MemoryChannelServices services;
    Listener listener;
    FarSession far;
    PoxAccMessageTransportManager1* transport = nullptr;
    PoxEtpMemoryTransportPair* pair = nullptr;
    PoxEtpConnection1* client = nullptr;
    PoxEtpConnection1* server = nullptr;
    PixEtpEndpoint* serverEndpoint = nullptr;
};

TEST_F(AccTransportTest, SendsOneFramePerRecordOnControlIdTwoOnlyWhileOperatingWithAConnection)
{
    wireListener();
    Msg backspace(NewAccMessageTypeBackspace(7));
    // Frozen: not registered, nothing sent.
    EXPECT_TRUE(services.services.empty());
    EXPECT_FALSE(send(backspace.get()));
    transport->setRunMode(RunModeOperating);
    ASSERT_EQ(services.services.size(), 1u);
    EXPECT_FALSE(send(backspace.get()));
    connect();
    EXPECT_EQ(listener.events, (std::vector<std::string>{"ready", "up"}));
    EXPECT_EQ(listener.readySink, config()->sender());

    Msg target(NewAccMessageTypeEmotionTarget(7, 8));
    EXPECT_TRUE(send(backspace.get()));
    EXPECT_TRUE(send(target.get()));
    local.settle();
    // Type byte, sender doid, then the type's fields, big-endian.
    ASSERT_EQ(far.payloads.size(), 2u);
    EXPECT_EQ(far.payloads[0], WireCat({{1}, WireU64(7)}));
    EXPECT_EQ(far.payloads[1], WireCat({{5}, WireU64(7), WireU64(8)}));
    // The records are still the caller's.
    EXPECT_EQ(backspace->senderDoid, 7u);
    EXPECT_FALSE(send(nullptr));

    transport->setRunMode(RunModeFrozen);
    EXPECT_TRUE(services.services.empty());
    EXPECT_FALSE(send(backspace.get()));
}

TEST_F(AccTransportTest, AConnectionOpenedWithNoListenersStillGetsItsEndpoint)
{
    transport->setRunMode(RunModeOperating);
    connect();
    Msg backspace(NewAccMessageTypeBackspace(9));
    EXPECT_TRUE(send(backspace.get()));
    local.settle();
    ASSERT_EQ(far.payloads.size(), 1u);
    EXPECT_EQ(far.payloads[0], WireCat({{1}, WireU64(9)}));
    EXPECT_TRUE(listener.events.empty());
}

TEST_F(AccTransportTest, AfterTheConnectionClosesSendingFailsUntilTheNextOpens)
{
    wireListener();
    transport->setRunMode(RunModeOperating);
    connect();
    Msg m(NewAccMessageTypeBackspace(7));
    EXPECT_TRUE(send(m.get()));
    listener.events.clear();
    client->setRunMode(RunModeFrozen);
    local.settle();
    EXPECT_EQ(listener.events, (std::vector<std::string>{"down"}));
    EXPECT_FALSE(send(m.get()));
    EXPECT_FALSE(send(m.get()));

    PoxEtpMemoryTransportPair* second = NewEtpMemoryTransportPair();
    PoxEtpConnection1* again = NewMemoryChannelEnd(local, second->end(0));
    services.open(again->castToPixEtpConnection());
    EXPECT_EQ(listener.events, (std::vector<std::string>{"down", "ready", "up"}));
    EXPECT_TRUE(send(m.get()));
    transport->setRunMode(RunModeFrozen);
    again->deleteMe();
    second->deleteMe();
}

TEST_F(AccTransportTest, FramesAreDecodedForTheReceiverAndMalformedOnesDroppedWithTheirLine)
{
    transport->setRunMode(RunModeOperating);
    connect();
    TestLogCapture log(u"Acc");
    const std::u16string line = u"AccMessageTransportManager1::receiveTbufChain - poorly formed message.  Dropping.\n";

    // Before the receiver is set: released undecoded (a malformed frame logs nothing).
    fromServer(Bytes{11, 0, 0});
    fromServer(WireCat({{1}, WireU64(3)}));
    EXPECT_EQ(log.count(line), 0);
    EXPECT_TRUE(listener.records.empty());

    wireListener();
    fromServer(WireCat({{5}, WireU64(3), WireU64(4)}));
    ASSERT_EQ(listener.records.size(), 1u);
    EXPECT_EQ(listener.records[0]->type_, AccMessageTypeEmotionTarget);
    EXPECT_EQ(listener.records[0]->senderDoid, 3u);
    EXPECT_EQ(listener.records[0]->targetDoid, 4u);

    for (const Bytes& bad : {Bytes{11, 0, 0}, Bytes{99}, WireCat({{5}, WireU64(3)})}) {
        const int before = log.count(line, 4);
        fromServer(bad);
        EXPECT_EQ(log.count(line, 4), before + 1);
        EXPECT_EQ(listener.records.size(), 1u);
    }

    // A record the receiver does not take is released by the transport (the leak check sees it).
    listener.consume = false;
    fromServer(WireCat({{1}, WireU64(3)}));
    EXPECT_EQ(listener.refused, 1);
    EXPECT_EQ(listener.records.size(), 1u);
}

} // namespace
