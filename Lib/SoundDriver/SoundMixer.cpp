/*
 * Mixes voices, then streams, into a float sum, rounds that to 16 bits and lets the added sources
 * render on top. The owner posts voice snapshots and counts each post in posted_; mix copies them
 * into playing_ and sets taken_ to that count, which also tells collect which retired blocks can
 * go. Playback positions of voices live only in playing_, so the owner learns of an end through
 * the reports mix writes back under the lock. Stream frames are copied out under the same lock
 * before mixing starts.
 */
#include "SoundDriver/SoundMixer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>

namespace {

u64 SteadyNanoseconds()
{
    return static_cast<u64>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

float SampleAt(const SoundMixerPcm& pcm, u32 frame, u32 channel)
{
    const u32 c = pcm.channels == 2 ? channel : 0;
    const size_t at = (static_cast<size_t>(frame) * pcm.channels + c) * pcm.bytesPerSample;
    // Unsigned 8-bit data has its middle at 128: 128 gives 0, 0 gives -32768 and 255 gives 32512.
    if (pcm.bytesPerSample == 1)
        return static_cast<float>((static_cast<int>(pcm.data[at]) - 128) * 256);
    const s16 value = static_cast<s16>(static_cast<u16>(pcm.data[at] | (pcm.data[at + 1] << 8)));
    return static_cast<float>(value);
}

}  // namespace

SoundMixer::SoundMixer(u32 voices, Clock clock)
    : clock_(clock != nullptr ? clock : SteadyNanoseconds),
      pending_(voices),
      endedStart_(voices, 0),
      endedValid_(voices, 0),
      playing_(voices),
      sum_(static_cast<size_t>(BufferFrames) * OutputChannels)
{
}

SoundMixer::~SoundMixer()
{
    // Releases every block whatever its serial, so no mix may be running by now.
    collect(true);
}

void SoundMixer::setVoice(u32 index, const SoundMixerVoice& voice)
{
    // The vector keeps the size the constructor gave it, so its size can be read without the lock.
    if (index >= pending_.size())
        return;
    std::lock_guard<std::mutex> hold(lock_);
    pending_[index] = voice;
    ++posted_;
}

bool SoundMixer::voiceEnded(u32 index)
{
    if (index >= pending_.size())
        return false;
    std::lock_guard<std::mutex> hold(lock_);
    // The report must match the start posted last. If start 4 has ended and the owner posts start
    // 5, this is false at once, before mix has seen the new snapshot.
    return endedValid_[index] != 0 && endedStart_[index] == pending_[index].start && pending_[index].playing;
}

void SoundMixer::releaseAfterMix(void* block, void (*release)(void*))
{
    if (block == nullptr)
        return;
    u64 serial;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Retiring counts as a post, so the next mix takes the snapshots even if no setVoice
        // follows. A block with serial 8 can go once taken_ reaches 8, as every snapshot posted
        // before it has then been copied.
        serial = ++posted_;
    }
    retired_.push_back({block, release, serial});
}

void SoundMixer::collect(bool mixingThreadIdle)
{
    u64 taken;
    {
        std::lock_guard<std::mutex> hold(lock_);
        taken = taken_;
    }
    std::vector<Retired> keep;
    std::vector<Retired> go;
    for (const Retired& r : retired_)
        (mixingThreadIdle || r.serial <= taken ? go : keep).push_back(r);
    // The lists are settled before any callback runs, so a release that retires another block
    // appends to retired_ without disturbing the loop over go.
    retired_.swap(keep);
    for (const Retired& r : go)
        r.release(r.block);
}

double SoundMixer::cpuPercent()
{
    std::lock_guard<std::mutex> hold(lock_);
    const u64 busy = busyNs_;
    const u64 frames = mixedFrames_;
    // Reading starts a new measuring period.
    busyNs_ = 0;
    mixedFrames_ = 0;
    if (frames == 0)
        return 0.0;
    // The time the mixed frames last when played: 441 frames are 10 ms, so 1 ms spent mixing them
    // gives 10 per cent.
    const double realNs = static_cast<double>(frames) * 1e9 / OutputRate;
    return 100.0 * static_cast<double>(busy) / realNs;
}

bool SoundMixer::addSource(PixSoundMixerSource* source)
{
    std::lock_guard<std::mutex> hold(lock_);
    for (PixSoundMixerSource*& place : sources_)
        if (place == nullptr) {
            place = source;
            return true;
        }
    return false;
}

void SoundMixer::clearSources()
{
    // The lock alone does not end the use of a source: mix calls its own copies of these pointers
    // after unlocking.
    std::lock_guard<std::mutex> hold(lock_);
    std::fill(std::begin(sources_), std::end(sources_), nullptr);
}

void SoundMixer::mix(s16* out, u32 frames)
{
    const u64 began = clock_();
    PixSoundMixerSource* sources[MaxSources] = {};
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (taken_ != posted_) {
            for (size_t i = 0; i < pending_.size(); ++i) {
                const SoundMixerVoice& next = pending_[i];
                Playing& p = playing_[i];
                // Only a new start value or a change from stopped to playing rewinds the voice.
                // Other changes, such as gains, take effect at the position already reached.
                const bool restart = next.playing && (!p.voice.playing || next.start != p.voice.start);
                p.voice = next;
                if (restart) {
                    p.position = 0;
                    p.playsLeft = next.loopCount;
                    // A sound without frames ends here, which also keeps mixVoice from dividing by
                    // a frame count of zero.
                    p.ended = next.pcm.frames == 0 || next.pcm.data == nullptr;
                    endedValid_[i] = 0;
                    if (p.ended) {
                        endedStart_[i] = next.start;
                        endedValid_[i] = 1;
                    }
                } else if (!next.playing) {
                    p.ended = true;
                }
            }
            taken_ = posted_;
        }
        // Copies what the whole call needs, so stream writes made after the unlock are heard from
        // the next mix on.
        takeStreamWindows(frames);
        std::copy(std::begin(sources_), std::end(sources_), std::begin(sources));
    }
    u32 done = 0;
    while (done < frames) {
        // sum_ holds BufferFrames frames, so longer requests go in pieces: 2500 frames are mixed
        // as 1024, 1024 and 452.
        const u32 n = std::min(frames - done, BufferFrames);
        std::fill(sum_.begin(), sum_.begin() + static_cast<size_t>(n) * OutputChannels, 0.0f);
        for (Playing& p : playing_)
            mixVoice(p, n);
        for (Stream& stream : streams_)
            mixVoice(stream.playing, n);
        for (u32 k = 0; k < n * OutputChannels; ++k) {
            // Clamping comes after all voices and streams are summed, so a loud voice can still be
            // offset by another: 40000 and -10000 give 30000, not 22767.
            const long rounded = std::lrint(sum_[k]);
            out[static_cast<size_t>(done) * OutputChannels + k] =
                static_cast<s16>(std::clamp<long>(rounded, -32768, 32767));
        }
        done += n;
    }
    // Runs without the lock, so a slow source does not hold up the owner's calls.
    for (PixSoundMixerSource* source : sources)
        if (source != nullptr)
            source->renderAdd(out, frames);
    const u64 ended = clock_();
    std::lock_guard<std::mutex> hold(lock_);
    for (size_t i = 0; i < playing_.size(); ++i) {
        const Playing& p = playing_[i];
        // The owner may have posted a new start during the mix; the end of the old one is then not
        // reported.
        if (p.voice.playing && p.ended && pending_[i].start == p.voice.start) {
            endedStart_[i] = p.voice.start;
            endedValid_[i] = 1;
        }
    }
    busyNs_ += ended - began;
    mixedFrames_ += frames;
}

void SoundMixer::mixVoice(Playing& p, u32 frames)
{
    if (!p.voice.playing || p.ended)
        return;
    const SoundMixerPcm& pcm = p.voice.pcm;
    const u64 n = pcm.frames;
    // Source frames per output frame in 32.32 fixed point: a rate of 22050 gives 0x80000000, half
    // a frame.
    const u64 step = (static_cast<u64>(p.voice.rate) << 32) / OutputRate;
    for (u32 f = 0; f < frames; ++f) {
        u64 i = p.position >> 32;
        if (i >= n) {
            // One step can pass the end more than once. With n = 100, i = 250 and three plays
            // left, wraps is 2, one play remains and the position falls back to frame 50.
            const u64 wraps = i / n;
            // Zero means endless and is not reached by counting down, since the next branch leaves
            // at least one play.
            if (p.playsLeft == 0) {
                p.position -= (wraps * n) << 32;
            } else if (wraps < p.playsLeft) {
                p.playsLeft -= static_cast<u32>(wraps);
                p.position -= (wraps * n) << 32;
            } else {
                p.ended = true;
                return;
            }
            i = p.position >> 32;
        }
        // On the last play the final frame is blended with itself instead of with frame 0.
        const bool again = p.playsLeft != 1;
        const u64 j = i + 1 < n ? i + 1 : (again ? 0 : i);
        // The cast keeps the low 32 bits, the fraction: 0x40000000 is 0.25, so samples 100 and 200
        // give 125.
        const float frac = static_cast<float>(static_cast<u32>(p.position)) * (1.0f / 4294967296.0f);
        float* sum = &sum_[static_cast<size_t>(f) * OutputChannels];
        if (pcm.channels == 1) {
            // One value feeds both channels.
            const float s0 = SampleAt(pcm, static_cast<u32>(i), 0);
            const float s1 = SampleAt(pcm, static_cast<u32>(j), 0);
            const float v = s0 + (s1 - s0) * frac;
            sum[0] += p.voice.leftGain * v;
            sum[1] += p.voice.rightGain * v;
        } else {
            for (u32 c = 0; c < OutputChannels; ++c) {
                const float s0 = SampleAt(pcm, static_cast<u32>(i), c);
                const float s1 = SampleAt(pcm, static_cast<u32>(j), c);
                const float v = s0 + (s1 - s0) * frac;
                sum[c] += (c == 0 ? p.voice.leftGain : p.voice.rightGain) * v;
            }
        }
        p.position += step;
    }
}

void SoundMixer::takeStreamWindows(u32 frames)
{
    for (Stream& s : streams_) {
        // Cleared first, so that a closed stream is skipped by mixVoice and its old window is not
        // read.
        s.playing.voice.playing = false;
        if (!s.open)
            continue;
        const u64 ringFrames = s.ring.size() / 2;
        const u64 step = (static_cast<u64>(s.rate) << 32) / OutputRate;
        const u64 span = (s.position & 0xffffffffu) + static_cast<u64>(frames) * step;
        // Two extra frames cover the rounding down and the right-hand neighbour, so mixVoice does
        // not wrap inside the window. 1024 output frames at rate 22050 from a whole frame span 512
        // and copy 514.
        const u64 count = (span >> 32) + 2;
        s.window.resize(count * 2);
        u64 at = s.position >> 32;
        for (u64 k = 0; k < count; ++k) {
            s.window[2 * k] = s.ring[2 * at];
            s.window[2 * k + 1] = s.ring[2 * at + 1];
            at = at + 1 < ringFrames ? at + 1 : 0;
        }
        SoundMixerVoice& v = s.playing.voice;
        // Set after the resize, which may have moved the window's storage.
        v.pcm = {s.window.data(), static_cast<u32>(count), 1, 2};
        v.leftGain = s.leftGain;
        v.rightGain = s.rightGain;
        v.rate = s.rate;
        v.loopCount = 0;
        v.playing = true;
        // The window begins at the current whole frame, so only the fraction carries over.
        s.playing.position = s.position & 0xffffffffu;
        s.playing.playsLeft = 0;
        s.playing.ended = false;
        // Advanced for the whole call here, under the lock, so streamPlayOffset already gives the
        // next mix's start while this one is still mixing. In a ring of 4 frames, 3.5 plus 1
        // becomes 0.5.
        s.position = (s.position + static_cast<u64>(frames) * step) % (ringFrames << 32);
    }
}

int SoundMixer::openStream(u32 rate, u32 ringBytes)
{
    if (rate == 0 || ringBytes < 4 || ringBytes % 2 != 0)
        return -1;
    std::lock_guard<std::mutex> hold(lock_);
    for (u32 i = 0; i < MaxStreams; ++i) {
        Stream& s = streams_[i];
        if (s.open)
            continue;
        s.open = true;
        s.rate = rate;
        s.leftGain = 1;
        s.rightGain = 1;
        s.position = 0;
        s.ring.assign(ringBytes, 0);
        return static_cast<int>(i);
    }
    return -1;
}

void SoundMixer::closeStream(int stream)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!validStream(stream))
        return;
    Stream& s = streams_[stream];
    s.open = false;
    // Swapping with an empty vector gives the memory back, which clear would not do.
    std::vector<u8>().swap(s.ring);
}

u32 SoundMixer::openStreams()
{
    std::lock_guard<std::mutex> hold(lock_);
    u32 n = 0;
    for (const Stream& s : streams_)
        n += s.open ? 1 : 0;
    return n;
}

void SoundMixer::writeStream(int stream, u32 offset, const u8* data, u32 length)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!validStream(stream))
        return;
    std::vector<u8>& ring = streams_[stream].ring;
    const size_t size = ring.size();
    size_t at = offset % size;
    // Input longer than the ring is cut, not wrapped over itself: 12 bytes for a ring of 8 write
    // the first 8. Null data writes zeros, which silenceStream relies on.
    for (size_t k = 0; k < std::min<size_t>(length, size); ++k) {
        ring[at] = data != nullptr ? data[k] : 0;
        at = at + 1 < size ? at + 1 : 0;
    }
}

void SoundMixer::silenceStream(int stream, u32 offset, u32 length)
{
    writeStream(stream, offset, nullptr, length);
}

void SoundMixer::setStreamGains(int stream, float leftGain, float rightGain)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!validStream(stream))
        return;
    streams_[stream].leftGain = leftGain;
    streams_[stream].rightGain = rightGain;
}

u32 SoundMixer::streamPlayOffset(int stream)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!validStream(stream))
        return 0;
    // A frame is two bytes and the fraction is dropped: position 5.75 gives offset 10.
    return static_cast<u32>((streams_[stream].position >> 32) * 2);
}
