// Voice from a view server: a voice datagram of a bound speaker, taken by a real vis client on
// the threaded router's network thread, reaches the world's interpreter through the voice port.
#include "VisLoopbackFixture.h"

#include "Voice/VisVoicePort.h"
#include "Voice/VoiceMessageInterpreter.h"

#include <mutex>

namespace {

using namespace vistest;

// What the interpreter hands on, kept under a lock (it runs on the network thread).
struct LockedSink final : PixVoiceMessageSink, PixVoiceChannelSink
{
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
        std::vector<u8> bytes(block->length());
        block->copyData(0, bytes.data(), block->length());
        std::lock_guard<std::mutex> hold(mutex);
        blocks.push_back(bytes);
        return 1.0;
    }
    double conceal() override { return 1.0; }
    void close() override {}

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

class VisVoiceLoopback : public VisLoopback
{
};

TEST_P(VisVoiceLoopback, ABoundSpeakersVoiceDatagramReachesTheInterpreterThroughThePort)
{
    LockedSink sink;
    PoxVoiceMessageInterpreter* interpreter = NewVoiceMessageInterpreter(&sink, env, nullptr);
    PoxVisVoicePort* port = NewHostVisVoicePort(interpreter, threadedFactory->realtimeRegistrar());
    client->setVoiceReceiver(port->voiceReceiverFace());
    ASSERT_TRUE(connect());
    u16 word = 0;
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
    const unsigned n = TvpVoiceHeaderMarshal(h, head, sizeof head);
    ASSERT_GT(n, 0u);
    Bytes datagram(head, head + n);
    datagram.insert(datagram.end(), {0xB1, 0xB2, 0xB3, 0xB4});
    server->sendRaw(datagram, routerPort());
    ASSERT_TRUE(pump([&] { return sink.blockCount() == 1; }));
    {
        std::lock_guard<std::mutex> hold(sink.mutex);
        EXPECT_EQ(sink.speaker, 1000u);
        EXPECT_EQ(sink.made.baseVolume, 800u);
        EXPECT_EQ(sink.made.soundFormat, 6u);
        EXPECT_EQ(sink.blocks[0], (std::vector<u8>{0xB1, 0xB2, 0xB3, 0xB4}));
    }

    client->setVoiceReceiver(nullptr);
    port->destroy();
    EXPECT_TRUE(sink.destroyed);
}

// The port's receiving side runs on the threaded router's network thread.
INSTANTIATE_TEST_SUITE_P(Threaded, VisVoiceLoopback, ::testing::Values(RouterKind::Threaded),
                         [](const ::testing::TestParamInfo<RouterKind>& info) { return RouterKindName(info.param); });

}  // namespace
