/*
 * Plays streams through the decoder from NewShoutcastDecoder, mostly from a local ICY peer, and
 * compares what the listener hears with the exact list of events expected. A test writes a
 * scenario file with scenario() or WriteIcyScenario, and play() wires up a decoder, starts its
 * request and polls until the listener has counted a stop. The temporary directory, the test MP3
 * and the peer are made once and shared by the whole suite, while listener, player and sender are
 * new for each test. Besides the events, some tests check the request bytes the peer saved, the
 * PCM that reached the player, the log or the system message sent.
 */
#include "Music/ShoutcastDecoder.h"
#include "Music/Mp3Sink.h"
#include "MusicTestSupport.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

namespace {
// Announces a metadata block after every 8,192 audio bytes, so a scenario that sends blocks with
// this head must pass 8192 as its metaint too.
const std::string Ok128 =
    "ICY 200 OK\r\nicy-name:Test FM\r\nicy-genre:Tones\r\nicy-url:http://test.example/\r\nicy-br:128\r\n"
    "icy-metaint:8192\r\nContent-Type: audio/mpeg\r\n\r\n";

// Each header in headers must bring its own CRLF; the CRLF added last makes the empty line that
// ends the head. With no headers, "ICY 400 Server Full" becomes that line followed directly by the
// empty one.
std::string Head(const std::string& statusLine, const std::string& headers)
{
    return statusLine + "\r\n" + headers + "\r\n";
}

class ShoutcastDecoderTest : public HttpStackFixture
{
protected:
    static void SetUpTestSuite()
    {
        dir_ = new std::string(MusicTempDir());
        mp3_ = new std::string(MakeToneMp3(*dir_));
        peer_ = new MusicPeer;
        // Without lame there is no MP3 to stream, so the peer is not started and peerUp_ stays
        // false. The lifetime of 300 s has to cover all tests of the suite, not just one.
        if (!mp3_->empty())
            peerUp_ = peer_->start("icy", *dir_, 300.0);
    }
    static void TearDownTestSuite()
    {
        // The peer works in the directory, so it goes before the directory is removed.
        delete peer_;
        std::filesystem::remove_all(*dir_);
        delete dir_;
        delete mp3_;
    }
    void SetUp() override
    {
        // Runs ahead of the skip because googletest calls TearDown even after a skipped SetUp.
        HttpStackFixture::SetUp();
        // Must come before the check of peerUp_: without lame the peer was never started, and the
        // test would fail instead of being skipped.
        if (mp3_->empty())
            ZAMTA_SKIP_WITHOUT_PEER("lame is needed to make the test MP3");
        ASSERT_TRUE(peerUp_) << "the ICY peer did not start";
    }

    std::u16string url(const std::string& path) const
    {
        const std::string text = "http://127.0.0.1:" + std::to_string(peer_->port) + path;
        // Widens byte by byte, which is right for ASCII paths only.
        return std::u16string(text.begin(), text.end());
    }

    // Plays the URL to its end (at most 20 s).
    void play(const std::u16string& streamUrl, PiDnsResolver* resolver = nullptr)
    {
        PoxStreamingMusicDecoder* decoder = NewShoutcastDecoder();
        decoder->setInetStack(stack);
        decoder->setDnsResolver(resolver);
        decoder->setEnvironment(nullptr);
        decoder->setStreamingSoundPlayer(&player);
        decoder->setHttpClientFactory(nullptr);
        decoder->setUrl(streamUrl.c_str());
        decoder->setSysMesgSender(&sender);
        decoder->setStreamingMusicListener(&listener);
        // Kept so that a test can compare it with the request passed to each listener call; after
        // the stream has ended it is only compared, never used.
        request = decoder->streamingRequest();
        request->startRequest();
        // Waits for a stop count above 0, so the listener must be fresh: with a stop left from an
        // earlier stream this would return at once. A timeout leaves only play(); the calling test
        // goes on to its own checks.
        ASSERT_TRUE(pollUntil([&] { return listener.stops > 0; }, 20.0));
    }

    // The returned path is the scenario's name, and the peer saves the request it got as
    // name.request in the same directory. The metaint given here is the peer's spacing of blocks;
    // the decoder learns its own from the head, so the two must agree wherever blocks are sent.
    std::string scenario(const std::string& name, const std::string& head, int metaint, int audioBytes,
                         const std::vector<IcyBlock>& blocks = {}, int chunk = 0, double delay = 0)
    {
        WriteIcyScenario(*dir_, name, head, *mp3_, metaint, audioBytes, blocks, chunk, delay);
        return "/" + name;
    }

    RecordingListener listener;
    RecordingPlayer player;
    RecordingSysMesgSender sender;
    PixRequest* request = nullptr;
    static std::string* dir_;
    static std::string* mp3_;
    static MusicPeer* peer_;
    static bool peerUp_;
};
std::string* ShoutcastDecoderTest::dir_ = nullptr;
std::string* ShoutcastDecoderTest::mp3_ = nullptr;
MusicPeer* ShoutcastDecoderTest::peer_ = nullptr;
bool ShoutcastDecoderTest::peerUp_ = false;

TEST_F(ShoutcastDecoderTest, AStreamStartsReportsItsTitlesAndEndsWhenTheServerCloses)
{
    TestLogCapture log(u"Music");
    // Four blocks lie between five audio intervals, sent in pieces of 4,096 bytes 0.05 s apart.
    // The empty block and the repeated 'First' must cause no event, so only two metadata events
    // are expected. An empty StreamUrl is reported as null.
    const std::string path = scenario("main", Ok128, 8192, 5 * 8192,
                                      {{"StreamTitle='First';StreamUrl='';"},
                                       {""},
                                       {"StreamTitle='First';StreamUrl='';"},
                                       {"StreamTitle='Second';StreamUrl='http://song.example/2';"}},
                                      4096, 0.05);
    play(url(path));
    const std::vector<std::string> expected = {"started Test FM|Tones|http://test.example/|128",
                                               "metadata First|(null)", "metadata Second|http://song.example/2",
                                               "error connection closed", "stopped"};
    EXPECT_EQ(listener.events, expected);
    for (PixRequest* r : listener.requests)
        EXPECT_EQ(r, request);
    EXPECT_EQ(ReadFileBytes(*dir_ + "/main.request"),
              "GET /main HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: ZamtaMPEG/1.0\r\nAccept: */*\r\n"
              "Icy-MetaData:1\r\nConnection: close\r\n\r\n");
    // The audio reached the player as PCM, to its last frame: the five intervals sent are
    // mpg123's decode of the file's first 5 x 8,192 bytes.
    EXPECT_GT(player.samples.size(), 44100u / 2);
    // The half second of sound checked above needs no reference decoder; the exact comparison is
    // made only where mpg123 is installed.
    if (HaveProgram("/usr/bin/mpg123")) {
        const std::string sent = ReadFileBytes(*mp3_).substr(0, 5 * 8192);
        std::ofstream(*dir_ + "/sent.mp3", std::ios::binary) << sent;
        std::vector<s16> reference;
        ASSERT_TRUE(Mpg123Decode(*dir_ + "/sent.mp3", &reference));
        // AlignedOffset reads samples 4,000 to 5,999 of the player's PCM without checking its
        // size.
        ASSERT_GT(player.samples.size(), 8000u);
        const long best = AlignedOffset(player.samples, reference);
        // Sample i of the player pairs with reference[i + best]. With 100,000 reference samples
        // and best = 1,000, the last pair is at i = 98,999, so referenceEnd is 99,000. A negative
        // best takes nothing off.
        const size_t referenceEnd = reference.size() - static_cast<size_t>(std::max(0L, best));
        ASSERT_GE(player.samples.size(), referenceEnd) << "offset " << best;
        EXPECT_LE(LargestDifference(player.samples, reference, best, referenceEnd - 4000, referenceEnd), 2);
    }
    EXPECT_TRUE(log.has(u"ShoutcastDecoder: no change in metadata\n", 5));
    EXPECT_TRUE(log.has(u"ShoutcastDecoder: Server 127.0.0.1 closed the connection.\n", 3));
}

// Each of these streams must end before "started" is reported, with one error and then the stop.
// The "cut" case is written without Head() because Head() would add the empty line whose absence
// is being tested.
TEST_F(ShoutcastDecoderTest, StatusLinesAndHeadersThatEndTheStream)
{
    struct Case
    {
        std::string name;
        std::string head;
        std::string error;
    };
    const Case cases[] = {
        {"br32", Head("ICY 200 OK", "icy-br: 32\r\nicy-metaint: 16000\r\nContent-Type: audio/mpeg\r\n"),
         "bitrate too low"},
        {"br256", Head("ICY 200 OK", "icy-br: 256\r\nicy-metaint: 16000\r\nContent-Type: audio/mpeg\r\n"),
         "bitrate too high"},
        {"http10", Head("HTTP/1.0 200 OK", "Content-Type: audio/mpeg\r\n"), "attempted to stream from HTTP server"},
        {"c400", Head("ICY 400 Server Full", ""), "server full"},
        {"c401", Head("ICY 401 Service Unavailable", ""), "stream not available"},
        {"c404", Head("ICY 404 Resource Not Found", ""), "invalid stream"},
        {"ogg", Head("ICY 200 OK", "icy-br: 128\r\nContent-Type: application/ogg\r\n"), "non-MPEG content type"},
        {"cut", "ICY 200 OK\r\nicy-br: 128\r\n", "connection closed mid-headers"},
        {"nothing", "", "connection closed before headers"},
    };
    for (const Case& c : cases) {
        // Clears the events and the stop count of the previous case, without which play() would
        // not wait.
        listener = RecordingListener();
        play(url(scenario(c.name, c.head, 0, 0)));
        const std::vector<std::string> expected = {"error " + c.error, "stopped"};
        EXPECT_EQ(listener.events, expected) << c.name;
    }
}

// The ICY length byte counts units of 16 bytes. A length of 15 announces 240 bytes and is read,
// failing only on its text, while 16 is refused as bad metadata. Three intervals of 4,096 bytes
// leave room for the three blocks of "len0", whose empty blocks leave the title unchanged.
TEST_F(ShoutcastDecoderTest, MetadataBlocks)
{
    const std::string head = Head("ICY 200 OK", "icy-br: 128\r\nicy-metaint: 4096\r\nContent-Type: audio/mpeg\r\n");
    struct Case
    {
        std::string name;
        std::vector<IcyBlock> blocks;
        std::vector<std::string> events;  // after "started"
    };
    const std::string closed = "error connection closed";
    const Case cases[] = {
        {"len0", {{"StreamTitle='Kept';StreamUrl='';"}, {""}, {""}}, {"metadata Kept|(null)", closed, "stopped"}},
        {"len16", {{"", 16}}, {"error bad metadata", "stopped"}},
        {"len15", {{std::string(200, 'a'), 15}}, {"error error decoding mp3 metadata stream", "stopped"}},
        {"urlEmpty", {{"StreamTitle='Song';StreamUrl='';"}}, {"metadata Song|(null)", closed, "stopped"}},
        {"titleEmpty", {{"StreamTitle='';StreamUrl='';"}}, {"metadata (null)|(null)", closed, "stopped"}},
        // Without StreamUrl the stream stops without a report.
        {"urlMissing", {{"StreamTitle='Song';"}}, {"stopped"}},
        {"noScheme",
         {{"StreamTitle='Song';StreamUrl='radio.example/now';"}},
         {"metadata Song|http://radio.example/now", closed, "stopped"}},
        {"unusual", {{"Hello"}}, {"stopped"}},
    };
    for (const Case& c : cases) {
        listener = RecordingListener();
        play(url(scenario(c.name, head, 4096, 3 * 4096, c.blocks)));
        // The head has no name, genre or URL, so those three fields are empty.
        std::vector<std::string> expected = {"started |||128"};
        expected.insert(expected.end(), c.events.begin(), c.events.end());
        EXPECT_EQ(listener.events, expected) << c.name;
    }
}

// Small intervals put several metadata blocks into one received buffer; each one is found.
TEST_F(ShoutcastDecoderTest, ABufferHoldingSeveralIntervalsKeepsTheMetadataInStep)
{
    const std::string head = Head("ICY 200 OK", "icy-br: 128\r\nicy-metaint: 256\r\n");
    std::vector<IcyBlock> blocks;
    for (int i = 1; i <= 5; ++i)
        blocks.push_back({"StreamTitle='T" + std::to_string(i) + "';StreamUrl='';"});
    // A block's text has 30 characters, which takes 2 units of 16 plus the length byte, 33 bytes.
    // With 6 x 256 audio bytes the whole body is 1,701 bytes, small enough for several blocks to
    // arrive together.
    play(url(scenario("small", head, 256, 6 * 256, blocks)));
    const std::vector<std::string> expected = {
        "started |||128",     "metadata T1|(null)", "metadata T2|(null)",      "metadata T3|(null)",
        "metadata T4|(null)", "metadata T5|(null)", "error connection closed", "stopped"};
    EXPECT_EQ(listener.events, expected);
}

TEST_F(ShoutcastDecoderTest, TitlesAreReadAsUtf8WhenValidElseAsLatin1)
{
    const std::string head = Head("ICY 200 OK", "icy-br: 128\r\nicy-metaint: 4096\r\n");
    // The first title is valid UTF-8. In the second, E9 would open a three-byte sequence but a
    // quote follows, so the title is read as Latin-1, where E9 is U+00E9. The songs are compared
    // as UTF-16, which shows the decoded characters themselves.
    play(url(
        scenario("texts", head, 4096, 3 * 4096,
                 {{"StreamTitle='Caf\xC3\xA9 \xE2\x98\x95';StreamUrl='';"}, {"StreamTitle='Caf\xE9';StreamUrl='';"}})));
    const std::vector<std::u16string> expected = {u"Caf\u00E9 \u2615", u"Caf\u00E9"};
    EXPECT_EQ(listener.songs, expected);
}

TEST_F(ShoutcastDecoderTest, UrlsHostsAndPorts)
{
    // The head announces blocks every 8,192 bytes, but only 4,096 bytes of audio are sent, so the
    // stream ends before the first block is due.
    WriteIcyScenario(*dir_, "root", Ok128, *mp3_, 0, 4096);
    WriteIcyScenario(*dir_, "named", Ok128, *mp3_, 0, 4096);
    struct Case
    {
        std::u16string url;
        std::string first;
    };
    const std::string port = std::to_string(peer_->port);
    const std::u16string port16(port.begin(), port.end());
    const Case cases[] = {
        {u"http://127.0.0.1:99999/x", "error bad port"},
        {u"http://127.0.0.1:8x/x", "error bad port"},
        {u"mms://127.0.0.1/x", "error cannot stream non-HTTP URL"},
        {u"http://nowhere:" + port16 + u"/root", "error bad hostname"},
        {u"http://garbage:" + port16 + u"/root", "error bad DNS result"},
        {u"http://127.0.0.1:1/root", "error couldn't connect to the server"},
        // Without a path the request asks for "/".
        {u"http://127.0.0.1:" + port16, "started Test FM|Tones|http://test.example/|128"},
        {u"http://radio.test:" + port16 + u"/named", "started Test FM|Tones|http://test.example/|128"},
    };
    InstantDnsResolver resolver;
    for (const Case& c : cases) {
        listener = RecordingListener();
        play(c.url, &resolver);
        ASSERT_FALSE(listener.events.empty());
        EXPECT_EQ(listener.events.front(), c.first) << Narrow(c.url);
        EXPECT_EQ(listener.events.back(), "stopped") << Narrow(c.url);
    }
    // The prefix runs one character into the next header: the "U" right after the Host line shows
    // that the port is not part of it.
    EXPECT_EQ(ReadFileBytes(*dir_ + "/root.request").substr(0, 34), "GET / HTTP/1.0\r\nHost: 127.0.0.1\r\nU");
    EXPECT_EQ(ReadFileBytes(*dir_ + "/named.request").substr(0, 40), "GET /named HTTP/1.0\r\nHost: radio.test\r\nU");
    // Only host names reach the resolver: numeric addresses are used directly, and a bad port or
    // scheme ends the stream before any lookup.
    const std::vector<std::string> names = {"nowhere", "garbage", "radio.test"};
    EXPECT_EQ(resolver.names, names);
}

TEST_F(ShoutcastDecoderTest, CancellingStopsWithoutAnError)
{
    // At 128 kbps these 1,638,400 bytes are about 102 s of audio, so the cancel falls in the
    // middle of the stream.
    const std::string path = scenario("long", Ok128, 8192, 200 * 8192);
    PoxStreamingMusicDecoder* decoder = NewShoutcastDecoder();
    decoder->setInetStack(stack);
    decoder->setStreamingSoundPlayer(&player);
    decoder->setUrl(url(path).c_str());
    decoder->setStreamingMusicListener(&listener);
    PixRequest* r = decoder->streamingRequest();
    r->startRequest();
    ASSERT_TRUE(pollUntil([&] { return !listener.events.empty(); }));
    r->cancelRequest();
    // Compared without polling: "stopped" must already have been reported when cancelRequest()
    // returns.
    const std::vector<std::string> expected = {"started Test FM|Tones|http://test.example/|128", "stopped"};
    EXPECT_EQ(listener.events, expected);
}

TEST_F(ShoutcastDecoderTest, WithoutAnMp3DecoderTheUserIsToldAndTheStreamEnds)
{
    SetMp3SinkPipelineForTest("appsrc name=mp3in ! zamtanosuchmp3decoder ! appsink name=pcmout");
    play(url("/root"));
    // The override holds for every sink made later, so it is taken back at once. This line is
    // reached even if the wait in play() fails, since that returns from play() only.
    SetMp3SinkPipelineForTest(nullptr);
    const std::vector<std::string> expected = {"error no mp3 decoder present", "stopped"};
    EXPECT_EQ(listener.events, expected);
    // The fields after the name are target 0, initiator 1 and type 0.
    const std::vector<std::string> sent = {"MusicNoMp3DecodersAvailable 0 1 0"};
    EXPECT_EQ(sender.sent, sent);
}
}  // namespace
