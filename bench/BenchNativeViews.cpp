// Inserting 10,000 items into the window layer's tree view and list view through their public
// faces (text cut, item data, the native face, the Qt widget), beside inserting the same items
// straight into a QTreeWidget and a QListWidget (offscreen platform). Time per 10,000 items; the
// controls are made and released outside the timing.
#include "Fid/Fid.h"
#include "Os/OsEnvironment.h"
#include "UiQt/UiQtApplication.h"
#include "UiQt/UiQtNativeWindow.h"
#include "UiWin32/Win32UiElementConstructor.h"
#include "UiWin32/Win32UiListView.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiTreeView.h"
#include "UiWin32/Win32UiWindow.h"

#include <QApplication>
#include <QListWidget>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

namespace {

// One iteration inserts this many items, so a reported time covers the whole batch and not a
// single insert.
constexpr int Items = 10000;

// Each benchmark calls this first, but the static's initialiser runs only once, on the first call.
void EnsureQt()
{
    static const bool made = [] {
        // Both variables have to be set before the application is made, because Qt chooses its
        // platform plugin at that moment. The offscreen plugin needs no display.
        OsUnsetenv("DISPLAY");
        OsSetenv("QT_QPA_PLATFORM", "offscreen");
        FidEnableFidsInThread();
        return PlatformEnsureQtApplication() != nullptr;
    }();
    (void)made;
}

struct Window
{
    // Declared before the window and so destroyed after it: the destructor's body releases the
    // window while its manager is still alive.
    MyWin32UiManager manager{UiQtNativeDesktop()};
    Win32UiWindow* window = nullptr;
    Window()
    {
        manager.setRunMode(RunModeOperating);
        window = manager.newUiWindow();
        window->setUiWindowType(UiWindowTypeTopLevelWindow);
        window->setRunMode(RunModeOperating);
    }
    ~Window() { window->releaseUiWindow(); }
};

// Carries out deletions that were put off with deleteLater, for all objects. They normally wait
// for an event loop, and none runs here, so released widgets would pile up from one iteration to
// the next.
void Flush()
{
    FidSystemScope system;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_TreeViewInsert(benchmark::State& state)
{
    EnsureQt();
    // Has to follow EnsureQt, since widgets cannot be created before the application. The one
    // window serves all iterations; only the control is made anew.
    Window w;
    for (auto _ : state) {
        state.PauseTiming();
        PixUiTreeView* tree = w.window->uiElementConstructor()->newUiTreeView();
        tree->setTreeViewRunMode(RunModeOperating);
        state.ResumeTiming();
        // Each insert receives the id returned by the one before, beginning with 0, so the calls
        // form a chain and must stay in order.
        UiTreeViewItemId last = 0;
        for (int i = 0; i < Items; ++i)
            last = tree->insertItem(u"inventory item", 0, 0, 0, i, last);
        // Releasing and flushing happen with the clock stopped, and the next iteration starts
        // without leftovers of this one.
        state.PauseTiming();
        tree->releaseUiTreeView();
        Flush();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TreeViewInsert)->Unit(benchmark::kMillisecond);

void BM_QTreeWidgetInsert(benchmark::State& state)
{
    EnsureQt();
    for (auto _ : state) {
        state.PauseTiming();
        auto* tree = new QTreeWidget;
        state.ResumeTiming();
        for (int i = 0; i < Items; ++i) {
            auto* item = new QTreeWidgetItem(QStringList(QString::fromUtf16(u"inventory item")));
            // Stores a number with each item, to match the item data the window layer's insert is
            // given.
            item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<qulonglong>(i)));
            // The tree takes ownership of the item, so deleting the tree frees all 10,000.
            tree->addTopLevelItem(item);
        }
        state.PauseTiming();
        // A plain delete takes effect at once, so no Flush is needed here.
        delete tree;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_QTreeWidgetInsert)->Unit(benchmark::kMillisecond);

void BM_ListViewInsert(benchmark::State& state)
{
    EnsureQt();
    Window w;
    for (auto _ : state) {
        state.PauseTiming();
        PixUiListView* list = w.window->uiElementConstructor()->newUiListView();
        list->setListViewRunMode(RunModeOperating);
        state.ResumeTiming();
        // Unlike the tree's loop, no result is carried from one insert to the next.
        for (int i = 0; i < Items; ++i)
            list->insertItem(0, u"inventory item", 0, i);
        state.PauseTiming();
        list->releaseListView();
        Flush();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ListViewInsert)->Unit(benchmark::kMillisecond);

void BM_QListWidgetInsert(benchmark::State& state)
{
    EnsureQt();
    for (auto _ : state) {
        state.PauseTiming();
        auto* list = new QListWidget;
        state.ResumeTiming();
        for (int i = 0; i < Items; ++i) {
            auto* item = new QListWidgetItem(QString::fromUtf16(u"inventory item"));
            item->setData(Qt::UserRole, QVariant::fromValue(static_cast<qulonglong>(i)));
            // Inserting at count() appends: item 0 goes to row 0, item 1 to row 1. The list then
            // owns the item and frees it when deleted.
            list->insertItem(list->count(), item);
        }
        state.PauseTiming();
        delete list;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_QListWidgetInsert)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
