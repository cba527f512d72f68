// Captured speech through the sender, a voice stream of the loopback transport, the interpreter
// and a call's sink into its player (a recording one, and the sound driver's over a memory
// sink), against a bare libspeex encode and decode of the same blocks.
#include "LoopbackVoiceTransport.h"
#include "Voice/VoiceCallFactory.h"
#include "VoiceSenderFixture.h"

#include "EventApi/PiEventQueue.h"
#include "SoundDriver/MemorySoundOutput.h"
#include "SoundDriver/MilesSoundDriver.h"
#include "SoundDriver/test/SoundTestSupport.h"

#include <gtest/gtest.h>
#include <speex/speex.h>

#include <memory>

namespace {

using namespace soundtest;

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

// A call between the fixture's pilot (talking) and a listener whose players come from
// listenerSound: nine blocks of speech, the third packet lost, the sixth and seventh swapped.
// expected receives what a bare libspeex decode of the played sequence gives.
struct CallScenario
{
    static constexpr u64 Listener = 77, Host = 0x1234, Group = 99;

    explicit CallScenario(PixSoundAssetManager2* listenerSound)
    {
        f.login();
        transport = std::make_unique<LoopbackVoiceTransport>();
        transport->setSpeaker(VoiceSenderFixture::Pilot);
        speakerCalls = NewVoiceCallFactory(f.env, f.vq.queue(), &f.sound, &registrar, f.sender, transport.get(), nullptr);
        speaker = speakerCalls->makeVoiceCall(Host, Group, &speakerStatus);
        transport->setSpeaker(Listener);
        listenerCalls =
            NewVoiceCallFactory(f.env, f.vq.queue(), listenerSound, &registrar, nullptr, transport.get(), nullptr);
        listener = listenerCalls->makeVoiceCall(Host, Group, &listenerStatus);
    }
    ~CallScenario()
    {
        speaker->release();
        listener->release();
        f.pass({});
        // The released call's sender went on that pass and ended its stream; the listener's
        // call has no voice control, so its stream stays until the transport goes.
        EXPECT_TRUE(transport->streams[0]->closed);
        EXPECT_FALSE(transport->streams[1]->closed);
        transport.reset();
        f.vq.advance(0.001);
        EXPECT_TRUE(registrar.services.empty());
        speakerCalls->destroy();
        listenerCalls->destroy();
    }

    void run(std::vector<s16>* expected)
    {
        ASSERT_NE(speaker, nullptr);
        ASSERT_NE(listener, nullptr);
        ASSERT_EQ(transport->streams.size(), 2u);
        EXPECT_EQ(registrar.services.size(), 2u);
        // The user talks into the call for nine blocks.
        const std::vector<std::vector<s16>> blocks = VoiceSpeechBlocks(9);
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

        // Played: 0, 1, concealed 2, 3, 4, concealed 5 (6 came first), 6, 7, 8; the late 5 is
        // dropped.
        BareCodec bare;
        std::vector<std::vector<std::vector<char>>> encoded;
        for (const auto& b : blocks)
            encoded.push_back(bare.encode(b));
        for (int k : {0, 1, -1, 3, 4, -1, 6, 7, 8})
            bare.decode(k < 0 ? nullptr : &encoded[static_cast<size_t>(k)], expected);
        EXPECT_EQ(listenerStatus.started, std::vector<u64>{VoiceSenderFixture::Pilot});
        EXPECT_EQ(listenerStatus.stopped, std::vector<u64>{VoiceSenderFixture::Pilot});
        EXPECT_TRUE(speakerStatus.started.empty());
    }

    VoiceSenderFixture f;
    std::unique_ptr<LoopbackVoiceTransport> transport;
    RecordingVoiceRegistrar registrar;
    QuietStatus speakerStatus, listenerStatus;
    PoxVoiceCallFactory* speakerCalls = nullptr;
    PoxVoiceCallFactory* listenerCalls = nullptr;
    PixCallVoiceSource* speaker = nullptr;
    PixCallVoiceSource* listener = nullptr;
};

TEST(VoiceEndToEndTest, SpeechReachesTheCallPlayerAsBareLibspeexDecodesItWithLossAndReordering)
{
    VoiceSoundSystem listenerSound;
    std::vector<s16> expected;
    {
        CallScenario call(&listenerSound);
        call.run(&expected);
    }
    ASSERT_EQ(listenerSound.players.size(), 1u);
    EXPECT_EQ(listenerSound.playerRequests[0].format, static_cast<u32>(SoundFormatPcmUWB));
    EXPECT_EQ(listenerSound.playerRequests[0].mode, SoundModeDirect);
    const RecordingStreamingPlayer& player = *listenerSound.players[0];
    EXPECT_EQ(player.samples.size(), 9u * VoiceBlockSamples);
    EXPECT_TRUE(player.samples == expected);
    EXPECT_TRUE(player.finished);  // the terminal packet ended the monologue
}

// The sound module's players over a running driver whose output is a memory sink; each player
// is wrapped so that what the call writes into it is kept too.
struct MemorySinkSound final : PixSoundAssetManager2
{
    struct Tap final : PiStreamingSoundPlayer
    {
        void set3d(const Triple& p, const Triple& v, double volume, double range) override { inner->set3d(p, v, volume, range); }
        void setVolumeAndPan(double volume, double pan) override
        {
            volumes.push_back({volume, pan});
            inner->setVolumeAndPan(volume, pan);
        }
        int write(PoTbuf* pcm) override
        {
            const std::vector<s16> s = VoiceSamples(pcm);
            samples.insert(samples.end(), s.begin(), s.end());
            return inner->write(pcm);
        }
        double bufferedTime() override { return inner->bufferedTime(); }
        double finish() override
        {
            finished = true;
            return inner->finish();
        }
        PiStreamingSoundPlayer* inner;
        std::vector<s16> samples;
        std::vector<std::pair<double, double>> volumes;
        bool finished = false;
    };
    PixSoundInstance* makeSoundInstance(const StringId& n) override { return real->makeSoundInstance(n); }
    PixSoundInstance* makeSoundInstance2(const StringId& n) override { return real->makeSoundInstance2(n); }
    SoundMicId addMic() override { return real->addMic(); }
    void setPreferredMicHint(SoundMicId m) override { real->setPreferredMicHint(m); }
    void removeMic(SoundMicId m) override { real->removeMic(m); }
    void setMicVolume(SoundMicId m, double v) override { real->setMicVolume(m, v); }
    void setMic3dPosition(SoundMicId m, const Triple& p, const Triple& v, const FastOri& o) override
    {
        real->setMic3dPosition(m, p, v, o);
    }
    PixSoundMic* mic() override { return real->mic(); }
    PiStreamingSoundPlayer* makeStreamingSoundPlayer(u32 format, SoundMode mode, double startDelay) override
    {
        startDelays.push_back(startDelay);
        PiStreamingSoundPlayer* inner = real->makeStreamingSoundPlayer(format, mode, startDelay);
        if (inner == nullptr)
            return nullptr;
        taps.push_back(std::make_unique<Tap>());
        taps.back()->inner = inner;
        return taps.back().get();
    }
    PiStreamingSoundRecorder* makeStreamingSoundRecorder(u32 f, float g) override { return real->makeStreamingSoundRecorder(f, g); }
    void set3dSoundsSuppressed(bool s) override { real->set3dSoundsSuppressed(s); }
    PixSoundAssetManager2* real = nullptr;
    std::vector<std::unique_ptr<Tap>> taps;
    std::vector<double> startDelays;
};

TEST(VoiceEndToEndTest, TheCallPlaysOnTheSoundDriversMemorySinkAsTheMixerRulesSay)
{
    VirtualQueue driverQueue;
    PiEventQueue* previousQueue = DefaultEventQueue();
    SetDefaultEventQueue(driverQueue.queue());
    auto* output = new MemorySoundOutput;
    PoxMilesSoundDriver* driver = NewMilesSoundDriver(output);
    driver->setRunMode(RunModeOperating);
    PoxHashingEnvironment* store = NewHashingEnvironment();
    MemorySinkSound sound;
    sound.real = MakeAndPutSoundAssetManager2Adaptor(nullptr, nullptr, store->environment(), store->environment());
    std::vector<s16> expected;
    {
        CallScenario call(&sound);
        call.run(&expected);
        ASSERT_EQ(sound.taps.size(), 1u);
        const MemorySinkSound::Tap& tap = *sound.taps[0];
        EXPECT_TRUE(tap.samples == expected);
        EXPECT_TRUE(tap.finished);
        ASSERT_FALSE(tap.volumes.empty());
        EXPECT_EQ(tap.volumes[0], std::make_pair(0.5, 0.5));

        // The stream: 32 kHz samples in a ring of four seconds' bytes, written from the start delay
        // on; volume 0.5 at pan 0.5 is -2,000 hundredths of a decibel on both sides (gain 0.1).
        ExpectedStream stream;
        stream.rate = 32000;
        stream.ring.assign(32000 * 2, 0.0f);
        const size_t offset = static_cast<size_t>(std::lround(sound.startDelays[0] * 32000.0));
        for (size_t i = 0; i < expected.size(); ++i)
            stream.ring[offset + i] = expected[i];
        stream.leftGain = stream.rightGain = 0.1f;
        const u32 frames = static_cast<u32>((offset + expected.size()) * 44100 / 32000) + 50;
        const std::vector<s16> mixed = output->mixFrames(frames);
        const std::vector<s16> want = stream.mix(frames);
        EXPECT_GT(Peak(mixed), 100);
        size_t differing = 0;
        for (size_t k = 0; k < mixed.size(); ++k)
            differing += std::abs(mixed[k] - want[k]) > 1 ? 1 : 0;
        EXPECT_EQ(differing, 0u);
        driverQueue.advance(5.0);  // the finished player goes
    }
    ReleaseSoundAssetManager2Adaptor(sound.real, store->environment());
    driver->setRunMode(RunModeFrozen);
    driver->deleteMe();
    store->deleteMe();
    SetDefaultEventQueue(previousQueue);
}

}  // namespace
