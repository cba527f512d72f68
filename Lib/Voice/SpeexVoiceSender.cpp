/*
 * Encodes outgoing PCM packets with Speex and passes them to the next packet sink. The encoder is
 * created by the first packet that needs one and dropped after a packet marked as the last, so
 * every monologue starts with fresh codec state. The packet's buffer is reused: its PCM is copied
 * out, encoded block by block, and overwritten with the result. The header's format and partial
 * sizes are changed to match before the packet goes on.
 */
#include "Voice/SpeexVoiceSender.h"

#include "Platform/Platform.h"
#include "Tbuf/PoTbuf.h"
#include "Tvp/TvpDasp.h"
#include "ZamtaCore/Heap.h"

#include <speex/speex.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

std::atomic<int> sSseForTest{-1};

// Wideband runs at half the voice sample rate, 16,000 Hz. The frame size is written back through
// the pointer, since it depends on the mode.
void* NewSpeexEncoder(bool wideband, int* frameSize)
{
    void* state = speex_encoder_init(wideband ? speex_lib_get_mode(SPEEX_MODEID_WB) : speex_lib_get_mode(SPEEX_MODEID_UWB));
    spx_int32_t rate = wideband ? SpeexVoiceSampleRate / 2 : SpeexVoiceSampleRate;
    spx_int32_t complexity = SpeexVoiceComplexity;
    spx_int32_t bitRate = SpeexVoiceBitRate;
    speex_encoder_ctl(state, SPEEX_SET_SAMPLING_RATE, &rate);
    speex_encoder_ctl(state, SPEEX_SET_COMPLEXITY, &complexity);
    speex_encoder_ctl(state, SPEEX_SET_BITRATE, &bitRate);
    speex_encoder_ctl(state, SPEEX_GET_FRAME_SIZE, frameSize);
    return state;
}

// One silent frame through a fresh encoder, once per process.
void WarmUpCodec()
{
    // A sender constructed on another thread during the warm-up waits here until it has finished.
    static std::once_flag once;
    std::call_once(once, [] {
        int frameSize = 0;
        void* state = NewSpeexEncoder(false, &frameSize);
        SpeexBits bits;
        speex_bits_init(&bits);
        std::vector<float> silence(static_cast<size_t>(frameSize), 0.0f);
        speex_encode(state, silence.data(), &bits);
        char scratch[128];
        speex_bits_write(&bits, scratch, sizeof scratch);
        speex_bits_destroy(&bits);
        speex_encoder_destroy(state);
    });
}

class SpeexVoiceSender final : public PoxSpeexVoiceSender
{
public:
    explicit SpeexVoiceSender(PixVoicePacketSink* next) : next_(next)
    {
        speex_bits_init(&bits_);
        frameSize_ = wideband_ ? 320 : 640;
        // Room for two frames of the larger size, so the buffer fits either mode.
        samples_ = ZAMTA_NEW_TAG("float[ packet_samples_ * 2 ]", SystemNew, false) float[2 * 640];
        if (VoiceCpuHasSse())
            WarmUpCodec();
    }

    bool sendVoicePacket(TvpVoiceHeader& header, PoTbuf* tbuf, u64 doid) override
    {
        // Without SSE the packet is refused before its header or payload is touched.
        if (!VoiceCpuHasSse())
            return false;
        if (state_ == nullptr)
            state_ = NewSpeexEncoder(wideband_, &frameSize_);
        if (header.hasformat != 0)
            header.format[0].soundFormat = wideband_ ? 5 : 6;
        const bool encoded = encode(header, tbuf);
        // The last packet still needs the encoder, so it is dropped only after encoding, and also
        // when encoding failed.
        if (header.isterm != 0) {
            speex_encoder_destroy(state_);
            state_ = nullptr;
        }
        return encoded && next_ != nullptr && next_->sendVoicePacket(header, tbuf, doid);
    }

    void destroy() override { delete this; }

private:
    ~SpeexVoiceSender()
    {
        // An encoder is still held here if the stream ended without a packet marked as the last.
        if (state_ != nullptr)
            speex_encoder_destroy(state_);
        speex_bits_destroy(&bits_);
        delete[] samples_;
    }

    // Encodes the blocks of the packet one after another; the encoded bytes replace the PCM.
    bool encode(TvpVoiceHeader& header, PoTbuf* tbuf)
    {
        const u32 length = tbuf->length();
        std::vector<u8> pcm(length);
        tbuf->copyData(0, pcm.data(), length);
        std::vector<u8> out;
        out.reserve(512);
        const u32 partials = std::min<u32>(header.partialdatacount, 3);
        u32 offset = 0;
        // The last block has no size field and takes whatever remains. With one partial size of
        // 2,560 in a 5,120-byte packet, both blocks are 2,560 bytes, and the partial size is then
        // replaced by the encoded length of the first. Sizes are capped to the bytes left, so a
        // wrong one cannot read past the PCM. An empty packet still yields one block of silence.
        for (u32 k = 0; k <= partials; ++k) {
            const u32 blockLength = k < partials ? std::min(header.partialsizes[k], length - offset) : length - offset;
            const size_t before = out.size();
            encodeBlock(pcm.data() + offset, blockLength, &out);
            if (k < partials)
                header.partialsizes[k] = static_cast<u32>(out.size() - before);
            offset += blockLength;
        }
        const u32 n = static_cast<u32>(out.size());
        // The buffer is cut or grown to exactly the encoded length before the bytes are written.
        if (n <= length)
            tbuf->setLength(n, TBUF_HERE);
        else if (tbuf->extend(n - length, TBUF_HERE) == nullptr)
            return false;
        u32 written = 0;
        // The buffer may consist of several separate pieces, so each pass asks for the contiguous
        // run at the current offset and fills only that.
        while (written < n) {
            Iovec v{};
            if (tbuf->getIovec(written, &v, 1, false) != 1)
                return false;
            const u32 chunk = std::min(n - written, v.length);
            u8* to = tbuf->rwData(written, chunk, TBUF_HERE);
            if (to == nullptr)
                return false;
            std::memcpy(to, out.data() + written, chunk);
            written += chunk;
        }
        return true;
    }

    // Two frames of one block: the 16-bit samples become floats (every second one for wideband).
    void encodeBlock(const u8* pcm, u32 bytes, std::vector<u8>* out)
    {
        const u32 samples = bytes / 2;
        const u32 step = wideband_ ? 2 : 1;
        const u32 wanted = 2 * static_cast<u32>(frameSize_);
        // A full block has 1,280 samples: ultra-wideband takes them all, wideband takes numbers 0,
        // 2 and so on up to 1,278. A short block is filled up with silence, so 1,000 samples are
        // followed by 280 zeros in ultra-wideband.
        for (u32 i = 0; i < wanted; ++i) {
            const u32 s = i * step;
            samples_[i] = s < samples ? static_cast<float>(static_cast<s16>(pcm[2 * s] | (pcm[2 * s + 1] << 8))) : 0.0f;
        }
        for (int frame = 0; frame < 2; ++frame) {
            // Resetting the bits for each frame makes each end on a whole byte. The decoding side
            // depends on this, because it cuts the block in two by bytes.
            speex_bits_reset(&bits_);
            speex_encode(state_, samples_ + frame * frameSize_, &bits_);
            char scratch[256];
            const int n = speex_bits_write(&bits_, scratch, sizeof scratch);
            out->insert(out->end(), scratch, scratch + n);
        }
    }

    PixVoicePacketSink* next_;
    void* state_ = nullptr;
    SpeexBits bits_;
    bool wideband_ = false;
    int frameSize_ = 640;
    float* samples_;
};

}  // namespace

PoxSpeexVoiceSender* NewSpeexVoiceSender(PixVoicePacketSink* next)
{
    return ZAMTA_NEW_TAG("SpeexVoiceSender", SystemNew, false) SpeexVoiceSender(next);
}

bool VoiceCpuHasSse()
{
    const int forced = sSseForTest.load();
    // Zero forces "no" and a positive value forces "yes"; a negative one leaves the answer to the
    // platform.
    return forced >= 0 ? forced != 0 : GetPlatformCpuHasSse();
}

void SetVoiceCpuHasSseForTest(int answer)
{
    sSseForTest.store(answer);
}
