// Decoding a 640 x 480 movie (WMV2 in ASF, MPEG-1 video in a program stream; 250 frames of
// ffmpeg's test pattern, no sound, made at start) and converting its frames into a decoding slot
// through the GStreamer player, unpaced, beside a bare libav loop that decodes the same file. Both
// open the file in each iteration; the player's "converted" counter is the frames it converted
// (it converts only the newest of those waiting). The CPU column is the whole process's: GStreamer
// decodes on threads of its own.
#include "Movie/MovieFrameConvert.h"
#include "Movie/MoviePlayerGst.h"
#include "RunFfmpeg.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
constexpr int Frames = 250;

// A fresh folder for the fixtures, removed when the program ends.
struct FixtureFolder
{
    FixtureFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "BenchMovieDecodeXXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            path = pattern;
    }
    ~FixtureFolder()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

// The fixture of the codec, made once; empty when ffmpeg failed.
std::string Fixture(const std::string& codec, const std::string& extension)
{
    static const FixtureFolder fixtures;
    const std::filesystem::path& folder = fixtures.path;
    if (folder.empty())
        return {};
    const std::string out = (folder / ("movie." + extension)).string();
    if (std::filesystem::exists(out))
        return out;
    if (!RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=640x480:rate=25:duration=10", "-c:v", codec, "-b:v", "2M"},
                   out))
        return {};
    return out;
}

void Slot(benchmark::State& state, const std::string& codec, const std::string& extension)
{
    const std::string file = Fixture(codec, extension);
    if (file.empty() || !MovieGstInit()) {
        state.SkipWithError("no fixture or no GStreamer");
        return;
    }
    MovieGstOptions options;
    options.paced = false;
    // Sound (the fixtures have none) into a tap, as in the tests, in place of the desktop's output.
    options.pcmTap = [](const s16*, size_t) {};
    std::unique_ptr<PiMoviePlayer> player = NewMovieGstPlayer(options);
    MovieSlot slot;
    MovieFrame frame;
    s64 converted = 0;
    for (auto _ : state) {
        if (player->load("file://" + file) != MoviePlayerLoaded) {
            state.SkipWithError("the movie did not load");
            return;
        }
        for (;;) {
            if (player->takeFrame(slot)) {
                slot.takeFrame(frame);
                ++converted;
                continue;
            }
            int code = 0;
            if (player->nextEvent(&code) && (code == MovieEventComplete || code == MovieEventErrorAbort ||
                                             code == MovieEventStreamErrorStopped))
                break;
        }
        // The frames left in the sink at the end.
        while (player->takeFrame(slot)) {
            slot.takeFrame(frame);
            ++converted;
        }
        player->unload();
    }
    state.SetItemsProcessed(state.iterations() * Frames);
    state.counters["converted"] = benchmark::Counter(static_cast<double>(converted) / state.iterations());
}

void Libav(benchmark::State& state, const std::string& codec, const std::string& extension)
{
    const std::string file = Fixture(codec, extension);
    if (file.empty()) {
        state.SkipWithError("no fixture");
        return;
    }
    s64 decoded = 0;
    for (auto _ : state) {
        AVFormatContext* format = nullptr;
        if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) != 0 ||
            avformat_find_stream_info(format, nullptr) < 0) {
            state.SkipWithError("libav could not open the movie");
            return;
        }
        const AVCodec* decoder = nullptr;
        const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        AVCodecContext* context = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(context, format->streams[stream]->codecpar);
        avcodec_open2(context, decoder, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* picture = av_frame_alloc();
        auto drain = [&] {
            while (avcodec_receive_frame(context, picture) == 0) {
                benchmark::DoNotOptimize(picture->data[0]);
                ++decoded;
            }
        };
        while (av_read_frame(format, packet) == 0) {
            if (packet->stream_index == stream && avcodec_send_packet(context, packet) == 0)
                drain();
            av_packet_unref(packet);
        }
        avcodec_send_packet(context, nullptr);
        drain();
        av_frame_free(&picture);
        av_packet_free(&packet);
        avcodec_free_context(&context);
        avformat_close_input(&format);
    }
    state.SetItemsProcessed(state.iterations() * Frames);
    state.counters["decoded"] = benchmark::Counter(static_cast<double>(decoded) / state.iterations());
}

BENCHMARK_CAPTURE(Slot, Wmv2, std::string("wmv2"), std::string("asf"))
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_CAPTURE(Libav, Wmv2, std::string("wmv2"), std::string("asf"))
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_CAPTURE(Slot, Mpeg1, std::string("mpeg1video"), std::string("mpg"))
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_CAPTURE(Libav, Mpeg1, std::string("mpeg1video"), std::string("mpg"))
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
