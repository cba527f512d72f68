// The screen grabber's media beside the tools that make the same files from the same pixels: a
// 1024 x 768 photo saved as JPEG quality 90 and signed with the digest segment, beside cjpeg
// compressing the same picture from a PPM file; and 800 x 600 movie frames written uncompressed
// and as MJPEG, beside ffmpeg encoding the same raw frames to MJPEG in AVI. The tools run as
// processes, so their figures include starting them (a few milliseconds; see bench/README.md).
#include "Client/ClientScreenGrabber.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Gra/GraImageFile.h"
#include "Gra/GraPixels.h"
#include "Gra/Graster.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Times the grabber's photo and movie output against external encoders working on the same
// synthetic picture. One function computes every pixel; the grabber's side gets them in memory, as
// a raster or through a paint context, while the tools get them from a file written before their
// timed loop. All files go into one folder named after the process, and each iteration writes over
// the output of the one before. The tools are started and waited for inside the loop, which is why
// the benchmarks measure wall-clock time.
extern char** environ;

namespace {

namespace fs = std::filesystem;

const fs::path& Dir()
{
    // Created on the first call; the process id in the name keeps two runs at the same time from
    // writing over each other's files.
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("zamta-bench-media-" + std::to_string(getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// Each byte becomes one UTF-16 unit, which is right only for ASCII paths.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Starts a program found through PATH, waits for it and returns true only if it exited normally
// with status 0. A failed start, a death by signal and a non-zero exit all give false.
bool Run(std::vector<std::string> arguments)
{
    // The pointers refer to the strings in arguments, taken by value so that they are writable;
    // that vector must not change until the spawn. The list has to end in a null pointer.
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output and standard error are thrown away, so the tools' messages do not mix with
    // the benchmark's report.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // posix_spawnp returns 0 on success and an error number otherwise, so the wait is reached only
    // when there is a child to wait for.
    return spawned == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A picture with smooth areas and edges, as a scene gives: gradients under a grid of blocks.
u32 Pixel(int x, int y, int frame)
{
    // Red moves by 3 per frame and wraps at 256, so successive movie frames differ. For x 512, y
    // 384 and frame 10, red is 127 + 30 = 157, green is 127 and blue is 40, as 16 + 12 is even;
    // the result is 0x9D7F28.
    const int r = (x * 255 / 1024 + frame * 3) & 255, g = (y * 255 / 768) & 255;
    const int b = ((x / 32 + y / 32) % 2 != 0) ? 200 : 40;
    return static_cast<u32>(r) << 16 | static_cast<u32>(g) << 8 | static_cast<u32>(b);
}

// --- Photo: 1024 x 768, JPEG quality 90 -------------------------------------------------------

constexpr int kPhotoWidth = 1024, kPhotoHeight = 768;

// Returns a new raster that the caller must release with deleteMe. The pixels are first written as
// four bytes each and then converted, which leaves 5 bits per colour.
PoGraster* PhotoRaster()
{
    // The grabber's raster format (5-5-5-1), as the render target fills it.
    PoGraster* raster = NewGraster(kPhotoWidth, kPhotoHeight, GraFormatRgba, StringIdNull);
    for (int y = 0; y < kPhotoHeight; ++y)
        for (int x = 0; x < kPhotoWidth; ++x) {
            const u32 rgb = Pixel(x, y, 0);
            u8* p = raster->desc().pixel(x, y);
            p[0] = static_cast<u8>(rgb >> 16);
            p[1] = static_cast<u8>(rgb >> 8);
            p[2] = static_cast<u8>(rgb);
            p[3] = 255;
        }
    PoGraster* photo = NewGraster(kPhotoWidth, kPhotoHeight, GraFormat5551, StringIdNull);
    GraConvert(raster->desc(), photo->desc(), 0, 255, -1);
    raster->deleteMe();
    return photo;
}

void BM_PhotoSaveAndSign(benchmark::State& state)
{
    FidEnableFidsInThread();
    PoGraster* photo = PhotoRaster();
    const std::u16string path = Wide((Dir() / "photo.jpg").string());
    for (auto _ : state) {
        // Signing works on the file just saved, so the order matters, and a failed save skips it.
        if (!GraSaveGraster(photo, path.c_str(), false, 90) ||
            !ClientSignJpegFile(path.c_str(), u"Pilot", 7, nullptr)) {
            state.SkipWithError("photo not saved");
            break;
        }
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(Dir() / "photo.jpg"));
    photo->deleteMe();
}
BENCHMARK(BM_PhotoSaveAndSign)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same picture (after the 5-5-5-1 raster, as the photo sees it) as a PPM file for cjpeg.
void BM_PhotoCjpeg(benchmark::State& state)
{
    FidEnableFidsInThread();
    PoGraster* photo = PhotoRaster();
    PoGraster* rgba = NewGraster(kPhotoWidth, kPhotoHeight, GraFormatRgba, StringIdNull);
    // Converting back to bytes does not restore the bits lost in the 5-5-5-1 raster, so cjpeg gets
    // the same coarser colours as the photo.
    GraConvert(photo->desc(), rgba->desc(), 0, 255, -1);
    const fs::path ppm = Dir() / "photo.ppm";
    {
        // The inner block closes the stream, so the whole file is written out before cjpeg opens
        // it. Only the first three bytes of each pixel are written, since PPM has no alpha.
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << kPhotoWidth << " " << kPhotoHeight << "\n255\n";
        for (int y = 0; y < kPhotoHeight; ++y)
            for (int x = 0; x < kPhotoWidth; ++x)
                out.write(reinterpret_cast<const char*>(rgba->desc().pixel(x, y)), 3);
    }
    rgba->deleteMe();
    photo->deleteMe();
    const std::string jpeg = (Dir() / "cjpeg.jpg").string();
    for (auto _ : state) {
        if (!Run({"cjpeg", "-quality", "90", "-outfile", jpeg, ppm.string()})) {
            state.SkipWithError("cjpeg failed");
            break;
        }
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(jpeg));
}
// The work is done in a child process, which this process's own CPU time would not show, so real
// time is needed.
BENCHMARK(BM_PhotoCjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- Movie: 800 x 600 frames ------------------------------------------------------------------

constexpr int kFrameWidth = 800, kFrameHeight = 600, kFrames = 60;

class Painted final : public PiUiPaintContext
{
public:
    int width() override { return kFrameWidth; }
    int height() override { return kFrameHeight; }
    // Computes the picture on demand, so painting costs time within the loop that asks for it. The
    // stride counts pixels, not bytes, and each call moves on to the next frame.
    bool readPicture(u32* pixels, int stride) override
    {
        for (int y = 0; y < kFrameHeight; ++y)
            for (int x = 0; x < kFrameWidth; ++x)
                pixels[y * stride + x] = Pixel(x, y, frame);
        ++frame;
        return true;
    }
    void fillEllipse(int, int, int, int, u32) override {}
    int frame = 0;
};

void MovieBench(benchmark::State& state, int codec)
{
    FidEnableFidsInThread();
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    henv->setRunMode(RunModeOperating);
    PixEnvironment* env = henv->environment();
    // The codec and frame skip are put in the environment before the grabber is given it. Codec 0
    // is the uncompressed case and 1 is MJPEG.
    EnvSetInteger(env, StringId(u"ZamtaMovieCodec"), codec);
    EnvSetInteger(env, StringId(u"ZamtaMovieFrameSkip"), 1);
    ClientScreenGrabber* grabber = NewClientScreenGrabber();
    grabber->setEnvironment(env);
    // The grabber's clock stands still at zero, so the time it reads does not depend on how fast
    // the loop runs.
    grabber->setClock([] { return 0.0; });
    const std::u16string path = Wide((Dir() / ("movie" + std::to_string(codec) + ".avi")).string());
    Painted painted;
    for (auto _ : state) {
        // Starting and stopping are timed too, so the cost of opening and finishing the file is
        // spread over the 60 frames. The painter is not reset, so the next movie goes on from the
        // frame where this one ended.
        grabber->startMovie(path.c_str());
        for (int i = 0; i < kFrames; ++i)
            grabber->addMovieFrame(&painted);
        grabber->stopMovie();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    grabber->deleteMe();
    henv->deleteMe();
}

void BM_MovieUncompressed(benchmark::State& state) { MovieBench(state, 0); }
BENCHMARK(BM_MovieUncompressed)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MovieMjpeg(benchmark::State& state) { MovieBench(state, 1); }
BENCHMARK(BM_MovieMjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

// ffmpeg reads the same frames as raw RGB and writes MJPEG (quality 75 as ours: -q:v 4) in AVI.
void BM_MovieFfmpegMjpeg(benchmark::State& state)
{
    const fs::path raw = Dir() / "frames.rgb";
    {
        // The file is bare pixels, 800 x 600 x 3 = 1,440,000 bytes a frame and 86,400,000 in all.
        // As it has no header, the command line must state the pixel format, size and rate, and
        // these must match the frame constants.
        std::ofstream out(raw, std::ios::binary);
        std::vector<u8> row(kFrameWidth * 3);
        for (int f = 0; f < kFrames; ++f)
            for (int y = 0; y < kFrameHeight; ++y) {
                for (int x = 0; x < kFrameWidth; ++x) {
                    const u32 rgb = Pixel(x, y, f);
                    row[3 * x] = static_cast<u8>(rgb >> 16);
                    row[3 * x + 1] = static_cast<u8>(rgb >> 8);
                    row[3 * x + 2] = static_cast<u8>(rgb);
                }
                out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
            }
    }
    const std::string avi = (Dir() / "ffmpeg.avi").string();
    for (auto _ : state) {
        // With -nostdin ffmpeg cannot ask before overwriting, so -y is needed from the second
        // iteration on, when the output already exists.
        if (!Run({"ffmpeg", "-v", "error", "-nostdin", "-threads", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s",
                  "800x600", "-r", "30", "-i", raw.string(), "-c:v", "mjpeg", "-q:v", "4", "-y", avi})) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_MovieFfmpegMjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
BENCHMARK_MAIN();
