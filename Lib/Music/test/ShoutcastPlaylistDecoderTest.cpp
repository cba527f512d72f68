/*
 * Runs the decoder from NewShoutcastPlaylistDecoder against a local page server that serves
 * playlists the tests write into a temporary directory. In all but the last test a maker hook
 * swaps the stream client for entry players that log their URL and play until told to end, so the
 * order of entries can be checked without audio. These players find the current test's log through
 * a file-wide pointer, which SetUp sets and TearDown clears. The last test takes the hook out and
 * plays two ICY streams.
 */
#include "Music/ShoutcastPlaylistDecoder.h"
#include "Http/test/HttpPeers.h"
#include "Music/ShoutcastDecoder.h"
#include "MusicTestSupport.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

namespace {
// Entry players of the playlist tests: each records its URL and stops when the test says.
struct EntryLog
{
    // The first two lists keep an entry after it has ended, so urls.size() counts starts. Only
    // live shrinks; when it is empty, no entry is playing.
    std::vector<std::string> urls;
    std::vector<PixStreamingMusicListener*> listeners;
    std::vector<PixRequest*> live;
};
EntryLog* sEntries = nullptr;

// Decoder and request are one object, created with new by the maker. It deletes itself in end(),
// so nobody else may delete it.
class RecordingEntryDecoder final : public PoxStreamingMusicDecoder, public PixRequest
{
public:
    void setInetStack(PiInetStack*) override {}
    void setDnsResolver(PiDnsResolver*) override {}
    void setEnvironment(PixEnvironment*) override {}
    void setStreamingSoundPlayer(PiStreamingSoundPlayer*) override {}
    void setHttpClientFactory(PixHttpClientFactory*) override {}
    void setUrl(const WChar* url) override { url_ = Narrow(url); }
    void setSysMesgSender(PixSysMesgSender*) override {}
    void setStreamingMusicListener(PixStreamingMusicListener* listener) override { listener_ = listener; }
    PixRequest* streamingRequest() override { return this; }
    void startRequest() override
    {
        sEntries->urls.push_back(url_);
        sEntries->listeners.push_back(listener_);
        sEntries->live.push_back(this);
        listener_->onStreamingMusicStarted(this, u"Station", u"Genre", u"http://station/", 128);
    }
    // The entry's end as the stream client reports it.
    void end()
    {
        // The entry leaves live first because the listener may start the next one from within its
        // stopped callback. The listener is copied to a local since the member is gone after the
        // delete; the pointer handed over then only tells which request stopped and must not be
        // followed.
        std::erase(sEntries->live, this);
        PixStreamingMusicListener* listener = listener_;
        delete this;
        listener->onStreamingMusicStopped(this);
    }
    void cancelRequest() override { end(); }

private:
    std::string url_;
    PixStreamingMusicListener* listener_ = nullptr;
};

PoxStreamingMusicDecoder* MakeRecordingEntry()
{
    return new RecordingEntryDecoder();
}

class ShoutcastPlaylistDecoderTest : public HttpStackFixture
{
protected:
    static void SetUpTestSuite()
    {
        dir_ = new std::string(MusicTempDir());
        peer_ = new MusicPeer;
        peerUp_ = peer_->start("http", *dir_, 300.0);
    }
    static void TearDownTestSuite()
    {
        delete peer_;
        std::filesystem::remove_all(*dir_);
        delete dir_;
    }
    void SetUp() override
    {
        HttpStackFixture::SetUp();
        ASSERT_TRUE(peerUp_) << "the page server did not start";
        factory = NewLoopbackHttpClientFactory(stack, vq.queue(), &resolver);
        sEntries = &entries;
        SetShoutcastEntryDecoderMakerForTest(&MakeRecordingEntry);
    }
    void TearDown() override
    {
        // This also runs when SetUp() gave up at its assertion, in which case factory is still
        // null. The factory is deleted before the base fixture takes down the stack it was built
        // on.
        SetShoutcastEntryDecoderMakerForTest(nullptr);
        sEntries = nullptr;
        if (factory != nullptr)
            factory->deleteMe();
        HttpStackFixture::TearDown();
    }

    std::u16string url(const std::string& name) const
    {
        const std::string text = "http://127.0.0.1:" + std::to_string(peer_->port) + "/" + name;
        return std::u16string(text.begin(), text.end());
    }

    // Serves the playlist and starts a decoder on it; waits until it has answered (an entry plays
    // or it stopped).
    void start(const std::string& name, const std::string& playlist)
    {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before it is fetched. Binary mode keeps the line ends as given, which the CRLF case
        // depends on.
        std::ofstream(*dir_ + "/" + name, std::ios::binary) << playlist;
        PoxStreamingMusicDecoder* decoder = NewShoutcastPlaylistDecoder();
        decoder->setInetStack(stack);
        decoder->setDnsResolver(nullptr);
        decoder->setEnvironment(nullptr);
        decoder->setStreamingSoundPlayer(&player);
        decoder->setHttpClientFactory(factory->httpClientFactory());
        decoder->setUrl(url(name).c_str());
        decoder->setSysMesgSender(&sender);
        decoder->setStreamingMusicListener(&listener);
        request = decoder->streamingRequest();
        request->startRequest();
        // A stop counts as an answer too, so a refused playlist ends the wait. On a timeout the
        // assertion returns from start() only and the calling test continues.
        ASSERT_TRUE(pollUntil([&] { return listener.stops > 0 || !entries.urls.empty(); }));
    }

    // Ends the entries one by one as they play.
    void endEntries()
    {
        // Each end() may start the next entry before it returns, so the front is read anew every
        // time. The limit of 60 lies above the 50 entries the parser accepts and keeps a decoder
        // that goes on forever from hanging the test.
        for (int i = 0; i < 60 && !entries.live.empty(); ++i)
            static_cast<RecordingEntryDecoder*>(entries.live.front())->end();
    }

    // The header declares count entries, but only listed of them are written. Playlist(2, 1)
    // declares two and holds just File1, Title1 and Length1 before the Version line; after is put
    // behind that line.
    static std::string Playlist(int count, int listed, const std::string& after = "")
    {
        std::string text = "[playlist]\nnumberofentries=" + std::to_string(count) + "\n";
        for (int i = 1; i <= listed; ++i)
            text += "File" + std::to_string(i) + "=http://radio.example/" + std::to_string(i) + "\nTitle" +
                    std::to_string(i) + "=Entry " + std::to_string(i) + "\nLength" + std::to_string(i) + "=-1\n";
        return text + "Version=2\n" + after;
    }

    LoopbackResolver resolver;
    PoxHttpClientFactory* factory = nullptr;
    EntryLog entries;
    RecordingListener listener;
    RecordingPlayer player;
    RecordingSysMesgSender sender;
    PixRequest* request = nullptr;
    static std::string* dir_;
    static MusicPeer* peer_;
    static bool peerUp_;
};
std::string* ShoutcastPlaylistDecoderTest::dir_ = nullptr;
MusicPeer* ShoutcastPlaylistDecoderTest::peer_ = nullptr;
bool ShoutcastPlaylistDecoderTest::peerUp_ = false;

TEST_F(ShoutcastPlaylistDecoderTest, ThreeEntriesPlayInTurnThenTheDecoderStops)
{
    start("three.pls", Playlist(3, 3));
    ASSERT_EQ(entries.urls.size(), 1u);
    EXPECT_EQ(listener.events.back(), "started Station|Genre|http://station/|128");
    // The event carries the playlist decoder's own request, not the entry's, so the caller sees
    // one request for the whole list.
    EXPECT_EQ(listener.requests.back(), request);
    // The cast goes sideways from the request to the listener interface of the same object: the
    // playlist decoder listens to its entries itself.
    EXPECT_EQ(entries.listeners[0], dynamic_cast<PixStreamingMusicListener*>(request));
    endEntries();
    const std::vector<std::string> urls = {"http://radio.example/1", "http://radio.example/2",
                                           "http://radio.example/3"};
    EXPECT_EQ(entries.urls, urls);
    EXPECT_EQ(listener.stops, 1);
    EXPECT_EQ(listener.events.back(), "stopped");
}

TEST_F(ShoutcastPlaylistDecoderTest, PlaylistsThatFailOrPlay)
{
    struct Case
    {
        std::string name;
        std::string playlist;
        std::vector<std::string> urls;
        std::u16string log;
    };
    // An empty urls list means that no entry may start. In length.pls and cut.pls the File1 line
    // is good, yet nothing plays: entries start only once the whole playlist has been accepted. A
    // line behind Version is merely logged, so extra.pls still plays.
    const Case cases[] = {
        {"crlf.pls",
         "[playlist]\r\nnumberofentries=1\r\nFile1=http://radio.example/1\r\nTitle1=T\r\nLength1=-1\r\n"
         "Version=2\r\n",
         {},
         u"tag=c8e6631b ShoutcastPlaylistDecoder: Not a shoutcast playlist!\n"},
        {"many.pls",
         "[playlist]\nnumberofentries=51\n",
         {},
         u"tag=10d255fc ShoutcastPlaylistDecoder: Unusual number of entries 51!\n"},
        {"none.pls",
         "[playlist]\nnumberofentries=0\n",
         {},
         u"ShoutcastPlaylistDecoder: playlist has no entries, aborting!\n"},
        {"length.pls",
         "[playlist]\nnumberofentries=1\nFile1=http://radio.example/1\nTitle1=T\nLength1=300\n",
         {},
         u"tag=a5c2897d ShoutcastPlaylistDecoder: was expecting length of -1, found length of 300!\n"},
        {"extra.pls",
         Playlist(1, 1, "Trailing=1\n"),
         {"http://radio.example/1"},
         u"tag=bcc904e7 ShoutcastPlaylistDecoder: found unexpected line beyond Version line: Trailing=1\n"},
        // Two declared, one listed: the listed one plays, the one without URL is passed over.
        {"short.pls",
         Playlist(2, 1),
         {"http://radio.example/1"},
         u"ShoutcastPlaylistDecoder: entry 2 has no URL, skipping it\n"},
        {"cut.pls",
         "[playlist]\nnumberofentries=1\nFile1=http://radio.example/1\n",
         {},
         u"tag=8e9b7e56 ShoutcastPlaylistDecoder: incomplete playlist received from server (show log5 for "
         u"details).\n"},
    };
    for (const Case& c : cases) {
        TestLogCapture log(u"Music");
        // start() waits for a stop or a URL, so leftovers of the previous case would end its wait
        // at once. The log capture is new per case for a like reason: an old line must not match.
        listener = RecordingListener();
        entries = EntryLog();
        start(c.name, c.playlist);
        // Does nothing for refused playlists, as live is empty. In short.pls the end of entry 1
        // makes the decoder pass over entry 2 and stop.
        endEntries();
        EXPECT_EQ(entries.urls, c.urls) << c.name;
        EXPECT_EQ(listener.stops, 1) << c.name;
        EXPECT_EQ(listener.events.back(), "stopped") << c.name;
        EXPECT_TRUE(log.has(c.log)) << c.name;
        // Parse failures are not reported as errors.
        for (const std::string& e : listener.events)
            EXPECT_NE(e.substr(0, 6), "error ") << c.name;
    }
}

TEST_F(ShoutcastPlaylistDecoderTest, AFetchErrorIsReportedThenTheDecoderStops)
{
    TestLogCapture log(u"Music");
    PoxStreamingMusicDecoder* decoder = NewShoutcastPlaylistDecoder();
    decoder->setInetStack(stack);
    decoder->setHttpClientFactory(factory->httpClientFactory());
    decoder->setUrl(url("no-such.pls").c_str());
    decoder->setStreamingMusicListener(&listener);
    decoder->streamingRequest()->startRequest();
    ASSERT_TRUE(pollUntil([&] { return listener.stops > 0; }));
    const std::vector<std::string> expected = {"error could not fetch playlist", "stopped"};
    EXPECT_EQ(listener.events, expected);
    EXPECT_TRUE(log.contains(u"tag=df1c615d ShoutcastPlaylistDecoder: error retrieving playlist: ", 2));
    EXPECT_TRUE(entries.urls.empty());
}

TEST_F(ShoutcastPlaylistDecoderTest, EntryErrorsArePassedOnAndCancellingEndsThePlayingEntry)
{
    start("two.pls", Playlist(2, 2));
    ASSERT_EQ(entries.urls.size(), 1u);
    entries.listeners[0]->onStreamingMusicError(entries.live[0], u"connection closed");
    entries.listeners[0]->onStreamingMusicMetadata(entries.live[0], u"Song", nullptr);
    // The playing entry reports its stop from inside this call, just as at a natural end. The
    // decoder has to tell the two apart: entry 2 must not start, so the count of URLs stays at 1.
    request->cancelRequest();
    EXPECT_TRUE(entries.live.empty());
    EXPECT_EQ(entries.urls.size(), 1u);
    const std::vector<std::string> expected = {"started Station|Genre|http://station/|128", "error connection closed",
                                               "metadata Song|(null)", "stopped"};
    EXPECT_EQ(listener.events, expected);
}

// The whole way: the page server's playlist names two streams of the ICY peer.
TEST_F(ShoutcastPlaylistDecoderTest, APlaylistOfIcyStreamsPlaysThemThroughTheStreamClient)
{
    // Null brings back the ordinary entry decoder, so the URLs of this playlist reach the stream
    // client and the entry log stays empty.
    SetShoutcastEntryDecoderMakerForTest(nullptr);
    const std::string icyDir = *dir_ + "/icy";
    std::filesystem::create_directories(icyDir);
    const std::string mp3 = MakeToneMp3(icyDir, 1.0);
    if (mp3.empty())
        ZAMTA_SKIP_WITHOUT_PEER("lame is needed to make the test MP3");
    MusicPeer icy;
    ASSERT_TRUE(icy.start("icy", icyDir, 60.0));
    for (const char* name : {"a", "b"})
        WriteIcyScenario(icyDir, name,
                         std::string("ICY 200 OK\r\nicy-name:") + name + "\r\nicy-br:128\r\nicy-metaint:4096\r\n\r\n",
                         mp3, 4096, 8192, {{std::string("StreamTitle='Song ") + name + "';StreamUrl='';"}});
    const std::string base = "http://127.0.0.1:" + std::to_string(icy.port) + "/";
    std::ofstream(*dir_ + "/icy.pls") << "[playlist]\nnumberofentries=2\nFile1=" << base
                                      << "a\nTitle1=A\nLength1=-1\nFile2=" << base
                                      << "b\nTitle2=B\nLength2=-1\nVersion=2\n";
    PoxStreamingMusicDecoder* decoder = NewShoutcastPlaylistDecoder();
    decoder->setInetStack(stack);
    decoder->setStreamingSoundPlayer(&player);
    decoder->setHttpClientFactory(factory->httpClientFactory());
    decoder->setUrl(url("icy.pls").c_str());
    decoder->setStreamingMusicListener(&listener);
    decoder->streamingRequest()->startRequest();
    ASSERT_TRUE(pollUntil([&] { return listener.stops > 0; }, 30.0));
    // Each stream is finite, so it ends with a closed connection. That error is passed on without
    // breaking off the list: b starts after a, and the single stop follows b. An empty StreamUrl
    // reaches the listener as null.
    const std::vector<std::string> expected = {"started a|||128", "metadata Song a|(null)", "error connection closed",
                                               "started b|||128", "metadata Song b|(null)", "error connection closed",
                                               "stopped"};
    EXPECT_EQ(listener.events, expected);
}
}  // namespace
