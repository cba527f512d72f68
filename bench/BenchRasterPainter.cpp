// The raster painter's present of a 1024 x 768 16-bit raster (a window's paint event drawing the
// raster's own pixels) beside the same paint event drawing a QImage of RGB32 and of RGB16 pixels.
// Each paint goes into a 32-bit image standing in for the window's backing store.
#include "Gra/GraPixels.h"
#include "UiQt/UiQtGraUiWindowPainter.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr int W = 1024;
constexpr int H = 768;

void Setup()
{
    static const bool done = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "BenchRasterPainter";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
        return true;
    }();
    (void)done;
}

// A window whose paint event asks the painter to repaint, as the window layer does.
class PainterWidget final : public QWidget
{
public:
    PiUiEventSink* sink = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        UiEvent e;
        e.type = UiEventTypeRepaint;
        sink->onUiEvent(e);
    }
};

class ImageWidget final : public QWidget
{
public:
    QImage image;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawImage(0, 0, image);
    }
};

void BM_RasterPainterPresent(benchmark::State& state)
{
    Setup();
    PainterWidget widget;
    widget.setAttribute(Qt::WA_OpaquePaintEvent);
    widget.resize(W, H);
    widget.show();
    UiQtGraUiWindowPainter* painter = NewGraUiWindowPainter();
    painter->setWidget(&widget);
    widget.sink = painter->uiEventSink();
    painter->setWidth(W);
    painter->setHeight(H);
    painter->setRunMode(RunModeOperating);
    GraFill(*painter->lockRaster(), 0x408020);
    painter->unlockRaster();
    QImage store(W, H, QImage::Format_RGB32);
    for (auto _ : state)
        widget.render(&store);
    painter->deleteMe();
}
BENCHMARK(BM_RasterPainterPresent)->Unit(benchmark::kMicrosecond);

void BM_QtDrawImage(benchmark::State& state)
{
    Setup();
    ImageWidget widget;
    widget.setAttribute(Qt::WA_OpaquePaintEvent);
    widget.resize(W, H);
    widget.show();
    widget.image = QImage(W, H, state.range(0) == 32 ? QImage::Format_RGB32 : QImage::Format_RGB16);
    widget.image.fill(QColor(0x40, 0x80, 0x20));
    QImage store(W, H, QImage::Format_RGB32);
    for (auto _ : state)
        widget.render(&store);
}
BENCHMARK(BM_QtDrawImage)->Arg(32)->Arg(16)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
