// The messenger's Qt kit beside stock Qt, on the offscreen platform:
// - painting a CustomTabBar of 20 tabs, 5 of them alerting, into an image, beside a stock Fusion
//   QTabBar with the same 20 tabs (target: within 2x);
// - the idle cost of one pump pass with no Qt events pending, beside one iteration of a QEventLoop
//   with a 20 ms QTimer pending (target: at most 1.5x).
#include "ImQt/CustomTabBar.h"
#include "ImQt/ZamtaQtApp.h"

#include "VirtualQueue.h"

#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTabBar>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

ZamtaQtApp* App()
{
    unsetenv("DISPLAY");
    return ZamtaQtApp::instance();
}

QString Title(int i)
{
    return QStringLiteral("Buddy %1").arg(i);
}

void BM_CustomTabBarPaint(benchmark::State& state)
{
    App();
    QWidget window;
    CustomTabBar* bar = new CustomTabBar();
    CustomTabWidget* tabs = new CustomTabWidget(bar, &window);
    tabs->setTabPosition(QTabWidget::West);
    std::vector<QWidget*> pages;
    for (int i = 0; i < 20; ++i) {
        pages.push_back(new QWidget());
        tabs->addTab(pages.back(), Title(i));
    }
    tabs->setCurrentIndex(0);
    bar->setAlertTime(10);
    for (int i = 1; i <= 5; ++i)
        bar->addAlert(pages[static_cast<size_t>(i)], 10);
    bar->resize(bar->sizeHint());
    QImage image(bar->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        bar->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_CustomTabBarPaint);

void BM_FusionTabBarPaint(benchmark::State& state)
{
    App();
    QTabBar bar;
    bar.setShape(QTabBar::RoundedWest);
    for (int i = 0; i < 20; ++i)
        bar.addTab(Title(i));
    bar.resize(bar.sizeHint());
    QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        bar.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_FusionTabBarPaint);

void BM_IdlePumpPass(benchmark::State& state)
{
    ZamtaQtApp* app = App();
    VirtualQueue queue;
    app->setEventQueue(queue.queue());
    queue.advance(0.0);
    for (auto _ : state)
        queue.advance(ZamtaQtAppInterval);
    app->setEventQueue(nullptr);
}
BENCHMARK(BM_IdlePumpPass);

void BM_QEventLoopIterationWithTimer(benchmark::State& state)
{
    App();
    QEventLoop loop;
    QTimer timer;
    timer.setInterval(20);
    timer.start();
    for (auto _ : state)
        loop.processEvents(QEventLoop::AllEvents);
}
BENCHMARK(BM_QEventLoopIterationWithTimer);

}  // namespace

BENCHMARK_MAIN();
