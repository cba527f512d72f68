// The record transport over two channel connections joined in memory: sends only while Operating
// with an open connection, decoding for the receiver, malformed chains dropped, and closing.
#include "CallClient/CallMessageTransportManager.h"

#include "CallMessage/CallMessage.h"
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

using Msg = std::unique_ptr<CallMessage>;
using Bytes = std::vector<u8>;

PoTbufChain* ChainOf(const Bytes& bytes)
{
    u8* data;
    PoTbufChain* chain = MakeTbufChain(NewWireTbuf(bytes.size(), &data, TBUF_HERE));
    std::memcpy(data, bytes.data(), bytes.size());
    return chain;
}

// The far end's session on control id 8.
struct FarSession final : PixEtpSession
{
    void receiveTbufChain(PoTbufChain* chain) override { payloads.push_back(TakeChainBytes(chain)); }
    void onEtpConnectionClosed() override {}
    std::vector<Bytes> payloads;
};

using Services = MemoryChannelServices;

struct Receiver final : PixCallMessageSink, PixCallMessageTransportManagerNotify, PixCallMessageSinkReadyNotify
{
    bool receiveCallMessage(CallMessage* m) override
    {
        records.emplace_back(m);
        return true;
    }
    void setCallMessageSinkReadyNotify(PixCallMessageSinkReadyNotify*) override {}
    void notifyCallMessageTransportManagerConnectionActivated() override { events.push_back("activated"); }
    void notifyCallMessageTransportManagerConnectionSuspended() override { events.push_back("suspended"); }
    void onCallMessageSinkReady(PixCallMessageSink* sink) override
    {
        events.push_back("ready");
        readySink = sink;
    }
    std::vector<Msg> records;
    std::vector<std::string> events;
    PixCallMessageSink* readySink = nullptr;
};

class CallTransportTest : public ::testing::Test
{
protected:
    CallTransportTest()
    {
        FidEnableFidsInThread();
        manager = NewCallMessageTransportManager();
        manager->setEtpServiceManager(&services);
        manager->setCallMessageReceiver(&receiver);
        manager->setConnectionNotify(&receiver);
        manager->transmitter()->setCallMessageSinkReadyNotify(&receiver);
    }
    ~CallTransportTest() override
    {
        manager->deleteMe();
        ReleaseMemoryChannel(serverEndpoint, client, server, pair);
    }
    PoxEtpConnection1* newConnection(PixEtpPreplumbedTransport* transport)
    {
        PoxEtpConnection1* c = NewMemoryChannelEnd(local, transport);
        return c;
    }
    // The manager's connection and the far end, which listens on control id 8.
    void connect()
    {
        pair = NewEtpMemoryTransportPair();
        client = newConnection(pair->end(0));
        server = newConnection(pair->end(1));
        serverEndpoint = server->castToPixEtpConnection()->newEtpEndpoint(8, &far);
        services.open(client->castToPixEtpConnection());
        local.settle();
    }
    bool send(CallMessage* m) { return manager->transmitter()->receiveCallMessage(m); }
    void fromServer(const Bytes& bytes)
    {
        serverEndpoint->sendTbufChain(ChainOf(bytes));
        local.settle();
    }

    LocalServices local;
    Services services;
    Receiver receiver;
    FarSession far;
    PoxCallMessageTransportManager* manager = nullptr;
    PoxEtpMemoryTransportPair* pair = nullptr;
    PoxEtpConnection1* client = nullptr;
    PoxEtpConnection1* server = nullptr;
    PixEtpEndpoint* serverEndpoint = nullptr;
};

TEST_F(CallTransportTest, SendsOnlyWhileOperatingWithAnOpenConnectionAndLeavesTheRecordToTheCaller)
{
    Msg m(NewCallMessageTypeInviteAccept(5, 6));
    const Bytes wire = TakeTbufBytes(MakeTbufForCallMessage(m.get()));

    // Frozen: not registered, nothing sent.
    EXPECT_TRUE(services.services.empty());
    EXPECT_FALSE(send(m.get()));
    manager->setRunMode(RunModeOperating);
    ASSERT_EQ(services.services.size(), 1u);
    // Operating without a connection.
    EXPECT_FALSE(send(m.get()));
    connect();
    EXPECT_EQ(receiver.events, (std::vector<std::string>{"ready", "activated"}));
    EXPECT_EQ(receiver.readySink, manager->transmitter());
    EXPECT_TRUE(send(m.get()));
    local.settle();
    ASSERT_EQ(far.payloads.size(), 1u);
    EXPECT_EQ(far.payloads[0], wire);
    // The record is still the caller's and unchanged.
    EXPECT_EQ(m->type_, CallMessageTypeInviteAccept);
    EXPECT_EQ(m->groupId, 5u);

    // Frozen again: unregistered, the endpoint released, sends refused.
    manager->setRunMode(RunModeFrozen);
    EXPECT_TRUE(services.services.empty());
    EXPECT_FALSE(send(m.get()));
    EXPECT_FALSE(send(nullptr));
}

TEST_F(CallTransportTest, DecodedRecordsGoToTheReceiverAndMalformedChainsAreDroppedWithTheLine)
{
    manager->setRunMode(RunModeOperating);
    connect();
    TestLogCapture log(u"Call");
    // An Invite record: type 2, group 5, invited 6, inviting 7, no details.
    fromServer(WireCat({{2}, WireU64(5), WireU64(6), WireU64(7), WireU32(0)}));
    ASSERT_EQ(receiver.records.size(), 1u);
    EXPECT_EQ(receiver.records[0]->type_, CallMessageTypeInvite);
    EXPECT_EQ(receiver.records[0]->groupId, 5u);
    EXPECT_EQ(receiver.records[0]->invite.invitedDoid, 6u);
    EXPECT_EQ(receiver.records[0]->invite.invitingDoid, 7u);
    EXPECT_FALSE(log.contains(u"poorly formed"));

    // The same record cut short, and an unknown type: dropped, logged, nothing delivered.
    for (const Bytes& bad : {WireCat({{2}, WireU64(5), WireU64(6)}), Bytes{42, 1, 2}}) {
        const int before = log.count(u"CallMessageTransportManager::receiveTbufChain - poorly formed message.  Dropping.\n");
        fromServer(bad);
        EXPECT_EQ(log.count(u"CallMessageTransportManager::receiveTbufChain - poorly formed message.  Dropping.\n"), before + 1);
        EXPECT_EQ(receiver.records.size(), 1u);
    }
}

TEST_F(CallTransportTest, ClosingForgetsTheEndpointAndTellsTheListener)
{
    manager->setRunMode(RunModeOperating);
    connect();
    Msg m(NewCallMessageTypeLeaveConversation(5, 6, 6));
    EXPECT_TRUE(send(m.get()));
    receiver.events.clear();
    client->setRunMode(RunModeFrozen);
    local.settle();
    EXPECT_EQ(receiver.events, (std::vector<std::string>{"suspended"}));
    EXPECT_FALSE(send(m.get()));
    // A new connection brings it back.
    PoxEtpMemoryTransportPair* second = NewEtpMemoryTransportPair();
    PoxEtpConnection1* again = newConnection(second->end(0));
    services.open(again->castToPixEtpConnection());
    EXPECT_EQ(receiver.events, (std::vector<std::string>{"suspended", "ready", "activated"}));
    manager->setRunMode(RunModeFrozen);
    again->deleteMe();
    second->deleteMe();
}

} // namespace
