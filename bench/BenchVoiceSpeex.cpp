// Ten seconds of speech (250 blocks of 1,280 samples at 32 kHz) through the voice packet builder,
// the Speex sender and a call channel's Speex decoder, beside a bare libspeex encode and decode
// loop with the same settings (ultra-wideband, complexity 1, 16,000 bit/s, two frames a block).
#include "Sound/PixSoundAssetManager2.h"
#include "Tbuf/PoTbuf.h"
#include "Tvp/TvpDasp.h"
#include "Voice/SpeexMessageSink.h"
#include "Voice/SpeexVoiceSender.h"
#include "Voice/VoiceMessageBuilder.h"

#include <benchmark/benchmark.h>
#include <speex/speex.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Both benchmark names promise 10 s of speech, which holds only while this stays 250: a block
// lasts 1,280 / 32,000 s = 40 ms.
constexpr int Blocks = 250;

std::vector<s16> Speech()
{
    std::vector<s16> out(static_cast<size_t>(Blocks) * VoiceBlockSamples);
    for (size_t n = 0; n < out.size(); ++n) {
        const double t = static_cast<double>(n) / 32000.0;
        double v = 0;
        for (int h = 1; h <= 20; ++h) {
            const double f = 140.0 * h;
            v += (1.0 / (1.0 + std::pow((f - 700.0) / 150.0, 2))) * std::sin(2.0 * M_PI * f * t + h);
        }
        out[n] = static_cast<s16>(std::lround(v * 4000.0 * (0.55 + 0.45 * std::sin(2.0 * M_PI * t / 0.6))));
    }
    return out;
}

// The samples are made once, on the first call, and both benchmarks call this before their timed
// loop, so the synthesis is not timed.
const std::vector<s16>& SpeechSamples()
{
    static const std::vector<s16> s = Speech();
    return s;
}

// The decoded PCM's end: keeps a checksum so that nothing is optimised away.
struct SumChannel final : PixVoiceChannelSink
{
    double bufferedTime() override { return 0.1; }
    double receive(PoTbuf* block) override
    {
        u8 b[4];
        block->copyData(0, b, 4);
        sum += b[0] + b[3];
        return 0.1;
    }
    double conceal() override { return 0.1; }
    void close() override {}
    u64 sum = 0;
};

struct SumSink final : PixVoiceMessageSink
{
    // Each request gets the same member channel, so destroy() and close() have nothing to free and
    // the checksum runs on across iterations.
    PixVoiceChannelSink* makeChannelSink(u64, const VoiceFormat&) override { return &channel; }
    void negativeAcknowledgement() override {}
    void destroy() override {}
    SumChannel channel;
};

// The far end of the wire: each packet's blocks go to the call channel's decoder.
struct DecodingWire final : PixVoicePacketSink
{
    // A packet holds partialdatacount pieces of the sizes in the header, then one more block that
    // fills the rest. With sizes 40 and 42 the pieces start at 0 and 40 and the last block at 82.
    // The wire deletes tbuf itself once it is decoded.
    bool sendVoicePacket(TvpVoiceHeader& header, PoTbuf* tbuf, u64) override
    {
        u32 offset = 0;
        for (u32 k = 0; k < header.partialdatacount; ++k) {
            PoTbuf* part = tbuf->newPartialCopy(offset, header.partialsizes[k], TBUF_HERE);
            decoder->receive(part);
            part->deleteMe(TBUF_HERE);
            offset += header.partialsizes[k];
        }
        tbuf->setBytesAtFrontToSkip(tbuf->bytesAtFrontToSkip() + offset, TBUF_HERE);
        decoder->receive(tbuf);
        tbuf->deleteMe(TBUF_HERE);
        return true;
    }
    // Must be set before the first packet arrives; Ours closes it.
    PixVoiceChannelSink* decoder = nullptr;
};

void Ours(benchmark::State& state)
{
    const std::vector<s16>& speech = SpeechSamples();
    SumSink sums;
    for (auto _ : state) {
        // Codecs and sender are made anew in each iteration, so no state carries over; their
        // set-up is timed, as it is in Peer.
        PixVoiceMessageSink* speex = NewSpeexMessageSink(&sums);
        DecodingWire wire;
        wire.decoder = speex->makeChannelSink(1, {800, SoundFormatSpeexUWB, 1});
        PoxSpeexVoiceSender* sender = NewSpeexVoiceSender(&wire);
        VoiceMessageBuilder builder;
        builder.setFormat(800, SoundFormatPcmUWB, 1);
        for (int k = 0; k < Blocks; ++k) {
            PoTbuf* block = NewTbuf();
            // The source offset counts samples but the length counts bytes: block 2 starts at
            // sample 2,560.
            std::memcpy(block->extend(VoiceBlockBytes, TBUF_HERE), speech.data() + k * VoiceBlockSamples, VoiceBlockBytes);
            builder.addBlock(block, sender, 1);
            if (k == Blocks - 1)
                builder.markTerminal();
            builder.send(sender, 1);
        }
        // The sender goes first because it was given the wire, then the decoder, then the sink
        // that made the decoder.
        sender->destroy();
        wire.decoder->close();
        speex->destroy();
    }
    benchmark::DoNotOptimize(sums.channel.sum);
}

void Peer(benchmark::State& state)
{
    const std::vector<s16>& speech = SpeechSamples();
    u64 sum = 0;
    for (auto _ : state) {
        void* enc = speex_encoder_init(&speex_uwb_mode);
        void* dec = speex_decoder_init(&speex_uwb_mode);
        spx_int32_t rate = 32000, complexity = 1, bitRate = 16000;
        speex_encoder_ctl(enc, SPEEX_SET_SAMPLING_RATE, &rate);
        speex_encoder_ctl(enc, SPEEX_SET_COMPLEXITY, &complexity);
        speex_encoder_ctl(enc, SPEEX_SET_BITRATE, &bitRate);
        speex_decoder_ctl(dec, SPEEX_SET_SAMPLING_RATE, &rate);
        SpeexBits bits;
        speex_bits_init(&bits);
        std::vector<spx_int16_t> frame(640), out(640);
        // A frame is 640 samples, half a block, so 500 frames cover the same 320,000 samples as
        // Ours.
        for (int k = 0; k < 2 * Blocks; ++k) {
            std::memcpy(frame.data(), speech.data() + k * 640, 640 * 2);
            // Without the reset, each frame's bits would be appended to those of the frame before.
            speex_bits_reset(&bits);
            speex_encode_int(enc, frame.data(), &bits);
            char bytes[200];
            const int n = speex_bits_write(&bits, bytes, sizeof bytes);
            // Reloads the same bit buffer from the written bytes, so the decoder reads what would
            // cross a wire.
            speex_bits_read_from(&bits, bytes, n);
            speex_decode_int(dec, &bits, out.data());
            sum += static_cast<u16>(out[0]) + static_cast<u16>(out[639]);
        }
        speex_bits_destroy(&bits);
        speex_encoder_destroy(enc);
        speex_decoder_destroy(dec);
    }
    benchmark::DoNotOptimize(sum);
}

BENCHMARK(Ours)->Name("VoiceSpeex/ours: sender and call decoder, 10 s of speech")->Unit(benchmark::kMillisecond);
BENCHMARK(Peer)->Name("VoiceSpeex/peer: bare libspeex encode and decode, 10 s")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
