// The streaming player and recorder of the script sound faces on a running driver over a memory
// sink: what the sink mixes is compared with the stream rules, the recorder reads a fixture source.
#include "Sound/PixSoundAssetManager2.h"
#include "Sound/StreamingSoundPlayerAdaptor.h"
#include "Sound/StreamingSoundRecorderAdaptor.h"

#include "Env/PoxHashingEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "SoundDriver/MemorySoundOutput.h"
#include "SoundDriver/MilesSoundDriver.h"
#include "SoundDriver/SoundMixer.h"
#include "SoundDriver/test/SoundTestSupport.h"
#include "Tbuf/PoTbuf.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

using namespace soundtest;

// Plays and records through a driver whose output is a memory sink and whose time is a virtual
// queue, so tests pull exact frames and step the clock by hand. The helpers turn samples into
// Tbufs and back; the caller deletes each Tbuf. StreamingTest starts the driver before it makes
// players or recorders, because without a running one the makers return null. Mixing frames and
// advancing the queue are separate: the first consumes sound, the second fires finishing events.
PoTbuf* TbufOfBytes(const std::string& bytes)
{
    PoTbuf* t = NewTbuf();
    // Long input is appended in pieces of at most 60000 bytes: 88201 samples are 176402 bytes,
    // added as 60000, 60000 and 56402. Empty input skips the loop and gives an empty Tbuf.
    for (size_t at = 0; at < bytes.size(); at += 60000) {
        const u32 n = static_cast<u32>(std::min<size_t>(60000, bytes.size() - at));
        u8* room = t->extend(n, __FILE__, __LINE__);
        EXPECT_NE(room, nullptr);
        std::memcpy(room, bytes.data() + at, n);
    }
    return t;
}

PoTbuf* TbufOf(const std::vector<s16>& samples)
{
    return TbufOfBytes(Samples16(samples));
}

// The content is mere filler. Recorder tests use such a block for its length, which sets how much
// one read asks for.
PoTbuf* TbufOfLength(u32 n)
{
    return TbufOfBytes(std::string(n, '\x55'));
}

std::vector<s16> SamplesOf(const PoTbuf* t)
{
    std::vector<u8> bytes(t->length());
    t->copyData(0, bytes.data(), t->length());
    std::vector<s16> out;
    // Samples are stored low byte first: 0x20 then 0x4E gives 0x4E20, or 20000. The condition
    // drops an odd last byte.
    for (size_t k = 0; k + 1 < bytes.size(); k += 2)
        out.push_back(static_cast<s16>(static_cast<u16>(bytes[k] | (bytes[k + 1] << 8))));
    return out;
}

// Gains on the old buffers' scale of hundredths of a decibel.
float Millibels(double mB)
{
    // -2000 gives 0.1 and -800 about 0.398. At -10000 and below the result is exactly 0 instead of
    // a tiny remainder.
    return mB <= -10000 ? 0.0f : static_cast<float>(std::pow(10.0, mB / 2000.0));
}

class StreamingTest : public ::testing::Test
{
protected:
    StreamingTest()
    {
        // Kept so that the destructor can put it back; the virtual queue dies with this fixture.
        previousQueue = DefaultEventQueue();
        SetDefaultEventQueue(vq.queue());
        sink = new MemorySoundOutput;
        driver = NewMilesSoundDriver(sink);
        // The driver must be operating before the mixer is fetched below and before a test makes a
        // player.
        driver->setRunMode(RunModeOperating);
        store = NewHashingEnvironment();
        assets = MakeAndPutSoundAssetManager2Adaptor(nullptr, nullptr, store->environment(), store->environment());
        u64 serial;
        mixer = RunningSoundMixer(&serial);
    }
    ~StreamingTest() override
    {
        // Taken down in reverse: the adaptor goes while its environment still exists, the driver
        // is frozen before it is deleted, and the default queue is restored before vq is
        // destroyed.
        ReleaseSoundAssetManager2Adaptor(assets, store->environment());
        driver->setRunMode(RunModeFrozen);
        driver->deleteMe();
        store->deleteMe();
        SetDefaultEventQueue(previousQueue);
    }

    // The Tbuf is deleted as soon as write returns, so the player must not rely on it later. The
    // result is 0 even when the samples are dropped, so it does not prove that they were queued.
    void write(PiStreamingSoundPlayer* player, const std::vector<s16>& samples)
    {
        PoTbuf* t = TbufOf(samples);
        EXPECT_EQ(player->write(t), 0);
        t->deleteMe(__FILE__, __LINE__);
    }

    VirtualQueue vq;
    PiEventQueue* previousQueue;
    MemorySoundOutput* sink;
    PoxMilesSoundDriver* driver;
    PoxHashingEnvironment* store;
    PixSoundAssetManager2* assets;
    SoundMixer* mixer;
};

// Uses no fixture, so no driver has been started here.
TEST(StreamingWithoutDriver, NoRunningDriverGivesNoPlayerAndNoRecorder)
{
    VirtualQueue vq;
    EXPECT_EQ(NewStreamingSoundPlayerAdaptor(SoundFormatPcmCD, SoundModeDirect, 0, vq.queue()), nullptr);
    EXPECT_EQ(NewStreamingSoundRecorderAdaptor(SoundFormatPcmCD, 1.0f), nullptr);
}

struct VolumePanCase
{
    double volume;
    double pan;
    // Hundredths of a decibel on each side.
    double leftMb;
    double rightMb;
};

TEST_F(StreamingTest, ADirectPlayerPlaysWhatIsWrittenAtTheVolumeAndPanSet)
{
    // The rows fit a simple rule: volume 0.5 costs 2000 and 0.8 costs 800, and moving the pan from
    // 0.5 to an end costs the opposite side 10000. So volume 0.5 at pan 1.0 gives -2000 - 10000 =
    // -12000 on the left. Volume 0 is silent.
    const VolumePanCase cases[] = {
        {1.0, 0.5, 0, 0},
        {0.5, 0.5, -2000, -2000},
        {0.5, 1.0, -12000, -2000},
        {1.0, 0.75, -5000, 0},
        {0.8, 0.25, -800, -5800},
        {0.0, 0.5, -10000, -10000},
    };
    for (const VolumePanCase& c : cases) {
        PiStreamingSoundPlayer* player = assets->makeStreamingSoundPlayer(SoundFormatPcmCD, SoundModeDirect, 0);
        ASSERT_NE(player, nullptr);
        player->setVolumeAndPan(c.volume, c.pan);
        const std::vector<s16> samples = Ramp(1500, -20000, 27);
        write(player, samples);
        // Frames are interleaved, left at 2 * f and right at 2 * f + 1, so 1500 frames are 3000
        // values.
        const std::vector<s16> out = sink->mixFrames(1500);
        for (u32 f = 0; f < 1500; f += 7) {
            ASSERT_EQ(out[2 * f], static_cast<s16>(std::lrint(Millibels(c.leftMb) * static_cast<float>(samples[f]))))
                << c.volume << " " << c.pan << " frame " << f;
            ASSERT_EQ(out[2 * f + 1], static_cast<s16>(std::lrint(Millibels(c.rightMb) * static_cast<float>(samples[f]))))
                << c.volume << " " << c.pan << " frame " << f;
        }
        // A direct player has no 3-D control.
        player->set3d(Triple(0, 0, -1000), Triple(0, 0, 0), 0.001, 1);
        EXPECT_EQ(sink->mixFrames(4), std::vector<s16>(8, 0)) << "written sound played out: silence follows";
        delete player;
    }
    EXPECT_EQ(mixer->openStreams(), 0u);
}

TEST_F(StreamingTest, A32000HzWriteOf320SamplesFills441OutputFrames)
{
    PiStreamingSoundPlayer* player = assets->makeStreamingSoundPlayer(SoundFormatPcmUWB, SoundModeDirect, 0);
    ASSERT_NE(player, nullptr);
    const std::vector<s16> samples = Ramp(320, 5000, 40);
    write(player, samples);
    ExpectedStream expected;
    expected.rate = 32000;
    expected.ring.assign(32000 * 2, 0.0f);
    for (u32 i = 0; i < 320; ++i)
        expected.ring[i] = samples[i];
    // 320 samples at 32000 Hz last 10 ms, which is 441 frames at 44100 Hz. The extra frames show
    // the silence after them.
    const std::vector<s16> out = sink->mixFrames(600);
    EXPECT_EQ(out, expected.mix(600));
    EXPECT_NE(out[2 * 440], 0);
    // Starts at 442 because the source step is rounded down: frame 441 lands just short of
    // position 320 and may still carry a trace of the last sample.
    for (u32 f = 442; f < 600; ++f)
        ASSERT_EQ(out[2 * f], 0) << f;
    delete player;
}

TEST_F(StreamingTest, BufferedTimeCountsEachPlayersOwnRate)
{
    struct RateCase
    {
        u32 format;
        u32 rate;
    };
    for (const RateCase& c : {RateCase{SoundFormatPcmUWB, 32000}, RateCase{SoundFormatPcmCD, 44100}}) {
        PiStreamingSoundPlayer* player = assets->makeStreamingSoundPlayer(c.format, SoundModeDirect, 0);
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->bufferedTime(), 0.0);
        // A tenth of a second of the source.
        write(player, std::vector<s16>(c.rate / 10, 100));
        EXPECT_DOUBLE_EQ(player->bufferedTime(), 0.1) << c.rate;
        sink->mixFrames(441);
        // The position is 32.32 fixed point with a step rounded down. At 32000 Hz, 441 frames
        // reach 319, not 320, leaving 2881 / 32000 s; at 44100 Hz the step is exact and 3969
        // samples remain.
        const u64 played = ((static_cast<u64>(c.rate) << 32) / 44100 * 441) >> 32;
        EXPECT_DOUBLE_EQ(player->bufferedTime(), static_cast<double>(c.rate / 10 - played) / c.rate) << c.rate;
        // Played past what was written: the writer has fallen behind.
        sink->mixFrames(44100 / 5);
        const u64 at = ((static_cast<u64>(c.rate) << 32) / 44100 * (441 + 44100 / 5)) >> 32;
        // The subtraction is unsigned, so it is done the positive way round and negated
        // afterwards. At 44100 Hz that is 9261 - 4410 = 4851 samples, or -0.11 s.
        EXPECT_DOUBLE_EQ(player->bufferedTime(), -static_cast<double>(at - c.rate / 10) / c.rate) << c.rate;
        delete player;
    }
}

TEST_F(StreamingTest, AStartDelayPlacesTheFirstWriteLater)
{
    PiStreamingSoundPlayer* player = assets->makeStreamingSoundPlayer(SoundFormatPcmCD, SoundModeDirect, 0.25);
    ASSERT_NE(player, nullptr);
    // The delay counts as buffered time before anything is written. It is 0.25 * 44100 = 11025
    // frames, so frame 11024 is the last silent one.
    EXPECT_DOUBLE_EQ(player->bufferedTime(), 0.25);
    write(player, std::vector<s16>(441, 1234));
    const std::vector<s16> out = sink->mixFrames(11025 + 441);
    EXPECT_EQ(out[2 * 11024], 0);
    EXPECT_EQ(out[2 * 11025], 1234);
    EXPECT_EQ(out[2 * (11025 + 440)], 1234);
    delete player;
}

TEST_F(StreamingTest, FinishPlaysOutThenTheEventDeletesThePlayer)
{
    PiStreamingSoundPlayer* player = assets->makeStreamingSoundPlayer(SoundFormatPcmCD, SoundModeDirect, 0);
    ASSERT_NE(player, nullptr);
    write(player, std::vector<s16>(4410, 700));
    // Returns the time still to play, 4410 / 44100 s. From here the event owns the end of the
    // player, so the test must not delete it.
    EXPECT_DOUBLE_EQ(player->finish(), 0.1);
    EXPECT_EQ(mixer->openStreams(), 1u);
    const std::vector<s16> out = sink->mixFrames(4410);
    EXPECT_EQ(out[2 * 4409], 700) << "the buffered sound plays out";
    // All the sound has been mixed, yet the stream stays open until the queue's clock passes 0.1
    // s: 0.09 is too early, 0.101 is enough.
    vq.advance(0.09);
    EXPECT_EQ(mixer->openStreams(), 1u);
    vq.advance(0.011);
    EXPECT_EQ(mixer->openStreams(), 0u) << "the finishing event deleted the player";
    EXPECT_EQ(sink->mixFrames(4), std::vector<s16>(8, 0));
}

TEST_F(StreamingTest, TheFinishingEventIsNamedAndCancelledWhenThePlayerIsDeletedFirst)
{
    PiStreamingSoundPlayer* player = NewStreamingSoundPlayerAdaptor(SoundFormatPcmCD, SoundModeDirect, 0, vq.queue());
    ASSERT_NE(player, nullptr);
    auto* handler = dynamic_cast<PiEventHandler*>(player);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(std::u16string(handler->name().text()), u"StreamingSoundPlayerAdaptor");
    write(player, std::vector<s16>(882, 1));
    player->finish();
    EXPECT_FALSE(vq.queue()->isEmpty());
    // Deleting must also take the event off the queue, or it would later fire on a dead player.
    delete player;
    EXPECT_TRUE(vq.queue()->isEmpty());
}

struct ThreeDCase
{
    Triple position;
    double volume;
    double range;
    float left;
    float right;
};

TEST_F(StreamingTest, AThreeDimensionalPlayerAttenuatesBeyondItsMinimumDistance)
{
    // Gain is the minimum distance over the distance, at most 1: 7 / 20 = 0.35. The side facing
    // away loses the sideways share: at (6, 0, -8) the distance is 10, so the left gets 1 - 6 / 10
    // = 0.4.
    const ThreeDCase cases[] = {
        // Minimum distance 7 at volume 0.5: at 14 m ahead, half.
        {Triple(0, 0, -14), 0.5, 100, 0.5f, 0.5f},
        {Triple(0, 0, -5), 0.5, 100, 1.0f, 1.0f},
        // A range inside the minimum distance never raises the gain past 1.
        {Triple(0, 0, -5), 1.0, 10, 1.0f, 1.0f},
        // Below 0.01 it is silenced.
        {Triple(0, 0, -1), 0.005, 100, 0.0f, 0.0f},
        // Out of range, silent.
        {Triple(0, 0, -150), 1.0, 100, 0.0f, 0.0f},
        {Triple(0, 0, -56), 1.0, 28, 0.0f, 0.0f},
        // Hard right at the minimum distance.
        {Triple(7, 0, 0), 0.5, 100, 0.0f, 1.0f},
        {Triple(-14, 0, 0), 0.5, 100, 0.5f, 0.0f},
        {Triple(0, 0, -20), 0.5, 100, 0.35f, 0.35f},
        // Ahead and to the right: the left side lowered by the sideways share.
        {Triple(6, 0, -8), 1.0, 100, 0.4f, 1.0f},
    };
    for (const ThreeDCase& c : cases) {
        PiStreamingSoundPlayer* player = assets->makeStreamingSoundPlayer(SoundFormatPcmCD, SoundMode3d, 0);
        ASSERT_NE(player, nullptr);
        player->set3d(c.position, Triple(0, 0, 0), c.volume, c.range);
        // A 3-D player has no volume and pan control.
        player->setVolumeAndPan(0.0, 0.5);
        write(player, std::vector<s16>(100, 20000));
        const std::vector<s16> out = sink->mixFrames(100);
        // Indexes 100 and 101 are the left and right values of frame 50, halfway through the
        // sound.
        EXPECT_EQ(out[100], static_cast<s16>(std::lrint(c.left * 20000.0f))) << c.position.x() << " " << c.position.z();
        EXPECT_EQ(out[101], static_cast<s16>(std::lrint(c.right * 20000.0f))) << c.position.x() << " " << c.position.z();
        delete player;
    }
}

TEST_F(StreamingTest, OtherFormatsGiveADisabledPlayerAndWritesPastTheRingAreRefused)
{
    PiStreamingSoundPlayer* speex = assets->makeStreamingSoundPlayer(SoundFormatSpeexWB, SoundModeDirect, 0);
    ASSERT_NE(speex, nullptr);
    write(speex, std::vector<s16>(100, 1000));
    EXPECT_EQ(speex->bufferedTime(), 0.0);
    EXPECT_EQ(mixer->openStreams(), 0u);
    EXPECT_EQ(speex->finish(), 0.0);
    // finish left no time to wait, so this small step runs the event that deletes the player.
    vq.advance(0.001);

    PiStreamingSoundPlayer* player = assets->makeStreamingSoundPlayer(static_cast<u32>(SoundFormatPcmCD) | SoundStreamFlagSenderRealtimeSleep,
                                                                      SoundModeDirect, 0);
    ASSERT_NE(player, nullptr);
    TestLogCapture log(u"Sound");
    // One sample more than two seconds at 44100 Hz. The write is refused whole, so the buffered
    // time stays 0.
    write(player, std::vector<s16>(44100 * 2 + 1, 1000));
    EXPECT_EQ(player->bufferedTime(), 0.0);
    EXPECT_TRUE(log.contains(u"exceeds"));
    delete player;
}

TEST_F(StreamingTest, ARecorderWaitsForTheDeviceThenReadsWithItsGain)
{
    PiStreamingSoundRecorder* recorder = assets->makeStreamingSoundRecorder(SoundFormatPcmCD, 0.5f);
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(sink->captureRate, 44100u);
    PoTbuf* block = TbufOfLength(640);
    double wait = -1;
    EXPECT_FALSE(recorder->read(block, &wait));
    // 640 bytes are 320 samples, and the device delivers 44100 * 2 = 88200 bytes a second, so the
    // wait is about 7.3 ms.
    EXPECT_DOUBLE_EQ(wait, 640.0 / 88200.0);
    const std::vector<s16> captured = Ramp(500, -30000, 121);
    ASSERT_TRUE(sink->capture(captured));
    EXPECT_TRUE(recorder->read(block, &wait));
    EXPECT_EQ(wait, 0.0);
    const std::vector<s16> got = SamplesOf(block);
    ASSERT_EQ(got.size(), 320u);
    // The gain works in 256ths: 0.5 becomes 128, and the shift rounds negative values down.
    for (u32 i = 0; i < 320; ++i)
        ASSERT_EQ(got[i], static_cast<s16>((captured[i] * 128) >> 8)) << i;
    // The next block needs 140 more samples.
    EXPECT_FALSE(recorder->read(block, &wait));
    // 500 captured samples less the 320 read leave 180, so 140 samples, or 280 bytes, are still to
    // come.
    EXPECT_DOUBLE_EQ(wait, 280.0 / 88200.0);
    block->deleteMe(__FILE__, __LINE__);
    delete recorder;
    EXPECT_FALSE(sink->capture(captured)) << "deleting the recorder closes its device";
}

TEST_F(StreamingTest, ARecorderAt32000HzWaitsAtItsOwnRateAndALoudGainClamps)
{
    PiStreamingSoundRecorder* recorder = NewStreamingSoundRecorderAdaptor(SoundFormatPcmUWB, 2.0f);
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(sink->captureRate, 32000u);
    PoTbuf* block = TbufOfLength(8);
    double wait = 0;
    EXPECT_FALSE(recorder->read(block, &wait));
    EXPECT_DOUBLE_EQ(wait, 8.0 / 64000.0);
    ASSERT_TRUE(sink->capture({20000, -20000, 1000, -3}));
    ASSERT_TRUE(recorder->read(block, &wait));
    // Twice 20000 is 40000, beyond 16 bits, so it stops at 32767 instead of wrapping; the small
    // values simply double.
    EXPECT_EQ(SamplesOf(block), (std::vector<s16>{32767, -32768, 2000, -6}));
    block->deleteMe(__FILE__, __LINE__);
    delete recorder;

    // An unsupported format gives no recorder at all, unlike the player, which is made but
    // disabled. A device that refuses to open has the same result, so callers must test for null.
    EXPECT_EQ(NewStreamingSoundRecorderAdaptor(SoundFormatSpeexUWB, 1.0f), nullptr);
    sink->refuseCapture = true;
    EXPECT_EQ(NewStreamingSoundRecorderAdaptor(SoundFormatPcmCD, 1.0f), nullptr);
}

} // namespace
