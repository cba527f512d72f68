// The main loop with Qt: one application object made on demand (through a registered factory
// when there is one), waits inside Qt's dispatcher ended by X input, a thread-safe event add and a
// loopback socket, the step timer inside a nested menu loop, the dispatch flag, Qt's quit
// requests and the quit path. Each case runs in a child process of its own (one application
// object per process); the X cases start their own Xvfb.
#include "EventApi/PiEventQueue.h"
#include "EventApi/PiInetStack.h"
#include "EventApi/PoEventScheduler.h"
#include "Fid/Fid.h"
#include "Inet/InetUdpSocket.h"
#include "LogApi/SysLog.h"
#include "Os/OsChildProcess.h"
#include "Os/OsClock.h"
#include "Os/OsEnvironment.h"
#include "Os/OsIovec.h"
#include "Os/OsProcess.h"
#include "Os/OsQuitSignals.h"
#include "Os/OsSocket.h"
#include "Platform/PlatformQuit.h"
#include "Tbuf/PoTbuf.h"
#include "UiQt/UiQtApplication.h"
#include "UiWin32/Win32EventLoop.h"
#include "UiWin32/Win32QtHooks.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaText/Name.h"
#include "ZamtaCore/StringId.h"

#include "RunInChild.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QStyle>
#include <QSurfaceFormat>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "TestEventHandler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Runs the case in a child process; the child reports a failure on standard error.
#define RUN_IN_CHILD(scenario)                  \
    ZAMTA_RUN_IN_CHILD([] {                     \
        OsSetenv("ZAMTASLEEP", "1");            \
        return (scenario)();                    \
    })

using Handler = TestEventHandler;

class KeyWidget final : public QWidget
{
public:
    int keys = 0;
    int lastKey = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        ++keys;
        lastKey = event->key();
    }
};

// Processes Qt events until the condition holds, at most count rounds of at most 10 ms each.
bool PumpUntil(const std::function<bool()>& condition, int count = 500)
{
    for (int i = 0; i < count; ++i) {
        if (condition())
            return true;
        QTimer::singleShot(10, [] {});
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return condition();
}

// Runs a program to its end (bounded); its exit status, -1 when it did not end.
int RunProgram(const std::vector<std::string>& args)
{
    OsChildProcess child;
    if (OsSpawnWithPipes(args, &child) != 0)
        return -1;
    int status = -1;
    const double deadline = OsMonotonicSeconds() + 20.0;
    bool ended = false;
    while (!(ended = OsTryReapChild(child.pid, &status)) && OsMonotonicSeconds() < deadline)
        OsSleepMilliseconds(2);
    if (!ended)
        OsEndChild(child.pid, 1000);
    OsClosePipe(&child.outFd);
    OsClosePipe(&child.errFd);
    return ended ? status : -1;
}

// The process's loop on a fresh scheduler, with an event far ahead so that an idle pass sleeps
// its full cap unless something ends the wait.
PoEventScheduler* StartProcessLoop(Handler* far)
{
    PoEventScheduler* scheduler = NewEventScheduler();
    PlatformProcessEventLoop().setScheduler(scheduler);
    scheduler->eventQueue()->addEventWithDelay(far, 1000.0);
    return scheduler;
}

// Passes until one waits; false when none did within count passes.
bool PassUntilAWait(int count = 50)
{
    const int before = UiQtWaitCounters().waits;
    for (int i = 0; i < count; ++i) {
        PlatformProcessEventLoop().runPass();
        if (UiQtWaitCounters().waits > before)
            return true;
    }
    return false;
}

std::function<void()> gInWait;
void InWait()
{
    if (gInWait) {
        auto action = gInWait;
        gInWait = nullptr;  // once
        action();
    }
}

std::string XvfbKeyEndsTheWait()
{
    FidEnableFidsInThread();
    PlatformEnsureQtApplication();
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        return "platform " + QGuiApplication::platformName().toStdString();
    KeyWidget widget;
    widget.resize(200, 100);
    widget.show();
    if (!PumpUntil([&] { return widget.windowHandle() != nullptr && widget.windowHandle()->isExposed(); }))
        return "the window was never exposed";
    const std::string id = std::to_string(widget.winId());
    if (RunProgram({"xdotool", "windowfocus", "--sync", id}) != 0)
        return "xdotool windowfocus failed";
    PumpUntil([] { return false; }, 5);

    Handler far;
    StartProcessLoop(&far);
    gInWait = [] { RunProgram({"xdotool", "key", "a"}); };
    UiQtSetWaitObserver(InWait);
    const UiQtWaitCounts before = UiQtWaitCounters();
    // Passes run until the key has arrived; the pass whose wait the key ended is the last.
    for (int i = 0; i < 50 && widget.keys == 0; ++i)
        PlatformProcessEventLoop().runPass();
    UiQtSetWaitObserver(nullptr);
    const UiQtWaitCounts after = UiQtWaitCounters();
    if (widget.keys != 1 || widget.lastKey != Qt::Key_A)
        return "the key did not arrive: " + std::to_string(widget.keys);
    if (after.waits != before.waits + 1)
        return "the key did not arrive during the wait";
    if (after.timedOut != before.timedOut)
        return "the wait ran out its time instead of ending on the key";
    // Input was seen: the next pass does not sleep.
    PlatformProcessEventLoop().runPass();
    if (UiQtWaitCounters().waits != after.waits)
        return "a pass slept after input was seen";
    return "";
}

TEST(UiQtLoopDeathTest, AKeyFromXdotoolEndsASleepingWait)
{
    XvfbDisplay xvfb;
    RUN_IN_CHILD(XvfbKeyEndsTheWait);
}

std::string XvfbThreadSafeAddEndsTheWait()
{
    FidEnableFidsInThread();
    PlatformEnsureQtApplication();
    Handler far;
    PoEventScheduler* scheduler = StartProcessLoop(&far);
    Handler added;
    gInWait = [&] {
        std::thread other([&] {
            FidEnableFidsInThread();
            PiEventQueue* queue = scheduler->eventQueue();
            unsigned id = EventIdNull;
            PiTimeClock* clock = queue->timeClock();
            queue->addEventThreadSafe(&added, clock != nullptr ? clock->time() : 0.0, StringId(u"fromThread"), &id);
        });
        other.join();
    };
    UiQtSetWaitObserver(InWait);
    const UiQtWaitCounts before = UiQtWaitCounters();
    if (!PassUntilAWait())
        return "no pass waited";
    UiQtSetWaitObserver(nullptr);
    if (UiQtWaitCounters().timedOut != before.timedOut)
        return "the wait ran out its time instead of ending on the thread-safe add";
    PlatformProcessEventLoop().runPass();
    if (added.runs != 1)
        return "the event added from another thread did not run in the next pass";
    return "";
}

TEST(UiQtLoopDeathTest, AThreadSafeAddFromAnotherThreadEndsASleepingWait)
{
    XvfbDisplay xvfb;
    RUN_IN_CHILD(XvfbThreadSafeAddEndsTheWait);
}

class CountingSink final : public PiUdpDatagramSink
{
public:
    Name name() override { return Name(u"sink"); }
    void doUdpDatagram(PoTbuf*, u32, u16) override { ++datagrams; }
    int datagrams = 0;
};

constexpr u32 kLoopback = 0x0100007Fu;  // 127.0.0.1 in network order

std::string XvfbSocketEndsTheWait()
{
    FidEnableFidsInThread();
    PlatformEnsureQtApplication();
    Handler far;
    StartProcessLoop(&far);
    InetUdpSocket* socket = PlatformDefaultInetStack()->newUdpSocket();
    if (socket == nullptr || socket->bind(kLoopback, 0))
        return "no UDP socket";
    CountingSink sink;
    socket->setReceiveSink(&sink);
    const u16 port = socket->localPort();
    // Two rounds bring the new socket into the readiness set.
    PlatformDefaultInetStack()->poll();
    gInWait = [port] {
        const int fd = OsSocketOpen(false);
        const char byte = 'x';
        Iovec piece{const_cast<char*>(&byte), 1};
        OsSocketSendTo(fd, &piece, 1, kLoopback, port);
        OsSocketClose(fd);
    };
    UiQtSetWaitObserver(InWait);
    const UiQtWaitCounts before = UiQtWaitCounters();
    if (!PassUntilAWait())
        return "no pass waited";
    UiQtSetWaitObserver(nullptr);
    if (UiQtWaitCounters().timedOut != before.timedOut)
        return "the wait ran out its time instead of ending on the datagram";
    if (sink.datagrams != 1)
        return "the datagram was not read in the pass that waited";
    return "";
}

TEST(UiQtLoopDeathTest, ALoopbackSocketBecomingReadableEndsASleepingWait)
{
    XvfbDisplay xvfb;
    RUN_IN_CHILD(XvfbSocketEndsTheWait);
}

std::string NestedMenuKeepsEventsRunning()
{
    FidEnableFidsInThread();
    PlatformEnsureQtApplication();
    PoEventScheduler* scheduler = NewEventScheduler();
    PlatformProcessEventLoop().setScheduler(scheduler);
    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    bool inMenu = false;
    int runsInMenu = 0;
    bool dispatchingInMenu = true;
    Handler ticker;
    ticker.action = [&] {
        if (inMenu) {
            ++runsInMenu;
            dispatchingInMenu = dispatchingInMenu && PlatformQtDispatching();
            if (runsInMenu == 5)
                QMetaObject::invokeMethod(&menu, "close", Qt::QueuedConnection);
        }
        // Slightly ahead: each slice, and so each timer tick inside the menu, runs it once.
        scheduler->eventQueue()->addEventWithDelay(&ticker, 0.001);
    };
    scheduler->eventQueue()->addEventWithDelay(&ticker, 0.0);
    PlatformStartStepTimer();
    bool menuDone = false;
    QTimer::singleShot(0, &menu, [&] {
        inMenu = true;
        menu.exec(QPoint(20, 20));
        inMenu = false;
        menuDone = true;
    });
    for (int i = 0; i < 500 && !menuDone; ++i)
        PlatformProcessEventLoop().runPass();
    PlatformStopStepTimer();
    if (!menuDone)
        return "the menu did not close";
    if (runsInMenu < 5)
        return "kernel events did not run inside the menu's loop: " + std::to_string(runsInMenu);
    if (!dispatchingInMenu)
        return "PlatformQtDispatching was false inside the menu's loop";
    return "";
}

TEST(UiQtLoopDeathTest, ANestedMenuLoopKeepsKernelEventsRunningThroughTheStepTimer)
{
    XvfbDisplay xvfb;
    RUN_IN_CHILD(NestedMenuKeepsEventsRunning);
}

std::string DispatchFlagAndNestedTimerSlice()
{
    FidEnableFidsInThread();
    // The program's messenger registers its own factory when it loads: take the default path.
    SetPlatformQtApplicationFactory(nullptr);
    PlatformEnsureQtApplication();
    if (QGuiApplication::platformName() != QStringLiteral("offscreen"))
        return "platform " + QGuiApplication::platformName().toStdString();
    // Without a registered factory: a plain application object named after the program.
    if (QCoreApplication::arguments() != QStringList{QStringLiteral("ZamtaStation")} ||
        QApplication::style()->name() != QStringLiteral("fusion"))
        return "not the default application object";
    PoEventScheduler* scheduler = NewEventScheduler();
    PlatformProcessEventLoop().setScheduler(scheduler);
    if (PlatformQtDispatching())
        return "dispatching outside Qt";
    // An event run by the loop's own slice is outside Qt's dispatch; a Qt callback is inside.
    bool inSlice = true;
    bool inQt = false;
    Handler plain;
    plain.action = [&] { inSlice = PlatformQtDispatching(); };
    scheduler->eventQueue()->addEventWithDelay(&plain, 0.0);
    QTimer::singleShot(0, [&] { inQt = PlatformQtDispatching(); });
    for (int i = 0; i < 5; ++i)
        PlatformProcessEventLoop().runPass();
    if (plain.runs != 1 || inSlice)
        return "an event of the loop's slice saw PlatformQtDispatching true";
    if (!inQt)
        return "a Qt callback saw PlatformQtDispatching false";

    // A timer slice inside a slice does nothing: the second event waits for the outer slice.
    Handler second;
    int secondRunsSeenInside = -1;
    Handler first;
    first.action = [&] {
        UiQtStepTimerTick();
        secondRunsSeenInside = second.runs;
    };
    scheduler->eventQueue()->addEventWithDelay(&first, 0.0);
    scheduler->eventQueue()->addEventWithDelay(&second, 0.0);
    PlatformProcessEventLoop().runPass();
    if (first.runs != 1 || secondRunsSeenInside != 0 || second.runs != 1)
        return "a timer slice nested in a slice ran events";
    // Outside a slice the tick runs one.
    Handler third;
    scheduler->eventQueue()->addEventWithDelay(&third, 0.0);
    UiQtStepTimerTick();
    if (third.runs != 1)
        return "the step timer's tick ran no slice";
    return "";
}

TEST(UiQtLoopDeathTest, DispatchFlagIsTrueOnlyInsideQtAndANestedTimerSliceDoesNothing)
{
    OsUnsetenv("DISPLAY");
    RUN_IN_CHILD(DispatchFlagAndNestedTimerSlice);
}

int gFactoryCalls = 0;
int gArgc = 1;
char gArg0[] = "FactoryApp";
char* gArgv[] = {gArg0, nullptr};

QApplication* MakeApp()
{
    ++gFactoryCalls;
    return new QApplication(gArgc, gArgv);
}

std::string OffscreenApplicationMadeOnceThroughTheFactory()
{
    FidEnableFidsInThread();
    if (Win32QtActive() != nullptr)
        return "an application object existed before the first need";
    SetPlatformQtApplicationFactory(MakeApp);
    QApplication* first = PlatformEnsureQtApplication();
    QApplication* second = PlatformEnsureQtApplication();
    QApplication* app = first;
    if (first == nullptr || first != second || gFactoryCalls != 1)
        return "not made once through the factory: " + std::to_string(gFactoryCalls);
    if (QCoreApplication::arguments() != QStringList{QStringLiteral("FactoryApp")})
        return "not the factory's object";
    if (QGuiApplication::platformName() != QStringLiteral("offscreen"))
        return "platform " + QGuiApplication::platformName().toStdString();
    if (QApplication::style()->name() != QStringLiteral("fusion"))
        return "style " + QApplication::style()->name().toStdString();
    if (qgetenv("QT_ENABLE_HIGHDPI_SCALING") != "0" || !QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts))
        return "high-DPI scaling or shared contexts not set";
    const QSurfaceFormat f = QSurfaceFormat::defaultFormat();
    if (f.renderableType() != QSurfaceFormat::OpenGL || f.profile() != QSurfaceFormat::CompatibilityProfile ||
        f.majorVersion() != 2 || f.minorVersion() != 1 || f.redBufferSize() != 8 || f.greenBufferSize() != 8 ||
        f.blueBufferSize() != 8 || f.alphaBufferSize() != 0 || f.depthBufferSize() != 24 ||
        f.stencilBufferSize() != 8 || f.swapBehavior() != QSurfaceFormat::DoubleBuffer || f.swapInterval() != 0 ||
        f.samples() > 0)
        return "the default surface format differs";

    // Activation sets the loop's foreground flag.
    emit app->applicationStateChanged(Qt::ApplicationInactive);
    if (PlatformProcessEventLoop().foreground())
        return "an inactive application left the loop in the foreground";
    emit app->applicationStateChanged(Qt::ApplicationActive);
    if (!PlatformProcessEventLoop().foreground())
        return "an active application left the loop in the background";

    // Windows carry their class name; the quit path finds the MDI frame by it.
    QWidget frame;
    UiQtSetWindowClassName(&frame, "ZamtaTopLevelMdiWindowClass");
    QWidget sub(&frame);
    UiQtSetWindowClassName(&sub, "ZamtaSubWindowClass");
    if (UiQtWindowClassName(&sub) != "ZamtaSubWindowClass" ||
        UiQtFindTopLevelWindow("ZamtaTopLevelMdiWindowClass") != &frame ||
        UiQtFindTopLevelWindow("ZamtaSubWindowClass") != nullptr)
        return "windows are not found by their class names";

    // Qt's own quit requests never end the process: they become the loop's quit message.
    PlatformClearQuitMessage();
    QWidget window;
    window.show();
    window.close();  // the last window closed
    QCoreApplication::processEvents();
    if (PlatformQuitPosted(nullptr))
        return "closing the last window asked to quit";
    QCoreApplication::quit();
    QCoreApplication::exit(3);
    QCoreApplication::processEvents();
    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
    QCoreApplication::processEvents();
    if (!PlatformQuitPosted(nullptr))
        return "Qt's quit event did not become the quit message";
    PlatformClearQuitMessage();
    return "";
}

TEST(UiQtLoopDeathTest, OffscreenApplicationObjectIsMadeOnceThroughARegisteredFactory)
{
    OsUnsetenv("DISPLAY");
    RUN_IN_CHILD(OffscreenApplicationMadeOnceThroughTheFactory);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(UiQtLoopDeathTest, SigtermWhileQtExistsQuitsThroughTheQuitPath)
{
    OsUnsetenv("DISPLAY");
    // The child re-runs these lines: it takes the parent's path from the environment.
    if (!testing::internal::InDeathTestChild()) {
        const std::string path = (std::filesystem::temp_directory_path() /
                                  ("zamta-qtquit-" + std::to_string(OsMonotonicNanoseconds()) + ".txt"))
                                     .string();
        OsSetenv("ZAMTA_TEST_SYSLOG", path.c_str());
    }
    const std::string log = OsGetenv("ZAMTA_TEST_SYSLOG");
    EXPECT_EXIT(
        {
            FidEnableFidsInThread();
            OsSetenv("ZAMTASLEEP", "1");
            SysLogSetPath(log.c_str());
            OsInstallQuitSignals();
            // Steps of later parts run around the heap switch, in their order.
            Win32AddQuitStep(Win32QuitStage::AfterHeapOff, [] { SysLogWrite(SysLogSubsysClient, "STEP=after\n"); });
            Win32AddQuitStep(Win32QuitStage::BeforeHeapOff, [] { SysLogWrite(SysLogSubsysClient, "STEP=before\n"); });
            PlatformEnsureQtApplication();
            PoEventScheduler* scheduler = NewEventScheduler();
            static Handler terminate;
            terminate.action = [] { OsSendTerminate(0); };
            scheduler->eventQueue()->addEventWithDelay(&terminate, 0.0);
            PlatformEventLoop(scheduler, nullptr);
        },
        ::testing::ExitedWithCode(0), "");
    const std::string text = ReadFile(log);
    std::filesystem::remove(log);
    const size_t normal = text.find("QUIT=normal\n");
    const size_t atexit = text.find("QUIT=atexit\n");
    ASSERT_NE(normal, std::string::npos) << text;
    ASSERT_NE(atexit, std::string::npos) << text;
    const size_t before = text.find("STEP=before\n");
    const size_t after = text.find("STEP=after\n");
    ASSERT_NE(before, std::string::npos) << text;
    ASSERT_NE(after, std::string::npos) << text;
    EXPECT_LT(normal, before);
    EXPECT_LT(before, after);
    EXPECT_LT(after, atexit);
}

}  // namespace
