// The Speex stages against a bare libspeex encode and decode with the same settings.
#include "Voice/SpeexMessageSink.h"
#include "Voice/SpeexVoiceSender.h"
#include "Voice/VoiceMessageBuilder.h"
#include "VoiceTestSupport.h"

#include "Tvp/TvpDasp.h"

#include <gtest/gtest.h>
#include <speex/speex.h>

namespace {

// Header and payload are copied at the moment of sending, so the tests can compare them after the
// buffer is gone.
struct SentPacket
{
    TvpVoiceHeader header;
    std::vector<u8> payload;
};

// Takes the place of the wire below the encoding sender. Answering true means it has taken the
// buffer over, so it must delete it. A sender that answers false leaves the buffer with its
// caller.
struct KeepingPacketSink final : PixVoicePacketSink
{
    bool sendVoicePacket(TvpVoiceHeader& header, PoTbuf* tbuf, u64) override
    {
        // The bytes have to be copied out before deleteMe on the next line ends the buffer.
        packets.push_back({header, VoiceBytes(tbuf)});
        tbuf->deleteMe(TBUF_HERE);
        return true;
    }
    std::vector<SentPacket> packets;
};

// A bare encoder with the voice settings: ultra-wideband, 32 kHz, complexity 1, 16,000 bit/s.
struct BareEncoder
{
    // The settings must match the sender's, because the tests compare bytes for equality. The
    // frame size is read back from the codec rather than assumed; in ultra-wideband it is 640
    // samples, so two frames make a block of 1,280.
    BareEncoder()
    {
        state = speex_encoder_init(&speex_uwb_mode);
        spx_int32_t rate = 32000, complexity = 1, bitRate = 16000;
        speex_encoder_ctl(state, SPEEX_SET_SAMPLING_RATE, &rate);
        speex_encoder_ctl(state, SPEEX_SET_COMPLEXITY, &complexity);
        speex_encoder_ctl(state, SPEEX_SET_BITRATE, &bitRate);
        speex_encoder_ctl(state, SPEEX_GET_FRAME_SIZE, &frameSize);
        speex_bits_init(&bits);
    }
    ~BareEncoder()
    {
        speex_bits_destroy(&bits);
        speex_encoder_destroy(state);
    }
    // Two frames, each written on its own.
    std::vector<u8> encode(const std::vector<s16>& block)
    {
        std::vector<u8> out;
        for (int f = 0; f < 2; ++f) {
            std::vector<spx_int16_t> frame(block.begin() + f * frameSize, block.begin() + (f + 1) * frameSize);
            // The reset starts each frame at an empty bit buffer, so it is written out as whole
            // bytes of its own. Without it the second write would contain the first frame again.
            // The encoder state is not reset: it carries over from frame to frame, so blocks must
            // be encoded in the order the sender sees them.
            speex_bits_reset(&bits);
            speex_encode_int(state, frame.data(), &bits);
            char bytes[200];
            const int n = speex_bits_write(&bits, bytes, sizeof bytes);
            out.insert(out.end(), bytes, bytes + n);
        }
        return out;
    }
    void* state;
    SpeexBits bits;
    int frameSize = 0;
};

// The decoder counterpart, which also handles wideband. Its state depends on what it has decoded
// before, so losses must be fed to it at the same places as to the stage under test.
struct BareDecoder
{
    explicit BareDecoder(bool wideband = false)
    {
        state = speex_decoder_init(wideband ? &speex_wb_mode : &speex_uwb_mode);
        spx_int32_t rate = wideband ? 16000 : 32000;
        speex_decoder_ctl(state, SPEEX_SET_SAMPLING_RATE, &rate);
        speex_decoder_ctl(state, SPEEX_GET_FRAME_SIZE, &frameSize);
        speex_bits_init(&bits);
    }
    ~BareDecoder()
    {
        speex_bits_destroy(&bits);
        speex_decoder_destroy(state);
    }
    // An empty block conceals.
    std::vector<s16> decode(const std::vector<u8>& block)
    {
        std::vector<s16> out(2 * static_cast<size_t>(frameSize));
        // The block carries no frame lengths. Both frames are taken to be equally long, which
        // holds at a constant bit rate: a block of 80 bytes splits into 40 and 40.
        const size_t half = block.size() / 2;
        for (int f = 0; f < 2; ++f) {
            if (block.empty()) {
                // With null instead of bits libspeex extrapolates a frame from its state, and that
                // state moves on, so a concealed block also affects the blocks decoded after it.
                speex_decode_int(state, nullptr, out.data() + f * frameSize);
            } else {
                std::vector<char> bytes(block.begin() + f * half, block.begin() + (f + 1) * half);
                speex_bits_read_from(&bits, bytes.data(), static_cast<int>(half));
                speex_decode_int(state, &bits, out.data() + f * frameSize);
            }
        }
        return out;
    }
    void* state;
    SpeexBits bits;
    int frameSize = 0;
};

// Cuts one continuous run of speech into blocks: block k covers the samples from k *
// VoiceBlockSamples up to, but not including, (k + 1) * VoiceBlockSamples. The continuity gives
// the codec state something to carry across block borders.
std::vector<std::vector<s16>> SpeechBlocks(size_t count)
{
    const std::vector<s16> speech = VoiceSpeechSamples(count * VoiceBlockSamples);
    std::vector<std::vector<s16>> blocks;
    for (size_t k = 0; k < count; ++k)
        blocks.emplace_back(speech.begin() + k * VoiceBlockSamples, speech.begin() + (k + 1) * VoiceBlockSamples);
    return blocks;
}

// Six blocks leave as three packets: blocks 0 to 3 together, block 4 as the terminal packet, and
// block 5 as the start of a new monologue.
TEST(SpeexCodecTest, SenderEncodesEachBlockInPlaceAsTwoFramesOfBareLibspeex)
{
    const auto blocks = SpeechBlocks(6);
    KeepingPacketSink wire;
    PoxSpeexVoiceSender* sender = NewSpeexVoiceSender(&wire);
    VoiceMessageBuilder builder;
    builder.setFormat(800, SoundFormatPcmUWB, 2);
    for (size_t k = 0; k < 5; ++k)
        builder.addBlock(VoicePcmTbuf(blocks[k]), sender, 9);
    // The mark has to come before send, so that the packet with block 4 carries isterm.
    builder.markTerminal();
    builder.send(sender, 9);
    // After the terminal packet the next monologue starts with a fresh encoder.
    builder.addBlock(VoicePcmTbuf(blocks[5]), sender, 9);
    builder.send(sender, 9);
    sender->destroy();

    // One encoder for blocks 0 to 4 mirrors the state the sender keeps within a monologue, even
    // across the border between its first two packets.
    BareEncoder bare;
    std::vector<std::vector<u8>> expected;
    for (size_t k = 0; k < 5; ++k)
        expected.push_back(bare.encode(blocks[k]));
    BareEncoder fresh;
    expected.push_back(fresh.encode(blocks[5]));

    ASSERT_EQ(wire.packets.size(), 3u);
    const SentPacket& first = wire.packets[0];
    // The builder was given PCM at level 800. The header on the wire names format 6, as the sender
    // has replaced the samples, and holds the level divided by eight: 800 / 8 = 100.
    EXPECT_EQ(first.header.format[0].soundFormat, 6u);
    EXPECT_EQ(first.header.format[0].baseVolume, 100u);
    // Four blocks need just three sizes, since the last block is whatever remains of the payload.
    // The sizes must be those after encoding, not those of the PCM blocks the builder added.
    ASSERT_EQ(first.header.partialdatacount, 3u);
    std::vector<u8> joined;
    for (size_t k = 0; k < 4; ++k) {
        if (k < 3) {
            EXPECT_EQ(first.header.partialsizes[k], expected[k].size());
        }
        joined.insert(joined.end(), expected[k].begin(), expected[k].end());
    }
    EXPECT_EQ(first.payload, joined);
    // 16,000 bit/s in 20 ms frames: 40 bytes a frame at most.
    EXPECT_LE(expected[0].size(), 80u);
    // An odd size could not be split into two equal frames by the decoding side.
    EXPECT_EQ(expected[0].size() % 2, 0u);
    EXPECT_EQ(wire.packets[1].payload, expected[4]);
    EXPECT_EQ(wire.packets[1].header.isterm, 1u);
    EXPECT_EQ(wire.packets[2].payload, expected[5]);
}

TEST(SpeexCodecTest, DecoderTurnsBlocksAndLossesIntoThePcmOfBareLibspeex)
{
    const auto blocks = SpeechBlocks(5);
    BareEncoder encoder;
    std::vector<std::vector<u8>> encoded;
    for (const auto& b : blocks)
        encoded.push_back(encoder.encode(b));

    RecordingMessageSink below;
    PixVoiceMessageSink* speex = NewSpeexMessageSink(&below);
    VoiceFormat format{800, SoundFormatSpeexUWB, 2};
    PixVoiceChannelSink* channel = speex->makeChannelSink(4, format);
    ASSERT_EQ(below.made.size(), 1u);
    // The stage below is told it will get PCM, while level and jitter pass through unchanged.
    EXPECT_EQ(below.made[0].format.soundFormat, static_cast<u32>(SoundFormatPcmUWB));
    EXPECT_EQ(below.made[0].format.baseVolume, 800u);
    EXPECT_EQ(below.made[0].format.jitter, 2u);

    // Block 2 is lost and concealed.
    BareDecoder bare;
    std::vector<std::vector<s16>> expected;
    for (size_t k = 0; k < encoded.size(); ++k) {
        if (k == 2) {
            channel->conceal();
            expected.push_back(bare.decode({}));
            continue;
        }
        PoTbuf* t = VoiceTbuf(encoded[k]);
        channel->receive(t);
        // The channel leaves the block with its caller, so the test deletes it after receive.
        t->deleteMe(TBUF_HERE);
        expected.push_back(bare.decode(encoded[k]));
    }
    ASSERT_EQ(below.last->blocks.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(k);
        // The recorded bytes are wrapped in a buffer again because VoiceSamples reads samples from
        // a buffer.
        PoTbuf* t = VoiceTbuf(below.last->blocks[k]);
        const std::vector<s16> got = VoiceSamples(t);
        t->deleteMe(TBUF_HERE);
        EXPECT_EQ(got.size(), VoiceBlockSamples);
        EXPECT_EQ(got, expected[k]);
    }
    // Close and destroy both have to travel down through the Speex stage to the sink below it.
    channel->close();
    EXPECT_EQ(below.closed, 1);
    speex->destroy();
    EXPECT_TRUE(below.destroyed);
}

TEST(SpeexCodecTest, WidebandBlockOfTwoFramesOf320SamplesIsDoubledTo1280)
{
    // A wideband sender's block: 640 samples at 16 kHz as two frames.
    void* enc = speex_encoder_init(&speex_wb_mode);
    spx_int32_t rate = 16000;
    int frameSize = 0;
    speex_encoder_ctl(enc, SPEEX_SET_SAMPLING_RATE, &rate);
    speex_encoder_ctl(enc, SPEEX_GET_FRAME_SIZE, &frameSize);
    ASSERT_EQ(frameSize, 320);
    const std::vector<s16> speech = VoiceSpeechSamples(1280);
    SpeexBits bits;
    speex_bits_init(&bits);
    std::vector<u8> block;
    for (int f = 0; f < 2; ++f) {
        std::vector<spx_int16_t> frame(320);
        // Taking every second sample of 1,280 gives 640 at half the rate. The second frame starts
        // at source sample 2 * 320 = 640.
        for (int i = 0; i < 320; ++i)
            frame[i] = speech[2 * (f * 320 + i)];
        speex_bits_reset(&bits);
        speex_encode_int(enc, frame.data(), &bits);
        char bytes[200];
        const int n = speex_bits_write(&bits, bytes, sizeof bytes);
        block.insert(block.end(), bytes, bytes + n);
    }
    speex_bits_destroy(&bits);
    speex_encoder_destroy(enc);

    RecordingMessageSink below;
    PixVoiceMessageSink* speex = NewSpeexMessageSink(&below);
    PixVoiceChannelSink* channel = speex->makeChannelSink(4, {800, SoundFormatSpeexWB, 1});
    PoTbuf* t = VoiceTbuf(block);
    channel->receive(t);
    t->deleteMe(TBUF_HERE);
    ASSERT_EQ(below.last->blocks.size(), 1u);
    PoTbuf* pcm = VoiceTbuf(below.last->blocks[0]);
    const std::vector<s16> got = VoiceSamples(pcm);
    pcm->deleteMe(TBUF_HERE);
    ASSERT_EQ(got.size(), 1280u);

    // Each 16 kHz sample c is preceded by the mean of it and the sample before (the first
    // sample's predecessor is itself).
    void* dec = speex_decoder_init(&speex_wb_mode);
    speex_decoder_ctl(dec, SPEEX_SET_SAMPLING_RATE, &rate);
    SpeexBits in;
    speex_bits_init(&in);
    // The reference decodes to float so that the mean is taken before rounding. For 10.5 and 11.5
    // the mean is 11; rounding first would give 11 and 12, whose mean of 11.5 rounds to 12.
    std::vector<float> wide(640);
    const size_t half = block.size() / 2;
    for (int f = 0; f < 2; ++f) {
        std::vector<char> bytes(block.begin() + f * half, block.begin() + (f + 1) * half);
        speex_bits_read_from(&in, bytes.data(), static_cast<int>(half));
        speex_decode(dec, &in, wide.data() + f * 320);
    }
    speex_bits_destroy(&in);
    speex_decoder_destroy(dec);
    // Clamping comes before the half is added, so 32767 gives floor(32767.5) = 32767 and stays in
    // range. Halves round upwards: -2.5 becomes -2.
    auto round16 = [](float f) { return static_cast<s16>(std::floor(0.5f + std::clamp(f, -32768.0f, 32767.0f))); };
    float previous = wide[0];
    // Each input sample gives two outputs. With a previous sample of 10 and a current one of 20
    // they are 15 and 20; at i = 0 both are the first sample.
    for (size_t i = 0; i < 640; ++i) {
        EXPECT_EQ(got[2 * i], round16((previous + wide[i]) / 2.0f)) << i;
        EXPECT_EQ(got[2 * i + 1], round16(wide[i])) << i;
        previous = wide[i];
    }
    channel->close();
    speex->destroy();
}

TEST(SpeexCodecTest, WithoutSseTheSenderRefusesAndSpeakersAreSilent)
{
    // Forces the answer that the processor has no SSE; it is set before either stage is created.
    SetVoiceCpuHasSseForTest(0);
    KeepingPacketSink wire;
    PoxSpeexVoiceSender* sender = NewSpeexVoiceSender(&wire);
    TvpVoiceHeader h{};
    PoTbuf* t = VoicePcmTbuf(std::vector<s16>(VoiceBlockSamples, 100));
    EXPECT_FALSE(sender->sendVoicePacket(h, t, 1));
    EXPECT_EQ(t->length(), VoiceBlockBytes);  // left with the caller, untouched
    t->deleteMe(TBUF_HERE);
    sender->destroy();

    RecordingMessageSink below;
    PixVoiceMessageSink* speex = NewSpeexMessageSink(&below);
    PixVoiceChannelSink* channel = speex->makeChannelSink(4, {800, SoundFormatSpeexUWB, 1});
    // The override ends before the channel is used, so the channel has to stay silent by what was
    // decided when it was made.
    SetVoiceCpuHasSseForTest(-1);
    EXPECT_TRUE(below.made.empty());
    // A silent channel still reports a full second as buffered, although no channel exists below
    // it.
    EXPECT_EQ(channel->bufferedTime(), 1.0);
    PoTbuf* block = VoiceTbuf({1, 2, 3, 4});
    channel->receive(block);
    channel->conceal();
    block->deleteMe(TBUF_HERE);
    EXPECT_TRUE(below.log.empty());
    channel->close();
    speex->destroy();
    EXPECT_TRUE(wire.packets.empty());
}

}  // namespace
