#include "Tbuf/PoTbuf.h"
#include "Vis/PixVisClientRouter.h"
#include "Vis/PoxVisClient.h"
#include "Voice/VisVoicePort.h"
#include "Voice/VoiceMessageBuilder.h"
#include "VoiceRealtimeThread.h"
#include "VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

struct CapturingRouter final : PixVisClientRouter
{
    void start(PixVisClientRouterUser*) override {}
    void stop() override {}
    void send(PoTbuf* tbuf, u64 destination) override
    {
        datagrams->push_back(VoiceBytes(tbuf));
        *to = destination;
        tbuf->deleteMe(TBUF_HERE);
    }
    void deleteMe() override { delete this; }
    u16 localPort() override { return 0; }
    std::vector<std::vector<u8>>* datagrams;
    u64* to;
};

struct NoReceiver final : PixVoiceReceiver
{
    bool receiveVoicePacket(const TvpVoiceHeader&, PoTbuf*, u64) override { return false; }
    void destroy() override { destroyed = true; }
    bool destroyed = false;
};

std::string Hex(const std::vector<u8>& bytes)
{
    std::string out;
    for (u8 b : bytes) {
        char t[4];
        std::snprintf(t, sizeof t, "%02X ", b);
        out += t;
    }
    return out;
}

// The view server of the tests: 127.0.0.1, port 0x5000.
constexpr u64 Server = (u64{0x5000} << 32) | 0x0100007F;

// A vis client logged in as doid 42 with session 0x10203 to Server; its datagrams are captured.
PoxVisClient* CapturingClient(std::vector<std::vector<u8>>* datagrams, u64* to)
{
    PoxVisClient* client = NewVisClient();
    auto* router = new CapturingRouter;
    router->datagrams = datagrams;
    router->to = to;
    client->setVisClientRouter(router);
    client->setLoginDoid(42);
    const u8 key[16] = {1, 2, 3};
    client->adoptSession(Server, 0x10203, key);
    return client;
}

TEST(VisVoicePortTest, PacketsLeaveAsBangHeaderAndPayloadWithTheClientsSession)
{
    std::vector<std::vector<u8>> datagrams;
    u64 to = 0;
    PoxVisClient* client = CapturingClient(&datagrams, &to);
    const u64 server = Server;
    NoReceiver receiver;
    PoxVisVoicePort* port = NewVisVoicePort(client, &receiver);

    // Two blocks: hasformat, partialdatacount 1, position 0; level 800 (baseVolume 100),
    // sound format 6, jitter 2; partial size 3.
    VoiceMessageBuilder builder;
    builder.setFormat(800, 6, 2);
    builder.addBlock(VoiceTbuf({0xA1, 0xA2, 0xA3}), port, 42);
    builder.addBlock(VoiceTbuf({0xB1, 0xB2}), port, 42);
    builder.send(port, 42);
    ASSERT_EQ(datagrams.size(), 1u);
    EXPECT_EQ(to, server);
    // "!", sessionId 0x0203, opcode 2, flags 1 0 0 01 000 = 0x88, format 0001100100 110 010 =
    // 0x19 0x32, partial size 3, then the blocks.
    EXPECT_EQ(Hex(datagrams[0]), "21 02 03 00 02 88 19 32 03 A1 A2 A3 B1 B2 ");

    // A doid other than the logged-in one is refused and the buffer stays the caller's as it was.
    TvpVoiceHeader h = builder.header();
    PoTbuf* other = VoiceTbuf({1, 2, 3});
    EXPECT_FALSE(port->sendVoicePacket(h, other, 43));
    EXPECT_EQ(VoiceBytes(other), (std::vector<u8>{1, 2, 3}));
    other->deleteMe(TBUF_HERE);
    EXPECT_EQ(datagrams.size(), 1u);

    port->destroy();
    EXPECT_TRUE(receiver.destroyed);
    client->deleteMe();
}

// The host form: it sends through the client it is told carries the pilot's voice, refuses while
// it knows none, opens no call streams, and waits for a pass of the real-time thread before it
// lets its receiver go.
TEST(VisVoicePortTest, TheHostFormSendsThroughTheClientItIsToldAndWaitsForTheRealtimeThread)
{
    std::vector<std::vector<u8>> datagrams;
    u64 to = 0;
    PoxVisClient* client = CapturingClient(&datagrams, &to);
    NoReceiver receiver;
    VoiceRealtimeThread thread;
    PoxVisVoicePort* port = NewHostVisVoicePort(&receiver, &thread);

    VoiceMessageBuilder builder;
    builder.setFormat(800, 6, 2);
    TvpVoiceHeader h = builder.header();
    PoTbuf* packet = VoiceTbuf({0xB1, 0xB2});
    EXPECT_FALSE(port->sendVoicePacket(h, packet, 42));
    EXPECT_EQ(VoiceBytes(packet), (std::vector<u8>{0xB1, 0xB2}));
    port->voiceClientFace()->setVoiceClient(client);
    ASSERT_TRUE(port->sendVoicePacket(h, packet, 42));
    ASSERT_EQ(datagrams.size(), 1u);
    EXPECT_EQ(to, Server);
    // "!", sessionId 0x0203, opcode 2, flags 1 0 0 00 000 = 0x80, format 0x19 0x32, the block.
    EXPECT_EQ(Hex(datagrams[0]), "21 02 03 00 02 80 19 32 B1 B2 ");
    port->voiceClientFace()->setVoiceClient(nullptr);
    packet = VoiceTbuf({0xC1});
    EXPECT_FALSE(port->sendVoicePacket(h, packet, 42));
    packet->deleteMe(TBUF_HERE);
    EXPECT_EQ(port->openVoiceStream(0x1234, 7, &receiver), nullptr);
    // Its receiver face hands datagrams to the receiver.
    EXPECT_FALSE(port->voiceReceiverFace()->receiveVoice(h, nullptr, 42));

    thread.start(1000);
    port->destroy();
    EXPECT_TRUE(receiver.destroyed);
    EXPECT_GE(thread.passes(), 1);
    thread.stop();
    client->deleteMe();
}

}  // namespace
