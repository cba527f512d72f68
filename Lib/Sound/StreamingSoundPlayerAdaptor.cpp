/*
 * Plays PCM that arrives in pieces, at two bytes per sample, through one looping ring of the
 * running sound mixer. The constructor opens the stream and places the write position, write()
 * moves it on around the ring, and bufferedTime() measures its lead over the play position.
 * finish() silences the rest of the ring and has the object delete itself once the buffered sound
 * has played. The driver can stop in between, so the methods ask live() before they touch the
 * mixer.
 */
#include "Sound/StreamingSoundPlayerAdaptor.h"

#include "EventApi/PiEventQueue.h"
#include "LogApi/Log.h"
#include "Sound/PixSoundAssetManager2.h"
#include "SoundDriver/MilesSoundDriver.h"
#include "SoundDriver/SoundMixer.h"
#include "Tbuf/PoTbuf.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Sound");

// Hundredths of a decibel to an amplitude factor: 0 gives 1, -2000 gives 0.1, and -10000 or less
// gives exact silence.
float GainOfMillibels(double mB)
{
    return mB <= -10000 ? 0.0f : static_cast<float>(std::pow(10.0, mB / 2000.0));
}

class StreamingSoundPlayerAdaptor final : public PiStreamingSoundPlayer, public PiEventHandler
{
public:
    StreamingSoundPlayerAdaptor(SoundMixer* mixer, u64 serial, u32 rate, SoundMode mode, double startDelay,
                                PiEventQueue* queue)
        : mixer_(mixer), serial_(serial), rate_(rate), mode_(mode), queue_(queue)
    {
        // Leaves stream_ at -1: the player exists but its calls do nothing, and finish() still
        // deletes it.
        if (mixer_ == nullptr || rate_ == 0)
            return;
        // Two seconds of sound: 128000 bytes at a rate of 32000.
        ring_ = rate_ * 4;
        stream_ = mixer_->openStream(rate_, ring_);
        if (stream_ < 0)
            return;
        const u32 play = mixer_->streamPlayOffset(stream_) & ~1u;
        // The start delay becomes a lead over the play position: 0.25 seconds at 32000 are 16000
        // bytes. Negative delays count as 0, and the masks keep offsets on whole samples.
        const double delayBytes = std::max(0.0, static_cast<double>(rate_) * 2.0 * startDelay);
        const u64 ahead = static_cast<u64>(std::min(delayBytes, static_cast<double>(ring_))) & ~u64{1};
        write_ = static_cast<u32>((play + ahead) % ring_);
    }
    ~StreamingSoundPlayerAdaptor() override
    {
        // Otherwise the queue would later call a deleted handler.
        if (pending_ != EventIdNull && queue_ != nullptr)
            queue_->removeEvent(pending_);
        if (live())
            mixer_->closeStream(stream_);
    }

    void set3d(const Triple& position, const Triple& velocity, double volume, double range) override
    {
        (void)velocity;
        if (!live() || mode_ != SoundMode3d)
            return;
        float left, right;
        Streaming3dGains(position, volume, range, &left, &right);
        mixer_->setStreamGains(stream_, left, right);
    }
    void setVolumeAndPan(double volume, double pan) override
    {
        if (!live() || mode_ == SoundMode3d)
            return;
        float left, right;
        StreamingVolumeAndPanGains(volume, pan, &left, &right);
        mixer_->setStreamGains(stream_, left, right);
    }
    int write(PoTbuf* pcm) override
    {
        if (!live() || pcm == nullptr)
            return 0;
        // An odd last byte is dropped, so the write position stays on a sample boundary.
        const u32 length = pcm->length() & ~1u;
        // Too long a piece would overwrite its own beginning, so it is refused whole; the result
        // is 0 here as well.
        if (length > ring_) {
            ZLOG(sLog, 3, u"Streaming sound write of %u bytes exceeds the player's %u.\n", length, ring_);
            return 0;
        }
        std::vector<u8> bytes(length);
        pcm->copyData(0, bytes.data(), length);
        mixer_->writeStream(stream_, write_, bytes.data(), length);
        write_ = (write_ + length) % ring_;
        return 0;
    }
    double bufferedTime() override
    {
        if (!live())
            return 0;
        // The plain difference is wrong once the writer has wrapped: with a ring of 128000, write
        // 1000 and play 127000 give -126000, corrected to 2000 bytes ahead. A lead of 120000 at
        // rate 32000 is read as 8000 behind, or -0.125 seconds.
        s64 ahead = static_cast<s64>(write_) - static_cast<s64>(mixer_->streamPlayOffset(stream_));
        if (ahead < 0)
            ahead += ring_;
        const double byteRate = static_cast<double>(rate_) * 2.0;
        // More than a second ahead: the writer has fallen behind the player.
        if (ahead > static_cast<s64>(rate_) * 2)
            return static_cast<double>(ahead - static_cast<s64>(ring_)) / byteRate;
        return static_cast<double>(ahead) / byteRate;
    }
    double finish() override
    {
        const double buffered = bufferedTime();
        if (live()) {
            // The ring loops, so old sound after the write position would be heard once the new
            // has ended. Everything from there round to the play position is silenced: play 1000
            // and write 5000 in a ring of 128000 give 124000 bytes.
            const u32 play = mixer_->streamPlayOffset(stream_);
            const u32 gap = play >= write_ ? play - write_ : ring_ - write_ + play;
            mixer_->silenceStream(stream_, write_, gap);
        }
        // Without a queue nothing can delete the object later, so it goes at once and its sound is
        // cut off. The caller must not use the pointer afterwards.
        if (queue_ == nullptr) {
            delete this;
            return buffered;
        }
        // The delay lets the buffered sound play out; a second finish() before then adds no second
        // event.
        if (pending_ == EventIdNull)
            pending_ = queue_->addEventWithDelay(this, std::max(0.0, buffered));
        return buffered;
    }

    // PiEventHandler
    void onEvent(unsigned) override
    {
        // Cleared first, so the destructor does not try to remove the event being delivered.
        pending_ = EventIdNull;
        delete this;
    }
    Name name() override { return Name(u"StreamingSoundPlayerAdaptor"); }

private:
    // The stream, while the driver it was opened on still runs.
    bool live()
    {
        if (mixer_ == nullptr || stream_ < 0)
            return false;
        u64 serial = 0;
        // The address alone is not enough, since a later mixer may be made at the same one; the
        // serial tells them apart. Once lost, the mixer is forgotten for good.
        if (RunningSoundMixer(&serial) != mixer_ || serial != serial_) {
            mixer_ = nullptr;
            return false;
        }
        return true;
    }

    SoundMixer* mixer_;
    u64 serial_;
    u32 rate_;
    SoundMode mode_;
    PiEventQueue* queue_;
    int stream_ = -1;
    u32 ring_ = 0;
    u32 write_ = 0;
    unsigned pending_ = EventIdNull;
};

} // namespace

void StreamingVolumeAndPanGains(double volume, double pan, float* left, float* right)
{
    // Volume 1 gives 0 and 0.5 gives -2000, a gain of 0.1; 0 is full silence. Pan 0.5 is the
    // centre, and moving off it only lowers the opposite side: 0.75 takes 5000 from the left and
    // leaves the right alone.
    const double volumeMb = volume <= 0 ? -10000.0 : std::trunc(4000.0 * volume - 4000.0);
    const double panMb = std::clamp(std::trunc((pan - 0.5) * 20000.0), -10000.0, 10000.0);
    *left = GainOfMillibels(volumeMb - std::max(0.0, panMb));
    *right = GainOfMillibels(volumeMb + std::min(0.0, panMb));
}

void Streaming3dGains(const Triple& position, double volume, double range, float* left, float* right)
{
    const double d = position.length();
    *left = 0;
    *right = 0;
    // Written as negated comparisons so that a NaN volume or distance ends in silence too.
    if (!(volume >= 0.01) || !(d <= range))
        return;
    // Full gain up to distance m, then falling as m / d. Volume 0.5 gives m = 7, so a source at
    // distance 14 has g = 0.5; if it lies wholly along positive x, p is 1, left gets 0 and right
    // 0.5.
    const double m = 14.0 * volume;
    const double g = d <= m ? 1.0 : m / d;
    const double p = d > 0 ? position.x() / d : 0.0;
    *left = static_cast<float>(g * std::min(1.0, 1.0 - p));
    *right = static_cast<float>(g * std::min(1.0, 1.0 + p));
}

PiStreamingSoundPlayer* NewStreamingSoundPlayerAdaptor(u32 format, SoundMode mode, double startDelay,
                                                       PiEventQueue* queue)
{
    u64 serial = 0;
    SoundMixer* mixer = RunningSoundMixer(&serial);
    if (mixer == nullptr)
        return nullptr;
    const u32 kind = format & SoundFormatMask;
    // An unknown format gives rate 0 and so a mute player, not null; null means that no mixer is
    // running.
    const u32 rate = kind == SoundFormatPcmUWB ? 32000 : (kind == SoundFormatPcmCD ? 44100 : 0);
    return new StreamingSoundPlayerAdaptor(mixer, serial, rate, mode, startDelay, queue);
}
