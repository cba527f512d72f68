#include "Music/Mp3Sink.h"
#include "MusicTestSupport.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
PoTbuf* TbufOf(const std::string& bytes, size_t at, size_t length)
{
    PoTbufChain* chain = HttpChainFromBytes(bytes.data() + at, length);
    PoTbuf* tbuf = chain->head();
    EXPECT_EQ(tbuf->next(), nullptr);
    return tbuf;
}

// Feeds the bytes in pieces of 1,400, ends the stream and decodes to its end.
void DecodeStream(const std::string& bytes, PiStreamingSoundPlayer* player)
{
    std::unique_ptr<Mp3Sink> sink(NewMp3Sink(player));
    ASSERT_TRUE(sink->hasDecoder());
    for (size_t at = 0; at < bytes.size(); at += 1400)
        ASSERT_TRUE(sink->receiveMp3Data(TbufOf(bytes, at, std::min<size_t>(1400, bytes.size() - at))));
    sink->endOfStream();
    ASSERT_TRUE(sink->decode());
    ASSERT_TRUE(sink->finished());
}

class Mp3SinkTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir_ = new std::string(MusicTempDir());
        mp3_ = new std::string(MakeToneMp3(*dir_));
    }
    static void TearDownTestSuite()
    {
        std::filesystem::remove_all(*dir_);
        delete dir_;
        delete mp3_;
    }
    void SetUp() override
    {
        if (mp3_->empty())
            ZAMTA_SKIP_WITHOUT_PEER("lame is needed to make the test MP3");
        bytes = ReadFileBytes(*mp3_);
        ASSERT_GT(bytes.size(), 20000u);
    }

    std::string bytes;
    RecordingPlayer player;
    static std::string* dir_;
    static std::string* mp3_;
};
std::string* Mp3SinkTest::dir_ = nullptr;
std::string* Mp3SinkTest::mp3_ = nullptr;

TEST_F(Mp3SinkTest, TheFirst4095BytesAreOnlyBufferedAndThe4096thStartsDecoding)
{
    std::unique_ptr<Mp3Sink> sink(NewMp3Sink(&player));
    ASSERT_TRUE(sink->hasDecoder());
    EXPECT_EQ(Narrow(sink->sinkName()), "MP3 Decoder");
    EXPECT_TRUE(sink->receiveMp3Data(TbufOf(bytes, 0, 4000)));
    EXPECT_TRUE(sink->receiveMp3Data(TbufOf(bytes, 4000, 95)));
    EXPECT_EQ(sink->pendingBytes(), 4095u);
    EXPECT_TRUE(sink->preBuffering());
    EXPECT_TRUE(sink->receiveMp3Data(TbufOf(bytes, 4095, 1)));
    EXPECT_FALSE(sink->preBuffering());
    // Seven 522-byte blocks converted, 442 bytes kept.
    EXPECT_EQ(sink->pendingBytes(), 4096u - 7 * 522);
}

TEST_F(Mp3SinkTest, AThousandBytesDecodeOneBlockAndKeep478)
{
    std::unique_ptr<Mp3Sink> sink(NewMp3Sink(&player));
    ASSERT_TRUE(sink->receiveMp3Data(TbufOf(bytes, 0, 8 * 522)));
    ASSERT_EQ(sink->pendingBytes(), 0u);
    EXPECT_TRUE(sink->receiveMp3Data(TbufOf(bytes, 8 * 522, 1000)));
    EXPECT_EQ(sink->pendingBytes(), 478u);
}

TEST_F(Mp3SinkTest, APlayerMoreThanNinetyPercentFullStopsConversion)
{
    std::unique_ptr<Mp3Sink> sink(NewMp3Sink(&player));
    player.buffered = 0.95 * Mp3SinkPlayerCapacitySeconds;
    EXPECT_TRUE(sink->receiveMp3Data(TbufOf(bytes, 0, 5000)));
    EXPECT_EQ(sink->pendingBytes(), 5000u);
    EXPECT_TRUE(sink->decode());
    EXPECT_EQ(sink->pendingBytes(), 5000u);
    // At 90 % it converts again.
    player.buffered = 0.9 * Mp3SinkPlayerCapacitySeconds;
    EXPECT_TRUE(sink->decode());
    EXPECT_EQ(sink->pendingBytes(), 5000u % 522);
}

// Has room for a given number of asks, then is full.
class FillingPlayer final : public PiStreamingSoundPlayer
{
public:
    explicit FillingPlayer(int room) : room_(room) {}
    void set3d(const Triple&, const Triple&, double, double) override {}
    void setVolumeAndPan(double, double) override {}
    int write(PoTbuf*) override { return 0; }
    double bufferedTime() override { return room_-- > 0 ? 0.0 : 0.95 * Mp3SinkPlayerCapacitySeconds; }
    double finish() override { return 0; }

private:
    int room_;
};

// Blocks are pushed a few at a time, but the player's room is asked before each one: a player
// that fills after three blocks gets three of the ten.
TEST_F(Mp3SinkTest, ThePlayersRoomIsAskedBeforeEveryBlock)
{
    FillingPlayer filling(3);
    std::unique_ptr<Mp3Sink> sink(NewMp3Sink(&filling));
    EXPECT_TRUE(sink->receiveMp3Data(TbufOf(bytes, 0, 10 * 522)));
    EXPECT_EQ(sink->pendingBytes(), 7u * 522);
    EXPECT_TRUE(sink->decode());
    EXPECT_EQ(sink->pendingBytes(), 7u * 522);
}

// With the decoder left out of the pipeline, the "PCM" is the pushed bytes themselves: blocks
// pushed together arrive whole and in order, the last partial block after them.
TEST_F(Mp3SinkTest, PushedBlocksReachThePipelineWholeAndInOrder)
{
    SetMp3SinkPipelineForTest("appsrc name=mp3in format=bytes block=false ! appsink name=pcmout sync=false");
    std::unique_ptr<Mp3Sink> sink(NewMp3Sink(&player));
    SetMp3SinkPipelineForTest(nullptr);
    ASSERT_TRUE(sink->hasDecoder());
    // 30 blocks and 100 bytes, in pieces that cut across blocks.
    const size_t total = 30 * 522 + 100;
    for (size_t at = 0; at < total; at += 1400)
        ASSERT_TRUE(sink->receiveMp3Data(TbufOf(bytes, at, std::min<size_t>(1400, total - at))));
    sink->endOfStream();
    ASSERT_TRUE(sink->decode());
    EXPECT_TRUE(sink->finished());
    ASSERT_EQ(player.samples.size() * 2, total);
    EXPECT_EQ(std::memcmp(player.samples.data(), bytes.data(), total), 0);
}

TEST_F(Mp3SinkTest, ABacklogAboveOneMebibyteIsRefused)
{
    std::unique_ptr<Mp3Sink> sink(NewMp3Sink(&player));
    player.buffered = 1.0 * Mp3SinkPlayerCapacitySeconds;
    u32 given = 0;
    while (given + 16000 <= Mp3SinkMaxBacklogBytes) {
        ASSERT_TRUE(sink->receiveMp3Data(TbufOf(bytes, 0, 16000)));
        given += 16000;
    }
    const u32 toLimit = Mp3SinkMaxBacklogBytes - given;
    EXPECT_TRUE(sink->receiveMp3Data(TbufOf(bytes, 0, toLimit)));
    EXPECT_EQ(sink->pendingBytes(), Mp3SinkMaxBacklogBytes);
    EXPECT_FALSE(sink->receiveMp3Data(TbufOf(bytes, 0, 1)));
}

TEST_F(Mp3SinkTest, WithoutTheDecoderElementsTheSinkHasNoDecoderAndRefusesData)
{
    TestLogCapture log(u"Music");
    SetMp3SinkPipelineForTest("appsrc name=mp3in ! zamtanosuchmp3decoder ! appsink name=pcmout");
    std::unique_ptr<Mp3Sink> sink(NewMp3Sink(&player));
    SetMp3SinkPipelineForTest(nullptr);
    EXPECT_FALSE(sink->hasDecoder());
    EXPECT_FALSE(sink->receiveMp3Data(TbufOf(bytes, 0, 100)));
    EXPECT_FALSE(sink->decode());
    EXPECT_EQ(log.count(u"No MP3 decoder available"), 1);
}

// The PCM of the whole file against mpg123's own mono 44,100 Hz decode of the same bytes.
TEST_F(Mp3SinkTest, ThePcmMatchesMpg123sDecodeOfTheSameFile)
{
    if (!HaveProgram("/usr/bin/mpg123"))
        ZAMTA_SKIP_WITHOUT_PEER("mpg123 is needed as the reference decoder");
    std::vector<s16> reference;
    ASSERT_TRUE(Mpg123Decode(*mp3_, &reference));
    ASSERT_GT(reference.size(), 44100u * 2);

    std::unique_ptr<Mp3Sink> sink(NewMp3Sink(&player));
    for (size_t at = 0; at < bytes.size(); at += 1400)
        ASSERT_TRUE(sink->receiveMp3Data(TbufOf(bytes, at, std::min<size_t>(1400, bytes.size() - at))));
    // What the pipeline still holds arrives on later pumps.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    size_t seen = 0;
    int quiet = 0;
    while (std::chrono::steady_clock::now() < end && quiet < 50) {
        ASSERT_TRUE(sink->decode());
        quiet = player.samples.size() == seen ? quiet + 1 : 0;
        seen = player.samples.size();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_LE(player.largestPiece, Mp3SinkMaxPieceBytes);
    // The last partial block (bytes.size() % 522) is never pushed: at most one block of audio less.
    ASSERT_GT(player.samples.size(), reference.size() - 3 * 1152 - 4000);

    const std::vector<s16>& ours = player.samples;
    const long best = AlignedOffset(ours, reference);
    const size_t common = std::min(ours.size(), reference.size() - static_cast<size_t>(std::max(0L, best))) - 8000;
    const int largest = LargestDifference(ours, reference, best, 4000, common);
    // Stated tolerance: the same decoding library, so at most 2 units of rounding apart.
    EXPECT_LE(largest, 2) << "offset " << best << " over " << common << " samples";
}

// The stream ends: the last partial block and the frames the decoder still holds reach the player,
// so the PCM runs to the end of mpg123's decode of the same file.
TEST_F(Mp3SinkTest, AtTheEndOfTheStreamTheLastFramesReachThePlayer)
{
    if (!HaveProgram("/usr/bin/mpg123"))
        ZAMTA_SKIP_WITHOUT_PEER("mpg123 is needed as the reference decoder");
    std::vector<s16> reference;
    ASSERT_TRUE(Mpg123Decode(*mp3_, &reference));
    ASSERT_GT(reference.size(), 44100u * 2);
    // The file does not end on a block: a partial block is left in the input.
    ASSERT_NE(bytes.size() % Mp3SinkBlockBytes, 0u);

    std::unique_ptr<Mp3Sink> sink(NewMp3Sink(&player));
    for (size_t at = 0; at < bytes.size(); at += 1400)
        ASSERT_TRUE(sink->receiveMp3Data(TbufOf(bytes, at, std::min<size_t>(1400, bytes.size() - at))));
    EXPECT_FALSE(sink->finished());
    sink->endOfStream();
    ASSERT_TRUE(sink->decode());
    EXPECT_TRUE(sink->finished());
    EXPECT_EQ(sink->pendingBytes(), 0u);

    const std::vector<s16>& ours = player.samples;
    ASSERT_GT(ours.size(), 8000u);
    const long best = AlignedOffset(ours, reference);
    // Every sample of the reference has its counterpart: nothing of the end is lost (the sink may
    // keep the encoder's padding that mpg123 trims).
    const size_t referenceEnd = reference.size() - static_cast<size_t>(std::max(0L, best));
    ASSERT_GE(ours.size(), referenceEnd) << "offset " << best;
    // The last 4,000 samples match mpg123's within the stated tolerance of 2 units.
    EXPECT_LE(LargestDifference(ours, reference, best, referenceEnd - 4000, referenceEnd), 2) << "offset " << best;
}
// A sink closed in the middle of a stream leaves its stopped pipeline to the next sink, which
// decodes its own stream from the start with nothing of the last one: the same PCM, sample for
// sample, as a sink that follows a finished stream.
TEST_F(Mp3SinkTest, ASinkClosedMidStreamLeavesNothingOfItsStreamToTheNext)
{
    TestLogCapture log(u"Music");
    RecordingPlayer whole;
    DecodeStream(bytes, &whole);
    ASSERT_GT(whole.samples.size(), 44100u * 2);
    {
        RecordingPlayer cut;
        std::unique_ptr<Mp3Sink> sink(NewMp3Sink(&cut));
        for (size_t at = 0; at < bytes.size() / 2; at += 1400)
            ASSERT_TRUE(sink->receiveMp3Data(TbufOf(bytes, at, 1400)));
    }
    RecordingPlayer next;
    DecodeStream(bytes, &next);
    // The cut sink took the first one's pipeline and the next sink the cut one's.
    EXPECT_GE(log.count(u"MP3 decoder pipeline reused"), 2);
    ASSERT_EQ(next.samples.size(), whole.samples.size());
    EXPECT_TRUE(next.samples == whole.samples);
}

// A pipeline that reported an error is destroyed, not kept: each sink of it makes its own.
TEST_F(Mp3SinkTest, APipelineThatFailedIsNotKeptForTheNextSink)
{
    TestLogCapture log(u"Music");
    // Raw audio only: the MPEG bytes are refused on the pipeline's thread.
    SetMp3SinkPipelineForTest("appsrc name=mp3in format=bytes block=false ! audio/x-raw ! appsink name=pcmout sync=false");
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<Mp3Sink> sink(NewMp3Sink(&player));
        ASSERT_TRUE(sink->hasDecoder());
        bool going = true;
        for (size_t at = 0; going && at < 8 * 1400; at += 1400)
            going = sink->receiveMp3Data(TbufOf(bytes, at, 1400));
        sink->endOfStream();
        EXPECT_FALSE(going && sink->decode());
        EXPECT_FALSE(sink->hasDecoder());
    }
    SetMp3SinkPipelineForTest(nullptr);
    EXPECT_EQ(log.count(u"MP3 decoder pipeline reused"), 0);
    EXPECT_GE(log.count(u"the MP3 decoder failed"), 2);
}
}  // namespace
