/*
 * Mixes frames and feeds captured samples when the caller asks, with no device behind it. open
 * lends the mixer that mixFrames pulls from, and openCapture lends the ring that capture fills
 * until the returned object is deleted.
 */
#include "SoundDriver/MemorySoundOutput.h"

#include "SoundDriver/SoundMixer.h"

bool MemorySoundOutput::open(SoundMixer* mixer)
{
    ++opens;
    if (refuse)
        return false;
    mixer_ = mixer;
    return true;
}

std::vector<s16> MemorySoundOutput::mixFrames(u32 frames)
{
    std::vector<s16> out(static_cast<size_t>(frames) * SoundMixer::OutputChannels, 0);
    if (mixer_ != nullptr && frames > 0)
        mixer_->mix(out.data(), frames);
    return out;
}

class MemorySoundCapture final : public PixSoundCapture
{
public:
    explicit MemorySoundCapture(MemorySoundOutput* output) : output_(output) {}
    // Frees the slot for another openCapture, so the output must outlive the capture.
    ~MemorySoundCapture() override { output_->captureRing_ = nullptr; }

private:
    MemorySoundOutput* output_;
};

PixSoundCapture* MemorySoundOutput::openCapture(u32 rate, SoundCaptureRing* ring)
{
    if (refuseCapture || captureRing_ != nullptr)
        return nullptr;
    captureRate = rate;
    captureRing_ = ring;
    return new MemorySoundCapture(this);
}

bool MemorySoundOutput::capture(const std::vector<s16>& samples)
{
    if (captureRing_ == nullptr)
        return false;
    std::vector<u8> bytes;
    for (s16 v : samples) {
        // Low byte first: -2 is 0xfffe and goes out as fe, ff.
        bytes.push_back(static_cast<u8>(static_cast<u16>(v) & 0xff));
        bytes.push_back(static_cast<u8>(static_cast<u16>(v) >> 8));
    }
    captureRing_->push(bytes.data(), static_cast<u32>(bytes.size()));
    return true;
}
