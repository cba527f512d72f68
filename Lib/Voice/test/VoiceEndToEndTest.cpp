// Captured speech through the sender, a voice stream of the loopback transport, the interpreter
// and a call's sink into its player, against a bare libspeex encode and decode of the same blocks.
#include "LoopbackVoiceTransport.h"
#include "Voice/VoiceCallFactory.h"
#include "VoiceSenderFixture.h"

#include <gtest/gtest.h>
#include <speex/speex.h>

#include <memory>

namespace {

struct RecordingRegistrar final : PixVoiceRealtimeRegistrar
{
    void registerVoiceService(PixVoiceRealtimeService* s) override { services.push_back(s); }
    void unregisterVoiceService(PixVoiceRealtimeService* s) override { std::erase(services, s); }
    std::vector<PixVoiceRealtimeService*> services;
};

struct QuietStatus final : PixVoiceStatusCallback
{
    void onTalkReleasedChanged(bool) override {}
    void onUserSpeaking(const WChar*) override {}
    void onUserStopped() override {}
    void onSpeakerStarted(u64 doid) override { started.push_back(doid); }
    void onSpeakerStopped(u64 doid) override { stopped.push_back(doid); }
    std::vector<u64> started, stopped;
};

// The reference: one encoder for the monologue's blocks, one decoder for what is played.
struct BareCodec
{
    BareCodec()
    {
        enc = speex_encoder_init(&speex_uwb_mode);
        dec = speex_decoder_init(&speex_uwb_mode);
        spx_int32_t rate = 32000, complexity = 1, bitRate = 16000;
        speex_encoder_ctl(enc, SPEEX_SET_SAMPLING_RATE, &rate);
        speex_encoder_ctl(enc, SPEEX_SET_COMPLEXITY, &complexity);
        speex_encoder_ctl(enc, SPEEX_SET_BITRATE, &bitRate);
        speex_decoder_ctl(dec, SPEEX_SET_SAMPLING_RATE, &rate);
        speex_bits_init(&bits);
    }
    ~BareCodec()
    {
        speex_bits_destroy(&bits);
        speex_encoder_destroy(enc);
        speex_decoder_destroy(dec);
    }
    std::vector<std::vector<char>> encode(const std::vector<s16>& block)
    {
        std::vector<std::vector<char>> frames;
        for (int f = 0; f < 2; ++f) {
            std::vector<spx_int16_t> in(block.begin() + f * 640, block.begin() + (f + 1) * 640);
            speex_bits_reset(&bits);
            speex_encode_int(enc, in.data(), &bits);
            char out[200];
            const int n = speex_bits_write(&bits, out, sizeof out);
            frames.emplace_back(out, out + n);
        }
        return frames;
    }
    void decode(std::vector<std::vector<char>>* frames, std::vector<s16>* out)
    {
        for (int f = 0; f < 2; ++f) {
            std::vector<spx_int16_t> pcm(640);
            if (frames == nullptr) {
                speex_decode_int(dec, nullptr, pcm.data());
            } else {
                speex_bits_read_from(&bits, (*frames)[f].data(), static_cast<int>((*frames)[f].size()));
                speex_decode_int(dec, &bits, pcm.data());
            }
            out->insert(out->end(), pcm.begin(), pcm.end());
        }
    }
    void* enc;
    void* dec;
    SpeexBits bits;
};

TEST(VoiceEndToEndTest, SpeechReachesTheCallPlayerAsBareLibspeexDecodesItWithLossAndReordering)
{
    constexpr u64 Listener = 77, Host = 0x1234, Group = 99;
    VoiceSenderFixture f;
    f.login();
    auto transport = std::make_unique<LoopbackVoiceTransport>();
    RecordingRegistrar registrar;
    VoiceSoundSystem listenerSound;
    QuietStatus speakerStatus, listenerStatus;

    transport->setSpeaker(VoiceSenderFixture::Pilot);
    PoxVoiceCallFactory* speakerCalls =
        NewVoiceCallFactory(f.env, f.vq.queue(), &f.sound, &registrar, f.sender, transport.get(), nullptr);
    PixCallVoiceSource* speaker = speakerCalls->makeVoiceCall(Host, Group, &speakerStatus);
    transport->setSpeaker(Listener);
    PoxVoiceCallFactory* listenerCalls =
        NewVoiceCallFactory(f.env, f.vq.queue(), &listenerSound, &registrar, nullptr, transport.get(), nullptr);
    PixCallVoiceSource* listener = listenerCalls->makeVoiceCall(Host, Group, &listenerStatus);
    ASSERT_NE(speaker, nullptr);
    ASSERT_NE(listener, nullptr);
    ASSERT_EQ(transport->streams.size(), 2u);
    EXPECT_EQ(registrar.services.size(), 2u);

    // The user talks into the call for nine blocks.
    const std::vector<s16> speech = VoiceSpeechSamples(9 * VoiceBlockSamples);
    std::vector<std::vector<s16>> blocks;
    for (size_t k = 0; k < 9; ++k)
        blocks.emplace_back(speech.begin() + k * VoiceBlockSamples, speech.begin() + (k + 1) * VoiceBlockSamples);
    speaker->setGains(0.5, 1.0);
    speaker->startTalking();
    f.pass({});
    f.sender->setTalkReleased(false);
    for (size_t k = 0; k < 8; ++k)
        f.pass({blocks[k]});
    f.sender->setTalkReleased(true);
    f.pass({blocks[8]});
    ASSERT_EQ(transport->datagrams.size(), 9u);
    EXPECT_TRUE(f.world.headers.empty());

    // The network loses the third packet and swaps the sixth and seventh.
    std::vector<LoopbackVoiceTransport::Datagram> sent(transport->datagrams.begin(), transport->datagrams.end());
    transport->datagrams.clear();
    for (size_t k : {0, 1, 3, 4, 6, 5, 7, 8})
        ASSERT_TRUE(transport->deliver(sent[k]));
    f.vq.advance(0.001);

    // Played: 0, 1, concealed 2, 3, 4, concealed 5 (6 came first), 6, 7, 8; the late 5 is dropped.
    BareCodec bare;
    std::vector<std::vector<std::vector<char>>> encoded;
    for (const auto& b : blocks)
        encoded.push_back(bare.encode(b));
    std::vector<s16> expected;
    for (int k : {0, 1, -1, 3, 4, -1, 6, 7, 8})
        bare.decode(k < 0 ? nullptr : &encoded[static_cast<size_t>(k)], &expected);

    ASSERT_EQ(listenerSound.players.size(), 1u);
    EXPECT_EQ(listenerSound.playerRequests[0].format, static_cast<u32>(SoundFormatPcmUWB));
    const RecordingStreamingPlayer& player = *listenerSound.players[0];
    EXPECT_EQ(player.samples.size(), expected.size());
    EXPECT_TRUE(player.samples == expected);
    EXPECT_TRUE(player.finished);  // the terminal packet ended the monologue
    EXPECT_EQ(listenerStatus.started, std::vector<u64>{VoiceSenderFixture::Pilot});
    EXPECT_EQ(listenerStatus.stopped, std::vector<u64>{VoiceSenderFixture::Pilot});
    EXPECT_TRUE(speakerStatus.started.empty());

    speaker->release();
    listener->release();
    f.pass({});
    transport.reset();
    f.vq.advance(0.001);
    EXPECT_TRUE(registrar.services.empty());
    speakerCalls->destroy();
    listenerCalls->destroy();
}

}  // namespace
