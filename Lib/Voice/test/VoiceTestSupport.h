// Buffers from bytes and back, recording channel and message sinks, and a spoken-like test
// signal for the voice tests.
#pragma once

#include "Tbuf/PoTbuf.h"
#include "Voice/VoiceFaces.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// An empty vector gives the buffer just as NewTbuf made it. The buffer goes to the caller and
// nothing here releases it.
inline PoTbuf* VoiceTbuf(const std::vector<u8>& bytes)
{
    PoTbuf* t = NewTbuf();
    // An empty vector's data() may be null, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (!bytes.empty()) {
        u8* p = t->extend(static_cast<u32>(bytes.size()), TBUF_HERE);
        std::memcpy(p, bytes.data(), bytes.size());
    }
    return t;
}

inline std::vector<u8> VoiceBytes(const PoTbuf* t)
{
    std::vector<u8> out(t->length());
    t->copyData(0, out.data(), static_cast<u32>(out.size()));
    return out;
}

inline std::vector<s16> VoiceSamples(const PoTbuf* t)
{
    const std::vector<u8> b = VoiceBytes(t);
    // Two bytes make one sample, so the last byte of an odd-length buffer is dropped.
    std::vector<s16> out(b.size() / 2);
    // The low byte comes first: 0x34, 0x12 gives 0x1234, and 0xFF, 0xFF gives -1 through the final
    // signed cast.
    for (size_t k = 0; k < out.size(); ++k)
        out[k] = static_cast<s16>(static_cast<u16>(b[2 * k] | (b[2 * k + 1] << 8)));
    return out;
}

inline PoTbuf* VoicePcmTbuf(const std::vector<s16>& samples)
{
    // The inverse of VoiceSamples: -2 becomes 0xFFFE and is stored as 0xFE, 0xFF. The cast to u16
    // comes before the shift so that the high byte is taken from the plain 16-bit pattern.
    std::vector<u8> b(samples.size() * 2);
    for (size_t k = 0; k < samples.size(); ++k) {
        b[2 * k] = static_cast<u8>(static_cast<u16>(samples[k]) & 0xFF);
        b[2 * k + 1] = static_cast<u8>(static_cast<u16>(samples[k]) >> 8);
    }
    return VoiceTbuf(b);
}

// A voiced-speech-like signal at 32 kHz: a 140 Hz glottal pulse train through two formant
// resonances, its loudness rising and falling every 0.3 s.
inline std::vector<s16> VoiceSpeechSamples(size_t count, double loudness = 9000.0)
{
    std::vector<s16> out(count);
    const double rate = 32000.0;
    for (size_t n = 0; n < count; ++n) {
        const double t = static_cast<double>(n) / rate;
        double v = 0;
        for (int h = 1; h <= 20; ++h) {
            const double f = 140.0 * h;
            // The fifth harmonic, 700 Hz, sits on the first resonance and gets 1 + 0.6 / 7.25,
            // about 1.08; the first, 140 Hz, gets only about 0.09.
            const double gain = 1.0 / (1.0 + std::pow((f - 700.0) / 150.0, 2)) + 0.6 / (1.0 + std::pow((f - 1200.0) / 200.0, 2));
            // Adding h as a phase keeps the twenty sines from all starting at zero together.
            v += gain * std::sin(2.0 * M_PI * f * t + h);
        }
        // Swings between 0.1 and 1.0 and never reaches silence: loudest at 0.15 s (sample 4800),
        // softest at 0.45 s (sample 14400).
        const double envelope = 0.55 + 0.45 * std::sin(2.0 * M_PI * t / 0.6);
        // The clamp comes before the narrowing, so a large loudness flattens the peaks instead of
        // wrapping round.
        out[n] = static_cast<s16>(std::lround(std::clamp(v * loudness * envelope / 2.0, -32000.0, 32000.0)));
    }
    return out;
}

// One speaker's channel as the interpreter drives it: "r<first byte>" per block, "c" per
// concealment, "x" when closed.
struct RecordingChannelSink final : PixVoiceChannelSink
{
    explicit RecordingChannelSink(std::vector<std::string>* log) : log(log) {}
    double bufferedTime() override { return buffered; }
    double receive(PoTbuf* block) override
    {
        const std::vector<u8> b = VoiceBytes(block);
        // An empty block is logged as "r-", since it has no first byte.
        log->push_back("r" + (b.empty() ? std::string("-") : std::to_string(b[0])));
        blocks.push_back(b);
        return buffered;
    }
    double conceal() override
    {
        log->push_back("c");
        return concealResult;
    }
    void close() override
    {
        // The log belongs to the message sink and outlives this object; blocks is lost with it, so
        // a test must read blocks before the close.
        log->push_back("x");
        *closed += 1;
        delete this;
    }
    std::vector<std::string>* log;
    std::vector<std::vector<u8>> blocks;
    double buffered = 1.0;
    double concealResult = 0.0;
    // Must be set before close(), which counts through it without a null check.
    int* closed = nullptr;
};

struct RecordingMessageSink final : PixVoiceMessageSink
{
    PixVoiceChannelSink* makeChannelSink(u64 doid, const VoiceFormat& format) override
    {
        made.push_back({doid, format});
        auto* s = new RecordingChannelSink(&log);
        // Copied when the channel opens: a later change to the message sink's values reaches only
        // channels opened after it. Use last to change an open one.
        s->buffered = buffered;
        s->concealResult = concealResult;
        s->closed = &closed;
        last = s;
        log.push_back("open " + std::to_string(doid));
        return s;
    }
    void negativeAcknowledgement() override { ++naks; }
    void destroy() override { destroyed = true; }
    struct Made
    {
        u64 doid;
        VoiceFormat format;
    };
    std::vector<Made> made;
    std::vector<std::string> log;
    // The newest channel, valid only until its close(), which deletes it without clearing this
    // pointer.
    RecordingChannelSink* last = nullptr;
    double buffered = 1.0;
    double concealResult = 0.0;
    int naks = 0;
    int closed = 0;
    bool destroyed = false;
};
