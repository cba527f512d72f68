/*
 * Records by polling: open() starts a capture that writes into the ring, and read() takes the next
 * n bytes once the write cursor has passed them, scales them and moves read_ on. A false answer
 * with a positive wait means ask again after that many seconds; false with a wait of 0 means the
 * request itself was refused.
 */
#include "Sound/StreamingSoundRecorderAdaptor.h"

#include "LogApi/Log.h"
#include "Sound/PixSoundAssetManager2.h"
#include "SoundDriver/MilesSoundDriver.h"
#include "SoundDriver/PixSoundOutput.h"
#include "Tbuf/PoTbuf.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Sound");

class StreamingSoundRecorderAdaptor final : public PiStreamingSoundRecorder
{
public:
    StreamingSoundRecorderAdaptor(u32 rate, float gain) : rate_(rate), gain_(gain), ring_(rate * 2) {}
    bool open()
    {
        capture_.reset(OpenRunningSoundCapture(rate_, &ring_));
        return capture_ != nullptr;
    }

    bool read(PoTbuf* pcm, double* wait) override
    {
        *wait = 0;
        if (pcm == nullptr)
            return false;
        const u32 n = pcm->length();
        const u32 size = ring_.size();
        // Half the ring is the limit because the distance test below can tell a cursor short of
        // the end from one past it only within that span.
        if (n > size / 2) {
            ZLOG(sLog, 3, u"Streaming sound read of %u bytes exceeds half the recorder's %u.\n", n, size);
            return false;
        }
        const double byteRate = static_cast<double>(rate_) * 2.0;
        const u32 end = (read_ + n) % size;
        const u32 cursor = ring_.cursor();
        // The cursor past the end by more than half the ring lies behind it.
        const u32 ahead = cursor >= end ? cursor - end : size - end + cursor;
        // With a 64,000-byte ring, read_ 0, n 3,200 and the cursor at 1,600, ahead is 62,400, so
        // 1,600 bytes are still to come and the wait is 1,600 / 64,000 = 0.025 seconds.
        if (ahead > size / 2) {
            *wait = static_cast<double>(size - ahead) / byteRate;
            return false;
        }
        std::vector<u8> bytes(n);
        ring_.copyOut(read_, bytes.data(), n);
        // A gain of 0.3 gives scale 76, so a sample of 1,000 becomes 76,000 >> 8 = 296.
        const s32 scale = static_cast<s32>(std::trunc(static_cast<double>(gain_) * 256.0));
        for (u32 k = 0; k + 1 < n; k += 2) {
            const s16 sample = static_cast<s16>(static_cast<u16>(bytes[k] | (bytes[k + 1] << 8)));
            const s32 scaled = std::clamp((static_cast<s32>(sample) * scale) >> 8, -32768, 32767);
            bytes[k] = static_cast<u8>(static_cast<u32>(scaled) & 0xff);
            bytes[k + 1] = static_cast<u8>((static_cast<u32>(scaled) >> 8) & 0xff);
        }
        for (u32 k = 0; k < n; ++k)
            *pcm->rwData(k, 1, __FILE__, __LINE__) = bytes[k];
        read_ = (read_ + n) % size;
        return true;
    }

private:
    u32 rate_;
    float gain_;
    SoundCaptureRing ring_;
    // Declared after the ring it was given, so it is destroyed before the ring.
    std::unique_ptr<PixSoundCapture> capture_;
    u32 read_ = 0;
};

} // namespace

PiStreamingSoundRecorder* NewStreamingSoundRecorderAdaptor(u32 format, float gain)
{
    const u32 kind = format & SoundFormatMask;
    const u32 rate = kind == SoundFormatPcmUWB ? 32000 : (kind == SoundFormatPcmCD ? 44100 : 0);
    if (rate == 0)
        return nullptr;
    auto recorder = std::make_unique<StreamingSoundRecorderAdaptor>(rate, gain);
    if (!recorder->open())
        return nullptr;
    return recorder.release();
}
