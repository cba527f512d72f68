// The driver over a device, mixing into a memory sink that the test pulls: every output sample is
// compared with the one the mixing rules give.
#include "SoundDriver/MemorySoundOutput.h"
#include "SoundDriver/MilesSoundDriver.h"
#include "SoundDriver/PlayableSoundFile.h"
#include "SoundDriver/SoundMixer.h"

#include "SoundTestSupport.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace soundtest;

// A running driver on a memory sink.
struct DriverOnMemory
{
    // Leaves the driver operating, so a test can set up a player and pull at once. The sink
    // pointer is kept for pulling; teardown goes through the driver alone.
    DriverOnMemory()
    {
        sink = new MemorySoundOutput;
        driver = NewMilesSoundDriver(sink);
        driver->setRunMode(RunModeOperating);
    }
    ~DriverOnMemory()
    {
        // The driver leaves its operating mode before it is released.
        driver->setRunMode(RunModeFrozen);
        driver->deleteMe();
    }
    PixSoundSamplePlayer* player(u32 i) { return driver->sampleDriver()->player(i); }

    MemorySoundOutput* sink;
    PoxMilesSoundDriver* driver;
};

// A PCM record made from a WAVE image the way the sound manager makes them.
struct Record
{
    explicit Record(const std::string& wave, const char16_t* name = u"sound.wav")
    {
        NewPlayableSoundFileFromFileImageAndName(wave.data(), static_cast<u32>(wave.size()), StringId(name), 2, &record,
                                                 &length);
    }
    // Frees the samples that players were pointed at. The tests declare a Record before the
    // driver, so that the driver is destroyed first.
    ~Record() { FreePlayableSoundFile(record); }
    PlayableSoundFile* record = nullptr;
    u32 length = 0;
};

struct PlaybackCase
{
    const char* what;
    double volume;
    // From -1 (left) to 1 (right). The gains are volume * (1 - pan) / 2 on the left and volume *
    // (1 + pan) / 2 on the right, so the centre gives each side half.
    double pan;
    // In octaves: the source rate is multiplied by 2 to this power, so 0.5 turns 22,050 Hz into
    // about 31,183 Hz.
    double pitchBend;
};

TEST(SoundMixerTest, AMonoWaveAt22050PlaysAtTheVolumePanAndBendGiven)
{
    const std::vector<s16> samples = Ramp(300, -12000, 83);
    const Record wave(Wave16(1, 22050, samples));
    ASSERT_EQ(wave.record->info.dataFormat, SoundSampleDataFormatPcmData);
    const PlaybackCase cases[] = {
        {"volume 0.8, pan 0.5, one octave up", 0.8, 0.5, 1.0},
        {"at its own rate, centred", 1.0, 0.0, 0.0},
        {"half an octave up, hard left", 0.6, -1.0, 0.5},
        {"a third of an octave down, right", 0.9, 0.3, -0.33},
    };
    for (const PlaybackCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new driver for each case, so that no position or setting is carried over from the one
        // before.
        DriverOnMemory d;
        PixSoundSamplePlayer* p = d.player(0);
        ASSERT_NE(p, nullptr);
        p->setSampleDataInfo(wave.record->info);
        p->setLooping(false);
        p->setVolume(c.volume);
        p->setPan(c.pan);
        p->setPitchBend(c.pitchBend);
        p->play();
        EXPECT_EQ(p->playState(), SoundPlayStatePlaying);

        // The expected output is worked out apart from the driver, as float sums that are rounded
        // once at the end.
        ExpectedVoice v = MonoVoice(samples);
        v.volume = c.volume;
        v.pan = c.pan;
        v.baseRate = 22050;
        v.pitchBend = c.pitchBend;
        std::vector<float> sums(2 * 2048, 0.0f);
        v.addTo(&sums, 2048);
        const std::vector<s16> expected = Rounded(sums);
        // The slowest case, about 17,541 Hz, stretches 300 samples over some 754 output frames.
        // The second pull therefore checks that a finished source stays silent.
        std::vector<s16> got = d.sink->mixFrames(1024);
        const std::vector<s16> second = d.sink->mixFrames(1024);
        got.insert(got.end(), second.begin(), second.end());
        ASSERT_EQ(got, expected);
        EXPECT_NE(got[2], 0) << "the fixture is not silent";
    }
}

TEST(SoundMixerTest, OneOctaveUpFromHalfTheOutputRateCopiesEachSampleOnce)
{
    // 2^1 * 22,050 = 44,100: one source frame per output frame, no interpolation.
    const std::vector<s16> samples = {1000, -2000, 3000, 32767, -32768};
    const Record wave(Wave16(1, 22050, samples));
    DriverOnMemory d;
    PixSoundSamplePlayer* p = d.player(3);
    p->setSampleDataInfo(wave.record->info);
    p->setLooping(false);
    p->setVolume(0.8);
    p->setPan(0.5);
    p->setPitchBend(1.0);
    p->play();
    // One frame more than there are samples, so the last one must be silence.
    const std::vector<s16> got = d.sink->mixFrames(6);
    // Pan 0.5 gives (1 - 0.5) / 2 = 0.25 on the left and 0.75 on the right, times volume 0.8:
    // gains of 0.2 and 0.6. The sample 1000 becomes 200 and 600.
    const float left = static_cast<float>(0.25 * 0.8);
    const float right = static_cast<float>(0.75 * 0.8);
    for (size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(got[2 * i], std::lrint(left * samples[i])) << i;
        EXPECT_EQ(got[2 * i + 1], std::lrint(right * samples[i])) << i;
    }
    EXPECT_EQ(got[10], 0);
    EXPECT_EQ(got[11], 0);
}

TEST(SoundMixerTest, ALoopingSourcePlaysOnAcrossItsLoopPoint)
{
    const std::vector<s16> samples = Ramp(37, 500, 311);
    const Record wave(Wave16(1, 32000, samples));
    DriverOnMemory d;
    PixSoundSamplePlayer* p = d.player(0);
    p->setSampleDataInfo(wave.record->info);
    p->setLooping(true);
    p->setVolume(0.5);
    p->play();
    ExpectedVoice v = MonoVoice(samples);
    v.volume = 0.5;
    v.baseRate = 32000;
    // Zero plays means looping without end. 1,024 output frames use about 743 source frames, so
    // the 37 samples go round some 20 times and the loop point is crossed at many fractional
    // positions.
    v.plays = 0;
    std::vector<float> sums(2 * 1024, 0.0f);
    v.addTo(&sums, 1024);
    const std::vector<s16> got = d.sink->mixFrames(1024);
    EXPECT_EQ(got, Rounded(sums));
    EXPECT_NE(got[2 * 1000], 0) << "still sounding long after its 37 frames";
    // A step is what stops a player whose source has ended, so a looping one must come through it
    // still playing.
    d.driver->sampleDriver()->step();
    EXPECT_EQ(p->playState(), SoundPlayStatePlaying);
}

TEST(SoundMixerTest, TwoSourcesAreSummedAndTheSumIsClamped)
{
    const std::vector<s16> loud = {30000, 30000, -30000, 20000, 100};
    const std::vector<s16> second = {10000, -5000, -10000, -30000, 200};
    // Both sources run at the output rate, so the sums can be worked out by hand without
    // interpolation.
    const Record a(Wave16(1, 44100, loud));
    const Record b(Wave16(1, 44100, second));
    DriverOnMemory d;
    for (u32 i : {0u, 1u}) {
        PixSoundSamplePlayer* p = d.player(i);
        p->setSampleDataInfo((i == 0 ? a : b).record->info);
        p->setLooping(false);
        p->play();
    }
    const std::vector<s16> got = d.sink->mixFrames(5);
    // Centred at volume 1 each channel carries half of each source.
    const std::vector<s16> expected = {20000, 20000, 12500, 12500, -20000, -20000, -5000, -5000, 150, 150};
    EXPECT_EQ(got, expected);

    // Volume 2 at the centre gives each channel a gain of 1, so the first sum is 30000 + 10000 =
    // 40000 and is clamped to 32767. play() also starts the used-up sources again from their first
    // samples.
    for (u32 i : {0u, 1u}) {
        d.player(i)->setVolume(2.0);
        d.player(i)->play();
    }
    // Stopping and starting again between two pulls must leave one run of this source, not two:
    // the expected sums count it once.
    d.player(0)->stop();
    d.player(0)->play();
    const std::vector<s16> clamped = d.sink->mixFrames(4);
    const std::vector<s16> expectedClamped = {32767, 32767, 25000, 25000, -32768, -32768, -10000, -10000};
    EXPECT_EQ(clamped, expectedClamped);
}

TEST(SoundMixerTest, ASourceThatEndsMidBufferIsSilentAfterwardsAndItsPlayerStops)
{
    const std::vector<s16> samples = Ramp(100, 1000, 10);
    const Record wave(Wave16(1, 44100, samples));
    DriverOnMemory d;
    PixSoundSamplePlayer* p = d.player(0);
    p->setSampleDataInfo(wave.record->info);
    p->setLooping(false);
    p->play();
    const std::vector<s16> got = d.sink->mixFrames(256);
    // Frame 99 is the last one with a source sample; at volume 1 and centred, its gain is 0.5.
    EXPECT_EQ(got[2 * 99], std::lrint(0.5f * samples[99]));
    for (u32 f = 100; f < 256; ++f)
        ASSERT_EQ(got[2 * f], 0) << f;
    // Pulling does not change the player's state even though the samples have run out; the
    // following step notices the end.
    EXPECT_EQ(p->playState(), SoundPlayStatePlaying);
    d.driver->sampleDriver()->step();
    EXPECT_EQ(p->playState(), SoundPlayStateStopped);
}

TEST(SoundMixerTest, APlayerStoppedBetweenTwoPullsIsSilentFromTheNext)
{
    // 4,000 samples are far more than the two pulls of 512 use, so the later silence can only come
    // from stop().
    const std::vector<s16> samples = Ramp(4000, -8000, 4);
    const Record wave(Wave16(1, 44100, samples));
    DriverOnMemory d;
    PixSoundSamplePlayer* p = d.player(0);
    p->setSampleDataInfo(wave.record->info);
    p->setLooping(false);
    p->play();
    const std::vector<s16> first = d.sink->mixFrames(512);
    EXPECT_EQ(first[2 * 511], std::lrint(0.5f * samples[511]));
    p->stop();
    EXPECT_EQ(p->playState(), SoundPlayStateStopped);
    const std::vector<s16> after = d.sink->mixFrames(512);
    EXPECT_EQ(after, std::vector<s16>(1024, 0));
}

TEST(SoundMixerTest, EightBitStereoFeedsEachChannelFromItsOwnSide)
{
    // 8-bit samples are unsigned around 128; each step is 256 in 16-bit terms.
    std::string body;
    // Two interleaved frames, left before right: (128, 255) and (0, 130). On the left, 128 becomes
    // 0 and 0 becomes (0 - 128) * 256 = -32768. The right side is far from silent, so a leak into
    // the left would show.
    for (u8 v : {u8(128), u8(255), u8(0), u8(130)})
        body.push_back(static_cast<char>(v));
    const Record wave(Riff(Chunk("fmt ", FormatBody(2, 44100, 8)) + Chunk("data", body)));
    ASSERT_EQ(wave.record->info.pcmFormat, SoundPcmSampleFormat8BitStereo);
    DriverOnMemory d;
    PixSoundSamplePlayer* p = d.player(0);
    p->setSampleDataInfo(wave.record->info);
    p->setLooping(false);
    p->setPan(-1.0);
    p->play();
    const std::vector<s16> got = d.sink->mixFrames(3);
    // Hard left: all of the left side, none of the right.
    const std::vector<s16> expected = {0, 0, -32768, 0, 0, 0};
    EXPECT_EQ(got, expected);
}

// The mixer on a thread of its own while the owner keeps changing voices and releasing the data
// they played: every block is released on the owner's thread, after the mixer let go of it.
TEST(SoundMixerTest, TheMixingThreadNeverReadsReleasedData)
{
    SoundMixer mixer(4);
    std::atomic<bool> done{false};
    std::atomic<u64> pulls{0};
    // Pulls without pause until told to stop, so that its snapshots fall at many different points
    // of the owner's loop.
    std::thread mixing([&] {
        std::vector<s16> out(2 * 256);
        while (!done.load()) {
            mixer.mix(out.data(), 256);
            pulls.fetch_add(1);
        }
    });
    // Static, so that the release lambda can use it without a capture. Being static it also keeps
    // its value when the test is repeated in one process, hence the reset below.
    static std::atomic<int> released{0};
    released = 0;
    const std::thread::id owner = std::this_thread::get_id();
    static std::thread::id sOwner;
    sOwner = owner;
    auto release = [](void* block) {
        EXPECT_EQ(std::this_thread::get_id(), sOwner);
        delete[] static_cast<s16*>(block);
        released.fetch_add(1);
    };
    std::vector<s16*> live(4, nullptr);
    const int rounds = 400;
    for (int r = 0; r < rounds; ++r) {
        const u32 index = static_cast<u32>(r % 4);
        s16* block = new s16[64];
        for (int i = 0; i < 64; ++i)
            block[i] = static_cast<s16>(r * 10 + i);
        SoundMixerVoice v;
        v.pcm.data = reinterpret_cast<const u8*>(block);
        v.pcm.frames = 64;
        v.leftGain = v.rightGain = 0.25f;
        v.rate = 30000 + static_cast<u32>(r);
        // Zero loops without end, so the mixing thread goes on reading a block until its voice is
        // replaced.
        v.loopCount = 0;
        v.start = static_cast<u32>(r);
        v.playing = true;
        // The new voice goes in before the old block is handed over. The other way round, a pull
        // could still pick up the old block after its release had been allowed.
        mixer.setVoice(index, v);
        // In the first four rounds there is no old block and null is passed. These must not reach
        // the release function: the 396 later blocks and the 4 released at the end already make up
        // the 400 counted.
        mixer.releaseAfterMix(live[index], release);
        live[index] = block;
        // Blocks may stay waiting after this call, so the total is checked only after the last
        // collect.
        mixer.collect(false);
        // Let the mixing thread take some snapshots now and then.
        if (r % 50 == 0) {
            const u64 seen = pulls.load();
            // Waits for two more pulls, but for no more than 100,000 yields, so that a slow mixing
            // thread cannot hang the test.
            for (int spin = 0; spin < 100000 && pulls.load() < seen + 2; ++spin)
                std::this_thread::yield();
        }
    }
    done = true;
    mixing.join();
    EXPECT_GT(pulls.load(), 0u);
    // The last blocks are still being played, so each voice is first replaced by an empty one, as
    // in the loop above.
    for (u32 i = 0; i < 4; ++i) {
        mixer.setVoice(i, SoundMixerVoice());
        mixer.releaseAfterMix(live[i], release);
    }
    mixer.collect(true);
    EXPECT_EQ(released.load(), rounds);
}

TEST(SoundMixerStreamTest, AStreamPlaysItsRingRoundAndRoundAtItsRateAndGains)
{
    SoundMixer mixer(2);
    // A ring of 1,000 frames at 32,000 Hz, written in two pieces, the second wrapping at the end.
    const int stream = mixer.openStream(32000, 2000);
    ASSERT_GE(stream, 0);
    const std::vector<s16> first = Ramp(700, -9000, 23);
    const std::vector<s16> second = Ramp(400, 8000, -31);
    // Offsets and lengths are in bytes: 700 samples are 1,400 bytes. The temporary string is gone
    // after this statement, so the ring has to hold a copy.
    mixer.writeStream(stream, 0, reinterpret_cast<const u8*>(Samples16(first).data()), 1400);
    // Of these 800 bytes, 600 fill the ring up to 2,000 and the other 200, which are 100 frames,
    // go to its start.
    mixer.writeStream(stream, 1400, reinterpret_cast<const u8*>(Samples16(second).data()), 800);
    mixer.setStreamGains(stream, 0.7f, 0.3f);

    ExpectedStream expected;
    expected.rate = 32000;
    expected.leftGain = 0.7f;
    expected.rightGain = 0.3f;
    for (u32 i = 0; i < 1000; ++i) {
        // The last 100 frames of the second piece wrapped over the first's start.
        const s16 v = i < 100 ? second[300 + i] : (i < 700 ? first[i] : second[i - 700]);
        expected.ring.push_back(static_cast<float>(v));
    }
    // Two pulls, the second crossing the ring's end.
    for (u32 frames : {900u, 700u}) {
        // 900 output frames use about 653 ring frames and the next 700 bring that to about 1,161,
        // past the end at 1,000.
        std::vector<s16> out(static_cast<size_t>(frames) * 2);
        mixer.mix(out.data(), frames);
        EXPECT_EQ(out, expected.mix(frames)) << frames;
    }
    // The position is fixed point with whole frames in the upper 32 bits, and a frame is 2 bytes.
    // After both pulls it is a little short of frame 161, which gives offset 320.
    EXPECT_EQ(mixer.streamPlayOffset(stream), static_cast<u32>((expected.position >> 32) * 2));
}

TEST(SoundMixerStreamTest, StreamsAreSilentUntilWrittenAndSummedWithVoices)
{
    SoundMixer mixer(1);
    const std::vector<s16> tone = Ramp(64, 30000, -11);
    SoundMixerVoice voice;
    // The voice holds only a pointer to these bytes, so the string has to live through the pulls
    // below.
    const std::string bytes = Samples16(tone);
    voice.pcm = {reinterpret_cast<const u8*>(bytes.data()), 64, 1, 2};
    voice.leftGain = 0.5f;
    voice.rightGain = 0.5f;
    voice.loopCount = 0;
    voice.playing = true;
    voice.start = 1;
    mixer.setVoice(0, voice);
    const int stream = mixer.openStream(44100, 128);
    ASSERT_GE(stream, 0);
    std::vector<s16> out(256 * 2);
    mixer.mix(out.data(), 256);
    ExpectedVoice v = MonoVoice(tone);
    v.volume = 1.0;
    v.plays = 0;
    std::vector<float> sums(512, 0.0f);
    v.addTo(&sums, 256);
    EXPECT_EQ(out, Rounded(sums)) << "an unwritten stream adds nothing";

    // Loud enough together to clamp.
    mixer.writeStream(stream, 0, reinterpret_cast<const u8*>(bytes.data()), 128);
    mixer.mix(out.data(), 256);
    std::fill(sums.begin(), sums.end(), 0.0f);
    ExpectedVoice again = MonoVoice(tone);
    again.plays = 0;
    // The voice has already played 256 frames, so its model runs over 512 and only the second
    // half, from value 512 on, is compared.
    std::vector<float> voiceSums(1024, 0.0f);
    again.addTo(&voiceSums, 512);
    for (u32 k = 0; k < 512; ++k)
        sums[k] = voiceSums[512 + k];
    ExpectedStream s;
    s.ring.assign(64, 0.0f);
    for (u32 i = 0; i < 64; ++i)
        s.ring[i] = static_cast<float>(tone[i]);
    // The stream moved on while it was silent: 256 frames in a ring of 64 are four full rounds, so
    // it is at the start again.
    s.position = (static_cast<u64>(256) << 32) % (static_cast<u64>(64) << 32);
    s.addTo(&sums, 256);
    EXPECT_EQ(out, Rounded(sums));
    // The voice adds 0.5 * 30000 and the stream 30000, together 45000, which is clamped.
    EXPECT_EQ(out[0], 32767);
}

TEST(SoundMixerStreamTest, StreamsAreLimitedAndBadRingsRefused)
{
    SoundMixer mixer(1);
    EXPECT_EQ(mixer.openStream(44100, 0), -1);
    // Three bytes are not a whole number of 16-bit samples.
    EXPECT_EQ(mixer.openStream(44100, 3), -1);
    EXPECT_EQ(mixer.openStream(0, 64), -1);
    std::vector<int> open;
    for (u32 i = 0; i < SoundMixer::MaxStreams; ++i)
        open.push_back(mixer.openStream(44100, 64));
    for (int id : open)
        EXPECT_GE(id, 0);
    EXPECT_EQ(mixer.openStream(44100, 64), -1);
    EXPECT_EQ(mixer.openStreams(), SoundMixer::MaxStreams);
    mixer.closeStream(open[3]);
    EXPECT_EQ(mixer.openStreams(), SoundMixer::MaxStreams - 1);
    // A closed stream's number is given out again, so an old number may come to mean a new stream.
    EXPECT_EQ(mixer.openStream(44100, 64), open[3]);
    // Unknown streams are ignored.
    mixer.closeStream(-1);
    mixer.closeStream(99);
    mixer.setStreamGains(99, 1, 1);
    EXPECT_EQ(mixer.streamPlayOffset(99), 0u);
    // A write or silence longer than the ring wraps once at most.
    const std::vector<s16> long_ = Ramp(40, 100, 100);
    // The 80 bytes are 4 up to the ring's end, 64 for one full round and 12 that are dropped. Were
    // those written too, frame 1 would hold sample 35 instead of sample 3.
    mixer.writeStream(open[0], 60, reinterpret_cast<const u8*>(Samples16(long_).data()), 80);
    // Two bytes are one frame, so only the first frame of the ring is silenced.
    mixer.silenceStream(open[0], 0, 2);
    std::vector<s16> out(32 * 2);
    mixer.mix(out.data(), 32);
    // Bytes 60..63 took samples 0 and 1, bytes 0..63 wrapped from sample 2 on; sample 0 was silenced.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], static_cast<s16>(std::lrint(1.0f * static_cast<float>(long_[3]))));
}

}  // namespace
