// The Flash host's drawing on Ruffle inside Qt WebEngine beside stock Qt, under an X server
// (run it with xvfb-run): one frame of a 400 x 300 movie (a half-transparent red square on a
// transparent stage) grabbed from its page view and composed over black and white into a 32-bit
// raster, beside QWidget::grab of a plain QPainter-painted QWidget of that size (target: within
// 3x). The player's files are looked for in build/resources/ruffle (ZAMTA_RUFFLE_DIR overrides).
#include "UiQtWeb/UiQtWebFlashRuntime.h"
#include "UiWin32/Win32UiFlashMovie.h"

#include "QtWebTestSupport.h"
#include "RecordingNativeDesktop.h"
#include "SwfWriter.h"
#include "VirtualQueue.h"

#include <QFile>
#include <QPainter>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 300;

class User final : public PixUiFlashMovieUser
{
public:
    void activate() override {}
    void closeWindow(const std::u16string&) override {}
    void moveWindowBy(int, int) override {}
    void invalidate(const GraPointRect&) override {}
    void onFlashMessage(const std::u16string&, const std::u16string&) override {}
};

class Painted final : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.fillRect(100, 75, 200, 150, QColor(255, 0, 0, 128));
    }
};

std::string PlayerFolder()
{
    const char* set = std::getenv("ZAMTA_RUFFLE_DIR");
    return set != nullptr ? set : std::string(ZAMTA_SOURCE_DIR) + "/build/resources/ruffle";
}

struct Movie
{
    VirtualQueue queue;
    RecordingDesktop desktop;
    User user;
    PiFlashRuntime* runtime = NewFlashRuntime(PlayerFolder());
    Win32UiFlashMovie host{runtime, &desktop, queue.queue(), nullptr};
};

// A playing movie, or null (with the reason) when it cannot play.
Movie* StartMovie(std::string* why)
{
    const std::string scratch = QtWebScratchFolder("zamta-bench-flash");
    UiQtWebFlashSettings settings;
    settings.renderer = "canvas";
    settings.pagesFolder = std::string(ZAMTA_SOURCE_DIR) + "/resources/flash";
    UiQtWebSetFlashSettings(settings);
    StartQtWeb(scratch);
    SwfWriter swf(kWidth, kHeight, 30);
    swf.rectangle(100, 75, 200, 150, 255, 0, 0, 128);
    swf.showFrame();
    const std::string file = scratch + "/square.swf";
    QFile out(QString::fromStdString(file));
    const std::string bytes = swf.finish();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes.data(), static_cast<qint64>(bytes.size())) < 0) {
        *why = "cannot write the movie";
        return nullptr;
    }
    out.close();
    auto* movie = new Movie;
    movie->host.setUiFlashMovieUser(&movie->user);
    movie->host.setWidth(kWidth);
    movie->host.setHeight(kHeight);
    movie->host.loadMovie(std::u16string(file.begin(), file.end()));
    if (!movie->host.activated() || !PumpQtUntil([movie] { return movie->host.readyState() == 4; }, 60)) {
        *why = "the movie did not play (player files in " + PlayerFolder() + "?)";
        return nullptr;
    }
    // Let the player draw its first frames.
    PumpQtUntil([] { return false; }, 2.0);
    return movie;
}

void BM_FlashGrabAndCompose(benchmark::State& state)
{
    std::string why;
    static Movie* movie = StartMovie(&why);
    if (movie == nullptr) {
        state.SkipWithError(why.c_str());
        return;
    }
    std::vector<u8> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    GrasterDesc raster;
    raster.width = kWidth;
    raster.height = kHeight;
    raster.setFormat(GraFormatRgba);
    raster.stride = kWidth * 4;
    raster.data = pixels.data();
    for (auto _ : state) {
        if (!UiQtWebGrabFlashFrame(movie->runtime)) {
            state.SkipWithError("no grab");
            return;
        }
        if (movie->host.repaint(raster, {0, 0, kWidth, kHeight})) {
            state.SkipWithError("repaint failed");
            return;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    // A pixel in the square: half-transparent red.
    const u8* p = pixels.data() + (static_cast<size_t>(150) * kWidth + 200) * 4;
    state.counters["alpha"] = p[3];
}
BENCHMARK(BM_FlashGrabAndCompose)->Unit(benchmark::kMicrosecond);

// The compose alone, from the last grab (where the time of the case above goes).
void BM_FlashComposeOnly(benchmark::State& state)
{
    std::string why;
    static Movie* movie = StartMovie(&why);
    if (movie == nullptr) {
        state.SkipWithError(why.c_str());
        return;
    }
    std::vector<u8> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    GrasterDesc raster;
    raster.width = kWidth;
    raster.height = kHeight;
    raster.setFormat(GraFormatRgba);
    raster.stride = kWidth * 4;
    raster.data = pixels.data();
    for (auto _ : state) {
        if (movie->host.repaint(raster, {0, 0, kWidth, kHeight})) {
            state.SkipWithError("repaint failed");
            return;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_FlashComposeOnly)->Unit(benchmark::kMicrosecond);

void BM_QWidgetGrab(benchmark::State& state)
{
    std::string why;
    static Movie* movie = StartMovie(&why);  // the same application and load on the machine
    (void)movie;
    Painted widget;
    widget.resize(kWidth, kHeight);
    for (auto _ : state) {
        QPixmap grabbed = widget.grab();
        benchmark::DoNotOptimize(grabbed.cacheKey());
    }
}
BENCHMARK(BM_QWidgetGrab)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
