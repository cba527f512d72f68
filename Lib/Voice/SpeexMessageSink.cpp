/*
 * Decodes each speaker's Speex blocks and passes them down a chain of channel sinks as PCM. The
 * message sink makes one channel per speaker, wrapped around a channel from the sink below.
 * Received and concealed blocks both fill the same two-frame buffer and leave through hand(),
 * whose result comes from the channel below. Closing a channel closes the one below it and deletes
 * both the decoder and the channel.
 */
#include "Voice/SpeexMessageSink.h"

#include "Sound/PixSoundAssetManager2.h"
#include "Tbuf/PoTbuf.h"
#include "Voice/SpeexVoiceSender.h"
#include "ZamtaCore/Heap.h"

#include <speex/speex.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Discards the blocks it is given and reports a constant buffered time of 1.0. It holds no channel
// below, so no player is made for the speaker.
class NullVoiceChannel final : public PixVoiceChannelSink
{
public:
    double bufferedTime() override { return 1.0; }
    double receive(PoTbuf*) override { return 1.0; }
    double conceal() override { return 1.0; }
    void close() override { delete this; }
};

s16 ToSample(float f)
{
    if (f > 32767.0f)
        return 32767;
    if (f < -32768.0f)
        return -32768;
    return static_cast<s16>(std::floor(0.5f + f));
}

class SpeexChannelSink final : public PixVoiceChannelSink
{
public:
    SpeexChannelSink(PixVoiceChannelSink* below, u32 soundFormat) : below_(below), wideband_(soundFormat == SoundFormatSpeexWB)
    {
        // Every format other than SoundFormatSpeexWB is decoded as ultra-wideband. The frame size
        // is asked of the decoder, and frames_ is sized from it to hold the two frames of a block.
        state_ = speex_decoder_init(wideband_ ? speex_lib_get_mode(SPEEX_MODEID_WB) : speex_lib_get_mode(SPEEX_MODEID_UWB));
        spx_int32_t rate = wideband_ ? 16000 : 32000;
        speex_decoder_ctl(state_, SPEEX_SET_SAMPLING_RATE, &rate);
        speex_decoder_ctl(state_, SPEEX_GET_FRAME_SIZE, &frameSize_);
        speex_bits_init(&bits_);
        frames_ = ZAMTA_NEW_TAG("float[ decoder_frame_size_ * 2 ]", SystemNew, false)
            float[static_cast<size_t>(frameSize_) * 2];
    }

    double bufferedTime() override { return below_ != nullptr ? below_->bufferedTime() : 0.0; }

    double receive(PoTbuf* block) override
    {
        // The frames carry no lengths, so the block is cut in the middle and both must have the
        // same encoded size. An odd last byte is dropped: 81 bytes are read as two frames of 40.
        const u32 length = block->length() & ~1u;
        const u32 half = length / 2;
        std::vector<char> bytes(length);
        block->copyData(0, bytes.data(), length);
        for (int frame = 0; frame < 2; ++frame) {
            speex_bits_read_from(&bits_, bytes.data() + frame * half, static_cast<int>(half));
            speex_decode(state_, &bits_, frames_ + frame * frameSize_);
        }
        return hand();
    }

    double conceal() override
    {
        // Null bits make Speex extrapolate a lost frame from the decoder's state. Two calls
        // replace the two frames of one missing block.
        speex_decode(state_, nullptr, frames_);
        speex_decode(state_, nullptr, frames_ + frameSize_);
        return hand();
    }

    void close() override
    {
        if (below_ != nullptr)
            below_->close();
        below_ = nullptr;
        delete this;
    }

private:
    ~SpeexChannelSink()
    {
        speex_bits_destroy(&bits_);
        speex_decoder_destroy(state_);
        delete[] frames_;
    }

    // The decoded pair as one block of 16-bit PCM at 32 kHz, handed below.
    double hand()
    {
        // Wideband gives 2 * 320 = 640 samples, doubled to 1,280; ultra-wideband gives 2 * 640 =
        // 1,280 directly. Either way the block is 2,560 bytes.
        const u32 decoded = 2 * static_cast<u32>(frameSize_);
        const u32 samples = wideband_ ? 2 * decoded : decoded;
        PoTbuf* pcm = NewTbuf();
        u8* out = pcm->extend(samples * 2, TBUF_HERE);
        if (out == nullptr) {
            pcm->deleteMe(TBUF_HERE);
            return bufferedTime();
        }
        u32 k = 0;
        // Writes each sample low byte first, whatever the processor's byte order.
        auto put = [&](float f) {
            const u16 v = static_cast<u16>(ToSample(f));
            out[k++] = static_cast<u8>(v & 0xFF);
            out[k++] = static_cast<u8>(v >> 8);
        };
        if (wideband_) {
            // Each sample is preceded by its midpoint with the one before: 100, 200 becomes 100,
            // 100, 150, 200. The first sample of a block serves as its own predecessor.
            float previous = frames_[0];
            for (u32 i = 0; i < decoded; ++i) {
                const float c = frames_[i];
                put((previous + c) / 2.0f);
                put(c);
                previous = c;
            }
        } else {
            for (u32 i = 0; i < decoded; ++i)
                put(frames_[i]);
        }
        const double result = below_ != nullptr ? below_->receive(pcm) : 0.0;
        // The channel below does not take the buffer over; it is deleted here once receive has
        // returned.
        pcm->deleteMe(TBUF_HERE);
        return result;
    }

    PixVoiceChannelSink* below_;
    bool wideband_;
    void* state_ = nullptr;
    int frameSize_ = 0;
    SpeexBits bits_;
    float* frames_ = nullptr;
};

class SpeexMessageSink final : public PixVoiceMessageSink
{
public:
    explicit SpeexMessageSink(PixVoiceMessageSink* below) : below_(below) {}

    PixVoiceChannelSink* makeChannelSink(u64 doid, const VoiceFormat& format) override
    {
        // The answer is taken at the first channel and kept for the life of this sink, so a test
        // must force it before then.
        if (!sseAsked_) {
            hasSse_ = VoiceCpuHasSse();
            sseAsked_ = true;
        }
        if (!hasSse_)
            return ZAMTA_NEW_TAG("NullVoiceChannel", SystemNew, false) NullVoiceChannel();
        VoiceFormat pcm = format;
        pcm.soundFormat = SoundFormatPcmUWB;
        PixVoiceChannelSink* below = below_ != nullptr ? below_->makeChannelSink(doid, pcm) : nullptr;
        return ZAMTA_NEW_TAG("SpeexChannelSink", SystemNew, false) SpeexChannelSink(below, format.soundFormat);
    }

    void negativeAcknowledgement() override
    {
        if (below_ != nullptr)
            below_->negativeAcknowledgement();
    }

    // Channels are not tracked here; each one ends only through its own close.
    void destroy() override
    {
        if (below_ != nullptr)
            below_->destroy();
        delete this;
    }

private:
    ~SpeexMessageSink() = default;

    PixVoiceMessageSink* below_;
    bool sseAsked_ = false;
    bool hasSse_ = false;
};

}  // namespace

PixVoiceMessageSink* NewSpeexMessageSink(PixVoiceMessageSink* below)
{
    return ZAMTA_NEW_TAG("SpeexMessageSink", SystemNew, false) SpeexMessageSink(below);
}
