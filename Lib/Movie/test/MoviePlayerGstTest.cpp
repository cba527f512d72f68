#include "Http/test/HttpPeers.h"
#include "Movie/MoviePlayerGst.h"
#include "Movie/MovieThread.h"
#include "PeerSkip.h"
#include "RunFfmpeg.h"
#include "SavePng.h"
#include "TestLogCapture.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

namespace
{
template <class F>
bool WaitFor(F done, int milliseconds = 8000)
{
    for (int i = 0; i < milliseconds; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// A 2 s AVI made with GStreamer's own test sources: SMPTE bars at 64 x 48 and 10 frames a second
// (MJPEG), and a 440 Hz sine at half scale in stereo 16-bit PCM.
class MovieFixture
{
public:
    MovieFixture()
    {
        char pattern[] = "/tmp/zamta-movie-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        dir = pattern;
        path = dir + "/bars.avi";
        const std::string launch =
            "videotestsrc num-buffers=20 pattern=smpte ! video/x-raw,width=64,height=48,framerate=10/1 ! jpegenc ! "
            "avimux name=mux ! filesink location=" + path +
            " audiotestsrc num-buffers=100 samplesperbuffer=882 wave=sine freq=440 volume=0.5 ! "
            "audio/x-raw,format=S16LE,rate=44100,channels=2,layout=interleaved ! mux.";
        GError* error = nullptr;
        GstElement* pipeline = gst_parse_launch(launch.c_str(), &error);
        if (error != nullptr) {
            problem = error->message;
            g_error_free(error);
        }
        if (pipeline == nullptr)
            return;
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        GstBus* bus = gst_element_get_bus(pipeline);
        GstMessage* end = gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND,
                                                     static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        made = end != nullptr && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS;
        if (end != nullptr)
            gst_message_unref(end);
        gst_object_unref(bus);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
    ~MovieFixture()
    {
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }
    std::u16string url() const { return std::u16string(u"file://") + std::u16string(path.begin(), path.end()); }

    std::string dir;
    std::string path;
    std::string problem;
    bool made = false;
};

class MoviePlayerGstTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(MovieGstInit());
        fixture = new MovieFixture();
    }
    static void TearDownTestSuite()
    {
        delete fixture;
        fixture = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(fixture->made) << fixture->problem; }
    void TearDown() override
    {
        if (slot) {
            EXPECT_TRUE(StopMovieThread(slot, 10000));
        }
    }
    void start(const MovieGstOptions& options = MovieGstOptions())
    {
        slot = std::make_shared<MovieSlot>();
        slot->mediaUrl = fixture->url();
        ASSERT_TRUE(StartMovieThread(slot, [options] { return NewMovieGstPlayer(options); }, fixture->dir));
    }

    static MovieFixture* fixture;
    std::shared_ptr<MovieSlot> slot;
};
MovieFixture* MoviePlayerGstTest::fixture = nullptr;

u8 Red(u32 p) { return static_cast<u8>(p >> 16); }
u8 Green(u32 p) { return static_cast<u8>(p >> 8); }
u8 Blue(u32 p) { return static_cast<u8>(p); }

TEST_F(MoviePlayerGstTest, PlaysAndPublishesFramesTopLineFirst)
{
    start();
    ASSERT_TRUE(WaitFor([&] { return slot->state.load() == MovieSlotPlaying && slot->frameGeneration.load() > 0; }));
    ASSERT_TRUE(WaitFor([&] { return slot->duration.load() > 0; }));
    EXPECT_NEAR(static_cast<double>(slot->duration.load()), 2e7, 1e6);
    MovieFrame frame;
    ASSERT_TRUE(slot->takeFrame(frame));
    ASSERT_EQ(frame.width, 64);
    ASSERT_EQ(frame.height, 48);
    if (std::getenv("MOVIE_FRAME_PNG") != nullptr) {
        std::vector<u8> rgba;
        for (u32 p : frame.pixels)
            rgba.insert(rgba.end(), {Red(p), Green(p), Blue(p), 255});
        SavePng(rgba, 64, 48, std::getenv("MOVIE_FRAME_PNG"));
    }
    // SMPTE bars: the top line starts with light grey and ends with blue; the bottom-left strip is
    // dark blue. An upside-down frame fails all three.
    const u32 topLeft = frame.pixels[64 + 2];
    const u32 topRight = frame.pixels[64 + 61];
    const u32 bottomLeft = frame.pixels[46 * 64 + 2];
    EXPECT_GT(Red(topLeft), 170);
    EXPECT_GT(Green(topLeft), 170);
    EXPECT_GT(Blue(topLeft), 170);
    EXPECT_LT(Red(topRight), 40);
    EXPECT_GT(Blue(topRight), 150);
    EXPECT_LT(Red(bottomLeft) + Green(bottomLeft) + Blue(bottomLeft), 250);
    EXPECT_EQ(frame.pixels[0] >> 24, 0xFFu);
}

TEST_F(MoviePlayerGstTest, ForcedPowerOfTwoTexturesAreFilled)
{
    start();
    slot->powerOfTwoTextures = true;
    ASSERT_TRUE(WaitFor([&] { return slot->frameGeneration.load() > 2; }));
    MovieFrame frame;
    ASSERT_TRUE(WaitFor([&] { return slot->takeFrame(frame) && frame.width == 64 && frame.height == 64; }));
    for (int row = 0; row < 64; ++row)
        EXPECT_EQ(frame.pixels[static_cast<size_t>(row * 64 + 63)] >> 24, 0xFFu) << row;
}

TEST_F(MoviePlayerGstTest, TheEndIsHeldRewoundAndPaused)
{
    slot = std::make_shared<MovieSlot>();
    slot->mediaUrl = fixture->url();
    slot->holdAtEnd = true;
    slot->rendering = true;
    ASSERT_TRUE(StartMovieThread(slot, [] { return NewMovieGstPlayer(); }, fixture->dir));
    ASSERT_TRUE(WaitFor([&] { return slot->callbacksPending.load(); }, 10000));
    ASSERT_TRUE(WaitFor([&] { return !slot->pauseRequest.load() && !slot->rendering.load(); }));
    EXPECT_FALSE(slot->ended.load());
    ASSERT_TRUE(WaitFor([&] { return slot->position.load() < 5000000; }));
    EXPECT_EQ(slot->state.load(), MovieSlotPlaying);
}

TEST_F(MoviePlayerGstTest, PauseHoldsThePositionAndRunGoesOn)
{
    start();
    ASSERT_TRUE(WaitFor([&] { return slot->position.load() > 2000000; }));
    slot->pauseRequest = true;
    ASSERT_TRUE(WaitFor([&] { return !slot->pauseRequest.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const s64 held = slot->position.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_NEAR(static_cast<double>(slot->position.load()), static_cast<double>(held), 300000);
    slot->runRequest = true;
    ASSERT_TRUE(WaitFor([&] { return slot->position.load() > held + 1000000; }));
}

TEST_F(MoviePlayerGstTest, TheStartOffsetIsSeeked)
{
    slot = std::make_shared<MovieSlot>();
    slot->mediaUrl = fixture->url();
    slot->startOffset = 1.0;
    ASSERT_TRUE(StartMovieThread(slot, [] { return NewMovieGstPlayer(); }, fixture->dir));
    ASSERT_TRUE(WaitFor([&] { return slot->state.load() == MovieSlotPlaying && slot->position.load() > 0; }));
    EXPECT_GE(slot->position.load(), 9000000);
}

TEST_F(MoviePlayerGstTest, AMissingFileOrSchemeTakesTheNotFoundPath)
{
    TestLogCapture log(u"Movie");
    for (const char16_t* url : {u"movie/missing.avi", u"mms://127.0.0.1:1/none"}) {
        slot = std::make_shared<MovieSlot>();
        slot->mediaUrl = url;
        ASSERT_TRUE(StartMovieThread(slot, [] { return NewMovieGstPlayer(); }, fixture->dir));
        ASSERT_TRUE(WaitFor([&] { return slot->state.load() == MovieSlotFailed; }));
        ASSERT_TRUE(StopMovieThread(slot, 10000));
    }
    EXPECT_TRUE(log.has(u"loadMovieInternal: Could not add source filter to graph!  (hr==VFW_E_NOT_FOUND)", 3));
}

// The PCM of the whole file through the test sink, per channel as RMS.
struct Levels
{
    double left = 0;
    double right = 0;
};

Levels PlayThrough(const std::string& uri, double volume, double balance)
{
    std::mutex mutex;
    double sumLeft = 0;
    double sumRight = 0;
    size_t frames = 0;
    MovieGstOptions options;
    options.pcmTap = [&](const s16* samples, size_t count) {
        std::lock_guard<std::mutex> hold(mutex);
        for (size_t i = 0; i < count; ++i) {
            sumLeft += static_cast<double>(samples[2 * i]) * samples[2 * i];
            sumRight += static_cast<double>(samples[2 * i + 1]) * samples[2 * i + 1];
        }
        frames += count;
    };
    std::unique_ptr<PiMoviePlayer> player = NewMovieGstPlayer(options);
    player->setVolume(volume, balance);
    EXPECT_EQ(player->load(uri), MoviePlayerLoaded);
    bool ended = false;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    MovieSlot video;
    while (!ended && std::chrono::steady_clock::now() < limit) {
        // The video sink holds the end back until its frames are taken.
        player->takeFrame(video);
        int code = 0;
        ended = player->nextEvent(&code) && code == MovieEventComplete;
    }
    player->unload();
    EXPECT_TRUE(ended);
    std::lock_guard<std::mutex> hold(mutex);
    EXPECT_GT(frames, 44100u);
    Levels levels;
    if (frames > 0) {
        levels.left = std::sqrt(sumLeft / static_cast<double>(frames));
        levels.right = std::sqrt(sumRight / static_cast<double>(frames));
    }
    return levels;
}

TEST_F(MoviePlayerGstTest, VolumeAndBalanceScaleTheSamples)
{
    const std::string uri = "file://" + fixture->path;
    // A half-scale sine: RMS 0.5 / sqrt(2) of full scale.
    const double full = 0.5 / std::sqrt(2.0) * 32767;
    const Levels plain = PlayThrough(uri, 0, 0);
    EXPECT_NEAR(plain.left, full, full * 0.03);
    EXPECT_NEAR(plain.right, full, full * 0.03);
    // -6 dB: 10^(-600 / 2000) = 0.501.
    const Levels quieter = PlayThrough(uri, -600, 0);
    EXPECT_NEAR(quieter.left / plain.left, 0.501, 0.01);
    EXPECT_NEAR(quieter.right / plain.right, 0.501, 0.01);
    // Balance 2000 to the right: the left channel 20 dB down, the right untouched.
    const Levels right = PlayThrough(uri, 0, 2000);
    EXPECT_NEAR(right.left / plain.left, 0.1, 0.005);
    EXPECT_NEAR(right.right / plain.right, 1.0, 0.01);
    const Levels left = PlayThrough(uri, 0, -1000);
    EXPECT_NEAR(left.left / plain.left, 1.0, 0.01);
    EXPECT_NEAR(left.right / plain.right, std::pow(10.0, -0.5), 0.01);
}

// Windows Media (WMV2 video, WMA2 sound in ASF) and MPEG-1 (video and layer II sound in a program
// stream), made at 64 x 48 from ffmpeg's test pattern and a 440 Hz sine at its default 1/8 scale, in
// stereo.
TEST_F(MoviePlayerGstTest, WindowsMediaAndMpeg1MoviesPlayTheirPictureAndSound)
{
    struct Case
    {
        const char* file;
        const char* video;
        const char* audio;
        int rate;
    };
    const Case cases[] = {{"bars.wmv", "wmv2", "wmav2", 10}, {"bars.mpg", "mpeg1video", "mp2", 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = fixture->dir + "/" + c.file;
        ASSERT_TRUE(RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:duration=2:rate=" + std::to_string(c.rate), "-f",
                            "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-ac", "2", "-c:v",
                            c.video, "-c:a", c.audio, "-f", std::string(c.file).find(".mpg") != std::string::npos ? "mpeg" : "asf"},
                           path));
        slot = std::make_shared<MovieSlot>();
        slot->mediaUrl = u"file://" + std::u16string(path.begin(), path.end());
        ASSERT_TRUE(StartMovieThread(slot, [] { return NewMovieGstPlayer(); }, fixture->dir));
        ASSERT_TRUE(WaitFor([&] { return slot->state.load() == MovieSlotPlaying && slot->frameGeneration.load() > 0; }));
        ASSERT_TRUE(WaitFor([&] { return slot->position.load() > 5000000; }));
        MovieFrame frame;
        ASSERT_TRUE(WaitFor([&] { return slot->takeFrame(frame); }));
        EXPECT_EQ(frame.width, 64);
        EXPECT_EQ(frame.height, 48);
        // The test pattern is colourful: not one colour over the frame.
        size_t differing = 0;
        for (u32 p : frame.pixels)
            differing += (p & 0xFFFFFF) != (frame.pixels[0] & 0xFFFFFF) ? 1 : 0;
        EXPECT_GT(differing, frame.pixels.size() / 4);
        ASSERT_TRUE(StopMovieThread(slot, 10000));
        slot.reset();

        const std::string uri = "file://" + path;
        // ffmpeg spreads the mono sine over the two channels at -3 dB each: RMS 0.125 / 2.
        const double full = 0.125 / 2 * 32767;
        const Levels plain = PlayThrough(uri, 0, 0);
        EXPECT_NEAR(plain.left, full, full * 0.15);
        EXPECT_NEAR(plain.right, full, full * 0.15);
        // Balance 2000 to the right: the left channel 20 dB down.
        const Levels right = PlayThrough(uri, 0, 2000);
        EXPECT_NEAR(right.left / plain.left, 0.1, 0.01);
        EXPECT_NEAR(right.right / plain.right, 1.0, 0.02);
    }
}

// The same Windows Media and MPEG-1 movies seek to their start offset, pause and run on, and hold
// their end (rewound and paused) as the AVI does.
TEST_F(MoviePlayerGstTest, WindowsMediaAndMpeg1MoviesSeekPauseAndHoldTheirEnd)
{
    struct Case
    {
        const char* file;
        const char* video;
        const char* audio;
        const char* format;
    };
    const Case cases[] = {{"seek.wmv", "wmv2", "wmav2", "asf"}, {"seek.mpg", "mpeg1video", "mp2", "mpeg"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = fixture->dir + "/" + c.file;
        ASSERT_TRUE(RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:duration=3:rate=25", "-f", "lavfi", "-i",
                               "sine=frequency=440:sample_rate=44100:duration=3", "-ac", "2", "-c:v", c.video, "-c:a",
                               c.audio, "-f", c.format},
                              path));
        const std::u16string url = u"file://" + std::u16string(path.begin(), path.end());

        // A start offset of 1.5 s: the first position reported is past it (key frames of the
        // Windows Media file every 0.48 s; its key-unit seek landed near 0.5 s).
        slot = std::make_shared<MovieSlot>();
        slot->mediaUrl = url;
        slot->startOffset = 1.5;
        ASSERT_TRUE(StartMovieThread(
            slot, [] { return NewMovieGstPlayer(); }, fixture->dir));
        ASSERT_TRUE(WaitFor([&] { return slot->state.load() == MovieSlotPlaying && slot->position.load() > 0; }));
        EXPECT_GE(slot->position.load(), 14000000);

        // Paused, the position stays; run, it goes on.
        slot->pauseRequest = true;
        ASSERT_TRUE(WaitFor([&] { return !slot->pauseRequest.load(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const s64 held = slot->position.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_NEAR(static_cast<double>(slot->position.load()), static_cast<double>(held), 300000);
        slot->runRequest = true;
        ASSERT_TRUE(WaitFor([&] { return slot->position.load() > held + 500000; }));
        ASSERT_TRUE(StopMovieThread(slot, 10000));

        // Held at its end: rewound to the start, paused, not ended (the MPEG program stream's
        // times start at 0.54 s, as ffmpeg's muxer writes them).
        slot = std::make_shared<MovieSlot>();
        slot->mediaUrl = url;
        slot->holdAtEnd = true;
        slot->rendering = true;
        ASSERT_TRUE(StartMovieThread(
            slot, [] { return NewMovieGstPlayer(); }, fixture->dir));
        ASSERT_TRUE(WaitFor([&] { return slot->callbacksPending.load(); }, 10000));
        ASSERT_TRUE(WaitFor([&] { return !slot->pauseRequest.load() && !slot->rendering.load(); }));
        EXPECT_FALSE(slot->ended.load());
        ASSERT_TRUE(WaitFor([&] { return slot->position.load() < 6000000; }));
        ASSERT_TRUE(StopMovieThread(slot, 10000));
        slot.reset();
    }
}

// A minute of video at one frame a second: unpaced, the player hands on its frames and reaches the
// end well before the minute is up; paced, it is still near the start after five seconds.
TEST_F(MoviePlayerGstTest, AnUnpacedPlayerDeliversFramesAsFastAsTheyAreDecoded)
{
    const std::string path = fixture->dir + "/minute.wmv";
    ASSERT_TRUE(RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:duration=60:rate=1", "-c:v", "wmv2", "-f", "asf"},
                       path));
    for (bool paced : {false, true}) {
        SCOPED_TRACE(paced ? "paced" : "unpaced");
        MovieGstOptions options;
        options.paced = paced;
        options.pcmTap = [](const s16*, size_t) {};
        std::unique_ptr<PiMoviePlayer> player = NewMovieGstPlayer(options);
        ASSERT_EQ(player->load("file://" + path), MoviePlayerLoaded);
        MovieSlot target;
        int frames = 0;
        bool ended = false;
        // Unpaced, the end is awaited, not timed: the sanitizers slow the decoding many times over.
        const auto limit = std::chrono::seconds(paced ? 5 : 50);
        const auto start = std::chrono::steady_clock::now();
        while (!ended && std::chrono::steady_clock::now() - start < limit) {
            if (player->takeFrame(target)) {
                ++frames;
                continue;
            }
            int code = 0;
            ended = player->nextEvent(&code) && code == MovieEventComplete;
        }
        s64 position = 0;
        s64 duration = 0;
        player->position(&position, &duration);
        if (paced) {
            EXPECT_FALSE(ended);
            EXPECT_LT(position, 20 * 10000000LL);
        } else {
            EXPECT_TRUE(ended);
            EXPECT_GT(frames, 1);
        }
        player->unload();
    }
}
// Every frame the unpaced player hands on from still SMPTE bars (160 x 120, 25 frames a second, in
// WMV2 and MPEG-1) shows ffmpeg's own decode of the movie's first frame into 24-bit BGR: no colour,
// channel order or line order changed on the way, whatever the pipeline's elements.
TEST_F(MoviePlayerGstTest, EveryFrameShowsTheDecodeOfAnotherDecoder)
{
    constexpr int Width = 160;
    constexpr int Height = 120;
    const std::pair<const char*, const char*> movies[] = {{"still.wmv", "wmv2"}, {"still.mpg", "mpeg1video"}};
    for (const auto& [file, codec] : movies) {
        SCOPED_TRACE(file);
        const std::string path = fixture->dir + "/" + file;
        const std::string reference = path + ".bgr";
        ASSERT_TRUE(RunFfmpeg({"-f", "lavfi", "-i", "smptebars=size=160x120:rate=25:duration=1", "-c:v", codec,
                               "-q:v", "2", "-f", std::string(file).ends_with(".mpg") ? "mpeg" : "asf"},
                              path));
        ASSERT_TRUE(RunFfmpeg({"-i", path, "-frames:v", "1", "-pix_fmt", "bgr24", "-f", "rawvideo"}, reference));
        std::vector<u8> bgr(static_cast<size_t>(Width) * Height * 3);
        {
            FILE* in = std::fopen(reference.c_str(), "rb");
            ASSERT_NE(in, nullptr);
            ASSERT_EQ(std::fread(bgr.data(), 1, bgr.size(), in), bgr.size());
            std::fclose(in);
        }
        MovieGstOptions options;
        options.paced = false;
        std::unique_ptr<PiMoviePlayer> player = NewMovieGstPlayer(options);
        ASSERT_EQ(player->load("file://" + path), MoviePlayerLoaded);
        MovieSlot target;
        int frames = 0;
        bool ended = false;
        const auto start = std::chrono::steady_clock::now();
        while (!ended && std::chrono::steady_clock::now() - start < std::chrono::seconds(50)) {
            if (player->takeFrame(target)) {
                MovieFrame frame;
                ASSERT_TRUE(target.takeFrame(frame));
                ASSERT_EQ(frame.width, Width);
                ASSERT_EQ(frame.height, Height);
                // The two decoders' colour conversions differ by rounding and at the bars' edges: the
                // mean difference stays under 2 levels, fewer than 1 % of values differ by more than 4
                // (swapping red and blue gives a mean of 55, the frame upside down 72).
                double total = 0;
                size_t far = 0;
                for (size_t i = 0; i < frame.pixels.size(); ++i) {
                    const u32 p = frame.pixels[i];
                    ASSERT_EQ(p >> 24, 0xFFu) << i;
                    for (int c = 0; c < 3; ++c) {
                        const int d = std::abs(static_cast<int>((p >> (8 * c)) & 0xFF) - bgr[i * 3 + c]);
                        total += d;
                        far += d > 4 ? 1 : 0;
                    }
                }
                EXPECT_LT(total / static_cast<double>(bgr.size()), 2.0) << "frame " << frames;
                EXPECT_LT(far, bgr.size() / 100) << "frame " << frames;
                ++frames;
                continue;
            }
            int code = 0;
            ended = player->nextEvent(&code) && code == MovieEventComplete;
        }
        EXPECT_TRUE(ended);
        EXPECT_GT(frames, 0);
        player->unload();
    }
}

// A server on 127.0.0.1 that takes connections and never answers.
class SilentServer
{
public:
    SilentServer()
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port = ntohs(address.sin_port);
    }
    ~SilentServer()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    int port = 0;

private:
    int fd_ = -1;
};

std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

TEST_F(MoviePlayerGstTest, AMovieServedOverHttpPlays)
{
    NginxPeer nginx;
    if (!nginx.start())
        ZAMTA_SKIP_WITHOUT_PEER("nginx is not installed");
    std::filesystem::copy_file(fixture->path, nginx.dir + "/static/bars.avi");
    slot = std::make_shared<MovieSlot>();
    slot->mediaUrl = Wide("http://127.0.0.1:" + std::to_string(nginx.port) + "/static/bars.avi");
    ASSERT_TRUE(StartMovieThread(slot, [] { return NewMovieGstPlayer(); }, fixture->dir));
    ASSERT_TRUE(WaitFor([&] { return slot->state.load() == MovieSlotPlaying && slot->frameGeneration.load() > 0; }));
    ASSERT_TRUE(WaitFor([&] { return slot->duration.load() > 0; }));
    EXPECT_NEAR(static_cast<double>(slot->duration.load()), 2e7, 1e6);
    MovieFrame frame;
    ASSERT_TRUE(WaitFor([&] { return slot->takeFrame(frame); }));
    EXPECT_EQ(frame.width, 64);
    EXPECT_EQ(frame.height, 48);
    // Light grey at the top left of the bars, as from the file.
    EXPECT_GT(Red(frame.pixels[64 + 2]), 170);
    EXPECT_GT(Blue(frame.pixels[64 + 61]), 150);
}

// The server has taken the connection and sends nothing: asked to stop, the thread ends at once
// rather than when the load gives up, so the main thread does not wait for it.
TEST_F(MoviePlayerGstTest, AStopWhileTheServerSaysNothingEndsTheThreadAtOnce)
{
    SilentServer server;
    ASSERT_GT(server.port, 0);
    slot = std::make_shared<MovieSlot>();
    slot->mediaUrl = Wide("http://127.0.0.1:" + std::to_string(server.port) + "/clip.avi");
    ASSERT_TRUE(StartMovieThread(slot, [] { return NewMovieGstPlayer(); }, fixture->dir));
    ASSERT_TRUE(WaitFor([&] { return slot->state.load() == MovieSlotLoading; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(slot->state.load(), MovieSlotLoading) << "still waiting for the server";
    EXPECT_TRUE(StopMovieThread(slot, 2000));
    EXPECT_EQ(slot->state.load(), MovieSlotIdle);
    slot.reset();
}
// Runs a command; true when it exits with 0.
bool RunCommand(std::vector<std::string> all)
{
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The same movie from nginx over TLS with a certificate nobody vouches for is not played.
TEST_F(MoviePlayerGstTest, AMovieFromAServerWithAnUntrustedCertificateIsRefused)
{
    const std::string certificate = fixture->dir + "/self.crt";
    const std::string key = fixture->dir + "/self.key";
    if (!RunCommand({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                     "-keyout", key, "-out", certificate, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                     "subjectAltName=IP:127.0.0.1"}))
        ZAMTA_SKIP_WITHOUT_PEER("openssl is not installed");
    NginxPeer nginx;
    if (!nginx.start(certificate, key))
        ZAMTA_SKIP_WITHOUT_PEER("nginx is not installed");
    std::filesystem::copy_file(fixture->path, nginx.dir + "/static/bars.avi");
    TestLogCapture log(u"Movie");
    slot = std::make_shared<MovieSlot>();
    slot->mediaUrl = Wide("https://127.0.0.1:" + std::to_string(nginx.tlsPort) + "/static/bars.avi");
    ASSERT_TRUE(StartMovieThread(slot, [] { return NewMovieGstPlayer(); }, fixture->dir));
    ASSERT_TRUE(WaitFor([&] { return slot->state.load() == MovieSlotFailed || slot->state.load() == MovieSlotPlaying; }));
    EXPECT_EQ(slot->state.load(), MovieSlotFailed);
    EXPECT_EQ(slot->frameGeneration.load(), 0u);
}
}  // namespace
