// Voice from a view server: a voice datagram of a bound speaker, taken by a real vis client on
// the threaded router's network thread, reaches the world's interpreter through the voice port.
#include "VisLoopbackFixture.h"

#include "Voice/VisVoicePort.h"
#include "Voice/VoiceMessageInterpreter.h"
#include "VoiceTestSupport.h"

#include <mutex>

namespace {

using namespace vistest;

// What the interpreter hands on, kept under a lock (it runs on the network thread).
struct LockedSink final : PixVoiceMessageSink, PixVoiceChannelSink
{
    // One object plays both the sink and its channel, so makeChannelSink returns itself. Speakers
    // would share the block list, and speaker and made hold the latest request; the tests use one
    // speaker each.
    PixVoiceChannelSink* makeChannelSink(u64 doid, const VoiceFormat& format) override
    {
        std::lock_guard<std::mutex> hold(mutex);
        speaker = doid;
        made = format;
        return this;
    }
    void negativeAcknowledgement() override {}
    void destroy() override
    {
        std::lock_guard<std::mutex> hold(mutex);
        destroyed = true;
    }
    double bufferedTime() override { return 1.0; }
    double receive(PoTbuf* block) override
    {
        // The bytes are copied before the lock is taken, which keeps the locked part short. The
        // block itself is not deleted here.
        std::vector<u8> bytes(block->length());
        block->copyData(0, bytes.data(), block->length());
        std::lock_guard<std::mutex> hold(mutex);
        blocks.push_back(bytes);
        return 1.0;
    }
    double conceal() override { return 1.0; }
    void close() override {}

    // Lets the test thread poll while the network thread may be adding a block.
    size_t blockCount()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return blocks.size();
    }

    std::mutex mutex;
    u64 speaker = 0;
    VoiceFormat made;
    std::vector<std::vector<u8>> blocks;
    bool destroyed = false;
};

// A suite name of its own lets these tests be instantiated for the threaded router alone.
class VisVoiceLoopback : public VisLoopback
{
};

TEST_P(VisVoiceLoopback, ABoundSpeakersVoiceDatagramReachesTheInterpreterThroughThePort)
{
    LockedSink sink;
    // The port takes the interpreter over, and the interpreter its sink: destroying the port at
    // the end is what sets sink.destroyed.
    PoxVoiceMessageInterpreter* interpreter = NewVoiceMessageInterpreter(&sink, env, nullptr);
    PoxVisVoicePort* port = NewHostVisVoicePort(interpreter, threadedFactory->realtimeRegistrar());
    client->setVoiceReceiver(port->voiceReceiverFace());
    ASSERT_TRUE(connect());
    u16 word = 0;
    // The binding gives doid 1000 a table word. It must arrive before the voice datagram, which
    // names its speaker by that word and nothing else.
    deliver(server->vdu({server->bind(1000, &word)}));

    // The speaker's packet: its table word as the session, opcode 2, the format (level 800,
    // Speex ultra-wideband, jitter 2), one block.
    TvpVoiceHeader h{};
    h.sessionId.sessionId = word;
    h.opcode = 2;
    h.hasformat = 1;
    h.format[0].baseVolume = 100;
    h.format[0].soundFormat = 6;
    h.format[0].jitter = 2;
    u8 head[16];
    // Marshalling returns the number of header bytes written, and 0 would mean failure. The block
    // follows directly after them.
    const unsigned n = TvpVoiceHeaderMarshal(h, head, sizeof head);
    ASSERT_GT(n, 0u);
    Bytes datagram(head, head + n);
    // Arbitrary bytes will do, because no Speex stage sits between the interpreter and this sink:
    // they must arrive unchanged, with the format still 6.
    datagram.insert(datagram.end(), {0xB1, 0xB2, 0xB3, 0xB4});
    server->sendRaw(datagram, routerPort());
    ASSERT_TRUE(pump([&] { return sink.blockCount() == 1; }));
    {
        std::lock_guard<std::mutex> hold(sink.mutex);
        EXPECT_EQ(sink.speaker, 1000u);
        // The header's 100 is expanded to a level again: 100 * 8 = 800.
        EXPECT_EQ(sink.made.baseVolume, 800u);
        EXPECT_EQ(sink.made.soundFormat, 6u);
        EXPECT_EQ(sink.blocks[0], (std::vector<u8>{0xB1, 0xB2, 0xB3, 0xB4}));
    }

    // The client must let go of the port's receiver face before the port is destroyed, or it would
    // keep a pointer to an object that has ended.
    client->setVoiceReceiver(nullptr);
    port->destroy();
    EXPECT_TRUE(sink.destroyed);
}

// Makes each call's vis client as the user host does: a session of its own asked of the call's
// vis management address for its group.
struct CallMaker final : PixVisCallMaker
{
    PoxVisClient* makeVisCall(u64 visMgmtAddr, u64 groupId, PixVisVoiceReceiver* receiver) override
    {
        // Refusing happens before anything is created, so there is no client to clean up and made
        // stays null.
        if (refuse)
            return nullptr;
        PoxVisClient* c = NewVisClient();
        c->setName(u"vc.visCall-77");
        c->setEnvironment(env);
        // A router of its own keeps the call's traffic apart from the fixture's client.
        c->setVisClientRouter(routers->newRouter());
        c->setLoginDoid(kPilot);
        c->setVisMgmtAddr(visMgmtAddr, groupId);
        c->setVoiceReceiver(receiver);
        c->setSessionKeyDirectory(keys);
        // Login, management address with group, receiver and keys are all in place before the
        // client starts operating.
        c->setRunMode(RunModeOperating);
        c->setEstimatedServerTime(serverTime);
        // Kept so the test can look at the connection; the client itself goes to the caller.
        made = c;
        return c;
    }
    PixEnvironment* env = nullptr;
    PixVisClientRouterFactory* routers = nullptr;
    PixLoginServiceSessionKeyDirectory* keys = nullptr;
    double serverTime = 0;
    PoxVisClient* made = nullptr;
    bool refuse = false;
};

TEST_P(VisVoiceLoopback, ACallsVoiceGoesOverASessionOfItsOwnForItsGroup)
{
    CallMaker maker;
    maker.env = env;
    maker.routers = routerFactory();
    maker.keys = &keys;
    maker.serverTime = local.vq.clock.time();
    PoxVisCallVoiceTransport* transport =
        NewVisCallVoiceTransport(&maker, local.vq.queue(), threadedFactory->realtimeRegistrar());
    LockedSink sink;
    // On success the transport takes over the interpreter as the stream's receiver, and the test
    // does not destroy it itself.
    PixVoicePacketSink* stream =
        transport->openVoiceStream(local.address, 77, NewVoiceMessageInterpreter(&sink, env, nullptr));
    ASSERT_NE(stream, nullptr);
    ASSERT_NE(maker.made, nullptr);
    // Opening the stream does not finish the connection. The queue has to run so that the session
    // request reaches the view manager and its answer comes back.
    local.vq.advance(0);
    local.settle();
    ASSERT_TRUE(pump([&] { return maker.made->isConnected() && maker.made->visAddr() == server->address(); }));
    ASSERT_EQ(visMan.calls.size(), 1u);
    EXPECT_EQ(visMan.calls[0].command, u"newSession");
    EXPECT_NE(visMan.calls[0].query.find(u"group=77"), std::u16string::npos)
        << NarrowText(visMan.calls[0].query.c_str());

    // A speaker of the call reaches the call's interpreter.
    u16 word = 0;
    const u16 port = routerPort();
    ASSERT_NE(port, 0);
    // The packet count is taken before the binding is sent. Waiting for it to change makes sure
    // the call's client has received a packet since then before the voice datagram follows.
    const VisConnectionStats before = maker.made->connectionStats();
    server->sendRaw(server->vdu({server->bind(1000, &word)}), port);
    ASSERT_TRUE(pump([&] { return maker.made->connectionStats().packets != before.packets; }));
    TvpVoiceHeader h{};
    h.sessionId.sessionId = word;
    h.opcode = 2;
    h.hasformat = 1;
    h.format[0].baseVolume = 100;
    h.format[0].soundFormat = 6;
    h.format[0].jitter = 2;
    u8 head[16];
    const unsigned n = TvpVoiceHeaderMarshal(h, head, sizeof head);
    ASSERT_GT(n, 0u);
    Bytes datagram(head, head + n);
    datagram.insert(datagram.end(), {0xB1, 0xB2});
    server->sendRaw(datagram, port);
    ASSERT_TRUE(pump([&] { return sink.blockCount() == 1; }));
    {
        std::lock_guard<std::mutex> hold(sink.mutex);
        EXPECT_EQ(sink.speaker, 1000u);
    }

    // The user's voice leaves through the call's session: "!" and the header first.
    const size_t received = server->received.size();
    TvpVoiceHeader out{};
    out.opcode = 2;
    PoTbuf* packet = VoiceTbuf({0xC1, 0xC2});
    // The doid is the one the call's client logged in with. Once the stream answers true the
    // packet is no longer the test's to delete.
    ASSERT_TRUE(stream->sendVoicePacket(out, packet, kPilot));
    ASSERT_TRUE(pump([&] {
        for (size_t i = received; i < server->received.size(); ++i)
            if (!server->received[i].bytes.empty() && server->received[i].bytes[0] == '!')
                return true;
        return false;
    }));

    // Closed from any thread, the stream goes on the main thread with its receiver.
    transport->closeVoiceStream(stream);
    EXPECT_FALSE(sink.destroyed);
    local.vq.advance(0);
    EXPECT_TRUE(sink.destroyed);
    transport->destroy();
}

// The failing counterpart of the handover: when the maker returns null, openVoiceStream returns
// null and does not take the interpreter, so the test must destroy it. Destroying it in the
// transport as well would end it twice.
TEST_P(VisVoiceLoopback, WithoutASessionNoCallStreamOpensAndTheReceiverStaysTheCallers)
{
    CallMaker maker;
    maker.env = env;
    maker.routers = routerFactory();
    maker.keys = &keys;
    maker.serverTime = local.vq.clock.time();
    maker.refuse = true;
    PoxVisCallVoiceTransport* transport =
        NewVisCallVoiceTransport(&maker, local.vq.queue(), threadedFactory->realtimeRegistrar());
    LockedSink sink;
    PoxVoiceMessageInterpreter* interpreter = NewVoiceMessageInterpreter(&sink, env, nullptr);
    EXPECT_EQ(transport->openVoiceStream(local.address, 77, interpreter), nullptr);
    EXPECT_FALSE(sink.destroyed);
    interpreter->destroy();
    EXPECT_TRUE(sink.destroyed);
    transport->destroy();
}

// The port's receiving side runs on the threaded router's network thread.
INSTANTIATE_TEST_SUITE_P(Threaded, VisVoiceLoopback, ::testing::Values(RouterKind::Threaded),
                         [](const ::testing::TestParamInfo<RouterKind>& info) { return RouterKindName(info.param); });

}  // namespace
