// A key message through the window layer's message table to an event sink, beside Qt delivering
// the same key event to a bare widget (offscreen platform).
//
// Ours: WM_KEYDOWN and WM_KEYUP of 'A' handed to the window's message handler, each becoming one
// UI event delivered to a sink with an empty handler (the key-down table, the modifier state and
// the guarded delivery included). Qt: QCoreApplication::sendEvent of a QKeyEvent press and release
// to a QWidget whose key handlers are empty. Time per event.
#include "Fid/Fid.h"
#include "Os/OsEnvironment.h"
#include "UiQt/UiQtApplication.h"
#include "UiQt/UiQtNativeWindow.h"
#include "UiWin32/Win32Messages.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <benchmark/benchmark.h>

namespace {

void EnsureQt()
{
    static const bool made = [] {
        OsUnsetenv("DISPLAY");
        OsSetenv("QT_QPA_PLATFORM", "offscreen");
        FidEnableFidsInThread();
        return PlatformEnsureQtApplication() != nullptr;
    }();
    (void)made;
}

class EmptySink final : public PiUiEventSink
{
public:
    long long events = 0;
    void onUiEvent(UiEvent&) override { ++events; }
};

class EmptyWidget final : public QWidget
{
protected:
    void keyPressEvent(QKeyEvent*) override {}
    void keyReleaseEvent(QKeyEvent*) override {}
};

void BM_MessageTableKey(benchmark::State& state)
{
    EnsureQt();
    MyWin32UiManager manager(UiQtNativeDesktop());
    manager.setRunMode(RunModeOperating);
    Win32UiWindow* window = manager.newUiWindow();
    window->setUiWindowType(UiWindowTypeTopLevelWindow);
    window->setRunMode(RunModeOperating);
    EmptySink sink;
    window->setUiEventSink(&sink);
    PiUiNativeWindow* native = window->nativeWindow();
    const s64 down = Win32KeyLParam(false, false, false, 30);
    const s64 up = Win32KeyLParam(false, true, true, 30);
    for (auto _ : state) {
        window->onNativeMessage(native, Win32Msg::KeyDown, 0x41, down);
        window->onNativeMessage(native, Win32Msg::KeyUp, 0x41, up);
    }
    state.SetItemsProcessed(sink.events);
    window->releaseUiWindow();
}
BENCHMARK(BM_MessageTableKey);

void BM_QtSendKeyEvent(benchmark::State& state)
{
    EnsureQt();
    EmptyWidget widget;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38, 0x61, 0, QStringLiteral("a"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, 38, 0x61, 0, QStringLiteral("a"));
    long long events = 0;
    FidSystemScope system;
    for (auto _ : state) {
        QCoreApplication::sendEvent(&widget, &press);
        QCoreApplication::sendEvent(&widget, &release);
        events += 2;
    }
    state.SetItemsProcessed(events);
}
BENCHMARK(BM_QtSendKeyEvent);

}  // namespace

BENCHMARK_MAIN();
