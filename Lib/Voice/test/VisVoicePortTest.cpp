#include "Tbuf/PoTbuf.h"
#include "Vis/PixVisClientRouter.h"
#include "Vis/PoxVisClient.h"
#include "Voice/VisVoicePort.h"
#include "Voice/VoiceMessageBuilder.h"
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

TEST(VisVoicePortTest, PacketsLeaveAsBangHeaderAndPayloadWithTheClientsSession)
{
    std::vector<std::vector<u8>> datagrams;
    u64 to = 0;
    PoxVisClient* client = NewVisClient();
    auto* router = new CapturingRouter;
    router->datagrams = &datagrams;
    router->to = &to;
    client->setVisClientRouter(router);
    client->setLoginDoid(42);
    const u8 key[16] = {1, 2, 3};
    const u64 server = (u64{0x5000} << 32) | 0x0100007F;
    client->adoptSession(server, 0x10203, key);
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

}  // namespace
