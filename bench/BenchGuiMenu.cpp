// Layout and drawing of a 200-entry pop-up menu into its format-8 raster, beside a QMenu of 200
// actions grabbed offscreen with QWidget::grab.
#include "Fid/Fid.h"
#include "Gra/Graster.h"
#include "GuiMenu/GuiMenuManager2.h"
#include "GuiMenu/PixGuiMenuPlatform.h"
#include "Os/OsEnvironment.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMenu>
#include <QPixmap>

#include <string>

namespace {

// Times a pop-up menu's whole life, from creation through adding entries and opening to release,
// against a QMenu built and grabbed with the same labels. The manager is given a MemoryPlatform,
// which hands out MemoryWindow objects whose rasters stand in for a window on a display. main
// selects Qt's offscreen platform and creates the application before the benchmarks run, as QMenu
// needs one.
constexpr int Entries = 200;

// One window at a time, drawn into plain memory.
class MemoryWindow final : public PixGuiMenuWindow
{
public:
    void setPosition(int, int) override {}
    // A raster of another size is dropped here and made anew by the next lockRaster; an unchanged
    // size keeps the raster and its pixels.
    void setSize(int w, int h) override
    {
        if (raster_ != nullptr && (w != width_ || h != height_)) {
            raster_->deleteMe();
            raster_ = nullptr;
        }
        width_ = w;
        height_ = h;
    }
    void setDepthRank(int) override {}
    void show() override { shown_ = true; }
    bool isShown() override { return shown_; }
    // Gives null until the window has a positive size. The pointer leads into the window's own
    // raster, so it ends with a size change or deleteMe.
    GrasterDesc* lockRaster() override
    {
        if (raster_ == nullptr && width_ > 0 && height_ > 0)
            raster_ = NewGraster(width_, height_, GraFormat1555, StringId(u"bench menu"));
        return raster_ != nullptr ? &raster_->desc() : nullptr;
    }
    void presentRaster() override {}
    PiUiWindow* uiWindow() override { return nullptr; }
    void deleteMe() override
    {
        if (raster_ != nullptr)
            raster_->deleteMe();
        delete this;
    }

private:
    int width_ = 0, height_ = 0;
    bool shown_ = false;
    PoGraster* raster_ = nullptr;
};

class MemoryPlatform final : public PixGuiMenuPlatform
{
public:
    PixGuiMenuWindow* newMenuWindow(PiUiEventSink*) override { return new MemoryWindow(); }
    int viewportWidth() override { return 1024; }
    // Leaves 96 pixels beyond the 4000 that the benchmark sets as the menu's largest client
    // height.
    int viewportHeight() override { return 4096; }
    bool frameUsable() override { return true; }
    void playMenuSound(int, int) override {}
    void* requestMenuFocus() override { return nullptr; }
    void withdrawMenuFocus(void*) override {}
};

std::u16string Label(int i)
{
    std::u16string s = u"Menu entry ";
    for (char c : std::to_string(i))
        s.push_back(static_cast<char16_t>(c));
    return s;
}

void BM_GuiMenuPopup(benchmark::State& state)
{
    FidEnableFidsInThread();
    // On the stack of this function, the platform outlasts the manager, which is deleted before
    // the return.
    MemoryPlatform platform;
    GuiMenuManager2* manager = NewGuiMenuManager2();
    manager->setPlatform(&platform);
    manager->setRunMode(RunModeOperating);
    for (auto _ : state) {
        PixGuiMenu* menu = manager->menuManager()->newGuiMenuPopup();
        menu->setMaxClientSize(0, 4000);
        for (int i = 0; i < Entries; ++i)
            menu->addChoice(Label(i).c_str());
        menu->setPosition(0, 0);
        menu->openMenu();
        benchmark::DoNotOptimize(menu->windowHeight());
        menu->releaseMenu();
    }
    manager->deleteMe();
}
BENCHMARK(BM_GuiMenuPopup)->Unit(benchmark::kMillisecond);

void BM_QMenuGrab(benchmark::State& state)
{
    for (auto _ : state) {
        QMenu menu;
        for (int i = 0; i < Entries; ++i)
            menu.addAction(QString::fromStdU16String(Label(i)));
        // grab renders the menu into a pixmap without opening it.
        QPixmap shot = menu.grab();
        benchmark::DoNotOptimize(shot.height());
    }
}
BENCHMARK(BM_QMenuGrab)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    OsSetenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to its argument count and array, so these live in main; a
    // separate set keeps the benchmark flags away from Qt.
    int qtArgc = 1;
    char name[] = "BenchGuiMenu";
    char* qtArgv[] = {name, nullptr};
    QApplication* app = nullptr;
    {
        FidSystemScope system;
        app = new QApplication(qtArgc, qtArgv);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    static_cast<void>(app);
    return 0;
}
